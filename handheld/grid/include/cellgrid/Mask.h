// The input mask of the in-place edit: which character each position of the edited text accepts
// and which positions hold literals.
//
// Mask characters: "0" a digit; "9" a digit or a blank; "#" a digit, a blank, "+" or "-";
// "L" a letter; "?" a letter or a blank; "A" a letter or a digit; "a" a letter, a digit or a
// blank; "&" and "C" any printable character. Every other character is a literal that stands in
// the text as it is; a backslash makes the next character a literal and takes no position itself.
//
// Positions are UTF-16 code units, as a text box counts them. The edit logic (MaskEdit.h) uses
// this; the widget does not.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pw::grid {

class Mask {
 public:
  enum class Accepts : char { kLiteral, kDigit, kDigitOrBlank, kNumber, kLetter, kLetterOrBlank, kAlnum,
                              kAlnumOrBlank, kPrintable };

  // An empty mask switches the mask off.
  void Set(std::u16string_view mask);
  bool IsActive() const { return !m_positions.empty(); }
  int Length() const { return static_cast<int>(m_positions.size()); }
  bool IsLiteral(int position) const;
  char16_t Literal(int position) const;
  // Whether the character fits the position; a literal position takes anything.
  bool Fits(int position, char16_t c) const;
  // The text laid over the mask: literals from the mask in their places, characters that do not
  // fit their position dropped, never longer than the mask, stopping where the text runs out.
  std::u16string Rebuild(std::u16string_view text) const;

  // Printable: not a control character (a blank is printable).
  static bool IsPrintable(char16_t c);
  static bool IsLetter(char16_t c);
  static bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

 private:
  struct Position {
    Accepts accepts;
    char16_t literal;
  };
  static bool FitsClass(Accepts accepts, char16_t c);
  std::vector<Position> m_positions;
};

}  // namespace pw::grid
