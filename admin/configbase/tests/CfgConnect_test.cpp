// The Connect page's test against real programs in console mode: a communications server answers
// as one, an agent does not, nothing listens, and a close asked for while the test waits happens
// when it has ended.
#include <gtest/gtest.h>

#include "cfgtest/fixture.h"
#include "plat/msg.h"
#include "pw/KvErrors.h"
#include "pw/KvProgramIni.h"
#include "pwtest/agent.h"

namespace {

using namespace cfg;
using namespace plat::gui::win;
using namespace std::chrono_literals;

// Shows the Connect page and hides RS232, with the settings class of another agent than the base
// form's tests use.
class TConnectForm : public TConfigForm {
 protected:
  void FormCreate() override {
    IniFileClass = IniFileClassOf<pw::TPelliwenMtsIniFile>();
    ProgramName = pw::ProductDisplayName + " MtsAgent";
    ServiceName = pw::ProductNamePrefix + "MtsAgent";
    ShowStandardPages(true, true, false);
    TConfigForm::FormCreate();
  }
};

// The three texts tell apart a server that answered as expected, a connection to something else,
// and no connection at all.
constexpr char kServer[] = "You have successfully connected to\r\nthe Pelliwen CommunicationsServer.";
constexpr char kNotServer[] =
    "You have successfully connected to the network\r\naddress specified, but it does not appear to be\r\nthe "
    "Pelliwen CommunicationsServer.";
constexpr char kNoConnection[] =
    "Could not connect to the Pelliwen CommunicationsServer.\r\n\r\nPlease make sure the CommunicationsServer is "
    "running,\r\nand that its listen settings match the connect settings\r\nyou are testing.";

class ConnectTest : public cfgtest::ConfigFixture {
 protected:
  // Runs the test of the page against address and port; the boxes it showed.
  std::vector<std::string> test(TConnectForm& form, const std::string& address, std::uint16_t port) {
    // Entry 1 is TCP/IP, the protocol to which the address and port typed next belong.
    TConfigPage& c = form.Connect();
    c.choose(cbProtocol, 1);
    c.type(edtTcpAddress, address);
    c.type(edtTcpPort2, std::to_string(port));
    boxes();
    c.click(btnConnectTest);
    // The click only starts the test. Its progress depends on the message loop, so the wait has to
    // process messages itself, and the Test button being enabled again is the sign that the test
    // has ended.
    EXPECT_TRUE(pwtest::waitUntil(
        [&] {
          plat::MessageLoop::current().processPending(10);
          return c.Enabled(btnConnectTest);
        },
        20s));
    EXPECT_TRUE(c.Enabled(btnConnectDefaults));
    return boxes();
  }
};

// One form serves all the cases, and the server is tried again at the end to show that failed
// tests leave the page usable.
TEST_F(ConnectTest, OnlyACommunicationsServerPasses) {
  pwtest::AgentProcess com("PwCom", {});
  pwtest::AgentProcess echo("PwEcho", {});
  ASSERT_TRUE(com.start()) << com.output();
  ASSERT_TRUE(echo.start()) << echo.output();
  auto form = open<TConnectForm>("PwMtsC");
  struct Case {
    const char* what;
    std::string address;
    std::uint16_t port;
    const char* box;
  };
  const Case cases[] = {
      {"server", "127.0.0.1", com.port(), kServer},
      {"agent", "127.0.0.1", echo.port(), kNotServer},
      {"nothing listens", "127.0.0.1", pwtest::freePort(), kNoConnection},
      {"no address", "0.0.0.0", com.port(), kNoConnection},
      {"server again", "127.0.0.1", com.port(), kServer},
  };
  for (const Case& k : cases) EXPECT_EQ(test(*form, k.address, k.port), std::vector<std::string>{k.box}) << k.what;
  // The test leaves the settings file alone.
  EXPECT_EQ(read("PwMts.INI"), "<none>");
}

// PwEcho accepts the connection but does not answer as the server would, which keeps the form busy
// long enough for Cancel to arrive in the middle.
TEST_F(ConnectTest, ACloseDuringTheWaitHappensWhenTheTestHasEnded) {
  pwtest::AgentProcess echo("PwEcho", {});
  ASSERT_TRUE(echo.start()) << echo.output();
  auto form = open<TConnectForm>("PwMtsC");
  int closes = 0;
  form->OnClose = [&](int) { ++closes; };
  // Cancel is pressed while the test waits for an answer that never comes.
  plat::WindowHandle canceller = plat::MessageLoop::current().createWindow([&](const plat::Message&) {
    // Runs from within the message loop while the form is busy: the request is remembered, but the
    // form is not closed yet.
    form->btnCancelClick();
    EXPECT_FALSE(form->Closed());
  });
  form->OnActivatePage = nullptr;
  TConfigPage& c = form->Connect();
  c.choose(cbProtocol, 1);
  c.type(edtTcpAddress, "127.0.0.1");
  c.type(edtTcpPort2, std::to_string(echo.port()));
  c.click(btnConnectTest);
  EXPECT_TRUE(form->Busy());
  // Posted and not called directly, so that the cancel is handled by the loop below, during the
  // wait.
  plat::post(canceller, 0x400);
  EXPECT_TRUE(pwtest::waitUntil(
      [&] {
        plat::MessageLoop::current().processPending(10);
        return !form->Busy();
      },
      20s));
  // The postponed close does not swallow the result: the box of the test is shown, and OnClose is
  // called exactly once.
  EXPECT_EQ(boxes(), std::vector<std::string>{kNotServer});
  EXPECT_TRUE(form->Closed());
  EXPECT_EQ(closes, 1);
  plat::destroyWindow(canceller);
}

TEST_F(ConnectTest, AnInvalidConnectPageIsReportedBeforeAnyConnection) {
  auto form = open<TConnectForm>("PwMtsC");
  TConfigPage& c = form->Connect();
  c.choose(cbProtocol, 1);
  c.type(edtTcpPort2, "0");
  // Leaves the Connect page on purpose, so that finding it active again proves the failed check
  // brought it back.
  form->SetActivePage(form->Listen());
  c.click(btnConnectTest);
  EXPECT_EQ(boxes(), std::vector<std::string>{"TCP/IP Port must be a number between 1 and 65535."});
  EXPECT_EQ(form->ActivePage(), &c);
  EXPECT_EQ(c.Focus(), edtTcpPort2);
  // The form is idle straight after the click, without any message processed, so no connection
  // test was started.
  EXPECT_FALSE(form->Busy());
  EXPECT_TRUE(c.Enabled(btnConnectTest));
}

}  // namespace
