// What the database's sources share: the tables and the guard of the database lock.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "QuvDatabaseInternal.h"
#include "QuvKeyMap.h"
#include "QuvSmallCache.h"
#include "quvstore/QuvObjectDatabase.h"
#include "quvstore/QuvWin32.h"

// Holds the database lock for a scope; every exit, failures included, releases it.
// Most guards are taken by a thread that holds the lock already (a database call that makes
// others), so that case is told here, without a call, from the thread's identifier kept at hand;
// Lock and Unlock do the rest.
class CQuvObjectDatabase::Guard {
 public:
  explicit Guard(CQuvObjectDatabase& database) : m_database(database) {
    if (m_database.m_lockOwner.load() == ThisThread())
      ++m_database.m_lockDepth;
    else
      m_database.Lock();
  }
  ~Guard() {
    if (m_database.m_lockOwner.load() == ThisThread() && m_database.m_lockDepth > 1)
      --m_database.m_lockDepth;
    else
      m_database.Unlock();
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  // Kept in the library's own static thread storage: a general look-up of thread storage costs
  // more than the lock it spares.
  static DWORD ThisThread() {
    static thread_local DWORD id __attribute__((tls_model("initial-exec"))) = 0;
    if (id == 0) id = GetCurrentThreadId();
    return id;
  }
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
  // The property list the parts are children of, so that a key built of them may share the
  // children that it holds unchanged; null when they were collected elsewhere.
  const CQuvProperty* source = nullptr;
  // The table of the class the properties name, where the caller found it already.
  const CQuvObjectTable* table = nullptr;
  // The parts are the children that the table's key attributes name, one for each.
  bool byTable = false;
};

// What FindClassTable found: a String "Class" value and its table.
struct CQuvObjectDatabase::FoundClassTable {
  CString name;
  CQuvObjectTable* table = nullptr;
};

// For GetRelationshipObject: a key as it was asked for (holding its list, which therefore stays
// as it was), its clean key and record, and the count of removed entries then, so that a record
// gone since is never answered.
struct CQuvObjectDatabase::RememberedRecord {
  CQuvProperty key;
  CQuvProperty cleanKey;
  CQuvObject* record = nullptr;
  std::uint64_t removals = 0;
  // The record's two attribute names as read from its properties, which sides holds (their
  // very list, so the names stand while the record's properties do); empty until read.
  CQuvProperty sides;
  CString parentAttribute, childAttribute;
};

// A folded copy of a key part that KeyFromParts made, with the text it was folded from: the
// objects an import stores by the thousand have keys of the same few paths folded (the file they
// come from, the registry key they lie in), and a key built of the same text shares the copy
// rather than making and folding one of its own. One per part name.
struct CQuvObjectDatabase::FoldedPart {
  CString text;
  QuvPropertyInternals::ChildRef child;
};

// The database's small caches. Each is read and written under the database lock only. The class
// tables are forgotten whenever a class comes or goes (ForgetClassTables), and all three when the
// database closes. A remembered record stands while no entry of any table has been removed since
// and its key's list is the one asked with; a folded part serves only a part of the same name and
// text.
struct CQuvObjectDatabase::Caches {
  QuvSmallCache<FoundClassTable> classTables;
  QuvSmallCache<RememberedRecord> records;
  QuvSmallCache<FoldedPart> foldedParts;
};
