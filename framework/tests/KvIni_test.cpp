/*
 * Checks the settings file of each program: which file a program uses, the defaults it falls back
 * on, how values are read and written, and how lists of agent aliases are stored. An alias list is
 * one section naming the aliases plus one section per alias, so the names share a space with the
 * program's own sections. The later tests therefore check that writing or erasing a list leaves
 * foreign sections alone. Most tests use a fixture with a temporary file and compare its full text
 * after a write.
 */
#include "pw/KvIni.h"

#include <gtest/gtest.h>

#include "plat/program.h"
#include "pw/Exception.h"
#include "pw/KvFunc.h"
#include "pw/KvProgramIni.h"
#include "pwtest/support.h"

namespace {

using namespace pw;

// A configuration build drops one trailing C, in either case, from the program's name, so that it
// finds the file of its service. "PwOdbcC.exe" loses ".exe", then the C, and gets ".INI". Only one
// letter goes, so "PwComCC" gives "PwComC.INI"; a name that is just "C" is kept, since nothing
// would be left. A service build keeps the C.
TEST(SettingsFileNameFor, TouchesTheFileNameOnly) {
  struct Case {
    std::string program;
    TSettingsBuild build;
    std::string expected;
  };
  const auto service = TSettingsBuild::Service;
  const auto config = TSettingsBuild::Configuration;
  const Case cases[] = {
      {"/opt/apps/PwOdbc", service, "/opt/apps/PwOdbc.INI"},
      {"/opt/apps/PwOdbcC", config, "/opt/apps/PwOdbc.INI"},
      {"/opt/apps/PwOdbcc", config, "/opt/apps/PwOdbc.INI"},
      {"/opt/apps/PwOdbcC.exe", config, "/opt/apps/PwOdbc.INI"},
      {"/opt/apps/PwOdbcC", service, "/opt/apps/PwOdbcC.INI"},
      {"/opt/TOOLS.EXE.D/PwEchoC", config, "/opt/TOOLS.EXE.D/PwEcho.INI"},
      {"/opt/C.INI.D/PwEcho", service, "/opt/C.INI.D/PwEcho.INI"},
      {"/opt/CC/PwComCC", config, "/opt/CC/PwComC.INI"},
      {"/opt/C/Tool", config, "/opt/C/Tool.INI"},
      {"/opt/apps/C", config, "/opt/apps/C.INI"},
  };
  for (const Case& c : cases) EXPECT_EQ(SettingsFileNameFor(c.program, c.build), c.expected) << c.program;
}

// The running program decides the file: a configuration program edits its service's file, even
// when that file (or the service) is not there yet.
TEST(SettingsFileNameFor, TheRunningProgramsFile) {
  pwtest::TempDir dir{"kvini_program"};
  // The program file is global, so it is saved here and put back before the checks at the end.
  const std::string saved = plat::programFile();
  plat::setProgramFile((dir / "PwOdbcC").string());
  SetSettingsBuild(TSettingsBuild::Configuration);
  // The object is created while the configuration program counts as running, and its write creates
  // the service's file in the new folder.
  TPelliwenOdbcIniFile config;
  config.SetTcpListenPort("26000");
  plat::setProgramFile((dir / "PwOdbc").string());
  SetSettingsBuild(TSettingsBuild::Service);
  TPelliwenOdbcIniFile service;
  EXPECT_EQ(ModuleFileNameWithExt("INI"), (dir / "PwOdbc.INI").string());
  plat::setProgramFile(saved);
  // Both objects still name the same file although the program file has been restored, so the name
  // does not follow later changes of the program.
  EXPECT_EQ(config.FileName(), dir / "PwOdbc.INI");
  EXPECT_EQ(service.FileName(), dir / "PwOdbc.INI");
  EXPECT_EQ(service.GetTcpListenPort(), "26000");
}

// One temporary settings file per test.
class SettingsFile : public ::testing::Test {
 protected:
  pwtest::TempDir dir{"kvini"};
  // Only a name at first: the file does not exist until a test calls write or a setter stores a
  // value.
  std::filesystem::path path = dir / "PwEcho.INI";
  void write(const std::string& text) { pwtest::writeFile(path, text); }
  std::string text() const { return pwtest::readFile(path); }
};

struct DefaultsCase {
  const char* program;
  std::function<std::unique_ptr<TPelliwenIniFile>(const std::filesystem::path&)> make;
  // One port for both TCP and SPX: the two defaults are the same in each program.
  std::string netbios, port;
  uint8_t kind;
};

// Wraps the construction of T in a function returning the base class, so that programs of
// different classes fit into one table.
template <class T>
std::function<std::unique_ptr<TPelliwenIniFile>(const std::filesystem::path&)> Make() {
  return [](const std::filesystem::path& p) { return std::make_unique<T>(p); };
}

TEST_F(SettingsFile, EveryProgramHasItsDefaultsWithoutAFile) {
  const DefaultsCase cases[] = {
      {"base", Make<TPelliwenIniFile>(), "", "", 0},
      {"communications server", Make<TPelliwenComIniFile>(), "PelliwenComSrv", "25250", 0},
      {"echo", Make<TPelliwenEchoIniFile>(), "PelliwenEcho", "25251", 16},
      {"odbc", Make<TPelliwenOdbcIniFile>(), "PelliwenOdbc", "25252", 1},
      {"print", Make<TPelliwenPrinterIniFile>(), "PelliwenPrint", "25253", 2},
      {"file", Make<TPelliwenFileIniFile>(), "PelliwenFile", "25254", 7},
      {"message queue", Make<TPelliwenMqIniFile>(), "PelliwenMq", "25256", 10},
      {"transaction server", Make<TPelliwenMtsIniFile>(), "PelliwenMts", "25257", 11},
  };
  for (const DefaultsCase& c : cases) {
    SCOPED_TRACE(c.program);
    std::unique_ptr<TPelliwenIniFile> ini = c.make(path);
    EXPECT_EQ(ini->AgentKind(), c.kind);
    EXPECT_EQ(ini->NetbiosListenNameDefault(), c.netbios);
    // With no file, the getter and the default function must agree. The base class has an empty
    // name and empty ports, and the size and serial line defaults below are common to all rows.
    EXPECT_EQ(ini->GetNetbiosListenName(), c.netbios);
    EXPECT_EQ(ini->GetTcpListenPort(), c.port);
    EXPECT_EQ(ini->GetSpxListenPort(), c.port);
    EXPECT_EQ(ini->TcpListenPortDefault(), c.port);
    EXPECT_EQ(ini->SpxListenPortDefault(), c.port);
    EXPECT_EQ(ini->GetMaxCommandSize(), 2048);
    EXPECT_EQ(ini->GetMaxResultSize(), 2048);
    EXPECT_EQ(ini->GetMaxUnsentResults(), 1048576u);
    EXPECT_EQ(ini->GetServiceNumber(), 0);
    EXPECT_EQ(ini->GetComPort(), 2);
    EXPECT_EQ(ini->GetBaudRate(), 9600);
    EXPECT_EQ(ini->GetDataBits(), 8);
    EXPECT_EQ(ini->GetParity(), "None");
    EXPECT_EQ(ini->GetStopBits(), 1);
    EXPECT_EQ(ini->GetRs232Timeout(), 30);
  }
  // Reading defaults must not create the file.
  EXPECT_FALSE(std::filesystem::exists(path));
}

// Sections and keys are found in any case, and blanks around a number are ignored. A value that is
// not a whole number, such as "abc" or "1.5", gives the default instead of an error, so
// MaxCommandSize reads as 2048 and ComPort as 2. The missing SPX port also falls back to its
// default.
TEST_F(SettingsFile, ReadsWhatTheFileSaysAndDefaultsForWhatItCannotRead) {
  write(
      "[listen]\r\ntcplistenport=4000\r\nNetbiosListenName=Mine\r\n"
      "[Buffers]\r\nMaxCommandSize=abc\r\nMaxResultSize= 8192 \r\n"
      "[NT Services]\r\nServiceNumber=3\r\n[RS232]\r\nComPort=1.5\r\nParity=Even\r\n");
  TPelliwenEchoIniFile ini(path);
  EXPECT_EQ(ini.GetTcpListenPort(), "4000");
  EXPECT_EQ(ini.GetSpxListenPort(), "25251");
  EXPECT_EQ(ini.GetNetbiosListenName(), "Mine");
  EXPECT_EQ(ini.GetMaxCommandSize(), 2048);
  EXPECT_EQ(ini.GetMaxResultSize(), 8192);
  EXPECT_EQ(ini.GetServiceNumber(), 3);
  EXPECT_EQ(ini.GetComPort(), 2);
  EXPECT_EQ(ini.GetParity(), "Even");
}

TEST_F(SettingsFile, TheBoundOfUnsentResultsIsAPositiveNumberOrTheDefault) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"65536", 65536}, {" 100 ", 100}, {"0", 1048576}, {"-5", 1048576}, {"lots", 1048576}, {"", 1048576}};
  // The text " 100 " gives 100, while 0 and -5 are numbers but no usable bound and fall back to
  // 1048576, like "lots" and the empty value.
  for (const auto& [value, bound] : cases) {
    SCOPED_TRACE(value);
    write("[Buffers]\nMaxUnsentResults=" + value + "\n");
    // A new object for each row reads the file just written.
    EXPECT_EQ(TPelliwenEchoIniFile(path).GetMaxUnsentResults(), bound);
  }
}

TEST_F(SettingsFile, WritersStoreTheKeysAsNamed) {
  write("; kept\n[Listen]\nTcpListenPort=1\n");
  TPelliwenEchoIniFile ini(path);
  ini.SetTcpListenPort("26000");
  ini.SetSpxListenPort("26001");
  ini.SetNetbiosListenName("EchoTwo");
  ini.SetMaxCommandSize(4096);
  // A negative size is stored and read back as it is; the fallback to a default for such values
  // applies to MaxUnsentResults, not here.
  ini.SetMaxResultSize(-1);
  ini.SetComPort(3);
  ini.SetBaudRate(19200);
  ini.SetDataBits(7);
  ini.SetParity("Odd");
  ini.SetStopBits(2);
  ini.SetRs232Timeout(45);
  // The full text shows the rules of writing: the comment stays, an existing key is changed in
  // place, a new key goes to the end of its section, and a new section follows a blank line.
  EXPECT_EQ(text(),
            "; kept\n[Listen]\nTcpListenPort=26000\nSpxListenPort=26001\nNetbiosListenName=EchoTwo\n\n"
            "[Buffers]\nMaxCommandSize=4096\nMaxResultSize=-1\n\n"
            "[RS232]\nComPort=3\nBaudRate=19200\nDataBits=7\nParity=Odd\nStopBits=2\nTimeout=45\n");
  EXPECT_EQ(ini.GetMaxResultSize(), -1);
  EXPECT_EQ(ini.GetRs232Timeout(), 45);
}

TEST_F(SettingsFile, AValueWithALineBreakIsRefusedAndNothingIsWritten) {
  write("[Listen]\nTcpListenPort=1\n");
  TPelliwenEchoIniFile ini(path);
  // Written as it is, the part after the break would become a line of its own in the file and
  // could be read as another key or section.
  EXPECT_THROW(ini.SetNetbiosListenName("two\r\nlines"), Exception);
  EXPECT_EQ(text(), "[Listen]\nTcpListenPort=1\n");
}

TEST_F(SettingsFile, AnUnreadableFileIsAnError) {
  std::filesystem::create_directory(path);  // a folder where the file should be
  TPelliwenEchoIniFile ini(path);
  // The object can be created over an unreadable file; the error comes with the first read. A
  // missing file gives defaults, but one that exists and cannot be read must not pass for empty.
  EXPECT_THROW(ini.GetServiceNumber(), Exception);
}

// Without a stored list a program offers built-in aliases: the echo agent gets one, for the
// communications server, and the communications server gets seven, one for each program it lists.
// Fields not set here come from LocalAgentAlias, so each expected alias starts as a copy of it.
TEST_F(SettingsFile, DefaultAgentAliases) {
  TAgentAliasList one = TPelliwenEchoIniFile(path).ReadAgentAliases();
  ASSERT_EQ(one.size(), 1u);
  TAgentAlias local = LocalAgentAlias();
  TAgentAlias comsrv = local;
  comsrv.Name = "COMSRV";
  comsrv.Description = "Pelliwen Communications Server";
  comsrv.NetbiosName = "PelliwenComSrv";
  comsrv.TcpPort = comsrv.SpxSocket = "25250";
  EXPECT_EQ(one[0], comsrv);
  EXPECT_EQ(local.Protocol, ProtocolTcpIp);
  EXPECT_EQ(local.SpxNetwork, "00000000");
  EXPECT_EQ(local.SpxNode, "000000000000");

  struct Expected {
    const char *name, *description, *netbios, *port;
  };
  const Expected seven[] = {
      {"ECHO", "Pelliwen EchoAgent", "PelliwenEcho", "25251"},
      {"ODBC", "Pelliwen OdbcAgent", "PelliwenOdbc", "25252"},
      {"PRINT", "Pelliwen PrintAgent", "PelliwenPrint", "25253"},
      {"FILE", "Pelliwen FileAgent", "PelliwenFile", "25254"},
      {"MQ", "Pelliwen MqAgent", "PelliwenMq", "25256"},
      {"MTS", "Pelliwen MtsAgent", "PelliwenMts", "25257"},
      {"TOLVEX",
       "Pelliwen Tolvex Control  -  Use this alias to connect to the Tolvex ActiveX control in your Marrowin and "
       "Quillet applications.",
       "PelliwenTolvex", "25350"},
  };
  TAgentAliasList all = TPelliwenComIniFile(path).ReadAgentAliases();
  ASSERT_EQ(all.size(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    TAgentAlias want = local;
    want.Name = seven[i].name;
    want.Description = seven[i].description;
    want.NetbiosName = seven[i].netbios;
    want.TcpPort = want.SpxSocket = seven[i].port;
    EXPECT_EQ(all[i], want) << seven[i].name;
  }
  // An empty list section is no list either.
  write("[Agent Aliases]\n");
  // The section exists now but names no alias, and the seven defaults still appear.
  EXPECT_EQ(TPelliwenComIniFile(path).ReadAgentAliases().size(), 7u);
}

// Fills each field with a value other than empty, so that a field lost on the way through the file
// shows up in the comparison.
TAgentAlias Alias(const std::string& name, uint8_t protocol) {
  TAgentAlias a;
  a.Name = name;
  a.Description = "About " + name;
  a.Protocol = protocol;
  a.NetbiosName = "NB" + name;
  a.NetbiosLana = "1";
  a.TcpAddress = "10.0.0.1";
  a.TcpPort = "25251";
  a.SpxNetwork = "0000ABCD";
  a.SpxNode = "00a0c9123456";
  a.SpxSocket = "25251";
  return a;
}

TEST_F(SettingsFile, ProtocolTextsReadInAnyCase) {
  // Names are listed as keys of the first section, and each has its details in a section of its
  // own. "IPX" alone is not a known protocol text; like a missing or empty key, it reads as
  // ProtocolNone instead of failing.
  write(
      "[Agent Aliases]\nA=\nB=\nC=\nD=\nE=\nF=\n"
      "[A]\nProtocol=tcp/ip\n[B]\nProtocol=NetBIOS\n[C]\nProtocol=spx/IPX\n[D]\nProtocol=IPX\n[E]\n[F]\nProtocol=\n");
  TAgentAliasList read = TPelliwenEchoIniFile(path).ReadAgentAliases();
  ASSERT_EQ(read.size(), 6u);
  const uint8_t expected[] = {ProtocolTcpIp, ProtocolNetbios, ProtocolSpxIpx, ProtocolNone, ProtocolNone, ProtocolNone};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(read[i].Protocol, expected[i]) << read[i].Name;
  EXPECT_EQ(read[4].TcpPort, "");  // missing keys read as empty
}

TEST_F(SettingsFile, AgentAliasListRoundTrips) {
  write("; settings of the echo agent\n[Listen]\nTcpListenPort=26000\n");
  TPelliwenEchoIniFile ini(path);
  TAgentAliasList five = {Alias("ONE", ProtocolTcpIp), Alias("TWO", ProtocolNetbios), Alias("THREE", ProtocolSpxIpx),
                          Alias("FOUR", ProtocolNone), Alias("FIVE", ProtocolTcpIp)};
  ini.WriteAgentAliases(five);
  TAgentAliasList back = ini.ReadAgentAliases();
  EXPECT_EQ(back, five);

  // The second list drops TWO, THREE and FOUR, adds Six and moves ONE to the end with another
  // protocol. Writing replaces the old list, so the sections of the dropped aliases must go as
  // well.
  TAgentAliasList three = {Alias("FIVE", ProtocolTcpIp), Alias("Six", ProtocolNetbios), Alias("ONE", ProtocolSpxIpx)};
  ini.WriteAgentAliases(three);
  EXPECT_EQ(ini.ReadAgentAliases(), three);
  EXPECT_EQ(ini.ReadSection("Agent Aliases"), (std::vector<std::string>{"FIVE", "Six", "ONE"}));
  plat::IniDocument doc = plat::IniFile(path).snapshot();
  // The sections themselves follow the order of the new list, behind the untouched Listen section.
  EXPECT_EQ(doc.sections(), (std::vector<std::string>{"Listen", "Agent Aliases", "FIVE", "Six", "ONE"}));
  EXPECT_EQ(ini.GetTcpListenPort(), "26000");

  // The layout of one alias, keys in their order; protocol 3 is written as an empty value.
  ini.WriteAgentAliases({Alias("X", ProtocolNone)});
  EXPECT_EQ(text(),
            "; settings of the echo agent\n[Listen]\nTcpListenPort=26000\n\n[Agent Aliases]\nX=About X\n\n[X]\n"
            "Protocol=\nNetbiosName=NBX\nNetbiosLana=1\nTcpAddress=10.0.0.1\nTcpPort=25251\nSpxNetwork=0000ABCD\n"
            "SpxNode=00a0c9123456\nSpxSocket=25251\n");

  // Erasing takes the list and its alias sections, and also the blank lines that were added before
  // them: the text is back to what it was before the first write.
  ini.EraseAgentAliases();
  EXPECT_EQ(text(), "; settings of the echo agent\n[Listen]\nTcpListenPort=26000\n");
}

// Each alias becomes a section, so a name that meets a section of the program or of another list
// would overwrite it. Names differing only in case count as equal, as with "ECHO" and "echo".
TEST_F(SettingsFile, AliasNamesThatWouldOverwriteOtherSectionsAreRefused) {
  write("[Listen]\nTcpListenPort=26000\n[ODBC Aliases]\nPubs=p\n[Pubs]\nDSN=x\n");
  const std::string before = text();
  TPelliwenEchoIniFile ini(path);
  const std::vector<TAgentAliasList> refused = {
      {Alias("Listen", ProtocolTcpIp)},
      {Alias("ok", ProtocolTcpIp), Alias("nt services", ProtocolTcpIp)},
      {Alias("agent aliases", ProtocolTcpIp)},
      {Alias("Reconnect", ProtocolTcpIp)},
      {Alias("ECHO", ProtocolTcpIp), Alias("echo", ProtocolTcpIp)},
      {Alias("PUBS", ProtocolTcpIp)},  // an alias of another list of the same file
      {Alias("a=b", ProtocolTcpIp)},
      {Alias("", ProtocolTcpIp)},
      {Alias(" padded", ProtocolTcpIp)},
  };
  for (const TAgentAliasList& list : refused) {
    // Some lists start with a good alias and fail on the second. The unchanged text shows that the
    // whole list is checked before anything is written.
    EXPECT_THROW(ini.WriteAgentAliases(list), Exception) << list.back().Name;
    EXPECT_EQ(text(), before);
  }
  TAgentAlias multiLine = Alias("ok", ProtocolTcpIp);
  // A line break in a description is refused like one in a name, since descriptions are stored as
  // values in the list section.
  multiLine.Description = "two\nlines";
  EXPECT_THROW(ini.WriteAgentAliases({multiLine}), Exception);
  EXPECT_EQ(text(), before);
}

TEST_F(SettingsFile, ErasingAHandEditedListSparesTheProgramsSections) {
  // The list names three sections, but only A belongs to it alone. Listen is the program's own,
  // and Pubs is also an alias in the ODBC list, so both must survive.
  write(
      "[Listen]\nTcpListenPort=26000\n[Agent Aliases]\nListen=oops\nPubs=also odbc\nA=a\n"
      "[ODBC Aliases]\nPubs=p\n[Pubs]\nDSN=x\n[A]\nTcpPort=1\n");
  TPelliwenOdbcIniFile ini(path);
  ini.EraseAgentAliases();
  // The list section and [A] are gone, and the "Listen=oops" entry has not taken the real port
  // setting with it.
  EXPECT_EQ(text(), "[Listen]\nTcpListenPort=26000\n[ODBC Aliases]\nPubs=p\n[Pubs]\nDSN=x\n");
}

}  // namespace
