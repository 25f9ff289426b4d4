// Allocations made to fail on purpose, as a system out of memory fails them: the program's operator
// new is replaced (allocation_faults.cpp, linked only into the programs of these tests) by one that
// counts the allocations of the thread that asks and fails the one it is told to. Each allocation
// an operation makes is failed in turn, and what the operation answers and leaves behind is
// checked each time.
#pragma once

namespace quvtest {

// The nth allocation the calling thread makes from now (1: the next) throws std::bad_alloc (or
// answers null, in its form that does not throw); with persist every one after it fails too.
// Until FailNoAllocation.
void FailAllocation(long nth, bool persist);
void FailNoAllocation();
// Whether an allocation failed since FailAllocation, and how many the thread made meanwhile.
bool AllocationFailed();
long AllocationsMade();

// Fails allocations for as long as it lives; a count of LONG_MAX fails none but counts them.
class AllocationFaults {
 public:
  AllocationFaults(long nth, bool persist) { FailAllocation(nth, persist); }
  ~AllocationFaults() { FailNoAllocation(); }
  AllocationFaults(const AllocationFaults&) = delete;
  AllocationFaults& operator=(const AllocationFaults&) = delete;
};

}  // namespace quvtest
