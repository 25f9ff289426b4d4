// PwFile's memory-mapped aliases, through PwFile as a process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "PwFileFixture.h"
#include "pw/Encode.h"
#include "pwtest/agent.h"
#include "pwtest/support.h"

using namespace std::chrono_literals;

using namespace pwfiletest;

namespace {

// These tests start PwFile with settings that define mapped aliases, send requests over one or two
// connections and compare the replies. They also look from outside, in /proc, at which descriptors
// and mappings the process holds for a file, to see when it opens, maps, remaps and releases. A
// window alias maps up to two units of this size, starting at the unit that holds the requested
// offset; a whole alias maps everything at once. Each connection opens an alias for itself and has
// its own window, while the open file behind it is shared until the last user leaves.
constexpr std::size_t kUnit = 65536;

// What of a file the agent holds: open descriptors and mapped ranges (offset, length).
using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
struct Held {
  int Descriptors = 0;
  Ranges Maps;  // sorted
};

Held HeldBy(int Pid, const fs::path& File) {
  Held held;
  // /proc shows resolved paths, so a temporary folder reached through a symbolic link would not
  // match without this.
  std::string target = fs::weakly_canonical(File).string();
  std::error_code ec;
  // With the error code, a folder that cannot be opened gives an empty listing instead of an
  // exception.
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(Pid) + "/fd", ec)) {
    // A descriptor may be closed between the listing and this read; the link then reads as an
    // empty path and is not counted.
    std::error_code lec;
    if (fs::read_symlink(fd.path(), lec).string() == target) ++held.Descriptors;
  }
  std::ifstream maps("/proc/" + std::to_string(Pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    // The path is the last field of a maps line, so comparing the end of the line picks the
    // mappings of this file.
    if (line.size() < target.size() || line.compare(line.size() - target.size(), target.size(), target) != 0) continue;
    std::uint64_t start = 0, end = 0, offset = 0;
    // Takes the address range, skips the permissions and reads the file offset, all in hex. The
    // addresses serve just for the length.
    std::sscanf(line.c_str(), "%lx-%lx %*s %lx", &start, &end, &offset);
    held.Maps.emplace_back(offset, end - start);
  }
  // The kernel lists mappings by address, which varies from run to run; sorted by offset they can
  // be compared with a fixed list.
  std::sort(held.Maps.begin(), held.Maps.end());
  return held;
}

class PwFileMapped : public PwFile {
 protected:
  void SetUp() override {
    // The process id keeps test runs at the same time from sharing one memory object, since its
    // name is visible to the whole system.
    memory = "shm" + std::to_string(::getpid());
    // Set before Start, which writes these files into the home folder before it launches the
    // agent. The 100 bytes beyond three units give m.dat a short last window.
    Files = {{"m.dat", Pattern(3 * kUnit + 100)}, {"hundred.dat", std::string(100, 'h')},
             {"w100.dat", std::string(100, 'w')}, {"all.dat", Pattern(3 * kUnit)},
             {"small.dat", "0123456789"},         {"keep.dat", std::string(1000, 'k')}};
    // The first section lists the aliases and each then has a section of its own. Without a
    // ReadOnly line an alias is read only, as "ro" shows.
    Start(
        "[Memory Mapped File Aliases]\nm=window\nro=read only\nw100=writable\nall=whole\ngrow=grows\n"
        "keep=kept\nnosize=memory without size\n" +
        memory +
        "=memory\n"
        "[m]\nFileName=m.dat\nReadOnly=0\n"
        "[ro]\nFileName=hundred.dat\n"
        "[w100]\nFileName=w100.dat\nReadOnly=0\n"
        "[all]\nFileName=all.dat\nMapAll=1\nReadOnly=0\n"
        "[grow]\nFileName=small.dat\nFileSize=150000\nReadOnly=0\n"
        "[keep]\nFileName=keep.dat\nFileSize=100\nReadOnly=0\n"
        "[nosize]\nMemoryFile=1\nReadOnly=0\n"
        "[" +
        memory + "]\nMemoryFile=1\nFileSize=200000\nReadOnly=0\n");
  }
  Held HeldFile(const std::string& Name) const { return HeldBy(agent->process().pid(), home / Name); }

  std::string memory;
};

TEST_F(PwFileMapped, AnswersTheEdgeCasesOfOneView) {
  LineClient c;
  Connect(c);
  // The requests run in order on one connection, so each row builds on those before it. Reading 3
  // bytes at 10 leaves the position at 13, where "current" goes on. Writing 4 bytes at 98 of 100
  // stores 2 and answers 270 with that count, while a write at 100 stores nothing and answers 265.
  // The short command names act on the same aliases and positions as the long ones.
  Expect(c, {
                {"01.mmopen nosuch", "01 278 Invalid memory mapped file alias"},
                {"01.mmopen", "01 050 Command syntax error > Need FileAlias"},
                {"01.mop RO", "01 000 ReadOnly"},
                {"01.mmopen ro", "01 260 FileAlias already open"},
                {"01.ro.mmread 90 20", "01 000 " + std::string(10, 'h')},
                {"01.ro.mmread 100 5", "01 265 End of file"},
                {"01.ro.mmread 5000 5", "01 265 End of file"},
                {"01.ro.mmwrite 0 x", "01 284 File is read only"},
                {"01.ro.mmbwrite 0 <UUE><1>86``", "01 284 File is read only"},
                {"01.ro.mmread -5 10", "01 050 Command syntax error > Invalid offset value"},
                {"01.ro.mmread append 10", "01 050 Command syntax error > Invalid offset value"},
                {"01.ro.mmread 0 30001", "01 050 Command syntax error > Read length must be <= 30000"},
                {"01.ro.mmbread 0 22501", "01 050 Command syntax error > Read length must be <= 22500"},
                {"01.ro.mr 0 0", "01 050 Command syntax error > Read length must be >= 1"},
                {"01.ro.mmread 10 3", "01 000 hhh"},
                {"01.ro.mmread current 2", "01 000 hh"},
                {"01.ro.mmbread current 3", "01 000 " + pw::UUEncode("hhh")},
                {"01.nope.mmread 0 1", "01 261 FileAlias not open"},
                {"01.mmopen w100", "01 000 ReadWrite"},
                {"01.w100.mmwrite 98 abcd", "01 270 2"},
                {"01.w100.mw 100 abcd", "01 265 End of file"},
                {"01.w100.mmwrite 0 'x\ty'", "01 000"},
                {"01.w100.mmwrite current [9]", "01 000"},
                {"01.w100.mmread 0 6", "01 000 x[9]y[9]"},
                {"01.w100.mmbwrite 10 <UUE><3>86)C", "01 000"},
                {"01.w100.mbw 10 junk", "01 050 Command syntax error > Requires UUEncoded data"},
                {"01.w100.mmwrite x y", "01 050 Command syntax error > Invalid offset value"},
                {"01.w100.mbr 9 5", "01 000 " + pw::UUEncode("wabcw")},
                {"01.mmclose", "01 050 Command syntax error > Need FileAlias"},
                {"01.mmclose w100", "01 000"},
                {"01.mcl w100", "01 261 FileAlias not open"},
                {"01.w100.mmread 0 1", "01 261 FileAlias not open"},
                {"01.mmopen nosize", "01 280 CreateFileMapping() failed: A parameter is not valid"},
            });
  // The reply "x[9]y[9]" cannot tell a tab from the three typed characters "[9]", so the file
  // itself is checked: the first is a real tab, the second was stored as typed.
  std::string w = Read("w100.dat");
  EXPECT_EQ(w.substr(0, 14), "x\ty[9]wwwwabcw");
  EXPECT_EQ(w.substr(98), "ab");
  EXPECT_EQ(w.size(), 100u);
  // A text read stops at a zero byte and before a Ctrl-Z, where the position then stays.
  Expect(c, {{"02.mmopen w100", "02 000 ReadWrite"},
             {"02.w100.mmbwrite 0 " + pw::UUEncode(std::string("ab\x1A"
                                                               "cd\0e",
                                                               7)),
              "02 000"},
             {"02.w100.mmread 0 7", "02 000 ab"},
             {"02.w100.mmread current 7", "02 265 End of file"},
             {"02.w100.mmread 3 7", "02 000 cd"}});
  Stop();
}

TEST_F(PwFileMapped, TwoConnectionsShareOneMappingThroughWindowsAcrossA64KiBBoundary) {
  LineClient a, b;
  Connect(a);
  Connect(b);
  // Being named in the settings does not open the file; the first mmopen does.
  EXPECT_EQ(HeldFile("m.dat").Descriptors, 0);
  EXPECT_EQ(a.request("01.mmopen m"), "01 000 ReadWrite");
  Held first = HeldFile("m.dat");
  EXPECT_GT(first.Descriptors, 0);
  EXPECT_TRUE(first.Maps.empty());  // nothing is mapped before the first request
  EXPECT_EQ(b.request("01.mmopen M"), "01 000 ReadWrite");
  // The second user opens nothing anew.
  EXPECT_EQ(HeldFile("m.dat").Descriptors, first.Descriptors);

  // b's window starts at the second unit; a's first request maps the first two units.
  std::string expect = Pattern(3 * kUnit + 100);
  // 70000 lies in the second unit, so this window runs from 65536 for 131072 bytes.
  EXPECT_EQ(b.request("01.m.mmbread 70000 10"), "01 000 " + pw::UUEncode(expect.substr(70000, 10)));
  const std::string text = "across the 64 KiB boundary";
  // The 26 characters start 6 bytes before the boundary. Because a window spans two units, the
  // whole text lies inside one view and needs no second mapping.
  EXPECT_EQ(a.request("02.m.mmwrite 65530 '" + text + "'"), "02 000");
  // Keeps the expected bytes in step with the file; the quotes of the request are not part of the
  // data.
  expect.replace(65530, text.size(), text);
  EXPECT_EQ(HeldFile("m.dat").Maps, (Ranges{{0, 2 * kUnit}, {kUnit, 2 * kUnit}}));
  // b sees a's bytes at once; reading them takes b's window back to the first unit.
  EXPECT_EQ(b.request("02.m.mmread 65530 " + std::to_string(text.size())), "02 000 " + text);
  EXPECT_EQ(HeldFile("m.dat").Maps, (Ranges{{0, 2 * kUnit}, {0, 2 * kUnit}}));
  EXPECT_EQ(b.request("03.m.mmbread 65520 30"), "03 000 " + pw::UUEncode(expect.substr(65520, 30)));
  // A read near the end gets the last window, cut at the end of the file.
  EXPECT_EQ(a.request("03.m.mmbread " + std::to_string(3 * kUnit + 90) + " 20"),
            "03 000 " + pw::UUEncode(expect.substr(3 * kUnit + 90)));
  // The file is the mapping's memory.
  EXPECT_EQ(Read("m.dat"), expect);

  // After both closes the file is closed.
  EXPECT_EQ(a.request("04.mmclose m"), "04 000");
  // Connection b still uses the alias, so the first close must not release the file.
  EXPECT_EQ(HeldFile("m.dat").Descriptors, first.Descriptors);
  EXPECT_EQ(b.request("04.mmclose m"), "04 000");
  Held none = HeldFile("m.dat");
  EXPECT_EQ(none.Descriptors, 0);
  EXPECT_TRUE(none.Maps.empty());
  Stop();
}

TEST_F(PwFileMapped, AWholeFileAliasMapsOnceAWindowAliasRemaps) {
  LineClient c;
  Connect(c);
  std::string all = Pattern(3 * kUnit);
  Expect(c, {{"01.mmopen all", "01 000 ReadWrite"},
             {"01.all.mmbread 5 5", "01 000 " + pw::UUEncode(all.substr(5, 5))},
             {"01.all.mmbread " + std::to_string(3 * kUnit - 5) + " 10",
              "01 000 " + pw::UUEncode(all.substr(3 * kUnit - 5))}});
  // The two reads lie almost three units apart and were both served by this single range.
  EXPECT_EQ(HeldFile("all.dat").Maps, (Ranges{{0, 3 * kUnit}}));
  Expect(c, {{"02.mmopen m", "02 000 ReadWrite"}, {"02.m.mmread 10 1", "02 000 [10]"}});
  EXPECT_EQ(HeldFile("m.dat").Maps, (Ranges{{0, 2 * kUnit}}));
  // Offset 131073 lies in the third unit, outside the window from 0, so the window has to move.
  // The check below finds one range, which shows that the old one was unmapped.
  EXPECT_EQ(c.request("03.m.mmbread " + std::to_string(2 * kUnit + 1) + " 1"),
            "03 000 " + pw::UUEncode(Pattern(2 * kUnit + 2).substr(2 * kUnit + 1)));
  // The last window holds what is left of the file (mapped in whole pages).
  EXPECT_EQ(HeldFile("m.dat").Maps, (Ranges{{2 * kUnit, (kUnit + 100 + 4095) / 4096 * 4096}}));
  Stop();
}

TEST_F(PwFileMapped, MappingsGrowAFileToTheirSizeAndNeverShrinkOne) {
  LineClient c;
  Connect(c);
  // FileSize decides where the view ends, whatever the file's own size. The 10 bytes of small.dat
  // grow to 150000, so 149999 is the last valid offset. The 1000 bytes of keep.dat are seen as
  // 100, so a read of 10 at 95 returns 5, and the file keeps its length.
  Expect(c, {{"01.mmopen grow", "01 000 ReadWrite"},
             {"01.grow.mmread 0 10", "01 000 0123456789"},
             {"01.grow.mmwrite 149999 !", "01 000"},
             {"01.grow.mmwrite 150000 !", "01 265 End of file"},
             {"01.mmopen keep", "01 000 ReadWrite"},
             {"01.keep.mmread 95 10", "01 000 kkkkk"},
             {"01.keep.mmread 100 1", "01 265 End of file"}});
  EXPECT_EQ(fs::file_size(home / "small.dat"), 150000u);
  EXPECT_EQ(Read("small.dat").back(), '!');
  EXPECT_EQ(fs::file_size(home / "keep.dat"), 1000u);
  Stop();
}

TEST_F(PwFileMapped, AMemoryAliasIsSharedByConnectionsAndByNameWithOtherPrograms) {
  LineClient a, b;
  Connect(a);
  Connect(b);
  EXPECT_EQ(a.request("01.mmopen " + memory), "01 000 ReadWrite");
  EXPECT_EQ(b.request("01.mmopen " + memory), "01 000 ReadWrite");
  // The 13 characters start 2 bytes before the unit boundary, so shared memory is tested across it
  // as well.
  EXPECT_EQ(a.request("02." + memory + ".mmwrite 65534 'shared memory'"), "02 000");
  EXPECT_EQ(b.request("02." + memory + ".mmread 65534 13"), "02 000 shared memory");
  EXPECT_EQ(b.request("03." + memory + ".mmread 199990 20"), "03 265 End of file");  // zeroed memory
  EXPECT_EQ(b.request("04." + memory + ".mmwrite 199998 xyz"), "04 270 2");
  // Another program opens the same memory by the alias's name.
  int fd = ::shm_open(("/pw-map." + memory).c_str(), O_RDONLY, 0);
  // Fatal, so that the mapping below is not tried with an invalid descriptor.
  ASSERT_GE(fd, 0);
  // A shared mapping shows the agent's own memory, so the bytes written through both connections
  // appear without any file in between.
  void* p = ::mmap(nullptr, 200000, PROT_READ, MAP_SHARED, fd, 0);
  ASSERT_NE(p, MAP_FAILED);
  EXPECT_EQ(std::string(static_cast<const char*>(p) + 65534, 13), "shared memory");
  EXPECT_EQ(std::string(static_cast<const char*>(p) + 199998, 2), "xy");
  ::munmap(p, 200000);
  ::close(fd);
  // The name goes with the last user.
  EXPECT_EQ(a.request("05.mmclose " + memory), "05 000");
  // The name must still exist here, because b has the alias open.
  EXPECT_TRUE(fs::exists("/dev/shm/pw-map." + memory));
  // Leaves without mmclose. The agent notices the lost connection in its own time, so the next
  // check waits instead of looking once.
  b.close();
  EXPECT_TRUE(pwtest::waitUntil([&] { return !fs::exists("/dev/shm/pw-map." + memory); }));
  Stop();
}

TEST_F(PwFileMapped, BinaryWritesOfAViewHaveALimit) {
  // The agent from SetUp is replaced by one with larger buffers: 32768 bytes take 43692 characters
  // when encoded, which fits the 50000 set here. Start also writes the files afresh.
  agent->stop();
  Start(
      "[Buffers]\nMaxCommandSize=50000\nMaxResultSize=50000\n[Memory Mapped File Aliases]\nm=window\n"
      "[m]\nFileName=m.dat\nReadOnly=0\n");
  LineClient c;
  Connect(c);
  // One write exactly at the limit and one a single byte above it. At the limit a write fits any
  // two-unit window: even from the last byte of a unit it ends at 65535 + 32768 = 98303, below
  // 131072.
  const std::string full = Pattern(32768), over(32769, 'z');
  Expect(c, {{"01.mmopen m", "01 000 ReadWrite"},
             {"01.m.mmbwrite 60000 " + pw::UUEncode(full), "01 000"},
             {"01.m.mmbwrite 0 " + pw::UUEncode(over),
              "01 050 Command syntax error > UUEncoded data must be <= 32768 bytes"},
             {"01.m.mmbread 60000 22500", "01 000 " + pw::UUEncode(full.substr(0, 22500))}});
  EXPECT_EQ(Read("m.dat").substr(60000, 32768), full);
  // The refused write was aimed at offset 0, so the original bytes there show that no part of it
  // was stored.
  EXPECT_EQ(Read("m.dat").substr(0, 10), Pattern(10));
  Stop();
}

TEST_F(PwFileMapped, AConnectionThatLeavesGivesUpItsViews) {
  {
    // The inner block ends the client's life without an mmclose, so the views have to be given up
    // because the connection is gone.
    LineClient a;
    Connect(a);
    // Byte 0 of the pattern is zero, so the text read answers 265. It still maps a window, which
    // the next check relies on.
    Expect(a, {{"01.mmopen m", "01 000 ReadWrite"}, {"01.m.mmread 0 1", "01 265 End of file"}});
    EXPECT_FALSE(HeldFile("m.dat").Maps.empty());
  }
  // The release happens in the agent after the client has gone, so both the descriptors and the
  // mappings are polled until none are left.
  EXPECT_TRUE(pwtest::waitUntil([&] {
    Held h = HeldFile("m.dat");
    return h.Descriptors == 0 && h.Maps.empty();
  }));
  Stop();
}

}  // namespace
