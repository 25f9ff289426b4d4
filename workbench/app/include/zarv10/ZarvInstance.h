// One workbench per user: a second start that names a workspace hands it to the running program,
// as the shell's open command would, and ends. The channel is a local socket in a folder that only
// the user can enter (mode 0700, owned by the user); a peer of another user is not heard.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <string>

class QObject;
class QSocketNotifier;

// The folder of the channel: $XDG_RUNTIME_DIR/zarv10, else /tmp/zarv10-<uid>.
std::string ZarvInstanceFolder();

// The running program's end: listens while it lives and hands every command it receives (the
// open command's text) to onCommand on the user-interface thread, which never waits for a peer.
class CZarvInstanceServer {
 public:
  explicit CZarvInstanceServer(std::function<void(const std::string&)> onCommand,
                               std::string folder = ZarvInstanceFolder());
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
  std::string m_path;
  int m_fd = -1;
  std::unique_ptr<QSocketNotifier> m_notifier;
  // The connections being read, and the context of their signals (gone first at destruction).
  std::list<std::unique_ptr<Client>> m_clients;
  std::unique_ptr<QObject> m_context;
};

// Hands the command to a running program of the user; false when none listens.
bool ZarvForwardToRunningInstance(const std::string& command, const std::string& folder = ZarvInstanceFolder());
