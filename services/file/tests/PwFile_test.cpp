// PwFile as a process: started in console mode from a folder of its own, with its home folder
// beside it, and talked to over the line protocol, byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "pw/Encode.h"
#include "pwtest/agent.h"
#include "pwtest/support.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using pwtest::AgentProcess;
using pwtest::LineClient;

namespace {

using Exchange = std::pair<std::string, std::string>;

const std::string kAlphabet = "abcdefghijklmnopqrstuvwxyz";
const std::string kInvalidName = "The file name, directory name or volume label syntax is incorrect";

// Bytes of n, byte i being i % 251.
std::string Pattern(std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

class PwFile : public ::testing::Test {
 protected:
  // Starts PwFile with these further settings; its home folder (the default one, "Home" beside the
  // program) holds Files.
  void Start(const std::string& Settings = "", std::map<std::string, std::string> Env = {}) {
    AgentProcess::Options o;
    o.settings = Settings;
    o.env = std::move(Env);
    agent = std::make_unique<AgentProcess>("PwFile", o);
    home = agent->dir().path() / "Home";
    fs::create_directories(home);
    for (const auto& [name, bytes] : Files) pwtest::writeFile(home / name, bytes);
    ASSERT_TRUE(agent->start()) << agent->output();
  }
  LineClient& Connect(LineClient& c) {
    EXPECT_TRUE(c.connect(agent->port()));
    return c;
  }
  static void Expect(LineClient& c, const std::vector<Exchange>& Table) {
    for (const auto& [request, reply] : Table) EXPECT_EQ(c.request(request), reply) << request;
  }
  std::string Read(const std::string& Name) const { return pwtest::readFile(home / Name); }
  // Stops the agent: a clean end, and no failure logged on the way.
  void Stop() {
    EXPECT_EQ(agent->stop(), 0);
    std::string out = agent->output();
    for (const char* place : {"[FileAlias.Destroy]", "[FileWorkerThread.Unlock]", "[UnMapViewOfFile", "[CloseHandle",
                              "[WorkerThread.", "[SocketThread."})
      EXPECT_EQ(out.find(place), std::string::npos) << out;
  }

  std::map<std::string, std::string> Files;
  std::unique_ptr<AgentProcess> agent;
  fs::path home;
};

TEST_F(PwFile, OpensFilesUnderAliasesWithTheirOptions) {
  Files = {{"data.txt",
            "ab\r\nc\x1A"
            "d"},
           {"new.txt", "old content"}};
  Start();
  LineClient c;
  Connect(c);
  Expect(c, {
                {"01.open f1 data.txt", "01 000 ReadOnly/Shared"},
                {"02.open f1 other.txt", "02 260 FileAlias already open"},
                {"02.OPEN F1 other.txt", "02 260 FileAlias already open"},
                {"01.open f2 'My File.txt' exclusive readwrite", "01 000 ReadWrite/Exclusive"},
                {"01.create f3 new.txt EXCLUSIVE", "01 000 ReadWrite/Exclusive"},
                {"01.cr f5 made.txt", "01 000 ReadWrite/Shared"},
                {"01.op f6 DATA.TXT readwrite", "01 000 ReadWrite/Shared"},
                {"01.open f4 \\\\.\\PhysicalDrive0", "01 050 Command syntax error > Invalid FileName"},
                {"01.open f4 CON", "01 050 Command syntax error > Invalid FileName"},
                {"01.open", "01 050 Command syntax error > Need FileAlias & FileName"},
                {"01.open f4", "01 050 Command syntax error > Need FileName"},
                {"01.open f4 missing.txt", "01 262 File open failed: The file was not found"},
                {"01.open f4 nosub\\x.txt readwrite", "01 262 File open failed: The path was not found"},
                {"01.close", "01 050 Command syntax error > Need FileAlias"},
                {"01.close F1", "01 000"},
                {"01.cl f1", "01 261 FileAlias not open"},
                {"01.f1.read 0 1", "01 261 FileAlias not open"},
                {"01.name", "01 000 Pelliwen FileAgent"},
                {"01.f6.bogus", "01 051 Unknown command"},
                {"01.bogus", "01 051 Unknown command"},
            });
  EXPECT_TRUE(fs::exists(home / "My File.txt"));
  EXPECT_EQ(Read("new.txt"), "");
  EXPECT_TRUE(fs::exists(home / "made.txt"));
  // Aliases belong to their connection.
  LineClient other;
  Connect(other);
  Expect(other, {{"01.f2.read 0 1", "01 261 FileAlias not open"}, {"01.open f2 data.txt", "01 000 ReadOnly/Shared"}});
  Stop();
}

TEST_F(PwFile, ReadsTextBinaryAndLines) {
  const std::string longLine(4500, 'x');
  Files = {{"data.txt",
            "ab\r\nc\x1A"
            "d"},
           {"abc.txt", kAlphabet},
           {"bin.dat", std::string("\0\x1A\r\n\xff", 5)},
           {"lines.txt", "one\r\nlf\nonly\r\n\r\n" + std::string("a\0b\r\n", 5) + longLine + "\r\nafter\r\n"}};
  Start();
  LineClient c;
  Connect(c);
  Expect(c, {
                {"01.open f1 data.txt", "01 000 ReadOnly/Shared"},
                {"01.open abc abc.txt", "01 000 ReadOnly/Shared"},
                {"01.open b bin.dat", "01 000 ReadOnly/Shared"},
                {"01.open l lines.txt", "01 000 ReadOnly/Shared"},
                {"01.f1.read 0 30001", "01 050 Command syntax error > Read length must be <= 30000"},
                {"01.f1.bread 0 22501", "01 050 Command syntax error > Read length must be <= 22500"},
                {"01.f1.read 0 0", "01 050 Command syntax error > Read length must be >= 1"},
                {"01.f1.read 0 many", "01 050 Command syntax error > Invalid read length"},
                {"01.f1.read 0", "01 050 Command syntax error > Invalid read length"},
                {"01.f1.read here 5", "01 050 Command syntax error > Invalid offset value"},
                {"01.f1.read 0 30000", "01 000 ab[13][10]c"},
                {"01.f1.read CURRENT 10", "01 265 End of file"},
                {"01.f1.r 6 10", "01 000 d"},
                {"01.abc.read -10 10", "01 000 qrstuvwxyz"},
                {"01.abc.read 3 3", "01 000 def"},
                {"01.abc.read current 2", "01 000 gh"},
                {"01.abc.read append 2", "01 265 End of file"},
                {"01.abc.read -27 1",
                 "01 266 SetFilePointer() failed: The file position cannot be moved before the start of the file"},
                {"01.abc.bread 0 3", "01 000 <UUE><3>86)C"},
                {"01.b.br 0 100", "01 000 " + pw::UUEncode(std::string("\0\x1A\r\n\xff", 5))},
                {"01.b.read 0 100", "01 265 End of file"},
                {"01.b.bread 0 1", "01 000 <UUE><1>````"},
                {"01.l.readln", "01 000 one"},
                {"01.l.rl", "01 000 lf[10]only"},
                {"01.l.readln", "01 000 "},
                {"01.l.readln", "01 000 a[0]b"},
                {"01.l.readln", "01 269 " + longLine.substr(0, 2000)},
                {"01.l.readln", "01 269 " + longLine.substr(2000, 2000)},
                {"01.l.readln", "01 000 " + longLine.substr(4000)},
                {"01.l.readln", "01 000 after"},
                {"01.l.readln", "01 265 End of file"},
                {"01.nope.readln", "01 261 FileAlias not open"},
            });
  // Any other request on the file forgets the rest of a long line.
  Expect(c, {
                {"02.l.read 0 3", "02 000 one"},
                {"02.l.read 0 0", "02 050 Command syntax error > Read length must be >= 1"},
                {"02.l.read 21 1", "02 000 x"},
                {"02.l.readln", "02 269 " + longLine.substr(0, 2000)},
                {"02.l.read current 1", "02 000 a"},
                {"02.l.readln", "02 000 fter"},
            });
  Stop();
}

TEST_F(PwFile, WritesAtOffsetsAndAppendsLines) {
  Files = {{"ro.txt", "keep"}};
  Start("[Buffers]\nMaxCommandSize=40000\nMaxResultSize=40000\n");
  LineClient c;
  Connect(c);
  const std::string full = Pattern(24576), over = Pattern(24577);
  Expect(c, {
                {"01.open w out.dat readwrite", "01 000 ReadWrite/Shared"},
                {"01.open ro ro.txt", "01 000 ReadOnly/Shared"},
                {"01.w.write 0 'hello world'", "01 000"},
                {"01.w.write 6 World", "01 000"},
                {"01.w.w append !", "01 000"},
                {"01.w.write -1 ?", "01 000"},
                {"01.w.write x data", "01 050 Command syntax error > Invalid offset value"},
                {"01.w.writeln \"a line\"", "01 000"},
                {"01.w.wl [13]", "01 000"},
                {"01.w.bwrite 0 <UUE><3>86)C", "01 000"},
                {"01.w.bwrite 3 <UUE><0>", "01 000"},
                {"01.w.bw 0 junk", "01 050 Command syntax error > Requires UUEncoded data"},
                {"01.w.bwrite 0 <uue><3>86)C", "01 050 Command syntax error > Requires UUEncoded data"},
                {"01.w.bwrite 0 <UUE><4>86)C", "01 050 Command syntax error > Requires UUEncoded data"},
                {"01.w.bwrite", "01 050 Command syntax error > Invalid offset value"},
                {"01.ro.writeln hello", "01 264 WriteFile() failed: Access was denied"},
                {"01.ro.write 0 x", "01 264 WriteFile() failed: Access was denied"},
                {"01.none.write 0 x", "01 261 FileAlias not open"},
            });
  EXPECT_EQ(Read("out.dat"), "abclo World?a line\r\n[13]\r\n");
  EXPECT_EQ(Read("ro.txt"), "keep");
  // The limit of one binary write, checked before anything is written.
  Expect(c, {
                {"02.w.bwrite 0 " + pw::UUEncode(full), "02 000"},
                {"02.w.bread 0 22500", "02 000 " + pw::UUEncode(full.substr(0, 22500))},
                {"02.w.bwrite 0 " + pw::UUEncode(over),
                 "02 050 Command syntax error > UUEncoded data must be <= 24576 bytes"},
            });
  EXPECT_EQ(Read("out.dat"), full);
  Stop();
}

TEST_F(PwFile, TwoConnectionsWritingLinesAtOnceNeverMixThem) {
  Start();
  LineClient a, b;
  Connect(a);
  Connect(b);
  EXPECT_EQ(a.request("01.open log log.txt readwrite"), "01 000 ReadWrite/Shared");
  EXPECT_EQ(b.request("01.open log LOG.TXT readwrite"), "01 000 ReadWrite/Shared");
  const int lines = 300;
  std::set<std::string> expected;
  std::string batch[2];
  for (int i = 0; i < lines; ++i) {
    for (int k = 0; k < 2; ++k) {
      std::string line = std::string(1, "ab"[k]) + std::to_string(i) + " " +
                         std::string(static_cast<std::size_t>(10 + i % 90), "xy"[k]);
      batch[k] += std::to_string(10 + i % 90) + ".log.writeln " + line + "\r\n";
      expected.insert(line);
    }
  }
  a.sendRaw(batch[0]);
  b.sendRaw(batch[1]);
  for (LineClient* c : {&a, &b}) {
    for (int i = 0; i < lines; ++i) {
      std::string reply = c->readLine(20s).value_or("missing");
      EXPECT_EQ(reply.substr(2), " 000") << reply;
    }
  }
  std::string content = Read("log.txt");
  std::set<std::string> written;
  std::size_t pos = 0, count = 0;
  while (pos < content.size()) {
    std::size_t end = content.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos) << content.substr(pos);
    written.insert(content.substr(pos, end - pos));
    pos = end + 2;
    ++count;
  }
  EXPECT_EQ(count, 2u * lines);
  EXPECT_EQ(written, expected);
  Stop();
}

TEST_F(PwFile, ExclusiveOpensShutOthersOutSharedOnesDoNot) {
  Files = {{"x.txt", "x"}, {"s.txt", "s"}};
  Start();
  LineClient a, b;
  Connect(a);
  Connect(b);
  const std::string inUse = "262 File open failed: The file is in use by another process";
  Expect(a,
         {{"01.open x x.txt exclusive", "01 000 ReadOnly/Exclusive"}, {"01.open s s.txt", "01 000 ReadOnly/Shared"}});
  Expect(b, {
                {"01.open x x.txt", "01 " + inUse},
                {"01.open x x.txt readwrite exclusive", "01 " + inUse},
                {"01.open s s.txt readwrite", "01 000 ReadWrite/Shared"},
                {"01.open s2 s.txt exclusive", "01 " + inUse},
                {"01.delete x.txt", "01 274 DeleteFile() failed: The file is in use by another process"},
                {"01.move s.txt t.txt", "01 277 MoveFile() failed: The file is in use by another process"},
                {"01.copy s.txt t.txt", "01 000"},
            });
  // The same connection is refused too, under another alias.
  Expect(a, {{"01.open x2 x.txt", "01 " + inUse}, {"01.close x", "01 000"}});
  Expect(b, {{"01.open x x.txt exclusive", "01 000 ReadOnly/Exclusive"}});
  // Leaving closes a connection's files.
  a.close();
  b.close();
  LineClient c;
  Connect(c);
  ASSERT_TRUE(pwtest::waitUntil([&] { return c.request("01.open x x.txt exclusive") == "01 000 ReadOnly/Exclusive"; }));
  EXPECT_EQ(c.request("01.open s s.txt exclusive"), "01 000 ReadOnly/Exclusive");
  Stop();
}

TEST_F(PwFile, ManagesFilesAndFoldersBeneathTheHomeFolder) {
  Files = {{"a.txt", "AAA"}, {"b.txt", "BBB"}, {"a b.txt", "spaced"}, {"gone.txt", "g"}};
  Start();
  fs::create_directories(home / "sub");
  LineClient c;
  Connect(c);
  std::string homeWin = "Z:" + home.string();
  for (char& ch : homeWin)
    if (ch == '/') ch = '\\';
  Expect(c, {
                {"01.homedir", "01 000 " + homeWin},
                {"01.hd", "01 000 " + homeWin},
                {"01.fileexists", "01 050 Command syntax error > Need file name"},
                {"01.fileexists a.txt", "01 000 File exists"},
                {"01.fe 'A B.TXT'", "01 000 File exists"},
                {"01.fe sub", "01 275 File does not exist"},
                {"01.fe nothere", "01 275 File does not exist"},
                {"01.createdir", "01 050 Command syntax error > Need directory name"},
                {"01.createdir new", "01 000"},
                {"01.cd new", "01 272 CreateDirectory() failed: A file of that name already exists"},
                {"01.cd no\\such", "01 272 CreateDirectory() failed: The path was not found"},
                {"01.removedir", "01 050 Command syntax error > Need directory name"},
                {"01.rd sub\\..\\new", "01 000"},
                {"01.rd new", "01 273 RemoveDirectory() failed: The file was not found"},
                {"01.delete", "01 050 Command syntax error > Need file name"},
                {"01.de gone.txt", "01 000"},
                {"01.de gone.txt", "01 274 DeleteFile() failed: The file was not found"},
                {"01.copy", "01 050 Command syntax error > Need two file names"},
                {"01.copy 'a b.txt'", "01 050 Command syntax error > Need second file name"},
                {"01.copy a b c", "01 050 Command syntax error > Too many arguments"},
                {"01.copy a.txt b.txt", "01 276 CopyFile() failed: The file exists"},
                {"01.co a.txt b.txt OVERWRITE", "01 000"},
                {"01.copy 'a b.txt' sub\\c.txt", "01 000"},
                {"01.move b.txt sub\\c.txt", "01 277 MoveFile() failed: A file of that name already exists"},
                {"01.mo b.txt sub\\c.txt overwrite", "01 000"},
                {"01.rename a.txt \"new name.txt\"", "01 000"},
                {"01.re 'new name.txt' A.TXT", "01 000"},
                {"01.re nothere.txt x.txt", "01 277 MoveFile() failed: The file was not found"},
            });
  EXPECT_EQ(Read("sub/c.txt"), "AAA");
  EXPECT_FALSE(fs::exists(home / "b.txt"));
  EXPECT_EQ(Read("A.TXT"), "AAA");
  EXPECT_FALSE(fs::exists(home / "gone.txt"));
  Stop();
}

TEST_F(PwFile, RefusesNamesThatLeaveTheHomeFolder) {
  Start();
  // A file beside the home folder, which every escape below would reach.
  pwtest::writeFile(agent->dir().path() / "x", "outside");
  fs::create_symlink("../x", home / "link");
  LineClient c;
  Connect(c);
  const std::string syntax = "050 Command syntax error > Invalid FileName";
  for (const std::string name : {"..\\x", "/etc/passwd", "\\etc\\passwd", "C:\\x", "Z:\\etc\\passwd", "CON", "nul.txt",
                                 "sub\\..\\..\\x", "lpt1"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(c.request("01.open f " + name), "01 " + syntax);
    EXPECT_EQ(c.request("01.create f '" + name + "'"), "01 " + syntax);
    EXPECT_EQ(c.request("01.fileexists " + name), "01 275 File does not exist");
    EXPECT_EQ(c.request("01.copy " + name + " in.txt"), "01 276 CopyFile() failed: " + kInvalidName);
    EXPECT_EQ(c.request("01.move in.txt " + name), "01 277 MoveFile() failed: " + kInvalidName);
    EXPECT_EQ(c.request("01.delete " + name), "01 274 DeleteFile() failed: " + kInvalidName);
    EXPECT_EQ(c.request("01.createdir " + name), "01 272 CreateDirectory() failed: " + kInvalidName);
  }
  // A link that leads out is refused where it is followed.
  EXPECT_EQ(c.request("02.open f link"), "02 " + syntax);
  EXPECT_EQ(c.request("02.open f link readwrite"), "02 " + syntax);
  EXPECT_EQ(c.request("02.fileexists link"), "02 275 File does not exist");
  EXPECT_EQ(c.request("02.copy link in.txt"), "02 276 CopyFile() failed: " + kInvalidName);
  EXPECT_EQ(pwtest::readFile(agent->dir().path() / "x"), "outside");
  EXPECT_FALSE(fs::exists(home / "in.txt"));
  Stop();
}

TEST_F(PwFile, AFileOutlivesItsConnectionUntilItsRequestsEnd) {
  Start("", {{"PW_AGENT_TEST_DELAY_MS", "300"}});
  LineClient a;
  Connect(a);
  EXPECT_EQ(a.request("01.open f log.txt readwrite exclusive"), "01 000 ReadWrite/Exclusive");
  // The request waits in the worker while the client leaves; it still writes to the open file.
  a.sendLine("02.f.writeln late");
  a.close();
  EXPECT_TRUE(pwtest::waitUntil([&] { return Read("log.txt") == "late\r\n"; }));
  // Then the file closes with the connection.
  LineClient b;
  Connect(b);
  ASSERT_TRUE(
      pwtest::waitUntil([&] { return b.request("03.open f log.txt exclusive") == "03 000 ReadOnly/Exclusive"; }));
  Stop();
}

TEST_F(PwFile, HomeFolderSettingsThatCannotWork) {
  const struct {
    std::string HomeDir, Message;
  } cases[] = {
      {"\\srv\\home", "Configuration home folder needs drive designator"},
      {"relative", "Configuration home folder needs drive designator"},
      {"Z:\\no\\such\\folder\\here", "Configuration home folder is not valid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.HomeDir);
    AgentProcess::Options o;
    o.settings = "[General]\nHomeDir=" + c.HomeDir + "\n";
    AgentProcess failing("PwFile", o);
    EXPECT_FALSE(failing.start(5s));
    EXPECT_EQ(failing.process().wait(30s), 0);
    EXPECT_NE(failing.output().find(c.Message), std::string::npos) << failing.output();
  }
}

// ---- memory-mapped aliases ---------------------------------------------------------------------

constexpr std::size_t kUnit = 65536;

// What of a file the agent holds: open descriptors and mapped ranges (offset, length).
using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
struct Held {
  int Descriptors = 0;
  Ranges Maps;  // sorted
};

Held HeldBy(int Pid, const fs::path& File) {
  Held held;
  std::string target = fs::weakly_canonical(File).string();
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(Pid) + "/fd", ec)) {
    std::error_code lec;
    if (fs::read_symlink(fd.path(), lec).string() == target) ++held.Descriptors;
  }
  std::ifstream maps("/proc/" + std::to_string(Pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.size() < target.size() || line.compare(line.size() - target.size(), target.size(), target) != 0) continue;
    std::uint64_t start = 0, end = 0, offset = 0;
    std::sscanf(line.c_str(), "%lx-%lx %*s %lx", &start, &end, &offset);
    held.Maps.emplace_back(offset, end - start);
  }
  std::sort(held.Maps.begin(), held.Maps.end());
  return held;
}

class PwFileMapped : public PwFile {
 protected:
  void SetUp() override {
    memory = "shm" + std::to_string(::getpid());
    Files = {{"m.dat", Pattern(3 * kUnit + 100)}, {"hundred.dat", std::string(100, 'h')},
             {"w100.dat", std::string(100, 'w')}, {"all.dat", Pattern(3 * kUnit)},
             {"small.dat", "0123456789"},         {"keep.dat", std::string(1000, 'k')}};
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
  EXPECT_EQ(b.request("01.m.mmbread 70000 10"), "01 000 " + pw::UUEncode(expect.substr(70000, 10)));
  const std::string text = "across the 64 KiB boundary";
  EXPECT_EQ(a.request("02.m.mmwrite 65530 '" + text + "'"), "02 000");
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
  EXPECT_EQ(HeldFile("all.dat").Maps, (Ranges{{0, 3 * kUnit}}));
  Expect(c, {{"02.mmopen m", "02 000 ReadWrite"}, {"02.m.mmread 10 1", "02 000 [10]"}});
  EXPECT_EQ(HeldFile("m.dat").Maps, (Ranges{{0, 2 * kUnit}}));
  EXPECT_EQ(c.request("03.m.mmbread " + std::to_string(2 * kUnit + 1) + " 1"),
            "03 000 " + pw::UUEncode(Pattern(2 * kUnit + 2).substr(2 * kUnit + 1)));
  // The last window holds what is left of the file (mapped in whole pages).
  EXPECT_EQ(HeldFile("m.dat").Maps, (Ranges{{2 * kUnit, (kUnit + 100 + 4095) / 4096 * 4096}}));
  Stop();
}

TEST_F(PwFileMapped, MappingsGrowAFileToTheirSizeAndNeverShrinkOne) {
  LineClient c;
  Connect(c);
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
  EXPECT_EQ(a.request("02." + memory + ".mmwrite 65534 'shared memory'"), "02 000");
  EXPECT_EQ(b.request("02." + memory + ".mmread 65534 13"), "02 000 shared memory");
  EXPECT_EQ(b.request("03." + memory + ".mmread 199990 20"), "03 265 End of file");  // zeroed memory
  EXPECT_EQ(b.request("04." + memory + ".mmwrite 199998 xyz"), "04 270 2");
  // Another program opens the same memory by the alias's name.
  int fd = ::shm_open(("/pw-map." + memory).c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  void* p = ::mmap(nullptr, 200000, PROT_READ, MAP_SHARED, fd, 0);
  ASSERT_NE(p, MAP_FAILED);
  EXPECT_EQ(std::string(static_cast<const char*>(p) + 65534, 13), "shared memory");
  EXPECT_EQ(std::string(static_cast<const char*>(p) + 199998, 2), "xy");
  ::munmap(p, 200000);
  ::close(fd);
  // The name goes with the last user.
  EXPECT_EQ(a.request("05.mmclose " + memory), "05 000");
  EXPECT_TRUE(fs::exists("/dev/shm/pw-map." + memory));
  b.close();
  EXPECT_TRUE(pwtest::waitUntil([&] { return !fs::exists("/dev/shm/pw-map." + memory); }));
  Stop();
}

TEST_F(PwFileMapped, BinaryWritesOfAViewHaveALimit) {
  agent->stop();
  Start(
      "[Buffers]\nMaxCommandSize=50000\nMaxResultSize=50000\n[Memory Mapped File Aliases]\nm=window\n"
      "[m]\nFileName=m.dat\nReadOnly=0\n");
  LineClient c;
  Connect(c);
  const std::string full = Pattern(32768), over(32769, 'z');
  Expect(c, {{"01.mmopen m", "01 000 ReadWrite"},
             {"01.m.mmbwrite 60000 " + pw::UUEncode(full), "01 000"},
             {"01.m.mmbwrite 0 " + pw::UUEncode(over),
              "01 050 Command syntax error > UUEncoded data must be <= 32768 bytes"},
             {"01.m.mmbread 60000 22500", "01 000 " + pw::UUEncode(full.substr(0, 22500))}});
  EXPECT_EQ(Read("m.dat").substr(60000, 32768), full);
  EXPECT_EQ(Read("m.dat").substr(0, 10), Pattern(10));
  Stop();
}

TEST_F(PwFileMapped, AConnectionThatLeavesGivesUpItsViews) {
  {
    LineClient a;
    Connect(a);
    Expect(a, {{"01.mmopen m", "01 000 ReadWrite"}, {"01.m.mmread 0 1", "01 265 End of file"}});
    EXPECT_FALSE(HeldFile("m.dat").Maps.empty());
  }
  EXPECT_TRUE(pwtest::waitUntil([&] {
    Held h = HeldFile("m.dat");
    return h.Descriptors == 0 && h.Maps.empty();
  }));
  Stop();
}

}  // namespace
