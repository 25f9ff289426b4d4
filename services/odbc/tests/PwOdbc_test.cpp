// PwOdbc as a process: started in console mode from a folder of its own, on the sample database
// made by the build, talked to over the line protocol byte for byte.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "OdbcWorld.h"
#include "pwtest/agent.h"
#include "pwtest/handheld.h"
#include "pwtest/odbc_rows.h"
#include "pwtest/require.h"

using namespace odbctest;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

class PwOdbc : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string problem = World::Get().Problem(Driver::SQLite);
    PWTEST_REQUIRE(problem.empty(), problem);
    ASSERT_TRUE(World::Get().FreshSample()) << "the build makes the sample database Pubs.db";
  }

  std::unique_ptr<pwtest::AgentProcess> Start(pwtest::AgentProcess::Options Options = {}) {
    for (const auto& [k, v] : World::Get().Registration().environment()) Options.env[k] = v;
    auto agent = std::make_unique<pwtest::AgentProcess>("PwOdbc", std::move(Options));
    EXPECT_TRUE(agent->start()) << agent->output();
    return agent;
  }

  std::vector<std::string> Titles() {
    return pwtest::SelectRows("Pelliwen Pubs", "select title_id, title, kind, price from titles order by title_id");
  }
};

TEST_F(PwOdbc, RunsTheHandheldSessionOnTheSampleDatabase) {
  auto agent = Start();
  pwtest::LineClient c;
  ASSERT_TRUE(c.connect(agent->port()));
  // What the communications server sends when the handheld opens the agent.
  EXPECT_EQ(c.request("01.NewConnect"), "01 000 Pelliwen OdbcAgent");
  std::vector<std::string> wrong = pwtest::RunExchanges(c, pwtest::HandheldSession(""));
  EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
  EXPECT_EQ(Titles(), pwtest::TitlesAfterHandheldSession());
  c.close();
  EXPECT_EQ(agent->stop(), 0);
  std::string out = agent->output();
  EXPECT_THAT(out, HasSubstr("Starting Pelliwen OdbcAgent in console mode."));
  EXPECT_THAT(out, HasSubstr("Pelliwen OdbcAgent has ended."));
  EXPECT_THAT(out, Not(HasSubstr("[")));
}

TEST_F(PwOdbc, AScriptWorksTheDatabasesOfItsConnection) {
  pwtest::AgentProcess agent("PwOdbc", [] {
    pwtest::AgentProcess::Options o;
    o.env = World::Get().Registration().environment();
    return o;
  }());
  std::filesystem::create_directories(agent.dir().path() / "Scripts");
  pwtest::writeFile(agent.dir().path() / "Scripts" / "title.vbs",
                    "Dim code, data\n"
                    "KvAgent.SubmitCommand \"Pubs.Execute select title from titles where title_id = \" & "
                    "KvAgent.Parameters(0), code, data\n"
                    "KvAgent.SetScriptResult code, data\n");
  ASSERT_TRUE(agent.start()) << agent.output();
  pwtest::LineClient c;
  ASSERT_TRUE(c.connect(agent.port()));
  // The script's commands run on its request's connection, without waiting for that request.
  EXPECT_EQ(c.request("01.runscript title.vbs 2"), "01 143 Database not open");
  EXPECT_EQ(c.request("02.OpenDatabase Pubs"), "02 000 Lock/Static");
  EXPECT_EQ(c.request("03.runscript title.vbs 2"), "03 000 The Lighthouse Ledger");
  EXPECT_EQ(agent.stop(), 0);
}

TEST_F(PwOdbc, TheDebugConsoleShowsNoPasswordAndAStopWithOpenWorkEndsCleanly) {
  pwtest::AgentProcess::Options o;
  o.mode = "/DEBUG";
  o.settings = "[ODBC Aliases]\nPubs=The sample\nStored=With a login\n[Pubs]\nDSN=Pelliwen Pubs\n"
               "[Stored]\nDSN=Pelliwen Pubs\n";
  auto agent = Start(o);
  {
    // The stored login of an alias, scrambled into the settings file.
    pw::TPelliwenOdbcIniFile settings(agent->dir().path() / "PwOdbc.INI");
    settings.WriteOdbcAliases({{"Pubs", "The sample", "Pelliwen Pubs", "", ""},
                               {"Stored", "With a login", "Pelliwen Pubs", "keeper", "St0redSecret"}});
  }
  agent->stop();
  agent = std::make_unique<pwtest::AgentProcess>("PwOdbc", o);
  std::string ini = pwtest::readFile(agent->dir().path() / "PwOdbc.INI");
  ASSERT_TRUE(agent->start()) << agent->output();
  pwtest::LineClient c;
  ASSERT_TRUE(c.connect(agent->port()));
  EXPECT_EQ(c.request("01.FetchAliases"), "01 000 Pubs Stored");
  EXPECT_EQ(c.request("02.OpenDatabase Pubs someone Very Secret Words"), "02 000 Lock/Static");
  EXPECT_EQ(c.request("03.OpenDatabase Stored"), "03 000 Lock/Static");
  EXPECT_EQ(c.request("04.Pubs.StartTransaction"), "04 000");
  EXPECT_EQ(c.request("05.Pubs.Execute update titles set sales = 0"), "05 000");
  EXPECT_EQ(c.request("06.Stored.OpenQuery Q select title from titles order by title_id"), "06 000");
  EXPECT_EQ(c.request("07.Stored.Q.FetchNext"), "07 000 Bread Without Hurry");
  EXPECT_EQ(agent->stop(), 0);
  std::string out = agent->output();
  EXPECT_THAT(out, HasSubstr(">02.OpenDatabase Pubs"));
  EXPECT_THAT(out, HasSubstr("<03 000 Lock/Static"));
  EXPECT_THAT(out, HasSubstr("<07 000 Bread Without Hurry"));
  for (const char* secret : {"Very Secret", "someone", "St0redSecret", "keeper"}) {
    EXPECT_THAT(out, Not(HasSubstr(secret))) << secret;
  }
  EXPECT_THAT(out, HasSubstr("Pelliwen OdbcAgent has ended."));
  EXPECT_THAT(out, Not(HasSubstr("had to be")));
  // The transaction the stop cut short was rolled back.
  EXPECT_EQ(Titles().size(), 10u);
  EXPECT_EQ(pwtest::SelectRows("Pelliwen Pubs", "select count(*) from titles where sales = 0"),
            std::vector<std::string>{"0"});
}

}  // namespace
