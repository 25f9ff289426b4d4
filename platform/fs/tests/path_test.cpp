/*
 * Checks how Windows paths are turned into an absolute form, mapped to POSIX paths through a table
 * of drive letters and matched to entries on disk whatever their letter case. parse works on the
 * text and the table, toPosix and toWindows translate between the two forms, and resolve also
 * looks at the disk. The table is shared state that setDrive and resetDrives change, so a test
 * sets its drives before it converts paths.
 */
#include "plat/fs/path.h"

#include <unistd.h>

#include <filesystem>

#include "fs_fixture.h"
#include "plat/text.h"

using namespace plat::fs;
namespace sfs = std::filesystem;

namespace {

// One input of parse with its expected outcome; text is compared only in rows that expect kOk.
struct ParseCase {
  const char* win;
  Error error;
  const char* text;  // the absolute form, when error is kOk
};

}  // namespace

TEST_F(FsTest, ParseGivesTheAbsoluteWindowsForm) {
  ASSERT_TRUE(setDrive('C', at("c").string()));
  mkdirs("c");
  std::string cwd = currentDirectory();
  ASSERT_FALSE(cwd.empty());
  // The folders named here are not created: "." and ".." are worked out from the text alone, and
  // ".." at the root stays at the root.
  const ParseCase cases[] = {
      {"T:\\a\\b", kOk, "T:\\a\\b"},
      {"t:/a//b/", kOk, "T:\\a\\b"},
      {"T:\\a\\.\\b\\..\\c", kOk, "T:\\a\\c"},
      {"T:\\..\\..\\x", kOk, "T:\\x"},
      {"T:\\", kOk, "T:\\"},
      {"T:x\\y", kOk, "T:\\x\\y"},  // drive-relative on a drive that is not the current one
      {"\\\\server\\share\\f", kBadNetPath, ""},
      {"T:\\a<b", kInvalidName, ""},
      {"T:\\a\\b:c", kInvalidName, ""},
      {"T:\\what?", kInvalidName, ""},
      {"Q:\\x", kPathNotFound, ""},
      {"", kPathNotFound, ""},
  };
  for (const ParseCase& c : cases) {
    WindowsPath p;
    EXPECT_EQ(parse(c.win, p), c.error) << c.win;
    if (c.error == kOk) {
      EXPECT_EQ(p.text(), c.text) << c.win;
    }
  }
  // A relative path and a path rooted without drive follow the current folder.
  WindowsPath p;
  ASSERT_EQ(parse("sub\\f", p), kOk);
  EXPECT_EQ(p.text(), cwd + (cwd.size() > 3 ? "\\" : "") + "sub\\f");
  ASSERT_EQ(parse("\\top", p), kOk);
  EXPECT_EQ(p.text(), cwd.substr(0, 3) + "top");
}

TEST_F(FsTest, ToPosixAndToWindowsUseTheDriveTable) {
  std::string posix;
  ASSERT_EQ(toPosix("Z:\\usr\\lib", posix), kOk);
  EXPECT_EQ(posix, "/usr/lib");
  ASSERT_EQ(toPosix("T:\\a\\b", posix), kOk);
  EXPECT_EQ(posix, (tmp.path() / "a/b").string());
  ASSERT_EQ(toPosix("T:\\", posix), kOk);
  EXPECT_EQ(posix, tmp.path().string());

  // The longest root wins; everything else is on Z:.
  ASSERT_TRUE(setDrive('D', (tmp.path() / "deep").string()));
  EXPECT_EQ(toWindows((tmp.path() / "deep/x").string()), "D:\\x");
  EXPECT_EQ(toWindows((tmp.path() / "deep").string()), "D:\\");
  // A root matches whole names only: "deeper" starts with the letters of "deep" but does not lie
  // below it.
  EXPECT_EQ(toWindows((tmp.path() / "deeper").string()), "T:\\deeper");
  EXPECT_EQ(toWindows(tmp.path().string() + "/a/../b/./c"), "T:\\b\\c");
  EXPECT_EQ(toWindows("/etc/hosts"), "Z:\\etc\\hosts");
  EXPECT_EQ(toWindows("/"), "Z:\\");

  // Without Z: a path no drive covers has no Windows form.
  ASSERT_TRUE(setDrive('Z', ""));
  EXPECT_EQ(toWindows("/etc/hosts"), "");
  EXPECT_EQ(toPosix("Z:\\etc", posix), kPathNotFound);
}

TEST_F(FsTest, EnvironmentConfiguresMoreDrives) {
  // Entries are separated by semicolons. A lower-case letter and a colon after it are accepted,
  // and the two malformed entries do not keep the good ones from being used.
  std::string value = "C=" + at("c").string() + ";d:=" + at("d").string() + ";bad;1=/x";
  ::setenv("PW_DRIVES", value.c_str(), 1);
  // The variable is read during this call, so it must be set before and can be removed right
  // after.
  resetDrives();
  ::unsetenv("PW_DRIVES");
  EXPECT_EQ(driveRoot('c'), at("c").string());
  EXPECT_EQ(driveRoot('D'), at("d").string());
  EXPECT_EQ(driveRoot('Z'), "/");
  EXPECT_FALSE(driveRoot('T'));  // the reset dropped the fixture's letter
  EXPECT_FALSE(setDrive('1', "/x"));
}

TEST_F(FsTest, ResolveIgnoresLetterCase) {
  mkdirs("Alpha/Beta");
  write("Alpha/Beta/File.TXT", "x");
  write("Alpha/plain", "p");
  // The POSIX path is checked in failing rows too: the part found takes its spelling from the
  // disk, the rest stays as written, as in Alpha/gamma/New.txt.
  struct Case {
    const char* win;
    Error error;
    const char* posix;  // below the temporary folder
  };
  const Case cases[] = {
      {"T:\\Alpha\\Beta\\File.TXT", kOk, "Alpha/Beta/File.TXT"},
      {"T:\\ALPHA\\beta\\file.txt", kOk, "Alpha/Beta/File.TXT"},
      {"t:/alpha/BETA", kOk, "Alpha/Beta"},
      {"T:\\alpha\\beta\\New.txt", kFileNotFound, "Alpha/Beta/New.txt"},
      {"T:\\alpha\\gamma\\New.txt", kPathNotFound, "Alpha/gamma/New.txt"},
      {"T:\\alpha\\plain\\x", kPathNotFound, "Alpha/plain/x"},  // a file used as a folder
  };
  for (const Case& c : cases) {
    Resolved r = resolve(c.win);
    EXPECT_EQ(r.error, c.error) << c.win;
    EXPECT_EQ(r.posix, at(c.posix).string()) << c.win;
  }
}

TEST_F(FsTest, ResolvePrefersAnExactNameThenTheFirstInByteOrder) {
  write("name", "lower");
  write("NAME", "upper");
  write("Name", "mixed");
  EXPECT_EQ(resolve("T:\\Name").posix, at("Name").string());
  EXPECT_EQ(resolve("T:\\nAME").posix, at("NAME").string());  // "NAME" < "Name" < "name"
}

TEST_F(FsTest, ResolveFollowsLinksOnTheWay) {
  mkdirs("real/inner");
  sfs::create_directory_symlink(at("real"), at("Link"));
  Resolved r = resolve("T:\\link\\INNER");
  EXPECT_EQ(r.error, kOk);
  // The path keeps the link's own name instead of its target's, and the names beyond the link are
  // still matched without regard to case.
  EXPECT_EQ(r.posix, at("Link/inner").string());
}

TEST(FsCase, EqualsIgnoreCaseFoldsAsciiOnly) {
  EXPECT_TRUE(plat::equalsIgnoreCase("ABC.txt", "abc.TXT"));
  EXPECT_FALSE(plat::equalsIgnoreCase("abc", "abcd"));
  // The second bytes, 0x84 and 0xA4, differ by 0x20 just as ASCII letter pairs do, so folding that
  // bit in each byte would wrongly make them equal.
  EXPECT_FALSE(plat::equalsIgnoreCase("\xC3\x84", "\xC3\xA4"));  // Ä and ä stay different
  EXPECT_EQ(plat::lowerAscii("MiXeD-1"), "mixed-1");
}
