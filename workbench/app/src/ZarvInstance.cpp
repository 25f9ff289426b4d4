// The channel between two starts of the workbench of one user.
#include "zarv10/ZarvInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QSocketNotifier>
#include <QTimer>

#include "plat/fs/drives.h"

namespace {

// A command is one open command with a path: more than this is no command of ours.
constexpr std::size_t kMaxCommand = 64 * 1024;
// A peer that has not said its command by then is not heard.
constexpr int kReadTimeoutMs = 2000;
// How long a start waits for the running program's answer (its window may be busy a moment).
constexpr int kAnswerTimeoutMs = 10000;
constexpr char kTaken = 'Y', kNotTaken = 'N';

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

// The user-interface thread never waits for a peer: each connection is read as its bytes come,
// and one that says nothing within the time-out is closed.
struct CZarvInstanceServer::Client {
  int fd = -1;
  std::string command;
  std::unique_ptr<QSocketNotifier> notifier;
  QTimer deadline;
};

std::string ZarvInstanceFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) return std::string(runtime) + "/zarv10";
  return "/tmp/zarv10-" + std::to_string(::getuid());
}

std::string ZarvInstanceChannel() {
  auto env = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value ? value : "");
  };
  // ":0" and ":0.0" are one display: the screen is not part of it.
  std::string display = env("DISPLAY");
  if (const std::size_t colon = display.rfind(':'); colon != std::string::npos)
    if (const std::size_t dot = display.find('.', colon); dot != std::string::npos) display.erase(dot);
  std::string session = "platform=" + env("QT_QPA_PLATFORM") + "\nwayland=" + env("WAYLAND_DISPLAY") +
                        "\ndisplay=" + display + "\ndrives=";
  for (const plat::fs::DriveMapping& drive : plat::fs::drives()) session += std::string(1, drive.letter) + "=" + drive.root + ";";
  // FNV-1a, 64 bits.
  std::uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : session) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char name[32];
  std::snprintf(name, sizeof name, "instance-%016llx", static_cast<unsigned long long>(hash));
  return name;
}

CZarvInstanceServer::CZarvInstanceServer(std::function<void(const std::string&)> onCommand, std::string folder,
                                         std::function<bool(const std::string&)> takes)
    : m_onCommand(std::move(onCommand)),
      m_takes(std::move(takes)),
      m_path(folder + "/" + ZarvInstanceChannel()),
      m_context(std::make_unique<QObject>()) {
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
  m_context.reset();
  for (const auto& client : m_clients)
    if (client->fd >= 0) {
      client->notifier->setEnabled(false);
      ::close(client->fd);
    }
  m_clients.clear();
  m_notifier.reset();
  if (m_fd >= 0) {
    ::close(m_fd);
    ::unlink(m_path.c_str());
  }
}

void CZarvInstanceServer::Accept() {
  for (;;) {
    const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) return;
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid() ||
        m_clients.size() >= kMaxClients) {
      ::close(client);
      continue;
    }
    auto c = std::make_unique<Client>();
    Client* raw = c.get();
    raw->fd = client;
    raw->notifier = std::make_unique<QSocketNotifier>(client, QSocketNotifier::Read);
    QObject::connect(raw->notifier.get(), &QSocketNotifier::activated, m_context.get(), [this, raw] { Read(raw); });
    raw->deadline.setSingleShot(true);
    QObject::connect(&raw->deadline, &QTimer::timeout, m_context.get(), [this, raw] { Drop(raw); });
    raw->deadline.start(kReadTimeoutMs);
    m_clients.push_back(std::move(c));
  }
}

void CZarvInstanceServer::Read(Client* client) {
  if (client->fd < 0) return;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(client->fd, buffer, sizeof buffer);
    if (n > 0) {
      client->command.append(buffer, static_cast<std::size_t>(n));
      if (client->command.size() > kMaxCommand) return Drop(client);  // no command of ours
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // more to come
    // The other start wrote its command and ended its side: a command is whole or not at all.
    std::string command = n == 0 ? std::move(client->command) : std::string();
    const bool taken = !command.empty() && (!m_takes || m_takes(command));
    // The answer fits the empty socket buffer: the write does not wait.
    if (!command.empty()) (void)!::send(client->fd, taken ? &kTaken : &kNotTaken, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    Drop(client);
    // Heard once this notifier's call is done (the command may open dialogs).
    if (taken && m_onCommand)
      QTimer::singleShot(0, m_context.get(), [this, command = std::move(command)] { m_onCommand(command); });
    return;
  }
}

void CZarvInstanceServer::Drop(Client* client) {
  if (client->fd < 0) return;
  client->deadline.stop();
  client->notifier->setEnabled(false);
  ::close(client->fd);
  client->fd = -1;
  // Its notifier is still on the stack of this call: the record goes once the call is done.
  QTimer::singleShot(0, m_context.get(), [this, client] {
    m_clients.remove_if([client](const std::unique_ptr<Client>& c) { return c.get() == client; });
  });
}

bool ZarvForwardToRunningInstance(const std::string& command, const std::string& folder) {
  if (command.empty() || !PrivateFolder(folder)) return false;
  const int fd = Connect(folder + "/" + ZarvInstanceChannel());
  if (fd < 0) return false;
  std::size_t sent = 0;
  while (sent < command.size()) {
    const ssize_t n = ::send(fd, command.data() + sent, command.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  // The command is whole: the running program answers once it has read it.
  char answer = 0;
  if (sent == command.size() && ::shutdown(fd, SHUT_WR) == 0) {
    pollfd wait{fd, POLLIN, 0};
    int ready;
    do ready = ::poll(&wait, 1, kAnswerTimeoutMs);
    while (ready < 0 && errno == EINTR);
    if (ready > 0 && ::recv(fd, &answer, 1, 0) != 1) answer = 0;
  }
  ::close(fd);
  return answer == kTaken;
}
