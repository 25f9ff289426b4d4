// The thread-safe queue through which the socket thread hands command lines to the workers and the
// workers hand replies back: a FIFO of (text, object) pairs with a count of signals (one per element
// added) that lets a consumer wait until an element arrives.
//
// Under load a consumer finds its next element waiting and takes it without any system call; one
// that finds none spins briefly (only one consumer of a queue at a time) before it goes to sleep,
// and a producer wakes a sleeper only when nobody spins: handing an element to a thread that has
// to be woken costs tens of microseconds on a virtual machine, to one that spins well under one.
//
// The queue holds a shared reference to each element's object, so an object (a connection, say)
// cannot die while a line for it waits; dropping an element only lets go of that reference.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "plat/sync.h"
#include "pw/Exception.h"

namespace pw {

class EQueException : public Exception {
 public:
  using Exception::Exception;
};

// One element: the object reference and the queue's private copy of the text. A text copied in is
// kept zero-terminated right behind the node, in the same allocation; a text the caller gives up
// is kept as it came, so that a line only passed on is not copied at all.
struct TQueNode {
  std::shared_ptr<void> Obj;
  TQueNode* Next = nullptr;
  std::string Given;        // the text handed over, when it was
  std::size_t Length = 0;   // of the text behind the node, when it was copied
  bool Copied = false;

  std::string_view Text() const {
    return Copied ? std::string_view(reinterpret_cast<const char*>(this + 1), Length) : std::string_view(Given);
  }
  // Takes the text out of the node.
  void TakeText(std::string& Out);
  static TQueNode* Make(std::string_view Text, std::shared_ptr<void> Obj);
  static TQueNode* Make(std::string&& Text, std::shared_ptr<void> Obj);
  static void Free(TQueNode* Node);

 private:
  TQueNode() = default;
};

// The queue with untyped objects; TThreadSafeQue below gives it its element type.
class TThreadSafeQueBase {
 public:
  // Raises EQueException "Could not create FDataAvailable" when the semaphore cannot be made.
  TThreadSafeQueBase();
  ~TThreadSafeQueBase();
  TThreadSafeQueBase(const TThreadSafeQueBase&) = delete;
  TThreadSafeQueBase& operator=(const TThreadSafeQueBase&) = delete;

  void AddStringToQue(std::string_view Text) { AddToQueUntyped(Text, nullptr); }
  bool RemoveStringFromQue(std::string& Text);
  // Drops every element. The signals stay, so each of the next that many removals returns false at
  // once instead of waiting; consumers treat false as "nothing" and call again.
  void Clear();

  // How long a removal waits for an element, in ms: -1 without limit, 0 not at all.
  std::int32_t WaitTime() const;
  void SetWaitTime(std::int32_t Value);
  std::int32_t Count() const;

  // The most signals that can be waiting: 0x7FFFFFF.
  static constexpr std::int32_t kMaxSignals = 0x7FFFFFF;
  // How long a consumer that finds nothing spins before it sleeps (when it may wait at all). A
  // busy agent's workers mostly find their next request within this (with one client it comes a
  // round trip later, with many within a few microseconds), while a wake-up would cost the
  // producer some 6 microseconds and the sleeper 4 to 30 to resume. A removal told not to spin
  // sleeps at once.
  static constexpr std::chrono::microseconds kSpinBeforeSleep{60};

 protected:
  void AddToQueUntyped(std::string_view Text, std::shared_ptr<void> Obj);
  void AddToQueUntyped(std::string&& Text, std::shared_ptr<void> Obj);
  bool RemoveFromQueUntyped(std::string& Text, std::shared_ptr<void>& Obj, bool Spin = true);

 private:
  // Makes the node (Make stands for either form) and links it in; failures become EQueException.
  template <class Make>
  void Add(Make&& MakeNode);
  void Signal();
  // Takes one signal when there is one, without waiting.
  bool TakeSignal();
  // Takes one signal, waiting up to WaitTime for it (spinning first when Spin); false when none
  // came in time.
  bool AwaitSignal(bool Spin);
  bool SleepForSignal(std::int32_t WaitMs);
  // Wakes a sleeper for a signal that nobody awake will take.
  void WakeForSignals();

  mutable plat::CriticalSection FLock;
  TQueNode* FHead = nullptr;
  TQueNode* FTail = nullptr;
  std::int32_t FCount = 0;
  std::atomic<std::int32_t> FWaitTime{0};
  // Signals not taken yet; consumers that sleep or are about to (registered before they look for a
  // signal a last time); whether a consumer spins. A producer looks at the last two after it has
  // added its signal, a consumer at the signals after it has registered: one of them sees the other.
  std::atomic<std::int32_t> FSignals{0};
  std::atomic<std::int32_t> FSleepers{0};
  std::atomic<bool> FSpinning{false};
  // What sleepers sleep on, and its releases that no sleeper has taken yet.
  std::unique_ptr<plat::Semaphore> FDataAvailable;
  std::atomic<std::int32_t> FWakes{0};
};

template <class T = void>
class TThreadSafeQue : public TThreadSafeQueBase {
 public:
  void AddToQue(std::string_view Text, std::shared_ptr<T> Obj) { AddToQueUntyped(Text, std::move(Obj)); }
  // The same with a text the caller gives up: the queue keeps it without a copy.
  void AddToQue(std::string&& Text, std::shared_ptr<T> Obj) { AddToQueUntyped(std::move(Text), std::move(Obj)); }
  void AddToQue(const char* Text, std::shared_ptr<T> Obj) { AddToQue(std::string_view(Text), std::move(Obj)); }
  void AddToQue(const std::string& Text, std::shared_ptr<T> Obj) {
    AddToQue(std::string_view(Text), std::move(Obj));
  }
  // Takes the oldest element, waiting up to WaitTime for one (without the spin of
  // kSpinBeforeSleep when Spin is false). False (with an empty Text and no Obj) when none came in
  // time, or when the signal belonged to an element dropped by Clear.
  bool RemoveFromQue(std::string& Text, std::shared_ptr<T>& Obj, bool Spin = true) {
    std::shared_ptr<void> o;
    bool got = RemoveFromQueUntyped(Text, o, Spin);
    Obj = std::static_pointer_cast<T>(std::move(o));
    return got;
  }
};

}  // namespace pw
