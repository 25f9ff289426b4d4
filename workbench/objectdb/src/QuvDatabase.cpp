// The database object: the process database, the re-entrant database lock, the tables and their
// lookups, opening the database and registering classes.
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include "QuvDatabaseGuard.h"
#include "QuvStoreStringIds.h"

using namespace quvstore::strings;
using quvstore::Chain;
using quvstore::Failure;
using quvstore::Quoted;

const CString g_cClassTable = "Class Table";
const CString g_cThreadTable = "Thread Table";
const CString g_cRelationshipTable = "Relationship Table";
const CString g_cThreadPropertySheetImplementationModule = "Thread Property Sheet Implementation Module";
const CString g_cThreadPropertySheetClassName = "Thread Property Sheet Class Name";
const CString g_cRelationshipPropertySheetImplementationModule = "Relationship Property Sheet Implementation Module";
const CString g_cRelationshipPropertySheetClassName = "Relationship Property Sheet Class Name";
const CString g_cCQuvThread = "CQuvThread";
const CString g_cProcessID = "Process ID";
const CString g_cThreadID = "Thread ID";
const CString g_cCQuvRelationship = "CQuvRelationship";
const CString g_cRelationshipName = "Relationship Name";
const CString g_cParentObjectAttributeName = "Parent Object Attribute Name";
const CString g_cChildObjectAttributeName = "Child Object Attribute Name";
const CString g_cObjectProperties = "Object Properties";
const CString g_cRelationshipObjectKey = "Relationship Object Key";
const CString g_cParentObjectKey = "Parent Object Key";
const CString g_cDisplayBold = "Display Bold";
const CString g_cModified = "Modified";
const CString g_cRepresentsFile = "Represents File";
const CString g_cFileExtension = "File Extension";
const CString g_cFileType = "File Type";
const CString g_cIsReadOnly = "Is Read-Only";

namespace {

std::atomic<CQuvObjectDatabase*> g_processDatabase{nullptr};

constexpr unsigned kLeastClassTableSize = 10;
constexpr unsigned kDefaultObjectTableSize = 17;

// A built-in class's record: the parameters name its sheet, this library its objects.
CQuvProperty BuiltInClassRecord(const CString& className, const CString& sheetClass, const CQuvProperty* tableSize,
                                UINT presentableName, const CString& sheetModule, const CString& keyAttribute) {
  CQuvProperty record;
  record.AddProperty(CQuvProperty(g_cClassName, className));
  record.AddProperty(CQuvProperty(g_cPropertySheetClassName, sheetClass));
  if (tableSize) record.AddProperty(*tableSize);
  record.AddProperty(CQuvProperty(g_cUserPresentableName, LoadStoreString(presentableName)));
  record.AddProperty(CQuvProperty(g_cObjectImplementationModuleName, CString(kQuvStoreModuleName)));
  record.AddProperty(CQuvProperty(g_cPropertySheetImplementationModuleName, sheetModule));
  CQuvProperty entry;
  entry.AddProperty(CQuvProperty(g_cAttributeName, keyAttribute));
  record.AddProperty(CQuvProperty(g_cKeyAttributes, entry));
  return record;
}

// What every class record gains: the key attribute "Class", case sensitive. Made once, read by
// every registration.
const CQuvProperty& ClassKeyAttribute() {
  static const CQuvProperty* attributes = [] {
    CQuvProperty entry;
    entry.AddProperty(CQuvProperty(g_cAttributeName, g_cClassName));
    entry.AddProperty(CQuvProperty(g_cIsCaseSensitive, 1));
    auto* list = new CQuvProperty;  // never destroyed: classes may be registered during exit
    list->AddProperty(CQuvProperty(g_cKeyAttributes, entry));
    return list;
  }();
  return *attributes;
}

// Whether merging the key attribute "Class" into the record would change nothing: its list of key
// attributes already holds the entry, under the name that the merge matches exactly.
bool HoldsClassKeyAttribute(const CQuvProperty& classProperties) {
  if (classProperties.GetType() != QUV_PROPERTY_TYPE_PROPERTY_LIST || !classProperties.GetName().empty()) return false;
  const CQuvProperty* keys = classProperties.GetPropertyPointer(g_cKeyAttributes);
  if (!keys || keys->GetName() != g_cKeyAttributes || keys->GetType() != QUV_PROPERTY_TYPE_PROPERTY_LIST) return false;
  const CQuvProperty& entry = *ClassKeyAttribute().GetChildForReading(0)->GetChildForReading(0);
  for (unsigned i = 0; i < keys->GetCount(); ++i)
    if (*keys->GetChildForReading(i) == entry) return true;
  return false;
}

// The "Table Size" of a parameter list such as "Thread Table", or null.
const CQuvProperty* TableSizeOf(const CQuvProperty& parameters, const CString& table) {
  const CQuvProperty* list = parameters.GetPropertyPointer(table);
  if (!list || list->GetType() != QUV_PROPERTY_TYPE_PROPERTY_LIST) return nullptr;
  return list->GetPropertyPointer(g_cTableSize);
}

}  // namespace

CQuvObjectDatabase* QuvGetObjectDatabase() { return g_processDatabase.load(); }

void QuvDeclarePropertyNameLanguageMapping(const CString&, DWORD, UINT, const CString&) {}

namespace {

// The numbers of the databases alive, by which their tables claim the lists of their keys; never
// 0. A number comes back as its database goes, once its tables have let go of every list they
// claimed with it, so that no two databases alive ever share one.
class DatabaseNumbers {
 public:
  static DatabaseNumbers& Instance() {
    static auto* numbers = new DatabaseNumbers;  // never destroyed: databases may go during exit
    return *numbers;
  }
  std::uint32_t Take() {
    std::lock_guard lock(m_mutex);
    if (m_free.empty()) return m_next++;
    const std::uint32_t number = m_free.back();
    m_free.pop_back();
    return number;
  }
  void Give(std::uint32_t number) {
    std::lock_guard lock(m_mutex);
    m_free.push_back(number);
  }

 private:
  std::mutex m_mutex;
  std::vector<std::uint32_t> m_free;
  std::uint32_t m_next = 1;
};

}  // namespace

CQuvObjectDatabase::CQuvObjectDatabase()
    : m_number(DatabaseNumbers::Instance().Take()),
      m_tables(std::make_unique<CQuvTableDirectory>()),
      m_caches(std::make_unique<Caches>()) {
  g_processDatabase.store(this);
}

CQuvObjectDatabase::~CQuvObjectDatabase() {
  Close();
  // An earlier database that is still alive is not brought back: none is handed out any more.
  CQuvObjectDatabase* self = this;
  g_processDatabase.compare_exchange_strong(self, nullptr);
  DatabaseNumbers::Instance().Give(m_number);
}

// The owner is only ever compared with the asking thread's own id, which no other thread
// writes: a thread reads its own last store, or a later one that is not its id, so the owner
// needs no ordering of its own (the mutex orders the data) and no fence at each call.
void CQuvObjectDatabase::Lock() {
  DWORD me = GetCurrentThreadId();
  if (m_lockOwner.load(std::memory_order_relaxed) == me) {
    ++m_lockDepth;
    return;
  }
  m_criticalSection.lock();
  m_lockOwner.store(me, std::memory_order_relaxed);
  m_lockDepth = 1;
}

void CQuvObjectDatabase::Unlock() {
  if (m_lockOwner.load(std::memory_order_relaxed) != GetCurrentThreadId()) return;
  if (--m_lockDepth > 0) return;
  m_lockOwner.store(0, std::memory_order_relaxed);
  m_criticalSection.unlock();
}

CQuvObjectTable* CQuvObjectDatabase::FindClassTable(const CQuvProperty& classKey) {
  // Every key of the directory is a "Class" child, as classKey is, so a String of the same text
  // finds the same table.
  const bool text = classKey.GetType() == QUV_PROPERTY_TYPE_STRING;
  if (text) {
    const CString& name = classKey.GetStringRef();
    if (FoundClassTable* found = m_caches->classTables.Find([&](const FoundClassTable& f) { return f.name == name; }))
      return found->table;
  }
  auto* entry = m_tables->Find(classKey);
  if (!entry || !entry->value) return nullptr;
  if (text) {
    // Assigned into the slot that falls out, whose text has room for a class name mostly.
    FoundClassTable& found = m_caches->classTables.Add();
    found.name = classKey.GetStringRef();
    found.table = entry->value.get();
  }
  return entry->value.get();
}

void CQuvObjectDatabase::ForgetClassTables() { m_caches->classTables.Clear(); }

CQuvError CQuvObjectDatabase::Close() {
  Guard guard(*this);
  ForgetClassTables();
  // Every table holds the library of its class until its objects are gone, so the order in which
  // the tables go does not matter.
  m_tables->RemoveAll();
  m_caches->records.Clear();
  m_caches->foldedParts.Clear();
  m_classTable = m_threadTable = m_relationshipTable = nullptr;
  m_listener = nullptr;
  m_images.DeleteImageList();
  m_defaultImageIndex = -1;
  m_open = false;
  return CQuvError();
}

CQuvError CQuvObjectDatabase::ClassKeyFromObjectKey(const CQuvProperty& key, const CQuvProperty*& classKey) {
  classKey = key.GetPropertyPointer(g_cClassName);
  if (!classKey)
    return Failure(LoadStoreString(kObjectPropertiesAndKeysMustHave) + " " + Quoted(g_cClassName) + " " + LoadStoreString(quvstore::kAttribute));
  return CQuvError();
}

CQuvProperty CQuvObjectDatabase::ThreadKeyFromThreadId(DWORD threadId) {
  CQuvProperty key;
  key.AddProperty(CQuvProperty(g_cClassName, g_cCQuvThread));
  key.AddProperty(CQuvProperty(g_cThreadID, static_cast<unsigned>(threadId)));
  return key;
}

CQuvError CQuvObjectDatabase::GetTable(const CQuvProperty& key, CQuvObjectTable*& table) {
  table = nullptr;
  Guard guard(*this);
  if (!m_open) return Failure(kDatabaseNotOpen);
  const CQuvProperty* classKey = nullptr;
  CQuvError error = ClassKeyFromObjectKey(key, classKey);
  if (error.IsError()) return error;
  if ((table = FindClassTable(*classKey))) return CQuvError();
  auto* entry = m_tables->Find(*classKey);
  if (!entry)
    return Failure(LoadStoreString(kClass) + " " + QuvClassNameFromProperties(key) + " " +
                   LoadStoreString(kHasNotBeenRegistered));
  if (!entry->value) return Failure(kInternalError);
  table = entry->value.get();
  return CQuvError();
}

CQuvError CQuvObjectDatabase::GetObjectA(const CQuvProperty& key, CQuvObject*& object, CQuvProperty& cleanKey) {
  object = nullptr;
  cleanKey.Clear();
  Guard guard(*this);
  if (!m_open) return Failure(kDatabaseNotOpen);
  // A key this database handed out is its object's clean key as it stands.
  if (const CQuvProperty* stored = StoredKeyOf(key, object)) {
    cleanKey = *stored;
    return object ? CQuvError() : Failure(kInternalError);
  }
  // The parts that find the object in place make its clean key too, unless it is the stored one.
  KeyParts parts;
  const CQuvProperty* exactKey = nullptr;
  switch (FindInPlace(key, object, parts, &exactKey)) {
    case InPlace::kFound:
      cleanKey = exactKey ? *exactKey : KeyFromParts(parts);
      return object ? CQuvError() : Failure(kInternalError);
    case InPlace::kMissing:
      cleanKey = KeyFromParts(parts);
      return NotFound(key);
    case InPlace::kUndecided:
      object = nullptr;
      break;
  }
  CQuvError error = CleanObjectKey(key, cleanKey);
  if (error.IsError()) return error;
  CQuvObjectTable* table = nullptr;
  if ((error = GetTable(cleanKey, table)).IsError()) return error;
  auto* entry = table->Find(cleanKey);
  if (!entry) return NotFound(key);
  if (!entry->value) return Failure(kInternalError);
  object = entry->value;
  return CQuvError();
}

CQuvError CQuvObjectDatabase::NotFound(const CQuvProperty& key) {
  return CQuvError(
      QUV_DLL_NOT_FOUND,
      (LoadStoreString(kObject) + " " + Quoted(key.ToXml(0)) + " " + LoadStoreString(kWasNotFound) + ".").c_str());
}

const CQuvProperty* CQuvObjectDatabase::StoredKeyOf(const CQuvProperty& key, CQuvObject*& object) const {
  if (!m_open) return nullptr;
  const auto* entry = CQuvObjectTable::EntryOfKey(key, m_number);
  if (!entry) return nullptr;
  object = entry->value;
  return &entry->key;
}

CQuvObjectDatabase::InPlace CQuvObjectDatabase::FindInPlace(const CQuvProperty& key, CQuvObject*& object) {
  object = nullptr;
  if (StoredKeyOf(key, object)) return InPlace::kFound;
  KeyParts parts;
  return FindInPlace(key, object, parts);
}

CQuvObjectDatabase::InPlace CQuvObjectDatabase::FindInPlace(const CQuvProperty& key, CQuvObject*& object,
                                                            KeyParts& parts, const CQuvProperty** exactKey) {
  object = nullptr;
  // Found without building the clean key: the parts it would be made of are compared in place.
  // Keys whose parts lack a name or share one, and every failure but a missing object, are left
  // to the built key, which answers them as it always has.
  const CQuvProperty* classPart = nullptr;
  if (!m_open || CollectKeyParts(key, parts).IsError() || !ArePlain(parts, classPart)) return InPlace::kUndecided;
  CQuvObjectTable* table = FindClassTable(*classPart);
  if (!table) return InPlace::kUndecided;
  CQuvObject* const* slot = FindEntry(*table, parts, exactKey);
  if (!slot) return InPlace::kMissing;
  object = *slot;
  return InPlace::kFound;
}

bool CQuvObjectDatabase::ArePlain(const KeyParts& parts, const CQuvProperty*& classPart) {
  classPart = nullptr;
  for (std::size_t i = 0; i < parts.count; ++i) {
    const CString& name = parts[i].value->GetName();
    if (name.empty()) return false;
    for (std::size_t j = 0; j < i; ++j)
      if (plat::equalsIgnoreCase(name, parts[j].value->GetName())) return false;
    if (plat::equalsIgnoreCase(name, g_cClassName)) {
      if (parts[i].fold) return false;
      classPart = parts[i].value;
    }
  }
  return classPart != nullptr;
}

bool CQuvObjectDatabase::IsStoredUnderItsKey(const CQuvObject& object) {
  if (!m_open || !object.m_storedEntry) return false;
  const auto& entry = *static_cast<const CQuvObjectTable::Entry*>(object.m_storedEntry);
  if (entry.value != &object || !CQuvObjectTable::BelongsTo(entry, this)) return false;
  // The properties find the object when they hold its key, which no other entry of the table has.
  return HoldsObjectKey(object, static_cast<const CQuvObjectTable&>(*entry.map), entry.key);
}

bool CQuvObjectDatabase::IsUnstoredUnderItsKey(const CQuvObject& object) {
  // No entry holds the key, as none held it when the object was made and none has been added to
  // its table since: the properties, holding that key, find nothing.
  const UnstoredObject* unstored = m_unstored;
  return m_open && unstored && unstored->object == &object && unstored->table->Count() == unstored->entries &&
         HoldsObjectKey(object, *unstored->table, *unstored->key);
}

bool CQuvObjectDatabase::HoldsObjectKey(const CQuvObject& object, const CQuvObjectTable& table,
                                        const CQuvProperty& key) {
  const CQuvSortedPropertyListMap* keyList = QuvPropertyInternals::List(key);
  if (object.IsKeyFound(keyList)) return true;
  bool byAttributes = false;
  const bool holds = HoldsKeyPlainly(object.m_properties, table, key, &byAttributes);
  // Only what the table's own key attributes told is kept: a class record read instead may change.
  if (holds && byAttributes && keyList)
    object.NoteKeyFound(object.m_properties, keyList);
  else
    object.ForgetKeyFound();
  return holds;
}

bool CQuvObjectDatabase::HoldsKeyPlainly(const CQuvProperty& properties, const CQuvObjectTable& table,
                                         const CQuvProperty& stored, bool* byAttributes) {
  // Where each part's name is the name of a child of the stored key as it is spelled, part and
  // child are compared by name, which is what comparing both in name order comes to.
  const unsigned storedParts = stored.GetCount();
  if (table.m_keyAttributesPlain && storedParts == table.m_keyAttributes.size()) {
    bool spelledAlike = true;
    for (const CQuvObjectTable::KeyAttribute& attribute : table.m_keyAttributes) {
      const CQuvProperty* value = properties.GetPropertyPointer(attribute.name);
      if (!value) return false;
      const CQuvProperty* child = nullptr;
      for (unsigned i = 0; i < storedParts && !child; ++i) {
        const CQuvProperty* part = stored.GetChildForReading(i);
        if (part->GetName() == value->GetName()) child = part;
      }
      if (!child) {
        spelledAlike = false;
        break;
      }
      const bool fold = value->GetType() == QUV_PROPERTY_TYPE_STRING && !attribute.keepCase;
      const bool same = fold ? child->GetType() == QUV_PROPERTY_TYPE_STRING &&
                                   plat::equalsFolded(child->GetStringRef(), value->GetStringRef())
                             : *child == *value;
      if (!same) return false;
    }
    if (spelledAlike) {
      if (byAttributes) *byAttributes = true;
      return true;
    }
  }
  KeyParts parts;
  const CQuvProperty* classPart = nullptr;
  if (CollectKeyParts(properties, parts).IsError() || !ArePlain(parts, classPart)) return false;
  bool exact = false;
  return KeyParts::Match(KeyParts::Sorted(parts), stored, exact);
}

bool quvstore::NamesKeyAttribute(const void* storedEntry, const CString& name) {
  if (!storedEntry) return true;
  const auto& entry = *static_cast<const CQuvObjectTable::Entry*>(storedEntry);
  return NamesKeyAttribute(static_cast<const CQuvObjectTable&>(*entry.map), name);
}

CQuvObjectDatabase* quvstore::DatabaseOf(const void* storedEntry) {
  if (!storedEntry) return nullptr;
  const auto& entry = *static_cast<const CQuvObjectTable::Entry*>(storedEntry);
  return static_cast<CQuvObjectDatabase*>(const_cast<void*>(entry.map->Owner()));
}

bool quvstore::NamesKeyAttribute(const CQuvObjectTable& table, const CString& name) {
  if (!table.m_keyAttributesRead) return true;
  for (const CQuvObjectTable::KeyAttribute& attribute : table.m_keyAttributes)
    if (plat::equalsIgnoreCase(attribute.name, name)) return true;
  return false;
}

CQuvError CQuvObjectDatabase::GetObjectA(const CQuvProperty& key, CQuvObject*& object) {
  object = nullptr;
  Guard guard(*this);
  switch (FindInPlace(key, object)) {
    case InPlace::kFound:
      return object ? CQuvError() : Failure(kInternalError);
    case InPlace::kMissing:
      return NotFound(key);
    case InPlace::kUndecided:
      break;
  }
  CQuvProperty cleanKey;
  return GetObjectA(key, object, cleanKey);
}

CQuvError CQuvObjectDatabase::GetThreadObject(const CQuvProperty& threadKey, CQuvObject*& object) {
  object = nullptr;
  Guard guard(*this);
  if (!m_open) return Failure(kDatabaseNotOpen);
  if (!m_threadTable) return Failure(kInternalError);
  auto* entry = m_threadTable->Find(threadKey);
  if (!entry) return CQuvError(QUV_DLL_NOT_FOUND, (LoadStoreString(kThreadNotFound) + ".").c_str());
  if (!entry->value) return Failure(kInternalError);
  object = entry->value;
  return CQuvError();
}

CQuvError CQuvObjectDatabase::GetClassObject(const CQuvProperty& key, CQuvClass*& classRecord) {
  classRecord = nullptr;
  Guard guard(*this);
  if (!m_open) return Failure(kDatabaseNotOpen);
  const CQuvProperty* classKey = nullptr;
  CQuvError error = ClassKeyFromObjectKey(key, classKey);
  if (error.IsError()) return error;
  if (!m_classTable) return Failure(kInternalError);
  auto* entry = m_classTable->Find(*classKey);
  if (!entry) return CQuvError(QUV_DLL_NOT_FOUND, (LoadStoreString(kClassNotFound) + ".").c_str());
  if (!entry->value) return Failure(kInternalError);
  classRecord = static_cast<CQuvClass*>(entry->value);
  return CQuvError();
}

CQuvError CQuvObjectDatabase::GetClassRecordProperties(const CQuvProperty& key, const CQuvProperty*& classProperties) {
  classProperties = nullptr;
  CQuvClass* record = nullptr;
  CQuvError error = GetClassObject(key, record);
  if (error.IsError()) return error;
  classProperties = &record->m_properties;
  return CQuvError();
}

CQuvError CQuvObjectDatabase::GetObjectClassProperties(const CQuvProperty& key, CQuvProperty& classProperties) {
  Guard guard(*this);
  if (!m_open) return Failure(kDatabaseNotOpen);
  CQuvClass* record = nullptr;
  CQuvError error = GetClassObject(key, record);
  if (error.IsError()) return error;
  return record->GetProperties(classProperties);
}

CString CQuvObjectDatabase::GetThreadDescription(DWORD threadId) {
  Guard guard(*this);
  CQuvObject* thread = nullptr;
  if (m_open && m_threadTable && !GetThreadObject(ThreadKeyFromThreadId(threadId), thread).IsError())
    return thread->GetShortUserDescription();
  return LoadStoreString(kThread) + " " + QuvStringFromUINT(threadId);
}

CQuvError CQuvObjectDatabase::Create(const CQuvProperty& parameters, CQuvObjectDatabaseListener* listener) {
  Guard guard(*this);
  Close();
  CQuvError error = [&]() -> CQuvError {
    const CString* names[] = {&g_cThreadPropertySheetImplementationModule, &g_cThreadPropertySheetClassName,
                              &g_cRelationshipPropertySheetImplementationModule,
                              &g_cRelationshipPropertySheetClassName};
    CString values[4];
    for (int i = 0; i < 4; ++i) {
      const CQuvProperty* found = parameters.GetPropertyPointer(*names[i]);
      if (!found || found->GetType() != QUV_PROPERTY_TYPE_STRING) return Failure(kInternalError);
      values[i] = found->GetString();
    }

    const CQuvProperty* classKey = nullptr;
    CQuvProperty classClass;
    classClass.AddProperty(CQuvProperty(g_cClassName, g_cCQuvClassClassName));
    if (CQuvError e = ClassKeyFromObjectKey(classClass, classKey); e.IsError()) return e;
    const CQuvProperty* classTableSize = TableSizeOf(parameters, g_cClassTable);
    unsigned buckets = kLeastClassTableSize;
    if (classTableSize && classTableSize->GetType() == QUV_PROPERTY_TYPE_UINT32 &&
        classTableSize->GetUint32() >= kLeastClassTableSize)
      buckets = classTableSize->GetUint32();
    auto table = std::make_unique<CQuvObjectTable>(buckets, CQuvObjectTable::Objects::kBorrowed);
    table->SetOwner(this, m_number);
    m_classTable = table.get();
    m_tables->Insert(*classKey, std::move(table));

    unsigned capacity = 3u * buckets;
    if (!m_images.Create(16, 16, ILC_MASK, static_cast<int>(capacity), static_cast<int>(capacity / 2)))
      return Failure(kOutOfMemory);
    CBitmap bitmap;
    if (CQuvObject::LoadBitmapA(kQuvDefaultBitmapId, bitmap).IsError()) return Failure(kInternalError);
    m_defaultImageIndex = m_images.Add(&bitmap, RGB(255, 255, 255));
    bitmap.DeleteObject();
    if (m_defaultImageIndex == -1) return Failure(kOutOfMemory);

    const CQuvProperty* threadTableSize = TableSizeOf(parameters, g_cThreadTable);
    if (!threadTableSize) threadTableSize = classTableSize;
    CQuvProperty threadClass =
        BuiltInClassRecord(g_cCQuvThread, values[1], threadTableSize, kThread, values[0], g_cThreadID);
    m_open = true;
    if (CQuvError e = InsertClass(threadClass); e.IsError()) return Chain(e, kFailedToCreateThreadTable);
    if (CQuvError e = GetTable(threadClass, m_threadTable); e.IsError()) return e;

    const CQuvProperty* relationshipTableSize = TableSizeOf(parameters, g_cRelationshipTable);
    if (!relationshipTableSize) relationshipTableSize = threadTableSize;
    CQuvProperty relationshipClass = BuiltInClassRecord(g_cCQuvRelationship, values[3], relationshipTableSize,
                                                        kRelationship, values[2], g_cRelationshipName);
    if (CQuvError e = InsertClass(relationshipClass); e.IsError()) return Chain(e, kFailedToCreateRelationshipTable);
    if (CQuvError e = GetTable(relationshipClass, m_relationshipTable); e.IsError()) return e;
    return CQuvError();
  }();
  if (error.IsError()) {
    m_open = false;
    Close();
    return error;
  }
  m_listener = listener;
  return CQuvError();
}

CQuvError CQuvObjectDatabase::CompleteClassRecord(CQuvProperty& classProperties) {
  return classProperties.MergeDisjoint(ClassKeyAttribute());
}

CQuvError CQuvObjectDatabase::InsertClass(CQuvProperty& classProperties) {
  Guard guard(*this);
  if (!m_open) return Failure(kDatabaseNotOpen);
  if (CQuvError e = CompleteClassRecord(classProperties); e.IsError()) return Chain(e, kInvalidClassProperties);
  return RegisterClass(classProperties);
}

CQuvError CQuvObjectDatabase::InsertClass(const CQuvProperty& classProperties) {
  Guard guard(*this);
  if (!m_open) return Failure(kDatabaseNotOpen);
  if (HoldsClassKeyAttribute(classProperties)) return RegisterClass(classProperties);
  CQuvProperty completed(classProperties);
  if (CQuvError e = CompleteClassRecord(completed); e.IsError()) return Chain(e, kInvalidClassProperties);
  return RegisterClass(completed);
}

CQuvError CQuvObjectDatabase::RegisterClass(const CQuvProperty& classProperties) {
  ForgetClassTables();
  const CQuvProperty* found = nullptr;
  if (CQuvError e = ClassKeyFromObjectKey(classProperties, found); e.IsError()) return e;
  const CQuvProperty& classKey = *found;
  if (m_tables->Find(classKey))
    return Failure(LoadStoreString(kClass) + " " + Quoted(QuvClassNameFromProperties(classProperties)) + " " +
                   LoadStoreString(kHasAlreadyBeenRegistered));

  auto* directoryEntry = m_tables->Insert(classKey, std::make_unique<CQuvObjectTable>(kDefaultObjectTableSize));
  CQuvObjectTable* table = directoryEntry->value.get();
  table->SetOwner(this, m_number);
  // A size of 0 gives no bucket: such a class keeps the default.
  if (const CQuvProperty* size = classProperties.GetPropertyPointer(g_cTableSize);
      size && size->GetType() == QUV_PROPERTY_TYPE_UINT32 && size->GetUint32() > 0)
    table->InitHashTable(size->GetUint32());

  CQuvError error = [&]() -> CQuvError {
    if (!m_classTable) return Failure(kInternalError);
    if (m_classTable->Find(classKey)) return Failure(kInternalError);
    if (CQuvError e = BindClassRecord(classProperties, *table); e.IsError()) return e;
    ReadKeyAttributes(table->m_record->m_properties, *table);
    m_classTable->Insert(classKey, table->m_record.get());
    return CQuvError();
  }();
  if (error.IsError()) {
    m_tables->Remove(directoryEntry);
    ForgetClassTables();
  }
  return error;
}
