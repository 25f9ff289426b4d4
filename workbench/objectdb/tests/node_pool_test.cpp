// The pools the nodes of property trees come from: a pool of slabs with the threads' caches in
// front of it, over slabs of the test's own, and the pools of the process as the library uses
// them. An address-sanitized build takes every node from the allocator instead: the tests of the
// process's pools say so and are skipped there; they run in the optimised and thread-sanitized
// builds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "QuvNodePool.h"
#include "quvstore/QuvObject.h"
#include "quvstore/QuvProperty.h"

using namespace quvstore::pool;

namespace {

// Slabs from the allocator, at most a given number out at once.
class TestSlabs {
 public:
  explicit TestSlabs(std::size_t most) : m_most(most) {}
  void* Take() {
    std::lock_guard lock(m_mutex);
    if (m_out == m_most) return nullptr;
    ++m_out;
    return std::aligned_alloc(kSlabBytes, kSlabBytes);
  }
  void Give(void* slab) {
    std::lock_guard lock(m_mutex);
    --m_out;
    std::free(slab);
  }
  std::size_t Out() {
    std::lock_guard lock(m_mutex);
    return m_out;
  }

 private:
  std::mutex m_mutex;
  const std::size_t m_most;
  std::size_t m_out = 0;
};

// A pool of its own for each test (Tag), so that no other test's threads hold its nodes. Nodes of
// 496 bytes: 132 to a slab, so that a few batches span several slabs.
constexpr std::size_t kNodeBytes = 496;
template <int Tag, std::size_t MostSlabs>
struct TestPool {
  using Pool = SlabPool<kNodeBytes, TestSlabs>;
  static TestSlabs& Slabs() {
    static auto* slabs = new TestSlabs(MostSlabs);  // never destroyed, as the pools of the process
    return *slabs;
  }
  static Pool& Instance() {
    static auto* pool = new Pool(Slabs());
    return *pool;
  }
};

// Each node filled with its own number, so that nodes handed out twice or overlapping show.
void Fill(const std::vector<void*>& nodes) {
  for (std::size_t i = 0; i < nodes.size(); ++i) std::memset(nodes[i], static_cast<int>(i % 251), kNodeBytes);
}
bool StillFilled(const std::vector<void*>& nodes) {
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const auto* bytes = static_cast<const unsigned char*>(nodes[i]);
    if (bytes[0] != i % 251 || bytes[kNodeBytes - 1] != i % 251) return false;
  }
  return true;
}

TEST(NodePool, AnExhaustedPoolThrowsAndServesAgainOnceNodesComeBack) {
  using Pool = TestPool<1, 2>;
  using Cache = NodeCache<Pool>;
  constexpr std::size_t kAll = 2 * Pool::Pool::kCapacity;
  static_assert(kAll % kBatch != 0, "the last batch is a part of one");
  std::thread([&] {
    std::vector<void*> taken;
    bool exhausted = false;
    try {
      for (std::size_t i = 0; i < kAll + 1; ++i) taken.push_back(Cache::Take());
    } catch (const std::bad_alloc&) {
      exhausted = true;
    }
    EXPECT_TRUE(exhausted);
    EXPECT_EQ(taken.size(), kAll);
    EXPECT_EQ(std::set<void*>(taken.begin(), taken.end()).size(), kAll);
    Fill(taken);
    EXPECT_TRUE(StillFilled(taken));
    EXPECT_THROW(Cache::Take(), std::bad_alloc);
    // A node given back serves the next take.
    Cache::Give(taken.back());
    EXPECT_EQ(Cache::Take(), taken.back());
    for (void* node : taken) Cache::Give(node);
  }).join();
  // Every slab came back but the one the pool keeps spare.
  EXPECT_EQ(Pool::Instance().Slabs(), 1u);
  EXPECT_EQ(Pool::Slabs().Out(), 1u);
}

TEST(NodePoolThreads, NodesGoBackOnAnotherThreadThanTookThem) {
  using Pool = TestPool<2, 100>;
  using Cache = NodeCache<Pool>;
  constexpr std::size_t kNodes = 5 * kBatch + 7;
  std::vector<void*> nodes;
  std::thread([&] {
    for (std::size_t i = 0; i < kNodes; ++i) nodes.push_back(Cache::Take());
  }).join();
  EXPECT_EQ(std::set<void*>(nodes.begin(), nodes.end()).size(), kNodes);
  EXPECT_GE(Pool::Instance().Slabs(), 3u);
  Fill(nodes);
  // Two threads give them back, each half, while a third takes and gives nodes of its own.
  std::thread first([&] {
    for (std::size_t i = 0; i < kNodes; i += 2) Cache::Give(nodes[i]);
  });
  std::thread second([&] {
    for (std::size_t i = 1; i < kNodes; i += 2) Cache::Give(nodes[i]);
  });
  std::thread third([&] {
    for (int round = 0; round < 20; ++round) {
      std::vector<void*> mine;
      for (std::size_t i = 0; i < 3 * kBatch; ++i) mine.push_back(Cache::Take());
      for (void* node : mine) Cache::Give(node);
    }
  });
  first.join();
  second.join();
  third.join();
  // Every thread's cache went back as it ended: every slab came back but the spare.
  EXPECT_EQ(Pool::Instance().Slabs(), 1u);
  EXPECT_EQ(Pool::Slabs().Out(), 1u);
}

// ---- the pools of the process

#define SKIP_UNLESS_POOLED()                                                                         \
  do {                                                                                               \
    if (!NodesArePooled())                                                                           \
      GTEST_SKIP() << "The node pool is compiled out of this build (the address sanitizer takes every " \
                      "node from the allocator); these tests run in the optimised and thread-sanitized "  \
                      "builds.";                                                                     \
  } while (false)

TEST(NodePool, EverySlotClassAndObjectSizeHasAPoolOfItsSize) {
  SKIP_UNLESS_POOLED();
  for (std::size_t slots : kSlotClasses) {
    const std::size_t bytes = slots * kSlotBytes;
    void* storage = TakeSlots(bytes);
    EXPECT_EQ(PooledNodeSize(storage), bytes) << slots;
    GiveSlots(storage, bytes);
    // The thread's cache hands back the node it was given last.
    EXPECT_EQ(TakeSlots(bytes), storage) << slots;
    GiveSlots(storage, bytes);
  }
  // Between the classes and beyond the largest, storage comes from the allocator.
  for (std::size_t bytes : {kSlotClasses[0] * kSlotBytes + kSlotBytes, 2 * kSlotClasses.back() * kSlotBytes}) {
    void* storage = TakeSlots(bytes);
    EXPECT_EQ(PooledNodeSize(storage), 0u) << bytes;
    GiveSlots(storage, bytes);
  }
  for (std::size_t size = 1; size <= kLargestObject + 1; ++size) {
    void* object = TakeObject(size);
    EXPECT_EQ(PooledNodeSize(object), size > kLargestObject ? 0 : (size + kObjectStep - 1) / kObjectStep * kObjectStep)
        << size;
    GiveObject(object, size);
  }
}

// An object whose constructor throws in a new-expression that does not throw goes back through the
// delete that is not told its size.
class SizedObject : public CQuvObject {
 public:
  explicit SizedObject(bool fail) {
    if (fail) throw std::runtime_error("refused");
  }
  char m_more[40] = {};
};

TEST(NodePool, AnObjectDeletedWithoutItsSizeGoesBackToItsClass) {
  SKIP_UNLESS_POOLED();
  auto* made = new (std::nothrow) SizedObject(false);
  ASSERT_NE(made, nullptr);
  void* at = made;
  delete made;
  // The failed one takes the same node, and gives it back to the class it came from: the next one
  // made takes it again.
  EXPECT_THROW((void)new (std::nothrow) SizedObject(true), std::runtime_error);
  auto* again = new (std::nothrow) SizedObject(false);
  EXPECT_EQ(static_cast<void*>(again), at);
  delete again;
  // Every class, and an object of the allocator, the same way.
  for (std::size_t size = kObjectStep; size <= kLargestObject + kObjectStep; size += kObjectStep) {
    void* object = TakeObject(size);
    GiveObjectOfUntoldSize(object);
    void* next = TakeObject(size);
    if (size <= kLargestObject) {
      EXPECT_EQ(next, object) << size;
    }
    GiveObject(next, size);
  }
}

// Lists of every length up to past the largest slot class, with texts of their own.
std::vector<CQuvProperty> Trees(int seed) {
  std::vector<CQuvProperty> trees;
  for (unsigned length = 1; length <= kSlotClasses.back() + 5; ++length) {
    CQuvProperty tree;
    for (unsigned i = 0; i < length; ++i)
      tree.AddProperty(CQuvProperty("c" + std::to_string(i), CString(20, static_cast<char>('a' + (seed + i) % 26))));
    trees.push_back(std::move(tree));
  }
  return trees;
}

TEST(NodePoolThreads, TreesMadeOnOneThreadAreDroppedOnAnother) {
  SKIP_UNLESS_POOLED();
  for (int round = 0; round < 4; ++round) {
    std::vector<CQuvProperty> trees;
    std::thread maker([&] { trees = Trees(round); });
    maker.join();
    std::thread dropper([&] {
      const std::vector<CQuvProperty> expected = Trees(round);
      for (std::size_t i = 0; i < trees.size(); ++i) EXPECT_TRUE(trees[i] == expected[i]) << round << " " << i;
      trees.clear();
    });
    // Meanwhile this thread makes and drops trees of its own from the same pools.
    (void)Trees(round + 1);
    dropper.join();
  }
}

}  // namespace
