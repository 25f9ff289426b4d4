/*
 * Writes a numbered line while tracing is on: 529 gives "Trace: 00529".
 */
#include "pw/KvTrace.h"

#include <cstdio>

#include "pw/Strings.h"

namespace pw {

void Trace(int N) {
  if (!TraceEnabled.load(std::memory_order_relaxed)) return;
  char line[32];
  std::snprintf(line, sizeof line, "Trace: %5.5d", N);
  ThreadSafeWriteln(line);
}

}  // namespace pw
