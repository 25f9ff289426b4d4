// The program's console: its standard output, when it has one.
//
// A program started by the service-control layer runs without a console; that layer says so with
// setConsoleAvailable(false), and from then on every console write fails, as a write to a missing
// console handle does. Writers rely on that failure to find out that nobody can read them.
#pragma once

#include <string_view>

namespace plat {

// True unless setConsoleAvailable(false) was called. Any thread.
bool consoleAvailable();
void setConsoleAvailable(bool available);

// Writes all the bytes to standard output. False, with the last error set, when the program has
// no console or the write fails (closed or invalid output, a reader that went away, a full disk).
// Never raises SIGPIPE. Callers that need whole lines kept apart serialise calls themselves.
bool consoleWrite(std::string_view bytes);

}  // namespace plat
