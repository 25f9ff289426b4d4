/*
 * Checks input masks, which decide position by position what characters a text may hold, and the
 * conversions between UTF-8 and UTF-16 used along with them. Set turns a mask string into
 * positions, Fits judges one character against one position, and Rebuild runs a whole text through
 * the positions and puts in the literals itself.
 */
#include <gtest/gtest.h>

#include "cellgrid/Mask.h"
#include "cellgrid/Types.h"

namespace {

using pw::grid::Mask;
using pw::grid::Utf16FromUtf8;
using pw::grid::Utf8FromUtf16;

TEST(InputMask, EveryMaskCharacter) {
  struct Case {
    const char* mask;
    const char* accepted;  // UTF-8, one character each
    const char* refused;
  };
  const Case cases[] = {
      {"0", "0 5 9", "a | + - _"},
      {"9", "0 9 |", "x -"},
      {"#", "3 | + -", "k m x ."},
      {"L", "a Z é ß Ж", "1 | _ ."},
      {"?", "q | é", "7 ."},
      {"A", "a 7 Ж", "| - ."},
      {"a", "a 7 |", "- ."},
      {"&", "x | - ~ é", ""},
      {"C", "x | - ~", ""},
      {"/", "/ x 1 |", ""},  // a literal position takes anything
  };
  // "|" stands for a blank in the lists above.
  auto each = [](const char* list, auto check) {
    // Each UTF-16 unit is taken as one character, which holds only while the lists are free of
    // characters that need a surrogate pair. Spaces just separate the entries.
    std::u16string all = Utf16FromUtf8(list);
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i] == u' ') continue;
      check(all[i] == u'|' ? u' ' : all[i]);
    }
  };
  for (const Case& c : cases) {
    Mask m;
    m.Set(Utf16FromUtf8(c.mask));
    ASSERT_EQ(m.Length(), 1) << c.mask;
    each(c.accepted, [&](char16_t ch) { EXPECT_TRUE(m.Fits(0, ch)) << c.mask << " takes " << Utf8FromUtf16({&ch, 1}); });
    each(c.refused, [&](char16_t ch) { EXPECT_FALSE(m.Fits(0, ch)) << c.mask << " refuses " << Utf8FromUtf16({&ch, 1}); });
  }
  Mask any;
  any.Set(u"&");
  EXPECT_FALSE(any.Fits(0, u'\t')) << "control characters are not printable";
  EXPECT_FALSE(any.Fits(0, 0x7F));
  EXPECT_FALSE(any.Fits(1, u'x')) << "nothing fits past the mask";
}

TEST(InputMask, LiteralsAndBackslashes) {
  Mask m;
  // The mask itself has 8 characters but 6 positions, as a backslash makes a literal of the
  // character after it and takes no position of its own.
  m.Set(u"00/\\0L\\\\");
  // 0 0 / 0(literal) L \(literal)
  ASSERT_EQ(m.Length(), 6);
  const bool literal[] = {false, false, true, true, false, true};
  // A 0 stands for a position without a literal and is not compared.
  const char16_t text[] = {0, 0, u'/', u'0', 0, u'\\'};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(m.IsLiteral(i), literal[i]) << i;
    if (literal[i]) {
      EXPECT_EQ(m.Literal(i), text[i]) << i;
    }
  }
  EXPECT_TRUE(m.IsActive());
  m.Set(u"");
  EXPECT_FALSE(m.IsActive());
  m.Set(u"\\");
  EXPECT_FALSE(m.IsActive()) << "a lone backslash takes no position";
}

TEST(InputMask, RebuildingTextOverTheMask) {
  struct Case {
    const char* mask;
    const char* text;
    const char* rebuilt;
  };
  // A literal goes in only when more text follows, so 12 stays 12. In 1a2b the a is dropped, the 2
  // fills the second digit, and the leftover b brings in the slash before it is dropped too. A
  // slash already in the text is not doubled.
  const Case cases[] = {
      {"00/00/00", "123199", "12/31/99"},
      {"00/00/00", "12-31-99", "12/31/99"},  // pasted with other separators
      {"00/00/00", "12/31/99", "12/31/99"},
      {"00/00/00", "12", "12"},              // stops where the text runs out
      {"00/00/00", "12/", "12/"},
      {"00/00/00", "1a2b", "12/"},           // what does not fit is dropped
      {"00/00/00", "1234567890", "12/34/56"},  // never longer than the mask
      {"\\0\\00", "5", "005"},
      {"(999) 000-0000", "5551234567", "(555) 123-4567"},
      {"LL-00", "ab12", "ab-12"},
      {"LL-00", "a1b2", "ab-2"},
      {"00", "", ""},
  };
  for (const Case& c : cases) {
    Mask m;
    m.Set(Utf16FromUtf8(c.mask));
    EXPECT_EQ(Utf8FromUtf16(m.Rebuild(Utf16FromUtf8(c.text))), c.rebuilt) << c.mask << " over " << c.text;
  }
}

TEST(InputMask, TextConversions) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"plain", u"plain"},
      {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
  };
  // Each pair is checked in both directions; the last one takes four bytes in UTF-8 and a
  // surrogate pair in UTF-16.
  for (const Case& c : cases) {
    EXPECT_EQ(Utf16FromUtf8(c.utf8), c.utf16);
    EXPECT_EQ(Utf8FromUtf16(c.utf16), c.utf8);
  }
  // Bytes that are not UTF-8 are read as Latin-1.
  EXPECT_EQ(Utf16FromUtf8("caf\xE9"), u"caf\u00E9");
  // The two bytes would decode to a slash if overlong forms were let through; instead each byte
  // becomes a character.
  EXPECT_EQ(Utf16FromUtf8("\xC0\xAF"), u"\u00C0\u00AF") << "an overlong form is no UTF-8";
}

}  // namespace
