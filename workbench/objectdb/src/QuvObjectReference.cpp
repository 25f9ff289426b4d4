// Object references: a key and the operations of a database on the object it names.
#include "quvstore/QuvObjectReference.h"

#include <utility>

#include "QuvDatabaseInternal.h"
#include "QuvStoreStringIds.h"
#include "plat/gui/app.h"
#include "quvutil/QuvUserInterface.h"

using namespace quvstore::strings;
using quvstore::Failure;
using quvstore::Quoted;

namespace {

// Without a database each operation answers as a closed database.
#define QUV_DATABASE_OR_RETURN(db)       \
  CQuvObjectDatabase* db = Database(); \
  if (!db) return Failure(quvstore::kDatabaseNotOpen)

}  // namespace

CQuvObjectReference::CQuvObjectReference() = default;
// The constructors only store what they are given. No database is asked about the key, so a key
// that names no object shows up in the first operation that uses it.
CQuvObjectReference::CQuvObjectReference(const CQuvProperty& key) : m_key(key) {}
CQuvObjectReference::CQuvObjectReference(CQuvProperty&& key) : m_key(std::move(key)) {}
CQuvObjectReference::CQuvObjectReference(CQuvObjectDatabase* database) : m_database(database) {}
CQuvObjectReference::CQuvObjectReference(CQuvObjectDatabase* database, const CQuvProperty& key)
    : m_database(database), m_key(key) {}
CQuvObjectReference::CQuvObjectReference(CQuvObjectDatabase* database, CQuvProperty&& key)
    : m_database(database), m_key(std::move(key)) {}
CQuvObjectReference::CQuvObjectReference(const CQuvObjectReference& other) = default;
CQuvObjectReference& CQuvObjectReference::operator=(const CQuvObjectReference& other) = default;
CQuvObjectReference::~CQuvObjectReference() = default;

// The key is built in a local, not in m_key, because InsertObject clears its key argument before
// anything can fail. Handing it m_key would lose the reference's present key when the insertion
// fails.
CQuvError CQuvObjectReference::Create(const CQuvProperty& properties, bool mergeIfExists, bool lockAfter) {
  QUV_DATABASE_OR_RETURN(db);
  CQuvProperty key;
  return Created(db->InsertObject(properties, key, mergeIfExists, lockAfter), key);
}

// Spares the copy that the other overload makes. The caller's properties may be gone even when
// this fails, since InsertObject moves from them as soon as it has found the table, before the
// later steps that can go wrong.
CQuvError CQuvObjectReference::Create(CQuvProperty&& properties, bool mergeIfExists, bool lockAfter) {
  QUV_DATABASE_OR_RETURN(db);
  CQuvProperty key;
  return Created(db->InsertObject(std::move(properties), key, mergeIfExists, lockAfter), key);
}

// The common end of both Create overloads. A failed insertion leaves the reference at the key it
// had, even where InsertObject had already built a new one. On success the key was made by the
// database from the stripped properties, so GetObjectKey need not clean it again.
CQuvError CQuvObjectReference::Created(const CQuvError& inserted, CQuvProperty& key) {
  if (inserted.IsError()) return inserted;
  m_key = std::move(key);
  m_clean = true;
  return CQuvError();
}

// Makes no lookup and cannot fail. The key may hold more than the database keeps in a key, hence
// m_clean is false until an operation gets the clean form back.
CQuvError CQuvObjectReference::Attach(const CQuvProperty& key) {
  m_key = key;
  m_clean = false;
  return CQuvError();
}

// Cleans the key on demand and keeps the result, so that later calls return at once. Without a
// database, or when cleaning fails, the key is returned as it stands and the next call tries
// again. The result refers to m_key itself and therefore changes with later operations on this
// reference.
CQuvProperty& CQuvObjectReference::GetObjectKey() {
  CQuvObjectDatabase* db = Database();
  if (!m_clean && db) {
    CQuvProperty clean;
    if (!db->CleanObjectKey(m_key, clean).IsError()) {
      m_key = std::move(clean);
      m_clean = true;
    }
  }
  return m_key;
}

CQuvError CQuvObjectReference::DeleteThisObjectOnly() {
  QUV_DATABASE_OR_RETURN(db);
  CQuvError error = db->DeleteThisObjectOnly(m_key);
  // After the deletion the key names nothing, so it is dropped, while the database stays and the
  // reference can be used for another Create or Attach. A failure keeps the key for another try.
  if (!error.IsError()) m_key.Clear();
  return error;
}

CQuvError CQuvObjectReference::DeleteChildObjects(const CQuvProperty& relationshipKey) {
  QUV_DATABASE_OR_RETURN(db);
  return db->DeleteChildObjects(m_key, relationshipKey);
}

CQuvError CQuvObjectReference::DeleteThisObjectAndChildObjects(const CQuvProperty& relationshipKey) {
  QUV_DATABASE_OR_RETURN(db);
  return db->DeleteThisObjectAndChildObjects(m_key, relationshipKey);
}

CQuvError CQuvObjectReference::Lock() {
  QUV_DATABASE_OR_RETURN(db);
  return db->LockObject(m_key);
}

CQuvError CQuvObjectReference::Unlock() {
  QUV_DATABASE_OR_RETURN(db);
  return db->UnlockObject(m_key);
}

// Keeps the reference on the object when the update changes its key: UpdateObject derives a key
// from the new properties and moves the object if it differs from the old one. The merge flag
// counts only while the key stays the same, as the move is not given it.
CQuvError CQuvObjectReference::Update(const CQuvProperty& newProperties, bool merge) {
  QUV_DATABASE_OR_RETURN(db);
  // Must not be m_key: UpdateObject clears its new key first and reads the old key after that, so
  // one property in both places would be looked up empty.
  CQuvProperty newKey;
  CQuvError error = db->UpdateObject(m_key, newProperties, newKey, merge);
  if (error.IsError()) return error;
  m_key = std::move(newKey);
  m_clean = true;
  return CQuvError();
}

CQuvError CQuvObjectReference::SetModifiedFlag(bool modified) {
  QUV_DATABASE_OR_RETURN(db);
  return db->SetObjectModifiedFlag(m_key, modified);
}

// Having no database counts as the object not existing. This method has no way to report an error.
bool CQuvObjectReference::ObjectExists() {
  CQuvObjectDatabase* db = Database();
  return db && db->ObjectExists(m_key);
}

CQuvError CQuvObjectReference::GetProperties(CQuvProperty& properties) {
  QUV_DATABASE_OR_RETURN(db);
  // The read hands back the clean key as a by-product, which saves GetObjectKey its own cleaning.
  // It needs a separate property because GetObjectProperties clears it before it searches with
  // m_key.
  CQuvProperty cleanKey;
  CQuvError error = db->GetObjectProperties(m_key, properties, cleanKey);
  if (error.IsError()) return error;
  m_key = std::move(cleanKey);
  m_clean = true;
  return CQuvError();
}

CQuvError CQuvObjectReference::GetCleanProperties(CQuvProperty& properties) {
  QUV_DATABASE_OR_RETURN(db);
  CQuvProperty stored;
  // Goes through GetProperties rather than straight to the database, so the reference's key comes
  // out clean as well. If the read fails, the caller's properties are not touched.
  CQuvError error = GetProperties(stored);
  if (error.IsError()) return error;
  return db->CleanObjectProperties(stored, properties);
}

CQuvError CQuvObjectReference::GetClassProperties(CQuvProperty& classProperties) {
  QUV_DATABASE_OR_RETURN(db);
  return db->GetObjectClassProperties(m_key, classProperties);
}

CQuvError CQuvObjectReference::GetShortUserDescription(CString& text) {
  CQuvObjectDatabase* db = Database();
  if (!db) {
    // The database sets this text itself before it can fail. With no database it has to be set
    // here, so that the caller has something to display in either case.
    text = LoadStoreString(kUnknown);
    return Failure(quvstore::kDatabaseNotOpen);
  }
  return db->GetObjectShortUserDescription(m_key, text);
}

CString CQuvObjectReference::GetShortUserDescription() {
  CString text;
  // The error is dropped on purpose of the signature: on failure the text is the "unknown" string
  // that the other overload has already put there.
  GetShortUserDescription(text);
  return text;
}

int CQuvObjectReference::GetDefault16x16ImageIndex() {
  CQuvObjectDatabase* db = Database();
  // With no database the index is -1, which is not a valid position in an image list.
  return db ? db->GetDefault16x16ImageIndex() : -1;
}

CQuvError CQuvObjectReference::AddChild(const CQuvProperty& childKey, const CQuvProperty& relationshipKey) {
  QUV_DATABASE_OR_RETURN(db);
  return db->RelateObjects(m_key, relationshipKey, childKey);
}

CQuvError CQuvObjectReference::RemoveChild(const CQuvProperty& childKey, const CQuvProperty& relationshipKey) {
  QUV_DATABASE_OR_RETURN(db);
  return db->UnrelateObjects(m_key, relationshipKey, childKey);
}

CQuvError CQuvObjectReference::AddParent(const CQuvProperty& parentKey, const CQuvProperty& relationshipKey) {
  QUV_DATABASE_OR_RETURN(db);
  // RelateObjects takes the parent first and the child last. Here this object is the child, so the
  // two keys stand the other way round from AddChild.
  return db->RelateObjects(parentKey, relationshipKey, m_key);
}

CQuvError CQuvObjectReference::GetRelatedObjects(const CQuvProperty& relationshipKey, const CString& sideAttribute,
                                                 CQuvProperty& related) {
  // Cleared ahead of the database check, so that the caller gets an empty result without a
  // database too.
  related.Clear();
  QUV_DATABASE_OR_RETURN(db);
  return db->GetRelatedKeys(m_key, relationshipKey, sideAttribute, related);
}

CQuvError CQuvObjectReference::GetChildObjects(const CQuvProperty& relationshipKey, CQuvProperty& children) {
  // The attribute names the side on which this object stands, not the side that is wanted: to find
  // children, it is looked for as the parent. GetParentObjects is the mirror image.
  return GetRelatedObjects(relationshipKey, g_cParentObjectAttributeName, children);
}

CQuvError CQuvObjectReference::GetParentObjects(const CQuvProperty& relationshipKey, CQuvProperty& parents) {
  return GetRelatedObjects(relationshipKey, g_cChildObjectAttributeName, parents);
}

// The pointer handed out leads into classProperties, which is why the caller supplies that
// property. It must outlive the pointer and stay unchanged while the pointer is in use.
CQuvError CQuvObjectReference::GetRelationshipsList(CQuvProperty*& relationships, CQuvProperty& classProperties) {
  relationships = nullptr;
  CQuvError error = GetClassProperties(classProperties);
  if (error.IsError()) return error;
  relationships = classProperties.GetPropertyPointer(g_cRelationships);
  if (!relationships)
    return Failure(LoadStoreString(kClassMissing) + " " + Quoted(g_cRelationships) + " " +
                   LoadStoreString(quvstore::kAttribute));
  return CQuvError();
}

CQuvError CQuvObjectReference::GetChildClasses(const CQuvProperty& relationshipKey, CQuvProperty& classes) {
  classes.Clear();
  CQuvProperty classProperties;
  CQuvProperty* relationships = nullptr;
  CQuvError error = GetRelationshipsList(relationships, classProperties);
  if (error.IsError()) return error;
  const CQuvProperty* name = relationshipKey.GetPropertyPointer(g_cRelationshipName);
  // The type is checked along with the presence, since the name is read as a string below.
  if (!name || name->GetType() != QUV_PROPERTY_TYPE_STRING)
    return Failure(LoadStoreString(kRelationshipKeyMissing) + " " + Quoted(g_cRelationshipName) + " " +
                   LoadStoreString(quvstore::kAttribute));
  // Each entry of the list is named after a relationship, so the name from the key selects the
  // entry directly.
  if (!relationships->GetProperty(name->GetString(), classes))
    return CQuvError(QUV_NOT_FOUND,
                     (LoadStoreString(kClassDoesNotSupport) + " " + Quoted(name->GetString()) + " .").c_str());
  return CQuvError();
}

CQuvError CQuvObjectReference::GetChildClasses(CQuvProperty& classes) {
  classes.Clear();
  CQuvProperty classProperties;
  CQuvProperty* relationships = nullptr;
  CQuvError error = GetRelationshipsList(relationships, classProperties);
  if (error.IsError()) return error;
  // The entries are named after their relationships: each is merged in without its name, so that
  // the output holds the child classes of them all.
  for (unsigned i = 0; i < relationships->GetCount(); ++i) {
    // A copy, so that taking the name off does not change the class properties. The name has to go
    // because Merge refuses a source whose name differs from the target's.
    CQuvProperty entry = relationships->GetProperty(i);
    entry.SetName(CString());
    if ((error = classes.Merge(entry)).IsError()) {
      // What was merged before the failure is thrown away, so the caller never gets part of the
      // classes.
      classes.Clear();
      return quvstore::Chain(error, kInvalidClassProperties);
    }
  }
  return CQuvError();
}

CQuvError CQuvObjectReference::ShowPropertySheet(bool readOnly) {
  // Sheets are windows: the whole of it runs on the GUI thread, whatever thread asks. The caller
  // holds no lock of the database while it waits.
  if (plat::gui::hasUi() && !plat::gui::isUiThread()) {
    CQuvError result;
    // The lambda writes to a local of this frame, which holds only because the call waits for the
    // GUI thread. The result is read only when the call reports that it ran.
    switch (plat::gui::callOnUiThread([&] { result = ShowPropertySheetHere(readOnly); }, "a property sheet")) {
      case plat::gui::UiCall::Ran:
        return result;
      case plat::gui::UiCall::Failed:
        return Failure(quvstore::kInternalError);
      case plat::gui::UiCall::NotRun:
        break;
    }
    // To the caller, a call that was not run looks the same as a sheet that the user cancelled.
    return CQuvError(QUV_CANCELLED, (LoadStoreString(kUserCancelled) + ".").c_str());
  }
  return ShowPropertySheetHere(readOnly);
}

CQuvError CQuvObjectReference::ShowPropertySheetHere(bool readOnly) {
  QUV_DATABASE_OR_RETURN(db);
  IQuvObjectPropertySheet* created = nullptr;
  CQuvError error = db->GetObjectPropertySheet(m_key, created);
  // Owned before the error is looked at, so a sheet that comes back together with an error is
  // still freed.
  std::unique_ptr<IQuvObjectPropertySheet> sheet(created);
  if (error.IsError()) return error;
  if (!sheet) return Failure(quvstore::kInternalError);
  // Takes away the Apply button: the new properties are fetched once, after the sheet closes with
  // OK. The flag has to be set before Create.
  sheet->AddHeaderFlags(PSH_NOAPPLYNOW);
  CQuvProperty properties;
  if ((error = db->GetObjectProperties(m_key, properties)).IsError()) return error;
  if ((error = sheet->Create(properties, readOnly)).IsError()) return error;
  switch (sheet->DoModal()) {
    case IDOK:
      // The reference now holds the properties from the sheet instead of the key it had, so it
      // counts as not clean. Nothing is written to the database by this method itself.
      sheet->GetNewObjectProperties(m_key);
      m_clean = false;
      return CQuvError();
    case IDCANCEL:
      return CQuvError(QUV_CANCELLED, (LoadStoreString(kUserCancelled) + ".").c_str());
    default:
      return Failure(quvstore::kInternalError);
  }
}
