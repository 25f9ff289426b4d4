#include "plat/fs/ops.h"

#include <sys/stat.h>

#include <filesystem>

#include "fs_fixture.h"
#include "plat/fs/path.h"

using namespace plat::fs;
namespace sfs = std::filesystem;

TEST_F(FsTest, AttributesOfEntries) {
  mkdirs("dir");
  write("f", "abc");
  sfs::create_symlink(at("dir"), at("ln"));
  Attributes a;
  ASSERT_EQ(getAttributes("T:\\F", a), kOk);
  EXPECT_FALSE(a.directory);
  EXPECT_EQ(a.size, 3u);
  EXPECT_FALSE(a.readOnly);
  // Through a link, directory describes the target while link describes the entry itself, so both
  // are set.
  ASSERT_EQ(getAttributes("T:\\ln", a), kOk);
  EXPECT_TRUE(a.directory);
  EXPECT_TRUE(a.link);
  // A missing last name gives kFileNotFound; a missing folder before it gives kPathNotFound.
  EXPECT_EQ(getAttributes("T:\\nothing", a), kFileNotFound);
  EXPECT_EQ(getAttributes("T:\\nothing\\x", a), kPathNotFound);

  ASSERT_EQ(setReadOnly("T:\\f", true), kOk);
  ASSERT_EQ(getAttributes("T:\\f", a), kOk);
  EXPECT_TRUE(a.readOnly);
  ASSERT_EQ(setReadOnly("T:\\f", false), kOk);
  ASSERT_EQ(getAttributes("T:\\f", a), kOk);
  EXPECT_FALSE(a.readOnly);
}

TEST_F(FsTest, DirectoriesAreCreatedAndRemovedOneAtATime) {
  EXPECT_EQ(createDirectory("T:\\a"), kOk);
  EXPECT_TRUE(sfs::is_directory(at("a")));
  EXPECT_EQ(createDirectory("T:\\A"), kAlreadyExists);  // the same name in another case
  write("file", "");
  EXPECT_EQ(createDirectory("T:\\file"), kAlreadyExists);
  // Only the last name is created, so the missing parent x is an error and is not made on the way.
  EXPECT_EQ(createDirectory("T:\\x\\y"), kPathNotFound);

  write("a/inner", "");
  EXPECT_EQ(removeDirectory("T:\\a"), kDirNotEmpty);
  EXPECT_EQ(removeDirectory("T:\\file"), kDirectory);
  EXPECT_EQ(removeDirectory("T:\\none"), kFileNotFound);
  sfs::remove(at("a/inner"));
  EXPECT_EQ(removeDirectory("T:\\A"), kOk);
  EXPECT_FALSE(sfs::exists(at("a")));

  // A link to a folder is removed as the link.
  mkdirs("target/keep");
  sfs::create_directory_symlink(at("target"), at("dirlink"));
  EXPECT_EQ(removeDirectory("T:\\dirlink"), kOk);
  // symlink_status looks at the link itself; a plain exists() would also be false for a link left
  // behind with its target gone.
  EXPECT_FALSE(sfs::exists(sfs::symlink_status(at("dirlink"))));
  EXPECT_TRUE(sfs::exists(at("target/keep")));
}

TEST_F(FsTest, DeleteFileKeepsWindowsRules) {
  write("plain", "");
  write("ro", "");
  ::chmod(at("ro").c_str(), 0444);
  mkdirs("dir");
  write("target", "data");
  sfs::create_symlink(at("target"), at("link"));

  EXPECT_EQ(deleteFile("T:\\PLAIN"), kOk);
  EXPECT_FALSE(sfs::exists(at("plain")));
  // POSIX lets a 0444 file be unlinked when its folder is writable, so this refusal has to come
  // from deleteFile's own check.
  EXPECT_EQ(deleteFile("T:\\ro"), kAccessDenied);
  EXPECT_TRUE(sfs::exists(at("ro")));
  EXPECT_EQ(deleteFile("T:\\dir"), kAccessDenied);
  EXPECT_EQ(deleteFile("T:\\gone"), kFileNotFound);
  EXPECT_EQ(deleteFile("T:\\gone\\x"), kPathNotFound);
  EXPECT_EQ(deleteFile("T:\\link"), kOk);
  EXPECT_EQ(pwtest::readFile(at("target")), "data");
}

TEST_F(FsTest, CopyFileSemantics) {
  write("src", "content");
  ::chmod(at("src").c_str(), 0640);
  mkdirs("out");

  EXPECT_EQ(copyFile("T:\\SRC", "T:\\out\\copy", true), kOk);
  EXPECT_EQ(pwtest::readFile(at("out/copy")), "content");
  EXPECT_EQ(sfs::status(at("out/copy")).permissions(), sfs::perms(0640));

  write("src", "newer");
  // With true as the last argument an existing target is an error, and COPY counts as the existing
  // copy.
  EXPECT_EQ(copyFile("T:\\src", "T:\\out\\COPY", true), kFileExists);
  EXPECT_EQ(pwtest::readFile(at("out/copy")), "content");
  EXPECT_EQ(copyFile("T:\\src", "T:\\out\\COPY", false), kOk);
  EXPECT_EQ(pwtest::readFile(at("out/copy")), "newer");
  EXPECT_FALSE(sfs::exists(at("out/COPY")));  // the existing name was replaced, not a second one made

  ::chmod(at("out/copy").c_str(), 0444);
  EXPECT_EQ(copyFile("T:\\src", "T:\\out\\copy", false), kAccessDenied);
  EXPECT_EQ(copyFile("T:\\src", "T:\\missing\\copy", false), kPathNotFound);
  EXPECT_EQ(copyFile("T:\\nothing", "T:\\out\\x", false), kFileNotFound);
  EXPECT_EQ(copyFile("T:\\out", "T:\\x", false), kAccessDenied);  // a folder is no file

  // No temporary files are left behind.
  size_t count = 0;
  // Each name starting with a dot adds 1; directory_iterator itself leaves out "." and "..".
  for (auto& e : sfs::directory_iterator(at("out"))) count += e.path().filename().string()[0] == '.';
  EXPECT_EQ(count, 0u);
}

TEST_F(FsTest, MoveNeverReplaces) {
  write("a", "A");
  write("b", "B");
  mkdirs("d");
  EXPECT_EQ(moveFile("T:\\a", "T:\\B"), kAlreadyExists);
  EXPECT_EQ(pwtest::readFile(at("b")), "B");
  EXPECT_EQ(moveFile("T:\\a", "T:\\d\\moved"), kOk);
  EXPECT_EQ(pwtest::readFile(at("d/moved")), "A");
  EXPECT_EQ(moveFile("T:\\d", "T:\\e"), kOk);
  EXPECT_TRUE(sfs::exists(at("e/moved")));
  EXPECT_EQ(moveFile("T:\\nothing", "T:\\x"), kFileNotFound);
  EXPECT_EQ(moveFile("T:\\b", "T:\\no\\x"), kPathNotFound);
  // A change of letter case only renames.
  EXPECT_EQ(moveFile("T:\\b", "T:\\B"), kOk);
  // This pair needs a file system that tells case apart. The target name finds the source itself,
  // which must not count as an existing file.
  EXPECT_TRUE(sfs::exists(at("B")));
  EXPECT_FALSE(sfs::exists(at("b")));
}

TEST_F(FsTest, TemporaryNames) {
  std::string dir;
  ASSERT_EQ(tempPath(dir), kOk);
  EXPECT_EQ(dir.back(), '\\');
  EXPECT_EQ(dir.substr(1, 2), ":\\");

  std::string name;
  // The prefix is cut to three characters and the number to its low 16 bits: 0x1234A becomes 234A.
  ASSERT_EQ(tempFileName("T:\\", "abcdef", 0x1234A, name), kOk);
  EXPECT_EQ(name, "T:\\abc234A.TMP");
  EXPECT_FALSE(sfs::exists(at("abc234A.TMP")));  // a given number only builds the name

  std::string first, second;
  // With number 0 the call chooses the number itself and creates the empty file, so the second
  // call must come up with another name.
  ASSERT_EQ(tempFileName("T:\\", "", 0, first), kOk);
  ASSERT_EQ(tempFileName("T:\\", "", 0, second), kOk);
  EXPECT_NE(first, second);
  std::string posix;
  ASSERT_EQ(toPosix(first, posix), kOk);
  EXPECT_TRUE(sfs::is_regular_file(posix));
  EXPECT_EQ(sfs::file_size(posix), 0u);
  EXPECT_EQ(tempFileName("T:\\none", "", 0, name), kPathNotFound);
}
