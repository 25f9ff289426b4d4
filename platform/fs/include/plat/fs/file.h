// An open file named by a Windows path, and CR LF text reading over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "plat/fs/error.h"

namespace plat::fs {

enum class Access { Read, Write, ReadWrite };

enum class Disposition {
  OpenExisting,      // fails with kFileNotFound or kPathNotFound
  CreateNew,         // fails with kFileExists
  CreateAlways,      // creates or truncates
  OpenAlways,        // opens or creates
  TruncateExisting,  // must exist; emptied
};

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens a regular file. A folder is refused with kAccessDenied and writing to a read-only file
  // with kAccessDenied, as on Windows. Opening never blocks (a FIFO included).
  Error open(const std::string& win, Access access, Disposition disposition);
  Error close();

  // Reads up to n bytes; got is 0 at the end of the file.
  Error read(void* buffer, std::size_t n, std::size_t& got);
  // Writes all n bytes or fails.
  Error write(const void* buffer, std::size_t n);
  Error size(std::uint64_t& out) const;

 private:
  int fd_ = -1;
};

// Reads a file as Windows text mode does: CR LF comes back as LF, and Ctrl-Z ends the text.
class TextReader {
 public:
  explicit TextReader(File& file) : file_(file) {}
  // The next line with its LF (the last line may lack one); false at the end of the text.
  // A line longer than max comes in pieces of max bytes. error() tells a read failure from the end.
  bool readLine(std::string& line, std::size_t max = static_cast<std::size_t>(-1));
  Error error() const { return error_; }

 private:
  bool fill();
  File& file_;
  char buffer_[8192];
  std::size_t pos_ = 0, len_ = 0;
  bool eof_ = false;
  Error error_ = kOk;
};

// Reads a whole file named by a Windows path into bytes.
Error readWholeFile(const std::string& win, std::string& out);

}  // namespace plat::fs
