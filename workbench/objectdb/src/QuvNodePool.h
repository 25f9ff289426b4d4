// The pool of the nodes of property trees. Trees are copied and dropped in bursts of thousands of
// small nodes, and a database holds millions of them: the allocator serves them slowly and costs
// each one a header of its own. So nodes of each size are carved from slabs of a pool of that
// size, and each thread keeps a few dozen nodes of each size at hand, taking from and giving back
// to the pool a batch at a time. A slab whose nodes have all come back goes back to where it came
// from, so that the memory of a tree that is gone is not held for ever; a node may go back on any
// thread. QuvNodePool.cpp makes the pools of the process over the regions of QuvSlabRegions.h and
// hands their nodes to the properties, lists, objects and table entries.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

#include "QuvSlabRegions.h"

// Under the address sanitizer every node comes from the allocator, so that the sanitizer sees each
// one made and freed: the process's pools are not used (NodesArePooled).
#if defined(__SANITIZE_ADDRESS__)
#define QUV_NODES_FROM_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUV_NODES_FROM_ALLOCATOR 1
#endif
#endif

namespace quvstore::pool {

struct FreeNode {
  FreeNode* next;
};

// Slabs are aligned to their size, so that a node tells its slab from its own address.
inline constexpr std::size_t kSlabBytes = QuvSlabRegions::kSlabBytes;

// Nodes moved between a thread and a pool at once; a thread keeps at most twice as many.
inline constexpr std::size_t kBatch = 64;

struct Slab {
  FreeNode* free;        // nodes of the slab back in the pool
  std::size_t used;      // nodes handed out, to threads or to their users
  std::size_t carved;    // nodes taken from the slab's fresh end so far
  Slab* previous;        // in the pool's list of slabs with a node to give
  Slab* next;
  bool listed;
  std::size_t nodeSize;  // the size of the pool's nodes
};
inline constexpr std::size_t kFirstNode = (sizeof(Slab) + 63) / 64 * 64;

inline Slab* SlabOf(const void* node) {
  return reinterpret_cast<Slab*>(reinterpret_cast<std::uintptr_t>(node) & ~(std::uintptr_t{kSlabBytes} - 1));
}

// The nodes of one size, cut from slabs that source gives: source.Take() answers a slab of
// kSlabBytes aligned to its size, or null when memory ran out, and source.Give(slab) takes one
// back.
template <std::size_t Size, class Source>
class SlabPool {
 public:
  // Nodes lie at multiples of Size past the header, so each is aligned as its type.
  static constexpr std::size_t kCapacity = (kSlabBytes - kFirstNode) / Size;
  static_assert(Size >= sizeof(FreeNode) && Size % alignof(FreeNode) == 0);
  static_assert(kCapacity >= 2 * kBatch);

  explicit SlabPool(Source& source) : m_source(source) {}
  SlabPool(const SlabPool&) = delete;
  SlabPool& operator=(const SlabPool&) = delete;

  // Up to count nodes chained into chain; answers how many (none only when memory ran out).
  std::size_t Take(FreeNode*& chain, std::size_t count) {
    std::lock_guard lock(m_mutex);
    std::size_t taken = 0;
    while (taken < count) {
      Slab* slab = m_partial;
      if (!slab && !(slab = NewSlab())) break;
      for (; taken < count; ++taken) {
        FreeNode* node = slab->free;
        if (node) {
          slab->free = node->next;
        } else if (slab->carved < kCapacity) {
          node = reinterpret_cast<FreeNode*>(reinterpret_cast<unsigned char*>(slab) + kFirstNode +
                                             slab->carved++ * Size);
        } else {
          break;
        }
        ++slab->used;
        node->next = chain;
        chain = node;
      }
      if (!slab->free && slab->carved == kCapacity) Unlist(slab);
    }
    return taken;
  }

  // Takes back a chain of nodes, of any slabs.
  void Give(FreeNode* chain) {
    std::lock_guard lock(m_mutex);
    while (FreeNode* node = chain) {
      chain = node->next;
      Slab* slab = SlabOf(node);
      node->next = slab->free;
      slab->free = node;
      if (--slab->used == 0) {
        Unlist(slab);
        Release(slab);
      } else if (!slab->listed) {
        List(slab);
      }
    }
  }

  // The slabs the pool holds: those with a node out, and the one it keeps spare.
  std::size_t Slabs() const {
    std::lock_guard lock(m_mutex);
    return m_slabs;
  }

 private:
  Slab* NewSlab() {
    Slab* slab = m_spare;
    m_spare = nullptr;
    if (!slab) {
      if (!(slab = static_cast<Slab*>(m_source.Take()))) return nullptr;
      ++m_slabs;
    }
    *slab = Slab{nullptr, 0, 0, nullptr, nullptr, false, Size};
    List(slab);
    return slab;
  }

  // One empty slab is kept, so that a thread taking and giving around a slab's edge does not
  // make and free a slab each time.
  void Release(Slab* slab) {
    if (m_spare) {
      --m_slabs;
      m_source.Give(slab);
      return;
    }
    m_spare = slab;
  }

  void List(Slab* slab) {
    slab->previous = nullptr;
    slab->next = m_partial;
    if (m_partial) m_partial->previous = slab;
    m_partial = slab;
    slab->listed = true;
  }

  void Unlist(Slab* slab) {
    if (!slab->listed) return;
    if (slab->previous)
      slab->previous->next = slab->next;
    else
      m_partial = slab->next;
    if (slab->next) slab->next->previous = slab->previous;
    slab->listed = false;
  }

  Source& m_source;
  mutable std::mutex m_mutex;
  Slab* m_partial = nullptr;
  Slab* m_spare = nullptr;
  std::size_t m_slabs = 0;
};

// The nodes each thread keeps at hand in front of the pool Pool::Instance() answers (a SlabPool,
// never destroyed: nodes may go back during exit). Take throws std::bad_alloc when the pool has
// no node left to give.
template <class Pool>
class NodeCache {
 public:
  static void* Take() {
    State& s = state();
    if (!s.head) {
      // A thread that is ending takes its nodes one at a time.
      const std::size_t wanted = s.closed ? 1 : kBatch;
      if (!s.closed) Register(s);
      s.count = Pool::Instance().Take(s.head, wanted);
      if (!s.head) throw std::bad_alloc();
    }
    FreeNode* node = s.head;
    s.head = node->next;
    // The next node's link is read by the next take: a node given back long ago has left the
    // cache, and the wait is spent while this one is filled.
    __builtin_prefetch(s.head, 1);
    --s.count;
    return node;
  }

  static void Give(void* node) {
    auto* free = static_cast<FreeNode*>(node);
    State& s = state();
    if (s.closed) {
      free->next = nullptr;
      Pool::Instance().Give(free);
      return;
    }
    Register(s);
    free->next = s.head;
    s.head = free;
    if (++s.count < 2 * kBatch) return;
    // The newest half stays at hand; the older half goes back.
    FreeNode* last = s.head;
    for (std::size_t i = 1; i < kBatch; ++i) last = last->next;
    FreeNode* back = last->next;
    last->next = nullptr;
    s.count = kBatch;
    Pool::Instance().Give(back);
  }

 private:
  // Trivial, so that it may still be read while the thread's other objects are destroyed.
  struct State {
    FreeNode* head;
    std::size_t count;
    bool closed;
    bool registered;
  };
  struct Farewell {
    ~Farewell() {
      State& s = state();
      s.closed = true;
      FreeNode* nodes = s.head;
      s.head = nullptr;
      s.count = 0;
      if (nodes) Pool::Instance().Give(nodes);
    }
  };
  // Every node made and dropped reads the state: it is reached at a fixed offset from the thread
  // pointer (the library is loaded with the program), not through a call to the loader.
  static State& state() {
    static thread_local State s __attribute__((tls_model("initial-exec"))) {nullptr, 0, false, false};
    return s;
  }
  // The first node a thread keeps registers its farewell, which hands its nodes back.
  static void Register(State& s) {
    if (s.registered) return;
    static thread_local Farewell farewell;
    (void)farewell;
    s.registered = true;
  }
};

// ---- the pools of the process (QuvNodePool.cpp)

// Whether the nodes of the process come from its pools: not under the address sanitizer.
bool NodesArePooled();
// The node size of the pool of the process that a node came from; 0 for one of the allocator.
std::size_t PooledNodeSize(const void* node);

// The storage of a list's slots beyond the slots within it comes in these classes, counted in
// slots, smallest first; larger runs come from the allocator.
inline constexpr std::array<std::size_t, 4> kSlotClasses{8, 12, 24, 48};
// The bytes of a slot: a slot is the pointer to its child.
inline constexpr std::size_t kSlotBytes = sizeof(void*);
// Storage for slots of a class (bytes its count of slots take) from its pool; other sizes from
// the allocator.
void* TakeSlots(std::size_t bytes);
void GiveSlots(void* slots, std::size_t bytes);

// Objects in classes of 16 bytes up to kLargestObject; larger ones come from the allocator.
inline constexpr std::size_t kObjectStep = 16;
inline constexpr std::size_t kLargestObject = 256;
void* TakeObject(std::size_t size);
void GiveObject(void* object, std::size_t size);
// An object whose size is not told: its slab tells it, where it came from one.
void GiveObjectOfUntoldSize(void* object);

}  // namespace quvstore::pool
