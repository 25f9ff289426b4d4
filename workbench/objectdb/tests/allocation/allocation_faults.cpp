// The program's operator new and delete, over malloc and free, failing what allocation_faults.h
// is told to fail.
#include "allocation_faults.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Trivial, so that its first use on a thread allocates nothing.
struct Faults {
  bool armed;
  bool persist;
  // Stays set after the failure, so that the allocations after it are judged by persist alone and
  // the countdown does not run again.
  bool failed;
  long remaining;
  long made;
};
thread_local Faults t_faults{};

bool ShouldFail() {
  // With remaining at 3, the first two calls leave 2 and 1 and pass, and the third leaves 0 and
  // fails. Later calls then fail only with persist. A starting value of 0 or less fails the first
  // call, as 1 does.
  Faults& f = t_faults;
  if (!f.armed) return false;
  // Counted before the decision, so the allocation that fails is in the count too; nothing is
  // counted while disarmed.
  ++f.made;
  if (f.failed) return f.persist;
  if (--f.remaining > 0) return false;
  f.failed = true;
  return true;
}

void* Allocate(std::size_t size, std::size_t alignment) {
  if (ShouldFail()) return nullptr;
  // malloc may answer null for a size of 0, which the callers would take for a failure.
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
  // aligned_alloc wants a multiple of the alignment: 100 bytes at 64 become 163 / 64 * 64 = 128.
  return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
  void* p = Allocate(size, alignment);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

// Replaces the whole record of the calling thread, so the count and the failed flag start afresh;
// other threads are untouched.
void quvtest::FailAllocation(long nth, bool persist) { t_faults = Faults{true, persist, false, nth, 0}; }
// Only disarms: AllocationFailed and AllocationsMade still answer for the run that just ended.
void quvtest::FailNoAllocation() { t_faults.armed = false; }
bool quvtest::AllocationFailed() { return t_faults.failed; }
long quvtest::AllocationsMade() { return t_faults.made; }

constexpr std::size_t kPlain = alignof(std::max_align_t);

void* operator new(std::size_t size) { return AllocateOrThrow(size, kPlain); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size, kPlain); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, kPlain); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, kPlain); }
void* operator new(std::size_t size, std::align_val_t a) { return AllocateOrThrow(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return AllocateOrThrow(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(a));
}

// free takes back memory of malloc and of aligned_alloc alike, so each form of delete can ignore
// the size and alignment it is given.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
