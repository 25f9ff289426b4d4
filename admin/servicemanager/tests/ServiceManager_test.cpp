// The service manager component against a service store of the test's own, with the echo agent
// installed as a real service: enumeration and filter, states, the events, start and stop, the
// errors, and the timer's refreshes.
#include "ServiceManager.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include "EchoServices.h"
#include "plat/error.h"
#include "plat/msg.h"
#include "pw/Exception.h"
#include "pwtest/require.h"

namespace {

using namespace svcmgrtest;
using pw::TServiceManager;

std::string TextOf(std::uint32_t code) { return *plat::findErrorText(code) ; }
// The text the component raises for a code: the system text without its period.
std::string Raised(std::uint32_t code) {
  std::string t = TextOf(code);
  while (!t.empty() && t.back() == '.') t.pop_back();
  return t;
}

template <class Fn>
std::string ErrorOf(Fn fn) {
  try {
    fn();
  } catch (const pw::Exception& e) {
    return e.Message();
  }
  return "no error";
}

bool Pump(const std::function<bool()>& cond, std::chrono::milliseconds timeout = 20s) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (!cond()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    plat::MessageLoop::current().processPending(5);
  }
  return true;
}

class ServiceManagerComponent : public ::testing::Test {
 protected:
  void SetUp() override {
    m.OnInitialize = [this] { ++initialized; };
    m.OnChange = [this] { ++changed; };
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (int i = 1; i <= m.Count(); ++i) out.push_back(m.Name(i));
    return out;
  }
  EchoServices services;
  TServiceManager m;
  int initialized = 0, changed = 0;
};

TEST_F(ServiceManagerComponent, ListsTheServicesOfItsPrefixInOrderWithTheirConfiguration) {
  services.createEcho();
  services.create("PelliwenOdbcAgent", "Pelliwen OdbcAgent", "/nowhere/PwOdbc");
  services.create("pelliwenLower", "lower case prefix", "/nowhere/x");
  services.create("Unrelated", "Another service", "/nowhere/y");
  m.SetFilter("Pelliwen");
  EXPECT_EQ(m.RefreshInterval(), 250);
  m.SetActive(true);
  EXPECT_TRUE(m.Active());
  EXPECT_EQ(initialized, 1);
  EXPECT_EQ(changed, 0);
  ASSERT_EQ(Names(), (std::vector<std::string>{kEcho, "PelliwenOdbcAgent"}));
  EXPECT_EQ(m.DisplayName(1), kEchoDisplay);
  EXPECT_EQ(m.ExeName(1), services.echoProgram().string());
  EXPECT_EQ(m.ExeName(2), "/nowhere/PwOdbc");
  EXPECT_EQ(m.Status(1), 0);
  EXPECT_EQ(m.StatusString(1), "");

  // Without a filter every service is listed, ordered by name ignoring case.
  m.SetFilter("");
  EXPECT_EQ(initialized, 2);
  EXPECT_EQ(Names(), (std::vector<std::string>{kEcho, "pelliwenLower", "PelliwenOdbcAgent", "Unrelated"}));
}

TEST_F(ServiceManagerComponent, SeesEveryServiceHoweverManyThereAre) {
  // Far more than a fixed table of slots or one enumeration buffer would hold.
  constexpr int kServices = 300;
  const std::string longName(200, 'n');
  for (int i = 0; i < kServices; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Pelliwen%03d", i);
    services.create(name, longName + name, "/nowhere/PwEcho");
  }
  m.SetFilter("Pelliwen");
  m.SetActive(true);
  ASSERT_EQ(m.Count(), kServices);
  EXPECT_EQ(m.Name(kServices), "Pelliwen299");
  EXPECT_EQ(m.DisplayName(kServices), longName + "Pelliwen299");
  services.create("Pelliwen300", "the last", "/nowhere/PwEcho");
  m.Refresh();
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(m.Count(), kServices + 1);
}

TEST_F(ServiceManagerComponent, IndexesOutsideTheListRaiseTheirPropertysMessage) {
  services.createEcho();
  m.SetFilter("Pelliwen");
  m.SetActive(true);
  ASSERT_EQ(m.Count(), 1);
  const std::vector<std::pair<std::string, std::function<void(int)>>> properties{
      {"Name", [&](int i) { m.Name(i); }},
      {"DisplayName", [&](int i) { m.DisplayName(i); }},
      {"ExeName", [&](int i) { m.ExeName(i); }},
      {"Status", [&](int i) { m.Status(i); }},
      {"StatusString", [&](int i) { m.StatusString(i); }}};
  for (const auto& [property, read] : properties) {
    for (int index : {0, 2, -1}) {
      EXPECT_EQ(ErrorOf([&] { read(index); }), "Index out of range for " + property + " property") << index;
    }
    EXPECT_EQ(ErrorOf([&] { read(1); }), "no error") << property;
  }
}

TEST_F(ServiceManagerComponent, StatesHaveTheirOrdinalsAndTexts) {
  const std::vector<std::tuple<std::uint32_t, int, std::string>> cases{
      {kServiceStopped, 0, ""},
      {kServiceStartPending, 1, "Start Pending"},
      {kServiceStopPending, 2, "Stop Pending"},
      {kServiceRunning, 3, "Started"},
      {kServiceContinuePending, 4, "Continue Pending"},
      {kServicePausePending, 5, "Pause Pending"},
      {kServicePaused, 6, "Paused"},
      {0, 7, "Unknown Status"},
      {8, 7, "Unknown Status"}};
  for (const auto& [state, ordinal, text] : cases) {
    EXPECT_EQ(TServiceManager::StatusOrdinal(state), ordinal) << state;
    EXPECT_EQ(TServiceManager::StatusText(ordinal), text) << state;
  }
}

TEST_F(ServiceManagerComponent, RefreshesFireOnChangeOnlyForAChange) {
  services.createEcho();
  m.SetFilter("Pelliwen");
  // Every refresh that succeeds is told of, after the other events.
  std::vector<std::pair<int, int>> refreshed;
  m.OnRefresh = [&] { refreshed.emplace_back(initialized, changed); };
  m.SetActive(true);
  m.Refresh();
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(refreshed, (std::vector<std::pair<int, int>>{{1, 0}, {1, 0}}));
  // A service that does not pass the filter still changes the raw count.
  services.create("Unrelated", "Another service", "/nowhere/y");
  m.Refresh();
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(refreshed.back(), std::make_pair(1, 1));
  EXPECT_EQ(m.Count(), 1);
  m.Refresh();
  EXPECT_EQ(changed, 1);
  // The same number of services, one of them another one.
  services.remove("Unrelated");
  services.create("PelliwenFileAgent", "Pelliwen FileAgent", "/nowhere/PwFile");
  m.Refresh();
  EXPECT_EQ(changed, 2);
  EXPECT_EQ(Names(), (std::vector<std::string>{kEcho, "PelliwenFileAgent"}));
  // Changing a property to its own value restarts nothing.
  m.SetFilter("Pelliwen");
  EXPECT_EQ(initialized, 1);
  m.SetRefreshInterval(100);
  EXPECT_EQ(initialized, 2);
  m.SetActive(false);
  m.SetActive(true);
  EXPECT_EQ(initialized, 3);
}

TEST_F(ServiceManagerComponent, StartsAndStopsARealService) {
  services.createEcho();
  m.SetFilter("Pelliwen");
  m.SetRefreshInterval(20);
  m.SetActive(true);
  ASSERT_EQ(m.Status(1), 0);

  m.StartService(kEcho);
  // The timer's refreshes bring the new state.
  ASSERT_TRUE(Pump([&] { return m.Status(1) == 3; })) << m.StatusString(1);
  EXPECT_GE(changed, 1);
  EXPECT_EQ(m.StatusString(1), "Started");
  // It is the echo agent that runs.
  pwtest::LineClient client;
  ASSERT_TRUE(client.connect(services.echoPort()));
  EXPECT_EQ(client.request("01.echo through the service"), "01 000 through the service");
  client.close();

  EXPECT_EQ(ErrorOf([&] { m.StartService(kEcho); }), Raised(plat::kErrorServiceAlreadyRunning));
  const int before = changed;
  m.StopService(kEcho);
  ASSERT_TRUE(Pump([&] { return m.Status(1) == 0; })) << m.StatusString(1);
  EXPECT_GT(changed, before);
  EXPECT_EQ(ErrorOf([&] { m.StopService(kEcho); }), Raised(plat::kErrorServiceNotActive));
}

TEST_F(ServiceManagerComponent, FailuresRaiseTheirTexts) {
  services.createEcho();
  m.SetFilter("Pelliwen");
  m.SetActive(true);
  EXPECT_EQ(ErrorOf([&] { m.StartService("PelliwenMissing"); }), Raised(plat::kErrorServiceDoesNotExist));
  EXPECT_EQ(ErrorOf([&] { m.StopService("PelliwenMissing"); }), Raised(plat::kErrorServiceDoesNotExist));
  // A program that is not there cannot start.
  services.create("PelliwenGone", "Pelliwen Gone", (services.programs() / "PwGone").string());
  EXPECT_EQ(ErrorOf([&] { m.StartService("PelliwenGone"); }), Raised(plat::kErrorFileNotFound));

  // Another computer cannot be reached: the component stays inactive.
  EXPECT_EQ(ErrorOf([&] { m.SetMachineName("elsewhere"); }), "Can not find computer named elsewhere");
  EXPECT_FALSE(m.Active());
  EXPECT_EQ(ErrorOf([&] { m.StartService(kEcho); }), "Can not find computer named elsewhere");
  EXPECT_EQ(ErrorOf([&] { m.SetActive(true); }), "Can not find computer named elsewhere");
  EXPECT_FALSE(m.Active());
  // The names of this computer reach its services.
  for (const char* local : {"", ".", "localhost"}) {
    m.SetMachineName(local);
    m.SetActive(true);
    EXPECT_EQ(m.Count(), 2) << local;
    m.SetActive(false);
  }
}

TEST_F(ServiceManagerComponent, OnlyRootOrTheServicesAccountMayStopIt) {
  PWTEST_REQUIRE(::geteuid() == 0, "needs root to act as another account");
  passwd* daemon = ::getpwnam("daemon");
  ASSERT_TRUE(daemon);
  // Copied: the next look-up of an account reuses the record.
  const uid_t otherUid = daemon->pw_uid;
  const gid_t otherGid = daemon->pw_gid;
  services.createEcho();
  services.start(kEcho);
  m.SetFilter("Pelliwen");
  m.SetActive(true);
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string text = "no error";
    if (::setegid(otherGid) != 0 || ::seteuid(otherUid) != 0) {
      text = "cannot change account";
    } else {
      text = ErrorOf([&] { m.StopService(kEcho); });
    }
    ssize_t n = ::write(out[1], text.data(), text.size());
    (void)n;
    ::_exit(0);
  }
  ::close(out[1]);
  std::string text;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(text, Raised(plat::kErrorAccessDenied));
  EXPECT_EQ(services.state(kEcho), kServiceRunning);
}

TEST_F(ServiceManagerComponent, ATimedRefreshReportsAPersistentFailureOnceWithTheTimerHeld) {
  services.createEcho();
  m.SetFilter("Pelliwen");
  m.SetRefreshInterval(10);
  pwtest::TempDir broken("svcmgrbroken");
  pwtest::writeFile(broken / "file", "");
  auto breakStore = [&] { ::setenv("PW_SCM_DIR", (broken / "file").c_str(), 1); };
  auto mendStore = [&] { ::setenv("PW_SCM_DIR", services.state().c_str(), 1); };
  std::vector<std::string> reports;
  int changesDuringReport = -1;
  m.OnRefreshError = [&](const std::string& message) {
    reports.push_back(message);
    if (reports.size() > 1) return;
    // While the message box is open the store is readable again and holds a new service; the
    // loop goes on, but no refresh may run before the box is closed.
    mendStore();
    services.create("PelliwenFileAgent", "Pelliwen FileAgent", "/nowhere/PwFile");
    const int before = changed;
    auto end = std::chrono::steady_clock::now() + 150ms;
    while (std::chrono::steady_clock::now() < end) plat::MessageLoop::current().processPending(5);
    changesDuringReport = changed - before;
    breakStore();
  };
  m.SetActive(true);

  breakStore();
  ASSERT_TRUE(Pump([&] { return !reports.empty(); }));
  EXPECT_EQ(changesDuringReport, 0);
  EXPECT_EQ(m.Count(), 1);
  // Still failing on every tick, but reported once.
  auto end = std::chrono::steady_clock::now() + 300ms;
  while (std::chrono::steady_clock::now() < end) plat::MessageLoop::current().processPending(5);
  EXPECT_EQ(reports.size(), 1u);
  EXPECT_TRUE(m.Active());

  // A refresh that succeeds re-arms the report.
  mendStore();
  ASSERT_TRUE(Pump([&] { return m.Count() == 2; }));
  breakStore();
  ASSERT_TRUE(Pump([&] { return reports.size() == 2; }));
  mendStore();
  EXPECT_EQ(reports[0], reports[1]);
  EXPECT_NE(reports[0], "");
}

}  // namespace
