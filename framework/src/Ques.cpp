#include "pw/Ques.h"

#include <cstring>
#include <mutex>
#include <new>

namespace pw {

TQueNode* TQueNode::Make(std::string_view Text, std::shared_ptr<void> Obj) {
  void* raw = ::operator new(sizeof(TQueNode) + Text.size() + 1);
  TQueNode* node = new (raw) TQueNode;
  node->Obj = std::move(Obj);
  node->Length = Text.size();
  node->Copied = true;
  char* copy = reinterpret_cast<char*>(node + 1);
  if (!Text.empty()) std::memcpy(copy, Text.data(), Text.size());
  copy[Text.size()] = '\0';
  return node;
}

TQueNode* TQueNode::Make(std::string&& Text, std::shared_ptr<void> Obj) {
  TQueNode* node = new (::operator new(sizeof(TQueNode))) TQueNode;
  node->Obj = std::move(Obj);
  node->Given = std::move(Text);
  return node;
}

void TQueNode::TakeText(std::string& Out) {
  if (Copied) {
    Out.assign(Text());
  } else {
    Out = std::move(Given);
  }
}

void TQueNode::Free(TQueNode* Node) {
  Node->~TQueNode();
  ::operator delete(Node);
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
  Add([&] { return TQueNode::Make(Text, std::move(Obj)); });
}

void TThreadSafeQueBase::AddToQueUntyped(std::string&& Text, std::shared_ptr<void> Obj) {
  Add([&] { return TQueNode::Make(std::move(Text), std::move(Obj)); });
}

template <class Make>
void TThreadSafeQueBase::Add(Make&& MakeNode) {
  try {
    // Made before the lock is taken: the lock is held only for linking it in.
    TQueNode* node = MakeNode();
    {
      std::lock_guard lock(FLock);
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
    node->TakeText(Text);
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
