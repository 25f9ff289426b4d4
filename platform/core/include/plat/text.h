// Two text rules that every layer shares, so that each is written once.
//
// Case. Wherever the system ignores case or changes it (command words, aliases, names of files,
// queues, sections and keys), it folds the ASCII letters A to Z and a to z only: every other byte,
// those above 127 included, stands for itself, and the user's locale plays no part.
//
// Decimal integers. parseDecimal reads a whole text as one decimal integer: an optional sign ('+',
// or '-' for a signed type), then one or more ASCII digits, and nothing else: no blanks, no base
// prefix, no trailing text. A value that does not fit the type is no integer. A caller that allows
// more around the number (leading blanks, say) takes it off first. Formats that prescribe the C
// conversions (sscanf's "%u", "%i" and kin, with their prefixes and trailing text) keep those.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace plat {

constexpr char toUpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char toLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string upperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = toUpperAscii(c);
  return out;
}

inline std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = toLowerAscii(c);
  return out;
}

namespace detail {

// Eight bytes at a time: the letters A to Z among them lower-cased, every other byte as it is.
inline std::uint64_t lowerAscii8(std::uint64_t bytes) {
  constexpr std::uint64_t kEach = 0x0101010101010101ull;
  const std::uint64_t low7 = bytes & (0x7F * kEach);
  // A top bit in each byte of low7 + k tells low7 >= 0x80 - k; no sum carries into the next byte.
  const std::uint64_t fromA = low7 + (0x80 - 'A') * kEach;
  const std::uint64_t pastZ = low7 + (0x80 - 'Z' - 1) * kEach;
  const std::uint64_t upper = fromA & ~pastZ & ~bytes & (0x80 * kEach);
  return bytes | (upper >> 2);
}

inline std::uint64_t load8(const char* at) {
  std::uint64_t bytes;
  std::memcpy(&bytes, at, sizeof bytes);
  return bytes;
}

}  // namespace detail

// Keys, names and paths are compared by the hundred thousand: the run-time form takes eight bytes
// a step.
constexpr bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  std::size_t i = 0;
  if (!std::is_constant_evaluated()) {
    for (; i + 8 <= a.size(); i += 8)
      if (detail::lowerAscii8(detail::load8(a.data() + i)) != detail::lowerAscii8(detail::load8(b.data() + i)))
        return false;
  }
  for (; i < a.size(); ++i)
    if (toLowerAscii(a[i]) != toLowerAscii(b[i])) return false;
  return true;
}

// Whether text lower-cased is folded, which is lower-case already.
inline bool equalsFolded(std::string_view folded, std::string_view text) {
  if (folded.size() != text.size()) return false;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8)
    if (detail::load8(folded.data() + i) != detail::lowerAscii8(detail::load8(text.data() + i))) return false;
  for (; i < text.size(); ++i)
    if (folded[i] != toLowerAscii(text[i])) return false;
  return true;
}

constexpr bool startsWithIgnoreCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && equalsIgnoreCase(s.substr(0, prefix.size()), prefix);
}

constexpr bool endsWithIgnoreCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && equalsIgnoreCase(s.substr(s.size() - suffix.size()), suffix);
}

// The position of the first occurrence of what in s at or after from, case ignored; npos when
// there is none. An empty what is found at from (when from lies within s).
constexpr std::size_t findIgnoreCase(std::string_view s, std::string_view what, std::size_t from = 0) {
  if (from > s.size() || what.size() > s.size() - from) return std::string_view::npos;
  for (std::size_t i = from; i + what.size() <= s.size(); ++i)
    if (equalsIgnoreCase(s.substr(i, what.size()), what)) return i;
  return std::string_view::npos;
}

template <class T>
std::optional<T> parseDecimal(std::string_view text) {
  static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>, "parseDecimal reads integers");
  std::size_t digits = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '+' || negative)) digits = 1;
  if (digits >= text.size() || text[digits] < '0' || text[digits] > '9') return std::nullopt;
  if constexpr (std::is_unsigned_v<T>) {
    if (negative) return std::nullopt;
  }
  // from_chars takes a minus sign itself but no plus sign.
  const char* first = text.data() + (negative ? 0 : digits);
  const char* last = text.data() + text.size();
  T value{};
  auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last) return std::nullopt;
  return value;
}

}  // namespace plat
