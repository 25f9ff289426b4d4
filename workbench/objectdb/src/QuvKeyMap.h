// The hash tables of the database: keys are properties, the bucket of a key is its hash modulo
// the table's bucket count, and a walk visits the buckets in order and each bucket's entries
// newest first, as the tables have always been walked (selection and the dump follow that
// order). A second index on the full hash keeps lookups fast whatever the bucket count.
#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "quvstore/QuvObject.h"
#include "quvstore/QuvProperty.h"

template <class V>
class CQuvKeyMap {
 public:
  struct Entry {
    CQuvProperty key;
    V value;
    unsigned hash;
    Entry* previous = nullptr;
    Entry* next = nullptr;
  };

  explicit CQuvKeyMap(unsigned buckets) : m_buckets(buckets ? buckets : 1, nullptr) {}
  CQuvKeyMap(const CQuvKeyMap&) = delete;
  CQuvKeyMap& operator=(const CQuvKeyMap&) = delete;
  ~CQuvKeyMap() { RemoveAll(); }

  // Only on an empty table.
  void InitHashTable(unsigned buckets) {
    if (m_count == 0 && buckets > 0) m_buckets.assign(buckets, nullptr);
  }
  unsigned GetBucketCount() const { return static_cast<unsigned>(m_buckets.size()); }
  std::size_t GetCount() const { return m_count; }

  Entry* Find(const CQuvProperty& key) const {
    auto range = m_index.equal_range(key.Hash());
    for (auto it = range.first; it != range.second; ++it)
      if (it->second->key == key) return it->second;
    return nullptr;
  }

  // A new entry at the head of its bucket; the key must not be present.
  Entry* Insert(const CQuvProperty& key, V value) {
    auto entry = std::make_unique<Entry>(Entry{key, std::move(value), key.Hash()});
    Entry*& head = m_buckets[entry->hash % m_buckets.size()];
    entry->next = head;
    if (head) head->previous = entry.get();
    head = entry.get();
    m_index.emplace(entry->hash, entry.get());
    ++m_count;
    return entry.release();
  }

  // Removes the entry and answers its value.
  V Remove(Entry* entry) {
    auto range = m_index.equal_range(entry->hash);
    for (auto it = range.first; it != range.second; ++it)
      if (it->second == entry) {
        m_index.erase(it);
        break;
      }
    if (entry->previous)
      entry->previous->next = entry->next;
    else
      m_buckets[entry->hash % m_buckets.size()] = entry->next;
    if (entry->next) entry->next->previous = entry->previous;
    --m_count;
    V value = std::move(entry->value);
    delete entry;
    return value;
  }

  // f(Entry&) for every entry in walking order; f must not change the table.
  template <class F>
  void ForEach(F&& f) const {
    for (Entry* head : m_buckets)
      for (Entry* e = head; e; e = e->next) f(*e);
  }

  void RemoveAll() {
    for (Entry*& head : m_buckets) {
      while (head) {
        Entry* next = head->next;
        delete head;
        head = next;
      }
    }
    m_index.clear();
    m_count = 0;
  }

 private:
  std::vector<Entry*> m_buckets;
  std::unordered_multimap<unsigned, Entry*> m_index;
  std::size_t m_count = 0;
};

class CQuvLibrary;

// The objects of one class, owned by the table. The table keeps the library of its class loaded
// until its objects are gone.
class CQuvObjectTable : public CQuvKeyMap<CQuvObject*> {
 public:
  explicit CQuvObjectTable(unsigned buckets) : CQuvKeyMap<CQuvObject*>(buckets) {}
  ~CQuvObjectTable() { DeleteObjects(); }
  void DeleteObjects() {
    ForEach([](Entry& e) {
      delete e.value;
      e.value = nullptr;
    });
    RemoveAll();
  }
  std::shared_ptr<CQuvLibrary> m_module;
};

class CQuvTableDirectory : public CQuvKeyMap<std::unique_ptr<CQuvObjectTable>> {
 public:
  CQuvTableDirectory() : CQuvKeyMap<std::unique_ptr<CQuvObjectTable>>(17) {}
};
