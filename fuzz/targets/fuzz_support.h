// What the fuzz targets share: taking an input apart and stopping loudly on a broken promise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

// A broken promise of the code under test is a finding like a crash: the fuzzer keeps the input.
[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: broken promise: %s\n", file, line, what);
  std::abort();
}

// The input read from the front: a few bytes that choose, then the rest as text.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(reinterpret_cast<const char*>(data)), size_(size) {}
  std::size_t left() const { return size_ - at_; }
  // One byte, 0 once the input is used up.
  std::uint8_t byte() { return at_ < size_ ? static_cast<std::uint8_t>(data_[at_++]) : 0; }
  // The text up to the next NUL byte (which is taken too), or the rest.
  std::string_view piece() {
    std::string_view rest(data_ + at_, size_ - at_);
    std::size_t end = rest.find('\0');
    if (end == std::string_view::npos) end = rest.size();
    at_ += end < rest.size() ? end + 1 : end;
    return rest.substr(0, end);
  }
  std::string_view rest() {
    std::string_view r(data_ + at_, size_ - at_);
    at_ = size_;
    return r;
  }

 private:
  const char* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : ::fuzz::Fail(#condition, __FILE__, __LINE__))
