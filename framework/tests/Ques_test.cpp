#include "pw/Ques.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include "pwtest/support.h"

// Counts allocations of the calling thread while enabled, to check what one element costs.
namespace {
thread_local bool tCountAllocations = false;
thread_local int tAllocations = 0;
}  // namespace

void* operator new(std::size_t size) {
  if (tCountAllocations) ++tAllocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace pw;
using namespace std::chrono_literals;

struct Item {
  int id;
};

TEST(ThreadSafeQue, ElementsComeOutInOrderWithTheirObjects) {
  TThreadSafeQue<Item> q;
  std::vector<std::shared_ptr<Item>> items;
  for (int i = 0; i < 5; ++i) {
    items.push_back(std::make_shared<Item>(Item{i}));
    q.AddToQue("line " + std::to_string(i), items.back());
  }
  q.AddToQue("no object", nullptr);
  EXPECT_EQ(q.Count(), 6);
  for (int i = 0; i < 5; ++i) {
    std::string text;
    std::shared_ptr<Item> obj;
    ASSERT_TRUE(q.RemoveFromQue(text, obj));
    EXPECT_EQ(text, "line " + std::to_string(i));
    EXPECT_EQ(obj, items[i]);
  }
  std::string text;
  EXPECT_TRUE(q.RemoveStringFromQue(text));
  EXPECT_EQ(text, "no object");
  EXPECT_EQ(q.Count(), 0);
}

TEST(ThreadSafeQue, TextsAreCopiedWhole) {
  TThreadSafeQue<> q;
  std::string binary("a\0b\r\n", 5);
  std::string big(100000, 'z');
  q.AddStringToQue(binary);
  q.AddStringToQue(big);
  q.AddStringToQue("");
  std::string t;
  ASSERT_TRUE(q.RemoveStringFromQue(t));
  EXPECT_EQ(t, binary);
  ASSERT_TRUE(q.RemoveStringFromQue(t));
  EXPECT_EQ(t, big);
  ASSERT_TRUE(q.RemoveStringFromQue(t));
  EXPECT_EQ(t, "");
}

TEST(ThreadSafeQue, WaitTimeDecidesHowLongARemovalWaits) {
  TThreadSafeQue<> q;
  EXPECT_EQ(q.WaitTime(), 0);
  std::string t = "stale";
  EXPECT_FALSE(q.RemoveStringFromQue(t));
  EXPECT_EQ(t, "");

  q.SetWaitTime(150);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(q.RemoveStringFromQue(t));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);

  q.SetWaitTime(-1);
  std::thread producer([&] {
    std::this_thread::sleep_for(50ms);
    q.AddStringToQue("late");
  });
  EXPECT_TRUE(q.RemoveStringFromQue(t));
  EXPECT_EQ(t, "late");
  producer.join();
}

TEST(ThreadSafeQue, AfterClearEachDroppedSignalGivesOneEmptyRemoval) {
  TThreadSafeQue<> q;
  q.SetWaitTime(-1);
  for (int i = 0; i < 3; ++i) q.AddStringToQue("x");
  q.Clear();
  EXPECT_EQ(q.Count(), 0);
  std::string t;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(q.RemoveStringFromQue(t));  // at once, without waiting
  std::atomic<bool> fourthReturned{false};
  std::thread consumer([&] {
    std::string got;
    EXPECT_TRUE(q.RemoveStringFromQue(got));
    EXPECT_EQ(got, "real");
    fourthReturned = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(fourthReturned);  // the fourth blocks
  q.AddStringToQue("real");
  consumer.join();
  EXPECT_TRUE(fourthReturned);
}

// Elements added in bursts of 1 to burstSizes, every pauseEvery-th burst after a pause long enough
// for every consumer to fall asleep: each burst must be taken (taken counts them) before the next.
// The consumers are stopped afterwards, and nothing is left behind.
namespace {
struct Bursts {
  int rounds, pauseEvery, burstSizes;
};
void FeedInBursts(TThreadSafeQue<>& q, const std::atomic<int>& taken, Bursts b, std::vector<std::thread>& consumers) {
  int added = 0;
  for (int round = 0; round < b.rounds; ++round) {
    if (round % b.pauseEvery == 0) std::this_thread::sleep_for(2ms);
    int burst = 1 + round % b.burstSizes;
    for (int i = 0; i < burst; ++i) q.AddStringToQue("x");
    added += burst;
    if (!pwtest::waitUntil([&] { return taken.load() == added; })) {
      ADD_FAILURE() << "an element was not taken in round " << round;
      break;
    }
  }
  for (std::size_t c = 0; c < consumers.size(); ++c) q.AddStringToQue("stop");
  for (auto& t : consumers) t.join();
  EXPECT_EQ(q.Count(), 0);
}
}  // namespace

// Consumers that have gone to sleep (the producer pauses far longer than a consumer spins) are
// woken for every element, also when two come at once and the one that wakes first has to wake
// another for the second.
TEST(ThreadSafeQue, SleepingConsumersAreWokenForEveryElement) {
  constexpr int kConsumers = 4;
  TThreadSafeQue<> q;
  q.SetWaitTime(-1);
  std::atomic<int> taken{0};
  std::vector<std::thread> consumers;
  for (int c = 0; c < kConsumers; ++c)
    consumers.emplace_back([&] {
      for (;;) {
        std::string text;
        if (!q.RemoveStringFromQue(text)) continue;
        if (text == "stop") return;
        ++taken;
      }
    });
  FeedInBursts(q, taken, {.rounds = 20, .pauseEvery = 1, .burstSizes = 2}, consumers);
}

// Two elements that come while a consumer spins: the spinner takes one, and the other must reach a
// sleeping consumer rather than wait for the spinner, which here holds on to the first until the
// second has been taken too (as a worker whose request waits for another one's would).
TEST(ThreadSafeQue, ElementsThatComeWhileAConsumerSpinsStillReachTheSleepingOnes) {
  constexpr int kConsumers = 3;
  TThreadSafeQue<> q;
  q.SetWaitTime(-1);
  std::atomic<int> warm{0}, pair{0};
  std::atomic<bool> release{false};  // lets a consumer that holds on go once the test has failed
  std::vector<std::thread> consumers;
  for (int c = 0; c < kConsumers; ++c)
    consumers.emplace_back([&] {
      for (;;) {
        std::string text;
        if (!q.RemoveStringFromQue(text)) continue;
        if (text == "stop") return;
        if (text == "warm") {
          ++warm;
          continue;
        }
        ++pair;
        pwtest::waitUntil([&] { return release || pair.load() % 2 == 0; });
      }
    });
  for (int round = 1; round <= 20; ++round) {
    q.AddStringToQue("warm");
    while (warm.load() < round) {
    }
    // The consumer that took it spins now.
    q.AddStringToQue("pair");
    q.AddStringToQue("pair");
    if (!pwtest::waitUntil([&] { return pair.load() == 2 * round; })) {
      ADD_FAILURE() << "the second element was not taken in round " << round;
      break;
    }
  }
  release = true;
  for (int c = 0; c < kConsumers; ++c) q.AddStringToQue("stop");
  for (auto& t : consumers) t.join();
}

// Consumers told not to spin go to sleep at once, beside one that spins: every element reaches
// one of them, whether it comes while they all sleep or while the spinner spins.
TEST(ThreadSafeQue, ConsumersThatDoNotSpinAreWokenForEveryElement) {
  constexpr int kConsumers = 3;
  TThreadSafeQue<> q;
  q.SetWaitTime(-1);
  std::atomic<int> taken{0}, takenUnspun{0};
  std::vector<std::thread> consumers;
  for (int c = 0; c < kConsumers; ++c)
    consumers.emplace_back([&, spins = c == 0] {
      for (;;) {
        std::string text;
        std::shared_ptr<void> none;
        if (!q.RemoveFromQue(text, none, spins)) continue;
        if (text == "stop") return;
        ++taken;
        if (!spins) ++takenUnspun;
      }
    });
  FeedInBursts(q, taken, {.rounds = 40, .pauseEvery = 2, .burstSizes = 3}, consumers);
  EXPECT_GT(takenUnspun.load(), 0);
}

TEST(ThreadSafeQue, DroppingElementsLetsGoOfTheirObjectsOnly) {
  auto kept = std::make_shared<Item>(Item{1});
  {
    TThreadSafeQue<Item> q;
    q.AddToQue("a", kept);
    q.AddToQue("b", kept);
    EXPECT_EQ(kept.use_count(), 3);
  }
  EXPECT_EQ(kept.use_count(), 1);
  EXPECT_EQ(kept->id, 1);
}

TEST(ThreadSafeQue, OneAllocationPerElement) {
  TThreadSafeQue<Item> q;
  auto obj = std::make_shared<Item>(Item{1});
  std::string text(1000, 't');  // far beyond any short-string buffer
  tAllocations = 0;
  tCountAllocations = true;
  q.AddToQue(text, obj);
  tCountAllocations = false;
  EXPECT_EQ(tAllocations, 1);
}

TEST(ThreadSafeQue, ManyProducersAndConsumersLoseAndDoubleNothing) {
  constexpr int kProducers = 4;
  constexpr int kConsumers = 3;
  constexpr int kPerProducer = 5000;
  TThreadSafeQue<Item> q;
  q.SetWaitTime(-1);
  std::vector<std::vector<std::pair<std::string, int>>> taken(kConsumers);
  std::vector<std::thread> consumers;
  for (int c = 0; c < kConsumers; ++c)
    consumers.emplace_back([&, c] {
      for (;;) {
        std::string text;
        std::shared_ptr<Item> obj;
        if (!q.RemoveFromQue(text, obj)) continue;
        if (text == "stop") return;
        taken[c].emplace_back(text, obj->id);
      }
    });
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p)
    producers.emplace_back([&, p] {
      for (int i = 0; i < kPerProducer; ++i) {
        int id = p * kPerProducer + i;
        q.AddToQue(std::to_string(p) + ":" + std::to_string(i), std::make_shared<Item>(Item{id}));
      }
    });
  for (auto& t : producers) t.join();
  for (int c = 0; c < kConsumers; ++c) q.AddStringToQue("stop");
  for (auto& t : consumers) t.join();

  std::set<int> seen;
  std::size_t total = 0;
  for (const auto& list : taken) {
    std::vector<int> lastOf(kProducers, -1);
    for (const auto& [text, id] : list) {
      ++total;
      EXPECT_TRUE(seen.insert(id).second) << "delivered twice: " << text;
      int p = id / kPerProducer, i = id % kPerProducer;
      EXPECT_EQ(text, std::to_string(p) + ":" + std::to_string(i));  // text and object stay paired
      EXPECT_GT(i, lastOf[p]) << "out of order within one consumer";
      lastOf[p] = i;
    }
  }
  EXPECT_EQ(total, std::size_t(kProducers) * kPerProducer);
  EXPECT_EQ(seen.size(), std::size_t(kProducers) * kPerProducer);
  EXPECT_EQ(q.Count(), 0);
}

}  // namespace
