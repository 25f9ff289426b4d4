// The line client against servers of the test's own: how lines are cut from the byte stream,
// replies parsed, overlong replies dropped whole, and connections opened, closed and reopened.
#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "ScriptServer.h"
#include "palmsift/TcpLineClient.h"

namespace {

using namespace std::chrono_literals;
using palmtest::ScriptServer;
using palmtest::SendAll;
using pw::CTcpLineClient;

// Answers every request with the bytes the test queued for it, in order; nothing when none is left.
struct Replies {
  std::vector<std::vector<std::string>> chunks;  // per request: pieces sent 30 ms apart
  std::size_t next = 0;
  ScriptServer::Handler handler() {
    return [this](const std::string&, int fd) {
      if (next >= chunks.size()) return;
      const auto& pieces = chunks[next++];
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i) std::this_thread::sleep_for(30ms);
        SendAll(fd, pieces[i]);
      }
    };
  }
};

struct Transacted {
  int result = -9, tag = -9, code = -9;
  std::string text;
};

Transacted Ask(CTcpLineClient& c, const std::string& request = "01.X\r") {
  Transacted t;
  t.result = c.Transact(request, &t.tag, &t.code, &t.text);
  return t;
}

TEST(LineClientReplies, AreParsedByTheirFixedPositions) {
  // A request without a transaction ID takes whatever line comes next.
  struct Case {
    std::string line;
    int tag, code;
    std::string text;
  } cases[] = {
      {"01 000", 1, 0, ""},
      {"01 000 ", 1, 0, ""},
      {"01 150 Fetch error", 1, 150, "Fetch error"},
      {"42 140 ODBC error > no such table: x", 42, 140, "ODBC error > no such table: x"},
      {"01 0", 1, 0, ""},
      {"xx yyy text", 0, 0, "text"},
      {"01-160|Invalid ODBC alias", 1, 160, "Invalid ODBC alias"},
  };
  Replies replies;
  for (const Case& c : cases) replies.chunks.push_back({c.line + "\r\n"});
  ScriptServer server(replies.handler());
  CTcpLineClient client;
  ASSERT_EQ(client.Connect("127.0.0.1", server.port()), 0);
  for (const Case& c : cases) {
    Transacted t = Ask(client, "X\r");
    EXPECT_EQ(t.result, 0) << c.line;
    EXPECT_EQ(t.tag, c.tag) << c.line;
    EXPECT_EQ(t.code, c.code) << c.line;
    EXPECT_EQ(t.text, c.text) << c.line;
  }
}

TEST(LineClientReplies, AreMatchedToTheirRequestByTransactionId) {
  // Before the reply to 05 come lines that answer nothing waiting: the server's complaint under
  // 00, a stray reply, one with a tag of one digit, and an overlong one of another request.
  Replies replies;
  replies.chunks = {{"00 100 Bad transaction ID\r\n07 000 stray\r\n5 000 short\r\n",
                     "07 000 " + std::string(3000, 'x') + "\r\n", "05 150 Fetch error\r\n"}};
  ScriptServer server(replies.handler());
  CTcpLineClient client;
  ASSERT_EQ(client.Connect("127.0.0.1", server.port()), 0);
  Transacted t = Ask(client, "05.Odbc.Pubs.Query1.FetchAbsolute 3\r");
  EXPECT_EQ(t.result, CTcpLineClient::kReplied);
  EXPECT_EQ(t.tag, 5);
  EXPECT_EQ(t.code, 150);
  EXPECT_EQ(t.text, "Fetch error");
  EXPECT_EQ(client.DroppedReplies(), 4);
  struct Tag {
    std::string request;
    int tag;
  } tags[] = {{"01.A\r", 1}, {"99.B\r", 99}, {"1.C\r", -1}, {"ab.D\r", -1}, {"01\r", -1}, {"", -1}};
  for (const Tag& c : tags) EXPECT_EQ(CTcpLineClient::RequestTag(c.request), c.tag) << c.request;
}

TEST(LineClientReplies, ALateReplyIsDroppedAndNeverAnswersTheNextRequest) {
  // The first request is answered only together with the second, after the client gave up on it.
  ScriptServer server([](const std::string& request, int fd) {
    if (request == "02.B") SendAll(fd, "01 000 late\r\n02 000 second\r\n");
  });
  CTcpLineClient client({1000, 1000, 200});
  ASSERT_EQ(client.Connect("127.0.0.1", server.port()), 0);
  EXPECT_EQ(Ask(client, "01.A\r").result, CTcpLineClient::kNoReply);
  Transacted t = Ask(client, "02.B\r");
  EXPECT_EQ(t.result, CTcpLineClient::kReplied);
  EXPECT_EQ(t.text, "second");
  EXPECT_EQ(client.DroppedReplies(), 1);
}

TEST(LineClientReplies, AreWaitedForNoLongerThanTheTimeOutWhileOtherLinesKeepComing) {
  // The server chatters under another transaction ID until the client has given up.
  std::atomic<bool> stop{false};
  ScriptServer server([&stop](const std::string&, int fd) {
    while (!stop) {
      SendAll(fd, "42 000 not yours\r\n");
      std::this_thread::sleep_for(20ms);
    }
  });
  CTcpLineClient client({1000, 1000, 300});
  ASSERT_EQ(client.Connect("127.0.0.1", server.port()), 0);
  EXPECT_EQ(Ask(client, "01.A\r").result, CTcpLineClient::kNoReply);
  EXPECT_GT(client.DroppedReplies(), 0);
  stop = true;
}

// A waiter that counts its waits and ends the given one as the user's Escape would.
struct CancellingWaiter : CTcpLineClient::Waiter {
  int waits = 0;
  int cancelAt = 0;  // 0: none
  CTcpLineClient::WaitResult Wait(int socket, bool forWriting, int ms) override {
    if (++waits == cancelAt) return CTcpLineClient::kWaitCancelled;
    pollfd p{socket, static_cast<short>(forWriting ? POLLOUT : POLLIN), 0};
    return ::poll(&p, 1, ms) > 0 ? CTcpLineClient::kReady : CTcpLineClient::kTimedOut;
  }
};

TEST(LineClientReplies, AWaitEndedByTheWaiterIsACancelledRequest) {
  ScriptServer server([](const std::string& request, int fd) {
    if (request == "02.B") SendAll(fd, "02 000 b\r\n");
  });
  CTcpLineClient client;
  CancellingWaiter waiter;
  client.SetWaiter(&waiter);
  ASSERT_EQ(client.Connect("127.0.0.1", server.port()), 0);
  const int connectWaits = waiter.waits;
  waiter.cancelAt = connectWaits + 1;
  EXPECT_EQ(Ask(client, "01.A\r").result, CTcpLineClient::kCancelled);
  EXPECT_EQ(Ask(client, "02.B\r").text, "b");
  EXPECT_GT(waiter.waits, connectWaits + 1);
}

TEST(LineClientReplies, ComeWholeHoweverTheStreamCutsThem) {
  Replies replies;
  replies.chunks = {
      {"01 000 first\r\n01 000 second\r\n"},  // two replies in one piece
      {},                                   // the second is already here
      {"01 000 split\r", "\n"},             // CR and LF apart
      {"01 000 in ", "three ", "pieces\r\n"},
  };
  ScriptServer server(replies.handler());
  CTcpLineClient client;
  ASSERT_EQ(client.Connect("127.0.0.1", server.port()), 0);
  EXPECT_EQ(Ask(client).text, "first");
  EXPECT_EQ(Ask(client).text, "second");
  EXPECT_EQ(Ask(client).text, "split");
  EXPECT_EQ(Ask(client).text, "in three pieces");
  EXPECT_EQ(server.requests().size(), 4u);
}

TEST(LineClientReadLine, FindsALineEndOnlyWhereTheWholeLineFits) {
  // A buffer of 8 holds 7 characters and the NUL; canaries behind it must stay.
  struct Case {
    std::string sent;
    int result;
    std::string line;
  } cases[] = {
      {"abcde\r\n", 7, "abcde\r\n"},
      {"abcdef\r\n", CTcpLineClient::kLineTooLong, ""},  // the CR at the last place, the LF past it
      {"abcdefghijk\r\n", CTcpLineClient::kLineTooLong, ""},
  };
  for (const Case& c : cases) {
    ScriptServer server([&](const std::string&, int fd) {}, c.sent + "ok\r\n");
    CTcpLineClient client;
    ASSERT_EQ(client.Open(server.port(), "127.0.0.1"), 0);
    char out[16];
    std::memset(out, 'Z', sizeof out);
    EXPECT_EQ(client.ReadLine(out, 8, 5), c.result) << c.sent;
    EXPECT_EQ(std::string(out), c.line) << c.sent;
    EXPECT_EQ(std::string(out + 8, 8), std::string(8, 'Z')) << c.sent;
    EXPECT_EQ(client.ReadLine(out, 8, 5), 4) << c.sent;
    EXPECT_STREQ(out, "ok\r\n") << c.sent;
  }
}

TEST(LineClientReplies, TooLongForTheBufferAreDroppedWholeAndTheNextReplyAnswersTheNextRequest) {
  const std::string longText(3000, 'x');
  Replies replies;
  replies.chunks = {
      {"01 000 " + longText + "\r\n"},
      {"01 000 " + std::string(CTcpLineClient::kReplyBuffer - 10, 'y') + "\r\n"},  // exactly fits
      {"01 000 " + std::string(2100, 'z'), std::string(1000, 'z') + "\r", "\n01 000 after\r\n"},
      {},
      // One longer than the receive buffer itself, with the next reply right behind it.
      {"01 000 " + std::string(9000, 'w') + "\r\n01 000 behind\r\n"},
      {},
  };
  ScriptServer server(replies.handler());
  CTcpLineClient client;
  ASSERT_EQ(client.Connect("127.0.0.1", server.port()), 0);
  EXPECT_EQ(Ask(client).result, CTcpLineClient::kReplyTooLong);
  Transacted fits = Ask(client);
  EXPECT_EQ(fits.result, 0);
  EXPECT_EQ(fits.text.size(), static_cast<std::size_t>(CTcpLineClient::kReplyBuffer - 10));
  EXPECT_EQ(Ask(client).result, CTcpLineClient::kReplyTooLong);
  EXPECT_EQ(Ask(client).text, "after");
  EXPECT_EQ(Ask(client).result, CTcpLineClient::kReplyTooLong);
  EXPECT_EQ(Ask(client).text, "behind");
}

TEST(LineClientReadLine, GivesAPartialLineAfterTheWaitAndLosesNothingBehindIt) {
  Replies replies;
  replies.chunks = {{"01 000 par"}, {"tial\r\n"}};
  ScriptServer server(replies.handler());
  CTcpLineClient client;
  ASSERT_EQ(client.Connect("127.0.0.1", server.port()), 0);
  ASSERT_EQ(client.SendString("01.A\r"), 5);
  char out[64];
  EXPECT_EQ(client.ReadLine(out, sizeof out, 1), 10);
  EXPECT_STREQ(out, "01 000 par");
  ASSERT_EQ(client.SendString("01.B\r"), 5);
  EXPECT_EQ(client.ReadLine(out, sizeof out, 5), 6);
  EXPECT_STREQ(out, "tial\r\n");
}

TEST(LineClientConnect, ReportsEachWayItCanFail) {
  ScriptServer greets([](const std::string&, int) {});
  ScriptServer hangsUp([](const std::string&, int) {}, "", true);
  ScriptServer silent([](const std::string&, int) {}, "");
  ScriptServer refused([](const std::string&, int) {});
  const uint16_t closedPort = refused.port();
  const uint16_t nobody = [] {
    // A port that was just given up: nobody listens there.
    ScriptServer gone([](const std::string&, int) {});
    return gone.port();
  }();
  struct Case {
    std::string host;
    int port;
    int result;
    int error;
  } cases[] = {
      {"127.0.0.1", greets.port(), 0, 0},
      {"localhost", greets.port(), 1, CTcpLineClient::kNotDotted},  // names are not resolved
      {"127.0.0.1", nobody, 1, ECONNREFUSED},
      {"127.0.0.1", hangsUp.port(), 2, CTcpLineClient::kGreetingClosed},
      {"127.0.0.1", silent.port(), 2, CTcpLineClient::kNoGreeting},
  };
  for (const Case& c : cases) {
    CTcpLineClient client({1000, 300, 1000});
    EXPECT_EQ(client.Connect(c.host, c.port), c.result) << c.host << ":" << c.port;
    EXPECT_EQ(client.ConnectError(), c.error) << c.host << ":" << c.port;
    client.Close();
    EXPECT_FALSE(client.IsOpen());
  }
  // Open on an open client does nothing; Close on a closed one is fine.
  CTcpLineClient client;
  ASSERT_EQ(client.Open(greets.port(), "127.0.0.1"), 0);
  EXPECT_EQ(client.Open(closedPort, "127.0.0.1"), 1);
  EXPECT_EQ(client.Port(), greets.port());
  EXPECT_EQ(client.Close(), 0);
  EXPECT_EQ(client.Close(), 0);
  EXPECT_FALSE(client.IsOpen());
}

TEST(LineClientConnect, AfterCloseReadsNothingTheOldConnectionLeft) {
  // The first server sends a line after its greeting that nobody reads before the close.
  ScriptServer old([](const std::string&, int fd) { SendAll(fd, "01 000 stale\r\n"); },
                   "00 000 0001\r\n01 000 stale\r\n");
  ScriptServer fresh([](const std::string&, int fd) { SendAll(fd, "01 000 fresh\r\n"); }, "00 000 0002\r\n");
  CTcpLineClient client;
  ASSERT_EQ(client.Connect("127.0.0.1", old.port()), 0);
  client.Close();
  ASSERT_EQ(client.Connect("127.0.0.1", fresh.port()), 0);
  EXPECT_EQ(Ask(client).text, "fresh");
}

TEST(LineClientConnect, APeerThatWentAwayIsAFailedRequestNotTheProgramsEnd) {
  ScriptServer server([](const std::string&, int fd) { SendAll(fd, "01 000\r\n"); });
  CTcpLineClient client;
  ASSERT_EQ(client.Connect("127.0.0.1", server.port()), 0);
  EXPECT_EQ(Ask(client).result, 0);
  server.dropConnection();
  for (int i = 0; i < 3; ++i) {
    Transacted t = Ask(client);
    EXPECT_TRUE(t.result == CTcpLineClient::kSendFailed || t.result == CTcpLineClient::kClosed) << t.result;
  }
}

TEST(LineClientStripLineEnd, CutsOneLineEnd) {
  struct Case {
    std::string in, out;
  } cases[] = {{"", ""}, {"\r", ""}, {"\n", ""}, {"ab\r\n", "ab"}, {"ab\n", "ab"}, {"ab\r", "ab"},
               {"a\rb", "a"}, {"ab\n\r", "ab"}, {"ab", "ab"}};
  for (const Case& c : cases) {
    std::string s = c.in;
    CTcpLineClient::StripLineEnd(s);
    EXPECT_EQ(s, c.out) << c.in.size();
  }
}

}  // namespace
