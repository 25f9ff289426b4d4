// Whole-file reads and replacements that several processes can run on one file at once.
//
// A writer holds an exclusive lock on the file while it reads, changes and replaces it; the new
// content goes to a temporary file beside it that is renamed into place, so a reader sees either
// the old or the new file, never a half-written one. Readers take a shared lock, so they also wait
// for the rare writer that has to rewrite a file in place (see rewriteLockedFile).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace plat {

struct LockedFileOptions {
  // Permission bits of a file that does not exist yet (the process's umask applies).
  mode_t createMode = 0666;
  // Clears the group and other bits on every write: for files that hold secrets.
  bool ownerOnly = false;
};

// The whole content of the file as it is now; nullopt when the file does not exist.
// Throws std::system_error when the file exists but cannot be read.
std::optional<std::string> readLockedFile(const std::filesystem::path& file);

// The content to put in place of the current one (nullopt when the file did not exist), or
// nullopt to leave the file as it is.
using FileChange = std::function<std::optional<std::string>(const std::optional<std::string>& current)>;

// Runs change on the current content under an exclusive lock and puts its result in place, keeping
// the file's mode, owner and group. A symbolic link is followed: its target is replaced. When the
// owner cannot be kept (the file belongs to somebody else) or no temporary file can be made in the
// folder, the file is rewritten in place under the lock instead. An exception from change leaves the
// file untouched. Throws std::system_error on failures of the file system.
void rewriteLockedFile(const std::filesystem::path& file, const FileChange& change,
                       const LockedFileOptions& options = {});

}  // namespace plat
