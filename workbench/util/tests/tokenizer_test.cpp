/*
 * Checks the tokenizers for memory and for files against expected sequences of token, result code
 * and line number. Create sets the source and the delimiters, then repeated GetNextToken calls
 * move through the data. Delimiters are returned as tokens of their own, and the last token can
 * arrive together with QUV_END_OF_DATA, so a reader has to use the token before it stops. The file
 * tests add opening errors, share modes, reading through a mapping, and skipping blanks.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "plat/fs/path.h"
#include "pwtest/support.h"
#include "quvutil/QuvTokenizer.h"

namespace {

// The expected outcome of one call. Token and code belong together: a non-empty token with
// QUV_END_OF_DATA is the last piece of data, not a failure.
struct Step {
  std::string token;
  DWORD code;  // QUV_SUCCESS or QUV_END_OF_DATA
  UINT line;   // after the call
};

// Starts from wherever the tokenizer stands and leaves it behind the last step, so a test can go
// on reading afterwards.
void Expect(CQuvTokenizer& t, const std::vector<Step>& steps, const std::string& label) {
  for (size_t i = 0; i < steps.size(); ++i) {
    CString token;
    CQuvError e = t.GetNextToken(token);
    EXPECT_EQ(token, steps[i].token) << label << " step " << i;
    EXPECT_EQ(e.GetErrorCode(), steps[i].code) << label << " step " << i;
    EXPECT_EQ(t.GetCurrentLine(), steps[i].line) << label << " step " << i;
  }
}

CString WinPath(const std::filesystem::path& p) { return plat::fs::toWindows(p.string()); }

}  // namespace

TEST(QuvTokenizer, TokensAndLines) {
  struct Case {
    std::string data;
    CString delimiters;
    std::vector<Step> steps;
  };
  const DWORD ok = QUV_SUCCESS, end = QUV_END_OF_DATA;
  const Case cases[] = {
      {"A=B", " =", {{"A", ok, 1}, {"=", ok, 1}, {"B", end, 1}, {"", end, 1}, {"", end, 1}}},
      {"a  b", " ", {{"a", ok, 1}, {" ", ok, 1}, {" ", ok, 1}, {"b", end, 1}}},
      {"x\ny", "\n", {{"x", ok, 1}, {"\n", ok, 2}, {"y", end, 2}}},
      {"a\r\n\r\nb", "\r\n", {{"a", ok, 1}, {"\r", ok, 1}, {"\n", ok, 2}, {"\r", ok, 2}, {"\n", ok, 3}, {"b", end, 3}}},
      {std::string("a\0b", 3), "", {{"a", ok, 1}, {std::string(1, '\0'), ok, 1}, {"b", end, 1}}},
      {"", " ", {{"", end, 1}}},
      {"tail ", " ", {{"tail", ok, 1}, {" ", ok, 1}, {"", end, 1}}},
  };
  for (const Case& c : cases) {
    CQuvTokenizer t;
    // The size is passed explicitly, which lets the case with a zero byte in the middle be read to
    // its end.
    ASSERT_FALSE(t.Create(c.data.data(), static_cast<UINT>(c.data.size()), c.delimiters, 1).IsError());
    Expect(t, c.steps, c.data);
  }
}

TEST(QuvTokenizer, EndMessagesAndProgress) {
  CQuvTokenizer t;
  // A null pointer is refused even with a length of 0, whereas a valid pointer with length 0 is
  // accepted at the end of this test.
  CQuvError e = t.Create(nullptr, 0, " ", 1);
  EXPECT_TRUE(e == QUV_OUT_OF_MEMORY);
  EXPECT_EQ(CString(e), "One of the input parameters was unexpectedly NULL.");

  const char text[] = "abcd efgh";
  ASSERT_FALSE(t.Create(text, 9, " ", 7).IsError());
  EXPECT_EQ(t.GetCurrentLine(), 7u);
  EXPECT_EQ(t.GetPercentComplete(), 0u);
  CString token;
  t.GetNextToken(token);
  // 400 / 9 is 44.4, and the fraction is dropped.
  EXPECT_EQ(t.GetPercentComplete(), 44u);  // 4 of 9 bytes
  // This takes the blank and the next call takes "efgh", so 4 + 1 + 4 bytes bring the progress to
  // 100.
  t.GetNextToken(token);
  e = t.GetNextToken(token);
  EXPECT_EQ(CString(e), "The end of the string was reached.");
  EXPECT_EQ(t.GetPercentComplete(), 100u);

  CQuvTokenizer empty;
  ASSERT_FALSE(empty.Create(text, 0, " ", 1).IsError());
  // With no bytes to read, the progress is complete from the start.
  EXPECT_EQ(empty.GetPercentComplete(), 100u);
}

TEST(QuvFileTokenizer, ReadsAFileAndReportsErrors) {
  pwtest::TempDir dir("quvtok");
  pwtest::writeFile(dir / "data.txt", "one two\nthree");
  pwtest::writeFile(dir / "empty.txt", "");
  CQuvFileTokenizer t;
  CString path = WinPath(dir / "DATA.TXT");  // names are found ignoring case
  ASSERT_FALSE(t.Create(path, 0, " \n").IsError());
  Expect(t,
         {{"one", QUV_SUCCESS, 1},
          {" ", QUV_SUCCESS, 1},
          {"two", QUV_SUCCESS, 1},
          {"\n", QUV_SUCCESS, 2},
          {"three", QUV_END_OF_DATA, 2}},
         "file");
  CString token;
  // Calls after the end keep reporting it, with a text that names the file where the memory
  // tokenizer names the string.
  EXPECT_EQ(CString(t.GetNextToken(token)), "The end of file was reached.");

  // A second Create without Close fails and closes.
  CQuvError e = t.Create(path, 0, " ");
  EXPECT_EQ(e.GetErrorCode(), QUV_FAILURE);
  EXPECT_EQ(CString(e), "The file is already open.");
  // This works without a Close in between because the failed call above has already closed the
  // file.
  EXPECT_FALSE(t.Create(path, 0, " ").IsError());
  EXPECT_EQ(t.GetCurrentLine(), 2u);  // the line count goes on across files
  EXPECT_FALSE(t.Close().IsError());
  // Closing twice is no error, so cleanup code need not track whether a file is open.
  EXPECT_FALSE(t.Close().IsError());

  CString missing = WinPath(dir / "missing.txt");
  e = t.Create(missing, 0, " ");
  EXPECT_EQ(e.GetErrorCode(), QUV_NOT_FOUND);
  EXPECT_EQ(CString(e), "Failed to open: " + missing + ".");

  CString emptyPath = WinPath(dir / "empty.txt");
  e = t.Create(emptyPath, 0, " ");
  // Unlike empty memory, an empty file fails, as there are no bytes to map.
  EXPECT_EQ(e.GetErrorCode(), QUV_SYSTEM_ERROR);
  // rfind with position 0 tests for a prefix, which leaves the system's own error text after it
  // open.
  EXPECT_EQ(CString(e).rfind("Failed to create file mapping for " + emptyPath + ". The error was: ", 0), 0u);

  e = t.Create(WinPath(dir.path()), 0, " ");  // a folder cannot be opened
  EXPECT_EQ(e.GetErrorCode(), QUV_SYSTEM_ERROR);
  EXPECT_EQ(CString(e).rfind("Failed to open: ", 0), 0u);
}

TEST(QuvFileTokenizer, CutsTheTokensFromTheMappedFile) {
  pwtest::TempDir dir("quvtok");
  pwtest::writeFile(dir / "data.txt", "before after");
  CQuvFileTokenizer t;
  ASSERT_FALSE(t.Create(WinPath(dir / "data.txt"), 1, " ").IsError());
  // The file changes in place after Create: the tokens come from the file's own bytes, not from
  // a copy taken when it was opened.
  int fd = ::open((dir / "data.txt").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // The new bytes have the same length as the old ones, so the size of the file and the token
  // boundaries do not change.
  ASSERT_EQ(::pwrite(fd, "BEFORE", 6, 0), 6);
  ::close(fd);
  Expect(t, {{"BEFORE", QUV_SUCCESS, 1}, {" ", QUV_SUCCESS, 1}, {"after", QUV_END_OF_DATA, 1}}, "mapped");
  EXPECT_FALSE(t.Close().IsError());
}

TEST(QuvFileTokenizer, TheShareModeSaysWhatOtherOpensMayDo) {
  pwtest::TempDir dir("quvtok");
  pwtest::writeFile(dir / "data.txt", "x");
  const CString path = WinPath(dir / "data.txt");
  CQuvFileTokenizer first, second;
  ASSERT_FALSE(first.Create(path, 0, " ").IsError());  // no sharing while it is read
  // Offering to share does not help the second reader: the first one's mode 0 already rules out
  // another open.
  CQuvError e = second.Create(path, 1, " ");
  EXPECT_EQ(e.GetErrorCode(), QUV_SYSTEM_ERROR);
  EXPECT_EQ(CString(e).rfind("Failed to open: " + path + ". The error was: ", 0), 0u) << CString(e);
  EXPECT_FALSE(first.Close().IsError());
  // Shared for reading, both read at once.
  ASSERT_FALSE(first.Create(path, 1, " ").IsError());
  EXPECT_FALSE(second.Create(path, 1, " ").IsError());
}

TEST(QuvFileTokenizer, SkippingBlanksReadsAsPassingOverTheirTokens) {
  // A reader that drops the blank tokens sees the same tokens, ends, lines and shares read
  // whether it passes over the blanks after each one at once or takes them one by one.
  struct Case {
    std::string data;
    CString delimiters;
  };
  const Case cases[] = {
      {"a   b\t\t c\r\n  d  ", " \t\r\n"},
      {"   FILES\r\n   x.dll    $(D)\\x.dll   NK  SH\r\n", " \n\r\t;"},
      {"a \t b  \t", " "},        // a tab that is no delimiter is part of a token
      {"a\t\t b", "\t"},          // nor a space
      {"  \n\n  y ; z", " \n;"},  // lines are counted past skipped blanks
      {"   ", " "},               // the file ends in blanks
      {"plain", ""},
  };
  pwtest::TempDir dir("quvtok");
  int n = 0;
  for (const Case& c : cases) {
    const std::string label = "case " + std::to_string(n);
    const auto path = dir / ("skip" + std::to_string(n++) + ".txt");
    pwtest::writeFile(path, c.data);
    CQuvFileTokenizer reference, skipping;
    ASSERT_FALSE(reference.Create(WinPath(path), 1, c.delimiters).IsError()) << label;
    ASSERT_FALSE(skipping.Create(WinPath(path), 1, c.delimiters).IsError()) << label;
    // Returns the next token that is not a blank or tab, or whatever comes with an error or the
    // end. The end test matters when the data closes with such a token: in "a \t b  \t" the final
    // tab is no delimiter and arrives with QUV_END_OF_DATA, so it must be returned and not passed
    // over. SkipBlankTokens runs just after a blank token, so it handles the rest of that run.
    auto next = [](CQuvFileTokenizer& t, bool skip, CString& token) {
      for (;;) {
        CQuvError e = t.GetNextToken(token);
        if (e.IsError() || (token != " " && token != "\t") || e == QUV_END_OF_DATA) return e.GetErrorCode();
        if (skip) t.SkipBlankTokens();
      }
    };
    // The bound keeps a tokenizer that never reports its end from hanging the test; the cases
    // finish well before it.
    for (int step = 0; step < 64; ++step) {
      CString expected, got;
      const DWORD expectedCode = next(reference, false, expected);
      const DWORD gotCode = next(skipping, true, got);
      EXPECT_EQ(got, expected) << label << " step " << step;
      EXPECT_EQ(gotCode, expectedCode) << label << " step " << step;
      // Equal tokens are not enough: skipped blanks must also move the line and the progress as if
      // they had been read.
      EXPECT_EQ(skipping.GetCurrentLine(), reference.GetCurrentLine()) << label << " step " << step;
      EXPECT_EQ(skipping.GetPercentComplete(), reference.GetPercentComplete()) << label << " step " << step;
      if (expectedCode == QUV_END_OF_DATA) break;
    }
  }
  CQuvFileTokenizer closed;
  closed.SkipBlankTokens();  // nothing open: nothing to pass over
  CString token;
  EXPECT_EQ(closed.GetNextToken(token).GetErrorCode(), static_cast<DWORD>(QUV_END_OF_DATA));
}
