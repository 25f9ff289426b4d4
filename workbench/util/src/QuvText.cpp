// UTF-16 conversion and the thread's last system error.
#include <mutex>
#include <optional>

#include "QuvInternal.h"
#include "plat/error.h"

namespace quv {

namespace {

// The numbers the library sets of its own, which the layers below have no text for.
void RegisterOwnErrorTexts() {
  static std::once_flag once;
  std::call_once(once, [] { plat::registerErrorText(kInsufficientBuffer, "The value is too long for its buffer."); });
}

}  // namespace

// The library's own text is registered before the number is stored, so whoever reads the number
// back can also find its text.
void SetLastSystemError(DWORD code) {
  RegisterOwnErrorTexts();
  plat::setLastError(code);
}
DWORD LastSystemError() { return plat::lastError(); }

bool SystemMessageText(DWORD code, CString& text) {
  std::optional<std::string> found = plat::findErrorText(code);
  // text keeps its former value when the number has no text.
  if (!found) return false;
  // As a system message comes: with its line end.
  text = *found + "\r\n";
  return true;
}

// Decodes UTF-8 up to the terminating NUL; text must not be null. The bytes C3 A9 give U+00E9.
std::u16string Widen(const char* text) {
  std::u16string out;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  size_t n = std::char_traits<char>::length(text);
  for (size_t i = 0; i < n;) {
    unsigned char c = s[i];
    char32_t cp = c;
    size_t len = 1;
    // Starting at C2 leaves out C0 and C1, which could only begin overlong forms; they pass as
    // single bytes.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    bool ok = len == 1 || i + len <= n;
    for (size_t k = 1; ok && k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80)
        ok = false;
      else
        cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if (ok && len > 1) {
      // Reject overlong and out-of-range forms.
      if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        ok = false;
    }
    // Only the lead byte is consumed, so decoding resumes at the very next byte: C3 followed by
    // 'A' gives U+00C3 and 'A'.
    if (!ok) {
      cp = c;  // Latin-1
      len = 1;
    }
    // UTF-16 needs a surrogate pair here: U+1F600 leaves F600 after the subtraction and becomes
    // D83D DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += len;
  }
  return out;
}

CString Narrow(const OLECHAR* text) {
  CString out;
  for (size_t i = 0; text[i]; ++i) {
    char32_t cp = text[i];
    // Looking one unit ahead stays within the text, since at worst it meets the terminating zero.
    // D83D DE00 is joined to U+1F600 and written as four bytes.
    if (cp >= 0xD800 && cp <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

}  // namespace quv
