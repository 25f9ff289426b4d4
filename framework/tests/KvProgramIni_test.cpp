/*
 * Checks the settings classes of the agents: INI text is written, read back through them, and
 * compared both as parsed values and as the exact bytes left in the file. The fixture gives each
 * test its own folder and points the machine registry into it, so a scramble key file can be named
 * there without touching the real machine. ODBC credentials pass through ScrambleText with the key
 * that ScrambleKey finds at that moment. The last test forks processes that save to one file at
 * the same time and then looks for lost values.
 */
#include "pw/KvProgramIni.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "plat/registry.h"
#include "pw/Exception.h"
#include "pw/KvScramble.h"
#include "pw/dWinsock.h"
#include "pwtest/support.h"

namespace {

using namespace pw;

// The settings file does not exist until a test writes it, so a read before that shows what the
// classes return for an absent file.
class ProgramSettings : public ::testing::Test {
 protected:
  pwtest::TempDir dir{"kvprogramini"};
  // Built from dir, so it has to stay declared after it: members are initialised in order of
  // declaration.
  std::filesystem::path path = dir / "PwOdbc.INI";
  void SetUp() override {
    ::setenv("PW_REGISTRY_MACHINE", (dir / "machine-registry.ini").c_str(), 1);
    // The local address of the aliases loads WinSock, whose end pauses for the services' sake.
    pw::WinsockCleanupPauseMs = 0;
  }
  void TearDown() override { ::unsetenv("PW_REGISTRY_MACHINE"); }
  void write(const std::string& text) { pwtest::writeFile(path, text); }
  std::string text() const { return pwtest::readFile(path); }
  mode_t mode() const {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    // Drops the file type bits of st_mode; what is left compares directly with an octal mode such
    // as 0600.
    return st.st_mode & 07777;
  }
  // Stores the path of the key file, not the key, in the machine registry. Calling it again
  // overwrites the same file, so a test can go through several contents.
  void useKeyFile(const std::string& content) {
    pwtest::writeFile(dir / "scramble.key", content);
    plat::RegKey::create(plat::RegRoot::LocalMachine, kScrambleKeyRegistryKey)
        .setString(kScrambleKeyFileValue, (dir / "scramble.key").string());
  }
};

TEST(ScrambleText, IsItsOwnInverseAndKeepsBytesEqualToTheKey) {
  const std::string key = BuiltInScrambleKey();
  ASSERT_EQ(key.size(), 11u);
  for (unsigned char c : key) EXPECT_GE(c, 0x80);
  EXPECT_EQ(ScrambleText("", key), "");
  EXPECT_EQ(ScrambleText("abc", ""), "abc");
  // 0x01 XOR the last key byte 0x02 gives 0x03, then 0x02 XOR 0x10 gives 0x12.
  EXPECT_EQ(ScrambleText("\x01\x02", "\x10\x02"), "\x03\x12");  // key walked from its end
  EXPECT_EQ(ScrambleText("\x02\x10", "\x10\x02"), "\x02\x10");  // equal bytes kept: no zero byte
  // The second text is longer than the 11 bytes of the key, and the third holds the characters
  // that have a meaning in an INI file.
  for (const std::string s : {"sa", "a much longer password than the key", "=\r\n;[]"}) {
    std::string scrambled = ScrambleText(s, key);
    EXPECT_EQ(ScrambleText(scrambled, key), s);
    // A byte below 0x80 XOR a key byte of 0x80 or more keeps the top bit set, so no scrambled
    // credential can contain a line end, an equals sign or a bracket that would break its line.
    for (unsigned char c : scrambled) EXPECT_GE(c, 0x80) << s;  // ASCII scrambles to high bytes only
  }
}

// The bytes that settings files already hold: a changed key or walk would make every stored
// credential unreadable.
TEST(ScrambleText, TheBuiltInKeyGivesTheStoredBytes) {
  // The stored bytes are C strings, which works because scrambling leaves no zero byte in them.
  const struct {
    const char* Clear;
    const char* Stored;
  } cases[] = {
      {"secret", "\xCB\x89\xF0\xA6\xC3\x85"},
      {"salesadmin", "\xCB\x8D\xFF\xB1\xD5\x90\xE9\xDA\x8A\xF4"},
      // 13 characters: the walk wraps around the 11 bytes of the key.
      {"administrator", "\xD9\x88\xFE\xBD\xC8\x98\xFE\xC3\x91\xFB\xB1\xD7\x9E"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScrambleText(c.Clear, BuiltInScrambleKey()), c.Stored) << c.Clear;
    // The same call turns stored bytes back into text; there is no separate function for reading.
    EXPECT_EQ(ScrambleText(c.Stored, BuiltInScrambleKey()), c.Clear) << c.Clear;
  }
}

// Without a settings file the list is not empty: it holds one built-in alias with blank
// credentials.
TEST_F(ProgramSettings, OdbcAgentOffersPubsWithoutAliases) {
  TOdbcAliasList aliases = TPelliwenOdbcIniFile(path).ReadOdbcAliases();
  ASSERT_EQ(aliases.size(), 1u);
  EXPECT_EQ(aliases[0],
            (TOdbcAlias{"Pubs", "The Pubs database is used in several examples.", "Pelliwen Pubs", "", ""}));
}

TEST_F(ProgramSettings, OdbcCredentialsRoundTripAndNeverStandInTheFileInClear) {
  TPelliwenOdbcIniFile ini(path);
  TOdbcAliasList aliases = {{"Sales", "Sales data", "Sales DSN", "salesadmin", "Tr0ub4dor&3"},
                            {"Empty", "", "Other", "", ""}};
  ini.WriteOdbcAliases(aliases);
  EXPECT_EQ(ini.ReadOdbcAliases(), aliases);
  std::string stored = text();
  // The round trip above would also pass with plain text in the file, so the file itself is
  // searched for the credentials.
  EXPECT_EQ(stored.find("salesadmin"), std::string::npos);
  EXPECT_EQ(stored.find("Tr0ub4dor"), std::string::npos);
  // The same bytes as in the table for the built-in key, so the file uses exactly that form.
  EXPECT_NE(stored.find("UserId=\xCB\x8D\xFF\xB1\xD5\x90\xE9\xDA\x8A\xF4\n"), std::string::npos);
  // An empty credential scrambles to an empty one, and its key is still written with nothing after
  // the equals sign.
  EXPECT_NE(stored.find("[Empty]\nDSN=Other\nUserId=\nPassword=\n"), std::string::npos);
  EXPECT_EQ(mode(), 0600u);

  // A file made readable by others by hand is closed again on the next write.
  ::chmod(path.c_str(), 0644);
  ini.WriteOdbcAliases(aliases);
  EXPECT_EQ(mode(), 0600u);
  ini.EraseOdbcAliases();
  // With the aliases erased, the reader falls back to the built-in alias again.
  EXPECT_EQ(ini.ReadOdbcAliases().front().Name, "Pubs");
}

TEST_F(ProgramSettings, OtherSettingsFilesKeepTheirUsualMode) {
  TPelliwenMqIniFile(path).WriteMqAliases({{"Q", "", "here", "q1", true}});
  // Group and others can read a file that holds no credentials. The result also depends on the
  // umask of the test run, which must not take these bits away.
  EXPECT_EQ(mode() & 0044, 0044u);
}

TEST_F(ProgramSettings, AKeyFileNamedByTheMachineSettingReplacesTheBuiltInKey) {
  // Hex pairs in either case, parted by blanks or line ends, become the four key bytes in the
  // order written.
  useKeyFile("C1 D2 e3\nF4\n");
  EXPECT_EQ(ScrambleKey(), "\xC1\xD2\xE3\xF4");
  TPelliwenOdbcIniFile ini(path);
  TOdbcAliasList aliases = {{"Sales", "", "Sales DSN", "salesadmin", "secret"}};
  ini.WriteOdbcAliases(aliases);
  EXPECT_EQ(ini.ReadOdbcAliases(), aliases);
  // The key is walked from its end: 's' 0x73 with F4 gives 87, 'e' 0x65 with E3 gives 86, 'c' 0x63
  // with D2 gives B1, 'r' 0x72 with C1 gives B3, and then the walk starts again at F4 for 'e',
  // giving 91.
  EXPECT_NE(text().find("Password=\x87\x86\xB1\xB3\x91\x97\n"), std::string::npos);

  // The same file read with the built-in key gives other characters, without an error.
  plat::RegKey::open(plat::RegRoot::LocalMachine, kScrambleKeyRegistryKey)->removeValue(kScrambleKeyFileValue);
  EXPECT_EQ(ScrambleKey(), BuiltInScrambleKey());
  // The same ini object now reads differently, so the key is looked up for each read and not kept
  // from the construction.
  EXPECT_NE(ini.ReadOdbcAliases()[0].Password, "secret");
}

TEST_F(ProgramSettings, ABadKeyFileIsAnErrorAndWritesNothing) {
  write("[ODBC Aliases]\nOld=o\n[Old]\nDSN=d\n");
  const std::string before = text();
  // In turn: no key at all, half a byte, a byte below 0x80, no hex digits, and a stray control
  // character. A key byte of 0x7F would turn the letter 'r' (0x72) into 0x0D, a carriage return
  // inside the stored value.
  for (const std::string content : {"", "C1 D", "C1 7F", "zz", "C1D2\x01"}) {
    useKeyFile(content);
    TPelliwenOdbcIniFile ini(path);
    EXPECT_THROW(ini.ReadOdbcAliases(), Exception) << content;
    EXPECT_THROW(ini.WriteOdbcAliases({{"New", "", "d", "u", "p"}}), Exception) << content;
    // The write has to obtain the key before it changes the file, otherwise the old aliases would
    // be gone when it throws.
    EXPECT_EQ(text(), before);
  }
  std::filesystem::remove(dir / "scramble.key");
  // The registry still names the removed file. That is an error and not a reason to use the
  // built-in key, which would give wrong credentials without notice.
  EXPECT_THROW(ScrambleKey(), Exception);
}

TEST_F(ProgramSettings, FileAgentHomeFolder) {
  TPelliwenFileIniFile ini(path);
  const std::string home = (dir.path() / "Home").string();
  EXPECT_EQ(ini.GetHomeDir(), home);
  // An empty value counts as none, so the default, a folder named Home beside the settings file,
  // applies again.
  write("[General]\nHomeDir=\n");
  EXPECT_EQ(ini.GetHomeDir(), home);
  ini.SetHomeDir("/srv/files");
  // The object was made before the file existed and still sees each change, so values are read
  // from the file on each call.
  EXPECT_EQ(ini.GetHomeDir(), "/srv/files");
}

TEST_F(ProgramSettings, PrintAgentSpoolFolder) {
  TPelliwenPrinterIniFile ini(path);
  const std::string spool = (dir.path() / "Spool").string();
  EXPECT_EQ(ini.GetSpoolDir(), spool);
  // Follows the same rule as the home folder: an empty entry means the folder Spool beside the
  // settings file.
  write("[General]\nSpoolDir=\n");
  EXPECT_EQ(ini.GetSpoolDir(), spool);
  ini.SetSpoolDir("/var/spool/pelliwen");
  EXPECT_EQ(ini.GetSpoolDir(), "/var/spool/pelliwen");
}

TEST_F(ProgramSettings, MemoryMappedFileAliases) {
  TPelliwenFileIniFile ini(path);
  EXPECT_TRUE(ini.ReadMemMapFileAliases().empty());

  // Bare is listed but has no section, and Bad has one whose values are not numbers. Both must
  // come out with the same defaults, in which ReadOnly is the only flag that is true.
  write("[Memory Mapped File Aliases]\nBare=no keys\nBad=\n[Bad]\nFileSize=big\nMapAll=yes\nReadOnly=x\n");
  TMemMapFileAliasList read = ini.ReadMemMapFileAliases();
  ASSERT_EQ(read.size(), 2u);
  for (const TMemMapFileAlias& a : read) {
    EXPECT_EQ(a.FileName, "") << a.Name;
    EXPECT_EQ(a.FileSize, 0) << a.Name;
    EXPECT_FALSE(a.MapAll) << a.Name;
    EXPECT_TRUE(a.ReadOnly) << a.Name;
    EXPECT_FALSE(a.MemoryFile) << a.Name;
    EXPECT_EQ(a.FileHandle, -1);
    EXPECT_EQ(a.MappingHandle, -1);
  }
  // The text after the equals sign in the list section is the description of the alias.
  EXPECT_EQ(read[0].Description, "no keys");

  TMemMapFileAliasList list(2);
  list[0].Name = "Shared";
  list[0].FileName = "/srv/shared.dat";
  list[0].FileSize = 65536;
  list[0].MapAll = true;
  list[0].ReadOnly = false;
  list[1].Name = "Scratch";
  list[1].MemoryFile = true;
  list[1].FileSize = 4096;
  ini.WriteMemMapFileAliases(list);
  EXPECT_EQ(ini.ReadMemMapFileAliases(), list);
  // Each setting is written, including those equal to their defaults, and flags are stored as 1 or
  // 0.
  EXPECT_NE(text().find("[Shared]\nFileName=/srv/shared.dat\nFileSize=65536\nMapAll=1\nReadOnly=0\nMemoryFile=0\n"),
            std::string::npos);
}

TEST(TMemMapFileAlias, CopiesTheSettingsOnlyAndClosesItsHandles) {
  TMemMapFileAlias a;
  a.Name = "A";
  a.FileSize = 10;
  int fds[2];
  // A pipe supplies two real descriptors, so closing them can be observed afterwards.
  ASSERT_EQ(::pipe(fds), 0);
  {
    TMemMapFileAlias inUse;
    inUse.FileHandle = fds[0];
    inUse.MappingHandle = fds[1];
    inUse.UserCount = 2;
    // If the copy took over the handles, both objects would close the same descriptors at the end
    // of this block.
    TMemMapFileAlias copy(inUse);
    EXPECT_EQ(copy.FileHandle, -1);
    EXPECT_EQ(copy.UserCount, 0);
  }
  // F_GETFD fails on a descriptor that is no longer open, which proves that the destructor closed
  // it.
  EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1);
  EXPECT_EQ(::fcntl(fds[1], F_GETFD), -1);
}

TEST_F(ProgramSettings, MessageQueueAliases) {
  write(
      "[Aliases]\nA=\nB=\nC=\nD=\n[A]\nTransactional=1\n[B]\nTransactional=-3\n[C]\nTransactional=0\n"
      "[D]\nTransactional=yes\nComputerName=srv\nQueueName=orders\n");
  TPelliwenMqIniFile ini(path);
  // Any number other than 0 means true, negative ones included; a word such as yes is no number
  // and reads as false.
  TMqAliasList read = ini.ReadMqAliases();
  ASSERT_EQ(read.size(), 4u);
  EXPECT_TRUE(read[0].Transactional);
  EXPECT_TRUE(read[1].Transactional);
  EXPECT_FALSE(read[2].Transactional);
  EXPECT_FALSE(read[3].Transactional);
  EXPECT_EQ(read[3].ComputerName, "srv");
  EXPECT_EQ(read[3].QueueName, "orders");

  TMqAliasList list = {{"Orders", "Incoming orders", ".", "orders", true}, {"Log", "", "srv", "log", false}};
  ini.WriteMqAliases(list);
  EXPECT_EQ(ini.ReadMqAliases(), list);
  EXPECT_NE(text().find("[Orders]\nComputerName=.\nQueueName=orders\nTransactional=1\n"), std::string::npos);
  ini.EraseMqAliases();
  EXPECT_TRUE(ini.ReadMqAliases().empty());
}

TEST_F(ProgramSettings, ReconnectTimeout) {
  TPelliwenComIniFile ini(path);
  EXPECT_EQ(ini.GetReconnectTimeout(), 0);
  write("[Reconnect]\nTimeout=soon\n");
  EXPECT_EQ(ini.GetReconnectTimeout(), 0);
  ini.SetReconnectTimeout(15);
  EXPECT_EQ(ini.GetReconnectTimeout(), 15);
  // Comparing the whole file shows that the set replaced the old value and did not add a second
  // line.
  EXPECT_EQ(text(), "[Reconnect]\nTimeout=15\n");
}

TEST_F(ProgramSettings, IdleTimeoutFallsBackToItsDefault) {
  // Only a positive number is taken. Unlike the reconnect timeout, 0 is not a valid setting here
  // and gives 60.
  const std::pair<std::string, int> table[] = {{"", 60}, {"IdleTimeout=5\n", 5}, {"IdleTimeout=0\n", 60},
                                               {"IdleTimeout=-3\n", 60}, {"IdleTimeout=soon\n", 60}};
  for (const auto& [line, seconds] : table) {
    write("[Listen]\n" + line);
    EXPECT_EQ(TPelliwenComIniFile(path).GetIdleTimeout(), seconds) << line;
  }
}

// The configuration program of the communications server saves its pages while another one saves
// the agent list: each settings object writes its own part of one file, from its own process.
TEST_F(ProgramSettings, ProcessesSavingOneSettingsFileLoseNothing) {
  constexpr int kRounds = 30;
  // The pipe is a starting gate: nothing is ever written to it, and closing its last write end
  // releases the waiting children together.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  auto child = [&](const std::function<void(int)>& round) {
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::close(go[1]);
    char c;
    // Returns 0 at end of file, once no process holds the write end. Each child therefore closes
    // its own inherited copy first, or it would wait for itself forever.
    if (::read(go[0], &c, 1) < 0) _exit(3);
    try {
      for (int i = 0; i < kRounds; ++i) round(i);
    } catch (...) {
      // A child must leave through _exit: going on would run the rest of the test a second time
      // and remove the shared folder while the others still use it.
      _exit(2);
    }
    _exit(0);
  };
  std::vector<pid_t> pids;
  pids.push_back(child([&](int i) {
    TPelliwenComIniFile ini(path);
    TAgentAliasList list;
    // The length cycles from 1 to 5, so the save in round 5 (one agent) must also remove the
    // sections that round 4 (five agents) left.
    for (int n = 0; n <= i % 5; ++n) {
      TAgentAlias a = LocalAgentAlias();
      a.Name = "AGENT" + std::to_string(n);
      a.TcpPort = std::to_string(i);
      list.push_back(a);
    }
    ini.WriteAgentAliases(list);
  }));
  pids.push_back(child([&](int i) {
    TPelliwenComIniFile ini(path);
    ini.SetTcpListenPort(std::to_string(26000 + i));
    ini.SetMaxCommandSize(4096 + i);
  }));
  pids.push_back(child([&](int i) { TPelliwenComIniFile(path).SetReconnectTimeout(i); }));
  ::close(go[0]);
  ::close(go[1]);
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Exit status 2 means that a save threw, 3 that the gate could not be read.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  TPelliwenComIniFile ini(path);
  // The last round is 29, so the port is 26029, the command size 4125 and the timeout 29. An older
  // number would mean that another process wrote back what it had read earlier.
  EXPECT_EQ(ini.GetTcpListenPort(), std::to_string(26000 + kRounds - 1));
  EXPECT_EQ(ini.GetMaxCommandSize(), 4096 + kRounds - 1);
  EXPECT_EQ(ini.GetReconnectTimeout(), kRounds - 1);
  TAgentAliasList aliases = ini.ReadAgentAliases();
  // 29 % 5 + 1 gives five agents, and the port 29 on each of them shows that the list comes whole
  // from the last round.
  ASSERT_EQ(aliases.size(), static_cast<size_t>((kRounds - 1) % 5 + 1));
  for (const TAgentAlias& a : aliases) EXPECT_EQ(a.TcpPort, std::to_string(kRounds - 1));
  // Exactly the last list's sections, beside the three fixed ones.
  EXPECT_EQ(plat::IniFile(path).readSections().size(), 3 + aliases.size() + 1);
}

}  // namespace
