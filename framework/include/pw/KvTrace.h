// Numbered trace points. Framework routines call Trace with a number unique to the routine as
// their first statement; with tracing on (the /TRACE switch) the console shows the order in which
// the framework runs, and with it off a trace point costs one test of a flag.
#pragma once

#include <atomic>

namespace pw {

// False at start; the service host sets it for /TRACE.
inline std::atomic<bool> TraceEnabled{false};

// When TraceEnabled: writes "Trace: " and N in at least five digits with leading zeros
// (ThreadSafeWriteln, so its failures reach the caller).
void Trace(int N);

}  // namespace pw
