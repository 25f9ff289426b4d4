// Name rules shared by the path functions and the home folder.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace plat::fs::detail {

// False for a name holding a character Windows forbids in file names (below 32, < > : " | ? *).
bool validName(const std::string& name);

// The entry of folder dir (taken against dirfd) whose name equals name ignoring ASCII case; of
// several, the first in byte order. Nothing when there is none or the folder cannot be read.
std::optional<std::string> findIgnoringCase(int dirfd, const char* dir, const std::string& name);

// The entries of an open folder, read in the system's order into a buffer of its own. Every
// look-up of a name in another letter case and every listing reads a folder, and the C library's
// folder stream takes a 32 KB buffer from the heap for each, which cost more than the reading.
class FolderEntries {
 public:
  explicit FolderEntries(int fd) : m_fd(fd) {}  // takes the descriptor, which may be -1
  ~FolderEntries();
  FolderEntries(const FolderEntries&) = delete;
  FolderEntries& operator=(const FolderEntries&) = delete;

  int fd() const { return m_fd; }
  // The next entry's name, "." and ".." included; nullptr at the end or when reading failed.
  const char* next();

 private:
  int m_fd;
  std::size_t m_at = 0, m_end = 0;
  alignas(8) char m_buffer[8192];
};

}  // namespace plat::fs::detail
