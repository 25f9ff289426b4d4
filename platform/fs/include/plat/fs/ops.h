// Whole-file and folder operations with Windows semantics, on Windows paths.
#pragma once

#include <cstdint>
#include <string>

#include "plat/fs/error.h"

namespace plat::fs {

struct Attributes {
  bool directory = false;  // follows links, as a Windows attribute query does
  bool link = false;
  bool readOnly = false;  // the owner may not write
  std::uint64_t size = 0;
};

// The attributes of an existing entry; kFileNotFound or kPathNotFound when there is none.
Error getAttributes(const std::string& win, Attributes& out);

// Sets or clears the read-only attribute (the owner's write permission).
Error setReadOnly(const std::string& win, bool readOnly);

// Creates one folder. kAlreadyExists when the name exists (folder or file), kPathNotFound when
// the folder that should hold it is missing.
Error createDirectory(const std::string& win);

// Removes an empty folder; kDirNotEmpty otherwise, kDirectory when the name is not a folder.
Error removeDirectory(const std::string& win);

// Deletes a file (a link itself, never what it names). A read-only file is refused with
// kAccessDenied, a folder with kAccessDenied, as Windows does.
Error deleteFile(const std::string& win);

// Copies a file's bytes and permissions. The target's folder must exist (kPathNotFound); an
// existing target gives kFileExists when failIfExists is set, and a read-only target is refused
// with kAccessDenied. The copy is written beside the target and renamed into place.
Error copyFile(const std::string& from, const std::string& to, bool failIfExists);

// Renames a file or folder; never replaces an existing target (kAlreadyExists). A file moves
// across file systems by copying; a folder does not (kNotSameDevice).
Error moveFile(const std::string& from, const std::string& to);

// Makes a symbolic link at `to` with the same target text as the link at `from` (kFileExists when
// `to` exists), so that trees are copied without following their links.
Error copyLink(const std::string& from, const std::string& to);

// The folder for temporary files in Windows form, with a trailing backslash: $TMPDIR or /tmp.
Error tempPath(std::string& win);

// A temporary file name "<dir>\<prefix, at most 3 characters><hex>.TMP". With unique 0 a number
// is chosen that names no existing file and the empty file is created; otherwise the name is
// only built. kPathNotFound when the folder is missing.
Error tempFileName(const std::string& winDir, const std::string& prefix, std::uint32_t unique, std::string& outWin);

}  // namespace plat::fs
