/*
 * Runs the start-up of the listening sockets against a temporary settings file and checks what it
 * leaves behind: the list of listeners, the console text, the logged warnings and the reported
 * states. Each test writes the file with Settings and then calls Start, which captures standard
 * output around CreateListenSockets. The fixture acts as the host, so log lines and state reports
 * land in its own vectors. Listeners are made to fail by a second socket that holds the port or by
 * values that are no valid port.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "SocketTestSupport.h"
#include "plat/named_mutex.h"
#include "pw/KVStart.h"
#include "pw/buffsock.h"
#include "pwtest/stdout.h"

using namespace pw;
using sockettest::PumpUntil;

namespace {

class ListenStartup : public ::testing::Test {
 protected:
  void SetUp() override {
    // The timings are global: the copy is taken before the first change, and TearDown writes it
    // back.
    timings_ = ListenTimings;
    ListenTimings.PauseMs = 0;
    ListenTimings.MutexWaitMs = 2000;
    // A log entry is stored as its kind, a space and its text, which is why the expected warnings
    // begin with "2 ". The lambdas hold the fixture's address, so the previous host must be back
    // before the fixture is destroyed.
    previous_ = SetListenHost(TListenHost{
        [this](int kind, const std::string& text) { log_.push_back(std::to_string(kind) + " " + text); },
        [] { return true; },
        [this](std::uint32_t state) { reports_.push_back(state); },
    });
  }
  void TearDown() override {
    SetListenHost(previous_);
    ListenTimings = timings_;
  }

  void Settings(const std::string& tcp, const std::string& spx, const std::string& netbios = "PelliwenEcho") {
    pwtest::writeFile(file_, "[Listen]\r\nTcpListenPort=" + tcp + "\r\nSpxListenPort=" + spx +
                                 "\r\nNetbiosListenName=" + netbios + "\r\n");
  }

  // Runs the start-up with standard output captured; the console text.
  std::string Start(std::unique_ptr<TServerSocketList>& list) {
    pwtest::StdoutCapture capture;
    try {
      TPelliwenIniFile ini(file_);
      list = CreateListenSockets(ini, SocketClassOf<TLineSocket>(), ServerClassOf<>(), accept_, nullptr);
    } catch (...) {
      // The console text is dropped when the start-up throws. The assignment to list has not
      // happened then, so the caller's pointer is unchanged.
      capture.finish();
      throw;
    }
    return capture.finish();
  }

  // file_ is built from env_.Dir(), so env_ has to stay declared before it.
  sockettest::TransportEnv env_;
  std::filesystem::path file_ = env_.Dir() / "PWECHO.INI";
  std::vector<std::string> log_;
  std::vector<std::uint32_t> reports_;
  TSocketEvent accept_ = [this](TSockCtrl*, TSocketBase*) { ++accepted_; };
  int accepted_ = 0;
  TListenHost previous_;
  TListenTimings timings_;
};

// A raw TCP listener that holds the port.
struct PortHolder {
  // The zeroed address stands for every local IPv4 address, so the port counts as taken whichever
  // address the start-up binds to.
  explicit PortHolder(std::uint16_t port) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 1);
  }
  ~PortHolder() { ::close(fd); }
  int fd;
};

TEST_F(ListenStartup, EveryTransportGetsAListenerInOrder) {
  std::uint16_t port = pwtest::freePort();
  Settings(std::to_string(port), "25251");
  std::unique_ptr<TServerSocketList> list;
  std::string out = Start(list);
  EXPECT_EQ(out,
            "Initializing socket for TCP/IP\n"
            "Initializing socket for SPX/IPX\n"
            "Initializing socket for NetBIOS Lana 0\n"
            "Initializing socket for NetBIOS Lana 3\n"
            "Accepting commands...\n");
  EXPECT_TRUE(log_.empty());
  ASSERT_EQ(list->Count(), 4);
  for (const auto& c : list->Items) EXPECT_EQ(c->MaxConnections, 1024);
  // Items has the order of the console lines: TCP/IP, SPX/IPX, then one NetBIOS listener for Lana
  // 0 and one for Lana 3.
  EXPECT_EQ(list->Items[1]->SpxSocket, 25251);
  EXPECT_EQ(list->Items[2]->NetbiosName, "PelliwenEcho");
  EXPECT_EQ(list->Items[3]->SocketProtocol, -3);
  pwtest::LineClient peer;
  ASSERT_TRUE(peer.connect(port));
  // The system can complete a connection before the program has accepted it, so the count is
  // awaited with the message loop running instead of being read at once.
  EXPECT_TRUE(PumpUntil([&] { return accepted_ == 1; }));
  list.reset();
  // Checked only after the list is destroyed: by then the host must have had four reports of state
  // 3, as many as there were listeners.
  EXPECT_EQ(reports_, std::vector<std::uint32_t>(4, 3u));
}

TEST_F(ListenStartup, ATakenOrInvalidPortCostsOnlyItsOwnTransport) {
  // The warning names the transport, where it was to listen ("{port}": the taken one) and the
  // system's reason.
  struct Case {
    const char* Name;
    std::string Tcp, Spx;
    std::string Warning;
  } cases[] = {
      {"TCP port taken", "", "25251",
       "2 Could not initialize socket for TCP/IP on port {port}: Error 10048 (Address already in use) Binding Socket"},
      {"TCP port 0", "0", "25251", "2 Could not initialize socket for TCP/IP on port 0: Invalid TCP listen port"},
      {"TCP port out of range", "70000", "25251",
       "2 Could not initialize socket for TCP/IP on port 70000: Invalid TCP listen port"},
      {"TCP port unknown service", "no-such-service", "25251",
       "2 Could not initialize socket for TCP/IP on port no-such-service: "},
      {"SPX port not a number", "free", "abc", "2 Could not initialize socket for SPX/IPX on socket abc: "},
      {"SPX port out of range", "free", "65536",
       "2 Could not initialize socket for SPX/IPX on socket 65536: SPX listen port out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    log_.clear();
    std::uint16_t port = pwtest::freePort();
    PortHolder holder(port);
    // An empty Tcp field selects the port held above, "free" a fresh one, and other text goes into
    // the file as it is. With "70000" the held port therefore plays no part.
    std::string tcp = c.Tcp.empty() ? std::to_string(port) : c.Tcp == "free" ? std::to_string(pwtest::freePort()) : c.Tcp;
    Settings(tcp, c.Spx);
    std::unique_ptr<TServerSocketList> list;
    std::string out = Start(list);
    std::string warning = c.Warning;
    if (auto at = warning.find("{port}"); at != std::string::npos) warning.replace(at, 6, std::to_string(port));
    ASSERT_EQ(log_.size(), 1u);
    // A trailing space in the expected text marks a reason that differs between systems: only the
    // part before it is compared, and something must follow.
    if (warning.back() == ' ') {
      // A reason of the system's own wording follows.
      EXPECT_EQ(log_[0].substr(0, warning.size()), warning);
      EXPECT_GT(log_[0].size(), warning.size());
    } else {
      EXPECT_EQ(log_[0], warning);
    }
    // One of the four listeners is missing, whichever transport failed.
    EXPECT_EQ(list->Count(), 3);
    bool tcpFailed = warning.find("TCP/IP") != std::string::npos;
    EXPECT_EQ(out.find("Initializing socket for TCP/IP") == std::string::npos, tcpFailed);
    EXPECT_NE(out.find("Initializing socket for NetBIOS Lana 3\nAccepting commands...\n"), std::string::npos);
  }
}

TEST_F(ListenStartup, NoListenerAtAllIsAnInitError) {
  // With TCP/IP as the only transport, its one failure leaves no listener at all, and the start-up
  // throws instead of returning an empty list.
  setenv("PW_NET_TRANSPORTS", "tcpip", 1);
  std::uint16_t port = pwtest::freePort();
  PortHolder holder(port);
  Settings(std::to_string(port), "1");
  std::unique_ptr<TServerSocketList> list;
  try {
    Start(list);
    ADD_FAILURE();
  } catch (const EKvInitError& e) {
    EXPECT_EQ(e.Message(), "Could not initialize any sockets.");
  }
  EXPECT_EQ(log_, std::vector<std::string>{"2 Could not initialize socket for TCP/IP on port " + std::to_string(port) +
                                            ": Error 10048 (Address already in use) Binding Socket"});
  // The machine-wide turn was given back.
  plat::NamedMutex m;
  ASSERT_TRUE(m.open("CreateListenSocketMutex"));
  EXPECT_TRUE(m.wait(0));
}

TEST_F(ListenStartup, AHeldListenTurnIsWaitedForABoundedTime) {
  setenv("PW_NET_TRANSPORTS", "tcpip", 1);
  // The other mutex object keeps the turn during the whole start-up. After 100 ms the start-up
  // goes on without it: the listener is still made, and the log gets one warning.
  ListenTimings.MutexWaitMs = 100;
  plat::NamedMutex other;
  ASSERT_TRUE(other.open("CreateListenSocketMutex"));
  ASSERT_TRUE(other.wait(0));
  Settings(std::to_string(pwtest::freePort()), "1");
  std::unique_ptr<TServerSocketList> list;
  std::string out = Start(list);
  EXPECT_EQ(out, "Initializing socket for TCP/IP\nAccepting commands...\n");
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_EQ(log_[0].substr(0, 2), "2 ");
}

}  // namespace
