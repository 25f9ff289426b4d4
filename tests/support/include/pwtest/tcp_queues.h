// What the kernel holds for the machine's TCP connections, for tests that must know that a program
// (another process, or a thread of the test's own) has read what was sent to it.
#pragma once

#include <chrono>
#include <cstdint>

namespace pwtest {

// Waits until there is at least one established IPv4 connection whose peer has the port
// RemotePort and every such connection's receive queue is empty: its owner has read all that the
// peer sent. False when the time is up first.
bool waitReceiveQueuesRead(uint16_t remotePort, std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace pwtest
