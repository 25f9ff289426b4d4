// A home folder that clients name files in, held open.
//
// Clients of a server send relative Windows names ("sub\data.txt", "Sub/DATA.TXT"). Each name is
// resolved beneath the home folder only, relative to the descriptor held open (the process's
// current folder is never changed), and each name is looked up ignoring ASCII case. Refused with
// kInvalidName, before the disk is looked at: a NUL byte, an absolute name ("\x", "/etc/passwd",
// "\\server\share", "\\.\device"), a drive designator or any other ':' ("C:\x", "C:x", "a:stream"),
// a character Windows forbids in names, a reserved device name as any part of the path (CON, PRN,
// AUX, NUL, COM1 to COM9, LPT1 to LPT9, also with an extension or trailing blanks: "con.txt",
// "Nul "), and a ".." that climbs above the home folder ("..\x", "a\..\..\x"). ".." is taken
// lexically, as Windows does. Symbolic links found on the way are followed while they stay inside
// the home folder; a link that leads out of it is refused with kInvalidName as well.
//
// Files that are open through WinFile (winfile.h) take part in these operations as Windows open
// files do: a file open without kShareDelete is neither deleted, moved nor replaced
// (kSharingViolation).
#pragma once

#include <string>

#include "plat/fs/error.h"
#include "plat/fs/ops.h"

namespace plat::fs {

// kOk when a client name passes the checks above that need no disk, kInvalidName otherwise.
Error checkClientName(const std::string& name);

class HomeFolder {
 public:
  HomeFolder() = default;
  ~HomeFolder();
  HomeFolder(HomeFolder&& other) noexcept;
  HomeFolder& operator=(HomeFolder&& other) noexcept;
  HomeFolder(const HomeFolder&) = delete;
  HomeFolder& operator=(const HomeFolder&) = delete;

  // Opens the folder named by a Windows path that starts with a drive designator ("Z:\srv\home").
  // kInvalidDrive without a designator; kFileNotFound or kPathNotFound when it is missing,
  // kDirectory when it is not a folder.
  Error open(const std::string& win);
  bool isOpen() const { return fd_ >= 0; }
  void close();

  // The folder in Windows form as opened ("Z:\srv\home"), for showing to clients.
  const std::string& windowsPath() const { return win_; }
  // The descriptor held open.
  int fd() const { return fd_; }

  // A name from this program's own settings (not from a client): one with a drive designator or
  // rooted comes back unchanged, a relative one is taken against the home folder.
  std::string configuredPath(const std::string& win) const;

  // The POSIX path below the home folder that a client name stands for, links followed ("" for
  // the home folder itself). kOk when the entry exists; kFileNotFound when only the last name is
  // missing (the path then ends in it as given); kPathNotFound or a refusal otherwise.
  Error resolve(const std::string& name, std::string& relative) const;

  // Attributes of an entry, a last link followed (link tells that it was one).
  Error getAttributes(const std::string& name, Attributes& out) const;
  // One folder; kAlreadyExists when the name exists, kPathNotFound without the folder above it.
  Error createDirectory(const std::string& name) const;
  // An empty folder (a link to a folder goes as the link); kDirNotEmpty, kDirectory for a name
  // that is no folder, kSharingViolation for the home folder itself.
  Error removeDirectory(const std::string& name) const;
  // A file or a link; a folder and a read-only file are refused with kAccessDenied.
  Error deleteFile(const std::string& name) const;
  // Copies a file's bytes, permissions and times. An existing target fails with kFileExists
  // unless overwrite is set; a folder or read-only target is refused with kAccessDenied. The copy
  // is written beside the target and renamed into place, so the target is never half written.
  Error copyFile(const std::string& from, const std::string& to, bool overwrite) const;
  // Moves or renames a file or folder. An existing target fails with kAlreadyExists unless
  // overwrite is set, and then only a file that is not read-only is replaced (kAccessDenied
  // otherwise). A file moves across file systems by copying, a folder does not (kNotSameDevice).
  // A name that differs from the entry's only in case renames its letters.
  Error moveFile(const std::string& from, const std::string& to, bool overwrite) const;

 private:
  int fd_ = -1;
  std::string win_;
  std::string real_;  // the folder's POSIX path with links resolved, for absolute link targets
  friend struct HomeAccess;
};

}  // namespace plat::fs
