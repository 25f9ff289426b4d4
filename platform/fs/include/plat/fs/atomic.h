// Writing a file whole: the bytes go to a temporary file beside the target, which replaces the
// target only on commit. Readers never see half a file, and a failed write leaves the old one.
#pragma once

#include <cstddef>
#include <string>

#include "plat/fs/error.h"

namespace plat::fs {

class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();  // an uncommitted file is thrown away
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Starts the file that will replace win. The target's folder must exist (kPathNotFound); a
  // folder or a read-only file of that name is refused (kAccessDenied).
  Error create(const std::string& win);
  Error write(const void* data, std::size_t n);
  // Flushes, gives the file the target's permissions (a new file the usual ones) and renames it
  // over the target.
  Error commit();
  void abort();

 private:
  int fd_ = -1;
  std::string tmp_, target_;
  bool existed_ = false;
  unsigned mode_ = 0;
};

}  // namespace plat::fs
