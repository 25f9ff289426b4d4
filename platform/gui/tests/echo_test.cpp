// A client socket selected to a window of the GUI thread talks to a real echo agent: the agent's
// replies reach the window while Qt runs its loop, also inside a nested wait of a handler.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include "plat/gui/app.h"
#include "plat/gui/testing.h"
#include "plat/msg.h"
#include "plat/net.h"
#include "pwtest/agent.h"

namespace {

using namespace plat::net;
using namespace std::chrono_literals;

constexpr std::uint32_t kSocketMessage = 0x8100;

// A line client in the style of the suite's GUI programs: notifications come as window messages.
class GuiLineClient {
 public:
  explicit GuiLineClient(std::function<void(GuiLineClient&, int event)> onEvent) : onEvent_(std::move(onEvent)) {
    window_ = plat::MessageLoop::current().createWindow([this](const plat::Message& m) {
      if (m.message != kSocketMessage) return;
      const int event = static_cast<int>(m.lParam & 0xFFFF);
      if (event == kFdRead) readLines();
      onEvent_(*this, event);
    });
  }
  ~GuiLineClient() {
    if (socket_ != kInvalidSocket) wsCloseSocket(socket_);
    plat::destroyWindow(window_);
  }

  bool connect(std::uint16_t port) {
    socket_ = wsSocket(kAfInet, kSockStream, 0);
    if (socket_ == kInvalidSocket) return false;
    if (wsAsyncSelect(socket_, window_, kSocketMessage, kFdConnect | kFdRead | kFdClose) != 0) return false;
    SockAddrIn a{};
    a.family = kAfInet;
    a.port = wsHtons(port);
    a.address = wsInetAddr("127.0.0.1");
    return wsConnect(socket_, reinterpret_cast<SockAddr*>(&a), sizeof a) == 0 || wsGetLastError() == kWsaEwouldblock;
  }
  void send(const std::string& line) {
    const std::string bytes = line + "\r\n";
    ASSERT_EQ(wsSend(socket_, bytes.data(), static_cast<int>(bytes.size()), 0), static_cast<int>(bytes.size()));
  }
  std::vector<std::string> lines;

 private:
  void readLines() {
    char buffer[512];
    int n = wsRecv(socket_, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    pending_.append(buffer, static_cast<std::size_t>(n));
    std::size_t end;
    while ((end = pending_.find("\r\n")) != std::string::npos) {
      lines.push_back(pending_.substr(0, end));
      pending_.erase(0, end + 2);
    }
  }
  std::function<void(GuiLineClient&, int)> onEvent_;
  plat::WindowHandle window_ = 0;
  SocketHandle socket_ = kInvalidSocket;
  std::string pending_;
};

TEST(UiLoopWithEchoAgent, RepliesReachTheGuiThreadWindowInAndOutsideANestedWait) {
  pwtest::AgentProcess echo("PwEcho", {});
  ASSERT_TRUE(echo.start()) << echo.output();
  plat::gui::testkit::ensureApp();
  WsaData data;
  ASSERT_EQ(wsStartup(0x0101, &data), 0);

  QEventLoop loop;
  bool nestedWaitAnswered = false;
  GuiLineClient client([&](GuiLineClient& c, int event) {
    if (event == kFdConnect) {
      // The handler of the connect notification waits for the answer, as a connection test does:
      // the read notification must come through the nested wait.
      c.send("01.echo hello   world");
      nestedWaitAnswered = plat::gui::waitPumping([&] { return !c.lines.empty(); }, 10s);
      // The next request is sent from a Qt timer and answered through Qt's own loop.
      QTimer::singleShot(0, [&c] { c.send("02.bracket x"); });
    }
    if (c.lines.size() == 2) loop.quit();
  });
  ASSERT_TRUE(client.connect(echo.port()));
  bool timedOut = false;
  QTimer::singleShot(10s, &loop, [&] {
    timedOut = true;
    loop.quit();
  });
  loop.exec();
  EXPECT_FALSE(timedOut);
  EXPECT_TRUE(nestedWaitAnswered);
  EXPECT_EQ(client.lines, (std::vector<std::string>{"01 000 hello   world", "02 000 [x]"}));
}

}  // namespace
