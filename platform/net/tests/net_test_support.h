// A notification sink for the socket layer's tests: collects what would be posted to windows.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "plat/net.h"

namespace nettest {

struct Note {
  plat::net::WindowHandle window;
  std::uint32_t message;
  std::uintptr_t wParam;
  std::intptr_t lParam;
  int event() const { return static_cast<int>(lParam & 0xFFFF); }
  int error() const { return static_cast<int>((lParam >> 16) & 0xFFFF); }
};

class Sink {
 public:
  Sink() {
    previous_ = plat::net::setPoster([this](plat::net::WindowHandle w, std::uint32_t m, std::uintptr_t wp, std::intptr_t lp) {
      std::lock_guard lock(mutex_);
      notes_.push_back({w, m, wp, lp});
      cv_.notify_all();
      return true;
    });
  }
  ~Sink() { plat::net::setPoster(previous_); }

  // The next note for the handle (any when 0), waiting up to the time.
  std::optional<Note> next(std::uintptr_t handle = 0, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    std::optional<Note> found;
    cv_.wait_for(lock, timeout, [&] {
      for (auto it = notes_.begin(); it != notes_.end(); ++it) {
        if (handle == 0 || it->wParam == handle) {
          found = *it;
          notes_.erase(it);
          return true;
        }
      }
      return false;
    });
    return found;
  }
  // Every note of the handle that arrives within the time.
  std::deque<Note> drain(std::uintptr_t handle, std::chrono::milliseconds settle = std::chrono::milliseconds(200)) {
    std::deque<Note> out;
    while (auto n = next(handle, settle)) out.push_back(*n);
    return out;
  }

 private:
  plat::net::Poster previous_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Note> notes_;
};

}  // namespace nettest
