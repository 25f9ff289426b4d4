// Two text rules that every layer shares, so that each is written once.
//
// Case. Wherever the system ignores case or changes it (command words, aliases, names of files,
// queues, sections and keys), it folds the ASCII letters A to Z and a to z only: every other byte,
// those above 127 included, stands for itself, and the user's locale plays no part. The same
// letters, and the digits 0 to 9, are what a drive letter, a name or a word of a script is made of
// wherever the system tells letters from other bytes (isAsciiLetter, isAsciiLetterOrDigit).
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

constexpr bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool isAsciiLetterOrDigit(char c) { return isAsciiLetter(c) || (c >= '0' && c <= '9'); }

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

// The letters A to Z among the bytes of a word lower-cased, every other byte as it is.
template <class Word>
Word lowerAsciiWord(Word bytes) {
  constexpr Word kEach = static_cast<Word>(0x0101010101010101ull);
  const Word low7 = bytes & (0x7F * kEach);
  // A top bit in each byte of low7 + k tells low7 >= 0x80 - k; no sum carries into the next byte.
  const Word fromA = low7 + (0x80 - 'A') * kEach;
  const Word pastZ = low7 + (0x80 - 'Z' - 1) * kEach;
  const Word upper = fromA & ~pastZ & ~bytes & (0x80 * kEach);
  return bytes | (upper >> 2);
}

template <class Word>
Word loadWord(const char* at) {
  Word bytes;
  std::memcpy(&bytes, at, sizeof bytes);
  return bytes;
}

// Whether fold(a[i]) == lowerAscii(b[i]) for every byte of two texts of one size, a word at a
// time: the last word of a text overlaps the one before where the size is not a multiple of the
// word. Where both are folded, words alike byte for byte need no folding.
template <class FoldA, class Word>
[[gnu::always_inline]] inline bool equalWordFolded(const char* a, const char* b, FoldA foldA) {
  const Word x = loadWord<Word>(a), y = loadWord<Word>(b);
  return (FoldA::kFoldsToo && x == y) || foldA(x) == lowerAsciiWord(y);
}

// In line wherever texts are compared: the names compared most are a word or two long.
template <class FoldA>
[[gnu::always_inline]] inline bool equalWordsFolded(const char* a, const char* b, std::size_t size, FoldA foldA) {
  if (size >= 8) {
    for (std::size_t i = 0; i + 8 <= size; i += 8)
      if (!equalWordFolded<FoldA, std::uint64_t>(a + i, b + i, foldA)) return false;
    return size % 8 == 0 || equalWordFolded<FoldA, std::uint64_t>(a + size - 8, b + size - 8, foldA);
  }
  if (size >= 4)
    return equalWordFolded<FoldA, std::uint32_t>(a, b, foldA) &&
           equalWordFolded<FoldA, std::uint32_t>(a + size - 4, b + size - 4, foldA);
  for (std::size_t i = 0; i < size; ++i)
    if (foldA(static_cast<std::uint8_t>(a[i])) != lowerAsciiWord(static_cast<std::uint8_t>(b[i]))) return false;
  return true;
}

// Folds a word of the first text as the second's is folded.
struct FoldBoth {
  static constexpr bool kFoldsToo = true;
  template <class Word>
  Word operator()(Word word) const {
    return lowerAsciiWord(word);
  }
};
// The first text is folded already.
struct FoldedAlready {
  static constexpr bool kFoldsToo = false;
  template <class Word>
  Word operator()(Word word) const {
    return word;
  }
};

}  // namespace detail

// Keys, names and paths are compared by the hundred thousand: texts that differ mostly do so in
// their size or first byte, and the rest of the run-time form takes a word of bytes a step.
constexpr bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  if (toLowerAscii(a[0]) != toLowerAscii(b[0])) return false;
  if (!std::is_constant_evaluated()) return detail::equalWordsFolded(a.data(), b.data(), a.size(), detail::FoldBoth{});
  for (std::size_t i = 1; i < a.size(); ++i)
    if (toLowerAscii(a[i]) != toLowerAscii(b[i])) return false;
  return true;
}

// Whether text lower-cased is folded, which is lower-case already.
inline bool equalsFolded(std::string_view folded, std::string_view text) {
  return folded.size() == text.size() &&
         detail::equalWordsFolded(folded.data(), text.data(), text.size(), detail::FoldedAlready{});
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
