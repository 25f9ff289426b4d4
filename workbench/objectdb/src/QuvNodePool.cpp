// The pools of the process: one per node size, over the regions of the slabs (QuvNodePool.h).
#include "QuvNodePool.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#include "QuvKeyMap.h"
#include "QuvSlabRegions.h"
#include "quvstore/QuvProperty.h"

using namespace quvstore::pool;

namespace {

#ifndef QUV_NODES_FROM_ALLOCATOR

// The regions every pool cuts its slabs from. Up to 64 MiB of them are kept once empty: about
// what a database of a whole build tree holds.
QuvSlabRegions& Regions() {
  static auto* regions = new QuvSlabRegions(32);  // never destroyed: slabs may go back during exit
  return *regions;
}

// The pool depends on the size alone, so types of equal size share one pool and one cache per
// thread.
template <std::size_t Size>
struct ProcessPool {
  static SlabPool<Size, QuvSlabRegions>& Instance() {
    static auto* pool = new SlabPool<Size, QuvSlabRegions>(Regions());  // never destroyed, as the regions
    return *pool;
  }
};
template <std::size_t Size>
using Cache = NodeCache<ProcessPool<Size>>;

template <class Node>
void* TakeNode(std::size_t size) {
  // Slabs are aligned to their size and the first node starts at a multiple of 64, with the rest
  // at multiples of sizeof(Node) after it, so alignments up to 64 hold.
  static_assert(alignof(Node) <= 64);
  // A derived class that inherits the operator asks for its own size, which this pool's nodes may
  // not fit.
  if (size != sizeof(Node)) return ::operator new(size);
  return Cache<sizeof(Node)>::Take();
}

template <class Node>
void GiveNode(void* node, std::size_t size) {
  if (!node) return;
  // Mirrors the test in TakeNode: the size must be the one the node was taken with, or it goes
  // back to the wrong place.
  if (size != sizeof(Node)) {
    ::operator delete(node);
    return;
  }
  Cache<sizeof(Node)>::Give(node);
}

// Storage of the slot classes from the pools of their sizes, each class tried in turn as a switch
// over their sizes would.
template <std::size_t... I>
void* TakeSlotsOf(std::size_t bytes, std::index_sequence<I...>) {
  // Take throws rather than answer null, so slots stays null only when no class matched. With
  // 8-byte pointers, 96 bytes match the class of 12 slots, while 80 bytes match none and come from
  // the allocator.
  void* slots = nullptr;
  (void)((bytes == kSlotClasses[I] * kSlotBytes && (slots = Cache<kSlotClasses[I] * kSlotBytes>::Take())) || ...);
  return slots ? slots : ::operator new(bytes);
}
template <std::size_t... I>
void GiveSlotsOf(void* slots, std::size_t bytes, std::index_sequence<I...>) {
  // Give returns nothing, so the comma supplies the true that ends the search and keeps the
  // matched storage from operator delete.
  if (!((bytes == kSlotClasses[I] * kSlotBytes && (Cache<kSlotClasses[I] * kSlotBytes>::Give(slots), true)) || ...))
    ::operator delete(slots);
}
constexpr auto kEachSlotClass = std::make_index_sequence<kSlotClasses.size()>();

// Entry i serves nodes of (i + 1) * 16 bytes, so the 16 entries cover 16 to 256 bytes.
template <std::size_t... Steps>
constexpr std::array<void* (*)(), sizeof...(Steps)> ObjectTakers(std::index_sequence<Steps...>) {
  return {&Cache<(Steps + 1) * kObjectStep>::Take...};
}
template <std::size_t... Steps>
constexpr std::array<void (*)(void*), sizeof...(Steps)> ObjectGivers(std::index_sequence<Steps...>) {
  return {&Cache<(Steps + 1) * kObjectStep>::Give...};
}
// Both tables are constants, ready even for objects made while other static objects are still
// being initialized.
constexpr auto kObjectTakers = ObjectTakers(std::make_index_sequence<kLargestObject / kObjectStep>());
constexpr auto kObjectGivers = ObjectGivers(std::make_index_sequence<kLargestObject / kObjectStep>());

#else

template <class Node>
void* TakeNode(std::size_t size) {
  return ::operator new(size);
}

template <class Node>
void GiveNode(void* node, std::size_t) {
  ::operator delete(node);
}

#endif

}  // namespace

#ifndef QUV_NODES_FROM_ALLOCATOR

bool quvstore::pool::NodesArePooled() { return true; }

std::size_t quvstore::pool::PooledNodeSize(const void* node) {
  // Ownership is asked first: SlabOf only masks the address, and for a node of the allocator it
  // would lead to memory that holds no slab header.
  return node && Regions().Owns(node) ? SlabOf(node)->nodeSize : 0;
}

void* quvstore::pool::TakeSlots(std::size_t bytes) { return TakeSlotsOf(bytes, kEachSlotClass); }
void quvstore::pool::GiveSlots(void* slots, std::size_t bytes) { GiveSlotsOf(slots, bytes, kEachSlotClass); }

void* quvstore::pool::TakeObject(std::size_t size) {
  if (size == 0 || size > kLargestObject) return ::operator new(size);
  // Sizes round up to a class: 1 to 16 give index 0, 40 gives 39 / 16 = 2 and so a node of 48
  // bytes, 256 gives 15. Size 0 is kept out above because size - 1 would wrap around.
  return kObjectTakers[(size - 1) / kObjectStep]();
}

void quvstore::pool::GiveObject(void* object, std::size_t size) {
  if (!object) return;
  if (size == 0 || size > kLargestObject) {
    ::operator delete(object);
    return;
  }
  kObjectGivers[(size - 1) / kObjectStep](object);
}

void quvstore::pool::GiveObjectOfUntoldSize(void* object) {
  if (!object) return;
  const std::size_t size = PooledNodeSize(object);
  if (!size) {
    ::operator delete(object);
    return;
  }
  // The slab tells the class size, not the size asked for, but both lead to the same entry: an
  // object of 40 bytes reads back as 48, and 47 / 16 is again 2.
  GiveObject(object, size);
}

#else

bool quvstore::pool::NodesArePooled() { return false; }
std::size_t quvstore::pool::PooledNodeSize(const void*) { return 0; }
void* quvstore::pool::TakeSlots(std::size_t bytes) { return ::operator new(bytes); }
void quvstore::pool::GiveSlots(void* slots, std::size_t) { ::operator delete(slots); }
void* quvstore::pool::TakeObject(std::size_t size) { return ::operator new(size); }
void quvstore::pool::GiveObject(void* object, std::size_t) { ::operator delete(object); }
void quvstore::pool::GiveObjectOfUntoldSize(void* object) { ::operator delete(object); }

#endif

void* CQuvProperty::operator new(std::size_t size) { return TakeNode<CQuvProperty>(size); }
void CQuvProperty::operator delete(void* node, std::size_t size) { GiveNode<CQuvProperty>(node, size); }
void* CQuvSortedPropertyListMap::operator new(std::size_t size) { return TakeNode<CQuvSortedPropertyListMap>(size); }
void CQuvSortedPropertyListMap::operator delete(void* node, std::size_t size) {
  GiveNode<CQuvSortedPropertyListMap>(node, size);
}

void* CQuvObject::operator new(std::size_t size) { return TakeObject(size); }

void* CQuvObject::operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    // Both the pools and the allocator report exhaustion by throwing, which must not leave a
    // noexcept function.
    return TakeObject(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void CQuvObject::operator delete(void* object, std::size_t size) noexcept { GiveObject(object, size); }
// The language calls this form when a constructor throws after the nothrow new, and passes no
// size.
void CQuvObject::operator delete(void* object, const std::nothrow_t&) noexcept { GiveObjectOfUntoldSize(object); }

// The entries of the object tables; a table of another value type of another size takes its
// entries from the allocator.
using ObjectEntry = CQuvKeyMap<CQuvObject*>::Entry;
void* QuvTakeEntryNode(std::size_t size) { return TakeNode<ObjectEntry>(size); }
void QuvGiveEntryNode(void* node, std::size_t size) { GiveNode<ObjectEntry>(node, size); }

// Rounds up to the first class that fits, which relies on the classes being in ascending order: 9
// becomes 12, while 49 is beyond the largest and stays 49.
std::size_t CQuvSortedPropertyListMap::Slots::Class(std::size_t capacity) {
  for (std::size_t slots : kSlotClasses)
    if (capacity <= slots) return slots;
  return capacity;
}

CQuvSortedPropertyListMap::Slot* CQuvSortedPropertyListMap::Slots::TakeStorage(std::size_t capacity) {
  static_assert(sizeof(Slot) == kSlotBytes, "the pools of the slots count a slot as a pointer");
  return static_cast<Slot*>(TakeSlots(capacity * sizeof(Slot)));
}

void CQuvSortedPropertyListMap::Slots::GiveStorage(Slot* slots, std::size_t capacity) {
  // The capacity must be the one given to TakeStorage, since the byte count alone decides between
  // a pool and the allocator.
  GiveSlots(slots, capacity * sizeof(Slot));
}
