#include "plat/gui/text.h"

namespace plat::gui {

bool isValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t extra;
    char32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= s.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values beyond the last code point are not UTF-8.
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

QString toQt(std::string_view bytes) {
  const auto n = static_cast<qsizetype>(bytes.size());
  return isValidUtf8(bytes) ? QString::fromUtf8(bytes.data(), n) : QString::fromLatin1(bytes.data(), n);
}

std::string fromQt(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

namespace {

bool endsPiece(QChar c) { return c == u' ' || c == u'\t' || c == u'\\' || c == u'/'; }

}  // namespace

std::vector<int> pathWrapBreaks(const QString& text, int width, const std::function<int(const QString&)>& widthOf) {
  std::vector<int> breaks;
  int lineStart = 0;
  // The pieces of each line of the text: up to and with a blank or separator, or to the line end.
  for (int at = 0; at < text.size();) {
    if (text[at] == u'\n') {
      lineStart = ++at;
      continue;
    }
    int end = at;
    while (end < text.size() && text[end] != u'\n' && !endsPiece(text[end])) ++end;
    if (end < text.size() && text[end] != u'\n') ++end;
    if (at > lineStart && widthOf(text.mid(lineStart, end - lineStart)) > width) {
      breaks.push_back(at);
      lineStart = at;
    }
    // A piece wider than a line of its own: as many characters on each line as fit, one at least.
    while (widthOf(text.mid(lineStart, end - lineStart)) > width) {
      int fit = lineStart + 1;
      while (fit < end && widthOf(text.mid(lineStart, fit + 1 - lineStart)) <= width) ++fit;
      if (fit >= end) break;
      if (text[fit].isLowSurrogate() && fit > lineStart + 1) --fit;  // a character stays whole
      breaks.push_back(fit);
      lineStart = fit;
    }
    at = end;
  }
  return breaks;
}

}  // namespace plat::gui
