// The workings of properties and their lists that the store's own sources share: the children's
// slots and the holds on them, the indexes of long lists, the claims of lists as keys, and the one
// door (QuvPropertyInternals) through which the store's parts beyond the two classes reach them.
// The libraries built on the store see only quvstore/QuvProperty.h, which names none of this.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quvstore/QuvProperty.h"

// A slot's hold on its child. A list copied to be changed shares its children with the list it
// was copied from, as an object stored with one more property shares the rest with the caller's
// list: a child is copied only when one of the lists holding it changes it in place, or hands out
// a pointer to it that may be written through. The children of a pinned list are never shared.
class CQuvSortedPropertyListMap::ChildRef {
 public:
  ChildRef() = default;
  // A fresh child, held by this slot alone.
  ChildRef(std::unique_ptr<CQuvProperty> child) : m_child(child.release()) {}
  ChildRef(ChildRef&& other) noexcept : m_child(std::exchange(other.m_child, nullptr)) {}
  ChildRef& operator=(ChildRef&& other) noexcept;
  ChildRef(const ChildRef&) = delete;
  ChildRef& operator=(const ChildRef&) = delete;
  ~ChildRef() { Drop(); }

  CQuvProperty* get() const { return m_child; }
  CQuvProperty* operator->() const { return m_child; }
  CQuvProperty& operator*() const { return *m_child; }
  explicit operator bool() const { return m_child != nullptr; }
  // Another hold on the same child, for a list that shares it.
  ChildRef Share() const;
  // Whether another slot holds this child too.
  bool IsShared() const;
  // The child, made this slot's own first (a copy, when another slot holds it too), so that it
  // may change.
  CQuvProperty& Own();

 private:
  void Drop();
  CQuvProperty* m_child = nullptr;
};

// A database holds hundreds of thousands of lists, so a slot is the child alone: names are
// compared folded as they are read rather than kept folded beside each child.
struct CQuvSortedPropertyListMap::Slot {
  ChildRef child;
};

// The children in order. Most lists hold a few (a key, a list of one link): those live in the
// list itself, so that such a list is one allocation rather than two.
class CQuvSortedPropertyListMap::Slots {
 public:
  Slots() = default;
  Slots(const Slots&) = delete;
  Slots& operator=(const Slots&) = delete;
  ~Slots();

  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  Slot* begin() { return m_data; }
  Slot* end() { return m_data + m_size; }
  const Slot* begin() const { return m_data; }
  const Slot* end() const { return m_data + m_size; }
  Slot& operator[](std::size_t i) { return m_data[i]; }
  const Slot& operator[](std::size_t i) const { return m_data[i]; }
  Slot& back() { return m_data[m_size - 1]; }
  const Slot& back() const { return m_data[m_size - 1]; }

  void reserve(std::size_t capacity);
  void push_back(Slot&& slot) {
    if (m_size == m_capacity) Grow();
    ::new (static_cast<void*>(m_data + m_size)) Slot(std::move(slot));
    ++m_size;
  }
  void insert(std::size_t position, Slot&& slot);
  void erase(std::size_t position);
  void clear();
  void swap(Slots& other);

 private:
  static constexpr std::size_t kInline = 4;
  bool IsInline() const { return m_data == reinterpret_cast<const Slot*>(m_inline); }
  // Room for one more: an object's properties, the lists that outgrow the slots within, mostly
  // hold about a dozen.
  void Grow() { Move(IsInline() ? std::size_t{12} : std::size_t{m_capacity} * 2); }
  // Moves the children to storage of that capacity (at least the size), rounded up to its class.
  void Move(std::size_t capacity);
  // Storage beyond the slots within comes in a few size classes, from the pool of the nodes:
  // nearly every object's properties outgrow the slots within, and the allocator costs each
  // run a header and a slow path.
  static std::size_t Class(std::size_t capacity);
  static Slot* TakeStorage(std::size_t capacity);
  static void GiveStorage(Slot* slots, std::size_t capacity);
  // Drops the children and any storage of their own.
  void Release();
  // Takes the children of other, which is left empty; this list is empty and holds no storage.
  void Steal(Slots& other);

  alignas(Slot) unsigned char m_inline[kInline * sizeof(Slot)];
  Slot* m_data = reinterpret_cast<Slot*>(m_inline);
  std::uint32_t m_size = 0;
  std::uint32_t m_capacity = kInline;
};


// Hashing and equality of names with case ignored, so that a name is looked up unfolded.
struct CQuvSortedPropertyListMap::FoldedHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const;
};
struct CQuvSortedPropertyListMap::FoldedEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

// Children by hash in one flat table (open addressing, linear probing, at most half full): a
// list of links gains a child with every relate, and a node of its own for each, taken from
// the allocator, cost more than the look-up it serves.
class CQuvSortedPropertyListMap::UnnamedIndex {
 public:
  void clear();
  void emplace(unsigned hash, const CQuvProperty* child);
  // Whether match holds for a child of that hash.
  template <class Match>
  bool AnyOf(unsigned hash, Match match) const {
    if (m_entries.empty()) return false;
    for (std::size_t i = Home(hash);; i = (i + 1) & Mask()) {
      const Entry& entry = m_entries[i];
      if (!entry.child) return false;
      if (entry.hash == hash && match(entry.child)) return true;
    }
  }
  // Removes that child of that hash; false when it is not there.
  bool erase(unsigned hash, const CQuvProperty* child);

 private:
  struct Entry {
    const CQuvProperty* child;
    unsigned hash;
  };
  std::size_t Mask() const { return m_entries.size() - 1; }
  std::size_t Home(unsigned hash) const { return (hash * 0x9E3779B1u) >> m_shift; }
  void Grow();
  std::vector<Entry> m_entries;  // empty, or a power of two of them
  std::size_t m_count = 0;
  unsigned m_shift = 32;
};

// Only long lists have these, so a short list is a vector and little more.
struct CQuvSortedPropertyListMap::Indexes {
  // Name (compared folded) to position, the empty name to the last unnamed child.
  std::unordered_map<CString, unsigned, FoldedHash, FoldedEqual> names;
  // The unnamed children by the hash of their value, so that merging a list of keys does not
  // compare each new key with every child. Built when a merge first needs it and kept by the
  // list's own operations; dropped whenever a pointer to a child is handed out, as the child
  // may then change behind the list's back.
  UnnamedIndex unnamed;
};

inline CQuvSortedPropertyListMap::Slots& CQuvSortedPropertyListMap::Children() { return *std::launder(reinterpret_cast<Slots*>(m_slots)); }
inline const CQuvSortedPropertyListMap::Slots& CQuvSortedPropertyListMap::Children() const {
  return *std::launder(reinterpret_cast<const Slots*>(m_slots));
}

inline const CQuvSortedPropertyListMap::Slot* CQuvSortedPropertyListMap::SlotOf(const CQuvProperty* child) const {
  for (const Slot& slot : Children())
    if (slot.child.get() == child) return &slot;
  return nullptr;
}

inline const CQuvProperty& CQuvSortedPropertyListMap::ChildAt(std::size_t position) const { return *Children()[position].child; }

inline void CQuvSortedPropertyListMap::ForgetUnnamed() const {
  if (m_unnamedValid.load(std::memory_order_relaxed)) m_unnamedValid.store(false, std::memory_order_relaxed);
}

inline void CQuvSortedPropertyListMap::Pin() const {
  if (!m_pinned.load(std::memory_order_relaxed)) m_pinned.store(true, std::memory_order_relaxed);
}
inline bool CQuvSortedPropertyListMap::IsPinned() const { return m_pinned.load(std::memory_order_relaxed); }

// Whether this list is the key of an entry of an object table, and then its hash: a key the
// database handed out is hashed and told from others without reading its children. Claimed and
// released by the tables under their database's lock and read by any holder on any thread,
// which is sound as it is the hash of the list's content: no holder changes a list it shares,
// and the entry holds it while it is claimed.
inline bool CQuvSortedPropertyListMap::KnownHash(unsigned& hash) const {
  const std::uint64_t claim = m_keyClaim.load(std::memory_order_relaxed);
  hash = static_cast<unsigned>(claim);
  return claim != 0;
}
inline bool CQuvSortedPropertyListMap::IsClaimedKey() const { return m_keyClaim.load(std::memory_order_relaxed) != 0; }
// Two lists told apart by the hashes they know without comparing them: equal lists hash alike.
// False when that does not tell.
inline bool CQuvSortedPropertyListMap::KnownHashesDiffer(const CQuvSortedPropertyListMap& a, const CQuvSortedPropertyListMap& b) {
  unsigned x, y;
  return a.KnownHash(x) && b.KnownHash(y) && x != y;
}
// The claim of a table of the database that owner (not 0) stands for, so that a key it handed
// out finds its entry again at once; false when another entry holds the list as its key
// already. Only that database reads the entry back (ClaimedEntry), under its lock: a copy on
// another thread reaches nothing of the entry, which may go at any time.
inline bool CQuvSortedPropertyListMap::ClaimAsKey(std::uint32_t owner, unsigned hash, const void* entry) const {
  std::uint64_t unclaimed = 0;
  if (!m_keyClaim.compare_exchange_strong(unclaimed, std::uint64_t{owner} << 32 | hash, std::memory_order_acq_rel))
    return false;
  m_keyEntry.store(entry, std::memory_order_relaxed);
  return true;
}
inline void CQuvSortedPropertyListMap::ReleaseKeyClaim() const {
  m_keyEntry.store(nullptr, std::memory_order_relaxed);
  m_keyClaim.store(0, std::memory_order_release);
}
// The entry of the claim when the database that owner stands for made it, else null.
inline const void* CQuvSortedPropertyListMap::ClaimedEntry(std::uint32_t owner) const {
  return m_keyClaim.load(std::memory_order_acquire) >> 32 == owner ? m_keyEntry.load(std::memory_order_relaxed)
                                                                    : nullptr;
}

inline CQuvSortedPropertyListMap* CQuvProperty::PinnedList() {
  CQuvSortedPropertyListMap* list = OwnList();
  if (list) list->Pin();
  return list;
}

inline void CQuvProperty::TakeChildren(std::unique_ptr<CQuvProperty>* children, std::size_t count) {
  MakeList().TakeAll(children, count);
}
inline void CQuvProperty::TakeChildren(CQuvSortedPropertyListMap::ChildRef* children, std::size_t count) {
  MakeList().TakeAll(children, count);
}


// The store's parts beyond the property and its list (the property text, the link merge, the
// tables, the database) reach their private parts here, in the functions below and in the classes
// nested in it; the public header names nothing but this one friend.
struct QuvPropertyInternals {
  using ChildRef = CQuvSortedPropertyListMap::ChildRef;
  using Slot = CQuvSortedPropertyListMap::Slot;
  using Slots = CQuvSortedPropertyListMap::Slots;
  using SharedList = CQuvProperty::SharedList;
  using Value = CQuvProperty::Value;
  static_assert(sizeof(Slots) == CQuvSortedPropertyListMap::kSlotsBytes && alignof(Slots) <= alignof(void*),
                "the list keeps its slots in storage of their size");

  // A property's value, and its list (for reading; its own for changing; pinned; made).
  static Value& ValueOf(CQuvProperty& property) { return property.m_value; }
  static const Value& ValueOf(const CQuvProperty& property) { return property.m_value; }
  static const CQuvSortedPropertyListMap* List(const CQuvProperty& property) { return property.List(); }
  static CQuvSortedPropertyListMap* OwnList(CQuvProperty& property, std::size_t room = 0) { return property.OwnList(room); }
  static CQuvSortedPropertyListMap* PinnedList(CQuvProperty& property) { return property.PinnedList(); }
  static CQuvSortedPropertyListMap& MakeList(CQuvProperty& property, std::size_t room = 0) { return property.MakeList(room); }
  template <class Held>
  static void TakeChildren(CQuvProperty& property, Held* children, std::size_t count) {
    property.TakeChildren(children, count);
  }
  static void PrefetchParts(const CQuvProperty& property) { property.PrefetchParts(); }

  // A list's children and the list's own operations.
  static const Slots& Children(const CQuvSortedPropertyListMap& list) { return list.Children(); }
  static Slots& Children(CQuvSortedPropertyListMap& list) { return list.Children(); }
  static const Slot* SlotOf(const CQuvSortedPropertyListMap& list, const CQuvProperty* child) { return list.SlotOf(child); }
  static const CQuvProperty& ChildAt(const CQuvSortedPropertyListMap& list, std::size_t position) { return list.ChildAt(position); }
  // GetChildForReading in line, for the store's walks over lists of links.
  static const CQuvProperty* ChildForReading(const CQuvProperty& property, unsigned index) {
    const CQuvSortedPropertyListMap* list = property.List();
    return list && index < list->Children().size() ? &list->ChildAt(index) : nullptr;
  }
  static bool IsPinned(const CQuvSortedPropertyListMap& list) { return list.IsPinned(); }
  static void Pin(const CQuvSortedPropertyListMap& list) { list.Pin(); }
  static void Release(const CQuvSortedPropertyListMap* list) { CQuvSortedPropertyListMap::Release(list); }
  static void AddHolder(const CQuvSortedPropertyListMap& list) { list.m_holders.fetch_add(1, std::memory_order_relaxed); }
  static void Insert(CQuvSortedPropertyListMap& list, ChildRef child) { list.Insert(std::move(child)); }
  static bool ContainsUnnamed(CQuvSortedPropertyListMap& list, const CQuvProperty& child) { return list.ContainsUnnamed(child); }
  static std::ptrdiff_t Find(const CQuvSortedPropertyListMap& list, const CString& name) { return list.Find(name); }

  // The property text's reader and writer (QuvPropertyText.cpp), the merge of a link into an
  // object's properties in place (QuvRelationships.cpp) and the tables (QuvKeyMap.h).
  struct TextCodec;
  struct LinkMerge;
  template <class V>
  class KeyMap;
};

inline bool CQuvListHold::IsHeldBy(const CQuvProperty& property) const {
  return m_list && QuvPropertyInternals::List(property) == m_list && !QuvPropertyInternals::IsPinned(*m_list);
}
