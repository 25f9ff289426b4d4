// What the units of the socket library share: the process-wide state and the loader reached
// through it. One thread uses all of it (see pw/dWinsock.h), so none of it has a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <thread>

#include "pw/dWinsock.h"

namespace pw::dws {

// A socket notification held back while a lookup waits (see TSockCtrl::WndProc).
struct THeldNotification {
  plat::Message Message;
  TSockCtrl* Control;  // cleared when the control goes
};

struct TProcessState {
  std::unique_ptr<tWinsockAPI> Api;
  plat::net::WsaData Data{};
  int StartupResult = 0;
  int LiveControls = 0;
  int WaitNesting = 0;
  std::deque<THeldNotification> Held;
  int TimedControls = 0;
  TSockCtrl* ChainHead = nullptr;
  plat::WindowHandle TimerWindow = 0;
  // Where the delivery of held-back notifications goes on (see TSockCtrl::WndProc).
  plat::WindowHandle HeldWindow = 0;
  bool TimerEnabled = false;
  std::uint64_t NextSerial = 1;
  // The thread of the live controls; no thread while none lives.
  std::atomic<std::thread::id> Owner{};
};

TProcessState& Process();

// The loader, made when missing.
tWinsockAPI& Api();

// The events a connection asks for: those of the options plus the ones every connection needs.
inline std::int32_t EventsOf(TAsyncOptions Options, std::int32_t Always) {
  std::int32_t events = Always;
  if (Options & csoRead) events |= plat::net::kFdRead;
  if (Options & csoWrite) events |= plat::net::kFdWrite;
  if (Options & csoOOB) events |= plat::net::kFdOob;
  return events;
}

// Runs a step of a socket's operation; a failure closes the socket before it goes on up.
template <class Step>
auto ClosingOnFailure(TSocketBase& Socket, Step step) -> decltype(step()) {
  try {
    return step();
  } catch (...) {
    Socket.Close();
    throw;
  }
}

// What a connection of either kind begins with: the peer looked up into the socket's address, the
// socket prepared and the events of the options selected, with connect and close.
void PrepareConnection(TSocketBase& Socket, std::string& Host, TAsyncOptions Options, std::uint16_t& Port,
                       std::string& Service, std::string& Address);
// Starts connecting to the socket's address, which completes later; a failure closes the socket.
void StartConnecting(TSocketBase& Socket);

}  // namespace pw::dws
