// The thread-safe queue through which the socket thread hands command lines to the workers and the
// workers hand replies back: a FIFO of (text, object) pairs with a counting semaphore that lets a
// consumer sleep until an element arrives.
//
// The queue holds a shared reference to each element's object, so an object (a connection, say)
// cannot die while a line for it waits; dropping an element only lets go of that reference.
#pragma once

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
  // Drops every element. The semaphore keeps its count, so each of the next that many removals
  // returns false at once instead of waiting; consumers treat false as "nothing" and call again.
  void Clear();

  // How long a removal waits for an element, in ms: -1 without limit, 0 not at all.
  std::int32_t WaitTime() const;
  void SetWaitTime(std::int32_t Value);
  std::int32_t Count() const;

  // The maximum count of the semaphore: 0x7FFFFFF.
  static constexpr std::int32_t kMaxSignals = 0x7FFFFFF;

 protected:
  void AddToQueUntyped(std::string_view Text, std::shared_ptr<void> Obj);
  void AddToQueUntyped(std::string&& Text, std::shared_ptr<void> Obj);
  bool RemoveFromQueUntyped(std::string& Text, std::shared_ptr<void>& Obj);

 private:
  // Makes the node (Make stands for either form) and links it in; failures become EQueException.
  template <class Make>
  void Add(Make&& MakeNode);
  mutable plat::CriticalSection FLock;
  TQueNode* FHead = nullptr;
  TQueNode* FTail = nullptr;
  std::int32_t FCount = 0;
  std::int32_t FWaitTime = 0;
  std::unique_ptr<plat::Semaphore> FDataAvailable;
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
  // Takes the oldest element, waiting up to WaitTime for one. False (with an empty Text and no
  // Obj) when none came in time, or when the signal belonged to an element dropped by Clear.
  bool RemoveFromQue(std::string& Text, std::shared_ptr<T>& Obj) {
    std::shared_ptr<void> o;
    bool got = RemoveFromQueUntyped(Text, o);
    Obj = std::static_pointer_cast<T>(std::move(o));
    return got;
  }
};

}  // namespace pw
