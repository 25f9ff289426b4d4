// The command utility's settings and command file without a window: what Connect makes of
// section General, the Configuration dialog's defaults, checks and writes, and the command file.
#include "CommandUtility.h"

#include <gtest/gtest.h>

#include <climits>

#include "plat/gui/fakes.h"
#include "pw/Exception.h"
#include "pwtest/support.h"

namespace {

using namespace pw;

// Each test gets its own folder. file overwrites the same PwConsole.INI at every call, so a
// returned path holds the latest text only.
class ConsoleSettings : public ::testing::Test {
 protected:
  std::string file(const std::string& text) {
    pwtest::writeFile(dir / "PwConsole.INI", text);
    return (dir / "PwConsole.INI").string();
  }
  pwtest::TempDir dir{"pwconsoleini"};
};

// Leaves the family, type and protocol at the defaults of TConnectParams, so these cases pin those
// defaults as well.
TConnectParams Tcp(const std::string& address, const std::string& port) {
  TConnectParams p;
  p.TcpAddress = address;
  p.TcpPort = port;
  return p;
}
TConnectParams Netbios(const std::string& name, int protocol) {
  TConnectParams p;
  p.AddressFamily = 17;
  p.SocketType = 5;
  p.SocketProtocol = protocol;
  p.NetbiosName = name;
  return p;
}
TConnectParams Spx(const std::string& network, const std::string& node, std::uint16_t socket) {
  TConnectParams p;
  p.AddressFamily = 6;
  p.SocketType = 5;
  p.SocketProtocol = 1257;
  p.SpxNetwork = network;
  p.SpxNode = node;
  p.SpxSocket = socket;
  return p;
}

TEST_F(ConsoleSettings, ConnectTakesTheSocketParametersOfTheChosenProtocol) {
  struct Case {
    const char* settings;
    std::optional<TConnectParams> params;
  };
  // The NetBIOS protocol number is the negated LANA number: "Lana 3" gives -3. Zero has no
  // negative, so "Lana 0" gives INT_MIN, and so does a missing LANA. An SPX socket must fit 16
  // bits: 65535 passes, while 70000 is refused rather than wrapped to 4464. A missing file entry
  // takes its default, with the address coming from the second argument.
  const std::vector<Case> cases{
      {"", Tcp("10.9.8.7", "25250")},
      {"[Other]\nProtocol=SPX/IPX\n", Tcp("10.9.8.7", "25250")},
      {"[General]\nProtocol=TCP/IP\nTcpAddress=127.0.0.1\nTcpPort=4000\n", Tcp("127.0.0.1", "4000")},
      {"[General]\nTcpAddress=server.example\n", Tcp("server.example", "25250")},
      // The file's protocol is compared exactly.
      {"[General]\nProtocol=tcp/ip\n", std::nullopt},
      {"[General]\nProtocol=IPX\n", std::nullopt},
      {"[General]\nProtocol=NetBIOS\n", Netbios("PelliwenComSrv", INT_MIN)},
      {"[General]\nProtocol=NetBIOS\nNetbiosLana=Lana 0\nNetbiosName=SERVER\n", Netbios("SERVER", INT_MIN)},
      {"[General]\nProtocol=NetBIOS\nNetbiosLana=Lana 3\n", Netbios("PelliwenComSrv", -3)},
      {"[General]\nProtocol=NetBIOS\nNetbiosLana=Lana x\n", std::nullopt},
      {"[General]\nProtocol=SPX/IPX\n", Spx("00000000", "000000000000", 25250)},
      {"[General]\nProtocol=SPX/IPX\nSpxNetwork=0000ABCD\nSpxNode=00A0C9112233\nSpxSocket=65535\n",
       Spx("0000ABCD", "00A0C9112233", 65535)},
      {"[General]\nProtocol=SPX/IPX\nSpxSocket=70000\n", std::nullopt},
      {"[General]\nProtocol=SPX/IPX\nSpxSocket=-1\n", std::nullopt},
      {"[General]\nProtocol=SPX/IPX\nSpxSocket=port\n", std::nullopt},
  };
  for (const auto& c : cases) {
    auto p = ReadConnectParams(file(c.settings), "10.9.8.7");
    EXPECT_EQ(p.has_value(), c.params.has_value()) << c.settings;
    // EXPECT_EQ does not end the test, so both sides are checked before they are dereferenced; a
    // mismatch has been reported just above.
    if (p && c.params) {
      EXPECT_EQ(*p, *c.params) << c.settings;
    }
  }
}

TEST_F(ConsoleSettings, TheDialogShowsTheDefaultsAndWritesAllEightKeys) {
  // Read keeps "tcp/ip" as written, although ReadConnectParams refuses that spelling. The LANA is
  // the one missing key that stays empty.
  TServerSettings defaults = TServerSettings::Read(file("[General]\nProtocol=tcp/ip\n"), "10.9.8.7");
  EXPECT_EQ(defaults, (TServerSettings{"tcp/ip", "PelliwenComSrv", "", "10.9.8.7", "25250", "00000000",
                                       "000000000000", "25250"}));
  const TServerSettings chosen{"SPX/IPX", "SERVER", "Lana 2", "host", "4000", "0000ABCD", "00A0C9112233", "77"};
  const std::string f = file("; kept\n[General]\nProtocol=TCP/IP\n");
  chosen.Write(f);
  // The "x" would turn up as the address if Write had left out TcpAddress.
  EXPECT_EQ(TServerSettings::Read(f, "x"), chosen);
  // Protocol is replaced in its place, the other seven keys follow in the order of the struct, and
  // the comment line above the section survives.
  EXPECT_EQ(pwtest::readFile(f),
            "; kept\n[General]\nProtocol=SPX/IPX\nNetbiosName=SERVER\nNetbiosLana=Lana 2\nTcpAddress=host\n"
            "TcpPort=4000\nSpxNetwork=0000ABCD\nSpxNode=00A0C9112233\nSpxSocket=77\n");
}

TEST(ConsoleChecks, OnlyTheChosenProtocolsFieldsAreCheckedFirstFailureFirst) {
  // Declared before the scope that installs it, so it is destroyed after the scope has ended.
  plat::gui::ScriptedPrompts prompts;
  plat::gui::SeamScope scope(prompts);
  // Protocol is empty here because the check goes by the index passed to it, not by this text.
  // Each case changes a copy, so one bad value does not leak into the next.
  const TServerSettings good{"", "SERVER", "Lana 0", "127.0.0.1", "25250", "00000000", "000000000000", "25250"};
  auto with = [&](auto change) {
    TServerSettings s = good;
    change(s);
    return s;
  };
  struct Case {
    const char* what;
    int protocol;
    TServerSettings settings;
    bool lana;
    TSettingsField field;
    // "*" stands for a text that is not compared; the number of boxes is still checked.
    std::string warning;
  };
  // Two cases carry two errors at once to pin the order: an empty name comes before the missing
  // LANA, and a bad address before the bad port. A bad SPX node passes under TCP/IP.
  const std::vector<Case> cases{
      {"no protocol", -1, good, true, TSettingsField::Protocol, "Protocol is required."},
      {"NetBIOS", 0, good, true, TSettingsField::None, ""},
      {"NetBIOS without a LANA", 0, good, false, TSettingsField::NetbiosLana, "NetBIOS Lana is required."},
      {"NetBIOS empty name", 0, with([](auto& s) { s.NetbiosName = ""; }), false, TSettingsField::NetbiosName, "*"},
      {"TCP/IP", 1, good, false, TSettingsField::None, ""},
      {"TCP/IP bad address", 1, with([](auto& s) { s.TcpAddress = "1.2.3.x4"; s.TcpPort = "x"; }), true,
       TSettingsField::TcpAddress, "*"},
      {"TCP/IP bad port", 1, with([](auto& s) { s.TcpPort = "port"; }), true, TSettingsField::TcpPort, "*"},
      {"TCP/IP ignores SPX", 1, with([](auto& s) { s.SpxNode = "zz"; }), true, TSettingsField::None, ""},
      {"SPX/IPX", 2, good, true, TSettingsField::None, ""},
      {"SPX/IPX bad network", 2, with([](auto& s) { s.SpxNetwork = "123"; }), true, TSettingsField::SpxNetwork, "*"},
      {"SPX/IPX bad node", 2, with([](auto& s) { s.SpxNode = "zz"; }), true, TSettingsField::SpxNode, "*"},
      {"SPX/IPX bad socket", 2, with([](auto& s) { s.SpxSocket = "70000"; }), true, TSettingsField::SpxSocket, "*"},
  };
  // The scripted prompts keep their texts from case to case, so each case compares with the count
  // before it: the first failure makes it 1, the passing case after it leaves 1, the next failure
  // makes it 2.
  std::size_t boxes = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(ValidateSettings(c.protocol, c.settings, c.lana), c.field) << c.what;
    const auto texts = prompts.texts();
    // One warning per failure: the check's own, or the validator's.
    ASSERT_EQ(texts.size(), boxes + (c.field == TSettingsField::None ? 0 : 1)) << c.what;
    if (c.field != TSettingsField::None && c.warning != "*") {
      EXPECT_EQ(texts.back(), c.warning) << c.what;
    }
    boxes = texts.size();
  }
}

TEST(ConsoleLocalAddress, IsTheHostsAddressOrTheLoopbackHost) {
  EXPECT_EQ(LocalAddress([] { return std::string("10.1.2.3"); }), "10.1.2.3");
  // The return type is spelled out, since a lambda that only throws would be deduced as void.
  EXPECT_EQ(LocalAddress([]() -> std::string { throw pw::Exception("no such host"); }), "127.0.0.1");
  // The real look-up depends on the machine, so only the form of the result is checked.
  const std::string real = LocalAddress();
  EXPECT_NE(real, "127.0.0.0");
  EXPECT_NE(real.find('.'), std::string::npos) << real;
}

TEST(ConsoleCommandFile, ReadsEitherLineEndAndWritesCrLf) {
  pwtest::TempDir dir("pwconsolecmd");
  const std::string f = (dir / "PwConsole.txt").string();
  // Mixes CR LF, LF, an empty line and a last line without an end. The empty line and the double
  // space must survive, and the last line must count.
  pwtest::writeFile(f, "01.OpenAgent ECHO\r\n02.ECHO.echo a  b\n\n03.last");
  EXPECT_EQ(ReadCommandFile(f), (std::vector<std::string>{"01.OpenAgent ECHO", "02.ECHO.echo a  b", "", "03.last"}));
  WriteCommandFile(f, {"01.OpenAgent ECHO", "", "02.x"});
  EXPECT_EQ(pwtest::readFile(f), "01.OpenAgent ECHO\r\n\r\n02.x\r\n");
  // An empty file gives no lines at all, not one empty line.
  pwtest::writeFile(f, "");
  EXPECT_TRUE(ReadCommandFile(f).empty());
  EXPECT_THROW(ReadCommandFile((dir / "missing.txt").string()), pw::Exception);
  // The folder "no" does not exist, so the file cannot be created.
  EXPECT_THROW(WriteCommandFile((dir / "no" / "folder.txt").string(), {"x"}), pw::Exception);
}

}  // namespace
