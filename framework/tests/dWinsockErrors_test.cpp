/*
 * Checks the error texts, the loader of the socket library, and how controls take in their
 * properties and turn them into socket addresses. Errors are compared by their exact message, and
 * a call that must throw is usually followed by ADD_FAILURE, so a missing exception is reported
 * too. The controls share one library object that lasts from the first control to the last, so
 * tests that count controls or look at that object need every earlier control to be gone.
 */
#include <gtest/gtest.h>

#include "SocketTestSupport.h"
#include "plat/net.h"
#include "pw/Wsapi.h"
#include "pw/dWinsock.h"
#include "pw/Strings.h"

using namespace pw;

namespace {

// One lookup serves the system errors, the host lookup errors and the library's own messages in
// the 20000 range. Some of the latter come back as templates with %d and %s still in them. A
// number without a text gives "Unknown Error" and the number: 20025 has a text, 20026 does not.
TEST(SocketErrors, TextsOfNumbers) {
  struct Case {
    int Number;
    const char* Text;
  } cases[] = {
      {0, ""},
      {10004, "Interrupted system call"},
      {10037, "Operation, already in progress"},
      {10048, "Address already in use"},
      {10061, "Connection refused"},
      {10101, "Socket Disconnected"},
      {10010, "Unknown Error 10010"},
      {11001, "Host not found"},
      {11004, "Valid name, no data record of requested type"},
      {20013, "Error %d (%s) listining"},
      {20018, "Socket not open"},
      {20025, "Error %d (%s) peeking"},
      {20026, "Unknown Error 20026"},
  };
  for (const Case& c : cases) EXPECT_EQ(GetWinsockErrorText(c.Number), c.Text) << c.Number;
}

// The message number picks a template, and the error fills in its number and text: 10061 with
// 20008 gives "Error 10061 (Connection refused) connecting". With message 0, or one without a text
// such as 30000, the error's text stands alone; with error 0 the message's text does. An error
// without a text is filled in as well, so 10010 shows up twice in its message.
TEST(SocketErrors, RaisedMessages) {
  struct Case {
    int Error, Message;
    const char* Text;
  } cases[] = {
      {10061, 20008, "Error 10061 (Connection refused) connecting"},
      {10093, 0, "Successful WSASTARTUP not yet performed"},
      {0, 20018, "Socket not open"},
      {10092, 20016, "Error 10092 (WINSOCK DLL Version out of range) starting up WinSock"},
      {11001, 20001, "Error 11001 (Host not found) finding address for host"},
      {10048, 20007, "Error 10048 (Address already in use) Binding Socket"},
      {10061, 30000, "Connection refused"},
      {10010, 20014, "Error 10010 (Unknown Error 10010) recieving"},
  };
  for (const Case& c : cases) {
    try {
      RaiseSockError(c.Error, c.Message);
      ADD_FAILURE() << "no exception";
    } catch (const ESockError& e) {
      EXPECT_EQ(e.Message(), c.Text);
    }
  }
}

TEST(WinsockLoader, LoadsOnFirstUseAndCachesEntryPoints) {
  tWinsockAPI api;
  EXPECT_EQ(api.LibraryName(), "");
  api.SetLibraryName("wsock32");
  EXPECT_EQ(api.LibraryName(), "wsock32.DLL");
  // The first spelling stays in place, which is how the test sees that the call was ignored.
  api.SetLibraryName("WSOCK32.DLL");  // the same name ignoring case changes nothing
  EXPECT_EQ(api.LibraryName(), "wsock32.DLL");
  // Other tests may have raised this counter already, so only the difference counts.
  int before = plat::net::socketLibraryLookups();
  // The first call through an entry point loads the library and finds the function; the second
  // uses what was found. The brackets keep htons from being expanded where system headers define
  // it as a macro. The swapped bytes, 0x1234 to 0x3412, are what a little-endian machine gives.
  EXPECT_EQ((api.htons)(0x1234), 0x3412);
  EXPECT_TRUE(api.Loaded());
  EXPECT_EQ((api.htons)(1), 0x0100);
  EXPECT_EQ(plat::net::socketLibraryLookups(), before + 1);  // looked up once
  try {
    api.SetLibraryName("OTHER");
    ADD_FAILURE();
  } catch (const ESockError& e) {
    EXPECT_EQ(e.Message(), "Winsock DLL Already Loaded, Cannot change name");
  }
  EXPECT_TRUE(api.IsIPAddress("10.1.2.3"));
  EXPECT_FALSE(api.IsIPAddress("agent.example"));
  // Only plain digits count as a port number; a service name and a minus sign do not.
  EXPECT_TRUE(api.IsPortNumber("25250"));
  EXPECT_FALSE(api.IsPortNumber("telnet"));
  EXPECT_FALSE(api.IsPortNumber("-1"));
}

TEST(WinsockLoader, MissingLibraryOrEntryPoint) {
  tWinsockAPI api;
  api.SetLibraryName("NOSOCK");
  try {
    (api.htons)(1);
    ADD_FAILURE();
  } catch (const ESockError&) {
    // Caught ahead of Exception, so a socket error is told apart from the plain exception expected
    // when the library cannot be loaded.
    ADD_FAILURE() << "not a socket error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Unable to load Library \"NOSOCK.DLL\" Error 2");
  }
  tWinsockAPI good;
  try {
    // No name was set and no function was called before, so GetProc loads the default library
    // itself and then fails on the function name.
    good.GetProc("NoSuchFunction");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Unable to locate function in DLL");
  }
}

class ControlProperties : public ::testing::Test {
 protected:
  sockettest::TransportEnv env_;
};

TEST_F(ControlProperties, DefaultsAndWriters) {
  auto c = std::make_shared<TClientSocket>();
  EXPECT_EQ(c->IpAddress, "0.0.0.0");
  EXPECT_EQ(c->ProtocolNumber(), 6);
  EXPECT_EQ(c->ProtocolName(), "tcp");
  EXPECT_EQ(c->NetbiosName, "QuorvelSoftware");
  EXPECT_EQ(c->SpxSocket, 0x4444);
  EXPECT_EQ(c->Options, csoRead | csoWrite);

  // SetProtocol takes a name or a number and fills in the other: "udp" gives 17 and keeps its
  // spelling, while "17" gives the listed name "UDP". An unknown name keeps its text and gets
  // number -1; an unknown number such as 99 is kept as it is.
  struct ProtocolCase {
    const char* Text;
    int Number;
    const char* Name;
  } protocols[] = {{"udp", 17, "udp"}, {"17", 17, "UDP"}, {"Raw", 255, "Raw"}, {"xyz", -1, "xyz"}, {"99", 99, ""}, {"0", 0, "IP"}};
  for (const auto& p : protocols) {
    c->SetProtocol(p.Text);
    EXPECT_EQ(c->ProtocolNumber(), p.Number) << p.Text;
    EXPECT_EQ(c->ProtocolName(), p.Name) << p.Text;
  }
  c->SetProtocol("tcp");

  // The form of the text picks the field: a dotted address goes to IpAddress, a name to HostName.
  // The other field is cleared, so an old host name cannot linger beside a new address.
  c->SetAddress("10.0.0.5");
  EXPECT_EQ(c->IpAddress, "10.0.0.5");
  EXPECT_EQ(c->HostName, "");
  c->SetAddress("agent.example");
  EXPECT_EQ(c->HostName, "agent.example");
  EXPECT_EQ(c->IpAddress, "");

  c->SetPort("25252");
  EXPECT_EQ(c->PortNumber, 25252);
  c->SetPort("70000");  // cut to 16 bits, as the field holds
  // 70000 - 65536 leaves port 4464.
  EXPECT_EQ(c->PortNumber, 70000 & 0xFFFF);
  // A service that is not found gives port 0, but its name stays in ServiceName.
  c->SetPort("no-such-service");
  EXPECT_EQ(c->PortNumber, 0);
  EXPECT_EQ(c->ServiceName, "no-such-service");

  c->SetTimeOut(-5);
  EXPECT_EQ(c->TimeOut(), 0);
  auto s = std::make_shared<TServerSocket>();
  EXPECT_EQ(s->MaxConnections, 16);
  EXPECT_EQ(s->QueueLength, 5);
}

// The first control creates and starts the shared library object, and the end of the last one
// removes it. The inner block forces that end; the control made afterwards gets a new object with
// the default library name.
TEST_F(ControlProperties, LastControlCleansUpAndTheNextStartsAgain) {
  {
    auto c = std::make_shared<TClientSocket>();
    EXPECT_TRUE(WinsockStarted());
    EXPECT_EQ(TSockCtrl::LiveControls(), 1);
  }
  EXPECT_EQ(WinsockAPI(), nullptr);
  auto c = std::make_shared<TClientSocket>();
  EXPECT_TRUE(WinsockStarted());
  EXPECT_EQ(WinsockAPI()->LibraryName(), "WSOCK32.DLL");
}

}  // namespace

namespace {

// Writes the bytes in memory order with the high half of each first, so 10 becomes "0A" and longer
// fields show the byte order in which they are stored.
std::string Hex(const void* p, std::size_t n) {
  static const char d[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    auto b = static_cast<const unsigned char*>(p)[i];
    out += d[b >> 4];
    out += d[b & 15];
  }
  return out;
}

// The digits show the layout and byte order of each family. Port 25250 is 0x62A2: after the family
// 0200, the IP case holds 62A2, high byte first, while the SPX case ends in A262, low byte first.
// A NetBIOS name fills 16 bytes, cut when longer (T, the 20th letter, is lost and P is the last
// kept) and padded with spaces, 20 in hexadecimal, when shorter.
TEST_F(ControlProperties, AddressFilling) {
  struct Case {
    const char* Name;
    std::function<void(TClientSocket&)> Setup;
    const char* Bytes;  // the filled address in hexadecimal, or empty when it fails
    const char* Error;
  } cases[] = {
      {"any address", [](TClientSocket& c) { c.PortNumber = 25250; }, "020062A200000000", ""},
      {"dotted address", [](TClientSocket& c) { c.IpAddress = "10.1.2.3"; c.PortNumber = 80; }, "020000500A010203", ""},
      {"host name", [](TClientSocket& c) { c.HostName = "localhost"; c.PortNumber = 1; }, "020000017F000001", ""},
      {"nothing", [](TClientSocket& c) { c.IpAddress.clear(); }, "", "No address specified"},
      {"spx", [](TClientSocket& c) { c.AddressFamily = 6; c.SpxNetwork = "0A0B0C0D"; c.SpxNode = "0102030405FF"; c.SpxSocket = 25250; },
       "06000A0B0C0D0102030405FFA262", ""},
      {"spx network of 7", [](TClientSocket& c) { c.AddressFamily = 6; c.SpxNetwork = "0000000"; }, "", "Invalid SPX Network Number"},
      {"spx node of 13", [](TClientSocket& c) { c.AddressFamily = 6; c.SpxNode = "0000000000000"; }, "", "Invalid SPX Node Number"},
      {"netbios cut to 16", [](TClientSocket& c) { c.AddressFamily = 17; c.NetbiosName = "ABCDEFGHIJKLMNOPQRST"; },
       "110000004142434445464748494A4B4C4D4E4F50", ""},
      {"netbios padded", [](TClientSocket& c) { c.AddressFamily = 17; c.NetbiosName = "ECHO"; c.NetbiosNameType = 1; },
       "110001004543484F202020202020202020202020", ""},
      {"netbios empty", [](TClientSocket& c) { c.AddressFamily = 17; c.NetbiosName = "   "; }, "", "No address specified"},
      {"other family", [](TClientSocket& c) { c.AddressFamily = 99; }, "", "Address family not supported by protocol family"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.Name);
    auto c = std::make_shared<TClientSocket>();
    t.Setup(*c);
    TStreamSocket s(c.get());
    try {
      s.FillAddress(c->HostName, c->PortNumber, c->ServiceName, c->IpAddress);
      // Reached only when FillAddress did not throw, so a case that names an error fails here.
      EXPECT_EQ(t.Error, std::string());
      std::string bytes = t.Bytes;
      // Two digits stand for one byte, and only the bytes the case lists are compared; the rest of
      // the address structure is not looked at.
      EXPECT_EQ(Hex(&s.SocketAddress, bytes.size() / 2), bytes);
    } catch (const ESockError& e) {
      EXPECT_EQ(e.Message(), t.Error);
    }
  }
  auto c = std::make_shared<TClientSocket>();
  c->AddressFamily = 6;
  // Eight characters is the right length, so the length check lets it through and the G fails in
  // the hexadecimal conversion. That raises another exception type, which is why the case stands
  // outside the table.
  c->SpxNetwork = "0000000G";
  TStreamSocket s(c.get());
  EXPECT_THROW(s.FillAddress(c->HostName, c->PortNumber, c->ServiceName, c->IpAddress), EConvertError);
}

// Sending and receiving differ on a closed socket: Send reports siSend and returns 0, or reports
// nothing when there are 0 bytes to send, whereas Recv throws.
TEST_F(ControlProperties, StreamSocketCallsOnAClosedSocket) {
  auto c = std::make_shared<TClientSocket>();
  std::vector<int> infos;
  c->OnInfo = [&](TSockCtrl*, int code, TSocketBase*) { infos.push_back(code); };
  TStreamSocket s(c.get());
  EXPECT_EQ(s.Send("x", 0), 0);
  EXPECT_TRUE(infos.empty());
  EXPECT_EQ(s.Send("x", 1), 0);
  EXPECT_EQ(infos, std::vector<int>{siSend});
  try {
    char b;
    s.Recv(&b, 1);
    ADD_FAILURE();
  } catch (const ESockError& e) {
    EXPECT_EQ(e.Message(), "Socket not open");
  }
  try {
    s.SetSocketType(5);
    ADD_FAILURE();
  } catch (const ESockError& e) {
    EXPECT_EQ(e.Message(), "Invalid type for a Stream socket");
  }
  std::uint16_t port = pwtest::freePort();
  auto first = std::make_shared<TServerSocket>();
  first->SetPort(std::to_string(port));
  first->Listen(SocketClassOf<TStreamSocket>());
  auto second = std::make_shared<TServerSocket>();
  // The first server still holds the port, so Listen fails at the binding step.
  second->SetPort(std::to_string(port));
  try {
    second->Listen(SocketClassOf<TStreamSocket>());
    ADD_FAILURE();
  } catch (const ESockError& e) {
    EXPECT_EQ(e.Message(), "Error 10048 (Address already in use) Binding Socket");
  }
  // A failed Listen must not leave an open handle in the control's socket.
  EXPECT_EQ(second->Socket()->Handle, INVALID_SOCKET);
}

}  // namespace
