// The operator's command, run as a program.
#include <gtest/gtest.h>
#include <pwd.h>

#include <string>
#include <vector>

#include "scm_fixture.h"

namespace scmtest {
namespace {

// Runs the pwscm program against the fixture's state folder and compares its exit code and output.
// The tests also look at the services through manager_, so what the command did is checked from
// outside it.
class Pwscm : public ScmFixture {
 protected:
  struct Result {
    // Stays -1 when the command did not end within the wait, which no expected code matches.
    int code = -1;
    std::string output;
  };
  Result run(std::vector<std::string> args) {
    args.insert(args.begin(), PLAT_SCM_PWSCM);
    pwtest::Process::Options options;
    options.env["PW_SCM_DIR"] = state_.path().string();
    pwtest::Process p(args, options);
    auto code = p.wait(30s);
    return Result{code ? *code : -1, p.output()};
  }
  // A stop or shutdown reports the state the service is in once its handler has run: a service
  // that stops at once may already say so.
  static bool IsStoppingOrStopped(const std::string& output, const std::string& name) {
    return output == name + ": 3 STOP_PENDING\n" || output == name + ": 1 STOPPED\n";
  }
};

TEST_F(Pwscm, ManagesServicesForOperators) {
  std::string program = fakeProgram().string();
  auto r = run({"create", "FakeService", program, "--display", "Fake one", "--start", "auto"});
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(r.output, "FakeService: created\n");
  // Names are compared ignoring case, so this collides with FakeService. Exit code 1 means the
  // operation failed; a bad command line gives 2.
  r = run({"create", "fakeservice", program});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.output, "pwscm: create fakeservice: A service of that name is already installed. (1073)\n");
  EXPECT_EQ(run({"create", "Manual", program}).code, 0);

  r = run({"list"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.output.find("FakeService"), std::string::npos);
  EXPECT_LT(r.output.find("FakeService"), r.output.find("Manual"));
  EXPECT_NE(r.output.find("STOPPED"), std::string::npos);

  r = run({"status", "fakeservice"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.output.find("Display name:      Fake one\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("State:             1 STOPPED\n"), std::string::npos);
  EXPECT_NE(r.output.find("Start type:        2 AUTO_START\n"), std::string::npos);
  EXPECT_NE(r.output.find("Program:           " + program + "\n"), std::string::npos);
  // The account it was created with, and the one it runs as.
  passwd* runner = ::getpwuid(serviceUid());
  ASSERT_TRUE(runner);
  EXPECT_NE(r.output.find("Account:           LocalSystem (runs as " + std::string(runner->pw_name) + ")\n"),
            std::string::npos)
      << r.output;

  // boot starts the automatic service only.
  r = run({"boot"});
  EXPECT_EQ(r.code, 0) << r.output;
  // The whole output is compared, so a line for Manual would fail here. The command answers while
  // the service is still starting, hence the wait for RUNNING below.
  EXPECT_EQ(r.output, "FakeService: 2 START_PENDING\n");
  auto fake = manager_->openService("FakeService");
  auto manual = manager_->openService("Manual");
  ASSERT_TRUE(fake && manual);
  ASSERT_TRUE(waitForState(*fake, kServiceRunning));
  EXPECT_EQ(stateOf(*manual), kServiceStopped);

  r = run({"start", "Manual"});
  EXPECT_EQ(r.output, "Manual: 2 START_PENDING\n");
  ASSERT_TRUE(waitForState(*manual, kServiceRunning));
  r = run({"start", "Manual"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.output, "pwscm: start Manual: The service is already running. (1056)\n");

  r = run({"stop", "Manual"});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(IsStoppingOrStopped(r.output, "Manual")) << r.output;
  // Manual has to be down before the shutdown, whose output is compared whole and may hold a line
  // for FakeService only.
  ASSERT_TRUE(waitForState(*manual, kServiceStopped));

  // shutdown asks the running ones and waits for them.
  r = run({"shutdown", "--wait", "20"});
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(IsStoppingOrStopped(r.output, "FakeService")) << r.output;
  // No waiting here: the command was told to wait up to 20 seconds and must not return success
  // before the service has stopped.
  EXPECT_EQ(stateOf(*fake), kServiceStopped);

  r = run({"delete", "Manual"});
  EXPECT_EQ(r.output, "Manual: deleted\n");
  // The deleted service is gone for a new command, even though the test still holds its handle in
  // manual.
  r = run({"status", "Manual"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.output, "pwscm: Manual: No service of that name is installed. (1060)\n");
}

TEST_F(Pwscm, BadCommandLinesShowTheUsage) {
  // In turn: no command, an unknown command, a missing service name, a missing program, a start
  // type that create does not take, and a wait that is not a number.
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{{},
                                                                             {"frobnicate"},
                                                                             {"start"},
                                                                             {"create", "OnlyName"},
                                                                             {"create", "X", "/p", "--start", "boot"},
                                                                             {"shutdown", "--wait", "soon"}}) {
    auto r = run(args);
    EXPECT_EQ(r.code, 2);
    // rfind from position 0 can match only at the very start, so nothing may be printed before the
    // usage.
    EXPECT_EQ(r.output.rfind("Usage: pwscm list\n", 0), 0u) << r.output;
  }
}

}  // namespace
}  // namespace scmtest
