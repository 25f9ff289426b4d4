// Reads, line reads and writes of one open file, over fixture bytes in a temporary home folder.
#include <gtest/gtest.h>

#include <thread>

#include "plat/fs/path.h"
#include "pw/FileAgent.h"
#include "pwtest/support.h"

using namespace pw;

namespace {

// The tests drive TFileAlias directly, with no agent process, and compare complete reply texts: a
// three-digit code, then any data or message. The fixture opens a home folder on a temporary
// directory, writes a file's bytes there and opens an alias on it. Read and ReadLn move one
// position that belongs to the open alias, so the order of calls within a test is part of what it
// checks. Most tests use one alias from one thread; the append test runs two aliases of one file
// in two threads.
const TFileOffset kStart{0, TOffsetOrigin::Begin};
const TFileOffset kCurrent{0, TOffsetOrigin::Current};
// An append offset is the end of the file for reads too, so a read with it finds nothing and
// answers 265.
const TFileOffset kAppend{0, TOffsetOrigin::End};

class FileAliasTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(home.open(plat::fs::toWindows(dir.path().string())), plat::fs::kOk); }

  // The file with these bytes, opened as a client opens it.
  std::shared_ptr<TFileAlias> Open(const std::string& Bytes, bool ReadOnly = true, bool Shared = true,
                                   const std::string& Name = "f.dat") {
    // The bytes are rewritten on each call, so a test that needs a second file while the first is
    // still open passes another name.
    pwtest::writeFile(dir / Name, Bytes);
    return OpenExisting(Name, ReadOnly, Shared);
  }
  std::shared_ptr<TFileAlias> OpenExisting(const std::string& Name, bool ReadOnly = true, bool Shared = true) {
    auto f = std::make_shared<TFileAlias>("f", Name, ReadOnly, Shared);
    // EXPECT, not ASSERT, because a function that returns a value cannot use the fatal form; a
    // failed open is reported and the alias is still returned.
    EXPECT_EQ(f->Open(home, false), plat::fs::kOk);
    return f;
  }
  // Every readln until the end of the file.
  static std::vector<std::string> AllLines(TFileAlias& File, int Limit = 100) {
    std::vector<std::string> replies;
    // The limit keeps a reader that makes no progress from looping forever; the resulting list
    // then differs from the expected one.
    for (int i = 0; i < Limit; ++i) {
      replies.push_back(File.ReadLn());
      if (replies.back() == "265 End of file") break;
    }
    return replies;
  }

  // Declared before home, so the folder exists before home is opened on it and is removed after
  // home is gone.
  pwtest::TempDir dir{"fileagent"};
  plat::fs::HomeFolder home;
};

// Offsets with a Begin origin count from 0, and negative ones with End count back: -10 in 26
// letters starts at index 16, the "q", while -27 falls before the start and gives 266. A text read
// whose first byte is NUL or Ctrl-Z answers 265, not an empty 000. In binary replies the byte
// count stands in brackets and every 3 bytes become 4 characters, so 7 bytes fill 12.
TEST_F(FileAliasTest, ReadsTextUpToNulAndCtrlZAndBinaryWhole) {
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz";
  const struct {
    std::string Bytes;
    TFileOffset Offset;
    int Length;
    bool Binary;
    std::string Reply;
  } cases[] = {
      {"ab\r\nc\x1A"
       "d",
       kStart, 100, false, "000 ab[13][10]c"},
      {"ab\r\nc\x1A"
       "d",
       kStart, 100, true, "000 <UUE><7>86(-\"F,:9```"},
      {"abc", kStart, 3, true, "000 <UUE><3>86)C"},
      {std::string("x\0y", 3), kStart, 10, false, "000 x"},
      {std::string("\0y", 2), kStart, 10, false, "265 End of file"},
      {std::string("\x1Ay", 2), kStart, 10, false, "265 End of file"},
      {"a\tb\x1B", kStart, 10, false, "000 a[9]b[27]"},
      {alphabet, {-10, TOffsetOrigin::End}, 10, false, "000 qrstuvwxyz"},
      {alphabet, {-3, TOffsetOrigin::End}, 10, false, "000 xyz"},
      {alphabet, {5, TOffsetOrigin::Begin}, 3, false, "000 fgh"},
      {alphabet, {26, TOffsetOrigin::Begin}, 3, false, "265 End of file"},
      {alphabet, {1000, TOffsetOrigin::Begin}, 3, false, "265 End of file"},
      {alphabet, kAppend, 3, true, "265 End of file"},
      {"", kStart, 5, false, "265 End of file"},
      {alphabet,
       {-27, TOffsetOrigin::End},
       10,
       false,
       "266 SetFilePointer() failed: The file position cannot be moved before the start of the file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Bytes + " / " + c.Reply);
    auto f = Open(c.Bytes);
    // Declared after f, so the lock is released before the alias it belongs to is destroyed.
    std::lock_guard lock(f->Lock());
    EXPECT_EQ(f->Read(c.Offset, c.Length, c.Binary), c.Reply);
  }
}

TEST_F(FileAliasTest, ACtrlZStopsTheReadAndStaysUnderThePosition) {
  // The literal is split because a hex escape takes every hex digit that follows, and "d" is one.
  // The Ctrl-Z is byte 5 and the "d" byte 6.
  auto f = Open(
      "ab\r\nc\x1A"
      "d");
  EXPECT_EQ(f->Read(kStart, 100, false), "000 ab[13][10]c");
  EXPECT_EQ(f->Read(kCurrent, 10, false), "265 End of file");
  EXPECT_EQ(f->Read(kCurrent, 10, true), "000 <UUE><2>&F0\x60");  // Ctrl-Z and "d" as bytes
  // This time the position is at the real end, 7, because the binary read went past the Ctrl-Z.
  EXPECT_EQ(f->Read(kCurrent, 10, false), "265 End of file");
  EXPECT_EQ(f->Read({6, TOffsetOrigin::Begin}, 10, false), "000 d");
}

// A reply of 269 carries 2000 characters of a line that goes on, and 000 carries its last piece,
// so 4500 characters arrive as 2000, 2000 and 500. Unlike Read, ReadLn does not stop at a NUL but
// writes it as [0]; a Ctrl-Z still ends the text.
TEST_F(FileAliasTest, ReadLnSplitsAtCrLfOnlyAndEscapesTheRest) {
  const std::string longLine(4500, 'x');
  auto f = Open("one\r\nlf\nonly\r\n\r\n" + std::string("a\0b\tc\r\n", 7) + "cr\rmid\r\n" + longLine +
                "\r\ntail\x1Ahidden\r\n");
  std::vector<std::string> expected = {
      "000 one",
      "000 lf[10]only",
      "000 ",
      "000 a[0]b[9]c",
      "000 cr[13]mid",
      "269 " + longLine.substr(0, 2000),
      "269 " + longLine.substr(2000, 2000),
      "000 " + longLine.substr(4000),
      "000 tail",
      "265 End of file",
  };
  EXPECT_EQ(AllLines(*f), expected);
  // The position stays on the Ctrl-Z.
  EXPECT_EQ(f->ReadLn(), "265 End of file");
  // The one byte 26 splits into the six-bit values 6 and 32, written as "&" and "@"; the two
  // backticks are padding.
  EXPECT_EQ(f->Read(kCurrent, 1, true), "000 <UUE><1>&@\x60\x60");
}

TEST_F(FileAliasTest, ReadLnEndsTheLastLineAtTheEndOfTheFile) {
  auto f = Open("x\r\nlast");
  EXPECT_EQ(AllLines(*f), (std::vector<std::string>{"000 x", "000 last", "265 End of file"}));
  auto empty = Open("", true, true, "empty.dat");
  EXPECT_EQ(empty->ReadLn(), "265 End of file");
}

// The concatenated pieces of one line, and how many replies it took.
std::pair<std::string, int> Line(TFileAlias& File) {
  std::string line;
  for (int replies = 1; replies < 100; ++replies) {
    std::string reply = File.ReadLn();
    line += reply.substr(4);
    // Anything but 269 ends the line, so an early end of file or an error fails the 000 check
    // below instead of being taken for text.
    if (reply.rfind("269 ", 0) != 0) {
      EXPECT_EQ(reply.substr(0, 4), "000 ");
      return {line, replies};
    }
  }
  ADD_FAILURE() << "the line never ends";
  return {line, 0};
}

// The counts follow from 32768 = 16 x 2000 + 768, which is 17 pieces, and 7232 = 3 x 2000 + 1232,
// which is 4.
TEST_F(FileAliasTest, ReadLnReadsAtMostTheLockedRangeAndContinuesThroughPieces) {
  const std::string huge(40000, 'y');
  auto f = Open(huge + "\r\nz\r\n");
  // 32768 bytes in 17 pieces (the last of them "269 " too: the line goes on), then the other 7232
  // in 4 pieces.
  EXPECT_EQ(Line(*f), std::make_pair(huge, 21));
  EXPECT_EQ(f->ReadLn(), "000 z");
  EXPECT_EQ(f->ReadLn(), "265 End of file");
}

// With 32767 bytes before it, the CR is the last byte of the range and its LF is still unseen, so
// it cannot yet be told from a lone CR. The 32767 bytes take 17 pieces of 269, and the empty 000
// makes 18. With 32766 bytes both CR and LF fit, and the 17th piece is already the 000.
TEST_F(FileAliasTest, ACrAtTheEndOfTheRangeIsLeftForTheNextReadLn) {
  const std::string full(static_cast<std::size_t>(kReadLnRange) - 1, 'y');
  auto f = Open(full + "\r\nnext\r\n");
  // The range ends on the CR: the line's bytes come in pieces, then its line end as an empty piece.
  EXPECT_EQ(Line(*f), std::make_pair(full, 18));
  EXPECT_EQ(f->ReadLn(), "000 next");
  // A line that fits exactly ends normally.
  auto g = Open(std::string(static_cast<std::size_t>(kReadLnRange) - 2, 'w') + "\r\n", true, true, "g.dat");
  EXPECT_EQ(Line(*g), std::make_pair(std::string(static_cast<std::size_t>(kReadLnRange) - 2, 'w'), 17));
  EXPECT_EQ(g->ReadLn(), "265 End of file");
}

TEST_F(FileAliasTest, AnyOtherRequestForgetsTheRestOfALine) {
  auto f = Open(std::string(4500, 'x') + "\r\nnext\r\n");
  EXPECT_EQ(f->ReadLn().substr(0, 4), "269 ");
  // Drops the 2500 characters still waiting. The file position is already behind the whole line,
  // so the next ReadLn starts at "next".
  f->ClearRest();
  EXPECT_EQ(f->ReadLn(), "000 next");
}

TEST_F(FileAliasTest, WritesAtOffsetsAndAppends) {
  auto f = Open("0123456789", false);
  EXPECT_EQ(f->Write({2, TOffsetOrigin::Begin}, "ab"), "000");
  EXPECT_EQ(f->Write({-2, TOffsetOrigin::End}, "XY"), "000");
  EXPECT_EQ(f->Write(kAppend, "end\r\n"), "000");
  // The append left the position at 15, directly behind its own bytes, so this lands at the end.
  EXPECT_EQ(f->Write(kCurrent, "+"), "000");
  EXPECT_EQ(f->Write({12, TOffsetOrigin::Begin}, ""), "000");
  // The file has 16 bytes here, so 20 back from the end lies before the start.
  EXPECT_EQ(f->Write({-20, TOffsetOrigin::End}, "x").substr(0, 29), "266 SetFilePointer() failed: ");
  EXPECT_EQ(pwtest::readFile(dir / "f.dat"), "01ab4567XYend\r\n+");
  // Past the end: the gap is filled with zero bytes.
  EXPECT_EQ(f->Write({18, TOffsetOrigin::Begin}, "!"), "000");
  EXPECT_EQ(pwtest::readFile(dir / "f.dat"), std::string("01ab4567XYend\r\n+\0\0!", 19));
}

TEST_F(FileAliasTest, WritingAReadOnlyFileFailsAndChangesNothing) {
  auto f = Open("keep");
  EXPECT_EQ(f->Write(kAppend, "hello\r\n"), "264 WriteFile() failed: Access was denied");
  EXPECT_EQ(pwtest::readFile(dir / "f.dat"), "keep");
}

TEST_F(FileAliasTest, LinesAppendedAtOnceThroughTwoOpensNeverMix) {
  pwtest::writeFile(dir / "log.txt", "");
  auto a = OpenExisting("log.txt", false), b = OpenExisting("log.txt", false);
  // Enough lines that one writer often finds the end moved by the other while it waited for its
  // lock: every line must still be written, whole.
  const int lines = 20000;
  // Each alias has its own lock, so holding it does not keep the two writers apart; that is left
  // to Write, which has to find the end and write there as one step.
  auto writer = [&](TFileAlias& File, char Letter) {
    for (int i = 0; i < lines; ++i) {
      std::string line =
          Letter + std::to_string(i) + std::string(static_cast<std::size_t>(20 + i % 50), Letter) + "\r\n";
      std::lock_guard lock(File.Lock());
      std::string reply = File.Write(kAppend, line);
      if (reply != "000") ADD_FAILURE() << reply;
    }
  };
  std::thread ta(writer, std::ref(*a), 'a'), tb(writer, std::ref(*b), 'b');
  ta.join();
  tb.join();
  std::string content = pwtest::readFile(dir / "log.txt");
  int seen[2] = {0, 0};
  std::size_t pos = 0;
  while (pos < content.size()) {
    std::size_t end = content.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    std::string line = content.substr(pos, end - pos);
    char letter = line[0];
    ASSERT_TRUE(letter == 'a' || letter == 'b') << line;
    // A reference, so the count below advances for this letter. Each writer's lines must come in
    // order without gaps, while the order between the two writers is free.
    int& next = seen[letter - 'a'];
    EXPECT_EQ(line, letter + std::to_string(next) + std::string(static_cast<std::size_t>(20 + next % 50), letter));
    ++next;
    pos = end + 2;
  }
  EXPECT_EQ(seen[0], lines);
  EXPECT_EQ(seen[1], lines);
}

TEST_F(FileAliasTest, AClosedFileClosesOnce) {
  auto f = Open("x");
  f->Close();
  EXPECT_TRUE(f->Closed());
  f->Close();
  // The file is free again: an exclusive open succeeds.
  auto g = OpenExisting("f.dat", true, false);
  EXPECT_FALSE(g->Closed());
}

}  // namespace
