#include "quvstore/QuvWin32.h"

#include <sys/syscall.h>
#include <unistd.h>

// Asked on every database call, by the lock: the thread's own slot is reached at a fixed offset
// rather than through the loader, as the library is loaded with the program.
DWORD GetCurrentThreadId() {
  thread_local const DWORD id __attribute__((tls_model("initial-exec"))) = static_cast<DWORD>(::syscall(SYS_gettid));
  return id;
}
