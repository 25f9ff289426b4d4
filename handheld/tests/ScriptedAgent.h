// A communications server with an ODBC agent behind it, as far as the handheld sees them: the
// connect sequence, a table of `rows` rows of three columns ("id", "name", "note"), and any reply
// a test puts in `special`. Every reply carries the transaction ID of its request; commands are
// named without it.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ScriptServer.h"

namespace palmtest {

// A request's transaction ID and its command.
inline std::string TagOf(const std::string& request) {
  return request.size() >= 3 && request[2] == '.' ? request.substr(0, 2) : std::string();
}
inline std::string CommandOf(const std::string& request) {
  return request.size() >= 3 && request[2] == '.' ? request.substr(3) : request;
}

struct ScriptedAgent {
 private:
  // Before the server, whose thread uses them until it is joined.
  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::set<std::string> held_;
  int holding_ = 0;

 public:
  int rows = 3;
  // Replies (code and text) by command.
  std::map<std::string, std::string> special;
  // When set, the reply to every FetchAbsolute not in special.
  std::string fetchReply;
  ScriptServer server{[this](const std::string& request, int fd) {
    const std::string command = CommandOf(request);
    WaitIfHeld(command);
    SendAll(fd, TagOf(request) + " " + Answer(command) + "\r\n");
  }};

  // The reply to a command that starts so waits until Release: a server that stalls, and whose
  // reply, once released, comes late. The agent serves one request at a time, so nothing after
  // it is answered meanwhile.
  void Hold(const std::string& commandStart) {
    std::lock_guard<std::mutex> lock(mutex_);
    held_.insert(commandStart);
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      held_.clear();
    }
    released_.notify_all();
  }
  // How many requests are waiting for Release now.
  int Holding() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return holding_;
  }
  ~ScriptedAgent() { Release(); }

  std::string Answer(const std::string& command) {
    if (auto s = special.find(command); s != special.end()) return s->second;
    const std::string fetch = ".Query1.FetchAbsolute ";
    if (command == "OpenAgent ODBC") return "000 Pelliwen OdbcAgent";
    if (command == "Odbc.FetchAliases |") return "000 Pubs||Other";
    if (command.find(".Query1.FetchColumns") != std::string::npos) return "000 id|name|note";
    if (auto p = command.find(fetch); p != std::string::npos) {
      if (!fetchReply.empty()) return fetchReply;
      const int n = std::stoi(command.substr(p + fetch.size()));
      if (n > rows) return "150 Fetch error";
      return "000 " + std::to_string(n) + "|name " + std::to_string(n) + "|note " + std::to_string(n);
    }
    return "000";
  }
  void WaitIfHeld(const std::string& command) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto isHeld = [&] {
      return std::any_of(held_.begin(), held_.end(), [&](const std::string& h) { return command.rfind(h, 0) == 0; });
    };
    if (!isHeld()) return;
    ++holding_;
    released_.wait(lock, [&] { return !isHeld(); });
    --holding_;
  }
  // The commands received, from the index given.
  std::vector<std::string> Since(std::size_t from) const {
    std::vector<std::string> all = server.requests(), out;
    for (std::size_t i = std::min(from, all.size()); i < all.size(); ++i) out.push_back(CommandOf(all[i]));
    return out;
  }
};

}  // namespace palmtest
