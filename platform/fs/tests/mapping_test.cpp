/*
 * Checks memory mappings of files and of named shared memory, and the views that make parts of
 * them accessible. A file or a name gives a FileMapping, which sets the size and the allowed
 * access, and a MappedView then maps a range of it. Views are compared with each other, with the
 * file and with a second process to show that they share one memory. The lifetime tests close
 * these objects in turn, because the file or the named memory stays held while a mapping or a view
 * remains.
 */
#include "plat/fs/mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "fs_fixture.h"
#include "plat/fs/home.h"
#include "plat/fs/winfile.h"

using namespace plat::fs;
namespace sfs = std::filesystem;

namespace {

// View offsets have to be multiples of this unit, so the tests count positions in it.
constexpr std::uint64_t kUnit = kAllocationGranularity;

class MappingTest : public FsTest {
 protected:
  void SetUp() override {
    FsTest::SetUp();
    mkdirs("home");
    ASSERT_EQ(home.open("T:\\home"), kOk);
  }
  // A file of n bytes, byte i being i % 251.
  void makeFile(const std::string& name, std::size_t n) {
    // The period 251 does not divide the unit: 65536 % 251 is 25, so the second unit starts with
    // 25 where the first starts with 0. A view mapped at the wrong unit therefore shows wrong
    // bytes.
    std::string bytes(n, '\0');
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i % 251);
    write("home/" + name, bytes);
  }
  std::uint64_t fileSize(const std::string& name) { return sfs::file_size(at("home/" + name)); }
  // A unique name per test run, so that runs side by side do not meet in /dev/shm.
  std::string memoryName(const std::string& base) { return base + "." + std::to_string(::getpid()); }

  HomeFolder home;
};

}  // namespace

TEST(Granularity, IsTheWindowsValue) { EXPECT_EQ(allocationGranularity(), 65536u); }

TEST_F(MappingTest, ViewsCrossingAGranularityBoundaryShareTheMemory) {
  // The extra 100 bytes make the file end inside a unit, which the view to the end further down
  // depends on.
  makeFile("m.dat", 3 * kUnit + 100);
  WinFile file;
  ASSERT_EQ(file.open(home, "m.dat", Access::ReadWrite, Disposition::OpenExisting, kRW), kOk);
  FileMapping mapping;
  ASSERT_EQ(mapping.create(file, Protection::ReadWrite, 0), kOk);
  EXPECT_EQ(mapping.size(), 3 * kUnit + 100);

  // Two windows of two units each, overlapping in the second unit, as two connections map them.
  MappedView low, high;
  ASSERT_EQ(low.map(mapping, Protection::ReadWrite, 0, 2 * kUnit), kOk);
  ASSERT_EQ(high.map(mapping, Protection::ReadWrite, kUnit, 2 * kUnit), kOk);
  EXPECT_EQ(high.offset(), kUnit);
  // Byte 7 of high is byte kUnit + 7 of the file, so both lines expect the same value, (25 + 7) %
  // 251 = 32.
  EXPECT_EQ(low.data()[kUnit + 7], (kUnit + 7) % 251);
  EXPECT_EQ(high.data()[7], (kUnit + 7) % 251);

  // A write across the boundary at 64 KiB through one view is seen at once through the other.
  std::memcpy(low.data() + kUnit - 5, "0123456789", 10);
  // Five of the ten digits fit before the boundary, so "5" is the first byte of high.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(high.data()), 5), "56789");
  // This is file byte 3 * kUnit - 3. The count of 3 writes "abc" alone, up to the exact end of the
  // view.
  std::memcpy(high.data() + 2 * kUnit - 3, "abcdef", 3);
  std::memcpy(high.data(), "AB", 2);
  // "AB" has replaced the "56" at the boundary, so low sees its own five digits followed by the
  // bytes written through high.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(low.data()) + kUnit - 5, 7), "01234AB");

  // A second mapping of its own (a second alias user) and the file itself see the same bytes.
  WinFile file2;
  ASSERT_EQ(file2.open(home, "M.DAT", Access::Read, Disposition::OpenExisting, kRW), kOk);
  FileMapping mapping2;
  ASSERT_EQ(mapping2.create(file2, Protection::ReadOnly, 0), kOk);
  MappedView last;
  // Length 0 maps up to the end of the mapping: 3 * kUnit + 100 less the offset 2 * kUnit leaves
  // kUnit + 100.
  ASSERT_EQ(last.map(mapping2, Protection::ReadOnly, 2 * kUnit, 0), kOk);
  EXPECT_EQ(last.length(), kUnit + 100);
  // Offset kUnit - 3 in this view is file byte 3 * kUnit - 3, where high wrote "abc".
  EXPECT_EQ(last.data()[kUnit - 3], 'a');
  EXPECT_EQ(last.data()[kUnit - 1], 'c');
  low.unmap();
  high.unmap();
  std::string bytes = pwtest::readFile(at("home/m.dat"));
  EXPECT_EQ(bytes.substr(kUnit - 5, 7), "01234AB");
  EXPECT_EQ(bytes.substr(3 * kUnit - 3, 3), "abc");
}

TEST_F(MappingTest, FilesGrowToTheConfiguredSizeAndNeverShrink) {
  struct Case {
    std::uint64_t fileSize;
    std::uint64_t configured;
    Protection protection;
    Error expected;
    std::uint64_t mappedSize;
    std::uint64_t fileSizeAfter;
  };
  // A configured size of 0 takes the size of the file, which fails for an empty one. A larger size
  // extends the file, so it needs a writable mapping: 100 to 200 bytes is refused read-only. A
  // smaller size limits the mapping and leaves the file alone.
  const Case cases[] = {
      {100, 0, Protection::ReadWrite, kOk, 100, 100},
      {100, 0, Protection::ReadOnly, kOk, 100, 100},
      {100, 3 * kUnit, Protection::ReadWrite, kOk, 3 * kUnit, 3 * kUnit},  // grown
      {3 * kUnit, 100, Protection::ReadWrite, kOk, 100, 3 * kUnit},        // never shrunk
      {3 * kUnit, 100, Protection::ReadOnly, kOk, 100, 3 * kUnit},
      {100, 200, Protection::ReadOnly, kAccessDenied, 0, 100},  // would map past the end
      {0, 0, Protection::ReadWrite, kFileInvalid, 0, 0},
      {0, 50, Protection::ReadWrite, kOk, 50, 50},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(i);
    std::string name = "g" + std::to_string(i++);
    makeFile(name, c.fileSize);
    WinFile file;
    Access access = c.protection == Protection::ReadOnly ? Access::Read : Access::ReadWrite;
    ASSERT_EQ(file.open(home, name, access, Disposition::OpenAlways, kRW), kOk);
    FileMapping mapping;
    EXPECT_EQ(mapping.create(file, c.protection, c.configured), c.expected);
    // After a failed create the size must be 0, with nothing left of the attempt.
    EXPECT_EQ(mapping.size(), c.mappedSize);
    EXPECT_EQ(fileSize(name), c.fileSizeAfter);
    if (c.expected == kOk) {
      MappedView view;
      ASSERT_EQ(view.map(mapping, c.protection, 0, 0), kOk);
      EXPECT_EQ(view.length(), c.mappedSize);
      // Grown bytes read as zeros; the old bytes stay.
      EXPECT_EQ(view.data()[c.mappedSize - 1], c.mappedSize <= c.fileSize ? (c.mappedSize - 1) % 251 : 0);
    }
  }
}

TEST_F(MappingTest, ViewsStayInsideTheMappingAndTheFile) {
  makeFile("v.dat", 2 * kUnit + 10);
  WinFile file;
  ASSERT_EQ(file.open(home, "v.dat", Access::ReadWrite, Disposition::OpenExisting, kRW), kOk);
  FileMapping mapping;
  ASSERT_EQ(mapping.create(file, Protection::ReadOnly, 0), kOk);
  MappedView view;
  // 4096 is a usual page size, which mmap itself could accept, but the Windows rule asks for a
  // multiple of 64 KiB.
  EXPECT_EQ(view.map(mapping, Protection::ReadOnly, 4096, 10), kMappedAlignment);
  // Ten bytes remain after 2 * kUnit, so a length of 11 goes one byte past the end.
  EXPECT_EQ(view.map(mapping, Protection::ReadOnly, 2 * kUnit, 11), kInvalidParameter);
  EXPECT_EQ(view.map(mapping, Protection::ReadOnly, 3 * kUnit, 0), kInvalidParameter);
  // The file is open for writing, but a view may not have more access than its mapping, which is
  // read-only.
  EXPECT_EQ(view.map(mapping, Protection::ReadWrite, 0, 10), kAccessDenied);
  EXPECT_FALSE(view.isMapped());
  ASSERT_EQ(view.map(mapping, Protection::ReadOnly, 2 * kUnit, 10), kOk);

  // Cut short behind the mapping's back: a view past the new end is refused, not faulted on.
  ASSERT_EQ(::truncate(at("home/v.dat").c_str(), kUnit), 0);
  MappedView late;
  // The mapping still has its old size, so the range passes that check, and the file's present
  // size must be looked at again. Touching a page wholly past the end of a file raises SIGBUS.
  EXPECT_EQ(late.map(mapping, Protection::ReadOnly, kUnit, 10), kFileInvalid);
  EXPECT_EQ(late.map(mapping, Protection::ReadOnly, 0, 100), kOk);

  WinFile writeOnly;
  ASSERT_EQ(writeOnly.open(home, "v.dat", Access::Write, Disposition::OpenExisting, kRW), kOk);
  FileMapping refused;
  // A mapping has to read its pages, so even a read-only one needs a file opened with read access.
  EXPECT_EQ(refused.create(writeOnly, Protection::ReadOnly, 0), kAccessDenied);
  WinFile readOnly;
  ASSERT_EQ(readOnly.open(home, "v.dat", Access::Read, Disposition::OpenExisting, kRW), kOk);
  EXPECT_EQ(refused.create(readOnly, Protection::ReadWrite, 0), kAccessDenied);
}

TEST_F(MappingTest, AMappedFileKeepsItsShareModeAndIsNeverEmptied) {
  makeFile("k.dat", 1000);
  // Declared outside the block so that it outlives the WinFile it is created from.
  FileMapping mapping;
  {
    WinFile file;
    ASSERT_EQ(file.open(home, "k.dat", Access::ReadWrite, Disposition::OpenExisting, kRW), kOk);
    ASSERT_EQ(mapping.create(file, Protection::ReadWrite, 0), kOk);
  }
  // The file is closed; the mapping still holds it.
  WinFile other;
  EXPECT_EQ(other.open(home, "k.dat", Access::Read, Disposition::OpenExisting, kShareNone), kSharingViolation);
  // The share mode kRW would permit this open, so the mapping alone is the reason for the refusal.
  // Emptying the file would take the pages away from under it.
  EXPECT_EQ(other.open(home, "k.dat", Access::ReadWrite, Disposition::CreateAlways, kRW), kUserMappedFile);
  EXPECT_EQ(other.open(home, "k.dat", Access::ReadWrite, Disposition::TruncateExisting, kRW), kUserMappedFile);
  EXPECT_EQ(home.deleteFile("k.dat"), kSharingViolation);
  EXPECT_EQ(fileSize("k.dat"), 1000u);

  MappedView view;
  ASSERT_EQ(view.map(mapping, Protection::ReadWrite, 0, 0), kOk);
  mapping.close();
  view.data()[0] = 'x';  // the view keeps the memory
  // With the mapping closed, the view by itself must still keep the file from being emptied.
  EXPECT_EQ(other.open(home, "k.dat", Access::ReadWrite, Disposition::CreateAlways, kRW), kUserMappedFile);
  view.unmap();
  // Opening with kShareNone works only if the unmapped view was the last holder and the old share
  // mode is gone too.
  ASSERT_EQ(other.open(home, "k.dat", Access::ReadWrite, Disposition::CreateAlways, kShareNone), kOk);
  EXPECT_EQ(fileSize("k.dat"), 0u);
}

TEST_F(MappingTest, NamedMemoryIsSharedByName) {
  std::string name = memoryName("shared");
  // On Linux shm_open keeps its objects under /dev/shm, so the memory can be inspected there as a
  // file.
  sfs::path object = "/dev/shm/pw-map." + name;
  {
    FileMapping first, second;
    ASSERT_EQ(first.createMemory(name, Protection::ReadWrite, 3 * kUnit), kOk);
    ASSERT_EQ(second.createMemory(name, Protection::ReadWrite, kUnit), kOk);  // smaller: not shrunk
    // The second mapping covers the one unit it asked for, while the object keeps the three units
    // of the first.
    EXPECT_EQ(second.size(), kUnit);
    EXPECT_EQ(sfs::file_size(object), 3 * kUnit);
    EXPECT_EQ(sfs::status(object).permissions(), sfs::perms::owner_read | sfs::perms::owner_write);

    MappedView a, b;
    ASSERT_EQ(a.map(first, Protection::ReadWrite, kUnit, 2 * kUnit), kOk);
    ASSERT_EQ(b.map(second, Protection::ReadOnly, 0, 0), kOk);
    EXPECT_EQ(a.data()[0], 0);  // new memory is zeroed
    a.data()[kUnit - 2] = 'q';  // byte 2 * kUnit - 2 of the memory
    // Maps b anew, this time over all of first: the byte at 2 * kUnit - 2 lies beyond the single
    // unit that second covers.
    ASSERT_EQ(b.map(first, Protection::ReadOnly, 0, 0), kOk);
    EXPECT_EQ(b.data()[2 * kUnit - 2], 'q');

    // Another program of the same user opens the same memory by its name.
    pid_t child = ::fork();
    // The child uses plain POSIX calls and leaves through _exit, so the destructors and the test
    // framework's shutdown do not run a second time in the copied process.
    if (child == 0) {
      int fd = ::shm_open(("/pw-map." + name).c_str(), O_RDWR, 0);
      void* p = fd < 0 ? MAP_FAILED : ::mmap(nullptr, kUnit, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      // The child maps the first unit, where byte kUnit - 2 is still zero; the 'q' lies one unit
      // further on.
      bool ok = p != MAP_FAILED && static_cast<unsigned char*>(p)[kUnit - 2] == 0;
      if (ok) static_cast<unsigned char*>(p)[1] = 'c';
      ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    // Waiting for the child also ensures that its write to byte 1 is done before b is read.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(b.data()[1], 'c');

    first.close();
    second.close();
    EXPECT_TRUE(sfs::exists(object));  // views still use it
  }
  // The views went out of scope at the end of the block, and the name disappears with the last
  // user.
  EXPECT_FALSE(sfs::exists(object));

  FileMapping bad;
  // Memory has no existing file to take a size from, so 0 is an error here.
  EXPECT_EQ(bad.createMemory(name, Protection::ReadWrite, 0), kInvalidParameter);
  EXPECT_EQ(bad.createMemory("", Protection::ReadWrite, 10), kInvalidName);
  // The name becomes part of an object name, so separators of either kind are refused.
  EXPECT_EQ(bad.createMemory("a/b", Protection::ReadWrite, 10), kInvalidName);
  EXPECT_EQ(bad.createMemory("a\\b", Protection::ReadWrite, 10), kInvalidName);
  EXPECT_FALSE(bad.isOpen());
}
