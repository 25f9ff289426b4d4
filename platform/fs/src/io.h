// Small POSIX helpers of the file layer.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "plat/fs/error.h"

namespace plat::fs::detail {

// Writes all n bytes, going on after interrupted and short writes.
inline Error writeAll(int fd, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return fromErrno(errno);
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return kOk;
}

}  // namespace plat::fs::detail
