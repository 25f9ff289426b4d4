// Many sends or receives, on as many sockets, in one system call: an io_uring submission queue
// filled with one call per socket and entered once. A call that cannot be done at once is not
// waited for: it completes with -EAGAIN, as a non-blocking one would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace plat::net::detail {

class IoBatch {
 public:
  // The most calls of one run.
  static constexpr unsigned kMaxCalls = 64;

  IoBatch() = default;
  ~IoBatch();
  IoBatch(const IoBatch&) = delete;
  IoBatch& operator=(const IoBatch&) = delete;

  // False when the kernel offers no ring (too old, or turned off): the caller makes the calls one
  // by one.
  bool available();
  // Adds a send of Length bytes at Data, or a receive of up to Length bytes into Data, on
  // descriptor Fd; the bytes stay put until run() returns.
  void addSend(int Fd, const char* Data, std::size_t Length);
  void addRecv(int Fd, char* Data, std::size_t Length);
  unsigned size() const { return count_; }
  // Makes every call added; Results[i] is what the i-th returned (bytes, or -errno). A call that
  // never reached the kernel is -ECANCELED; after a failure of the ring itself the ring is given
  // up and available() answers false from then on.
  void run(ssize_t* Results);

 private:
  bool setUp();
  void close();
  void add(std::uint8_t Opcode, int Fd, std::uintptr_t Data, std::size_t Length);

  int fd_ = -1;
  bool tried_ = false;
  unsigned count_ = 0;
  unsigned* sqHead_ = nullptr;
  unsigned* sqTail_ = nullptr;
  unsigned sqMask_ = 0;
  unsigned* sqArray_ = nullptr;
  unsigned* cqHead_ = nullptr;
  unsigned* cqTail_ = nullptr;
  unsigned cqMask_ = 0;
  void* sqes_ = nullptr;
  void* cqes_ = nullptr;
  void* sqRing_ = nullptr;
  std::size_t sqRingSize_ = 0;
  void* cqRing_ = nullptr;
  std::size_t cqRingSize_ = 0;
  std::size_t sqesSize_ = 0;
};

}  // namespace plat::net::detail
