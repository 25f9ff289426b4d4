/*
 * Checks the file helpers, which take Windows paths, against real files in a temporary folder that
 * is mapped as drive W:. The tests prepare files and inspect results through host paths, so a
 * fault in the path handling of the helpers cannot hide itself. Most cases look at the returned
 * CQuvError, where QUV_SYSTEM_ERROR marks a failed system call and QUV_FAILURE other refusals, and
 * at the start of its message. The rest of a message is left open because it holds system text.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "plat/fs/drives.h"
#include "pwtest/support.h"
#include "quvutil/QuvFile.h"
#include "quvutil/QuvMessages.h"

namespace sfs = std::filesystem;

// A temporary folder seen as drive W:.
class QuvFileTest : public ::testing::Test {
 protected:
  // The mapping lives outside the fixture, so TearDown has to clear it; otherwise W: would go on
  // naming the folder of a finished test.
  void SetUp() override { plat::fs::setDrive('W', tmp.path().string()); }
  void TearDown() override { plat::fs::setDrive('W', ""); }
  sfs::path at(const std::string& rel) const { return tmp.path() / rel; }
  // Creates the parent folders first, so a test can name a nested file without preparing its path.
  void write(const std::string& rel, const std::string& text) const {
    sfs::create_directories(at(rel).parent_path());
    pwtest::writeFile(at(rel), text);
  }
  std::string read(const std::string& rel) const { return pwtest::readFile(at(rel)); }
  pwtest::TempDir tmp{"quvfile"};
};

TEST_F(QuvFileTest, ExistenceTests) {
  write("f.txt", "x");
  sfs::create_directory(at("d"));
  // Names match without regard to case, and the next folder checks also accept a lower-case drive
  // letter, forward slashes and a trailing slash.
  EXPECT_TRUE(QuvDoesFileExist("W:\\F.TXT", false));
  EXPECT_FALSE(QuvDoesFileExist("W:\\d", false));
  EXPECT_TRUE(QuvDoesDirectoryExist("w:/d/", false));
  EXPECT_FALSE(QuvDoesDirectoryExist("W:\\f.txt", false));
  EXPECT_FALSE(QuvDoesFileExist("W:\\none", true));
  // A Linux path is seen on Z:.
  EXPECT_TRUE(QuvDoesFileExist("Z:" + at("f.txt").string(), false));

  char cwd[4096];
  // The current folder belongs to the whole process, so it is saved here and restored below. The
  // checks in between use EXPECT, which continues after a failure, so the way back is still
  // reached.
  ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
  ASSERT_EQ(::chdir(tmp.path().c_str()), 0);
  EXPECT_FALSE(QuvDoesFileExist("f.txt", false));  // relative names only when allowed
  EXPECT_TRUE(QuvDoesFileExist("f.txt", true));
  EXPECT_TRUE(QuvDoesDirectoryExist("d", true));
  ASSERT_EQ(::chdir(cwd), 0);

  // An empty list counts as fully present. In the last list the missing folder stands before an
  // existing one, so a later success must not cover an earlier miss.
  EXPECT_TRUE(QuvDoDirectoriesExist({}, false));
  EXPECT_TRUE(QuvDoDirectoriesExist({"W:\\d", "W:\\"}, false));
  EXPECT_FALSE(QuvDoDirectoriesExist({"W:\\d", "W:\\none", "W:\\"}, false));
}

TEST_F(QuvFileTest, CreateAndDelete) {
  // Missing parents are created as well, and a second call for the same path succeeds.
  EXPECT_FALSE(QuvCreateDirectory("W:\\a\\b\\c").IsError());
  EXPECT_TRUE(sfs::is_directory(at("a/b/c")));
  EXPECT_FALSE(QuvCreateDirectory("W:\\a\\b\\c").IsError());
  write("file", "");
  EXPECT_FALSE(QuvCreateDirectory("W:\\file").IsError());  // a file of that name counts as there

  CQuvError e = QuvCreateDirectory("Q:\\nowhere");
  EXPECT_EQ(e.GetErrorCode(), QUV_SYSTEM_ERROR);
  // The drive itself is the first folder that cannot be made; its failure comes back unchanged.
  EXPECT_EQ(CString(e).rfind("Failed to create directory \"Q:\\\". The error was: ", 0), 0u) << CString(e);

  write("ro", "r");
  ::chmod(at("ro").c_str(), 0444);
  // The read-only file must go too. The calls after it succeed because the wanted state, no such
  // file, already holds, even when its folder is missing or the name is empty.
  EXPECT_FALSE(QuvDeleteFile("W:\\ro").IsError());
  EXPECT_FALSE(sfs::exists(at("ro")));
  EXPECT_FALSE(QuvDeleteFile("W:\\missing").IsError());
  EXPECT_FALSE(QuvDeleteFile("W:\\nodir\\missing").IsError());
  EXPECT_FALSE(QuvDeleteFile("").IsError());
  e = QuvDeleteFile("W:\\a");  // a folder is no file
  EXPECT_EQ(e.GetErrorCode(), QUV_FAILURE);
  EXPECT_EQ(CString(e).rfind("Failed to delete file W:\\a. The error was: ", 0), 0u) << CString(e);
}

TEST_F(QuvFileTest, DeleteDirectoryRemovesTreesButNotWhatLinksName) {
  write("tree/a/b/deep.txt", "x");
  write("tree/top.txt", "y");
  ::chmod(at("tree/a/b/deep.txt").c_str(), 0444);
  write("outside/keep.txt", "k");
  // Both links lead out of the tree. Deletion must remove the links themselves and not follow
  // them, or keep.txt would be lost.
  sfs::create_directory_symlink(at("outside"), at("tree/a/link"));
  sfs::create_symlink(at("outside/keep.txt"), at("tree/filelink"));

  EXPECT_FALSE(QuvDeleteDirectory("W:\\TREE").IsError());
  EXPECT_FALSE(sfs::exists(at("tree")));
  EXPECT_EQ(read("outside/keep.txt"), "k");
  EXPECT_FALSE(QuvDeleteDirectory("W:\\tree").IsError());  // already gone
  EXPECT_FALSE(QuvDeleteDirectory("").IsError());
}

TEST_F(QuvFileTest, CopyFileOutcomes) {
  write("src.txt", "new");
  write("dst.txt", "old");
  // Starts at 9, a value that no checked outcome uses, so the 0 below proves that a failed copy
  // writes it. The other values seen are 1 for a new file and 2 for a replaced one.
  DWORD outcome = 9;
  CQuvError e = QuvCopyFile("W:\\src.txt", "W:\\dst.txt", false, &outcome);
  EXPECT_EQ(e.GetErrorCode(), QUV_SYSTEM_ERROR);
  EXPECT_EQ(outcome, 0u);
  EXPECT_EQ(CString(e).rfind("Failed to copy \"W:\\src.txt\" to \"W:\\dst.txt\". The error was: ", 0), 0u)
      << CString(e);
  EXPECT_EQ(read("dst.txt"), "old");

  EXPECT_FALSE(QuvCopyFile("W:\\src.txt", "W:\\dst.txt", true, &outcome).IsError());
  EXPECT_EQ(outcome, 2u);
  EXPECT_EQ(read("dst.txt"), "new");
  // The folders new\dir do not exist yet; the copy has to create them.
  EXPECT_FALSE(QuvCopyFile("W:\\src.txt", "W:\\new\\dir\\copy.txt", false, &outcome).IsError());
  EXPECT_EQ(outcome, 1u);
  EXPECT_EQ(read("new/dir/copy.txt"), "new");
  // The outcome pointer is optional.
  EXPECT_FALSE(QuvCopyFile("W:\\src.txt", "W:\\plain.txt", false, nullptr).IsError());
  EXPECT_TRUE(QuvCopyFile("W:\\none.txt", "W:\\x.txt", true, &outcome).IsError());
}

TEST_F(QuvFileTest, CopyDirectoryMakesTheWholeTree) {
  write("src/a.txt", "A");
  write("src/sub/b.txt", "B");
  sfs::create_directories(at("src/empty/inner"));
  write("other/o.txt", "O");
  sfs::create_directory_symlink(at("other"), at("src/linked"));

  DWORD outcome = 9;
  ASSERT_FALSE(QuvCopyDirectory("W:\\src", "W:\\dst", false, &outcome).IsError());
  EXPECT_EQ(read("dst/a.txt"), "A");
  EXPECT_EQ(read("dst/sub/b.txt"), "B");
  EXPECT_TRUE(sfs::is_directory(at("dst/empty/inner")));
  // A linked folder is copied as a link with the same target, so the contents of "other" are not
  // duplicated.
  EXPECT_TRUE(sfs::is_symlink(at("dst/linked")));
  EXPECT_EQ(sfs::read_symlink(at("dst/linked")), at("other"));

  // Copying again without overwrite fails at the first existing file; with overwrite it succeeds.
  EXPECT_EQ(QuvCopyDirectory("W:\\src", "W:\\dst", false, &outcome).GetErrorCode(), QUV_SYSTEM_ERROR);
  write("src/a.txt", "A2");
  EXPECT_FALSE(QuvCopyDirectory("W:\\src", "W:\\dst", true, &outcome).IsError());
  EXPECT_EQ(read("dst/a.txt"), "A2");
  EXPECT_EQ(outcome, 2u);

  sfs::create_directory(at("bare"));
  EXPECT_FALSE(QuvCopyDirectory("W:\\bare", "W:\\bare-copy", false, nullptr).IsError());
  EXPECT_TRUE(sfs::is_directory(at("bare-copy")));
  // A missing source is a success that creates nothing, unlike QuvCopyFile, which reports a
  // missing file.
  EXPECT_FALSE(QuvCopyDirectory("W:\\missing", "W:\\never", false, nullptr).IsError());
  EXPECT_FALSE(sfs::exists(at("never")));
}

TEST_F(QuvFileTest, CopyDirectoryRefusesATargetInsideTheSource) {
  write("src/a.txt", "A");
  sfs::create_directory_symlink(at("src"), at("alias"));
  // The targets reach the source in different ways: a new child, the source itself in other case,
  // a link to it with two levels that do not exist, and a trailing dot. Comparing the given
  // strings would miss some, so the real locations have to be compared.
  for (const char* target : {"W:\\src\\inner", "W:\\SRC", "W:\\alias\\deeper\\x", "W:\\src\\."}) {
    CQuvError e = QuvCopyDirectory("W:\\src", target, false, nullptr);
    EXPECT_EQ(e.GetErrorCode(), QUV_FAILURE) << target;
    EXPECT_NE(CString(e).find("The target directory lies inside the source directory."), CString::npos) << target;
  }
  // The refusal must come before the first folder is made.
  EXPECT_FALSE(sfs::exists(at("src/inner")));
  // The name srcx begins with src, so a test on the bare prefix would wrongly refuse it.
  EXPECT_FALSE(QuvCopyDirectory("W:\\src", "W:\\srcx", false, nullptr).IsError());  // a neighbour is fine
}

TEST_F(QuvFileTest, MoveTouchAndBackup) {
  write("a.txt", "A");
  write("b.txt", "B");
  // A move does not replace an existing target.
  CQuvError e = QuvMoveFile("W:\\a.txt", "W:\\b.txt");
  EXPECT_EQ(e.GetErrorCode(), QUV_SYSTEM_ERROR);
  EXPECT_EQ(CString(e).rfind("Failed to move \"W:\\a.txt\" to \"W:\\b.txt\". The error was: ", 0), 0u);
  EXPECT_FALSE(QuvMoveFile("W:\\a.txt", "W:\\c.txt").IsError());
  EXPECT_EQ(read("c.txt"), "A");

  // Touching keeps the contents of an existing file; a missing one is created empty, along with
  // its folders.
  EXPECT_FALSE(QuvTouchFile("W:\\c.txt").IsError());
  EXPECT_EQ(read("c.txt"), "A");
  EXPECT_FALSE(QuvTouchFile("W:\\new\\dir\\t.txt").IsError());
  EXPECT_EQ(read("new/dir/t.txt"), "");

  // With no file there is nothing to back up, which counts as success and leaves no .bak behind.
  EXPECT_FALSE(QuvMakeFileBackup("W:\\none.txt", ".bak", true).IsError());
  EXPECT_FALSE(sfs::exists(at("none.txt.bak")));
  EXPECT_FALSE(QuvMakeFileBackup("W:\\b.txt", ".bak", false).IsError());
  EXPECT_EQ(read("b.txt.bak"), "B");
  write("b.txt", "B2");
  EXPECT_FALSE(QuvMakeFileBackup("W:\\b.txt", ".bak", false).IsError());
  EXPECT_EQ(read("b.txt.bak"), "B");  // the older copy is kept
  EXPECT_FALSE(QuvMakeFileBackup("W:\\b.txt", ".bak", true).IsError());
  EXPECT_EQ(read("b.txt.bak"), "B2");

  // A backup that cannot be written is reported.
  sfs::create_directory(at("c.txt.bak"));
  // A folder already has the backup's name, so the copy fails even with overwriting allowed, and
  // its error comes back with the copy's own message.
  e = QuvMakeFileBackup("W:\\c.txt", ".bak", true);
  EXPECT_EQ(e.GetErrorCode(), QUV_SYSTEM_ERROR);
  EXPECT_EQ(CString(e).rfind("Failed to copy \"W:\\c.txt\" to \"W:\\c.txt.bak\". The error was: ", 0), 0u);
}

TEST_F(QuvFileTest, TemporaryFiles) {
  CString dir;
  ASSERT_FALSE(QuvGetTemporaryDirectory(dir).IsError());
  EXPECT_NE(dir.back(), '\\');
  EXPECT_TRUE(QuvDoesDirectoryExist(dir, false));

  CString path;
  ASSERT_FALSE(QuvCreateTemporaryFile(path).IsError());
  EXPECT_TRUE(QuvDoesFileExist(path, false));
  EXPECT_FALSE(QuvDeleteFile(path).IsError());

  ASSERT_FALSE(QuvCreateTemporaryFile("W:\\", "zvp", 0, path).IsError());
  EXPECT_EQ(path.rfind("W:\\zvp", 0), 0u);
  EXPECT_TRUE(QuvDoesFileExist(path, false));
  // A number other than 0 sets the name itself, written in hexadecimal: 0x42 gives 42 and not 66.
  // With 0, as above, the helper chooses the rest of the name.
  ASSERT_FALSE(QuvCreateTemporaryFile("W:\\", "", 0x42, path).IsError());
  EXPECT_EQ(path, "W:\\42.TMP");

  // The old value shows that a failed call empties the path, so a caller cannot go on with a stale
  // name.
  path = "kept";
  CQuvError e = QuvCreateTemporaryFile("W:\\none", "x", 0, path);
  EXPECT_EQ(e.GetErrorCode(), QUV_FAILURE);
  EXPECT_EQ(path, "");
  EXPECT_EQ(CString(e).rfind("Failed to create temporary file. The error was: ", 0), 0u) << CString(e);
}

TEST_F(QuvFileTest, ListOfDirectories) {
  sfs::create_directories(at("root/beta"));
  sfs::create_directories(at("root/Alpha"));
  write("root/file.txt", "");
  sfs::create_directory(at("empty"));

  // The list is replaced and not extended: "stale" must be gone. The folders were created in
  // reverse order, and file.txt must be left out.
  CStringList out{"stale"};
  ASSERT_FALSE(QuvGetListOfDirectories("W:\\root", false, out).IsError());
  EXPECT_EQ(out, (CStringList{"Alpha", "beta"}));
  ASSERT_FALSE(QuvGetListOfDirectories("W:\\root", true, out).IsError());
  EXPECT_EQ(out, (CStringList{"W:\\root\\Alpha", "W:\\root\\beta"}));
  ASSERT_FALSE(QuvGetListOfDirectories("W:\\empty", true, out).IsError());
  EXPECT_TRUE(out.empty());

  CQuvError e = QuvGetListOfDirectories("W:\\missing", false, out);
  EXPECT_EQ(e.GetErrorCode(), QUV_SYSTEM_ERROR);
  EXPECT_EQ(CString(e).rfind("W:\\missing\\* The error was: ", 0), 0u) << CString(e);
}

TEST_F(QuvFileTest, GrepFindsTextsInFiles) {
  // With 298 characters in front, the five-byte text fills bytes 299 to 303 of its line, so a
  // reader that cuts lines near 300 bytes would split it.
  std::string longLine(298, 'x');
  write("g/a.bat", "set ZW-CE=1\r\n");
  write("g/b.bat", "nothing here\r\n");
  write("g/c.bat", longLine + "ZW-CE tail\r\n");         // a match past byte 299 of its line
  write("g/d.BAT", std::string(200000, 'y') + "ZW-CE");  // straddles any read
  write("g/e.txt", "ZW-CE");
  write("g/f.bat", "zw-ce\n");  // the text is matched with its case
  sfs::create_directory(at("g/dir.bat"));

  CStringList out{"first"};
  EXPECT_TRUE(QuvGrep("W:\\g", "*.bat", "ZW-CE", out));
  // Matches are added after what the list already holds, as bare file names. The file pattern
  // ignores case, so d.BAT counts, while the text does not, so f.bat is out; e.txt fails the
  // pattern and dir.bat is a folder.
  EXPECT_EQ(out, (CStringList{"first", "a.bat", "c.bat", "d.BAT"}));
  CStringList none{"unchanged"};
  EXPECT_FALSE(QuvGrep("W:\\g", "*.bat", "absent", none));
  EXPECT_FALSE(QuvGrep("W:\\g", "*.none", "ZW-CE", none));
  // A missing folder is simply no match, and the list stays untouched.
  EXPECT_FALSE(QuvGrep("W:\\missing", "*", "ZW-CE", none));
  EXPECT_EQ(none, (CStringList{"unchanged"}));
  // A text across a line end is not a match of any line.
  write("h/x.txt", "ab\r\ncd");
  EXPECT_FALSE(QuvGrep("W:\\h", "*", "bc", none));
}

TEST_F(QuvFileTest, SearchAndReplace) {
  struct Case {
    std::string input, search, replacement, output;
  };
  std::string pad(97, '-');
  std::string big(70000, '.');
  // The search ignores case, but the replacement goes in exactly as written. Matches are taken
  // from the left without overlap, so "aaaa" with "aa" gives two replacements, "bb". Line ends,
  // tabs and a missing final newline must survive.
  const Case cases[] = {
      {"Foo foo FOO Tail\r\n", "foo", "Bar", "Bar Bar Bar Tail\r\n"},
      {"no match\r\nkept \t bytes\r\n", "zzz", "y", "no match\r\nkept \t bytes\r\n"},
      {pad + "NEEDLE end\n", "needle", "pin", pad + "pin end\n"},  // a match past the 99th byte of a line
      {big + "Needle" + big, "NEEDLE", "x", big + "x" + big},      // across any read
      {"aaaa", "aa", "b", "bb"},
      {"abc", "", "x", "abc"},  // an empty search text matches nothing
      {"tail match", "MATCH", "", "tail "},
      {"", "x", "y", ""},
  };
  int i = 0;
  for (const Case& c : cases) {
    // The number is raised only after both names are built, so in0 goes with out0.
    std::string in = "in" + std::to_string(i), out = "out" + std::to_string(i++);
    write(in, c.input);
    CQuvError e =
        QuvSearchAndReplace(("W:\\" + in).c_str(), c.search.c_str(), c.replacement.c_str(), ("W:\\" + out).c_str());
    EXPECT_FALSE(e.IsError()) << CString(e);
    EXPECT_EQ(read(out), c.output) << c.search;
  }

  // The input may be the output.
  write("same.bat", "set NAME=Old\r\ncall old.bat\r\n");
  // All input has to be read before the output is opened for writing, since opening would empty
  // the shared file. Both "Old" and "old" become "New".
  ASSERT_FALSE(QuvSearchAndReplace("W:\\same.bat", "old", "New", "W:\\same.bat").IsError());
  EXPECT_EQ(read("same.bat"), "set NAME=New\r\ncall New.bat\r\n");

  CQuvError e = QuvSearchAndReplace("W:\\missing", "a", "b", "W:\\out");
  EXPECT_EQ(e.GetErrorCode(), QUV_SYSTEM_ERROR);
  EXPECT_EQ(CString(e).rfind("Failed to open W:\\missing. The error was: ", 0), 0u) << CString(e);
  // The output folder is not created here, unlike in the copy and touch helpers.
  e = QuvSearchAndReplace("W:\\same.bat", "a", "b", "W:\\nodir\\out");
  EXPECT_EQ(CString(e).rfind("Failed to open W:\\nodir\\out. The error was: ", 0), 0u) << CString(e);
  EXPECT_EQ(QuvSearchAndReplace(nullptr, "a", "b", "W:\\x").GetErrorCode(), QUV_OUT_OF_MEMORY);
}
