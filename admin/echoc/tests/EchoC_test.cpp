// PwEchoC: its names and defaults, and the whole road of a configuration: the port is changed and
// saved, the echo agent is installed into a service store of the test's own, started by pwscm,
// answers on the new port, and is removed again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "EchoC.h"
#include "cfgtest/fixture.h"
#include "plat/eventlog.h"
#include "pw/NTObj.h"
#include "pwtest/require.h"

namespace {

using namespace cfg;
using namespace plat::scm;
using namespace std::chrono_literals;

class EchoConfig : public cfgtest::ConfigFixture {
 protected:
  bool sourceRegistered() {
    std::error_code ec;
    auto machine = registry_.path() / "machine.ini";
    return std::filesystem::exists(machine, ec) && pwtest::readFile(machine).find("PelliwenEchoAgent") != std::string::npos;
  }
};

TEST_F(EchoConfig, NamesAndListenDefaultsAreTheEchoAgents) {
  write("PwEcho.INI", "[Listen]\nTcpListenPort=1\nNetbiosListenName=x\nSpxListenPort=2\n");
  auto form = open<TConfigEchoForm>("PwEchoC");
  EXPECT_EQ(form->Caption(), "Pelliwen EchoAgent Configuration");
  EXPECT_EQ(form->ServiceName, "PelliwenEchoAgent");
  EXPECT_EQ(form->ServiceProgramFile(), file("PwEcho").string());
  std::vector<std::string> tabs;
  for (TConfigPage* p : form->VisiblePages()) tabs.push_back(p->Caption());
  EXPECT_EQ(tabs, (std::vector<std::string>{"Listen", "Buffers", "NT Service", "About"}));
  form->Listen().click(btnListenDefaults);
  EXPECT_EQ(form->Listen().Text(edtNetbiosName), "PelliwenEcho");
  EXPECT_EQ(form->Listen().Text(edtTcpPort), "25251");
  EXPECT_EQ(form->Listen().Text(edtSpxSocket), "25251");
}

TEST_F(EchoConfig, ASettingsFileOfAnotherUserEndsTheProgramAfterSayingWhy) {
  write("PwEcho.INI", "[Listen]\nTcpListenPort=1\n");
  std::filesystem::permissions(file("PwEcho.INI"), std::filesystem::perms(0600));
  auto run = [this] {
    auto form = open<TConfigEchoForm>("PwEchoC");
    std::string out = form->Terminated() && form->Closed() ? "ended\n" : "opened\n";
    for (const std::string& t : boxes()) out += t + "\n";
    return out;
  };
  std::string got;
  if (::geteuid() == 0) {
    // Root reads every file: the program runs as another account.
    got = asNobody(run);
  } else {
    std::filesystem::permissions(file("PwEcho.INI"), std::filesystem::perms(0));
    got = run();
  }
  EXPECT_EQ(got, "ended\nCannot read the settings file: cannot open " + file("PwEcho.INI").string() +
                     ": Permission denied\n");
  // Nothing was written.
  std::filesystem::permissions(file("PwEcho.INI"), std::filesystem::perms(0600));
  EXPECT_EQ(read("PwEcho.INI"), "[Listen]\nTcpListenPort=1\n");
}

TEST_F(EchoConfig, InstalledWithAChangedPortTheServiceAnswersThereAndIsRemoved) {
  pwtest::linkProgram(programs_.path(), "PwEcho");
  const std::uint16_t port = pwtest::freePort();
  {
    auto form = open<TConfigEchoForm>("PwEchoC");
    form->Listen().type(edtTcpPort, std::to_string(port));
    form->btnOKClick();
    ASSERT_TRUE(form->Closed()) << ::testing::PrintToString(boxes());
  }
  boxes();
  auto form = open<TConfigEchoForm>("PwEchoC");
  EXPECT_EQ(form->Listen().Text(edtTcpPort), std::to_string(port));
  form->NTService().click(btnInstallService1);
  EXPECT_EQ(boxes(), std::vector<std::string>{"Successfully installed as a Windows NT Service."});
  auto s = service("PelliwenEchoAgent");
  ASSERT_TRUE(s);
  auto config = s->queryConfig();
  ASSERT_TRUE(config);
  EXPECT_EQ(config->displayName, "Pelliwen EchoAgent");
  EXPECT_EQ(config->binaryPath, file("PwEcho").string());
  EXPECT_EQ(config->startType, kServiceDemandStart);
  EXPECT_TRUE(sourceRegistered());

  std::string output;
  ASSERT_EQ(pwscm({"start", "PelliwenEchoAgent"}, &output), 0) << output;
  pwtest::LineClient client;
  ASSERT_TRUE(client.connect(port, "127.0.0.1", 20s));
  EXPECT_EQ(client.request("01.echo configured"), "01 000 configured");
  client.close();

  // Running: it stays installed.
  form->NTService().click(btnRemoveService);
  auto shown = boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].substr(0, 34), "This service is currently running.");
  EXPECT_TRUE(service("PelliwenEchoAgent"));

  ASSERT_EQ(pwscm({"stop", "PelliwenEchoAgent"}, &output), 0) << output;
  ASSERT_TRUE(pwtest::waitUntil([&] { return s->queryStatus()->currentState == kServiceStopped; }, 60s));
  form->NTService().click(btnRemoveService);
  EXPECT_EQ(boxes(), std::vector<std::string>{"Successfully removed from Windows NT Services."});
  // A process that has reported its stop may still be ending: the record goes with it.
  EXPECT_TRUE(pwtest::waitUntil([&] { return !service("PelliwenEchoAgent"); }, 30s));
  EXPECT_FALSE(sourceRegistered());
}

// The README's order in a fresh folder under umask 077: configure, install, OK. The file OK makes
// is root's alone, so the service, running as its account, would end at once: OK leaves it
// readable by the account, and the started service answers.
TEST_F(EchoConfig, ASettingsFileMadeByOkAfterTheInstallIsReadableByTheService) {
  PWTEST_REQUIRE(::geteuid() == 0, "a service runs as an account of its own only when root installs it");
  pwtest::linkProgram(programs_.path(), "PwEcho");
  const std::uint16_t port = pwtest::freePort();
  const mode_t previous = ::umask(077);
  auto form = open<TConfigEchoForm>("PwEchoC");
  form->Listen().type(edtTcpPort, std::to_string(port));
  form->NTService().click(btnInstallService1);
  EXPECT_EQ(boxes(), std::vector<std::string>{"Successfully installed as a Windows NT Service."});
  form->btnOKClick();
  ::umask(previous);
  ASSERT_TRUE(form->Closed());
  EXPECT_EQ(boxes(), std::vector<std::string>{"Your changes will take effect the next time you \r\nstart the "
                                              "Pelliwen EchoAgent."});
  const auto account = service("PelliwenEchoAgent")->runAccount();
  ASSERT_TRUE(account);
  struct stat st {};
  ASSERT_EQ(::stat(file("PwEcho.INI").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_gid, account->gid);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  pwtest::LineClient client;
  ASSERT_TRUE(startAndConnect("PelliwenEchoAgent", port, client));
  EXPECT_EQ(client.request("01.echo readable"), "01 000 readable");
}

}  // namespace
