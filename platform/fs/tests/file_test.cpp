/*
 * Checks opening files by disposition, reading text by lines with Windows line ends, and reading a
 * file whole. The text tests write raw bytes through the fixture, open them as a File and pull
 * lines from a TextReader on top of it until it returns false. The whole-file read, in contrast,
 * must hand back the bytes unchanged.
 */
#include "plat/fs/file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "fs_fixture.h"

using namespace plat::fs;
namespace sfs = std::filesystem;

TEST_F(FsTest, OpenDispositions) {
  write("have", "old");
  mkdirs("dir");
  File f;
  EXPECT_EQ(f.open("T:\\none", Access::Read, Disposition::OpenExisting), kFileNotFound);
  EXPECT_EQ(f.open("T:\\no\\none", Access::Read, Disposition::OpenExisting), kPathNotFound);
  // HAVE means the existing "have", so CreateNew must refuse it instead of making a second file
  // that differs in case alone.
  EXPECT_EQ(f.open("T:\\HAVE", Access::Write, Disposition::CreateNew), kFileExists);
  EXPECT_EQ(f.open("T:\\dir", Access::Read, Disposition::OpenExisting), kAccessDenied);

  ASSERT_EQ(f.open("T:\\new", Access::Write, Disposition::CreateNew), kOk);
  ASSERT_EQ(f.write("hello", 5), kOk);
  std::uint64_t size = 0;
  ASSERT_EQ(f.size(size), kOk);
  EXPECT_EQ(size, 5u);
  ASSERT_EQ(f.close(), kOk);
  EXPECT_EQ(pwtest::readFile(at("new")), "hello");

  // The same File object is used again after close(), and truncation has to hit "have" although
  // the name is spelled "Have".
  ASSERT_EQ(f.open("T:\\Have", Access::Write, Disposition::TruncateExisting), kOk);
  f.close();
  EXPECT_EQ(pwtest::readFile(at("have")), "");

  ::chmod(at("have").c_str(), 0444);
  EXPECT_EQ(f.open("T:\\have", Access::ReadWrite, Disposition::OpenExisting), kAccessDenied);
  EXPECT_EQ(f.open("T:\\have", Access::Read, Disposition::OpenExisting), kOk);

  // A FIFO opens at once instead of waiting for a writer.
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  File fifo;
  EXPECT_EQ(fifo.open("T:\\fifo", Access::Read, Disposition::OpenExisting), kOk);
}

TEST_F(FsTest, TextReaderReadsWindowsTextMode) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  std::string longLine(20000, 'x');
  // With 8191 letters the CR is byte 8192 and the LF comes with the next read, so the reader must
  // hold the CR back until it knows what follows.
  std::string boundary(8191, 'y');  // the CR is the last byte of the first buffer
  // A CR is dropped only directly before an LF, so "\r\r\n" becomes "\r\n" and a lone CR stays.
  // The byte 0x1A ends the text. Its literal is split because the "af" of "after" would otherwise
  // be read as more hex digits.
  const Case cases[] = {
      {"a\r\nb\r\n", {"a\n", "b\n"}},
      {"a\nb", {"a\n", "b"}},
      {"lone\rcr\r\n", {"lone\rcr\n"}},
      {"cr at end\r", {"cr at end\r"}},
      {"\r\r\n", {"\r\n"}},
      {"text\r\n\x1A"
       "after",
       {"text\n"}},
      {"", {}},
      {longLine + "\r\nz", {longLine + "\n", "z"}},
      {boundary + "\r\nnext", {boundary + "\n", "next"}},
  };
  int i = 0;
  for (const Case& c : cases) {
    std::string name = "t" + std::to_string(i++);
    write(name, c.bytes);
    File f;
    ASSERT_EQ(f.open("T:\\" + name, Access::Read, Disposition::OpenExisting), kOk);
    TextReader reader(f);
    std::vector<std::string> got;
    std::string line;
    while (reader.readLine(line)) got.push_back(line);
    // The loop stops on false, so error() is what tells the normal end of the text from a failed
    // read.
    EXPECT_EQ(reader.error(), kOk);
    EXPECT_EQ(got, c.lines) << name;
  }
}

TEST_F(FsTest, TextReaderCutsLongLinesIntoPieces) {
  write("long", "abcdefg\r\nhi\r\n");
  File f;
  ASSERT_EQ(f.open("T:\\long", Access::Read, Disposition::OpenExisting), kOk);
  TextReader reader(f);
  std::vector<std::string> got;
  std::string piece;
  while (reader.readLine(piece, 3)) got.push_back(piece);
  // The limit of 3 counts characters after the line end is converted: "hi\r\n" is four bytes in
  // the file but fits as "hi\n". The LF closes a piece early, as in "g\n".
  EXPECT_EQ(got, (std::vector<std::string>{"abc", "def", "g\n", "hi\n"}));
}

TEST_F(FsTest, ReadWholeFile) {
  std::string bytes(200000, '\0');
  // Steps of 7 modulo 256 pass through every byte value, including CR, LF and 0x1A, so a text
  // conversion on the way would show.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  write("big", bytes);
  std::string out;
  ASSERT_EQ(readWholeFile("T:\\BIG", out), kOk);
  EXPECT_EQ(out, bytes);
  EXPECT_EQ(readWholeFile("T:\\none", out), kFileNotFound);
}
