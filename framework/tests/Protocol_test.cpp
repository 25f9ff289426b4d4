/*
 * Checks how socket protocols are named, classified, filtered and enumerated, and how a connection
 * alias is turned into the settings of a client socket. The first tests compare tables of values
 * only. The others enumerate or connect over transports that they choose through the
 * PW_NET_TRANSPORTS environment variable. The connecting test runs server and client in one
 * thread, so it waits for their events by pumping that thread's message loop.
 */
#include <gtest/gtest.h>

#include <climits>

#include "SocketTestSupport.h"
#include "pw/KvAgentOpen.h"
#include "pw/Protocol.h"
#include "pw/Strings.h"
#include "pw/buffsock.h"

using namespace pw;
using sockettest::PumpUntil;

namespace {

// Lana n is stored as protocol -n. Zero has no negative of its own, so it becomes INT32_MIN, as
// does text that is empty or not a number; on the way back INT32_MIN always reads "0".
TEST(Lana, Conversions) {
  struct Case {
    const char* Lana;
    std::int32_t Protocol;
  } toProtocol[] = {{"0", INT32_MIN}, {"", INT32_MIN}, {"abc", INT32_MIN}, {"5", -5}, {"3", -3}};
  for (const auto& c : toProtocol) EXPECT_EQ(LanaToProtocol(c.Lana), c.Protocol) << c.Lana;
  struct Back {
    std::int32_t Protocol;
    const char* Lana;
  } toLana[] = {{INT32_MIN, "0"}, {-3, "3"}, {-254, "254"}};
  for (const auto& c : toLana) EXPECT_EQ(ProtocolToLana(c.Protocol), c.Lana);
  EXPECT_EQ(LanaText("0"), "Lana 0");
  EXPECT_EQ(LanaFromText("Lana 7"), "7");
  EXPECT_EQ(LanaFromText("7"), "7");
}

TEST(Protocols, NamesAndKinds) {
  struct Case {
    int Family, Protocol, Kind;
    const char* Name;
  } cases[] = {
      {2, 6, pkTcpIp, "IPPROTO_TCP"},   {2, 17, pkTcpIp, "IPPROTO_UDP"},     {6, 1000, pkSpxIpx, "NSPROTO_IPX"},
      {6, 1256, pkSpxIpx, "NSPROTO_SPX"}, {6, 1257, pkSpxIpx, "NSPROTO_SPXII"}, {17, -2, pkNetbios, "Lana 2"},
      {17, INT32_MIN, pkNetbios, "Lana 0"}, {16, 0, pkOther, "IPPROTO_0"},
  };
  // The address family decides the kind. For family 17 the name comes from the lana, so -2 gives
  // "Lana 2", while a pair without a name of its own falls back to its number, as in "IPPROTO_0".
  for (const Case& c : cases) {
    TProtocol p;
    p.AddressFamily = c.Family;
    p.Protocol = c.Protocol;
    EXPECT_EQ(ProtocolKind(p), c.Kind) << c.Name;
    EXPECT_EQ(ProtocolName(p), c.Name);
  }
}

// Socket types 1 (stream) and 5 (sequenced packets) stay and type 2 (datagram) goes. Family 16 is
// dropped even with type 1.
TEST(Protocols, TheFilterKeepsConnectionTransportsOfTheThreeFamilies) {
  struct Entry {
    int Family, Type, Protocol;
    bool Kept;
  } entries[] = {
      {2, 1, 6, true},    {2, 2, 17, false},  {6, 5, 1257, true},       {6, 1, 1256, true},
      {6, 2, 1000, false}, {17, 5, -3, true},  {17, 2, -3, false},       {16, 1, 0, false},  // AppleTalk
      {17, 1, INT32_MIN, true},
  };
  TProtocolList list;
  for (const auto& e : entries) {
    auto p = std::make_unique<TProtocol>();
    p->AddressFamily = e.Family;
    p->SocketType = e.Type;
    p->Protocol = e.Protocol;
    list.Items.push_back(std::move(p));
  }
  FilterStreamProtocols(list);
  std::vector<int> kept, want;
  for (const auto& p : list.Items) kept.push_back(p->Protocol);
  // Comparing vectors also checks the order: 6, 1257, 1256, -3, INT32_MIN must remain as they were
  // added.
  for (const auto& e : entries)
    if (e.Kept) want.push_back(e.Protocol);
  EXPECT_EQ(kept, want);
}

TEST(Protocols, EnumerationOfThisMachine) {
  sockettest::TransportEnv env("tcpip");
  auto list = GetStreamProtocols(ProtocolClassOf<>());
  ASSERT_EQ(list->Count(), 1);
  EXPECT_EQ(ProtocolName(*list->Protocols(0)), "IPPROTO_TCP");
  EXPECT_EQ(ProtocolKind(*list->Protocols(0)), pkTcpIp);
  EXPECT_TRUE(GetLanaList(ProtocolClassOf<>()).empty());
  // The variable is read again at each enumeration, so the new value counts at once. Lanas come
  // back in the order listed, 3 before 0.
  setenv("PW_NET_TRANSPORTS", "netbios:3+0;spx", 1);
  EXPECT_EQ(GetLanaTextList(ProtocolClassOf<>()), (std::vector<std::string>{"Lana 3", "Lana 0"}));
  EXPECT_EQ(EnumerateProtocols(ProtocolClassOf<>())->Count(), 8);
  setenv("PW_NET_TRANSPORTS", "nonsense", 1);
  // An unknown transport name raises an error instead of giving an empty list.
  try {
    EnumerateProtocols(ProtocolClassOf<>());
    ADD_FAILURE();
  } catch (const ESockError& e) {
    EXPECT_EQ(e.Message(), "EnumProtocols failed");
  }
  WinsockCleanup();
}

// Each test gets a fresh fixture and so its own runtime folder, with SPX and the NetBIOS lanas 0
// and 3 switched on.
class AliasOpen : public ::testing::Test {
 protected:
  sockettest::TransportEnv env_;
};

TEST_F(AliasOpen, OpensOverEachTransport) {
  struct Case {
    const char* Name;
    TAgentAlias Alias;
    int Family, Type, Protocol;
  };
  std::uint16_t port = pwtest::freePort();
  TAgentAlias tcp;
  tcp.Protocol = ProtocolTcpIp;
  tcp.TcpAddress = "localhost";
  tcp.TcpPort = std::to_string(port);
  TAgentAlias spx;
  spx.Protocol = ProtocolSpxIpx;
  spx.SpxNetwork = "00000000";
  spx.SpxNode = "000000000000";
  spx.SpxSocket = "25252";
  TAgentAlias nb;
  nb.Protocol = ProtocolNetbios;
  nb.NetbiosName = "PelliwenOdbc";
  nb.NetbiosLana = "3";
  // Lana "3" must arrive as protocol -3, and TCP leaves the protocol at 0 for the system to
  // choose.
  Case cases[] = {{"tcp", tcp, 2, 1, 0}, {"spx", spx, 6, 5, 1257}, {"netbios", nb, 17, 5, -3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto server = std::make_shared<TServerSocket>();
    server->AddressFamily = c.Family;
    server->SocketType = c.Type;
    server->SocketProtocol = c.Protocol;
    server->SetPort(std::to_string(port));
    server->SpxSocket = 25252;
    server->NetbiosName = "PelliwenOdbc";
    // Listening has to come before Open, or the client would find nobody to connect to.
    server->Listen(SocketClassOf<TLineSocket>());
    auto client = std::make_shared<TClientSocket>();
    bool up = false;
    client->OnConnect = [&](TSockCtrl*, TSocketBase* s) { up = s->Connected(); };
    Open(c.Alias, *client);
    EXPECT_EQ(client->AddressFamily, c.Family);
    EXPECT_EQ(client->SocketProtocol, c.Protocol);
    EXPECT_TRUE(dynamic_cast<TLineSocket*>(client->Socket()));
    EXPECT_TRUE(PumpUntil([&] { return up; }));
    // The server learns of the connection through an event of its own, so it is awaited
    // separately.
    EXPECT_TRUE(PumpUntil([&] { return server->ClientCount() == 1; }));
  }
}

TEST_F(AliasOpen, BadSpxSocketFailsBeforeAnySocketExists) {
  TAgentAlias a;
  a.Protocol = ProtocolSpxIpx;
  a.SpxNetwork = "00000000";
  a.SpxNode = "000000000000";
  a.SpxSocket = "70000";
  auto client = std::make_shared<TClientSocket>();
  // 70000 is a number but exceeds 65535, the largest 16-bit socket number, hence a range error and
  // not a conversion error.
  EXPECT_THROW(Open(a, *client), ERangeError);
  a.SpxSocket = "abc";
  EXPECT_THROW(Open(a, *client), EConvertError);
  EXPECT_EQ(client->Socket(), nullptr);
  // The family is still the default 2, which shows that the socket number is checked before the
  // control is changed.
  EXPECT_EQ(client->AddressFamily, 2);
}

TEST_F(AliasOpen, AnAliasWithoutProtocolKeepsTheControlsSettings) {
  TAgentAlias none;
  none.Protocol = ProtocolNone;
  none.TcpPort = "1";
  auto client = std::make_shared<TClientSocket>();
  client->SetPort("25250");
  // A new control connects over TCP/IP to 0.0.0.0, which names no host.
  try {
    Open(none, *client);
    ADD_FAILURE();
  } catch (const ESockError& e) {
    EXPECT_EQ(e.Message(), "Error 10049 (Can't assign requested address) connecting");
  }
  // The alias's port "1" was ignored.
  EXPECT_EQ(client->PortNumber, 25250);
}

TEST_F(AliasOpen, LocalAgentAliasHasThisMachinesAddresses) {
  TAgentAlias a = LocalAgentAlias();
  EXPECT_EQ(a.Protocol, ProtocolTcpIp);
  EXPECT_EQ(a.NetbiosLana, "0");
  EXPECT_NE(a.TcpAddress, "");
  EXPECT_NE(a.TcpAddress, "0.0.0.0");
  EXPECT_EQ(a.SpxNetwork, "00000000");
  // Without a NetBIOS transport there is no lana to offer, so the field is empty and not "0".
  setenv("PW_NET_TRANSPORTS", "tcpip", 1);
  EXPECT_EQ(LocalAgentAlias().NetbiosLana, "");
}

}  // namespace
