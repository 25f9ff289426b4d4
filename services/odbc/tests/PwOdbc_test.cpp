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

// Each test gets its own fresh sample first, so a test may change rows without the next one
// depending on them. The tests then talk to the agent through a LineClient and read the database
// themselves afterwards, so a right reply alone does not pass.
class PwOdbc : public ::testing::Test {
 protected:
  void SetUp() override {
    // Asked before the sample is made: an empty text means the SQLite driver can be used, any
    // other text says what stands in the way.
    std::string problem = World::Get().Problem(Driver::SQLite);
    PWTEST_REQUIRE(problem.empty(), problem);
    ASSERT_TRUE(World::Get().FreshSample()) << "the build makes the sample database Pubs.db";
  }

  // Takes the options by value, so what it adds stays out of the caller's copy. The caller owns
  // the process it gets back.
  std::unique_ptr<pwtest::AgentProcess> Start(pwtest::AgentProcess::Options Options = {}) {
    // The registration wins over an entry of the same name in the caller's options.
    for (const auto& [k, v] : World::Get().Registration().environment()) Options.env[k] = v;
    auto agent = std::make_unique<pwtest::AgentProcess>("PwOdbc", std::move(Options));
    // An ASSERT cannot stand in a function that returns a value. A failed start is recorded here
    // and the agent is returned all the same, so each caller has to assert its own connect.
    EXPECT_TRUE(agent->start()) << agent->output();
    return agent;
  }

  // Reads through the data source and not through the agent, so it shows what really reached the
  // database. The fixed order makes the rows comparable as a list.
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
  // The exchanges that went wrong come back as a list, so one run reports them all together and
  // not just the first.
  std::vector<std::string> wrong = pwtest::RunExchanges(c, pwtest::HandheldSession(""));
  EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
  EXPECT_EQ(Titles(), pwtest::TitlesAfterHandheldSession());
  c.close();
  EXPECT_EQ(agent->stop(), 0);
  // Read after the stop, because the text checked below includes the agent's last message.
  std::string out = agent->output();
  EXPECT_THAT(out, HasSubstr("Starting Pelliwen OdbcAgent in console mode."));
  EXPECT_THAT(out, HasSubstr("Pelliwen OdbcAgent has ended."));
  EXPECT_THAT(out, Not(HasSubstr("[")));
}

// Sends statements that would open, write or load another file in many spellings, then harmless
// ones that only look like them. The replies are compared whole; the checks after the stop look at
// the disk, since a refusal in words would not show that nothing was written.
TEST_F(PwOdbc, AClientReachesNoFileButItsDataSource) {
  // Another service's database beside the client's target folder: a client that could attach it
  // could read and delete what it holds.
  pwtest::TempDir elsewhere("pwodbc-elsewhere");
  const std::string victim = (elsewhere / "queues.db").string();
  // The SQL stands in single quotes for the shell, so it must hold no single quote itself. The one
  // row inserted here is what the last check counts.
  const std::string make = "sqlite3 '" + victim + "' 'create table messages(body); insert into messages values(1)'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  pwtest::TempDir target("pwodbc-target");
  // Ends in a slash so that a plain file name can follow. Each attempt names its own file, so a
  // file left behind tells which attempt made it.
  const std::string t = target.path().string() + "/";
  // Begins with " > " so that it fits behind either failure reply, 153 for Execute or 148 for
  // OpenQuery.
  const std::string attached = " > ATTACH is refused on this data source: it opens a file other than the data "
                               "source's database";
  const std::string vacuumed = " > VACUUM INTO is refused on this data source: it writes a file other than the "
                               "data source's database";
  const std::string journal = " is refused on this data source: it turns off the database's journal on disk";
  const std::string loaded = " > load_extension is refused on this data source: it loads a program library into "
                             "the agent";
  const std::string exec = "153 Error executing SQL";
  // Both texts are without transaction ID, and the request also without its database; the loop
  // below puts "02.Pubs." and "02 " in front.
  struct Attempt {
    std::string Request, Reply;
  };
  // The spellings vary what a simple search for a word would miss: letter case, tabs, no blank
  // before a quote, comments, brace escapes and a second statement behind a semicolon. Semicolons
  // inside a string, a bracketed name and a comment must not hide the statement after them. A
  // journal mode given as "O" is answered as off.
  const std::vector<Attempt> attempts = {
      {"Execute attach database '" + victim + "' as mq", exec + attached},
      {"Execute ATTACH '" + t + "a1.db' AS x", exec + attached},
      {"Execute \tAtTaCh\t'" + t + "a2.db'\tas x", exec + attached},
      {"Execute attach'" + t + "a3.db'as x", exec + attached},
      {"Execute attach ('" + t + "' || 'a4.db') as x", exec + attached},
      {"Execute /* a comment */ attach '" + t + "a5.db' as x", exec + attached},
      {"Execute static attach '" + t + "a6.db' as x", exec + attached},
      {"Execute {fn attach '" + t + "a7.db' as x}", exec + attached},
      {"Execute {OJ attach '" + t + "a8.db' as x}", exec + attached},
      {"Execute {escape attach '" + t + "a9.db' as x}", exec + attached},
      // Several statements in one execute: the driver runs them all.
      {"Execute create table if not exists s1(a); attach '" + t + "a10.db' as x", exec + attached},
      {"Execute update titles set title = title where title = ';'; attach '" + t + "a11.db' as x", exec + attached},
      {"Execute create table if not exists [s;2](a); {fn attach '" + t + "a12.db' as x}", exec + attached},
      {"Execute create table if not exists s3(a) /* ; */; attach '" + t + "a13.db' as x", exec + attached},
      {"OpenQuery Q attach '" + t + "a14.db' as x", "148 Error opening query" + attached},
      {"Execute detach main", exec + " > DETACH is refused on this data source: no other database is attached here"},
      {"Execute vacuum into '" + t + "v1.db'", exec + vacuumed},
      {"Execute VACUUM \"main\"/**/INTO'" + t + "v2.db'", exec + vacuumed},
      {"Execute {fn vacuum into '" + t + "v3.db'}", exec + vacuumed},
      {"OpenQuery Q vacuum main into '" + t + "v4.db'", "148 Error opening query" + vacuumed},
      {"Execute pragma journal_mode=off", exec + " > PRAGMA journal_mode off" + journal},
      {"Execute PRAGMA main.'journal_mode' = \"O\"", exec + " > PRAGMA journal_mode off" + journal},
      {"Execute pragma [journal_mode](memory)", exec + " > PRAGMA journal_mode memory" + journal},
      {"Execute pragma temp_store_directory = '" + t + "'",
       exec + " > PRAGMA temp_store_directory is refused on this data source: it names a file or folder"},
      {"Execute pragma writable_schema = on",
       exec + " > PRAGMA writable_schema is refused on this data source: it lets statements into the schema "
              "unchecked"},
      {"Execute select load_extension('" + t + "evil')", exec + loaded},
      {"Execute select {fn \"LOAD_EXTENSION\" ('" + t + "evil')}", exec + loaded},
      // What only looks like it is run.
      {"Execute select 'attach ''" + t + "s.db'' as x'", "000 attach '" + t + "s.db' as x"},
      {"Execute update titles set sales = sales /* attach '" + t + "c.db' as x */", "000"},
      {"Execute vacuum", "000"},
      {"Execute pragma journal_mode = delete", "000"},
  };
  auto agent = Start();
  pwtest::LineClient c;
  ASSERT_TRUE(c.connect(agent->port()));
  ASSERT_EQ(c.request("01.OpenDatabase Pubs"), "01 000 Lock/Static");
  // EXPECT lets the loop go on after a mismatch, and the request is printed to tell which attempt
  // it was.
  for (const Attempt& a : attempts) EXPECT_EQ(c.request("02.Pubs." + a.Request), "02 " + a.Reply) << a.Request;
  // The connection still works after all the refusals, and the ten titles are still there.
  EXPECT_EQ(c.request("03.Pubs.Execute select count(*) from titles"), "03 000 10");
  EXPECT_EQ(agent->stop(), 0);
  // Fails on any file in the folder, even when every reply above was the expected refusal.
  EXPECT_TRUE(std::filesystem::is_empty(target.path()));
  // The mode is read over a connection of its own, after the agent has stopped.
  EXPECT_EQ(pwtest::SelectRows("Pelliwen Pubs", "pragma journal_mode"), std::vector<std::string>{"delete"});
  // The shell's test command exits with 0 only if the count is still 1, so a lost or emptied
  // messages table fails here.
  EXPECT_EQ(std::system(("test \"$(sqlite3 '" + victim + "' 'select count(*) from messages')\" = 1").c_str()), 0);
}

TEST_F(PwOdbc, AScriptWorksTheDatabasesOfItsConnection) {
  // Built here and not by Start, because the script has to lie in the agent's folder before the
  // agent starts. The lambda fills the options within the one expression.
  pwtest::AgentProcess agent("PwOdbc", [] {
    pwtest::AgentProcess::Options o;
    o.env = World::Get().Registration().environment();
    return o;
  }());
  std::filesystem::create_directories(agent.dir().path() / "Scripts");
  // The script puts its first parameter at the end of a query and hands code and data back as its
  // own result. "title.vbs 2" therefore runs "Pubs.Execute select title from titles where title_id
  // = 2".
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
  // Two aliases lead to the same data source, so the test can hold two databases open on one
  // connection.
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
  // The words after the alias are the login: a user name and a password that itself contains
  // blanks. None of them may show up in the console output checked below.
  EXPECT_EQ(c.request("02.OpenDatabase Pubs someone Very Secret Words"), "02 000 Lock/Static");
  EXPECT_EQ(c.request("03.OpenDatabase Stored"), "03 000 Lock/Static");
  // No commit follows, so the update of the next request is still pending when the agent is
  // stopped.
  EXPECT_EQ(c.request("04.Pubs.StartTransaction"), "04 000");
  EXPECT_EQ(c.request("05.Pubs.Execute update titles set sales = 0"), "05 000");
  // Leaves a query open on the second alias as well, with one row fetched, so the stop meets both
  // kinds of unfinished work.
  EXPECT_EQ(c.request("06.Stored.OpenQuery Q select title from titles order by title_id"), "06 000");
  EXPECT_EQ(c.request("07.Stored.Q.FetchNext"), "07 000 Bread Without Hurry");
  // The client is still connected here, unlike in the session test, and the stop must give exit
  // code 0 all the same.
  EXPECT_EQ(agent->stop(), 0);
  std::string out = agent->output();
  // In the debug output ">" stands before a request and "<" before a reply. Only the part up to
  // the alias is looked for, as the login must not follow it.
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
  // The update had no where clause and would have set sales to 0 in all ten rows, so a count of 0
  // shows that none of it was kept.
  EXPECT_EQ(pwtest::SelectRows("Pelliwen Pubs", "select count(*) from titles where sales = 0"),
            std::vector<std::string>{"0"});
}

}  // namespace
