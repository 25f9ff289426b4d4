// Directory listings in the manner of a Windows file search, sorted by name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plat/fs/error.h"

namespace plat::fs {

struct DirEntry {
  std::string name;
  bool directory = false;  // the entry, or what a link names, is a folder
  bool link = false;       // the entry itself is a symbolic link
  bool readOnly = false;
  std::uint64_t size = 0;
};

// True when name matches a Windows wildcard pattern ('*' any run, '?' one character), ignoring
// ASCII case; "*.*" matches every name, with or without a period.
bool matchesPattern(const std::string& name, const std::string& pattern);

// The entries of a folder that match the last name of a Windows search path ("C:\dir\*.txt"),
// sorted by name ignoring ASCII case (ties in byte order). "." and ".." are never listed; names
// that cannot be written in Windows form (holding a backslash) are left out.
// Fails with kPathNotFound when the folder is missing, kFileNotFound when nothing matches.
Error findFiles(const std::string& winSearchPath, std::vector<DirEntry>& out);

}  // namespace plat::fs
