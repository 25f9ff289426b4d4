// Brief busy waits of a thread that expects work within microseconds: waking a thread that has gone
// to sleep costs far more on a virtual machine (an interrupt between processors through the
// hypervisor, and the sleeper's processor coming out of its halt) than the few microseconds it
// usually waits, so a thread that hands work to another and expects it back spins a little first.
#pragma once

#include <sched.h>

#include <chrono>

namespace plat {

// One step of a busy wait: tells the processor that the thread spins, so that it lets the core's
// other hardware thread run and does not mistake the loop for a memory-order violation.
inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield" ::: "memory");
#endif
}

// Lets any other thread that waits for this processor run first.
inline void yieldProcessor() { ::sched_yield(); }

// The processor the calling thread runs on at this moment (the system may move it at any time), or
// -1 where the system does not tell.
inline int currentProcessor() { return ::sched_getcpu(); }

// Spins until Ready() holds or Limit has passed; true when Ready() held. The clock is read only
// every few steps, since reading it costs more than a step. Between those the processor is offered
// to any other thread that waits for it: the thread that the spinner waits for is often woken onto
// the spinner's own processor, and would otherwise wait for the spin to end.
template <class Ready>
bool spinUntil(Ready&& ready, std::chrono::nanoseconds limit) {
  if (limit.count() <= 0) return ready();
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    for (int i = 0; i < 16; ++i) {
      if (ready()) return true;
      spinPause();
    }
    if (std::chrono::steady_clock::now() >= end) return ready();
    yieldProcessor();
  }
}

}  // namespace plat

