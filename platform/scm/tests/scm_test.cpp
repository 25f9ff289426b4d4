/*
 * Exercises service control through its public calls, against state and program folders that the
 * fixture makes for each test. One group of tests works on records alone, another starts the fake
 * program as a real process, and the last calls the functions meant for the service's own side. A
 * process test writes the fake program's settings first, then creates and starts the service, and
 * waits for a state rather than assuming it, because starting and stopping go on after the call
 * has returned. Refusals are checked in pairs: the failed result, then the code in lastError(),
 * read before another call can replace it.
 */
#include "plat/scm.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "plat/error.h"
#include "pwtest/require.h"
#include "scm_fixture.h"

namespace scmtest {
namespace {

using plat::lastError;

// These tests create and change records but start no service, so they need no settings for the
// fake program.
class Records : public ScmFixture {};

TEST(ScmComputer, OnlyThisComputerIsServed) {
  char host[256] = {};
  // One byte is held back because gethostname need not terminate a name it had to cut; the
  // zero-filled array then still ends in a zero.
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  std::string upper = host;
  // toupper is undefined for negative values, so a char above 0x7F has to pass through unsigned
  // char first.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (std::string local : {std::string(), std::string("."), std::string("localhost"), std::string("LocalHost"),
                            std::string(host), upper, "\\\\" + std::string(host)}) {
    EXPECT_TRUE(ServiceManager::open(local)) << local;
    EXPECT_TRUE(isLocalComputer(local)) << local;
  }
  // The last two are near misses: ".." begins like "." and "localhost2" like "localhost", so a
  // match on the beginning of a name would wrongly accept them.
  for (std::string other : {"elsewhere", "\\\\elsewhere", "10.1.2.3", "..", "localhost2"}) {
    EXPECT_FALSE(ServiceManager::open(other)) << other;
    EXPECT_EQ(lastError(), plat::kErrorRpcServerUnavailable) << other;
  }
}

TEST_F(Records, CreateOpenQueryAndEnumerate) {
  auto s = create("PelliwenEchoAgent", kServiceAutoStart);
  ASSERT_TRUE(s) << lastError();
  EXPECT_EQ(s->name(), "PelliwenEchoAgent");

  // Names are unique ignoring case; a second create of any spelling answers 1073.
  EXPECT_FALSE(create("PELLIWENECHOAGENT"));
  EXPECT_EQ(lastError(), plat::kErrorServiceExists);

  // The lookup ignores case, yet the name that comes back is spelled as it was at creation.
  auto opened = manager_->openService("pelliwenechoagent");
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->name(), "PelliwenEchoAgent");
  auto cfg = opened->queryConfig();
  ASSERT_TRUE(cfg);
  EXPECT_EQ(cfg->binaryPath, fakeProgram().string());
  EXPECT_EQ(cfg->displayName, "Display of PelliwenEchoAgent");
  EXPECT_EQ(cfg->startType, kServiceAutoStart);
  EXPECT_EQ(cfg->serviceType, kServiceWin32OwnProcess);
  // The fixture's create() sets no account, and the record then reads LocalSystem. That is the
  // recorded name, not the account the process runs as.
  EXPECT_EQ(cfg->account, "LocalSystem");

  auto st = opened->queryStatus();
  ASSERT_TRUE(st);
  // A service that has not run yet has its type and the stopped state, and zero in every other
  // field, the exit codes included.
  EXPECT_EQ(*st, (ServiceStatus{kServiceWin32OwnProcess, kServiceStopped, 0, 0, 0, 0, 0}));

  EXPECT_FALSE(manager_->openService("PelliwenFileAgent"));
  EXPECT_EQ(lastError(), plat::kErrorServiceDoesNotExist);

  // Created out of order on purpose, so that the list below can't come out right by following the
  // order of creation.
  ASSERT_TRUE(create("b.second"));
  ASSERT_TRUE(create("Alpha one"));
  ASSERT_TRUE(create("zeta"));
  auto all = manager_->enumServices();
  ASSERT_TRUE(all);
  std::vector<std::string> names;
  for (auto& e : *all) names.push_back(e.name);
  // The order ignores case. By byte value 'P' (0x50) comes before 'b' (0x62), which would put
  // PelliwenEchoAgent ahead of b.second.
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha one", "b.second", "PelliwenEchoAgent", "zeta"}));
  EXPECT_EQ((*all)[1].displayName, "Display of b.second");

  auto active = manager_->enumServices(kServiceWin32, kServiceActive);
  ASSERT_TRUE(active);
  EXPECT_TRUE(active->empty());
  auto inactive = manager_->enumServices(kServiceWin32, kServiceInactive);
  ASSERT_TRUE(inactive);
  // Four, not five: the refused second spelling of PelliwenEchoAgent left no record behind.
  EXPECT_EQ(inactive->size(), 4u);
}

TEST_F(Records, BadSpecificationsAreRefused) {
  struct Case {
    const char* what;
    ServiceSpec spec;
    std::uint32_t error;
  };
  std::string program = fakeProgram().string();
  // Each case breaks one rule and leaves the rest of the specification valid, so the expected
  // error can come from that rule alone. Keep new cases that way.
  std::vector<Case> cases{
      {"empty name", makeSpec("", program), plat::kErrorInvalidName},
      {"slash", makeSpec("a/b", program), plat::kErrorInvalidName},
      {"backslash", makeSpec("a\\b", program), plat::kErrorInvalidName},
      {"line end", makeSpec("a\nb", program), plat::kErrorInvalidName},
      {"too long", makeSpec(std::string(257, 'x'), program), plat::kErrorInvalidName},
      {"relative program", makeSpec("Rel", "bin/PwEcho"), plat::kErrorInvalidParameter},
      {"no program", makeSpec("NoProgram", ""), plat::kErrorInvalidParameter},
      {"boot start", makeSpec("Boot", program, 0), plat::kErrorInvalidParameter},
      {"disabled", makeSpec("Disabled", program, 4), plat::kErrorInvalidParameter},
      {"shared process", makeSpec("Shared", program, kServiceDemandStart, 0x20), plat::kErrorInvalidParameter},
      {"root account", makeSpec("AsRoot", program, kServiceDemandStart, kServiceWin32OwnProcess, "root"),
       plat::kErrorInvalidServiceAccount},
      {"no such account",
       makeSpec("Nobody2", program, kServiceDemandStart, kServiceWin32OwnProcess, "no-such-user-here"),
       plat::kErrorInvalidServiceAccount},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(manager_->createService(c.spec)) << c.what;
    EXPECT_EQ(lastError(), c.error) << c.what;
  }
  // A refused specification must leave nothing behind, not even a record with part of its fields.
  auto all = manager_->enumServices();
  ASSERT_TRUE(all);
  EXPECT_TRUE(all->empty());

  // A name with blanks, dots and bytes above 0x7F is a name like any other; a quoted program path
  // is kept without its quotes.
  ServiceSpec odd = makeSpec(" spaced .name\xE9 ", "\"" + program + "\"");
  auto s = manager_->createService(odd);
  ASSERT_TRUE(s) << lastError();
  // The letters change case between creation and lookup while the byte 0xE9 stays the same, so
  // this asks nothing about case rules beyond ASCII.
  auto again = manager_->openService(" SPACED .NAME\xE9 ");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->name(), " spaced .name\xE9 ");
  EXPECT_EQ(again->queryConfig()->binaryPath, program);
  // makeSpec gives no display name, and the service's name, blanks included, stands in for it.
  EXPECT_EQ(again->queryConfig()->displayName, " spaced .name\xE9 ");
}

TEST_F(Records, DeleteOfAStoppedServiceRemovesIt) {
  auto s = create("Gone");
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->remove());
  EXPECT_FALSE(manager_->openService("Gone"));
  EXPECT_EQ(lastError(), plat::kErrorServiceDoesNotExist);
  // The handle outlives the record. Its calls now fail with an ordinary error instead of answering
  // from what it knew before.
  EXPECT_FALSE(s->queryStatus());
  EXPECT_FALSE(s->remove());
  EXPECT_EQ(lastError(), plat::kErrorServiceDoesNotExist);
  // The name is free again.
  EXPECT_TRUE(create("GONE"));
}

TEST_F(Records, ControlOfAStoppedServiceIsRefused) {
  auto s = create("Idle");
  ASSERT_TRUE(s);
  // Even interrogate, which changes nothing, is refused, since there is no process to answer it.
  for (std::uint32_t control : {kServiceControlStop, kServiceControlShutdown, kServiceControlInterrogate}) {
    ServiceStatus st;
    EXPECT_FALSE(s->control(control, st)) << control;
    EXPECT_EQ(lastError(), plat::kErrorServiceNotActive) << control;
    // The status is filled in although the call failed, so a caller can show the state that led to
    // the refusal.
    EXPECT_EQ(st.currentState, kServiceStopped);
  }
}

TEST_F(Records, ErrorTextsAreKnown) {
  ASSERT_TRUE(manager_);
  // A code added to service control belongs in this list too; without a text pwscm shows it as
  // "Unknown error." and the bare number.
  for (std::uint32_t code : std::vector<std::uint32_t>{
           plat::kErrorServiceExists, plat::kErrorServiceDoesNotExist, plat::kErrorServiceAlreadyRunning,
           plat::kErrorServiceNotActive, plat::kErrorServiceCannotAcceptCtrl, plat::kErrorRpcServerUnavailable,
           plat::kErrorInvalidName, plat::kErrorInvalidServiceControl, plat::kErrorServiceRequestTimeout,
           plat::kErrorInvalidServiceAccount, plat::kErrorFailedServiceControllerConnect, plat::kErrorProcessAborted,
           plat::kErrorServiceLogonFailed, plat::kErrorServiceMarkedForDelete}) {
    EXPECT_TRUE(plat::findErrorText(code)) << code;
  }
}

// These tests start the fake program, so they depend on process timing and, for some checks, on
// running as root.
class Processes : public ScmFixture {};

TEST_F(Processes, StartRunsTheProgramDetachedAsItsAccount) {
  // The fake program writes its facts as key=value lines into out(), which the fixture opens to
  // everybody because the service may run as another account than the test.
  configure("facts=" + (out() / "facts").string() + "\nstopGate=" + stopGate().string() + "\n");
  ::setenv("SECRET_OF_THE_CALLER", "x", 1);
  auto s = create("FakeService");
  ASSERT_TRUE(s);
  ServiceStatus reported;
  // A successful start reports START_PENDING with no controls accepted. RUNNING comes later and
  // has to be waited for.
  ASSERT_TRUE(s->start(&reported)) << lastError();
  ::unsetenv("SECRET_OF_THE_CALLER");
  EXPECT_EQ(reported.currentState, kServiceStartPending);
  EXPECT_EQ(reported.controlsAccepted, 0u);
  ASSERT_TRUE(waitForState(*s, kServiceRunning));
  EXPECT_EQ(s->queryStatus()->controlsAccepted, 5u);

  auto facts = readFacts(out() / "facts");
  // Real and effective user are both compared; if just the effective one had changed, the process
  // could switch back.
  EXPECT_EQ(facts["uid"], std::to_string(serviceUid()));
  EXPECT_EQ(facts["euid"], std::to_string(serviceUid()));
  EXPECT_NE(facts["uid"], "0");
  EXPECT_EQ(facts["stdin"], "/dev/null");
  EXPECT_EQ(facts["stdout"], "/dev/null");
  EXPECT_EQ(facts["startVariable"], "unset");
  EXPECT_EQ(facts["started"], "1");
  EXPECT_EQ(facts["console"], "0");
  EXPECT_EQ(facts["lockCloexec"], "1");
  // Detached: in a session of its own and not a child of ours.
  EXPECT_NE(facts["sid"], std::to_string(::getsid(0)));
  EXPECT_NE(facts["ppid"], std::to_string(::getpid()));
  EXPECT_EQ(facts["cwd"], programs_.path().string());
  EXPECT_EQ(facts["secret"], "kept");

  // A second start while it runs.
  EXPECT_FALSE(s->start());
  EXPECT_EQ(lastError(), plat::kErrorServiceAlreadyRunning);

  auto active = manager_->enumServices(kServiceWin32, kServiceActive);
  ASSERT_TRUE(active);
  // Exactly one entry: active services are listed by state, and this is the one that runs.
  ASSERT_EQ(active->size(), 1u);
  EXPECT_EQ((*active)[0].status.currentState, kServiceRunning);

  ServiceStatus st;
  // Interrogate asks for the present state and leaves the service running.
  ASSERT_TRUE(s->control(kServiceControlInterrogate, st));
  EXPECT_EQ(st.currentState, kServiceRunning);
  // The reply is the state the service is in once its handler has run; one that ends at once may
  // already be STOPPED, so the gate holds it stopping until the reply has been read.
  ASSERT_TRUE(s->control(kServiceControlStop, st)) << lastError();
  EXPECT_EQ(st.currentState, kServiceStopPending);
  openStopGate();
  ASSERT_TRUE(waitForState(*s, kServiceStopped));
  // An exit code of 0 tells this orderly stop from a process that merely vanished, which shows
  // kErrorProcessAborted instead.
  EXPECT_EQ(s->queryStatus()->win32ExitCode, 0u);

  // And it starts again once stopped, even while its last process may still be ending.
  ASSERT_TRUE(s->start()) << lastError();
  ASSERT_TRUE(waitForState(*s, kServiceRunning));
}

TEST_F(Processes, ControlsTheServiceDoesNotTakeAreRefused) {
  // With accept=4 the fake service takes the shutdown control but not stop, so one process can
  // show both a refusal and an accepted control.
  configure("accept=4\nstopGate=" + stopGate().string() + "\n");
  auto s = running();
  ASSERT_TRUE(s);
  ServiceStatus st;
  EXPECT_FALSE(s->control(kServiceControlStop, st));
  EXPECT_EQ(lastError(), plat::kErrorInvalidServiceControl);
  // A refusal has no effect on the service, and the status passed back still tells its true state.
  EXPECT_EQ(st.currentState, kServiceRunning);
  EXPECT_FALSE(s->control(kServiceControlPause, st));
  EXPECT_EQ(lastError(), plat::kErrorInvalidServiceControl);
  // 99 fails differently from pause: pause is a control this service does not take, while 99 is
  // turned down as a bad argument.
  EXPECT_FALSE(s->control(99, st));
  EXPECT_EQ(lastError(), plat::kErrorInvalidParameter);

  // Shutdown is accepted; while it stops, nothing else is.
  ASSERT_TRUE(s->control(kServiceControlShutdown, st));
  EXPECT_EQ(st.currentState, kServiceStopPending);
  // The same control gives three answers as the service moves on: accepted while RUNNING,
  // kErrorServiceCannotAcceptCtrl while STOP_PENDING. Stop, sent after the end, gets
  // kErrorServiceNotActive. The closed gate keeps the middle state from passing too quickly.
  EXPECT_FALSE(s->control(kServiceControlShutdown, st));
  EXPECT_EQ(lastError(), plat::kErrorServiceCannotAcceptCtrl);
  openStopGate();
  ASSERT_TRUE(waitForState(*s, kServiceStopped));
  EXPECT_FALSE(s->control(kServiceControlStop, st));
  EXPECT_EQ(lastError(), plat::kErrorServiceNotActive);
}

TEST_F(Processes, ControlsFromOtherAccountsAreRefused) {
  auto s = running();
  ASSERT_TRUE(s);
  PWTEST_REQUIRE(::geteuid() == 0, "needs root to act as another account");
  // Changing the user can't be undone in this process, so a child does it. It shares the memory
  // image and can use the service handle opened before the fork.
  pid_t child = ::fork();
  // The group is changed first, because after setuid the child no longer has the right to change
  // it.
  if (child == 0) {
    // daemon (1) is neither root nor the service's account.
    if (::setgid(1) != 0 || ::setuid(1) != 0) _exit(10);
    ServiceStatus st;
    bool ok = s->control(kServiceControlStop, st);
    // _exit skips destructors and the fixture's TearDown, which would otherwise stop the service
    // and delete folders the parent still uses. The code tells the parent what happened: 0 refused
    // as expected, 10 could not change account, 11 control wrongly accepted, 12 refused with
    // another error.
    _exit(ok ? 11 : (lastError() == plat::kErrorAccessDenied ? 0 : 12));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The exit code has a meaning only when the child ended by itself and not by a signal.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The refused control must not have reached the service.
  EXPECT_EQ(stateOf(*s), kServiceRunning);
}

TEST_F(Processes, AFreeLockMeansStoppedWhateverHappened) {
  // With this setting the process dies inside its stop handler, so whatever is known about its end
  // has to be worked out from outside.
  configure("crashOnStop=1\n");
  auto s = running();
  ASSERT_TRUE(s);
  ServiceStatus st;
  // The process ends while handling the control: no answer, and no STOPPED report.
  EXPECT_FALSE(s->control(kServiceControlStop, st));
  EXPECT_EQ(lastError(), plat::kErrorServiceRequestTimeout);
  ASSERT_TRUE(waitForState(*s, kServiceStopped));
  // The service never reported an exit code, so service control supplies one itself; 0 would look
  // like an orderly stop.
  EXPECT_EQ(s->queryStatus()->win32ExitCode, plat::kErrorProcessAborted);
}

TEST_F(Processes, DeleteWhileRunningMarksTheService) {
  auto s = running();
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->remove());
  // The mark is set once. Asking again is an error of its own, not a second success.
  EXPECT_FALSE(s->remove());
  EXPECT_EQ(lastError(), plat::kErrorServiceMarkedForDelete);
  // The name stays taken as long as the marked service runs; a new record under it would clash
  // with the living process.
  EXPECT_FALSE(create("FakeService"));
  EXPECT_EQ(lastError(), plat::kErrorServiceMarkedForDelete);
  // Still there while it runs.
  auto opened = manager_->openService("FakeService");
  ASSERT_TRUE(opened);
  EXPECT_EQ(stateOf(*opened), kServiceRunning);

  ServiceStatus st;
  ASSERT_TRUE(s->control(kServiceControlStop, st));
  // The stop completes the deletion, with no further remove() call. The last failed lookup in this
  // wait also leaves the error checked on the next line.
  ASSERT_TRUE(pwtest::waitUntil([&] { return !manager_->openService("FakeService"); }));
  EXPECT_EQ(lastError(), plat::kErrorServiceDoesNotExist);
  EXPECT_TRUE(manager_->enumServices()->empty());
  EXPECT_TRUE(create("FakeService"));
}

TEST_F(Processes, StartFailuresAreReported) {
  // The field hangs says that the process survives the failed start, so the test has to end it
  // itself.
  struct Case {
    const char* what;
    const char* conf;
    std::uint32_t error;
    bool hangs;
  };
  // The first time-out drops from the fixture's 5000 to 500, so the hanging case gives up after
  // half a second. TearDown puts the defaults back.
  setTimeouts(Timeouts{500, 5000});
  std::vector<Case> cases{
      {"ends without taking up its controls", "mode=exit\n", plat::kErrorServiceRequestTimeout, false},
      {"never takes up its controls", "mode=hang\nfacts=FACTS\n", plat::kErrorServiceRequestTimeout, true},
  };
  for (const auto& c : cases) {
    std::string conf = c.conf;
    // The folder is known only at run time, so the table holds the placeholder FACTS, five
    // characters long, which is replaced here.
    if (auto at = conf.find("FACTS"); at != std::string::npos) conf.replace(at, 5, (out() / "facts").string());
    configure(conf);
    auto s = create("FakeService");
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->start()) << c.what;
    EXPECT_EQ(lastError(), c.error) << c.what;
    if (c.hangs) {
      // Its lock keeps it START_PENDING until it is ended. The start gave up after its short
      // time-out; on a loaded machine the program may not have written its facts yet.
      EXPECT_EQ(stateOf(*s), kServiceStartPending);
      // The file can exist before its content is complete, so the wait goes on until pid has a
      // value; std::stoi would throw on an empty one.
      ASSERT_TRUE(pwtest::waitUntil(
          [&] { return fs::exists(out() / "facts") && !readFacts(out() / "facts")["pid"].empty(); }));
      int pid = std::stoi(readFacts(out() / "facts")["pid"]);
      // A pid of 0 or -1 would make the kill below hit the test's own process group or every
      // process it may signal.
      ASSERT_GT(pid, 1);
      ::kill(pid, SIGKILL);
    }
    EXPECT_TRUE(waitForState(*s, kServiceStopped)) << c.what;
    // The next round creates FakeService again, which fails with kErrorServiceExists unless this
    // record is gone.
    ASSERT_TRUE(s->remove());
  }

  // Creation accepts a path where no program exists; the missing file is noticed at start.
  ServiceSpec missing = makeSpec("Missing", (programs_.path() / "no-such-program").string());
  auto m = manager_->createService(missing);
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->start());
  EXPECT_EQ(lastError(), plat::kErrorFileNotFound);
  EXPECT_TRUE(waitForState(*m, kServiceStopped));

  // Not executable for the service's account.
  fs::path locked = programs_.path() / "locked";
  fs::create_directory(locked);
  // With 0700 only the folder's owner gets through, however open the program inside may be.
  fs::permissions(locked, fs::perms(0700));
  fs::copy_file(PLAT_SCM_FAKE_SERVICE, locked / "fake");
  ServiceSpec hidden = makeSpec("Hidden", (locked / "fake").string());
  auto h = manager_->createService(hidden);
  ASSERT_TRUE(h);
  // Without root the service runs as the tester, who owns the folder, so nothing would be refused.
  if (::geteuid() == 0) {
    EXPECT_FALSE(h->start());
    EXPECT_EQ(lastError(), plat::kErrorAccessDenied);
  }
}

TEST_F(Processes, AConfiguredDefaultAccountIsUsedAndRootNever) {
  PWTEST_REQUIRE(::geteuid() == 0, "needs root to choose accounts");
  configure("facts=" + (out() / "facts").string() + "\n");
  // Replaces the fixture's setting while the manager is already open; the start has to go by the
  // file as it is now.
  pwtest::writeFile(state_.path() / "scm.ini", "[Service Accounts]\nDefault=daemon\n");
  auto s = create("FakeService");
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->start()) << lastError();
  ASSERT_TRUE(waitForState(*s, kServiceRunning));
  EXPECT_EQ(readFacts(out() / "facts")["uid"], "1");
  ServiceStatus st;
  ASSERT_TRUE(s->control(kServiceControlStop, st));
  ASSERT_TRUE(waitForState(*s, kServiceStopped));

  // The record exists already, so this checks that start refuses root too, and not just the
  // creation of a service.
  pwtest::writeFile(state_.path() / "scm.ini", "[Service Accounts]\nDefault=root\n");
  EXPECT_FALSE(s->start());
  EXPECT_EQ(lastError(), plat::kErrorInvalidServiceAccount);
  EXPECT_EQ(stateOf(*s), kServiceStopped);
}

TEST_F(Processes, EachServiceRunsAsAnAccountOfItsOwnUnlessOneIsNamed) {
  PWTEST_REQUIRE(::geteuid() == 0, "making accounts needs root");
  configure("facts=" + (out() / "facts").string() + "\n");
  // The fixture's file names nobody as the default for all services. Without it, each service gets
  // an account of its own.
  fs::remove(state_.path() / "scm.ini");
  // An account of that name that was made for something else is never taken over.
  if (!::getpwnam("pw-pwtestforeign")) {
    // The different comment text marks the account as not made by service control. Nothing here
    // removes it, so a later run finds it and skips this step.
    pwtest::Process make({"/usr/sbin/useradd", "--system", "--no-create-home", "--comment", "Something else",
                          "pw-pwtestforeign"});
    ASSERT_TRUE(make.wait(30s)) << make.output();
  }
  ASSERT_TRUE(::getpwnam("pw-pwtestforeign"));
  EXPECT_FALSE(create("PwTestForeign"));
  EXPECT_EQ(lastError(), plat::kErrorInvalidServiceAccount);

  struct Case {
    const char* service;
    const char* named;  // in [Service Accounts], or none
    const char* account;
  };
  // An account's name is "pw-" plus the service's name in lower case, without characters such as
  // dots and blanks: "PwTest.Own B" gives pw-pwtestownb.
  const Case cases[] = {
      {"PwTestOwnA", nullptr, "pw-pwtestowna"},
      {"PwTest.Own B", nullptr, "pw-pwtestownb"},
      {"PwTestNamed", "daemon", "daemon"},
  };
  std::set<uid_t> uids;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.service);
    pwtest::writeFile(state_.path() / "scm.ini",
                      c.named ? "[Service Accounts]\n" + std::string(c.service) + "=" + c.named + "\n" : "");
    auto s = create(c.service);
    ASSERT_TRUE(s) << lastError();
    // The lookup comes after create() and before start(), so the account must exist as soon as the
    // service is created.
    passwd* pw = ::getpwnam(c.account);
    ASSERT_TRUE(pw);
    EXPECT_NE(pw->pw_uid, 0u);
    if (!c.named) {
      // A system account with a group of its own and no login.
      EXPECT_LT(pw->pw_uid, 1000u);
      EXPECT_EQ(std::string(pw->pw_shell), "/usr/sbin/nologin");
      // The account's main group carries the account's own name, so its files are not shared
      // through a common group.
      group* gr = ::getgrgid(pw->pw_gid);
      ASSERT_TRUE(gr);
      EXPECT_EQ(std::string(gr->gr_name), c.account);
    }
    EXPECT_EQ(s->runAccount()->name, c.account);
    // The previous service wrote to the same file; left in place, it could be read here and show
    // the wrong uid.
    fs::remove(out() / "facts");
    ASSERT_TRUE(s->start()) << lastError();
    ASSERT_TRUE(waitForState(*s, kServiceRunning));
    EXPECT_EQ(readFacts(out() / "facts")["uid"], std::to_string(pw->pw_uid));
    uids.insert(pw->pw_uid);
    ServiceStatus st;
    ASSERT_TRUE(s->control(kServiceControlStop, st));
    ASSERT_TRUE(waitForState(*s, kServiceStopped));
    // What the installer asks before the service exists is the account its start takes.
    auto asked = manager_->runAccount("", c.service);
    ASSERT_TRUE(asked) << lastError();
    EXPECT_EQ(asked->uid, pw->pw_uid);
  }
  // Two accounts of their own and daemon make three different uids. A smaller set means that two
  // services share one.
  EXPECT_EQ(uids.size(), 3u);
}

TEST_F(Records, TheRunAccountIsTheOneAStartUses) {
  auto s = create("FakeService");
  ASSERT_TRUE(s);
  auto account = s->runAccount();
  ASSERT_TRUE(account) << lastError();
  EXPECT_EQ(account->uid, serviceUid());
  EXPECT_FALSE(account->groups.empty());
  EXPECT_EQ(manager_->runAccount("")->uid, serviceUid());
  // LocalSystem is not an account of this system but leads to the configured default, like a
  // service that names none.
  EXPECT_EQ(manager_->runAccount("LocalSystem")->uid, serviceUid());
  // The rest changes which account is chosen, and a tester without root can run services only as
  // itself.
  if (::geteuid() != 0) return;
  pwtest::writeFile(state_.path() / "scm.ini", "[Service Accounts]\nDefault=daemon\n");
  EXPECT_EQ(s->runAccount()->name, "daemon");
  // A bad name fails outright and does not fall back to the default, which is valid at this point.
  for (const char* refused : {"root", "no-such-account"}) {
    EXPECT_FALSE(manager_->runAccount(refused)) << refused;
    EXPECT_EQ(lastError(), plat::kErrorInvalidServiceAccount) << refused;
  }
}

TEST_F(Records, WhatTheServiceAccountMayReachIsAskedOfTheSystem) {
  PWTEST_REQUIRE(::geteuid() == 0, "answering for another account needs root");
  auto account = manager_->runAccount("");
  ASSERT_TRUE(account);
  const fs::path folder = programs_.path() / "sub";
  fs::create_directories(folder);
  const fs::path file = folder / "settings";
  pwtest::writeFile(file, "x");
  struct Case {
    fs::perms folder, file;
    int mode;
    bool allowed;
  };
  // Root owns both paths, so the account is judged by the permission bits for others. Reading
  // needs x on the folder and r on the file: 0711 with 0644 passes, though the folder can't be
  // listed. R_OK | W_OK needs both bits, so 0644 fails.
  const Case cases[] = {
      {fs::perms(0755), fs::perms(0644), R_OK, true},
      {fs::perms(0755), fs::perms(0600), R_OK, false},
      {fs::perms(0700), fs::perms(0644), R_OK, false},  // the folder on the way is closed
      {fs::perms(0711), fs::perms(0644), R_OK, true},
      {fs::perms(0755), fs::perms(0644), R_OK | W_OK, false},
      {fs::perms(0755), fs::perms(0755), X_OK, true},
      {fs::perms(0755), fs::perms(0644), X_OK, false},
  };
  for (const Case& c : cases) {
    fs::permissions(folder, c.folder);
    fs::permissions(file, c.file);
    EXPECT_EQ(accountMayAccess(*account, file, c.mode), c.allowed)
        << std::oct << static_cast<int>(c.folder) << " " << static_cast<int>(c.file) << " " << c.mode;
  }
  // Its own file, closed to everybody else.
  ASSERT_EQ(::chown(file.c_str(), account->uid, account->gid), 0);
  fs::permissions(folder, fs::perms(0755));
  fs::permissions(file, fs::perms(0600));
  // The table refused 0600 for a file of root's; here the owner alone makes the difference.
  EXPECT_TRUE(accountMayAccess(*account, file, R_OK));
  // A missing file answers false, the same as a closed one.
  EXPECT_FALSE(accountMayAccess(*account, folder / "missing", R_OK));
}

}  // namespace
}  // namespace scmtest

#include "plat/scm_service.h"

namespace scmtest {
namespace {

// The fixture isn't used, because the point is that this process was not started by service
// control. Each call must fail at once and not wait for a connection.
TEST(ServiceSide, NothingConnectsOutsideAStartedService) {
  EXPECT_FALSE(startedByServiceControl());
  EXPECT_FALSE(startServiceCtrlDispatcher("Any", [](std::string_view) { ADD_FAILURE() << "must not run"; }));
  EXPECT_EQ(plat::lastError(), plat::kErrorFailedServiceControllerConnect);
  // Zero is the failure value of registration, so it can't be a valid handle.
  EXPECT_EQ(registerServiceCtrlHandler("Any", [](std::uint32_t) {}), 0u);
  EXPECT_EQ(plat::lastError(), plat::kErrorFailedServiceControllerConnect);
  // No registration has succeeded in this process, so the handle 1 belongs to nobody.
  EXPECT_FALSE(setServiceStatus(1, ServiceStatus{}));
  EXPECT_EQ(plat::lastError(), plat::kErrorInvalidHandle);
}

}  // namespace
}  // namespace scmtest
