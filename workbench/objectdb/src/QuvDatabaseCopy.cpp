// Opening a database as the copy of an open one. A database that registers its schema and inserts
// its first objects anew binds every class record, reads every record's key attributes and runs
// every insert and link with its checks and propagation; a copy takes the result: tables of its
// own with the same entries in the same order, objects of their classes with the same properties,
// and the class records, libraries and pictures, which databases share read-only anyway.
//
// Nothing that either database may change is shared. Property lists are shared by their copies
// until one changes them, but the tables claim the lists of the keys they store, so that a key
// their database handed out finds its entry again at once: a list held by both databases would be
// claimed by one alone. So every list of the copy is made anew, and a key that the source stores
// (a link to one of its objects) becomes the key of the copy's own entry, as the source's links
// hold its entries' keys.
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "QuvDatabaseGuard.h"
#include "QuvStoreStringIds.h"

using namespace quvstore::strings;
using quvstore::Failure;

namespace {

using ObjectEntry = CQuvObjectTable::Entry;

// Calls visit(entry) for every entry of map in the reverse of its walk. A table is walked bucket
// by bucket, each bucket newest first, and an insert goes to the front of its bucket: inserting in
// this order gives the walk of map. The walk is noted in walk, which the caller lends so that its
// room serves every table.
template <class Map, class Visit>
bool ForEachBackwards(const Map& map, std::vector<typename Map::Entry*>& walk, Visit&& visit) {
  walk.clear();
  map.ForEach([&](typename Map::Entry& entry) { walk.push_back(&entry); });
  for (auto it = walk.rbegin(); it != walk.rend(); ++it)
    if (!visit(**it)) return false;
  return true;
}

}  // namespace

// The copy's entry of every entry of the source's object tables, in the order of the source's
// entries once all are made (Sort), so that one is found by a binary search: a copy is made for
// every database a fuzz input opens, and a node allocated for every entry cost more than the search.
struct CQuvObjectDatabase::CopiedEntries {
  using Pair = std::pair<const ObjectEntry*, const ObjectEntry*>;
  const CQuvObjectDatabase* source = nullptr;
  std::vector<Pair> entries;

  void Sort() {
    std::sort(entries.begin(), entries.end(), [](const Pair& a, const Pair& b) { return a.first < b.first; });
  }
  const ObjectEntry* Find(const ObjectEntry* from) const {
    auto it = std::lower_bound(entries.begin(), entries.end(), from,
                               [](const Pair& pair, const ObjectEntry* wanted) { return pair.first < wanted; });
    return it != entries.end() && it->first == from ? it->second : nullptr;
  }
};

// A copy of property that holds no list of the source's: each list is rebuilt child by child, and
// a key stored in the source becomes the copy's key of the same entry (copied.entries empty:
// none does). False when a list does not come out as it was: one whose children lost their order
// (a child renamed through a pointer) cannot be rebuilt through the list's own operations. The
// children made go into the list together, which takes a run in order as it stands rather than
// looking up the place of each (a taking that only the database's own members may reach).
bool CQuvObjectDatabase::Unshared(const CQuvProperty& property, const CopiedEntries& copied, CQuvProperty& copy) {
  if (property.GetType() != QUV_PROPERTY_TYPE_PROPERTY_LIST) {
    copy = property;  // a value of its own: texts and simple lists are copied whole
    return true;
  }
  if (const ObjectEntry* stored = CQuvObjectTable::EntryOfKey(property, copied.source->m_number)) {
    if (const ObjectEntry* own = copied.Find(stored)) {
      copy = own->key;
      copy.SetName(property.GetName());
      return true;
    }
  }
  copy = CQuvProperty(property.GetName());
  copy.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  const unsigned count = property.GetCount();
  if (count == 0) return true;
  // Most lists are short: their children are gathered on the stack, not in storage of their own.
  constexpr unsigned kOnStack = 16;
  std::unique_ptr<CQuvProperty> few[kOnStack];
  std::vector<std::unique_ptr<CQuvProperty>> many(count > kOnStack ? count : 0);
  std::unique_ptr<CQuvProperty>* children = count > kOnStack ? many.data() : few;
  for (unsigned i = 0; i < count; ++i) {
    children[i] = std::make_unique<CQuvProperty>();
    if (!Unshared(*property.GetChildForReading(i), copied, *children[i])) return false;
  }
  QuvPropertyInternals::TakeChildren(copy, children, count);
  if (copy.GetCount() != count) return false;
  for (unsigned i = 0; i < count; ++i)
    if (copy.GetChildForReading(i)->GetName() != property.GetChildForReading(i)->GetName()) return false;
  return true;
}

CQuvError CQuvObjectDatabase::CreateCopyOf(CQuvObjectDatabase& source, CQuvObjectDatabaseListener* listener) {
  if (&source == this) return Failure(kInternalError);
  Guard guard(*this);
  Close();
  Guard sourceGuard(source);
  if (!source.m_open) return Failure(kDatabaseNotOpen);
  CQuvError error = [&]() -> CQuvError {
    if (!m_images.Create(16, 16, ILC_MASK, source.m_images.GetInitialCapacity(), source.m_images.GetGrowBy()))
      return Failure(kOutOfMemory);
    std::vector<std::shared_ptr<const CImageList::Image>> images;
    images.reserve(static_cast<std::size_t>(source.m_images.GetImageCount()));
    for (int i = 0; i < source.m_images.GetImageCount(); ++i) images.push_back(source.m_images.GetSharedImage(i));
    if (!m_images.AddShared(images, 0)) return Failure(kOutOfMemory);
    m_defaultImageIndex = source.m_defaultImageIndex.load();
    m_relationshipAttributeNames = source.m_relationshipAttributeNames;

    // First the tables with their entries and empty objects, then the objects' properties, whose
    // links name entries of any table.
    CopiedEntries copied{&source, {}};
    std::size_t entries = 0;
    source.m_tables->ForEach(
        [&](const CQuvTableDirectory::Entry& directoryEntry) { entries += directoryEntry.value->Count(); });
    copied.entries.reserve(entries);
    std::vector<std::pair<CQuvObject*, const CQuvObject*>> objects;
    std::vector<CQuvTableDirectory::Entry*> tableWalk;
    std::vector<ObjectEntry*> entryWalk;
    const CopiedEntries noKeys{&source, {}};
    bool made = ForEachBackwards(*source.m_tables, tableWalk, [&](const CQuvTableDirectory::Entry& directoryEntry) {
      const CQuvObjectTable& from = *directoryEntry.value;
      const bool classes = &from == source.m_classTable;
      auto table = std::make_unique<CQuvObjectTable>(
          from.GetBucketCount(), classes ? CQuvObjectTable::Objects::kBorrowed : CQuvObjectTable::Objects::kOwned);
      table->SetOwner(this, m_number);
      table->m_module = from.m_module;
      table->m_sheetModule = from.m_sheetModule;
      table->m_record = from.m_record;
      // What registering the class read of its record, which the copy shares and which never
      // changes once bound: taken as read rather than read again (the class records' own table
      // has no record and read none).
      table->m_keyAttributes = from.m_keyAttributes;
      table->m_keyAttributesRead = from.m_keyAttributesRead;
      table->m_keyAttributesPlain = from.m_keyAttributesPlain;
      CQuvObjectTable& to = *table;
      bool filled = ForEachBackwards(from, entryWalk, [&](const ObjectEntry& entry) {
        CQuvProperty key;
        if (!Unshared(entry.key, noKeys, key)) return false;
        // The class table lends the records that the tables hold, and this one's tables hold the same.
        CQuvObject* object = nullptr;
        if (classes) {
          object = entry.value;
        } else if (entry.value) {
          if (!from.m_record || from.m_record->CreateObject(object).IsError() || !object) return false;
          object->m_lockOwner = entry.value->m_lockOwner;
          objects.emplace_back(object, entry.value);
        }
        ObjectEntry* stored = to.Insert(key, object, entry.hash);
        if (object && !classes) object->m_storedEntry = stored;
        copied.entries.emplace_back(&entry, stored);
        return true;
      });
      if (!filled) return false;
      if (classes) m_classTable = table.get();
      if (&from == source.m_threadTable) m_threadTable = table.get();
      if (&from == source.m_relationshipTable) m_relationshipTable = table.get();
      CQuvProperty classKey;
      if (!Unshared(directoryEntry.key, noKeys, classKey)) return false;
      m_tables->Insert(classKey, std::move(table), directoryEntry.hash);
      return true;
    });
    if (!made) return Failure(kFaildToCreateObject);
    copied.Sort();
    for (auto& [object, from] : objects)
      if (!Unshared(from->m_properties, copied, object->m_properties)) return Failure(kFaildToCreateObject);
    return CQuvError();
  }();
  if (error.IsError()) {
    Close();
    return error;
  }
  m_open = true;
  m_listener = listener;
  return CQuvError();
}
