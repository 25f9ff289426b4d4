// Console control events: the keys and signals that ask a console program to stop.
//
//   Ctrl+C  (SIGINT)   event 0 (Ctrl+C)
//   Ctrl+\  (SIGQUIT)  event 1 (it stands in for Ctrl+Break)
//   SIGTERM            event 6 (the system asks the program to end)
//
// Handlers run on a thread of their own, one event at a time, the handler added last first; the
// first that answers true has handled the event. When none does (or none is installed), the
// signal takes its default action and ends the process.
#pragma once

#include <cstdint>
#include <functional>

namespace plat {

constexpr std::uint32_t kCtrlCEvent = 0;
constexpr std::uint32_t kCtrlBreakEvent = 1;
constexpr std::uint32_t kCtrlShutdownEvent = 6;

using ConsoleCtrlHandler = std::function<bool(std::uint32_t ctrlType)>;
using ConsoleCtrlHandlerId = std::uint32_t;

// Adds a handler and starts taking the three signals. 0 (with the last error set) when the
// signals cannot be taken.
ConsoleCtrlHandlerId addConsoleCtrlHandler(ConsoleCtrlHandler handler);
// False when no such handler is installed.
bool removeConsoleCtrlHandler(ConsoleCtrlHandlerId id);

}  // namespace plat
