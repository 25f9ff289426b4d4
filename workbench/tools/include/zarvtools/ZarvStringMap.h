// A map from text to value whose walk order is fixed, because files the library writes and
// reports it makes follow that order: the entries come bucket by bucket in ascending order, and
// within a bucket the entry added last comes first. The bucket of a key is ZarvStringHash of its
// bytes modulo the bucket count (17 unless the map is made with another). Keys are compared byte
// for byte; callers that want case ignored fold the key themselves.
//
// How to use
// ----------
//   CZarvStringMap<CStringList> modules;
//   modules["FILESYS"].push_back(componentName);   // adds the key when it is new
//   for (auto& [name, components] : modules) ...   // in the map's own order
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <list>
#include <utility>
#include <vector>

#include "quvutil/QuvTypes.h"

// The unsigned 32-bit hash of the bytes: h starts at 0 and becomes h * 33 + c for every byte c.
std::uint32_t ZarvStringHash(const CString& key);

template <class Value>
class CZarvStringMap {
 public:
  using Entry = std::pair<const CString, Value>;

  static constexpr unsigned kDefaultBuckets = 17;

  explicit CZarvStringMap(unsigned buckets = kDefaultBuckets) : m_buckets(buckets ? buckets : kDefaultBuckets) {}

  // The value of key; a new key gets a default value at the head of its bucket.
  Value& operator[](const CString& key) {
    Bucket& bucket = BucketOf(key);
    for (Entry& entry : bucket)
      if (entry.first == key) return entry.second;
    bucket.emplace_front(key, Value());
    ++m_count;
    return bucket.front().second;
  }

  // The value of key, or null.
  Value* Lookup(const CString& key) {
    for (Entry& entry : BucketOf(key))
      if (entry.first == key) return &entry.second;
    return nullptr;
  }
  const Value* Lookup(const CString& key) const { return const_cast<CZarvStringMap*>(this)->Lookup(key); }

  // Sets the value; a new key goes to the head of its bucket, a known one keeps its place.
  void SetAt(const CString& key, Value value) { (*this)[key] = std::move(value); }

  // Whether there was such a key.
  bool RemoveKey(const CString& key) {
    Bucket& bucket = BucketOf(key);
    for (auto it = bucket.begin(); it != bucket.end(); ++it)
      if (it->first == key) {
        bucket.erase(it);
        --m_count;
        return true;
      }
    return false;
  }

  void RemoveAll() {
    for (Bucket& bucket : m_buckets) bucket.clear();
    m_count = 0;
  }

  std::size_t GetCount() const { return m_count; }
  bool IsEmpty() const { return m_count == 0; }
  unsigned GetHashTableSize() const { return static_cast<unsigned>(m_buckets.size()); }

  template <bool Const>
  class Walk {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<Const, const Entry*, Entry*>;
    using reference = std::conditional_t<Const, const Entry&, Entry&>;
    using Buckets = std::conditional_t<Const, const std::vector<std::list<Entry>>, std::vector<std::list<Entry>>>;
    using Position = std::conditional_t<Const, typename std::list<Entry>::const_iterator, typename std::list<Entry>::iterator>;

    Walk() = default;
    Walk(Buckets* buckets, std::size_t bucket) : m_all(buckets), m_bucket(bucket) {
      if (m_bucket < m_all->size()) m_at = (*m_all)[m_bucket].begin();
      SkipEmpty();
    }
    reference operator*() const { return *m_at; }
    pointer operator->() const { return &*m_at; }
    Walk& operator++() {
      ++m_at;
      SkipEmpty();
      return *this;
    }
    Walk operator++(int) {
      Walk before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Walk& other) const {
      return m_bucket == other.m_bucket && (m_bucket >= m_all->size() || m_at == other.m_at);
    }

   private:
    void SkipEmpty() {
      while (m_bucket < m_all->size() && m_at == (*m_all)[m_bucket].end())
        if (++m_bucket < m_all->size()) m_at = (*m_all)[m_bucket].begin();
    }
    Buckets* m_all = nullptr;
    std::size_t m_bucket = 0;
    Position m_at{};
  };
  using iterator = Walk<false>;
  using const_iterator = Walk<true>;

  iterator begin() { return iterator(&m_buckets, 0); }
  iterator end() { return iterator(&m_buckets, m_buckets.size()); }
  const_iterator begin() const { return const_iterator(&m_buckets, 0); }
  const_iterator end() const { return const_iterator(&m_buckets, m_buckets.size()); }

 private:
  using Bucket = std::list<Entry>;
  Bucket& BucketOf(const CString& key) { return m_buckets[ZarvStringHash(key) % m_buckets.size()]; }

  std::vector<Bucket> m_buckets;
  std::size_t m_count = 0;
};
