// What a handheld sends the communications server and what an agent sends back, through the relay
// running in this process: each input is one reader connection's stream of request lines, with an
// agent of this process (alias ECHO) that answers every command it is sent by repeating it. The
// relay speaks only over sockets, so reader and agent are loopback connections. The relay's pieces
// without state (transaction IDs, the debug view) read the same lines directly.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "fuzz_support.h"
#include "loopback.h"
#include "pw/ComThread.h"
#include "pw/KVStart.h"
#include "pw/NTSrvc.h"
#include "pw/dWinsock.h"

namespace {

using fuzz::ReadUntil;

// The agent: answers every line "<id>.<command>" with "<id> 000 <command>", on a thread of its own.
class EchoAgent {
 public:
  // Lives as long as the process: its thread never ends.
  EchoAgent() : fd_(fuzz::Listen(port_)) { std::thread([this] { Run(); }).detach(); }
  std::uint16_t port() const { return port_; }

 private:
  struct Connection {
    int fd;
    std::string buffer;
  };
  void Run() {
    std::vector<Connection> connections;
    for (;;) {
      std::vector<pollfd> polls{{fd_, POLLIN, 0}};
      for (const Connection& c : connections) polls.push_back({c.fd, POLLIN, 0});
      if (::poll(polls.data(), polls.size(), -1) < 0) continue;
      if (polls[0].revents & POLLIN) {
        int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) connections.push_back({client, {}});
      }
      for (std::size_t i = polls.size() - 1; i >= 1; --i) {
        if (!polls[i].revents) continue;
        Connection& c = connections[i - 1];
        char chunk[8192];
        ssize_t n = ::recv(c.fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
          ::close(c.fd);
          connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(i - 1));
          continue;
        }
        c.buffer.append(chunk, static_cast<std::size_t>(n));
        for (std::size_t end; (end = c.buffer.find("\r\n")) != std::string::npos;) {
          std::string line = c.buffer.substr(0, end);
          c.buffer.erase(0, end + 2);
          std::size_t dot = line.find('.');
          std::string id = line.substr(0, std::min<std::size_t>(dot, line.size()));
          // Never blocks: a reply the relay has no room for is dropped, as a slow agent's would wait.
          const std::string reply = id + " 000 " + (dot == std::string::npos ? "" : line.substr(dot + 1)) + "\r\n";
          (void)::send(c.fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
      }
    }
  }
  std::uint16_t port_ = 0;
  int fd_;
};

std::uint16_t g_relayPort = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/pw-fuzz-com-XXXXXX";
  if (!::mkdtemp(pattern)) std::abort();
  const std::filesystem::path folder = pattern;
  ::setenv("PW_SCM_DIR", folder.c_str(), 1);
  pw::ResetServiceHostForTests();
  pw::AssignServiceName("PelliwenComFuzz");
  pw::AssignServiceDisplayName("Pelliwen ComFuzz");
  pw::ListenTimings.PauseMs = 0;
  pw::WinsockCleanupPauseMs = 0;
  // The agent and the relay run until the process ends.
  static EchoAgent* agent = new EchoAgent;
  g_relayPort = fuzz::FreePort();
  std::ofstream(folder / "com.ini") << "[Listen]\nTcpListenPort=" << g_relayPort
                                    << "\n[Agent Aliases]\nECHO=The echo agent\n[ECHO]\nProtocol=TCP/IP\n"
                                       "TcpAddress=127.0.0.1\nTcpPort="
                                    << agent->port() << "\n[Reconnect]\nTimeout=0\n";
  pw::TComOptions options;
  options.IniFile = folder / "com.ini";
  static auto* relay = new std::shared_ptr<pw::TComThread>(std::make_shared<pw::TComThread>(std::move(options)));
  (*relay)->Start();
  if (fuzz::WaitListening(g_relayPort)) return 0;
  std::fprintf(stderr, "the relay does not listen\n");
  std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view stream(reinterpret_cast<const char*>(data), size);

  // The pieces without state, line by line.
  for (std::size_t start = 0; start < stream.size();) {
    std::size_t end = std::min(stream.find('\n', start), stream.size());
    const std::string_view line = stream.substr(start, end - start);
    start = end + 1;
    const std::string shown = pw::ComDebugRequestText(line, "pending");
    (void)shown;
    pw::ValidTransactionId(line.substr(0, 2));
  }

  // The stream through the relay, then a request of the relay's own whose reply tells that every
  // line before it was read.
  const int fd = fuzz::Connect(g_relayPort);
  FUZZ_CHECK(fd >= 0);
  std::string buffer;
  FUZZ_CHECK(ReadUntil(fd, buffer, "00 000 ", 20000));
  fuzz::SendAll(fd, stream);
  fuzz::SendAll(fd, "\r\n99.TIME\r\n");
  // A relay that stops answering has hung or died: either is a finding.
  FUZZ_CHECK(ReadUntil(fd, buffer, "99 ", 20000));
  ::close(fd);
  return 0;
}
