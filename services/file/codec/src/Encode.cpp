/*
 * Converts bytes to headed groups of four characters and back. Both decoders let parse settle the
 * header, the count and the data length first, so decodeInto can write without checking anything
 * itself. Whole groups are packed in place through kChars and sixBits, while a last group of one
 * or two bytes goes through the group functions, so both routes must keep the same character
 * mapping.
 */
#include "pw/Encode.h"

#include <climits>
#include <cstdint>
#include <optional>

#include "plat/text.h"

namespace pw {
namespace {

constexpr std::string_view kHeader = "<UUE><";

// Without the leading and trailing characters of codes 0 to 32, as the suite trims.
std::string_view trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

// The byte count and the data of a valid text form, or kUUInvalid / kUUTooLong.
int parse(std::string_view text, std::size_t limit, std::string_view& data) {
  // substr stops at the end of a short text, so such a text compares unequal. The match is
  // case-sensitive and allows no blank in front.
  if (text.substr(0, kHeader.size()) != kHeader) return kUUInvalid;
  text.remove_prefix(kHeader.size());
  std::size_t close = text.find('>');
  if (close == std::string_view::npos) return kUUInvalid;
  std::string_view number = trim(text.substr(0, close));
  // The count is written without a plus sign.
  std::optional<std::int64_t> count =
      number.empty() || number[0] == '+' ? std::nullopt : plat::parseDecimal<std::int64_t>(number);
  // The upper bound keeps the count within the int result: 4294967299 cut to 32 bits would pass as
  // 3.
  if (!count || *count < 0 || *count > INT_MAX) return kUUInvalid;
  const std::int64_t n = *count;
  data = trim(text.substr(close + 1));
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 = 2 groups, hence 8 characters, and a
  // count of 0 demands empty data.
  std::uint64_t groups = (static_cast<std::uint64_t>(n) + 2) / 3;
  if (data.size() != groups * 4) return kUUInvalid;
  // The header's count is checked before anything is written: the caller's buffer holds limit.
  if (static_cast<std::uint64_t>(n) > limit) return kUUTooLong;
  return static_cast<int>(n);
}

// The 6-bit value of each character, as UUDecodeChar gives it.
constexpr unsigned sixBits(unsigned char c) { return (c - 32u) & 0x3Fu; }

// Relies on parse: data holds the groups for exactly n bytes, and buffer has room for n.
void decodeInto(std::string_view data, std::size_t n, unsigned char* buffer) {
  const auto* in = reinterpret_cast<const unsigned char*>(data.data());
  std::size_t whole = n / 3;
  for (std::size_t g = 0; g < whole; ++g, in += 4, buffer += 3) {
    // "86)C" gives 24, 22, 9 and 35, which join to 0x616263, the bytes of "abc".
    unsigned bits = sixBits(in[0]) << 18 | sixBits(in[1]) << 12 | sixBits(in[2]) << 6 | sixBits(in[3]);
    buffer[0] = static_cast<unsigned char>(bits >> 16);
    buffer[1] = static_cast<unsigned char>(bits >> 8);
    buffer[2] = static_cast<unsigned char>(bits);
  }
  // The last group is decoded aside and only its real bytes are copied, so nothing past n is
  // written.
  if (std::size_t left = n % 3; left > 0) {
    std::array<unsigned char, 3> bytes = UUDecodeGroup(reinterpret_cast<const char*>(in));
    for (std::size_t k = 0; k < left; ++k) buffer[k] = bytes[k];
  }
}

// The character of each 6-bit value, as UUEncodeChar gives it.
constexpr std::array<char, 64> kChars = [] {
  std::array<char, 64> t{};
  t[0] = '`';
  for (unsigned v = 1; v < 64; ++v) t[v] = static_cast<char>(v + 32);
  return t;
}();

}  // namespace

char UUEncodeChar(unsigned value) {
  value &= 0x3F;
  return value == 0 ? '`' : static_cast<char>(value + 32);
}

// The mask brings the backquote, 96 - 32 = 64, back to 0, the value a blank also has.
unsigned UUDecodeChar(char c) { return (static_cast<unsigned>(static_cast<unsigned char>(c)) - 32) & 0x3F; }

std::array<char, 4> UUEncodeGroup(unsigned char a, unsigned char b, unsigned char c) {
  return {UUEncodeChar(a >> 2), UUEncodeChar(((a << 4) & 0x30) | (b >> 4)), UUEncodeChar(((b << 2) & 0x3C) | (c >> 6)),
          UUEncodeChar(c & 0x3F)};
}

std::array<unsigned char, 3> UUDecodeGroup(const char* four) {
  unsigned d0 = UUDecodeChar(four[0]), d1 = UUDecodeChar(four[1]), d2 = UUDecodeChar(four[2]),
           d3 = UUDecodeChar(four[3]);
  // The casts drop the bits that belong to the previous byte: for "86)C", 22 << 4 is 0x160, cut to
  // 0x60, and 9 >> 2 adds 2, giving 'b'.
  return {static_cast<unsigned char>((d0 << 2) | (d1 >> 4)), static_cast<unsigned char>((d1 << 4) | (d2 >> 2)),
          static_cast<unsigned char>((d2 << 6) | d3)};
}

void UUEncodeTo(std::string& out, const void* bytes, std::size_t count) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  out += kHeader;
  out += std::to_string(count);
  out += '>';
  std::size_t at = out.size();
  out.resize(at + (count + 2) / 3 * 4);
  // Taken only after the resize, which may move the string's storage.
  char* o = out.data() + at;
  std::size_t whole = count / 3;
  for (std::size_t g = 0; g < whole; ++g, p += 3, o += 4) {
    unsigned bits = unsigned{p[0]} << 16 | unsigned{p[1]} << 8 | p[2];
    o[0] = kChars[bits >> 18];
    o[1] = kChars[(bits >> 12) & 0x3F];
    o[2] = kChars[(bits >> 6) & 0x3F];
    o[3] = kChars[bits & 0x3F];
  }
  if (std::size_t left = count % 3; left > 0) {
    // p[1] is read only if it exists; missing bytes count as 0, so "a" becomes "80``".
    std::array<char, 4> group = UUEncodeGroup(p[0], left > 1 ? p[1] : 0, 0);
    for (char c : group) *o++ = c;
  }
}

std::string UUEncode(const void* bytes, std::size_t count) {
  std::string out;
  // The 21 covers the 20 digits of the largest 64-bit count and the closing '>'.
  out.reserve(kHeader.size() + 21 + (count + 2) / 3 * 4);
  UUEncodeTo(out, bytes, count);
  return out;
}

int UUDecode(std::string_view text, unsigned char* buffer, std::size_t limit) {
  std::string_view data;
  int n = parse(text, limit, data);
  if (n > 0) decodeInto(data, static_cast<std::size_t>(n), buffer);
  return n;
}

int UUDecode(std::string_view text, std::string& out, std::size_t limit) {
  std::string_view data;
  int n = parse(text, limit, data);
  if (n < 0) return n;
  // Decoding into a separate string keeps out intact until the end, so text may even be a view of
  // out.
  std::string bytes(static_cast<std::size_t>(n), '\0');
  decodeInto(data, bytes.size(), reinterpret_cast<unsigned char*>(bytes.data()));
  out = std::move(bytes);
  return n;
}

}  // namespace pw
