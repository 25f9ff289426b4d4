// Looking client names up beneath a home folder.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "io.h"
#include "plat/fs/home.h"

namespace plat::fs::detail {

// Where a client name leads.
struct Located {
  // kOk: the entry exists. kFileNotFound: only the last name is missing (parent and name tell
  // where it would be made). Anything else: a refusal or a folder missing on the way.
  Error error = kOk;
  bool home = false;     // the name stands for the home folder itself (parent is then unset)
  UniqueFd parent;       // the folder that holds the entry
  std::string name;      // the entry's name in parent: its spelling on disk when it exists
  struct stat st {};     // the entry's own status (a followed link: its target's)
  bool link = false;     // the name's last entry was a link that was followed
  std::string relative;  // the POSIX path below the home folder
};

enum class LastLink { Follow, Keep };

Located locate(const HomeFolder& home, const std::string& name, LastLink last);

// The lexical part of the rules: the names below the home folder, ".." applied.
Error splitClientName(const std::string& name, std::vector<std::string>& out);

}  // namespace plat::fs::detail
