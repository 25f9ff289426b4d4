/*
 * Converts text between UTF-8 and UTF-16 without ever failing: input that is not valid is
 * replaced, not reported. Going to UTF-16, a byte that starts no valid sequence becomes the
 * character of the same value; going back, a lone surrogate becomes U+FFFD. Damaged text therefore
 * does not come back byte for byte: the byte FF becomes U+00FF and is written as C3 BF.
 */
#include "cellgrid/Types.h"

namespace pw::grid {

namespace {

// Length of the valid UTF-8 sequence at text[i], or 0 when it is not one.
std::size_t Utf8Sequence(std::string_view text, std::size_t i, char32_t& out) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char b = byte(i);
  std::size_t length;
  char32_t value;
  if (b < 0x80) {
    out = b;
    return 1;
  } else if (b >= 0xC2 && b < 0xE0) {
    length = 2;
    value = b & 0x1F;
  } else if (b >= 0xE0 && b < 0xF0) {
    length = 3;
    value = b & 0x0F;
  } else if (b >= 0xF0 && b < 0xF5) {
    length = 4;
    value = b & 0x07;
  } else {
    return 0;
  }
  // This check must precede the loop, which reads the following bytes without looking at the size.
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    // Each following byte adds 6 bits: E2 82 AC goes 2, 0x82, 0x20AC.
    value = (value << 6) | (byte(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and values past the last code point are not UTF-8.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kLeast[length] || value > 0x10FFFF || (value >= 0xD800 && value < 0xE000)) return 0;
  out = value;
  return length;
}

}  // namespace

std::u16string Utf16FromUtf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c;
    std::size_t n = Utf8Sequence(text, i, c);
    // Only one byte is skipped, so a valid sequence right after a bad byte is still found.
    if (n == 0) {
      c = static_cast<unsigned char>(text[i]);
      n = 1;
    }
    i += n;
    if (c >= 0x10000) {
      c -= 0x10000;
      // U+1F600 leaves 0xF600, which splits into D83D and DE00.
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string Utf8FromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      // The low half has been used, so the loop must step over it.
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;  // a lone surrogate
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace pw::grid
