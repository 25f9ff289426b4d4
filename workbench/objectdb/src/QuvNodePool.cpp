// The nodes of property trees. Trees are copied and dropped in bursts of thousands of small nodes,
// and a database holds millions of them: the allocator serves them slowly and costs each one a
// header of its own. So nodes of each size are carved from slabs of a pool of the process, and each
// thread keeps a few dozen nodes at hand, taking from and giving back to the pool a batch at a time.
// A slab whose nodes have all come back goes back to the regions it was cut from, so that the
// memory of a tree that is gone is not held for ever; a node may go back on any thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>

#include "QuvKeyMap.h"
#include "QuvSlabRegions.h"
#include "quvstore/QuvProperty.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUV_NODES_FROM_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUV_NODES_FROM_ALLOCATOR 1
#endif
#endif

namespace {

#ifndef QUV_NODES_FROM_ALLOCATOR

struct FreeNode {
  FreeNode* next;
};

// Slabs are aligned to their size, so that a node tells its slab from its own address.
constexpr std::size_t kSlabBytes = QuvSlabRegions::kSlabBytes;

// The regions of every node size. Up to 64 MiB of them are kept once empty: about what a database
// of a whole build tree holds.
QuvSlabRegions& Regions() {
  static auto* regions = new QuvSlabRegions(32);  // never destroyed: slabs may go back during exit
  return *regions;
}

// Nodes moved between a thread and the pool at once; a thread keeps at most twice as many.
constexpr std::size_t kBatch = 64;

struct Slab {
  FreeNode* free;       // nodes of the slab back in the pool
  std::size_t used;     // nodes handed out, to threads or to their users
  std::size_t carved;   // nodes taken from the slab's fresh end so far
  Slab* previous;       // in the pool's list of slabs with a node to give
  Slab* next;
  bool listed;
  std::size_t nodeSize;  // the size of the pool's nodes
};
constexpr std::size_t kFirstNode = (sizeof(Slab) + 63) / 64 * 64;

template <std::size_t Size>
class SlabPool {
 public:
  static SlabPool& Instance() {
    static SlabPool* pool = new SlabPool;  // never destroyed: nodes may go back during exit
    return *pool;
  }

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

 private:
  // Nodes lie at multiples of Size past the header, so each is aligned as its type.
  static constexpr std::size_t kCapacity = (kSlabBytes - kFirstNode) / Size;
  static_assert(kCapacity >= 2 * kBatch);

  static Slab* SlabOf(void* node) {
    return reinterpret_cast<Slab*>(reinterpret_cast<std::uintptr_t>(node) & ~(std::uintptr_t{kSlabBytes} - 1));
  }

  Slab* NewSlab() {
    Slab* slab = m_spare;
    m_spare = nullptr;
    if (!slab) slab = static_cast<Slab*>(Regions().Take());
    if (!slab) return nullptr;
    *slab = Slab{nullptr, 0, 0, nullptr, nullptr, false, Size};
    List(slab);
    return slab;
  }

  // One empty slab is kept, so that a thread taking and giving around a slab's edge does not
  // make and free a slab each time.
  void Release(Slab* slab) {
    if (m_spare) {
      Regions().Give(slab);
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

  std::mutex m_mutex;
  Slab* m_partial = nullptr;
  Slab* m_spare = nullptr;
};

template <std::size_t Size>
class NodeCache {
 public:
  static void* Take() {
    State& s = state();
    if (!s.head) {
      // A thread that is ending takes its nodes one at a time.
      const std::size_t wanted = s.closed ? 1 : kBatch;
      if (!s.closed) Register(s);
      s.count = SlabPool<Size>::Instance().Take(s.head, wanted);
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
      SlabPool<Size>::Instance().Give(free);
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
    SlabPool<Size>::Instance().Give(back);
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
      if (nodes) SlabPool<Size>::Instance().Give(nodes);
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

template <class Node>
void* TakeNode(std::size_t size) {
  static_assert(sizeof(Node) >= sizeof(FreeNode) && alignof(Node) <= 64);
  if (size != sizeof(Node)) return ::operator new(size);
  return NodeCache<sizeof(Node)>::Take();
}

template <class Node>
void GiveNode(void* node, std::size_t size) {
  if (!node) return;
  if (size != sizeof(Node)) {
    ::operator delete(node);
    return;
  }
  NodeCache<sizeof(Node)>::Give(node);
}

// The storage of a list's slots in the size classes a list grows through; larger runs come from
// the allocator.
void* TakeSlots(std::size_t bytes) {
  switch (bytes) {
    case 64:
      return NodeCache<64>::Take();
    case 96:
      return NodeCache<96>::Take();
    case 192:
      return NodeCache<192>::Take();
    case 384:
      return NodeCache<384>::Take();
    default:
      return ::operator new(bytes);
  }
}

void GiveSlots(void* slots, std::size_t bytes) {
  switch (bytes) {
    case 64:
      return NodeCache<64>::Give(slots);
    case 96:
      return NodeCache<96>::Give(slots);
    case 192:
      return NodeCache<192>::Give(slots);
    case 384:
      return NodeCache<384>::Give(slots);
    default:
      ::operator delete(slots);
  }
}

// Objects in classes of 16 bytes up to kLargestObject; larger ones come from the allocator.
constexpr std::size_t kObjectStep = 16;
constexpr std::size_t kLargestObject = 256;

template <std::size_t... Steps>
constexpr std::array<void* (*)(), sizeof...(Steps)> ObjectTakers(std::index_sequence<Steps...>) {
  return {&NodeCache<(Steps + 1) * kObjectStep>::Take...};
}
template <std::size_t... Steps>
constexpr std::array<void (*)(void*), sizeof...(Steps)> ObjectGivers(std::index_sequence<Steps...>) {
  return {&NodeCache<(Steps + 1) * kObjectStep>::Give...};
}
constexpr auto kObjectTakers = ObjectTakers(std::make_index_sequence<kLargestObject / kObjectStep>());
constexpr auto kObjectGivers = ObjectGivers(std::make_index_sequence<kLargestObject / kObjectStep>());

void* TakeObject(std::size_t size) {
  if (size == 0 || size > kLargestObject) return ::operator new(size);
  return kObjectTakers[(size - 1) / kObjectStep]();
}

void GiveObject(void* object, std::size_t size) {
  if (!object) return;
  if (size == 0 || size > kLargestObject) {
    ::operator delete(object);
    return;
  }
  kObjectGivers[(size - 1) / kObjectStep](object);
}

// An object whose size is not told: its slab tells it, where it came from one.
void GiveObjectOfUntoldSize(void* object) {
  if (!object) return;
  if (!Regions().Owns(object)) {
    ::operator delete(object);
    return;
  }
  auto* slab = reinterpret_cast<Slab*>(reinterpret_cast<std::uintptr_t>(object) & ~(std::uintptr_t{kSlabBytes} - 1));
  GiveObject(object, slab->nodeSize);
}

#else

template <class Node>
void* TakeNode(std::size_t size) {
  return ::operator new(size);
}

void* TakeObject(std::size_t size) { return ::operator new(size); }
void GiveObject(void* object, std::size_t) { ::operator delete(object); }
void GiveObjectOfUntoldSize(void* object) { ::operator delete(object); }

template <class Node>
void GiveNode(void* node, std::size_t size) {
  ::operator delete(node);
}

void* TakeSlots(std::size_t bytes) { return ::operator new(bytes); }
void GiveSlots(void* slots, std::size_t) { ::operator delete(slots); }

#endif

}  // namespace

void* CQuvProperty::operator new(std::size_t size) { return TakeNode<CQuvProperty>(size); }
void CQuvProperty::operator delete(void* node, std::size_t size) { GiveNode<CQuvProperty>(node, size); }
void* CQuvSortedPropertyListMap::operator new(std::size_t size) { return TakeNode<CQuvSortedPropertyListMap>(size); }
void CQuvSortedPropertyListMap::operator delete(void* node, std::size_t size) {
  GiveNode<CQuvSortedPropertyListMap>(node, size);
}

void* CQuvObject::operator new(std::size_t size) { return TakeObject(size); }

void* CQuvObject::operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return TakeObject(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void CQuvObject::operator delete(void* object, std::size_t size) noexcept { GiveObject(object, size); }
void CQuvObject::operator delete(void* object, const std::nothrow_t&) noexcept { GiveObjectOfUntoldSize(object); }

// The entries of the object tables; a table of another value type of another size takes its
// entries from the allocator.
using ObjectEntry = CQuvKeyMap<CQuvObject*>::Entry;
void* QuvTakeEntryNode(std::size_t size) { return TakeNode<ObjectEntry>(size); }
void QuvGiveEntryNode(void* node, std::size_t size) { GiveNode<ObjectEntry>(node, size); }

std::size_t CQuvSortedPropertyListMap::Slots::Class(std::size_t capacity) {
  return capacity <= 8 ? 8 : capacity <= 12 ? 12 : capacity <= 24 ? 24 : capacity <= 48 ? 48 : capacity;
}

CQuvSortedPropertyListMap::Slot* CQuvSortedPropertyListMap::Slots::TakeStorage(std::size_t capacity) {
  return static_cast<Slot*>(TakeSlots(capacity * sizeof(Slot)));
}

void CQuvSortedPropertyListMap::Slots::GiveStorage(Slot* slots, std::size_t capacity) {
  GiveSlots(slots, capacity * sizeof(Slot));
}
