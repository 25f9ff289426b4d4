// What the kernel holds for the machine's TCP connections, for tests that must know that a program
// (another process, or a thread of the test's own) has read what was sent to it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace pwtest {

// Waits until there is at least one established IPv4 connection whose peer has the port
// RemotePort and every such connection's receive queue is empty: its owner has read all that the
// peer sent. False when the time is up first.
bool waitReceiveQueuesRead(uint16_t remotePort, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The bytes the kernel holds for one established IPv4 connection, as seen from its end at
// LocalPort: sent and not yet taken by the peer, and received and not yet read by its owner.
struct TcpQueues {
  long long Send = 0;
  long long Receive = 0;
};
std::optional<TcpQueues> tcpQueues(uint16_t localPort, uint16_t remotePort);

}  // namespace pwtest
