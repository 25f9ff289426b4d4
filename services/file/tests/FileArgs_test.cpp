// The arguments of the file agent's commands, as tables of request texts.
#include "pw/FileArgs.h"

#include <gtest/gtest.h>

#include <optional>

using namespace pw;

namespace {

// The detail a parse raises, or empty when it accepts.
template <class Parse>
std::string FailureOf(Parse Run) {
  // Catches just the argument error; any other exception leaves the helper and fails the test. As
  // an empty result means accepted, each refusal has to carry a message.
  try {
    Run();
    return {};
  } catch (const EFileArgument& e) {
    return e.Message();
  }
}

// The defaults are what a request without options means, so plain rows stop after the name. Rows
// are filled by position, so a failing row spells out both flags to reach Failure.
struct OpenCase {
  std::string Arguments;
  std::string Alias, FileName;
  bool ReadOnly = true, Shared = true;
  std::string Failure = {};  // the detail raised, or empty
};

// The first word is the alias, put in lower case, and whole words are then taken off the right end
// as long as they are options, in any case and even repeated. "f  a  b.txt   ReadWrite  ReadWrite
// exclusive " loses three words and leaves the name "a  b.txt", inner blanks kept. In "f 'a
// exclusive'" the last word ends in a quote, so it is no option. Names that begin as device paths
// are refused.
TEST(ParseOpenArguments, TakesTheAliasTheTrailingOptionsAndOneQuotedName) {
  const OpenCase cases[] = {
      {"f1 data.txt", "f1", "data.txt"},
      {"F1 Data.TXT", "f1", "Data.TXT"},
      {"f2 'My File.txt' exclusive readwrite", "f2", "My File.txt", false, false},
      {"f2 \"My File.txt\" READWRITE", "f2", "My File.txt", false, true},
      {"f3 new.txt EXCLUSIVE", "f3", "new.txt", true, false},
      {"f  a  b.txt   ReadWrite  ReadWrite  exclusive ", "f", "a  b.txt", false, false},
      // Only trailing words are options; one in the middle belongs to the name.
      {"f readwrite.txt", "f", "readwrite.txt"},
      {"f exclusive x.txt", "f", "exclusive x.txt"},
      {"f 'a exclusive'", "f", "a exclusive"},
      // One pair of quotes goes, then the name is trimmed; unmatched quotes stay.
      {"f ' spaced.txt '", "f", "spaced.txt"},
      {"f 'a.txt\"", "f", "'a.txt\""},
      {"f sub\\dir\\x.txt", "f", "sub\\dir\\x.txt"},
      {"", "", "", true, true, "Need FileAlias & FileName"},
      {"   ", "", "", true, true, "Need FileAlias & FileName"},
      {"f1", "", "", true, true, "Need FileName"},
      {"f1 readwrite exclusive", "", "", true, true, "Need FileName"},
      {"f1 ''", "", "", true, true, "Need FileName"},
      {"f4 \\\\.\\PhysicalDrive0", "", "", true, true, "Invalid FileName"},
      {"f4 \\\\.\\physicaldrive12 readwrite", "", "", true, true, "Invalid FileName"},
      {"f4 \\\\.\\C:", "", "", true, true, "Invalid FileName"},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.Arguments);
    EXPECT_EQ(FailureOf([&] { ParseOpenArguments(c.Arguments); }), c.Failure);
    // A refused text yields no result to compare, and parsing it again outside FailureOf would
    // throw out of the test.
    if (!c.Failure.empty()) continue;
    TOpenArguments a = ParseOpenArguments(c.Arguments);
    EXPECT_EQ(a.Alias, c.Alias);
    EXPECT_EQ(a.FileName, c.FileName);
    EXPECT_EQ(a.ReadOnly, c.ReadOnly);
    EXPECT_EQ(a.Shared, c.Shared);
  }
}

// Overwrite comes before Failure, so failing rows have to give it as well.
struct TwoNamesCase {
  std::string Arguments;
  std::string Source, Target;
  bool Overwrite = false;
  std::string Failure = {};
};

TEST(ParseTwoFileNames, SplitsQuotedAndEscapedNames) {
  const TwoNamesCase cases[] = {
      {"a.txt b.txt", "a.txt", "b.txt"},
      {"  a.txt    b.txt  ", "a.txt", "b.txt"},
      {"a.txt b.txt OVERWRITE", "a.txt", "b.txt", true},
      {"a.txt b.txt overwrite", "a.txt", "b.txt", true},
      {"'a b.txt' \"c d.txt\"", "a b.txt", "c d.txt"},
      {"'a b.txt' c.txt Overwrite", "a b.txt", "c.txt", true},
      // A backslash before the quote or blank that would end the name is dropped; others stay.
      {"'it\\'s.txt' b", "it's.txt", "b"},
      {"\"say \\\"hi\\\".txt\" b", "say \"hi\".txt", "b"},
      {"'a\"b' c", "a\"b", "c"},
      {"a\\ b.txt c.txt", "a b.txt", "c.txt"},
      {"sub\\a.txt other\\b.txt", "sub\\a.txt", "other\\b.txt"},
      {"'sub\\a.txt' b", "sub\\a.txt", "b"},
      // A quoted last name that OVERWRITE ends is a name, not the option.
      {"a 'b OVERWRITE'", "a", "b OVERWRITE"},
      // An unmatched quote runs to the end.
      {"a 'b c", "a", "b c"},
      {"", "", "", false, "Need two file names"},
      {"OVERWRITE", "", "", false, "Need two file names"},
      {"'' b", "", "", false, "Need two file names"},
      {"'a b.txt'", "", "", false, "Need second file name"},
      {"a.txt", "", "", false, "Need second file name"},
      {"a ''", "", "", false, "Need second file name"},
      {"a b c", "", "", false, "Too many arguments"},
      {"'a' 'b' 'c' overwrite", "", "", false, "Too many arguments"},
  };
  for (const TwoNamesCase& c : cases) {
    SCOPED_TRACE(c.Arguments);
    EXPECT_EQ(FailureOf([&] { ParseTwoFileNames(c.Arguments); }), c.Failure);
    // As with the open arguments, only accepted texts are parsed a second time for their fields.
    if (!c.Failure.empty()) continue;
    TTwoFileNames n = ParseTwoFileNames(c.Arguments);
    EXPECT_EQ(n.Source, c.Source);
    EXPECT_EQ(n.Target, c.Target);
    EXPECT_EQ(n.Overwrite, c.Overwrite);
  }
}

// The sign picks the origin: a plain or "+" number counts from the start, a negative one from the
// end with its sign kept. "-0" is the start, so the end itself has to be asked for with APPEND.
// Values past 32 bits are accepted, and one too large for 64 bits is refused, not wrapped.
TEST(ParseOffset, KnowsAppendCurrentAndSignedNumbers) {
  const std::pair<std::string, std::optional<TFileOffset>> cases[] = {
      {"0", TFileOffset{0, TOffsetOrigin::Begin}},
      {"1234", TFileOffset{1234, TOffsetOrigin::Begin}},
      {"+7", TFileOffset{7, TOffsetOrigin::Begin}},
      {"-10", TFileOffset{-10, TOffsetOrigin::End}},
      {"-0", TFileOffset{0, TOffsetOrigin::Begin}},
      {"APPEND", TFileOffset{0, TOffsetOrigin::End}},
      {"append", TFileOffset{0, TOffsetOrigin::End}},
      {"Current", TFileOffset{0, TOffsetOrigin::Current}},
      {"9000000000", TFileOffset{9000000000LL, TOffsetOrigin::Begin}},
      {"", std::nullopt},
      {"x", std::nullopt},
      {"12x", std::nullopt},
      {"1.5", std::nullopt},
      {"+-5", std::nullopt},
      {"--5", std::nullopt},
      {"+", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"end", std::nullopt},
  };
  for (const auto& [word, expected] : cases) {
    SCOPED_TRACE(word);
    // No row expects this value, so a parse that reports success without setting its result fails
    // the comparison.
    TFileOffset got{-99, TOffsetOrigin::Current};
    EXPECT_EQ(ParseOffset(word, got), expected.has_value());
    if (expected) {
      EXPECT_EQ(got, *expected);
    }
  }
}

// The result comes in two parts: "current" sets the flag and leaves the offset 0, and a number
// clears the flag. Counting back from the end and "append" are refused, unlike in ParseOffset.
TEST(ParseViewOffset, TakesCurrentAndNumbersOfZeroOrMore) {
  const struct {
    std::string Word;
    bool Valid;
    std::int64_t Offset;
    bool Current;
  } cases[] = {
      {"0", true, 0, false},   {"65530", true, 65530, false}, {"current", true, 0, true}, {"CURRENT", true, 0, true},
      {"-5", false, 0, false}, {"append", false, 0, false},   {"", false, 0, false},      {"5x", false, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Word);
    // No valid row holds -1, so an offset left unset is noticed.
    std::int64_t offset = -1;
    bool current = false;
    EXPECT_EQ(ParseViewOffset(c.Word, offset, current), c.Valid);
    if (!c.Valid) continue;
    EXPECT_EQ(offset, c.Offset);
    EXPECT_EQ(current, c.Current);
  }
}

// The caller supplies the maximum. The two used here belong together: 22500 bytes take 30000
// characters once UU-encoded, 4 for every 3. A number too big for an int is reported as too large,
// not as invalid, and a second word makes the whole text invalid.
TEST(ParseReadLength, AcceptsOneToTheMaximum) {
  const struct {
    std::string Word;
    int Max;
    int Length;
    std::string Failure;
  } cases[] = {
      {"1", 30000, 1, ""},
      {"30000", 30000, 30000, ""},
      {"22500", 22500, 22500, ""},
      {"30001", 30000, 0, "Read length must be <= 30000"},
      {"22501", 22500, 0, "Read length must be <= 22500"},
      {"99999999999", 30000, 0, "Read length must be <= 30000"},
      {"0", 30000, 0, "Read length must be >= 1"},
      {"-3", 30000, 0, "Read length must be >= 1"},
      {"", 30000, 0, "Invalid read length"},
      {"ten", 30000, 0, "Invalid read length"},
      {"10 20", 30000, 0, "Invalid read length"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Word);
    int length = 0;
    // When the parse throws, the assignment does not happen and length stays 0, which is what the
    // failing rows hold.
    EXPECT_EQ(FailureOf([&] { length = ParseReadLength(c.Word, c.Max); }), c.Failure);
    EXPECT_EQ(length, c.Length);
  }
}

}  // namespace
