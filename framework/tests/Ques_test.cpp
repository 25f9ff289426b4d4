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
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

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
