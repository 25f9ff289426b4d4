// The operations on single objects: inserting, updating, locking, the "Modified" flag, reading,
// descriptions and property sheets.
#include "QuvDatabaseGuard.h"

#include "QuvStoreStringIds.h"

using namespace quvstore::strings;
using quvstore::Chain;
using quvstore::Failure;

namespace {

using quvstore::ModifiedLists;

CQuvProperty ModifiedList(bool modified) { return ModifiedLists(modified); }

}  // namespace

// Objects are marked by the hundred thousand: the two lists are made once, and each mark is a
// copy that shares one, each object stored holding the child of one.
const CQuvProperty& quvstore::ModifiedLists(bool modified) {
  // Never destroyed: the objects of a database still open at exit hold their children.
  static const CQuvProperty* lists = new CQuvProperty[2]{CQuvProperty(CString(), CQuvProperty(g_cModified, 0)),
                                                         CQuvProperty(CString(), CQuvProperty(g_cModified, 1))};
  return lists[modified ? 1 : 0];
}

CQuvError CQuvObjectDatabase::InsertObject(const CQuvProperty& properties, CQuvProperty& key, bool mergeIfExists,
                                           bool lockAfter) {
  // The key goes first, as it always has, even when the caller hands the same property twice.
  key.Clear();
  Guard guard(*this);
  return InsertObject(CQuvProperty(properties), key, mergeIfExists, lockAfter);
}

CQuvError CQuvObjectDatabase::InsertObject(CQuvProperty&& properties, CQuvProperty& key, bool mergeIfExists,
                                           bool lockAfter) {
  key.Clear();
  Guard guard(*this);
  if (!m_open) return Failure(kDatabaseNotOpen);
  CQuvObjectTable* table = nullptr;
  CQuvError error = GetTable(properties, table);
  if (error.IsError()) return error;
  if (!table) return Failure(kInternalError);
  CQuvProperty clean(std::move(properties));
  StripObjectProperties(clean);
  bool heldPlainly = false;
  if ((error = KeyOfProperties(clean, table, key, &heldPlainly)).IsError()) return error;

  // The key is hashed once for finding it and for storing it.
  const unsigned hash = key.Hash();
  auto* entry = table->Find(key, hash);
  bool inserted = entry == nullptr;
  CQuvObject* object = nullptr;
  if (entry) {
    object = entry->value;
    if (!object) return Failure(kInternalError);
    // The caller is handed the stored key itself where it is the one built, so that using it
    // finds the object without a search.
    if (key.IsIdentical(entry->key)) key = entry->key;
    if (!mergeIfExists)
      return CQuvError(QUV_ALREADY_EXISTS, (LoadStoreString(kObject) + " " + object->GetShortUserDescription() + " " +
                                            LoadStoreString(kAlreadyExists) + ".")
                                               .c_str());
    clean.AddChildOf(ModifiedLists(true), 0);
    if ((error = object->MergeTakenProperties(clean)).IsError()) return Chain(error, kFailedToMergeObjectProperties);
  } else {
    if ((error = InsertNewObject(*table, key, hash, heldPlainly, clean, object)).IsError()) return error;
  }

  if (lockAfter) {
    if ((error = object->Lock()).IsError()) {
      // A new object goes again; a merge stays done.
      if (inserted) delete table->Remove(table->Find(key));
      return Chain(error, kFailedToLockObject);
    }
  }
  if (m_listener) {
    if (inserted)
      m_listener->OnObjectInserted(key);
    else
      m_listener->OnObjectChanged(key);
  }
  return CQuvError();
}

CQuvError CQuvObjectDatabase::InsertNewObject(CQuvObjectTable& table, const CQuvProperty& key, unsigned hash,
                                              bool heldPlainly, CQuvProperty& cleanProperties, CQuvObject*& inserted) {
  CQuvError error;
  // The record that the class table holds for a registered class is its table's own.
  CQuvClass* record = table.m_record.get();
  if (!record) {
    const CQuvProperty* classKey = nullptr;
    if ((error = ClassKeyFromObjectKey(key, classKey)).IsError()) return error;
    auto* classEntry = m_classTable ? m_classTable->Find(*classKey) : nullptr;
    if (!classEntry)
      return Failure(LoadStoreString(kClass) + " " + QuvClassNameFromProperties(key) + " " +
                     LoadStoreString(kHasNotBeenRegistered));
    if (!classEntry->value) return Failure(kInternalError);
    record = static_cast<CQuvClass*>(classEntry->value);
  }
  CQuvObject* created = nullptr;
  if ((error = record->CreateObject(created)).IsError()) return Chain(error, kFaildToCreateObject);
  std::unique_ptr<CQuvObject> object(created);
  if (!object) return Failure(kOutOfMemory);
  cleanProperties.AddChildOf(ModifiedLists(false), 0);
  // The object starts out knowing that its properties hold its key, as they were made to, where
  // that is told by how the key was made (and "Modified", just added, is none of its parts).
  const CQuvSortedPropertyListMap* keyList = QuvPropertyInternals::List(key);
  if (heldPlainly && keyList && !quvstore::NamesKeyAttribute(table, g_cModified))
    object->NoteKeyFound(cleanProperties, keyList);
  // While it takes its properties the object asks after its own links, which no stored object
  // has under its key yet (IsUnstoredUnderItsKey).
  const UnstoredObject unstored{object.get(), &key, &table, table.Count()};
  {
    // Put back however the setting ends, out of memory too: the note is of this frame.
    struct Restore {
      const UnstoredObject*& slot;
      const UnstoredObject* outer;
      ~Restore() { slot = outer; }
    } restore{m_unstored, std::exchange(m_unstored, &unstored)};
    error = object->SetTakenProperties(cleanProperties);
  }
  if (error.IsError()) return Chain(error, kFailedToSetObjectProperties);
  // The table takes the object once it is stored: a store that runs out of memory leaves it here,
  // to go.
  inserted = object.get();
  inserted->m_storedEntry = table.Insert(key, inserted, hash);
  object.release();
  return CQuvError();
}

CQuvError CQuvObjectDatabase::UpdateObject(const CQuvProperty& key, const CQuvProperty& newProperties,
                                           CQuvProperty& newKey, bool merge) {
  newKey.Clear();
  Guard guard(*this);
  if (!m_open) return Failure(kDatabaseNotOpen);
  CQuvProperty oldKey;
  CQuvError error = CleanObjectKey(key, oldKey);
  if (error.IsError()) return error;
  if ((error = ObjectKeyFromObjectProperties(newProperties, newKey)).IsError()) return error;
  if (oldKey != newKey) return MoveObjectToNewKey(oldKey, newProperties, newKey);

  CQuvObject* object = nullptr;
  if ((error = GetObjectA(oldKey, object)).IsError()) return error;
  CQuvProperty clean;
  if ((error = CleanObjectProperties(newProperties, clean)).IsError()) return error;
  clean.AddProperty(CQuvProperty(g_cModified, 1));
  error = merge ? object->MergeTakenProperties(clean) : object->SetTakenProperties(clean);
  if (error.IsError()) return error;
  if (m_listener) m_listener->OnObjectChanged(oldKey);
  return CQuvError();
}

CQuvError CQuvObjectDatabase::LockObject(const CQuvProperty& key) {
  Guard guard(*this);
  if (!m_open) return Failure(kDatabaseNotOpen);
  CQuvObject* object = nullptr;
  CQuvError error = GetObjectA(key, object);
  if (error.IsError()) return error;
  return object->Lock();
}

CQuvError CQuvObjectDatabase::UnlockObject(const CQuvProperty& key) {
  Guard guard(*this);
  if (!m_open) return Failure(kDatabaseNotOpen);
  CQuvObject* object = nullptr;
  CQuvError error = GetObjectA(key, object);
  if (error.IsError()) return error;
  return object->Unlock();
}

CQuvError CQuvObjectDatabase::SetObjectModifiedFlag(const CQuvProperty& key, bool modified) {
  Guard guard(*this);
  if (!m_open) return Failure(kDatabaseNotOpen);
  CQuvObject* object = nullptr;
  CQuvError error = GetObjectA(key, object);
  if (error.IsError()) return error;
  CQuvProperty flag = ModifiedList(modified);
  return object->MergeTakenProperties(flag);
}

bool CQuvObjectDatabase::ObjectExists(const CQuvProperty& key) {
  Guard guard(*this);
  CQuvObject* object = nullptr;
  // A missing object needs no message.
  switch (FindInPlace(key, object)) {
    case InPlace::kFound:
      return object != nullptr;
    case InPlace::kMissing:
      return false;
    case InPlace::kUndecided:
      break;
  }
  return m_open && !GetObjectA(key, object).IsError();
}

CQuvError CQuvObjectDatabase::GetObjectProperties(const CQuvProperty& key, CQuvProperty& properties,
                                                  CQuvProperty& cleanKey) {
  properties.Clear();
  cleanKey.Clear();
  Guard guard(*this);
  if (!m_open) return Failure(kDatabaseNotOpen);
  CQuvObject* object = nullptr;
  CQuvError error = GetObjectA(key, object, cleanKey);
  if (error.IsError()) return error;
  return object->GetProperties(properties);
}

CQuvError CQuvObjectDatabase::GetObjectProperties(const CQuvProperty& key, CQuvProperty& properties) {
  properties.Clear();
  Guard guard(*this);
  if (!m_open) return Failure(kDatabaseNotOpen);
  // No clean key is wanted: the object is found from the key in place.
  CQuvObject* object = nullptr;
  CQuvError error = GetObjectA(key, object);
  if (error.IsError()) return error;
  return object->GetProperties(properties);
}

CQuvError CQuvObjectDatabase::GetObjectShortUserDescription(const CQuvProperty& key, CString& text) {
  text = LoadStoreString(kUnknown);
  Guard guard(*this);
  if (!m_open) return Failure(kDatabaseNotOpen);
  CQuvObject* object = nullptr;
  CQuvError error = GetObjectA(key, object);
  if (error.IsError()) return error;
  text = object->GetShortUserDescription();
  return CQuvError();
}

CQuvError CQuvObjectDatabase::GetObjectPropertySheet(const CQuvProperty& key, IQuvObjectPropertySheet*& sheet) {
  sheet = nullptr;
  Guard guard(*this);
  if (!m_open) return Failure(kDatabaseNotOpen);
  CQuvClass* record = nullptr;
  CQuvError error = GetClassObject(key, record);
  if (error.IsError()) return error;
  if ((error = record->CreateObjectPropertySheet(sheet)).IsError()) return Chain(error, kFailedToCreateSheet);
  if (!sheet) return Failure(kOutOfMemory);
  return CQuvError();
}
