// What the database's sources share: the tables and the guard of the database lock.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "QuvDatabaseInternal.h"
#include "QuvKeyMap.h"
#include "quvstore/QuvObjectDatabase.h"

// Holds the database lock for a scope; every exit, failures included, releases it.
class CQuvObjectDatabase::Guard {
 public:
  explicit Guard(CQuvObjectDatabase& database) : m_database(database) { m_database.Lock(); }
  ~Guard() { m_database.Unlock(); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  CQuvObjectDatabase& m_database;
};

// The parts of an object key in the order of the class's key attributes: the property each part
// is made of, and whether its text is folded to lower case.
struct CQuvObjectDatabase::KeyParts {
  struct Part {
    const CQuvProperty* value;
    bool fold;
  };
  void Add(const CQuvProperty* value, bool fold) {
    if (count < few.size())
      few[count] = Part{value, fold};
    else
      more.push_back(Part{value, fold});
    ++count;
  }
  Part& operator[](std::size_t i) { return i < few.size() ? few[i] : more[i - few.size()]; }
  const Part& operator[](std::size_t i) const { return i < few.size() ? few[i] : more[i - few.size()]; }

  // The parts in the order of the built key's children: by name, case significant. The parts'
  // names must differ when case is ignored.
  class Sorted {
   public:
    explicit Sorted(const KeyParts& parts);
    Sorted(const Sorted&) = delete;
    Sorted& operator=(const Sorted&) = delete;
    const Part& operator[](std::size_t i) const { return *m_sorted[i]; }
    std::size_t size() const { return m_count; }

   private:
    std::array<const Part*, 4> m_few{};
    std::vector<const Part*> m_more;
    const Part** m_sorted;
    std::size_t m_count;
  };
  // Whether stored is the key the parts build, as a look-up compares them (values folded where
  // the part folds, names with case ignored); exact tells that it is what KeyFromParts would
  // build, names spelled alike too.
  static bool Match(const Sorted& parts, const CQuvProperty& stored, bool& exact);

  std::array<Part, 4> few{};
  std::vector<Part> more;
  std::size_t count = 0;
};
