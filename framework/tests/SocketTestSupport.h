// Shared by the socket library's tests: a private runtime folder for the emulated transports, and
// pumping the test thread's message loop until something has happened.
#pragma once

#include <chrono>
#include <cstdlib>
#include <string>

#include "plat/msg.h"
#include "pw/dWinsock.h"
#include "pwtest/support.h"

namespace sockettest {

template <class Cond>
bool PumpUntil(Cond cond, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (!cond()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    plat::MessageLoop::current().processPending(20);
  }
  return true;
}

inline void PumpFor(std::chrono::milliseconds time) {
  auto end = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < end) plat::MessageLoop::current().processPending(10);
}

// Switches the emulated transports on in a folder of the test's own.
class TransportEnv {
 public:
  explicit TransportEnv(const std::string& Transports = "spx;netbios:0+3") {
    setenv("PW_NET_RUNTIME_DIR", (dir_.path() / "rt").c_str(), 1);
    setenv("PW_NET_TRANSPORTS", Transports.c_str(), 1);
    pw::WinsockCleanupPauseMs = 0;
  }
  ~TransportEnv() {
    unsetenv("PW_NET_TRANSPORTS");
    unsetenv("PW_NET_RUNTIME_DIR");
  }
  const pwtest::TempDir& Dir() const { return dir_; }

 private:
  pwtest::TempDir dir_{"pwsock"};
};

}  // namespace sockettest
