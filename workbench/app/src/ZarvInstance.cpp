// The channel between two starts of the workbench of one user.
#include "zarv10/ZarvInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <QSocketNotifier>

namespace {

// A command is one open command with a path: more than this is no command of ours.
constexpr std::size_t kMaxCommand = 64 * 1024;
constexpr int kReadTimeoutMs = 2000;

// The folder exists, is a folder of ours and nobody else may enter it.
bool PrivateFolder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0077) == 0;
}

bool Address(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

int Connect(const std::string& path) {
  sockaddr_un address;
  if (!Address(path, address)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::string ZarvInstanceFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) return std::string(runtime) + "/zarv10";
  return "/tmp/zarv10-" + std::to_string(::getuid());
}

CZarvInstanceServer::CZarvInstanceServer(std::function<void(const std::string&)> onCommand, std::string folder)
    : m_onCommand(std::move(onCommand)), m_path(folder + "/instance") {
  if (!PrivateFolder(folder)) return;
  // A program that answers there already keeps the channel.
  if (const int other = Connect(m_path); other >= 0) {
    ::close(other);
    return;
  }
  ::unlink(m_path.c_str());
  sockaddr_un address;
  if (!Address(m_path, address)) return;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
    ::close(fd);
    return;
  }
  ::chmod(m_path.c_str(), 0600);
  m_fd = fd;
  m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
  QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { Accept(); });
}

CZarvInstanceServer::~CZarvInstanceServer() {
  m_notifier.reset();
  if (m_fd >= 0) {
    ::close(m_fd);
    ::unlink(m_path.c_str());
  }
}

void CZarvInstanceServer::Accept() {
  const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return;
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) {
    ::close(client);
    return;
  }
  // The other start writes its command and closes; a peer that says nothing is not waited for.
  std::string command;
  char buffer[4096];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadTimeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{client, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      command.clear();  // a command is whole or not at all
      break;
    }
    const ssize_t n = ::read(client, buffer, sizeof buffer);
    if (n <= 0) break;
    command.append(buffer, static_cast<std::size_t>(n));
    if (command.size() > kMaxCommand) {
      command.clear();
      break;
    }
  }
  ::close(client);
  if (!command.empty() && m_onCommand) m_onCommand(command);
}

bool ZarvForwardToRunningInstance(const std::string& command, const std::string& folder) {
  if (!PrivateFolder(folder)) return false;
  const int fd = Connect(folder + "/instance");
  if (fd < 0) return false;
  std::size_t sent = 0;
  while (sent < command.size()) {
    const ssize_t n = ::send(fd, command.data() + sent, command.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return sent == command.size();
}
