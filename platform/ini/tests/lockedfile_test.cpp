/*
 * Checks reading and rewriting a file through readLockedFile and rewriteLockedFile on real files
 * in a temporary directory. The callback passed to a rewrite receives the current content, or
 * nullopt for a missing file, and returns the new content, or nullopt to change nothing. The tests
 * look at the result from outside as well, through stat and a count of directory entries, so a
 * stray helper file or a replaced inode shows up. The last test forks a child that gives up root,
 * because ownership needs two users.
 */
#include "plat/lockedfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <system_error>

#include "pwtest/require.h"
#include "pwtest/support.h"

namespace {

using plat::readLockedFile;
using plat::rewriteLockedFile;

class LockedFile : public ::testing::Test {
 protected:
  pwtest::TempDir dir{"plat_lockedfile"};
  // Initialised from dir, so it must stay declared after it.
  std::filesystem::path path = dir / "data.txt";

  size_t entries() const {
    size_t n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++n;
    return n;
  }
};

TEST_F(LockedFile, MissingFileIsNullAndChangeSeesThat) {
  EXPECT_EQ(readLockedFile(path), std::nullopt);
  // Starts with a value so that nullopt afterwards proves the callback ran and was given nullopt.
  std::optional<std::string> seen = "unset";
  rewriteLockedFile(path, [&](const std::optional<std::string>& current) {
    seen = current;
    return std::optional<std::string>("new");
  });
  EXPECT_EQ(seen, std::nullopt);
  EXPECT_EQ(readLockedFile(path), "new");
}

TEST_F(LockedFile, ExistingEmptyFileIsEmptyNotMissing) {
  pwtest::writeFile(path, "");
  // Starts as nullopt, the reverse of the test above: only a callback handed an empty string can
  // make the comparison below hold.
  std::optional<std::string> seen;
  rewriteLockedFile(path, [&](const std::optional<std::string>& current) {
    seen = current;
    return std::nullopt;
  });
  EXPECT_EQ(seen, std::string());
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(LockedFile, NoChangeOrAFailingChangeLeavesNoTrace) {
  rewriteLockedFile(path, [](const std::optional<std::string>&) { return std::nullopt; });
  EXPECT_THROW(rewriteLockedFile(path,
                                 [](const std::optional<std::string>&) -> std::optional<std::string> {
                                   throw std::runtime_error("refused");
                                 }),
               std::runtime_error);
  // Zero entries means that neither data.txt nor any helper file stays behind.
  EXPECT_EQ(entries(), 0u);

  pwtest::writeFile(path, "old");
  EXPECT_THROW(rewriteLockedFile(path,
                                 [](const std::optional<std::string>&) -> std::optional<std::string> {
                                   throw std::runtime_error("refused");
                                 }),
               std::runtime_error);
  EXPECT_EQ(pwtest::readFile(path), "old");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(LockedFile, NewFileGetsTheCreateMode) {
  plat::LockedFileOptions options;
  options.createMode = 0600;
  rewriteLockedFile(
      path, [](const std::optional<std::string>&) { return std::optional<std::string>("x"); }, options);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(LockedFile, FileSystemFailuresAreRaised) {
  std::filesystem::create_directory(dir / "folder");
  EXPECT_THROW(readLockedFile(dir / "folder"), std::system_error);
  auto any = [](const std::optional<std::string>&) { return std::optional<std::string>("x"); };
  EXPECT_THROW(rewriteLockedFile(dir / "nosuch" / "file", any), std::system_error);
}

// A file of somebody else that we may write but not own: it is rewritten in place so that its
// owner stays. Needs root to set the scene (a child drops to another user).
TEST_F(LockedFile, FileOfAnotherOwnerIsRewrittenInPlace) {
  PWTEST_REQUIRE(::geteuid() == 0, "needs root to act as two users");
  pwtest::writeFile(path, "old content that is longer");
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  // With the directory writable too, the child could create files beside the data, so only the
  // inode check below tells rewriting from replacing.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);

  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The group goes first, since after setuid the process no longer has the right to change it.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(3);
    try {
      // Keeps "old" and yields "old new", 7 bytes over 26, so a tail that was not cut off would
      // show.
      rewriteLockedFile(path, [](const std::optional<std::string>& current) {
        return std::optional<std::string>(current.value_or("?").substr(0, 3) + " new");
      });
    } catch (...) {
      _exit(2);
    }
    // _exit keeps the child from returning into the test runner and running the remaining tests a
    // second time.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(pwtest::readFile(path), "old new");
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_mode & 07777, 0666u);
  EXPECT_EQ(entries(), 1u);
}

}  // namespace
