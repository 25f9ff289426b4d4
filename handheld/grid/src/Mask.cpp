/*
 * Turns a mask string into a list of positions, each a fixed character or a class of accepted
 * ones, and checks text against it. Set builds the list, while the queries by position and Rebuild
 * read it. FitsClass settles what a class accepts, and looks beyond ASCII through one locale
 * shared by all masks. Text is taken as single UTF-16 units, so the halves of a surrogate pair are
 * judged separately.
 */
#include "cellgrid/Mask.h"

#include <locale.h>
#include <wctype.h>

namespace pw::grid {

namespace {

// Letters are told by the C library's Unicode tables, which do not depend on the user's locale.
locale_t UnicodeLocale() {
  // Made once and kept. If it can't be made, IsLetter knows just the ASCII letters, while
  // IsPrintable accepts what it can't look up.
  static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

bool IsSurrogate(char16_t c) { return c >= 0xD800 && c < 0xE000; }

}  // namespace

bool Mask::IsLetter(char16_t c) {
  if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) return true;
  if (c < 0x80 || IsSurrogate(c)) return false;
  locale_t locale = UnicodeLocale();
  return locale && iswalpha_l(static_cast<wint_t>(c), locale);
}

bool Mask::IsPrintable(char16_t c) {
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return false;
  if (c < 0x80 || IsSurrogate(c)) return true;
  locale_t locale = UnicodeLocale();
  return !locale || iswprint_l(static_cast<wint_t>(c), locale);
}

void Mask::Set(std::u16string_view mask) {
  m_positions.clear();
  for (std::size_t i = 0; i < mask.size(); ++i) {
    char16_t c = mask[i];
    if (c == u'\\') {
      // The character after a backslash is taken as it is, so a backslash and 0 give a fixed 0. A
      // backslash that ends the mask adds nothing.
      if (++i < mask.size()) m_positions.push_back({Accepts::kLiteral, mask[i]});
      continue;
    }
    Accepts a;
    switch (c) {
      case u'0': a = Accepts::kDigit; break;
      case u'9': a = Accepts::kDigitOrBlank; break;
      case u'#': a = Accepts::kNumber; break;
      case u'L': a = Accepts::kLetter; break;
      case u'?': a = Accepts::kLetterOrBlank; break;
      case u'A': a = Accepts::kAlnum; break;
      case u'a': a = Accepts::kAlnumOrBlank; break;
      case u'&':
      case u'C': a = Accepts::kPrintable; break;
      default: a = Accepts::kLiteral; break;
    }
    m_positions.push_back({a, a == Accepts::kLiteral ? c : u'\0'});
  }
}

bool Mask::IsLiteral(int position) const {
  return position >= 0 && position < Length() && m_positions[position].accepts == Accepts::kLiteral;
}

char16_t Mask::Literal(int position) const { return IsLiteral(position) ? m_positions[position].literal : 0; }

bool Mask::FitsClass(Accepts accepts, char16_t c) {
  bool blank = c == u' ';
  switch (accepts) {
    case Accepts::kLiteral: return true;
    case Accepts::kDigit: return IsDigit(c);
    case Accepts::kDigitOrBlank: return IsDigit(c) || blank;
    case Accepts::kNumber: return IsDigit(c) || blank || c == u'+' || c == u'-';
    case Accepts::kLetter: return IsLetter(c);
    case Accepts::kLetterOrBlank: return IsLetter(c) || blank;
    case Accepts::kAlnum: return IsLetter(c) || IsDigit(c);
    case Accepts::kAlnumOrBlank: return IsLetter(c) || IsDigit(c) || blank;
    case Accepts::kPrintable: return IsPrintable(c);
  }
  return false;
}

bool Mask::Fits(int position, char16_t c) const {
  if (position < 0 || position >= Length()) return false;
  return FitsClass(m_positions[position].accepts, c);
}

// Characters that don't fit are dropped and literals are filled in. With mask 00-00 both 1a234 and
// 12-34 give 12-34, since the typed dash does not fit the digit awaited there. Text 12 stays 12,
// because the loop ends before the dash.
std::u16string Mask::Rebuild(std::u16string_view text) const {
  std::u16string out;
  std::size_t input = 0;
  for (int p = 0; p < Length() && input < text.size();) {
    const Position& position = m_positions[p];
    if (position.accepts == Accepts::kLiteral) {
      out.push_back(position.literal);
      ++p;
      continue;
    }
    char16_t c = text[input++];
    if (FitsClass(position.accepts, c)) {
      out.push_back(c);
      ++p;
    }
  }
  return out;
}

}  // namespace pw::grid
