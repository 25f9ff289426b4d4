#include "notify.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include "plat/mq.h"

namespace plat::mqdetail {

namespace {

constexpr size_t kSlotWords = 2;  // counter, waiters
constexpr size_t kFileSize = Notifier::kSlots * kSlotWords * sizeof(uint32_t);

std::atomic_ref<uint32_t> word(uint32_t* p) { return std::atomic_ref<uint32_t>(*p); }

// The futex words live in a shared file mapping, so the calls must not be process-private.
long futex(uint32_t* addr, int op, uint32_t val, const timespec* timeout) {
  return syscall(SYS_futex, addr, op, val, timeout, nullptr, 0);
}

}  // namespace

Notifier::Notifier(const std::filesystem::path& file) {
  fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
  if (fd_ < 0)
    throw MqError(MqErrc::ServiceNotAvailable,
                  "The message queue store cannot open " + file.string() + ": " + std::strerror(errno) + ".");
  // Growing to the size is safe when several processes do it at once; the new bytes read as zero.
  // The blocks are allocated now: a page of the mapping first written on a full disk would end the
  // process.
  if (int e = ::posix_fallocate(fd_, 0, static_cast<off_t>(kFileSize)); e != 0) {
    ::close(fd_);
    throw MqError(e == ENOSPC || e == EDQUOT ? MqErrc::InsufficientResources : MqErrc::ServiceNotAvailable,
                  "The message queue store cannot size " + file.string() + ": " + std::strerror(e) + ".");
  }
  map_ = ::mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (map_ == MAP_FAILED) {
    int e = errno;
    ::close(fd_);
    throw MqError(MqErrc::ServiceNotAvailable,
                  "The message queue store cannot map " + file.string() + ": " + std::strerror(e) + ".");
  }
}

Notifier::~Notifier() {
  ::munmap(map_, kFileSize);
  ::close(fd_);
}

uint32_t* Notifier::slot(int64_t queueId) const {
  auto index = static_cast<size_t>(static_cast<uint64_t>(queueId) % kSlots);
  return static_cast<uint32_t*>(map_) + index * kSlotWords;
}

void Notifier::notify(int64_t queueId) {
  uint32_t* s = slot(queueId);
  word(s).fetch_add(1);
  // Only when someone sleeps: a send that nobody waits for costs no system call.
  if (word(s + 1).load() != 0) futex(s, FUTEX_WAKE, INT_MAX, nullptr);
}

unsigned Notifier::waiters(int64_t queueId) const { return word(slot(queueId) + 1).load(); }

Notifier::Waiter::Waiter(Notifier& n, int64_t queueId) : n_(n), counter_(n.slot(queueId)), waiters_(counter_ + 1) {
  // Registered before the first read of the counter: a sender that bumps the counter after that read
  // is sure to see this waiter and wake it.
  word(waiters_).fetch_add(1);
}

Notifier::Waiter::~Waiter() { word(waiters_).fetch_sub(1); }

uint32_t Notifier::Waiter::counter() const { return word(counter_).load(); }

void Notifier::Waiter::wait(uint32_t seen, std::optional<std::chrono::steady_clock::time_point> deadline) {
  timespec ts{};
  const timespec* timeout = nullptr;
  if (deadline) {
    auto left = *deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return;
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    ts.tv_sec = static_cast<time_t>(ns / 1000000000);
    ts.tv_nsec = static_cast<long>(ns % 1000000000);
    timeout = &ts;
  }
  // Returns on a wake-up, on a changed counter, on the time-out and on a signal alike: the caller looks
  // into the queue again and decides.
  futex(counter_, FUTEX_WAIT, seen, timeout);
}

}  // namespace plat::mqdetail
