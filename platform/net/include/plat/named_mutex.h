// A machine-wide named mutex: the suite's services on one machine take turns with it.
//
// It is a lock file in the private runtime folder of the socket layer (see plat::net::runtimeFolder),
// so only the suite's account can create or hold it. Two holders in one process exclude each other
// as two processes do. The lock is released when the holder lets go or its process ends.
#pragma once

#include <string>

namespace plat {

class NamedMutex {
 public:
  NamedMutex() = default;
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Creates or opens the mutex of that name (letters, digits, "-", "_" and "." only). False, with
  // the last error set, when the runtime folder cannot be used or the name is not allowed.
  bool open(const std::string& name);
  // Takes the mutex, waiting up to timeoutMs (negative: without limit). False on time-out.
  bool wait(int timeoutMs);
  void release();
  void close();

 private:
  int fd_ = -1;
  bool held_ = false;
};

}  // namespace plat
