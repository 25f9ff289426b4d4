// Standard output of the test process pointed elsewhere for a while, for tests of console writers.
#pragma once

#include <string>
#include <thread>

namespace pwtest {

// Puts fd (taken over; -1 leaves standard output closed) in place of standard output until
// restore() or destruction.
class StdoutRedirect {
 public:
  explicit StdoutRedirect(int fd);
  ~StdoutRedirect();
  StdoutRedirect(const StdoutRedirect&) = delete;
  StdoutRedirect& operator=(const StdoutRedirect&) = delete;
  void restore();

 private:
  int saved_ = -1;
};

// Collects everything written to standard output (through a pipe, so large writes of several
// threads may mix unless the writers keep them apart).
class StdoutCapture {
 public:
  StdoutCapture();
  ~StdoutCapture();
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;
  // Puts standard output back and returns what was written.
  std::string finish();

 private:
  StdoutRedirect* redirect_ = nullptr;
  int readFd_ = -1;
  std::thread reader_;
  std::string text_;
  bool finished_ = false;
};

}  // namespace pwtest
