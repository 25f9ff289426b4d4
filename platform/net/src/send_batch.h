// Many sends, to as many sockets, in one system call: an io_uring submission queue filled with one
// send per socket and entered once. A send that cannot go out at once is not waited for: it
// completes with -EAGAIN, as a non-blocking send would.
#pragma once

#include <cstddef>
#include <sys/types.h>

namespace plat::net::detail {

class SendBatch {
 public:
  // The most sends of one run.
  static constexpr unsigned kMaxSends = 64;

  SendBatch() = default;
  ~SendBatch();
  SendBatch(const SendBatch&) = delete;
  SendBatch& operator=(const SendBatch&) = delete;

  // False when the kernel offers no ring (too old, or turned off): the caller sends one by one.
  bool available();
  // Adds a send of Length bytes at Data (which stay put until run() returns) to descriptor Fd.
  void add(int Fd, const char* Data, std::size_t Length);
  unsigned size() const { return count_; }
  // Sends everything added; Results[i] is what the i-th send returned (bytes taken or -errno). A
  // send that never reached the kernel is -ECANCELED; after a failure of the ring itself the ring
  // is given up and available() answers false from then on.
  void run(ssize_t* Results);

 private:
  bool setUp();
  void close();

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
