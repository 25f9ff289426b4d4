#include "pw/Ques.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "plat/spin.h"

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
    Signal();
  } catch (...) {
    throw EQueException("[AddToQue] " + CurrentExceptionMessage());
  }
}

// At the maximum the signal is not added; the element is in the list all the same and goes out
// with the signal of a later one, since consumers always take the head.
void TThreadSafeQueBase::Signal() {
  std::int32_t n = FSignals.load(std::memory_order_relaxed);
  do {
    if (n >= kMaxSignals) return;
  } while (!FSignals.compare_exchange_weak(n, n + 1));
  WakeForSignals();
}

bool TThreadSafeQueBase::TakeSignal() {
  std::int32_t n = FSignals.load(std::memory_order_relaxed);
  while (n > 0) {
    if (FSignals.compare_exchange_weak(n, n - 1)) return true;
  }
  return false;
}

// The spinner takes the signal (and when it leaves more behind, calls this itself); a consumer
// about to sleep has registered before it looks a last time, so it either finds the signal or is
// counted here. Sleepers are woken one for each signal that no wake-up is on its way for yet.
void TThreadSafeQueBase::WakeForSignals() {
  if (FSpinning.load() || FSleepers.load() == 0) return;
  std::int32_t wakes = FWakes.load();
  do {
    if (wakes >= FSignals.load()) return;
  } while (!FWakes.compare_exchange_weak(wakes, wakes + 1));
  FDataAvailable->release(1);
}

bool TThreadSafeQueBase::AwaitSignal(bool Spin) {
  if (TakeSignal()) return true;
  const std::int32_t waitMs = FWaitTime.load(std::memory_order_relaxed);
  if (waitMs == 0) return false;
  // One consumer spins at a time: the others sleep, to be woken one by one as work piles up.
  bool spinning = false;
  if (Spin && FSpinning.compare_exchange_strong(spinning, true)) {
    bool got = plat::spinUntil([this] { return TakeSignal(); }, kSpinBeforeSleep);
    FSpinning.store(false);
    if (got) {
      WakeForSignals();
      return true;
    }
  }
  return SleepForSignal(waitMs);
}

bool TThreadSafeQueBase::SleepForSignal(std::int32_t WaitMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline =
      WaitMs < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(WaitMs);
  for (;;) {
    int left = plat::kInfinite;
    if (WaitMs >= 0) {
      auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      left = static_cast<int>(std::clamp<long long>(ms, 0, WaitMs));
    }
    FSleepers.fetch_add(1);
    bool got = TakeSignal();
    plat::WaitResult r = plat::WaitResult::Timeout;
    if (!got && left != 0) r = FDataAvailable->wait(left);
    // A wake-up taken, whether it was meant for this sleeper or for one that found its signal by
    // itself (which then just looks and sleeps again).
    if (r == plat::WaitResult::Signaled) FWakes.fetch_sub(1);
    FSleepers.fetch_sub(1);
    if (r != plat::WaitResult::Signaled && r != plat::WaitResult::Timeout)
      throw EQueException("Error waiting for FDataAvailable");
    if (got || TakeSignal()) {
      WakeForSignals();
      return true;
    }
    if (WaitMs >= 0 && Clock::now() >= deadline) return false;
  }
}

bool TThreadSafeQueBase::RemoveFromQueUntyped(std::string& Text, std::shared_ptr<void>& Obj, bool Spin) {
  Text.clear();
  Obj.reset();
  try {
    if (!AwaitSignal(Spin)) return false;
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

std::int32_t TThreadSafeQueBase::WaitTime() const { return FWaitTime.load(); }

void TThreadSafeQueBase::SetWaitTime(std::int32_t Value) { FWaitTime.store(Value); }

std::int32_t TThreadSafeQueBase::Count() const {
  std::lock_guard lock(FLock);
  return FCount;
}

}  // namespace pw
