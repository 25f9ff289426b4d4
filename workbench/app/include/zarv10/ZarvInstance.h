// One workbench per session of a user: a second start that names a workspace hands it to the
// running program of the same display and the same drive mapping, as the shell's open command
// would, and ends once that program has taken it. The channel is a local socket in a folder that
// only the user can enter (mode 0700, owned by the user), named after the display and the drive
// mapping; a peer of another user is not heard. The running program answers each command whole
// with one byte, 'Y' when it takes it, 'N' when it cannot now; a start that gets no 'Y' runs its
// own window.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <string>

class QObject;
class QSocketNotifier;

// The folder of the channels: $XDG_RUNTIME_DIR/zarv10, else /tmp/zarv10-<uid>.
std::string ZarvInstanceFolder();
// The channel's name in the folder: "instance-" and a hash of the session, that is of the display
// the program will open (QT_QPA_PLATFORM, WAYLAND_DISPLAY, DISPLAY without its screen) and of the
// drive mapping (the letters and their folders).
std::string ZarvInstanceChannel();

// The running program's end: listens while it lives and hands every command it receives (the
// open command's text) to onCommand on the user-interface thread, which never waits for a peer.
class CZarvInstanceServer {
 public:
  // takes: whether the program takes the command now (asked when the command is whole, before
  // the answer goes back); none: every command is taken.
  explicit CZarvInstanceServer(std::function<void(const std::string&)> onCommand,
                               std::string folder = ZarvInstanceFolder(),
                               std::function<bool(const std::string&)> takes = {});
  ~CZarvInstanceServer();
  CZarvInstanceServer(const CZarvInstanceServer&) = delete;
  CZarvInstanceServer& operator=(const CZarvInstanceServer&) = delete;
  // False when the channel could not be set up (the folder is not private, another program
  // listens already, or the socket failed); the program then runs on its own.
  bool Listening() const { return m_fd >= 0; }

 private:
  struct Client;
  // Connections at once; more are closed at once.
  static constexpr std::size_t kMaxClients = 16;
  void Accept();
  void Read(Client* client);
  void Drop(Client* client);
  std::function<void(const std::string&)> m_onCommand;
  std::function<bool(const std::string&)> m_takes;
  std::string m_path;
  int m_fd = -1;
  std::unique_ptr<QSocketNotifier> m_notifier;
  // The connections being read, and the context of their signals (gone first at destruction).
  std::list<std::unique_ptr<Client>> m_clients;
  std::unique_ptr<QObject> m_context;
};

// Hands the command to the running program of the session; true once that program took it,
// false when none listens, it did not take the command, or it did not answer within the wait.
bool ZarvForwardToRunningInstance(const std::string& command, const std::string& folder = ZarvInstanceFolder());
