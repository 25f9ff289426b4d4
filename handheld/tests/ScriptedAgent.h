// A communications server with an ODBC agent behind it, as far as the handheld sees them: the
// connect sequence, a table of `rows` rows of three columns ("id", "name", "note"), and any reply
// a test puts in `special`.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "ScriptServer.h"

namespace palmtest {

struct ScriptedAgent {
  int rows = 3;
  std::map<std::string, std::string> special;
  ScriptServer server{[this](const std::string& request, int fd) { SendAll(fd, "01 " + Answer(request) + "\r\n"); }};

  std::string Answer(const std::string& r) {
    if (auto s = special.find(r); s != special.end()) return s->second;
    const std::string fetch = ".Query1.FetchAbsolute ";
    if (r == "01.OpenAgent ODBC") return "000 Pelliwen OdbcAgent";
    if (r == "01.Odbc.FetchAliases |") return "000 Pubs||Other";
    if (r.find(".Query1.FetchColumns") != std::string::npos) return "000 id|name|note";
    if (auto p = r.find(fetch); p != std::string::npos) {
      const int n = std::stoi(r.substr(p + fetch.size()));
      if (n > rows) return "150 Fetch error";
      return "000 " + std::to_string(n) + "|name " + std::to_string(n) + "|note " + std::to_string(n);
    }
    return "000";
  }
  // The requests after the connect sequence, from the index given.
  std::vector<std::string> Since(std::size_t from) const {
    std::vector<std::string> all = server.requests();
    return std::vector<std::string>(all.begin() + static_cast<long>(std::min(from, all.size())), all.end());
  }
};

}  // namespace palmtest
