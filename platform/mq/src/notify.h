// Wake-ups across processes. A file of the store folder, mapped shared by every process that uses the
// store, holds one slot per queue (by queue id, modulo the slot count): an arrival counter and the
// number of receives waiting. A sender bumps the counter after its change is committed and wakes the
// waiters with a futex on it; a receiver reads the counter before it looks into the queue and sleeps
// only while the counter still holds that value, so no arrival between its look and its sleep is lost.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace plat::mqdetail {

class Notifier {
 public:
  explicit Notifier(const std::filesystem::path& file);
  ~Notifier();
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  // Something in the queue changed: wake the receives waiting on it.
  void notify(int64_t queueId);

  // A receive that will wait registers for the whole of its receive.
  class Waiter {
   public:
    Waiter(Notifier& n, int64_t queueId);
    ~Waiter();
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;
    // The counter to read before each look into the queue.
    uint32_t counter() const;
    // Sleeps while the counter still equals seen, at most until the deadline (none: no limit).
    void wait(uint32_t seen, std::optional<std::chrono::steady_clock::time_point> deadline);

   private:
    Notifier& n_;
    uint32_t* counter_;
    uint32_t* waiters_;
  };

  unsigned waiters(int64_t queueId) const;

  static constexpr size_t kSlots = 4096;

 private:
  uint32_t* slot(int64_t queueId) const;
  int fd_ = -1;
  void* map_ = nullptr;
};

}  // namespace plat::mqdetail
