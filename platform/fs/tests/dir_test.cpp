/*
 * Checks the wildcard matcher by itself, then folder listing, which applies such patterns to real
 * entries. The listing tests build a folder with POSIX calls and read it back through drive T:,
 * comparing names, order, flags and error codes.
 */
#include "plat/fs/dir.h"

#include <sys/stat.h>

#include <filesystem>

#include "fs_fixture.h"

using namespace plat::fs;
namespace sfs = std::filesystem;

TEST(FsPattern, WindowsWildcards) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  };
  // A final ".*" also accepts a name without a dot, while "?" needs a character to stand for. In
  // "abcabd" against "*abd" the first "ab" fits but "c" does not, so the matcher must go back and
  // let the star take "abc".
  const Case cases[] = {
      {"file.txt", "*.*", true},
      {"noext", "*.*", true},
      {"noext", "*", true},
      {"FILE.TXT", "*.txt", true},
      {"file.txt.bak", "*.txt", false},
      {"a.exp.txt", "*.exp.txt", true},
      {"CESYSGEN.BAT", "cesysgen.bat", true},
      {"cesysgen.bat2", "cesysgen.bat", false},
      {"ab", "a?", true},
      {"a", "a?", false},
      {"abcabd", "*abd", true},
      {"x", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(matchesPattern(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

TEST_F(FsTest, FindFilesListsSortedWithKinds) {
  mkdirs("d/sub");
  write("d/b.txt", "12345");
  write("d/A.txt", "");
  write("d/c.log", "");
  sfs::create_symlink(at("d/sub"), at("d/link"));
  sfs::create_symlink(at("d/missing"), at("d/dangling"));
  ::chmod(at("d/c.log").c_str(), 0444);

  std::vector<DirEntry> all;
  ASSERT_EQ(findFiles("T:\\D\\*.*", all), kOk);
  std::vector<std::string> names;
  for (auto& e : all) names.push_back(e.name);
  // There is no "." or ".." entry. This order also fixes the indexes used below: 1 is b.txt with
  // its 5 bytes, 2 is the read-only c.log, and 3 to 5 are the two links and the folder.
  EXPECT_EQ(names, (std::vector<std::string>{"A.txt", "b.txt", "c.log", "dangling", "link", "sub"}));
  EXPECT_EQ(all[1].size, 5u);
  EXPECT_TRUE(all[2].readOnly);
  EXPECT_TRUE(all[3].link);
  // A dangling link is still listed, but without a target it cannot count as a folder. The link to
  // sub sets both flags.
  EXPECT_FALSE(all[3].directory);
  EXPECT_TRUE(all[4].link);
  EXPECT_TRUE(all[4].directory);
  EXPECT_FALSE(all[5].link);
  EXPECT_TRUE(all[5].directory);

  std::vector<DirEntry> txt;
  ASSERT_EQ(findFiles("T:\\d\\*.TXT", txt), kOk);
  ASSERT_EQ(txt.size(), 2u);
  EXPECT_EQ(txt[0].name, "A.txt");
}

TEST_F(FsTest, FindFilesErrors) {
  mkdirs("empty");
  write("file", "");
  std::vector<DirEntry> out;
  // An existing folder with no match gives kFileNotFound; a parent that is missing or is a file
  // gives kPathNotFound.
  EXPECT_EQ(findFiles("T:\\empty\\*", out), kFileNotFound);
  EXPECT_EQ(findFiles("T:\\missing\\*", out), kPathNotFound);
  EXPECT_EQ(findFiles("T:\\file\\*", out), kPathNotFound);
  EXPECT_EQ(findFiles("T:\\empty\\", out), kFileNotFound);
  EXPECT_TRUE(out.empty());
}
