/*
 * Points standard output elsewhere until it is restored, and captures what is printed meanwhile.
 * The capture drains a pipe on a thread, so long output cannot fill it and block the writer.
 * Standard output is restored before the join, which needs the pipe's end.
 */
#include "pwtest/stdout.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace pwtest {

// Takes ownership of fd; a negative one leaves standard output closed.
StdoutRedirect::StdoutRedirect(int fd) {
  // Text buffered so far belongs to the old target.
  std::fflush(stdout);
  saved_ = ::dup(STDOUT_FILENO);
  if (saved_ < 0) throw std::runtime_error("dup of standard output failed");
  if (fd < 0) {
    ::close(STDOUT_FILENO);
  } else {
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
  }
}

StdoutRedirect::~StdoutRedirect() { restore(); }

void StdoutRedirect::restore() {
  if (saved_ < 0) return;
  std::fflush(stdout);
  ::dup2(saved_, STDOUT_FILENO);
  ::close(saved_);
  saved_ = -1;
}

StdoutCapture::StdoutCapture() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  readFd_ = fds[0];
  redirect_ = new StdoutRedirect(fds[1]);
  reader_ = std::thread([this] {
    char buf[8192];
    for (;;) {
      ssize_t n = ::read(readFd_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text_.append(buf, static_cast<std::size_t>(n));
    }
  });
}

StdoutCapture::~StdoutCapture() { finish(); }

std::string StdoutCapture::finish() {
  if (!finished_) {
    finished_ = true;
    delete redirect_;  // closes the last write end, so the reader sees the end
    redirect_ = nullptr;
    reader_.join();
    ::close(readFd_);
  }
  return text_;
}

}  // namespace pwtest
