#include "pwtest/tcp_queues.h"

#include <fstream>
#include <sstream>
#include <string>

#include "pwtest/support.h"

namespace pwtest {

namespace {

// The receive queues of the established connections to RemotePort; -1 when there are none.
long long largestReceiveQueue(uint16_t remotePort) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  long long largest = -1;
  while (std::getline(table, line)) {
    // "  0: 0100007F:1F90 0100007F:C350 01 00000000:00000000 ..."
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues;
    if (!(fields >> slot >> local >> remote >> state >> queues)) continue;
    std::size_t colon = remote.find(':');
    std::size_t split = queues.find(':');
    if (colon == std::string::npos || split == std::string::npos || state != "01") continue;
    if (std::stoul(remote.substr(colon + 1), nullptr, 16) != remotePort) continue;
    largest = std::max(largest, static_cast<long long>(std::stoull(queues.substr(split + 1), nullptr, 16)));
  }
  return largest;
}

}  // namespace

bool waitReceiveQueuesRead(uint16_t remotePort, std::chrono::milliseconds timeout) {
  return waitUntil([&] { return largestReceiveQueue(remotePort) == 0; }, timeout);
}

}  // namespace pwtest
