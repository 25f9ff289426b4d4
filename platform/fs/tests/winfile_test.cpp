/*
 * Checks that files opened through WinFile follow Windows rules on a POSIX system: access and
 * share modes, creation, positions, byte-range locks and which kinds of entry may be opened. A
 * file is reached either by a name inside an opened HomeFolder or by a full Windows path through
 * openPath, and several tests expect the same answer from both. Share modes and locks belong to
 * the single open, so one process with two WinFile objects is enough to produce conflicts. They
 * last until close, which makes the order of opens and closes matter.
 */
#include "plat/fs/winfile.h"

#include <sys/stat.h>

#include <atomic>
#include <cctype>
#include <filesystem>
#include <future>
#include <thread>

#include "fs_fixture.h"
#include "plat/fs/home.h"

using namespace plat::fs;
using namespace std::chrono_literals;
namespace sfs = std::filesystem;

namespace {

// Gives each test a fresh home folder with an empty subfolder dir and data.txt holding ten bytes,
// where each digit equals its offset. The base SetUp has to run first, since it provides the
// temporary folder and drive T:, and the folder must exist before home is opened on it.
class WinFileTest : public FsTest {
 protected:
  void SetUp() override {
    FsTest::SetUp();
    mkdirs("home/dir");
    write("home/data.txt", "0123456789");
    ASSERT_EQ(home.open("T:\\home"), kOk);
  }
  // Takes its arguments in another order than WinFile::open, so that the disposition and the name
  // can be left out.
  Error open(WinFile& f, Access access, unsigned share, Disposition d = Disposition::OpenExisting,
             const std::string& name = "data.txt") {
    return f.open(home, name, access, d, share);
  }

  HomeFolder home;
};

}  // namespace

TEST_F(WinFileTest, ShareModesBetweenTwoOpens) {
  // Two opens agree only if each one's access is allowed by the other's share mode, so the check
  // runs in both directions. A first open that writes is refused a second one sharing only reads,
  // even though the first itself shares everything.
  struct Case {
    Access firstAccess;
    unsigned firstShare;
    Access secondAccess;
    unsigned secondShare;
    Error expected;
  };
  const Case cases[] = {
      {Access::Read, kRW, Access::Read, kRW, kOk},
      {Access::ReadWrite, kRW, Access::ReadWrite, kRW, kOk},  // two shared opens of the file agent
      {Access::Read, kShareRead, Access::Read, kShareRead, kOk},
      {Access::ReadWrite, kShareRead, Access::Read, kRW, kOk},
      {Access::ReadWrite, kShareNone, Access::Read, kRW, kSharingViolation},  // exclusive first
      {Access::Read, kRW, Access::ReadWrite, kShareNone, kSharingViolation},  // exclusive second
      {Access::Read, kShareNone, Access::Read, kRW, kSharingViolation},
      {Access::Read, kShareRead, Access::ReadWrite, kRW, kSharingViolation},         // first forbids writers
      {Access::ReadWrite, kShareRead, Access::Read, kShareRead, kSharingViolation},  // second forbids them
      {Access::Write, kRW, Access::Read, kShareRead, kSharingViolation},
      {Access::Write, kShareWrite, Access::Write, kShareWrite, kOk},
  };
  for (const Case& c : cases) {
    // The row number comes from the address of c, so c must stay a reference into the array and
    // not become a copy.
    SCOPED_TRACE(static_cast<int>(&c - cases));
    WinFile first, second;
    ASSERT_EQ(open(first, c.firstAccess, c.firstShare), kOk);
    EXPECT_EQ(open(second, c.secondAccess, c.secondShare), c.expected);
    EXPECT_EQ(second.isOpen(), c.expected == kOk);
    // Through another name of the same file as well.
    WinFile viaPath;
    // In the kOk rows second is still open, so this is a third open that has to agree with both.
    // The conflict is found by the file itself, not by the spelling of its path.
    EXPECT_EQ(viaPath.openPath("T:\\HOME\\DATA.TXT", c.secondAccess, Disposition::OpenExisting, c.secondShare),
              c.expected);
    second.close();
    viaPath.close();
    first.close();
    // With first closed the same request succeeds, which shows that the refusal came from first
    // alone and that close gives up its share mode.
    EXPECT_EQ(open(second, c.secondAccess, c.secondShare), kOk);
  }
}

TEST_F(WinFileTest, RefusedCreateLeavesTheFileAlone) {
  WinFile exclusive, other;
  ASSERT_EQ(open(exclusive, Access::ReadWrite, kShareNone), kOk);
  // CreateAlways empties an existing file, so the share check has to come before the truncation;
  // otherwise a refused open would already have destroyed the data.
  EXPECT_EQ(open(other, Access::ReadWrite, kRW, Disposition::CreateAlways), kSharingViolation);
  EXPECT_EQ(pwtest::readFile(at("home/data.txt")), "0123456789");
  exclusive.close();
  EXPECT_EQ(open(other, Access::ReadWrite, kShareNone, Disposition::CreateAlways), kOk);
  EXPECT_EQ(pwtest::readFile(at("home/data.txt")), "");
}

TEST_F(WinFileTest, OpenFollowsWindowsRules) {
  // The same object goes through a series of refused opens and must stay closed after them, ready
  // for the next try.
  WinFile f;
  EXPECT_EQ(open(f, Access::Read, kRW, Disposition::OpenExisting, "none.txt"), kFileNotFound);
  EXPECT_EQ(open(f, Access::Read, kRW, Disposition::OpenExisting, "none\\x.txt"), kPathNotFound);
  EXPECT_EQ(open(f, Access::ReadWrite, kRW, Disposition::CreateNew), kFileExists);
  EXPECT_EQ(open(f, Access::Read, kRW, Disposition::OpenExisting, "dir"), kAccessDenied);
  EXPECT_EQ(open(f, Access::Read, kRW, Disposition::OpenExisting, "."), kAccessDenied);
  // This path would lead back to data.txt, yet stepping out of the home folder with ".." is
  // refused by itself.
  EXPECT_EQ(open(f, Access::Read, kRW, Disposition::OpenExisting, "..\\home\\data.txt"), kInvalidName);
  EXPECT_EQ(open(f, Access::Read, kRW, Disposition::OpenExisting, "CON"), kInvalidName);
  EXPECT_EQ(open(f, Access::ReadWrite, kRW, Disposition::OpenAlways, "C:\\x"), kInvalidName);
  // Links are followed inside the home folder only, also to make a file.
  write("outside.txt", "secret");
  sfs::create_symlink("../outside.txt", at("home/out"));
  sfs::create_symlink("dir/made.txt", at("home/dangling"));
  EXPECT_EQ(open(f, Access::Read, kRW, Disposition::OpenExisting, "out"), kInvalidName);
  // CreateAlways would have emptied the target, so the unchanged content of outside.txt shows that
  // the link was refused before anything was opened for writing.
  EXPECT_EQ(open(f, Access::ReadWrite, kRW, Disposition::CreateAlways, "OUT"), kInvalidName);
  EXPECT_EQ(pwtest::readFile(at("outside.txt")), "secret");
  EXPECT_FALSE(f.isOpen());
  // The link's target does not exist yet, so CreateNew succeeds and makes the file at the target,
  // dir/made.txt, leaving the link in place.
  ASSERT_EQ(open(f, Access::ReadWrite, kRW, Disposition::CreateNew, "dangling"), kOk);
  EXPECT_TRUE(sfs::is_regular_file(sfs::symlink_status(at("home/dir/made.txt"))));
  f.close();
  // Removed so that the count of entries in dir below sees only New.txt.
  sfs::remove(at("home/dir/made.txt"));

  ASSERT_EQ(open(f, Access::ReadWrite, kRW, Disposition::OpenAlways, "DIR\\New.txt"), kOk);
  EXPECT_TRUE(sfs::exists(at("home/dir/New.txt")));
  f.close();
  ASSERT_EQ(open(f, Access::ReadWrite, kRW, Disposition::OpenAlways, "dir\\new.TXT"), kOk);  // the same file
  f.close();
  EXPECT_EQ(std::distance(sfs::directory_iterator(at("home/dir")), sfs::directory_iterator()), 1);

  ::chmod(at("home/data.txt").c_str(), 0444);
  EXPECT_EQ(open(f, Access::ReadWrite, kRW), kAccessDenied);
  // Read access alone would be granted, but CreateAlways empties the file and therefore needs it
  // to be writable.
  EXPECT_EQ(open(f, Access::Read, kRW, Disposition::CreateAlways), kAccessDenied);
  EXPECT_EQ(open(f, Access::Read, kRW), kOk);
}

TEST_F(WinFileTest, PositionReadAndWrite) {
  WinFile f;
  ASSERT_EQ(open(f, Access::ReadWrite, kRW), kOk);
  char buf[32];
  std::size_t got = 0, written = 0;
  std::uint64_t pos = 0;
  // Four back from the end of ten bytes is offset 6, so the read returns only four of the 32 bytes
  // asked for. Reading again at the end is kOk with a count of 0, not an error.
  ASSERT_EQ(f.seek(-4, SeekOrigin::End, &pos), kOk);
  EXPECT_EQ(pos, 6u);
  ASSERT_EQ(f.read(buf, sizeof buf, got), kOk);
  EXPECT_EQ(std::string(buf, got), "6789");
  ASSERT_EQ(f.read(buf, sizeof buf, got), kOk);
  EXPECT_EQ(got, 0u);
  // The target would be 10 - 11 = -1; a position before the start is refused whichever origin it
  // is counted from.
  EXPECT_EQ(f.seek(-11, SeekOrigin::End), kNegativeSeek);
  EXPECT_EQ(f.seek(-1, SeekOrigin::Begin), kNegativeSeek);
  ASSERT_EQ(f.seek(2, SeekOrigin::Begin), kOk);
  ASSERT_EQ(f.seek(1, SeekOrigin::Current, &pos), kOk);
  EXPECT_EQ(pos, 3u);
  ASSERT_EQ(f.write("ab", 2, written), kOk);
  EXPECT_EQ(written, 2u);
  // Seeking past the end does not change the file; the write at offset 12 does. The size becomes
  // 13, and the gap at offsets 10 and 11 reads as zero bytes.
  ASSERT_EQ(f.seek(12, SeekOrigin::Begin), kOk);  // past the end
  ASSERT_EQ(f.write("z", 1, written), kOk);
  std::uint64_t size = 0;
  ASSERT_EQ(f.size(size), kOk);
  EXPECT_EQ(size, 13u);
  // The length is given because the expected text contains zero bytes, at which a plain C string
  // would end.
  EXPECT_EQ(pwtest::readFile(at("home/data.txt")), std::string("012ab56789\0\0z", 13));

  WinFile reader, writer;
  ASSERT_EQ(open(reader, Access::Read, kRW), kOk);
  EXPECT_EQ(reader.write("x", 1, written), kAccessDenied);
  ASSERT_EQ(open(writer, Access::Write, kRW), kOk);
  EXPECT_EQ(writer.read(buf, 1, got), kAccessDenied);
}

TEST_F(WinFileTest, ByteRangeLocksExcludeOtherOpensOfOneProcess) {
  WinFile a, b;
  ASSERT_EQ(open(a, Access::ReadWrite, kRW), kOk);
  ASSERT_EQ(open(b, Access::ReadWrite, kRW), kOk);
  // Holds bytes 10 to 29. The refused ranges each share at least one byte with it: 0 to 10 touches
  // byte 10, and 29 onwards touches byte 29. Locks kept per process, as with classic fcntl, would
  // not conflict here.
  ASSERT_EQ(a.lock(10, 20), kOk);
  EXPECT_EQ(b.lock(15, 5, LockWait::FailImmediately), kLockViolation);
  EXPECT_EQ(b.lock(0, 11, LockWait::FailImmediately), kLockViolation);
  EXPECT_EQ(b.lock(29, 100, LockWait::FailImmediately), kLockViolation);
  EXPECT_EQ(b.lock(30, 5, LockWait::FailImmediately), kOk);  // beside it, past the end
  EXPECT_EQ(b.lock(0, 10, LockWait::FailImmediately), kOk);
  EXPECT_EQ(b.lock(12, 0, LockWait::FailImmediately), kOk);  // nothing to lock
  EXPECT_EQ(a.lock(0, 1, LockWait::FailImmediately), kLockViolation);
  // After these two unlocks only a's range stands in the way of the waiting lock below.
  ASSERT_EQ(b.unlock(30, 5), kOk);
  ASSERT_EQ(b.unlock(0, 10), kOk);

  // A waiting lock goes through once the holder lets go.
  std::atomic<bool> started{false}, locked{false};
  std::thread waiter([&] {
    started = true;
    if (b.lock(0, 100) == kOk) locked = true;
  });
  ASSERT_TRUE(pwtest::waitUntil([&] { return started.load(); }));
  // started only tells that the thread runs, not that it has reached the lock, so it gets a moment
  // before the check that it is still waiting.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(locked.load());
  ASSERT_EQ(a.unlock(10, 20), kOk);
  EXPECT_TRUE(pwtest::waitUntil([&] { return locked.load(); }));
  // The thread uses b and the local flags by reference, so it has to end before b is closed and
  // the test returns.
  waiter.join();

  // Closing a file lets its locks go.
  EXPECT_EQ(a.lock(50, 1, LockWait::FailImmediately), kLockViolation);
  b.close();
  EXPECT_EQ(a.lock(50, 1, LockWait::FailImmediately), kOk);
  // The start is 2^64 - 6, so adding the length of 10 goes past the largest 64-bit offset; the
  // range is refused instead of wrapping round to a small one.
  EXPECT_EQ(a.lock(~0ull - 5, 10), kInvalidParameter);
}

TEST_F(WinFileTest, ReadersLockAgainstWriters) {
  WinFile reader, reader2, writer;
  ASSERT_EQ(open(reader, Access::Read, kRW), kOk);
  ASSERT_EQ(open(reader2, Access::Read, kRW), kOk);
  ASSERT_EQ(open(writer, Access::ReadWrite, kRW), kOk);
  // A read-only open takes a shared lock: other read-only opens may overlap it, a writing open may
  // not. The writer's own lock shuts out both kinds.
  ASSERT_EQ(reader.lock(0, 10), kOk);
  EXPECT_EQ(writer.lock(5, 1, LockWait::FailImmediately), kLockViolation);
  EXPECT_EQ(reader2.lock(5, 1, LockWait::FailImmediately), kOk);
  ASSERT_EQ(reader.unlock(0, 10), kOk);
  ASSERT_EQ(reader2.unlock(5, 1), kOk);
  // This lock waits by default, so both readers must have unlocked first or the test would hang
  // here.
  ASSERT_EQ(writer.lock(0, 10), kOk);
  EXPECT_EQ(reader.lock(5, 1, LockWait::FailImmediately), kLockViolation);
}

TEST_F(WinFileTest, OpensNeverBlockOnAFifoAndOpenDiskFilesOnly) {
  // A plain open of a FIFO waits until the other end is opened too, and nobody opens it here.
  ASSERT_EQ(::mkfifo(at("home/fifo").c_str(), 0600), 0);
  struct Case {
    Access access;
    Disposition disposition;
  };
  const Case cases[] = {
      {Access::Read, Disposition::OpenExisting},
      {Access::Write, Disposition::OpenExisting},
      {Access::ReadWrite, Disposition::OpenAlways},
      {Access::Write, Disposition::CreateAlways},
  };
  for (const Case& c : cases) {
    for (bool viaPath : {false, true}) {
      // Run apart, so that an open that blocks fails the test instead of hanging it.
      auto result = std::make_shared<std::promise<Error>>();
      std::future<Error> done = result->get_future();
      // The row, the flag and the shared promise are copied into the thread, because a blocked
      // open would outlive this pass of the loop. A future taken from a promise does not wait in
      // its destructor, as one from std::async would.
      std::thread([this, c, viaPath, result] {
        WinFile f;
        result->set_value(viaPath ? f.openPath("T:\\home\\FIFO", c.access, c.disposition, kRW)
                                  : f.open(home, "FIFO", c.access, c.disposition, kRW));
      }).detach();
      // This has to stop the test on a timeout, since get() below would wait without limit.
      ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
      EXPECT_EQ(done.get(), kInvalidName);
    }
  }
  WinFile device;
  EXPECT_EQ(device.openPath("Z:\\dev\\null", Access::ReadWrite, Disposition::OpenExisting, kRW), kInvalidName);
}

TEST_F(WinFileTest, APathAsWrittenOpensAsTheSamePathInAnotherCase) {
  // A path found as written is opened on what the look-up saw of it; one in another case is looked
  // for name by name. Both must judge the entry alike.
  write("home/ro.txt", "x");
  ::chmod(at("home/ro.txt").c_str(), 0400);
  sfs::create_symlink("data.txt", at("home/tofile"));
  sfs::create_symlink("dir", at("home/todir"));
  struct Case {
    const char* name;
    Access access;
    Disposition disposition;
    Error expected;
  };
  const Case cases[] = {
      {"data.txt", Access::Read, Disposition::OpenExisting, kOk},
      {"data.txt", Access::ReadWrite, Disposition::OpenExisting, kOk},
      {"data.txt", Access::Write, Disposition::CreateNew, kFileExists},
      {"dir", Access::Read, Disposition::OpenExisting, kAccessDenied},
      {"ro.txt", Access::Read, Disposition::OpenExisting, kOk},
      {"ro.txt", Access::Write, Disposition::OpenExisting, kAccessDenied},
      {"ro.txt", Access::Read, Disposition::TruncateExisting, kAccessDenied},
      {"tofile", Access::Read, Disposition::OpenExisting, kOk},  // a link is followed
      {"tofile", Access::Write, Disposition::CreateNew, kFileExists},
      {"todir", Access::Read, Disposition::OpenExisting, kAccessDenied},
      {"missing.txt", Access::Read, Disposition::OpenExisting, kFileNotFound},
  };
  for (const Case& c : cases) {
    const std::string written = std::string("T:\\home\\") + c.name;
    std::string other = written;
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& ch : other) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (const std::string& path : {written, other}) {
      WinFile f;
      EXPECT_EQ(f.openPath(path, c.access, c.disposition, kRW), c.expected) << path;
      if (c.expected != kOk) continue;
      char byte = 0;
      std::size_t got = 0;
      // A write-only open cannot read. For the others, one byte shows that the open reached a file
      // with content; data.txt and ro.txt both hold at least one.
      if (c.access != Access::Write) {
        ASSERT_EQ(f.read(&byte, 1, got), kOk) << path;
        EXPECT_EQ(got, 1u) << path;
      }
    }
  }
}
