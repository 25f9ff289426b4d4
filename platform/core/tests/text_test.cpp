#include "plat/text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>

namespace {

TEST(AsciiCase, FoldsTheAsciiLettersAndNothingElse) {
  EXPECT_EQ(plat::upperAscii("azAZ09"), "AZAZ09");
  EXPECT_EQ(plat::lowerAscii("azAZ09"), "azaz09");
  // Neighbours of the letters that differ from each other by 32 as letters do, and bytes above 127
  // (Latin-1 a-umlaut and A-umlaut): none of them is a letter to fold.
  for (const char* other : {"@`", "[{", "]}", "^~", "\xe4\xc4"}) {
    EXPECT_EQ(plat::upperAscii(other), other);
    EXPECT_EQ(plat::lowerAscii(other), other);
    EXPECT_FALSE(plat::equalsIgnoreCase(std::string_view(other, 1), std::string_view(other + 1, 1))) << other;
  }
}

// The letters are the bytes that fold; with the digits they are every byte the C locale calls
// alphanumeric, and bytes above 127 are neither, whatever the locale says of them.
TEST(AsciiCase, LettersAreTheBytesThatFold) {
  for (int x = 0; x < 256; ++x) {
    const char c = static_cast<char>(x);
    EXPECT_EQ(plat::isAsciiLetter(c), plat::toUpperAscii(c) != plat::toLowerAscii(c)) << x;
    EXPECT_EQ(plat::isAsciiLetterOrDigit(c), x < 128 && std::isalnum(x) != 0) << x;
  }
}

// Texts are compared a word of bytes at a time, the last word overlapping where the size is not a
// multiple of it: at every place of texts of every kind of size, a byte against each byte it could
// be confused with answers as the byte-by-byte rule does.
TEST(AsciiCase, TextsCompareAsTheirBytesDo) {
  auto fold = [](int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  const std::string base = "Platform.Files.BIB+";
  for (std::size_t size : {1u, 3u, 4u, 5u, 7u, 8u, 12u, 16u, 19u}) {
    const std::string mixed = base.substr(0, size), folded = plat::lowerAscii(mixed);
    for (std::size_t at = 0; at < size; ++at) {
      for (int x = 0; x < 256; ++x) {
        for (int y : {x, x ^ 0x20, 0x40, 0x5B, 0x60, 0x7B, 0xC1, 0xE1}) {
          std::string a = mixed, b = folded;
          a[at] = static_cast<char>(x);
          b[at] = static_cast<char>(y);
          const bool same = fold(x) == fold(y);
          ASSERT_EQ(plat::equalsIgnoreCase(a, b), same) << size << " " << at << " " << x << " " << y;
          ASSERT_EQ(plat::equalsFolded(b, a), y == fold(y) && same) << size << " " << at << " " << x << " " << y;
        }
      }
    }
  }
}

TEST(AsciiCase, ComparesAndFindsIgnoringCase) {
  EXPECT_TRUE(plat::equalsIgnoreCase("WSOCK32.dll", "wsock32.DLL"));
  EXPECT_TRUE(plat::equalsIgnoreCase("", ""));
  EXPECT_FALSE(plat::equalsIgnoreCase("abc", "abcd"));
  EXPECT_FALSE(plat::equalsIgnoreCase("abc", "abd"));
  EXPECT_TRUE(plat::startsWithIgnoreCase("DIRECT=OS:here", "direct="));
  EXPECT_FALSE(plat::startsWithIgnoreCase("DIR", "direct="));
  EXPECT_TRUE(plat::endsWithIgnoreCase("Module.Dll", ".DLL"));
  EXPECT_FALSE(plat::endsWithIgnoreCase("dll", ".dll"));

  struct Case {
    const char* text;
    const char* what;
    std::size_t from;
    std::size_t at;
  } cases[] = {
      {"Error %D (%S) connecting", "%d", 0, 6},
      {"Error %D (%S) connecting", "%s", 0, 10},
      {"abcABC", "abc", 1, 3},
      {"abc", "", 3, 3},
      {"abc", "", 4, std::string_view::npos},
      {"ab", "abc", 0, std::string_view::npos},
      {"aXbxC", "XC", 0, 3},
      {"no match", "z", 0, std::string_view::npos},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plat::findIgnoreCase(c.text, c.what, c.from), c.at) << c.text << " / " << c.what;
}

TEST(Decimal, ReadsAWholeTextOfDigitsWithAnOptionalSign) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> value;
  } cases[] = {
      {"0", 0},
      {"007", 7},
      {"+5", 5},
      {"-5", -5},
      {"-0", 0},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-5", std::nullopt},
      {"-+5", std::nullopt},
      {"--5", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"5x", std::nullopt},
      {"0x10", std::nullopt},
      {"1e3", std::nullopt},
      {"1.0", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::parseDecimal<std::int32_t>(c.text), c.value) << "'" << c.text << "'";
}

TEST(Decimal, TheTypeSetsTheRangeAndWhetherASignMayBeNegative) {
  EXPECT_EQ(plat::parseDecimal<std::uint32_t>("4294967295"), 4294967295u);
  EXPECT_EQ(plat::parseDecimal<std::uint32_t>("+4294967295"), 4294967295u);
  EXPECT_EQ(plat::parseDecimal<std::uint32_t>("4294967296"), std::nullopt);
  EXPECT_EQ(plat::parseDecimal<std::uint32_t>("-1"), std::nullopt);
  EXPECT_EQ(plat::parseDecimal<std::uint32_t>("-0"), std::nullopt);
  EXPECT_EQ(plat::parseDecimal<std::uint16_t>("65535"), 65535u);
  EXPECT_EQ(plat::parseDecimal<std::uint16_t>("65536"), std::nullopt);
  EXPECT_EQ(plat::parseDecimal<std::int64_t>("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(plat::parseDecimal<std::int64_t>("9223372036854775808"), std::nullopt);
}

}  // namespace
