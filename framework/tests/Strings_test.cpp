/*
 * Checks the string helpers for cutting, trimming, replacing, splitting, escaping and number
 * parsing, and with them file reading, error texts, file versions and console output. Most tests
 * run a table of inputs and wanted results. ReplacesStr and SplitFirstEscaped are also compared on
 * random input with a simpler routine that must agree. The output tests capture standard output,
 * and those that switch the console or tracing, which are shared by the whole process, switch them
 * back before they end.
 */
#include "pw/Strings.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "plat/console.h"
#include "plat/error.h"
#include "plat/program.h"
#include "pw/KvTrace.h"
#include "pwtest/stdout.h"
#include "pwtest/support.h"

namespace {

using namespace pw;

// A count of zero or less gives an empty string, and a count beyond the length gives the whole
// text. PadRight also cuts: "abcdef" padded to 3 is "abc".
TEST(Strings, CountedPieces) {
  struct Case {
    const char* op;
    std::string s;
    int n;
    std::string want;
  } cases[] = {
      {"left", "abcdef", 2, "ab"},        {"left", "abc", 0, ""},         {"left", "abc", -1, ""},
      {"left", "abc", 9, "abc"},          {"right", "abcdef", 2, "ef"},   {"right", "abc", 0, ""},
      {"right", "abc", -3, ""},           {"right", "abc", 3, "abc"},     {"repeat", "ab", 3, "ababab"},
      {"repeat", "ab", 0, ""},            {"repeat", "ab", -2, ""},       {"pad", "abc", 5, "abc  "},
      {"pad", "abcdef", 3, "abc"},        {"pad", "abc", 0, ""},          {"pad", "", 2, "  "},
  };
  for (const Case& c : cases) {
    std::string op = c.op;
    std::string got = op == "left" ? LeftStr(c.s, c.n)
                      : op == "right" ? RightStr(c.s, c.n)
                      : op == "repeat" ? RepeatStr(c.s, c.n)
                                       : PadRight(c.s, c.n);
    EXPECT_EQ(got, c.want) << op << "('" << c.s << "', " << c.n << ")";
  }
}

TEST(Strings, TrimRemovesCodesUpToBlank) {
  EXPECT_EQ(Trim(std::string("\t\r\n \x01 a b \x1f\x20", 11)), "a b");
  // Comparing plain signed chars would make 0x80 negative, hence below blank, and trim it away.
  EXPECT_EQ(Trim("\x80x\x80"), "\x80x\x80");  // bytes above 127 are text
  EXPECT_EQ(Trim("   "), "");
}

TEST(Strings, ReplaceFirst) {
  EXPECT_EQ(ReplaceFirst("a", "banana", "o"), "bonana");
  EXPECT_EQ(ReplaceFirst("x", "banana", "o"), "banana");
  // An empty search text counts as not found, though std::string::find would report it at position
  // 0.
  EXPECT_EQ(ReplaceFirst("", "banana", "o"), "banana");
}

// Text formed by a replacement is searched again. "aabb" with "ab" to "b" becomes "abb" and then
// "bb"; "aaaaa" with "aa" to "b" becomes "baaa" and then "bba".
TEST(Strings, ReplacesStr) {
  struct Case {
    std::string old, s, repl, want;
  } cases[] = {
      {"ab", "aabb", "b", "bb"},  // the replacement forms a new 'ab', which goes in its turn
      {"a", "banana", "o", "bonono"},
      {"\r\n", "a\r\nb\r\n", " ", "a b "},
      {"ab", "aaaaab", "b", "b"},
      {"xy", "no match", "z", "no match"},
      {"", "abc", "z", "abc"},
      {"aa", "aaaaa", "b", "bba"},
      {"ab", "abab", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplacesStr(c.old, c.s, c.repl), c.want) << c.old << " in " << c.s;
}

// A replacement that contains the search text would bring it back in every pass and never finish,
// so it is refused with an exception.
TEST(Strings, ReplacesStrRefusesARecursiveReplacement) {
  try {
    ReplacesStr("a", "banana", "aa");
    FAIL() << "no exception";
  } catch (const ERecursiveReplace& e) {
    EXPECT_EQ(e.Message(), "Recursive call to ReplacesStr function not allowed");
  }
}

// Replacing the first occurrence from the start, pass after pass, is what ReplacesStr must give.
std::string ReplaceFromTheStartEveryTime(const std::string& old, std::string s, const std::string& repl) {
  // Ends only if old is not empty and does not occur in repl; callers must rule out both.
  for (std::size_t p; (p = s.find(old)) != std::string::npos;) s.replace(p, old.size(), repl);
  return s;
}

TEST(Strings, ReplacesStrMatchesRepeatedReplacementFromTheStart) {
  // The fixed seed repeats the same rounds in every run, so a failure can be reproduced.
  std::mt19937 rng(12345);
  auto text = [&](std::size_t maxLen) {
    std::string s(rng() % (maxLen + 1), 'a');
    // Three letters and search texts of at most three make matches frequent, including ones that a
    // replacement has just formed.
    for (char& c : s) c = "abc"[rng() % 3];
    return s;
  };
  for (int round = 0; round < 20000; ++round) {
    std::string old = text(3);
    if (old.empty()) continue;
    std::string repl = text(3);
    // ReplacesStr would throw here and the reference loop would not end.
    if (repl.find(old) != std::string::npos) continue;
    std::string s = text(24);
    ASSERT_EQ(ReplacesStr(old, s, repl), ReplaceFromTheStartEveryTime(old, s, repl))
        << "old '" << old << "' s '" << s << "' new '" << repl << "'";
  }
}

// 200000 line ends make a routine that starts over at the beginning after each replacement take
// quadratic time.
TEST(Strings, ReplacesStrHandlesLongTexts) {
  std::string s;
  for (int i = 0; i < 200000; ++i) s += "line\r\n";
  std::string got = ReplacesStr("\r\n", s, "[13][10]");
  // Each 6-byte "line\r\n" grows to the 12 bytes of "line[13][10]", so 1200000 bytes become
  // 2400000.
  EXPECT_EQ(got.size(), s.size() / 6 * 12);
  EXPECT_EQ(got.substr(0, 24), "line[13][10]line[13][10]");
}

// Blanks around the token are dropped whatever the delimiter is, and with a blank as delimiter
// leading ones do not produce an empty token.
TEST(Strings, FirstToken) {
  EXPECT_EQ(FirstToken("  OPEN  alias  ", " "), "OPEN");
  EXPECT_EQ(FirstToken("  abc  ", ","), "abc");
  EXPECT_EQ(FirstToken(" a , b", ","), "a");
  EXPECT_EQ(FirstToken("", ","), "");
}

// One row for both split tests: s is the input, head the token wanted, and rest what must remain
// in s after the call.
struct SplitCase {
  std::string s;
  std::string delim;
  std::string head;
  std::string rest;
};

// SplitFirst cuts the token off s in place and trims both parts. Only one delimiter is consumed,
// so "a,,b" leaves ",b" and the empty token between the commas survives. An empty delimiter never
// matches, and the whole text becomes the head.
TEST(Strings, SplitFirst) {
  SplitCase cases[] = {
      {"  OPEN  alias   rest ", " ", "OPEN", "alias   rest"},
      {"abc", " ", "abc", ""},
      {"", " ", "", ""},
      {"a,,b", ",", "a", ",b"},
      {",b", ",", "", "b"},
      {"a , b", ",", "a", "b"},
      {"key=:=value", "=:=", "key", "value"},
      {"a b", "", "a b", ""},
  };
  for (const SplitCase& c : cases) {
    // The preset "old" shows that head is overwritten even when the input is empty.
    std::string s = c.s, head = "old";
    SplitFirst(s, c.delim, head);
    EXPECT_EQ(head, c.head) << "'" << c.s << "'";
    EXPECT_EQ(s, c.rest) << "'" << c.s << "'";
  }
}

TEST(Strings, SplitFirstYieldsEveryTokenInTurn) {
  std::string s = "a,b,,c";
  std::vector<std::string> tokens;
  // The rest goes from "b,,c" to ",c" to "c" to "". Since an empty rest ends the loop, a delimiter
  // at the very end would not yield a last empty token.
  while (!s.empty()) {
    std::string head;
    SplitFirst(s, ",", head);
    tokens.push_back(head);
  }
  EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b", "", "c"}));
}

// A backslash makes the delimiter after it part of the token and is itself removed. It does not
// escape another backslash, so in "a\\,b" the first one stays and the token is "a\,b".
TEST(Strings, SplitFirstEscaped) {
  SplitCase cases[] = {
      {"a\\,b,c", ",", "a,b", "c"},
      {"a,b\\,c,d", ",", "a", "b\\,c,d"},  // the rest keeps its escape for the next call
      {"abc", ",", "abc", ""},
      {"a\\,", ",", "a,", ""},
      {"a\\ ", " ", "a ", ""},               // an escaped blank at the end is not trimmed away
      {"\\  x", " ", " ", "x"},
      {"a\\\\,b", ",", "a\\,b", ""},          // backslash backslash comma: the second pair escapes
      // input holding the text that once stood in for escapes comes out unchanged
      {"x<#$#$#>y,z", ",", "x<#$#$#>y", "z"},
      // delimiters that occur in that stand-in text work like any other
      {"a\\#b#c", "#", "a#b", "c"},
      {"1\\$2$3", "$", "1$2", "3"},
      {"a\\.b.c\\.d", ".", "a.b", "c\\.d"},
  };
  for (const SplitCase& c : cases) {
    std::string s = c.s, head;
    SplitFirstEscaped(s, c.delim, head);
    EXPECT_EQ(head, c.head) << "'" << c.s << "'";
    EXPECT_EQ(s, c.rest) << "'" << c.s << "'";
  }
}

TEST(Strings, SplitFirstEscapedTokensInTurn) {
  std::string s = " one\\|two | three |four\\|\\|five";
  std::vector<std::string> tokens;
  // Escapes must stay in the rest until their own token is cut. Resolved early, "four\|\|five"
  // would fall apart at its bars in a later round.
  while (!s.empty()) {
    std::string head;
    SplitFirstEscaped(s, "|", head);
    tokens.push_back(head);
  }
  EXPECT_EQ(tokens, (std::vector<std::string>{"one|two", "three", "four||five"}));
}

TEST(Strings, SplitFirstEscapedAgreesWithSplitFirstWithoutEscapes) {
  std::mt19937 rng(777);
  for (int round = 0; round < 5000; ++round) {
    std::string s(rng() % 16, ' ');
    // The alphabet has no backslash, so both functions must agree; blanks and tabs test that they
    // trim alike.
    for (char& c : s) c = " ,a\t"[rng() % 4];
    std::string a = s, b = s, ha, hb;
    SplitFirst(a, ",", ha);
    SplitFirstEscaped(b, ",", hb);
    ASSERT_EQ(ha, hb) << "'" << s << "'";
    ASSERT_EQ(a, b) << "'" << s << "'";
  }
}

// Only one outer pair of equal quotes is removed. A lone quote is no pair, and quotes inside stay.
TEST(Strings, StripQuotes) {
  struct Case {
    std::string s, want;
  } cases[] = {
      {"'abc'", "abc"}, {"\"abc\"", "abc"}, {"'", "'"}, {"\"", "\""}, {"\"\"", ""},
      {"'abc\"", "'abc\""}, {"abc", "abc"}, {"", ""}, {"'a'b'", "a'b"},
  };
  for (const Case& c : cases) EXPECT_EQ(StripQuotes(c.s), c.want) << c.s;
}

TEST(Strings, ResultCodeAndData) {
  EXPECT_EQ(GetResultCode("000 OK"), 0);
  // A leading zero does not mean octal: "052" is 52, not 42.
  EXPECT_EQ(GetResultCode("052 Error processing command"), 52);
  EXPECT_EQ(GetResultCode("7"), 7);
  EXPECT_THROW(GetResultCode("abc def"), EConvertError);
  EXPECT_THROW(GetResultCode(""), EConvertError);
  EXPECT_THROW(GetResultCode("1x3"), EConvertError);
  EXPECT_EQ(GetResultData("000 OK"), "OK");
  EXPECT_EQ(GetResultData("000"), "");
  EXPECT_EQ(GetResultData("000 "), "");
  // Only the blank after the code is removed; the data keeps its trailing blank.
  EXPECT_EQ(GetResultData("000 a b "), "a b ");
}

// Leading blanks and one sign are accepted, but trailing blanks, hex, fractions and values outside
// 32 bits throw.
TEST(Strings, StrToInt) {
  EXPECT_EQ(StrToInt("42"), 42);
  EXPECT_EQ(StrToInt("  -17"), -17);
  EXPECT_EQ(StrToInt("+5"), 5);
  EXPECT_EQ(StrToInt("2147483647"), 2147483647);
  // Written as a difference because 2147483648 alone does not fit an int.
  EXPECT_EQ(StrToInt("-2147483648"), -2147483647 - 1);
  for (const char* bad : {"", " ", "-", "+-5", "12 ", "2147483648", "0x10", "1.5"}) {
    EXPECT_THROW(StrToInt(bad), EConvertError) << bad;
  }
  try {
    StrToInt("x1");
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'x1' is not an integer");
  }
}

TEST(Strings, ControlCharacters) {
  struct Case {
    std::string plain, escaped;
  } roundTrips[] = {
      {"a\tb", "a[9]b"},
      {"x\r\ny", "x[13][10]y"},
      {std::string("\0z", 2), "[0]z"},
      {"\x1f\x20\x7f\xff", "[31] \x7f\xff"},
      {"", ""},
  };
  // Codes below 32 are written as their decimal number in brackets; 127 and 255 pass unchanged.
  // The row holding a zero byte gives its length, as the text would otherwise end there.
  for (const Case& c : roundTrips) {
    EXPECT_EQ(EscapeControlChars(c.plain), c.escaped);
    EXPECT_EQ(UnescapeControlChars(c.escaped), c.plain);
  }
  struct OneWay {
    std::string in, want;
  } unescapes[] = {
      {"[256]", "[256]"}, {"[ab]", "[ab]"}, {"a]b", "a]b"}, {"[[9]", "[\t"},
      {"ab[12", "ab[12"}, {"[]", "[]"},     {"[65]", "A"},   {"[-1]", "[-1]"},
      {"[[", "[["},       {"[1[2]", "[1\x02"},
  };
  // Only a decimal number from 0 to 255 between brackets is decoded, and other text is kept. An
  // unfinished bracket is literal and the next one starts afresh, so "[1[2]" gives "[1" followed
  // by code 2.
  for (const OneWay& c : unescapes) EXPECT_EQ(UnescapeControlChars(c.in), c.want) << c.in;
}

TEST(Strings, ReverseStr) {
  EXPECT_EQ(ReverseStr("abc"), "cba");
  EXPECT_EQ(ReverseStr(""), "");
}

TEST(Strings, ReadFileToString) {
  pwtest::TempDir dir;
  std::string content("line 1\r\nbinary \0 \xff", 19);
  pwtest::writeFile(dir / "f.txt", content);
  // Line ends, the zero byte and 0xff must come back unchanged, so the file has to be read as
  // binary.
  EXPECT_EQ(ReadFileToString((dir / "f.txt").string()), content);
  try {
    ReadFileToString((dir / "missing.txt").string());
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Cannot open file \"" + (dir / "missing.txt").string() + "\". The file was not found");
  }
  EXPECT_THROW(ReadFileToString(dir.path().string()), Exception);  // a folder cannot be read
}

TEST(Strings, LastErrorText) {
  // Line breaks inside the text become a single blank, and the closing blanks, line end and full
  // stop are cut.
  plat::registerErrorText(60001, "First line.\r\nSecond line.  \r\n");
  plat::setLastError(60001);
  EXPECT_EQ(LastErrorText(), "First line. Second line");
  plat::setLastError(2);
  EXPECT_EQ(LastErrorText(), "The file was not found");
  // No text is registered for 60002, which gives the fallback and not an empty string.
  plat::setLastError(60002);
  EXPECT_EQ(LastErrorText(), "Unknown error");
}

TEST(Strings, FileVersionText) {
  pwtest::TempDir dir;
  pwtest::writeFile(dir / "plain.txt", "no version here");
  EXPECT_EQ(GetFileVersionText((dir / "plain.txt").string()), "0.0.0.0");
  EXPECT_EQ(GetFileVersionText((dir / "missing").string()), "0.0.0.0");
  EXPECT_EQ(GetFileVersionText("/bin/sh"), "0.0.0.0");
  EXPECT_EQ(GetFileVersionText(plat::programFile()), "3.1.4.15");
}

TEST(ThreadSafeWriteln, WritesTheLineWithALineEnd) {
  pwtest::StdoutCapture capture;
  ThreadSafeWriteln("hello");
  ThreadSafeWriteln("");
  EXPECT_EQ(capture.finish(), "hello\n\n");
}

TEST(ThreadSafeWriteln, LinesOfManyThreadsStayWhole) {
  // Must stay below 10, because the reader takes the thread number from a single digit.
  constexpr int kThreads = 8;
  constexpr int kLines = 40;
  // Longer than a pipe writes in one piece, so only the lock keeps lines apart.
  auto line = [](int t, int i) { return "T" + std::to_string(t) + "-" + std::to_string(i) + ":" + std::string(9000, char('a' + t)); };
  pwtest::StdoutCapture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) ThreadSafeWriteln(line(t, i));
    });
  for (auto& th : threads) th.join();
  std::istringstream in(capture.finish());
  std::set<std::string> seen;
  // Holds the next line number expected from each thread. Threads may interleave, but the lines of
  // one thread must arrive in order.
  std::vector<int> next(kThreads, 0);
  for (std::string got; std::getline(in, got);) {
    int t = got.size() > 1 ? got[1] - '0' : -1;
    ASSERT_TRUE(t >= 0 && t < kThreads) << got.substr(0, 20);
    ASSERT_EQ(got, line(t, next[t])) << "line " << next[t] << " of thread " << t << " is damaged";
    ++next[t];
  }
  // The loop above cannot notice lines missing at a thread's end; this count does.
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kLines) << t;
}

TEST(ThreadSafeWriteln, RaisesWithoutAConsole) {
  pwtest::StdoutCapture capture;
  plat::setConsoleAvailable(false);
  std::string message;
  try {
    ThreadSafeWriteln("nobody reads this");
  } catch (const Exception& e) {
    message = e.Message();
  }
  // Switched back before the checks, so that later tests have a console again.
  plat::setConsoleAvailable(true);
  EXPECT_EQ(message, "[ThreadSafeWriteln] The handle is not valid");
  EXPECT_EQ(capture.finish(), "");
}

// Numbers are padded to five digits but not cut, so 7 prints as 00007 and 123456 in full. The 7
// before enabling and the 8 after disabling must leave no output.
TEST(KvTrace, WritesOnlyWhenEnabled) {
  pwtest::StdoutCapture capture;
  Trace(7);
  TraceEnabled = true;
  Trace(7);
  Trace(612);
  Trace(123456);
  TraceEnabled = false;
  Trace(8);
  EXPECT_EQ(capture.finish(), "Trace: 00007\nTrace: 00612\nTrace: 123456\n");
}

}  // namespace
