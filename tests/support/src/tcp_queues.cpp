/*
 * Reads the kernel's table of IPv4 connections to tell how many bytes wait in a socket's send and
 * receive queues. One pass parses the established rows and hands each to a callback; the queries
 * filter by port alone, not by address. Each query reads the table afresh, so a wait sees new
 * values at every poll.
 */
#include "pwtest/tcp_queues.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "pwtest/support.h"

namespace pwtest {

namespace {

struct Row {
  uint16_t LocalPort = 0;
  uint16_t RemotePort = 0;
  TcpQueues Queues;
};

// Every established IPv4 connection of the machine.
void forEachEstablished(const std::function<void(const Row&)>& visit) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    // "  0: 0100007F:1F90 0100007F:C350 01 00000000:00000000 ..."
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues;
    if (!(fields >> slot >> local >> remote >> state >> queues)) continue;
    std::size_t localColon = local.find(':'), remoteColon = remote.find(':'), split = queues.find(':');
    if (localColon == std::string::npos || remoteColon == std::string::npos || split == std::string::npos ||
        state != "01")
      continue;
    Row row;
    // Ports are in hex after the address: 0100007F:1F90 gives 0x1F90, which is 8080.
    row.LocalPort = static_cast<uint16_t>(std::stoul(local.substr(localColon + 1), nullptr, 16));
    row.RemotePort = static_cast<uint16_t>(std::stoul(remote.substr(remoteColon + 1), nullptr, 16));
    // The field is send:receive, also in hex: 00000010:00000000 means 16 and 0 bytes.
    row.Queues.Send = static_cast<long long>(std::stoull(queues.substr(0, split), nullptr, 16));
    row.Queues.Receive = static_cast<long long>(std::stoull(queues.substr(split + 1), nullptr, 16));
    visit(row);
  }
}

// The receive queues of the established connections to RemotePort; -1 when there are none.
long long largestReceiveQueue(uint16_t remotePort) {
  long long largest = -1;
  forEachEstablished([&](const Row& row) {
    if (row.RemotePort == remotePort) largest = std::max(largest, row.Queues.Receive);
  });
  return largest;
}

}  // namespace

bool waitReceiveQueuesRead(uint16_t remotePort, std::chrono::milliseconds timeout) {
  // With no established connection the result is -1, not 0, so the wait goes on until one appears
  // or the time is up.
  return waitUntil([&] { return largestReceiveQueue(remotePort) == 0; }, timeout);
}

std::optional<TcpQueues> tcpQueues(uint16_t localPort, uint16_t remotePort) {
  std::optional<TcpQueues> found;
  forEachEstablished([&](const Row& row) {
    // If several rows match, the last one wins.
    if (row.LocalPort == localPort && row.RemotePort == remotePort) found = row.Queues;
  });
  return found;
}

}  // namespace pwtest
