/*
 * Checks the codec with fixed texts in both directions, with malformed or oversized texts that
 * must leave the caller's buffer and string alone, and with round trips over random bytes. The
 * decoder is exercised through both its overloads, and limits are often set to the exact byte
 * count so that the boundary itself is tested.
 */
#include "pw/Encode.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace pw;

TEST(Encode, FixedVectors) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  // Zero bytes are built by count because a "\0" literal would convert to an empty string. The
  // "\r\n " case shows that blanks among the bytes survive the decoder's trimming, since they
  // travel as printable characters.
  const Case cases[] = {
      {"", "<UUE><0>"},
      {"abc", "<UUE><3>86)C"},
      {std::string(1, '\0'), "<UUE><1>````"},
      {"a", "<UUE><1>80``"},
      {"ab", "<UUE><2>86(`"},
      {"abcd", "<UUE><4>86)C9```"},
      {"\xFF\xFF\xFF", "<UUE><3>____"},
      {std::string(3, '\0'), "<UUE><3>````"},
      {"\r\n ", "<UUE><3>#0H@"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UUEncode(c.bytes), c.text) << c.text;
    // A non-empty start lets the empty case prove that out is really replaced.
    std::string out = "untouched";
    EXPECT_EQ(UUDecode(c.text, out, c.bytes.size()), static_cast<int>(c.bytes.size())) << c.text;
    EXPECT_EQ(out, c.bytes) << c.text;
  }
}

TEST(Encode, CharactersAndGroups) {
  EXPECT_EQ(UUEncodeChar(0), '`');
  EXPECT_EQ(UUEncodeChar(1), '!');
  EXPECT_EQ(UUEncodeChar(63), '_');
  EXPECT_EQ(UUDecodeChar('`'), 0u);
  // A blank decodes to 0 like the backquote, although the encoder writes only the backquote.
  EXPECT_EQ(UUDecodeChar(' '), 0u);
  EXPECT_EQ(UUDecodeChar('!'), 1u);
  EXPECT_EQ(UUDecodeChar('_'), 63u);
  for (unsigned v = 0; v < 64; ++v) {
    char c = UUEncodeChar(v);
    EXPECT_GE(c, 33);
    EXPECT_LE(c, 96);
    EXPECT_EQ(UUDecodeChar(c), v);
  }
  EXPECT_EQ(UUEncodeGroup('a', 'b', 'c'), (std::array<char, 4>{'8', '6', ')', 'C'}));
  EXPECT_EQ(UUDecodeGroup("86)C"), (std::array<unsigned char, 3>{'a', 'b', 'c'}));
}

TEST(Decode, InvalidTextsGiveMinusOneAndWriteNothing) {
  // 4294967299 is 2^32 + 3, so a count cut to 32 bits would wrongly fit the three bytes that
  // follow. The count of 1000000 exceeds both limits used below, yet the answer is kUUInvalid
  // because the data length is checked before the limit.
  const std::string cases[] = {
      "",
      "<uue><3>86)C",
      "<UUE>3>86)C",
      "<UUE><3",
      "<UUE><>",
      "<UUE><3>86)",
      "<UUE><3>86)C86)C",
      "<UUE><3>86)CC",
      "<UUE><2>86)C86)C",
      "<UUE><x>86)C",
      "<UUE><3x>86)C",
      "<UUE><-3>86)C",
      "<UUE><+3>86)C",
      "<UUE><0x3>86)C",
      "<UUE><3.0>86)C",
      "<UUE><99999999999999999999>86)C",
      "<UUE><4294967299>86)C",
      "<UUE><1000000>86)C",
      " <UUE><3>86)C",
      "<UUE><1>",
  };
  for (const std::string& text : cases) {
    unsigned char buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(UUDecode(text, buffer, sizeof buffer), kUUInvalid) << text;
    EXPECT_EQ(buffer[0], 1) << text;
    std::string out = "kept";
    EXPECT_EQ(UUDecode(text, out, 1000), kUUInvalid) << text;
    EXPECT_EQ(out, "kept");
  }
  // Blanks around the count and the data are trimmed.
  std::string out;
  EXPECT_EQ(UUDecode("<UUE>< 3 > 86)C\t", out, 3), 3);
  EXPECT_EQ(out, "abc");
  // out still holds "abc" here, so the empty result shows that a count of 0 is a success that
  // clears it.
  EXPECT_EQ(UUDecode("<UUE><0>", out, 0), 0);
  EXPECT_EQ(out, "");
}

TEST(Decode, ACountAboveTheLimitIsRefusedBeforeAnythingIsWritten) {
  // One byte more than the buffer below can take.
  std::string text = UUEncode(std::string(24577, 'x'));
  std::string big(24576, 'y');
  EXPECT_EQ(UUDecode(text, reinterpret_cast<unsigned char*>(big.data()), big.size()), kUUTooLong);
  EXPECT_EQ(big, std::string(24576, 'y'));
  unsigned char small[2] = {9, 9};
  EXPECT_EQ(UUDecode("<UUE><3>86)C", small, 2), kUUTooLong);
  EXPECT_EQ(small[0], 9);
  EXPECT_EQ(small[1], 9);
  // Exactly at the limit is fine, and the buffer past the count is left alone.
  unsigned char exact[5] = {0, 0, 0, 7, 7};
  EXPECT_EQ(UUDecode("<UUE><3>86)C", exact, 3), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(exact), 5), std::string("abc\x07\x07"));
}

TEST(Encode, RoundTripOverRandomLengths) {
  // The fixed seed repeats the same generator sequence in each run, though the lengths drawn from
  // it may differ between standard libraries.
  std::mt19937 rng(20240613);
  // Both the small lengths and those near 22500 cover all three remainders: 22498, 22499 and 22500
  // leave 1, 2 and 0 bytes.
  std::vector<std::size_t> lengths = {1, 2, 3, 4, 5, 6, 22498, 22499, 22500};
  std::uniform_int_distribution<std::size_t> anyLength(1, 22500);
  for (int i = 0; i < 200; ++i) lengths.push_back(anyLength(rng));
  for (std::size_t n : lengths) {
    std::string bytes(n, '\0');
    // Keeps the low eight bits of each draw, so zero bytes and bytes above 127 can occur too.
    for (char& c : bytes) c = static_cast<char>(rng());
    std::string text = UUEncode(bytes);
    std::string header = "<UUE><" + std::to_string(n) + ">";
    ASSERT_EQ(text.compare(0, header.size(), header), 0);
    ASSERT_EQ(text.size(), header.size() + (n + 2) / 3 * 4);
    for (std::size_t k = header.size(); k < text.size(); ++k) {
      // Where char is signed, a code above 127 is negative and fails this lower bound; where it is
      // unsigned, it fails the upper one.
      ASSERT_GE(text[k], 33) << n;
      ASSERT_LE(text[k], 96) << n;
    }
    std::string out;
    ASSERT_EQ(UUDecode(text, out, n), static_cast<int>(n));
    ASSERT_EQ(out, bytes) << n;
  }
}
