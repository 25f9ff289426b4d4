// The adaptive spins of an agent's threads: whether a worker spins for its next request after the
// one it has finished (TWorkerSpin), and how long the socket thread spins for the replies it awaits
// (TReplyAwait). Each is a policy alone: it decides from the times and processors it is told, and
// the framework (pw/AgentThrd.h) does what it decides, so that the rules can be tested without a
// thread.
#pragma once

#include <algorithm>
#include <chrono>
#include <optional>

namespace pw {

// Whether a worker spins for its next request (TThreadSafeQueBase::kSpinBeforeSleep) after the one
// it has finished, or goes to sleep at once (one per worker, worker thread only).
// After a short request it spins: the next one often comes within the spin (the client's next
// request a round trip later, or another client's), and taking it without a wake-up saves more
// than the spin costs.
// After a long one (a durable queue operation waits for the disk for hundreds of microseconds) a
// spin on a virtual machine mostly costs more than the wake-up it saves: a worker that keeps its
// processor busy takes the next request there, apart from the socket thread and the client, and
// the request itself, the processor the client rests on meanwhile and its wake-up for the reply
// all get slower (a durable send via the queue agent took 30-50% longer). Asleep at once, the
// worker is woken where the socket thread runs, on the processor the client waits on too, as on a
// server that answers on its own thread.
// Except where the system keeps moving the worker, while its requests wait, to one processor: the
// one the completions of the disk come in on, where its requests run fastest. A worker that long
// requests have moved to the same processor kMovesToTrust times in a row spins there after them,
// until one runs elsewhere without being moved.
class TWorkerSpin {
 public:
  static constexpr std::chrono::microseconds kLongRequest{100};
  static constexpr int kMovesToTrust = 3;

  // A request taken on processor TakenOn has ended on EndedOn after Took: whether the worker
  // spins for the next one.
  bool After(std::chrono::nanoseconds Took, int TakenOn, int EndedOn);

 private:
  int FMovedTo = -1;  // where the last long requests that moved the worker took it
  int FMoves = 0;     // how many of them in a row
};

// How long the socket thread spins for the replies it awaits (socket thread only). After each
// request it hands on it spins for up to kSpin instead of sleeping after its usual short spin: a
// request that waits for the disk (a durable queue operation, a small query) is answered within a
// few hundred microseconds, and a reply that finds the socket thread asleep waits another wake-up,
// which on a virtual machine costs as much as a third of such a request again.
// A spin that keeps running out just before the reply comes buys nothing, and on a virtual machine
// it can be what holds the reply back: a host that runs two of the guest's processors on one core
// delivers the end of the disk write a worker waits for only once the spinning processor rests (a
// durable queue operation of 0.2 ms then takes 1.2 ms, every time). So after kLateInARow replies
// in a row that came within kLate after the spin had run out, the next requests' replies are
// awaited asleep: kFirstRest requests, twice as many each time the spin fails again, and
// kFirstRest again once a reply comes while the thread spins.
class TReplyAwait {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::microseconds kSpin{1000};
  static constexpr std::chrono::microseconds kLate{400};
  static constexpr int kLateInARow = 3;
  static constexpr int kFirstRest = 64;
  static constexpr int kLongestRest = 4096;

  // A request was handed on at Now: the moment to spin until for its reply, or none while the
  // replies are awaited asleep.
  std::optional<Clock::time_point> Handed(Clock::time_point Now);
  // An awaited reply came back at Now.
  void Replied(Clock::time_point Now);
  // Whether the thread, once it awaits no reply, spins for the next request as usual or sleeps at
  // once: not after a reply that came TWorkerSpin::kLongRequest or more after the last request was
  // handed on. By then the worker has gone to sleep and the client waits on this thread's
  // processor (see TWorkerSpin); the client has its next request to make first, and a spin would
  // only keep it from the processor, while the client's send wakes this thread at once.
  bool SpinsForNextRequest() const { return !FLongWait; }

 private:
  Clock::time_point FHandedAt{};
  bool FLongWait = false;
  std::optional<Clock::time_point> FUntil;
  int FLateInARow = 0;
  int FRestLeft = 0;  // requests whose replies are still to be awaited asleep
  int FNextRest = kFirstRest;
};

// ---- the rules ---------------------------------------------------------------------------------------
// Defined here, so that the framework's request path runs them inline.

inline bool TWorkerSpin::After(std::chrono::nanoseconds Took, int TakenOn, int EndedOn) {
  if (Took < kLongRequest) return true;
  if (EndedOn != TakenOn) {
    FMoves = EndedOn == FMovedTo ? FMoves + 1 : 1;
    FMovedTo = EndedOn;
  } else if (EndedOn != FMovedTo) {
    FMoves = 0;
    FMovedTo = -1;
  }
  return FMoves >= kMovesToTrust && EndedOn == FMovedTo;
}

inline std::optional<TReplyAwait::Clock::time_point> TReplyAwait::Handed(Clock::time_point Now) {
  FHandedAt = Now;
  if (FRestLeft > 0) {
    --FRestLeft;
    FUntil.reset();
    return std::nullopt;
  }
  FUntil = Now + kSpin;
  return FUntil;
}

inline void TReplyAwait::Replied(Clock::time_point Now) {
  FLongWait = Now - FHandedAt >= TWorkerSpin::kLongRequest;
  if (!FUntil) return;  // awaited asleep: nothing more to learn from it
  if (Now <= *FUntil) {
    FLateInARow = 0;
    FNextRest = kFirstRest;
    return;
  }
  // One that comes much later took long by itself: a longer spin would not have met it either.
  if (Now - *FUntil > kLate) {
    FLateInARow = 0;
    return;
  }
  if (++FLateInARow < kLateInARow) return;
  FLateInARow = 0;
  FRestLeft = FNextRest;
  FNextRest = std::min(FNextRest * 2, kLongestRest);
}

}  // namespace pw
