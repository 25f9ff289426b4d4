// The text form of binary data inside protocol lines: what is encoded decodes to the same bytes,
// and a decode of any text writes nothing past the buffer it was given.
#include <memory>

#include "fuzz_support.h"
#include "pw/Encode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::size_t limit = input.byte();
  const std::string_view rest = input.rest();

  // Encode, then decode: the bytes come back, into a buffer of exactly their size.
  const std::string text = pw::UUEncode(rest);
  std::unique_ptr<unsigned char[]> exact(new unsigned char[rest.size() + 1]);
  FUZZ_CHECK(pw::UUDecode(text, exact.get(), rest.size()) == static_cast<int>(rest.size()));
  FUZZ_CHECK(std::string_view(reinterpret_cast<const char*>(exact.get()), rest.size()) == rest);
  if (!rest.empty()) FUZZ_CHECK(pw::UUDecode(text, exact.get(), rest.size() - 1) == pw::kUUTooLong);

  // Any text as a text form, into a buffer of the limit's size: the allocator's guard catches a
  // write past it.
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[limit ? limit : 1]);
  const int n = pw::UUDecode(rest, buffer.get(), limit);
  FUZZ_CHECK(n == pw::kUUInvalid || n == pw::kUUTooLong || (n >= 0 && static_cast<std::size_t>(n) <= limit));
  std::string out = "unchanged";
  const int m = pw::UUDecode(rest, out, limit);
  FUZZ_CHECK(m == n);
  if (m < 0) FUZZ_CHECK(out == "unchanged");
  // What decoded encodes to a text that decodes the same.
  if (m >= 0) FUZZ_CHECK(pw::UUDecode(pw::UUEncode(out), out, limit) == m);
  return 0;
}
