// The handheld query client's session through PwCom to PwOdbc, both in console mode from folders
// of their own on loopback ports, on a fresh copy of the sample database; byte for byte.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <thread>

#include "pwtest/agent.h"
#include "pwtest/handheld.h"
#include "pwtest/odbc.h"
#include "pwtest/odbc_rows.h"
#include "pwtest/require.h"
#include "pwtest/support.h"

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// SetUp starts the chain from the back, the agent and then PwCom, since PwCom's settings need the
// port of the running agent. A client made by Connect talks to PwCom alone, while Titles reads the
// database past both programs.
class HandheldRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    PWTEST_REQUIRE(pwtest::OdbcRegistration::sqliteDriver().has_value(), "the SQLite ODBC driver is not installed");
    std::filesystem::copy_file(pwtest::binDir() / "Pubs.db", dir_ / "Pubs.db");
    odbc_.addSqlite("Pelliwen Pubs", dir_ / "Pubs.db");
    pwtest::AgentProcess::Options o;
    o.env = odbc_.environment();
    agent_ = std::make_unique<pwtest::AgentProcess>("PwOdbc", o);
    ASSERT_TRUE(agent_->start()) << agent_->output();
    pwtest::AgentProcess::Options c;
    // The alias ODBC is what a handheld names in OpenAgent, and the name on its right is what
    // Connect expects back. The agent's port is known only after its start has succeeded.
    c.settings = "[Agent Aliases]\nODBC=Pelliwen OdbcAgent\n[ODBC]\nProtocol=TCP/IP\nTcpAddress=127.0.0.1\nTcpPort=" +
                 std::to_string(agent_->port()) + "\n[Reconnect]\nTimeout=0\n";
    com_ = std::make_unique<pwtest::AgentProcess>("PwCom", c);
    ASSERT_TRUE(com_->start()) << com_->output();
  }
  // GoogleTest calls this also after a skipped or failed SetUp, so either pointer may still be
  // null. A test that stopped its programs itself leaves nothing to signal here.
  void TearDown() override {
    for (pwtest::AgentProcess* p : {com_.get(), agent_.get()}) {
      if (p && p->process().running()) p->process().signal(SIGINT);
    }
  }

  // Connects as the handheld does: the greeting, then the agent's open.
  void Connect(pwtest::LineClient& C) {
    ASSERT_TRUE(C.connect(com_->port()));
    std::string greeting = C.readLine().value_or("");
    EXPECT_THAT(greeting, ::testing::MatchesRegex("00 000 [0-9]{4}")) << greeting;
    C.sendRaw("01.OpenAgent ODBC\r");
    EXPECT_EQ(C.readLine(30s), "01 000 Pelliwen OdbcAgent");
  }

  std::vector<std::string> Titles() {
    odbc_.apply();
    return pwtest::SelectRows("Pelliwen Pubs", "select title_id, title, kind, price from titles order by title_id");
  }

  // Members are destroyed in reverse order: the two processes go before the folder that holds
  // their database.
  pwtest::TempDir dir_{"handheld-road"};
  pwtest::OdbcRegistration odbc_;
  std::unique_ptr<pwtest::AgentProcess> agent_, com_;
};

TEST_F(HandheldRoad, TheSessionRunsThroughTheServerToTheAgent) {
  pwtest::LineClient c;
  Connect(c);
  std::vector<std::string> wrong = pwtest::RunExchanges(c, pwtest::HandheldSession("Odbc."));
  EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
  EXPECT_EQ(Titles(), pwtest::TitlesAfterHandheldSession());
  // The stops go from the front to the back: the client, then PwCom, then the agent it is
  // connected to.
  c.close();
  EXPECT_EQ(com_->stop(), 0);
  EXPECT_EQ(agent_->stop(), 0);
  EXPECT_THAT(agent_->output(), Not(HasSubstr("[")));
}

TEST_F(HandheldRoad, TwoHandheldsAtOnceEachGetTheirOwnRowsInOrder) {
  pwtest::LineClient a, b;
  Connect(a);
  Connect(b);
  const std::vector<pwtest::Exchange> open = {
      {"01.Odbc.SetDelimiter |", "01 000"},
      {"01.Odbc.OpenDatabase Pubs", "01 000 Lock/Static"},
      {"01.Odbc.Pubs.OpenQuery Query1 select title_id, sales from titles order by title_id", "01 000"},
  };
  EXPECT_TRUE(pwtest::RunExchanges(a, open).empty());
  EXPECT_TRUE(pwtest::RunExchanges(b, open).empty());
  // Both send all their fetches at once; each gets its replies in the order of its requests.
  std::string burstA, burstB;
  // The two ask for different rows at every step, as n never equals 11 - n: at n = 3, a asks for
  // row 3 and b for row 8. A reply given to the wrong client would therefore show.
  for (int n = 1; n <= 10; ++n) {
    burstA += "01.Odbc.Pubs.Query1.FetchAbsolute " + std::to_string(n) + "\r\n";
    burstB += "01.Odbc.Pubs.Query1.FetchAbsolute " + std::to_string(11 - n) + "\r\n";
  }
  a.sendRaw(burstA);
  b.sendRaw(burstB);
  std::vector<std::string> gotA, gotB;
  // A missing reply is stored as "none", so both lists always have ten entries for the checks
  // below.
  for (int n = 1; n <= 10; ++n) {
    gotA.push_back(a.readLine(30s).value_or("none"));
    gotB.push_back(b.readLine(30s).value_or("none"));
  }
  for (int n = 1; n <= 10; ++n) {
    // The delimiter ends the number, so that row 10 cannot pass for row 1.
    EXPECT_THAT(gotA[static_cast<std::size_t>(n - 1)], ::testing::StartsWith("01 000 " + std::to_string(n) + "|"));
    EXPECT_THAT(gotB[static_cast<std::size_t>(n - 1)], ::testing::StartsWith("01 000 " + std::to_string(11 - n) + "|"));
  }
}

}  // namespace
