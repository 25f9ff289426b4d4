// Name rules shared by the path functions and the home folder.
#pragma once

#include <optional>
#include <string>

namespace plat::fs::detail {

// False for a name holding a character Windows forbids in file names (below 32, < > : " | ? *).
bool validName(const std::string& name);

// The entry of folder dir (taken against dirfd) whose name equals name ignoring ASCII case; of
// several, the first in byte order. Nothing when there is none or the folder cannot be read.
std::optional<std::string> findIgnoringCase(int dirfd, const char* dir, const std::string& name);

}  // namespace plat::fs::detail
