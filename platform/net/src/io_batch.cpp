#include "io_batch.h"

#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace plat::net::detail {

namespace {

int enter(int fd, unsigned submit, unsigned wait) {
  return static_cast<int>(
      ::syscall(__NR_io_uring_enter, fd, submit, wait, wait > 0 ? IORING_ENTER_GETEVENTS : 0u, nullptr, 0));
}

void* mapRing(int fd, std::size_t size, off_t offset) {
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, offset);
  return p == MAP_FAILED ? nullptr : p;
}

}  // namespace

IoBatch::~IoBatch() { close(); }

bool IoBatch::available() {
  if (!tried_) {
    tried_ = true;
    if (!setUp()) close();
  }
  return fd_ >= 0;
}

bool IoBatch::setUp() {
  io_uring_params p{};
  // One thread fills and enters the ring, and waits for nothing but what it submitted.
  p.flags = IORING_SETUP_SUBMIT_ALL | IORING_SETUP_COOP_TASKRUN | IORING_SETUP_SINGLE_ISSUER;
  fd_ = static_cast<int>(::syscall(__NR_io_uring_setup, kMaxCalls, &p));
  if (fd_ < 0) {
    p = io_uring_params{};
    fd_ = static_cast<int>(::syscall(__NR_io_uring_setup, kMaxCalls, &p));
  }
  if (fd_ < 0 || p.sq_entries < kMaxCalls || p.cq_entries < kMaxCalls) return false;
  sqRingSize_ = p.sq_off.array + p.sq_entries * sizeof(unsigned);
  cqRingSize_ = p.cq_off.cqes + p.cq_entries * sizeof(io_uring_cqe);
  sqesSize_ = p.sq_entries * sizeof(io_uring_sqe);
  sqRing_ = mapRing(fd_, sqRingSize_, IORING_OFF_SQ_RING);
  cqRing_ = mapRing(fd_, cqRingSize_, IORING_OFF_CQ_RING);
  sqes_ = mapRing(fd_, sqesSize_, IORING_OFF_SQES);
  if (!sqRing_ || !cqRing_ || !sqes_) return false;
  auto* sq = static_cast<char*>(sqRing_);
  auto* cq = static_cast<char*>(cqRing_);
  sqHead_ = reinterpret_cast<unsigned*>(sq + p.sq_off.head);
  sqTail_ = reinterpret_cast<unsigned*>(sq + p.sq_off.tail);
  sqMask_ = *reinterpret_cast<unsigned*>(sq + p.sq_off.ring_mask);
  sqArray_ = reinterpret_cast<unsigned*>(sq + p.sq_off.array);
  cqHead_ = reinterpret_cast<unsigned*>(cq + p.cq_off.head);
  cqTail_ = reinterpret_cast<unsigned*>(cq + p.cq_off.tail);
  cqMask_ = *reinterpret_cast<unsigned*>(cq + p.cq_off.ring_mask);
  cqes_ = cq + p.cq_off.cqes;
  return true;
}

void IoBatch::close() {
  if (sqes_) ::munmap(sqes_, sqesSize_);
  if (cqRing_) ::munmap(cqRing_, cqRingSize_);
  if (sqRing_) ::munmap(sqRing_, sqRingSize_);
  sqes_ = cqRing_ = sqRing_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  count_ = 0;
}

void IoBatch::addSend(int Fd, const char* Data, std::size_t Length) {
  add(IORING_OP_SEND, Fd, reinterpret_cast<std::uintptr_t>(Data), Length);
}

void IoBatch::addRecv(int Fd, char* Data, std::size_t Length) {
  add(IORING_OP_RECV, Fd, reinterpret_cast<std::uintptr_t>(Data), Length);
}

void IoBatch::add(std::uint8_t Opcode, int Fd, std::uintptr_t Data, std::size_t Length) {
  unsigned tail = *sqTail_;
  unsigned slot = tail & sqMask_;
  io_uring_sqe& e = static_cast<io_uring_sqe*>(sqes_)[slot];
  std::memset(&e, 0, sizeof e);
  e.opcode = Opcode;
  e.fd = Fd;
  e.addr = Data;
  e.len = static_cast<unsigned>(Length);
  // A call the socket cannot serve now completes at once, as a non-blocking one would, instead of
  // waiting for room or data.
  e.msg_flags = Opcode == IORING_OP_SEND ? MSG_NOSIGNAL | MSG_DONTWAIT : MSG_DONTWAIT;
  e.user_data = count_;
  sqArray_[slot] = slot;
  __atomic_store_n(sqTail_, tail + 1, __ATOMIC_RELEASE);
  ++count_;
}

void IoBatch::run(ssize_t* Results) {
  const unsigned n = count_;
  count_ = 0;
  for (unsigned i = 0; i < n; ++i) Results[i] = -ECANCELED;
  if (n == 0) return;
  unsigned done = 0;
  unsigned submitted = 0;
  bool failed = false;
  // Every call completes within the one that submits it (the kernel waits only once all of them
  // are in); a further call follows an interruption or a queue the kernel took only part of, a
  // few times at most.
  for (int tries = 0; done < n && !failed; ++tries) {
    int r = enter(fd_, n - submitted, n - done);
    if (r >= 0) submitted += static_cast<unsigned>(r);
    else if (errno != EINTR) failed = true;
    unsigned head = *cqHead_;
    const unsigned tail = __atomic_load_n(cqTail_, __ATOMIC_ACQUIRE);
    for (; head != tail; ++head) {
      const io_uring_cqe& c = static_cast<const io_uring_cqe*>(cqes_)[head & cqMask_];
      if (c.user_data < n) Results[c.user_data] = c.res;
      ++done;
    }
    __atomic_store_n(cqHead_, head, __ATOMIC_RELEASE);
    if (done < n && tries >= 8) failed = true;
  }
  // What the kernel did not take from the queue stays there: the ring cannot be used again.
  if (failed || submitted < n) close();
}

}  // namespace plat::net::detail
