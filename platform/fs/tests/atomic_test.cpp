/*
 * Checks that a replacement written through an atomic file stays unseen until commit, and that
 * links are copied and paths resolved to their POSIX form. Names go in as Windows paths on drive
 * T:, and the results are mostly read back from the POSIX side through at(), so the layer is not
 * asked to confirm its own work.
 */
#include "plat/fs/atomic.h"

#include <sys/stat.h>

#include <filesystem>

#include "fs_fixture.h"
#include "plat/fs/ops.h"
#include "plat/fs/path.h"

using namespace plat::fs;
namespace sfs = std::filesystem;

TEST_F(FsTest, AtomicFileReplacesOnlyOnCommit) {
  write("target", "old");
  ::chmod(at("target").c_str(), 0640);
  {
    AtomicFile f;
    ASSERT_EQ(f.create("T:\\TARGET"), kOk);
    ASSERT_EQ(f.write("new", 3), kOk);
    EXPECT_EQ(pwtest::readFile(at("target")), "old");  // not before the commit
  }                                                    // dropped without commit
  EXPECT_EQ(pwtest::readFile(at("target")), "old");

  AtomicFile f;
  ASSERT_EQ(f.create("T:\\target"), kOk);
  ASSERT_EQ(f.write("new", 3), kOk);
  ASSERT_EQ(f.commit(), kOk);
  EXPECT_EQ(pwtest::readFile(at("target")), "new");
  // The mode 0640 was set on the old file, so the replacement has to take it over instead of
  // getting a default mode.
  EXPECT_EQ(sfs::status(at("target")).permissions(), sfs::perms(0640));
  // A count of one shows that neither the dropped write nor the committed one left a temporary
  // file beside the target.
  EXPECT_EQ(std::distance(sfs::directory_iterator(tmp.path()), sfs::directory_iterator()), 1);

  AtomicFile g;
  EXPECT_EQ(g.create("T:\\missing\\x"), kPathNotFound);
  ::chmod(at("target").c_str(), 0444);
  EXPECT_EQ(g.create("T:\\target"), kAccessDenied);
}

TEST_F(FsTest, CopyLinkAndCanonicalPaths) {
  mkdirs("real/sub");
  sfs::create_directory_symlink("real", at("link"));
  EXPECT_EQ(copyLink("T:\\link", "T:\\copy"), kOk);
  EXPECT_EQ(sfs::read_symlink(at("copy")), "real");
  EXPECT_EQ(copyLink("T:\\link", "T:\\copy"), kFileExists);
  EXPECT_EQ(copyLink("T:\\real", "T:\\other"), kInvalidParameter);  // not a link

  std::string a, b;
  // LINK is found in spite of its case and followed to real. The last two names do not exist, so
  // they are appended as given.
  ASSERT_EQ(canonicalPosix("T:\\LINK\\sub\\new\\deeper", a), kOk);
  ASSERT_EQ(canonicalPosix("T:\\real", b), kOk);
  EXPECT_EQ(a, b + "/sub/new/deeper");
}
