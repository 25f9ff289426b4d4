#include "pw/Ques.h"

#include <cstring>
#include <mutex>
#include <new>

namespace pw {

TQueNode* TQueNode::Make(std::string_view text, std::shared_ptr<void> obj) {
  void* raw = ::operator new(sizeof(TQueNode) + text.size() + 1);
  TQueNode* node = new (raw) TQueNode;
  node->Obj = std::move(obj);
  node->Length = text.size();
  char* copy = reinterpret_cast<char*>(node + 1);
  if (!text.empty()) std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return node;
}

void TQueNode::Free(TQueNode* node) {
  node->~TQueNode();
  ::operator delete(node);
}

TThreadSafeQueBase::TThreadSafeQueBase() {
  try {
    FDataAvailable = std::make_unique<plat::Semaphore>(0, kMaxSignals);
  } catch (...) {
    throw EQueException("Could not create FDataAvailable");
  }
}

TThreadSafeQueBase::~TThreadSafeQueBase() { Clear(); }

void TThreadSafeQueBase::AddToQueUntyped(std::string_view Text, std::shared_ptr<void> Obj) {
  try {
    {
      std::lock_guard lock(FLock);
      TQueNode* node = TQueNode::Make(Text, std::move(Obj));
      ++FCount;
      if (FTail) {
        FTail->Next = node;
      } else {
        FHead = node;
      }
      FTail = node;
    }
    // At the maximum the release fails; the element is in the list all the same and goes out with
    // the signal of a later one, since consumers always take the head.
    FDataAvailable->release(1);
  } catch (...) {
    throw EQueException("[AddToQue] " + CurrentExceptionMessage());
  }
}

bool TThreadSafeQueBase::RemoveFromQueUntyped(std::string& Text, std::shared_ptr<void>& Obj) {
  Text.clear();
  Obj.reset();
  try {
    plat::WaitResult r = FDataAvailable->wait(WaitTime());
    if (r == plat::WaitResult::Timeout) return false;
    if (r != plat::WaitResult::Signaled) throw EQueException("Error waiting for FDataAvailable");
    TQueNode* node = nullptr;
    {
      std::lock_guard lock(FLock);
      node = FHead;
      if (!node) return false;
      FHead = node->Next;
      if (!FHead) FTail = nullptr;
      --FCount;
    }
    Text.assign(node->Text(), node->Length);
    Obj = std::move(node->Obj);
    TQueNode::Free(node);
    return true;
  } catch (...) {
    throw EQueException("[RemoveFromQue] " + CurrentExceptionMessage());
  }
}

bool TThreadSafeQueBase::RemoveStringFromQue(std::string& Text) {
  std::shared_ptr<void> dropped;
  return RemoveFromQueUntyped(Text, dropped);
}

void TThreadSafeQueBase::Clear() {
  TQueNode* node;
  {
    std::lock_guard lock(FLock);
    node = FHead;
    FHead = FTail = nullptr;
    FCount = 0;
  }
  while (node) {
    TQueNode* next = node->Next;
    TQueNode::Free(node);
    node = next;
  }
}

std::int32_t TThreadSafeQueBase::WaitTime() const {
  std::lock_guard lock(FLock);
  return FWaitTime;
}

void TThreadSafeQueBase::SetWaitTime(std::int32_t Value) {
  std::lock_guard lock(FLock);
  FWaitTime = Value;
}

std::int32_t TThreadSafeQueBase::Count() const {
  std::lock_guard lock(FLock);
  return FCount;
}

}  // namespace pw
