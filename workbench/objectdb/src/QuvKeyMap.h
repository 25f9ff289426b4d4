// The hash tables of the database: keys are properties, the bucket of a key is its hash modulo
// the table's bucket count, and a walk visits the buckets in order and each bucket's entries
// newest first, as the tables have always been walked (selection and the dump follow that
// order). A second index on the full hash keeps lookups fast whatever the bucket count.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "quvstore/QuvObject.h"
#include "QuvPropertyInternals.h"
#include "quvstore/QuvProperty.h"

// The entries of every table come from the pool of the property nodes, as a database holds one
// for each of its objects.
void* QuvTakeEntryNode(std::size_t size);
void QuvGiveEntryNode(void* node, std::size_t size);

template <class V>
class QuvPropertyInternals::KeyMap {
  // The keys of object tables know their hash: every copy of such a key that the database hands
  // out holds the entry's own list (SharedList), which the entry claims with its hash.
  static constexpr bool kKeysKnowHashes = std::is_same_v<V, CQuvObject*>;

 public:
  struct Entry {
    static void* operator new(std::size_t size) { return QuvTakeEntryNode(size); }
    static void operator delete(void* node, std::size_t size) { QuvGiveEntryNode(node, size); }

    CQuvProperty key;
    V value;
    unsigned hash;
    Entry* previous = nullptr;
    Entry* next = nullptr;
    // The next entry of the same slot of the index on the full hash.
    Entry* sameSlot = nullptr;
    const KeyMap* map = nullptr;
  };

  // Counts the entries ever removed from maps of this kind, so that an entry remembered elsewhere
  // can be known still to stand.
  static std::uint64_t Removals() { return s_removals.load(std::memory_order_relaxed); }

  explicit KeyMap(unsigned buckets) : m_bucketCount(buckets ? buckets : 1) {}
  KeyMap(const KeyMap&) = delete;
  KeyMap& operator=(const KeyMap&) = delete;
  ~KeyMap() { RemoveAll(); }

  // Only on an empty table.
  void InitHashTable(unsigned buckets) {
    if (m_count == 0 && buckets > 0) {
      m_bucketCount = buckets;
      m_buckets.clear();
      m_buckets.shrink_to_fit();
    }
  }
  unsigned GetBucketCount() const { return m_bucketCount; }
  std::size_t Count() const { return m_count; }

  // A key the database handed out knows its hash (KnownHash).
  Entry* Find(const CQuvProperty& key) const {
    if (Entry* entry = EntryOfKey(key)) return entry;
    return Find(key, key.Hash());
  }
  // The same for a key whose hash the caller has at hand.
  Entry* Find(const CQuvProperty& key, unsigned hash) const {
    if (Entry* entry = EntryOfKey(key)) return entry;
    return FindIf(hash, [&](const CQuvProperty& stored) { return stored == key; });
  }

  // The entry of this map whose key holds key's very list, or null: found without hashing or
  // comparing. The list is shared, so neither holder has changed it since the entry took it.
  Entry* EntryOfKey(const CQuvProperty& key) const {
    Entry* entry = EntryOfKey(key, m_ownerNumber);
    return entry && entry->map == this ? entry : nullptr;
  }
  // The same when the map may be any of the owner's, the owner's number given (SetOwner).
  static Entry* EntryOfKey(const CQuvProperty& key, std::uint32_t ownerNumber) {
    if constexpr (kKeysKnowHashes) {
      const CQuvSortedPropertyListMap* list = key.List();
      if (list && ownerNumber) return static_cast<Entry*>(const_cast<void*>(list->ClaimedEntry(ownerNumber)));
    }
    return nullptr;
  }
  // Who the map belongs to, and the owner's number for the claims of its keys: the owner's own,
  // that no other owner alive has (0: the keys are not claimed).
  void SetOwner(const void* owner, std::uint32_t ownerNumber) {
    m_owner = owner;
    m_ownerNumber = ownerNumber;
  }
  const void* Owner() const { return m_owner; }
  static bool BelongsTo(const Entry& entry, const void* owner) { return entry.map->m_owner == owner; }

  // The entry whose key hashes to hash and satisfies equals(key), for a key that is not built.
  template <class Equals>
  Entry* FindIf(unsigned hash, Equals&& equals) const {
    if (m_index.empty()) return nullptr;
    const IndexSlot& slot = m_index[hash & (m_index.size() - 1)];
    if (!(slot.seen & SeenBit(hash))) return nullptr;
    for (Entry* e = slot.head; e; e = e->sameSlot)
      if (e->hash == hash && equals(e->key)) return e;
    return nullptr;
  }

  // A new entry at the head of its bucket; the key must not be present.
  Entry* Insert(const CQuvProperty& key, V value) { return Insert(key, std::move(value), key.Hash()); }
  // The same for a key whose hash the caller has at hand.
  Entry* Insert(const CQuvProperty& key, V value, unsigned hash) {
    // Made in its node, the key copied once.
    std::unique_ptr<Entry> entry(new Entry{key, std::move(value), hash});
    entry->map = this;
    // What may run out of memory comes before the entry is linked in, so that a failure leaves the
    // table as it was; the claim last, as nothing is to fail once it is made.
    if (m_buckets.empty()) m_buckets.assign(m_bucketCount, nullptr);
    if (m_count + 1 > m_index.size()) GrowIndex();
    if constexpr (kKeysKnowHashes) ClaimKey(*entry);
    Entry*& head = m_buckets[entry->hash % m_buckets.size()];
    entry->next = head;
    if (head) head->previous = entry.get();
    head = entry.get();
    ++m_count;
    IndexSlot& slot = m_index[entry->hash & (m_index.size() - 1)];
    entry->sameSlot = slot.head;
    slot.head = entry.get();
    slot.seen |= SeenBit(entry->hash);
    return entry.release();
  }

  // Removes the entry and answers its value.
  V Remove(Entry* entry) {
    IndexSlot& slot = m_index[entry->hash & (m_index.size() - 1)];
    for (Entry** link = &slot.head; *link; link = &(*link)->sameSlot)
      if (*link == entry) {
        *link = entry->sameSlot;
        break;
      }
    slot.seen = 0;
    for (const Entry* e = slot.head; e; e = e->sameSlot) slot.seen |= SeenBit(e->hash);
    if (entry->previous)
      entry->previous->next = entry->next;
    else
      m_buckets[entry->hash % m_buckets.size()] = entry->next;
    if (entry->next) entry->next->previous = entry->previous;
    --m_count;
    V value = std::move(entry->value);
    DeleteEntry(entry);
    s_removals.fetch_add(1, std::memory_order_relaxed);
    return value;
  }

  // f(Entry&) for every entry in walking order; f must not change the table.
  template <class F>
  void ForEach(F&& f) const {
    for (Entry* head : m_buckets)
      for (Entry* e = head; e; e = e->next) f(*e);
  }

  void RemoveAll() {
    DropEntries([](Entry&) {});
  }

 protected:
  // Deletes every entry, drop(entry) first. The entries go in the order of their addresses: they
  // and what they hold were mostly made one after the other, as an import stores its objects, so
  // that memory is then read mostly in its own order rather than in the order of the hashes. A
  // database closing drops hundreds of thousands of nodes, and read in a random order each costs a
  // wait for memory. The entries a few places ahead (and what they hold) are asked for while one
  // is dropped. Without room for the sorted list the index's order serves.
  template <class Drop>
  void DropEntries(Drop&& drop) {
    constexpr std::size_t kAhead = 8;
    std::vector<Entry*> entries;
    bool inOrder = true;
    try {
      entries.reserve(m_count);
    } catch (const std::bad_alloc&) {
      inOrder = false;
    }
    if (inOrder) {
      for (const IndexSlot& slot : m_index)
        for (Entry* e = slot.head; e; e = e->sameSlot) entries.push_back(e);
      std::sort(entries.begin(), entries.end(), std::less<>());
    }
    const std::size_t count = entries.size();
    for (std::size_t i = 0; i < count; ++i) {
      if (i + kAhead < count) __builtin_prefetch(entries[i + kAhead]);
      if constexpr (std::is_pointer_v<V>)
        if (i + kAhead / 2 < count) __builtin_prefetch(entries[i + kAhead / 2]->value);
      drop(*entries[i]);
      DeleteEntry(entries[i]);
    }
    if (!inOrder) {
      for (const IndexSlot& slot : m_index) {
        for (Entry* e = slot.head; e;) {
          Entry* next = e->sameSlot;
          drop(*e);
          DeleteEntry(e);
          e = next;
        }
      }
    }
    if (m_count) s_removals.fetch_add(1, std::memory_order_relaxed);
    m_index.clear();
    m_buckets.assign(m_buckets.size(), nullptr);
    m_count = 0;
  }

 private:
  // The entry claims its key list with the key's hash: a list that is another entry's key already
  // (a key of another table, or of another database) is copied for this one.
  void ClaimKey(Entry& entry) const {
    auto* box = std::get_if<CQuvProperty::SharedList>(&entry.key.m_value);
    if (!box || !box->get() || !m_ownerNumber) return;
    if (box->get()->ClaimAsKey(m_ownerNumber, entry.hash, &entry)) return;
    *box = CQuvProperty::SharedList(new CQuvSortedPropertyListMap(*box->get()));
    box->get()->ClaimAsKey(m_ownerNumber, entry.hash, &entry);
  }
  static void DeleteEntry(Entry* entry) {
    if constexpr (kKeysKnowHashes) {
      const CQuvSortedPropertyListMap* list = entry->key.List();
      if (list && list->ClaimedEntry(entry->map->m_ownerNumber) == entry) list->ReleaseKeyClaim();
    }
    delete entry;
  }

  // Twice the slots, each entry moved to its slot by the full hash.
  void GrowIndex() {
    std::vector<IndexSlot> grown(m_index.empty() ? 16 : m_index.size() * 2);
    for (const IndexSlot& old : m_index) {
      for (Entry* head = old.head; head;) {
        Entry* next = head->sameSlot;
        IndexSlot& slot = grown[head->hash & (grown.size() - 1)];
        head->sameSlot = slot.head;
        slot.head = head;
        slot.seen |= SeenBit(head->hash);
        head = next;
      }
    }
    m_index.swap(grown);
  }

  // Made on the first insert: most tables of a schema stay empty in most databases.
  unsigned m_bucketCount;
  std::vector<Entry*> m_buckets;
  // A slot of the index holds its chain and a bit for each hash in the chain, so that a key that
  // is not there (as every new object's is) is mostly told so without reading an entry: the
  // entries lie all over memory, the index in one piece. The bit is taken from the top of the
  // hash mixed, as the slot is its bottom.
  struct IndexSlot {
    Entry* head = nullptr;
    std::uint32_t seen = 0;
  };
  static std::uint32_t SeenBit(unsigned hash) { return std::uint32_t{1} << ((hash * 0x9E3779B1u) >> 27); }
  // A power of two of slots, at least one per entry.
  std::vector<IndexSlot> m_index;
  std::size_t m_count = 0;
  const void* m_owner = nullptr;
  std::uint32_t m_ownerNumber = 0;
  static inline std::atomic<std::uint64_t> s_removals{0};
};

// The tables by their old name: the store's sources know them so.
template <class V>
using CQuvKeyMap = QuvPropertyInternals::KeyMap<V>;

class CQuvClass;
class CQuvLibrary;

// The objects of one class, owned by the table. The table keeps the library of its class loaded
// until its objects are gone, and the library of its sheets and its class record with it. The
// table of the class records owns none of them: each record belongs to its class's table, and
// may be shared with the tables of other databases.
class CQuvObjectTable : public CQuvKeyMap<CQuvObject*> {
 public:
  enum class Objects { kOwned, kBorrowed };
  explicit CQuvObjectTable(unsigned buckets, Objects objects = Objects::kOwned)
      : CQuvKeyMap<CQuvObject*>(buckets), m_owned(objects == Objects::kOwned) {}
  ~CQuvObjectTable() { DeleteObjects(); }
  void DeleteObjects() {
    if (!m_owned) {
      RemoveAll();
      return;
    }
    DropEntries([](Entry& e) {
      delete e.value;
      e.value = nullptr;
    });
  }
  std::shared_ptr<CQuvLibrary> m_module;
  std::shared_ptr<CQuvLibrary> m_sheetModule;
  std::shared_ptr<CQuvClass> m_record;
  // The key attributes of the record, read once when the class is registered (a record does not
  // change once bound): each name and whether its case counts. Left unread when the record's list
  // is missing or holds an entry without a String name; look-ups then read the record itself.
  struct KeyAttribute {
    CString name;
    bool keepCase;
    bool isClass;  // the name is "Class" with case ignored
  };
  std::vector<KeyAttribute> m_keyAttributes;
  bool m_keyAttributesRead = false;
  // The key attributes make plain parts: each named, no two names alike when case is ignored, and
  // "Class" among them with its case kept.
  bool m_keyAttributesPlain = false;

 private:
  bool m_owned;
};

class CQuvTableDirectory : public CQuvKeyMap<std::unique_ptr<CQuvObjectTable>> {
 public:
  CQuvTableDirectory() : CQuvKeyMap<std::unique_ptr<CQuvObjectTable>>(17) {}
};
