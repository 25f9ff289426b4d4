// The adaptive spins of the workers and of the socket thread, fed the times and processors the
// framework would tell them.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pw/AgentSpin.h"

using namespace pw;
using namespace std::chrono_literals;

namespace {

// Requests handed on one after another, each answered After it was handed: whether the socket
// thread spun for it.
struct AwaitedReplies {
  TReplyAwait Await;
  TReplyAwait::Clock::time_point At{};
  bool Request(std::chrono::microseconds After) {
    bool spun = Await.Handed(At).has_value();
    At += After;
    Await.Replied(At);
    At += 50us;
    return spun;
  }
  // How many requests in a row are awaited asleep from now on, each answered After, as is the
  // first one spun for again.
  int Rest(std::chrono::microseconds After) {
    int n = 0;
    while (!Request(After)) ++n;
    return n;
  }
};

constexpr auto kInTime = 200us;
constexpr auto kJustLate = TReplyAwait::kSpin + TReplyAwait::kLate / 2;
constexpr auto kLongAfter = TReplyAwait::kSpin + 2 * TReplyAwait::kLate;

TEST(ReplyAwait, RepliesThatKeepComingJustAfterTheSpinRanOutAreAwaitedAsleep) {
  const struct {
    const char* what;
    std::vector<std::chrono::microseconds> replies;
    bool rests;  // after these the next requests are awaited asleep
  } cases[] = {
      {"in time", {kInTime, kInTime, kInTime, kInTime}, false},
      {"three just late", {kJustLate, kJustLate, kJustLate}, true},
      {"two just late", {kJustLate, kJustLate}, false},
      {"one in time between", {kJustLate, kJustLate, kInTime, kJustLate, kJustLate}, false},
      {"one long request between", {kJustLate, kJustLate, kLongAfter, kJustLate, kJustLate}, false},
      {"long requests", {kLongAfter, kLongAfter, kLongAfter, kLongAfter}, false},
  };
  for (const auto& c : cases) {
    AwaitedReplies r;
    for (auto after : c.replies) EXPECT_TRUE(r.Request(after)) << c.what;
    EXPECT_EQ(r.Rest(kInTime), c.rests ? TReplyAwait::kFirstRest : 0) << c.what;
  }
}

TEST(ReplyAwait, TheRestDoublesWhileTheSpinKeepsFailingAndShrinksOnceItMeetsAReply) {
  AwaitedReplies r;
  for (int i = 0; i < TReplyAwait::kLateInARow; ++i) EXPECT_TRUE(r.Request(kJustLate));
  // Replies to requests awaited asleep teach nothing, however late they come; the first one spun
  // for again, answered just late too, starts the count anew.
  for (int rest = TReplyAwait::kFirstRest; rest <= 2 * TReplyAwait::kLongestRest; rest *= 2) {
    EXPECT_EQ(r.Rest(kJustLate), std::min(rest, TReplyAwait::kLongestRest));
    for (int i = 1; i < TReplyAwait::kLateInARow; ++i) EXPECT_TRUE(r.Request(kJustLate));
  }
  EXPECT_EQ(r.Rest(kInTime), TReplyAwait::kLongestRest);
  for (int i = 0; i < TReplyAwait::kLateInARow; ++i) EXPECT_TRUE(r.Request(kJustLate));
  EXPECT_EQ(r.Rest(kInTime), TReplyAwait::kFirstRest);
}

// Requests one after another on a worker: how long each took, where it was taken and where it
// ended, and whether the worker spins for the next one after it.
TEST(WorkerSpin, AfterLongRequestsAWorkerSleepsUnlessTheyKeepMovingItToOneProcessor) {
  struct Step {
    std::chrono::microseconds took;
    int takenOn, endedOn;
    bool spins;
  };
  constexpr auto kShort = TWorkerSpin::kLongRequest / 2;
  constexpr auto kLong = TWorkerSpin::kLongRequest;
  const struct {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"short ones", {{kShort, 0, 0, true}, {0us, 1, 1, true}, {kShort, 1, 2, true}}},
      {"long ones where they were taken", {{kLong, 0, 0, false}, {kLong, 1, 1, false}, {1s, 1, 1, false}}},
      {"moved to one processor",
       {{kLong, 0, 2, false}, {kLong, 1, 2, false}, {kLong, 0, 2, true}, {kLong, 2, 2, true}, {kShort, 2, 2, true},
        {kLong, 2, 2, true}}},
      {"moved to different ones", {{kLong, 0, 2, false}, {kLong, 0, 3, false}, {kLong, 0, 2, false}}},
      {"short ones between the moves", {{kLong, 0, 2, false}, {kShort, 2, 2, true}, {kLong, 0, 2, false},
                                        {kShort, 1, 1, true}, {kLong, 1, 2, true}}},
      {"one run elsewhere between the moves", {{kLong, 0, 2, false}, {kLong, 0, 2, false}, {kLong, 0, 0, false},
                                                {kLong, 0, 2, false}}},
      {"trust lost by a run elsewhere",
       {{kLong, 0, 2, false}, {kLong, 0, 2, false}, {kLong, 0, 2, true}, {kLong, 1, 1, false}, {kLong, 0, 2, false},
        {kLong, 0, 2, false}, {kLong, 0, 2, true}}},
      {"trust moves on with the moves",
       {{kLong, 0, 2, false}, {kLong, 0, 2, false}, {kLong, 0, 2, true}, {kLong, 2, 3, false}, {kLong, 0, 3, false},
        {kLong, 0, 3, true}}},
  };
  for (const auto& c : cases) {
    TWorkerSpin spin;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      EXPECT_EQ(spin.After(s.took, s.takenOn, s.endedOn), s.spins) << c.what << ", request " << i + 1;
    }
  }
}

TEST(ReplyAwait, AfterAReplyThatTookLongTheThreadSleepsAtOnceForTheNextRequest) {
  constexpr auto kQuick = TWorkerSpin::kLongRequest / 2;
  constexpr auto kLong = TWorkerSpin::kLongRequest;
  const struct {
    const char* what;
    std::vector<std::chrono::microseconds> replies;
    bool spins;  // for the request after the last of these
  } cases[] = {
      {"none yet", {}, true},
      {"quick", {kQuick}, true},
      {"long", {kLong}, false},
      {"quick after long", {kLong, kLong, kQuick}, true},
      {"long after quick", {kQuick, kQuick, kLong}, false},
      {"past the spin", {TReplyAwait::kSpin + kLong}, false},
      // awaited asleep, which the same just late replies make it do
      {"long while resting", {kJustLate, kJustLate, kJustLate, kLong}, false},
      {"quick while resting", {kJustLate, kJustLate, kJustLate, kQuick}, true},
  };
  for (const auto& c : cases) {
    AwaitedReplies r;
    for (auto after : c.replies) r.Request(after);
    EXPECT_EQ(r.Await.SpinsForNextRequest(), c.spins) << c.what;
  }
}

}  // namespace
