// Objects of the database and the built-in thread and relationship classes.
#include "quvstore/QuvObject.h"

#include <utility>

#include "QuvDatabaseInternal.h"
#include "QuvStoreStringIds.h"
#include "plat/text.h"
#include "quvstore/QuvObjectDatabase.h"

using namespace quvstore::strings;

QUV_IMPLEMENT_OBJECT_STATICS(CQuvObject, kQuvObjectBitmapId, kQuvObjectBitmapId, kQuvObjectBitmapId)
QUV_IMPLEMENT_OBJECT_STATICS(CQuvThread, kQuvThreadBitmapId, kQuvThreadBitmapId, kQuvThreadBitmapId)
QUV_IMPLEMENT_OBJECT_STATICS(CQuvRelationship, kQuvRelationshipBitmapId, kQuvRelationshipOpenBitmapId,
                             kQuvRelationshipBitmapId)

CQuvObject::CQuvObject() = default;

CQuvObject::CQuvObject(const CQuvObject& other) : m_properties(other.m_properties), m_lockOwner(other.m_lockOwner) {}

CQuvObject::~CQuvObject() = default;

CQuvObjectDatabase* CQuvObject::Database() const {
  return m_storedEntry ? quvstore::DatabaseOf(m_storedEntry) : QuvGetObjectDatabase();
}

CQuvError CQuvObject::CheckLockOwner() const {
  DWORD owner = m_lockOwner;
  if (owner == 0 || owner == GetCurrentThreadId()) return CQuvError();
  // The object's own database tells the owner (its lock is held already, so no other is taken
  // under it); one not stored asks the process database.
  CQuvObjectDatabase* database = Database();
  CString description =
      database ? database->GetThreadDescription(owner) : LoadStoreString(kThread) + " " + QuvStringFromUINT(owner);
  return CQuvError(QUV_FAILURE, (LoadStoreString(kObjectLockedBy) + " " + description).c_str());
}

CQuvError CQuvObject::Lock() {
  CQuvError error = CheckObjectLock();
  if (error.IsError()) return error;
  m_lockOwner = GetCurrentThreadId();
  return CQuvError();
}

CQuvError CQuvObject::Unlock() {
  CQuvError error = CheckObjectLock();
  if (error.IsError()) return error;
  m_lockOwner = 0;
  return CQuvError();
}

CQuvError CQuvObject::Delete() {
  CQuvError error = CheckObjectLock();
  if (error.IsError()) return error;
  delete this;
  return CQuvError();
}

// Keeps the findings across a change of the properties that touches no child they speak of: a
// child named like a key attribute of the object's class, or "Modified". The list is let go for
// the change, which is then made in place rather than on a copy, and held again as it stands
// after the change. A change that fails drops both.
class CQuvObject::FindingsKept {
 public:
  explicit FindingsKept(CQuvObject& object) : m_object(object) {
    const bool stand = object.FindingsStand();
    m_key = stand && object.m_foundKeyList;
    m_modified = stand && object.m_foundModified;
    object.m_foundList.Release();
  }
  FindingsKept(const FindingsKept&) = delete;
  FindingsKept& operator=(const FindingsKept&) = delete;
  ~FindingsKept() {
    if ((!m_key && !m_modified) || !m_object.m_foundList.Hold(m_object.m_properties)) {
      m_object.ForgetFindings();
      return;
    }
    if (!m_key) m_object.m_foundKeyList = nullptr;
    m_object.m_foundModified = m_modified;
  }

  // The change may touch a child of that name.
  void Touches(const CString& name) {
    if (m_key && quvstore::NamesKeyAttribute(m_object.m_storedEntry, name)) m_key = false;
    if (m_modified && plat::equalsIgnoreCase(name, g_cModified)) m_modified = false;
  }
  // The change merges source in: it touches the children named like those of source.
  void Merges(const CQuvProperty& source) {
    for (unsigned i = 0; (m_key || m_modified) && i < source.GetCount(); ++i)
      if (const CQuvProperty* child = source.GetChildForReading(i); !child->GetName().empty()) Touches(child->GetName());
  }
  CQuvError Ends(CQuvError result) {
    if (result.IsError()) m_key = m_modified = false;
    return result;
  }

 private:
  CQuvObject& m_object;
  bool m_key;
  bool m_modified;
};

void CQuvObject::ForgetFindings() const {
  m_foundList.Release();
  m_foundKeyList = nullptr;
  m_foundModified = false;
}

bool CQuvObject::HoldForFinding(const CQuvProperty& properties) const {
  if (m_foundList.IsHeldBy(properties)) return true;
  ForgetFindings();
  return m_foundList.Hold(properties);
}

void CQuvObject::NoteKeyFound(const CQuvProperty& properties, const void* keyList) const {
  if (HoldForFinding(properties)) m_foundKeyList = keyList;
}

void CQuvObject::ForgetKeyFound() const {
  if (MarkFound())
    m_foundKeyList = nullptr;
  else
    ForgetFindings();
}

bool CQuvObject::IsMarkedModified() const {
  if (MarkFound()) return true;
  if (m_properties.GetType() != QUV_PROPERTY_TYPE_PROPERTY_LIST || !m_properties.GetName().empty()) return false;
  const CQuvProperty* modified = m_properties.GetPropertyPointer(g_cModified);
  const bool marked = modified && modified->GetType() == QUV_PROPERTY_TYPE_INT32 && modified->GetInt32() == 1;
  if (marked && HoldForFinding(m_properties)) m_foundModified = true;
  return marked;
}

CQuvError CQuvObject::StoreChange(Change& change) {
  // The mark merged into properties that hold it would leave them as they are. Told apart first,
  // and in line where the hook is CQuvObject's: it is the fate of nearly every mark, as an import
  // marks the same few containers again and again.
  if (change.IsMark() && (MarkFound() || IsMarkedModified())) return CQuvError();
  return StoreUnstopped(change);
}

CQuvError CQuvObject::StoreUnstopped(Change& change) {
  if (change.IsLink()) {
    FindingsKept kept(*this);
    kept.Touches(change.LinkAttribute());
    if (change.LinkMarksModified()) kept.Touches(g_cModified);
    if (QuvLinkMerge::MergeInPlace(m_properties, change.LinkAttribute(), change.m_key, change.LinkMarksModified()))
      return CQuvError();
    LinkAsProperties(change);
  }
  CQuvProperty& properties = change.Properties();
  if (!change.Merges()) {
    // Properties that hold the very list the findings were made of hold what they found.
    if (!m_foundList.IsHeldBy(properties)) ForgetFindings();
    if (change.Takes()) {
      m_properties = std::move(properties);
      properties.Clear();
    } else {
      m_properties = properties;
    }
    return CQuvError();
  }
  FindingsKept kept(*this);
  kept.Merges(properties);
  // What a caller hands in never lies inside the object's own properties.
  return kept.Ends(change.Takes() ? m_properties.MergeTaking(properties) : m_properties.MergeDisjoint(properties));
}

void CQuvObject::LinkAsProperties(Change& change) {
  if (!change.IsLink()) return;
  change.m_properties = &change.m_made.emplace(
      QuvLinkMerge::List(*change.m_attribute, std::move(change.m_key), change.m_markModified));
}

CQuvProperty& CQuvObject::Change::MarkProperties() {
  // Copied, the mark shares its list: nothing is built for it.
  static const CQuvProperty kMark(CString(), CQuvProperty(g_cModified, 1));
  m_properties = &m_made.emplace(kMark);
  return *m_properties;
}

CQuvError CQuvObject::OnChange(Change& change) { return StoreChange(change); }

// In line in each change method, so that what a method cannot be (a mark is no link and merges a
// list) costs it nothing: objects are marked and related by the hundred thousand.
inline CQuvError CQuvObject::Apply(Change&& change) {
  if (m_lockOwner != 0) {
    CQuvError error = CheckLockOwner();
    if (error.IsError()) return error;
  }
  if (!change.IsLink() && !change.IsMark() && change.Merges() &&
      change.Properties().GetType() != QUV_PROPERTY_TYPE_PROPERTY_LIST)
    return quvstore::Failure(kObjectPropertiesNotInExpectedFormat);
  return OnChange(change);
}

CQuvError CQuvObject::SetProperties(CQuvProperty& properties) { return Apply(Change(&properties, false, false)); }
CQuvError CQuvObject::MergeProperties(CQuvProperty& properties) { return Apply(Change(&properties, true, false)); }
CQuvError CQuvObject::SetTakenProperties(CQuvProperty& properties) { return Apply(Change(&properties, false, true)); }
CQuvError CQuvObject::MergeTakenProperties(CQuvProperty& properties) { return Apply(Change(&properties, true, true)); }

CQuvError CQuvObject::MergeTakenLink(const CString& attribute, std::unique_ptr<CQuvProperty> key, bool markModified) {
  return Apply(Change(attribute, std::move(key), markModified));
}

CQuvError CQuvObject::MarkModified() { return Apply(Change(nullptr, true, true, true)); }

CQuvError CQuvObject::UnmergeProperties(CQuvProperty& properties) {
  CQuvError error = CheckObjectLock();
  if (error.IsError()) return error;
  if (properties.GetType() != QUV_PROPERTY_TYPE_PROPERTY_LIST)
    return quvstore::Failure(kObjectPropertiesNotInExpectedFormat);
  return m_properties.Unmerge(properties);
}

CQuvError CQuvObject::GetProperties(CQuvProperty& properties) {
  properties = m_properties;
  return CQuvError();
}

int CQuvObject::Compare(CQuvProperty& criteria) { return m_properties.Compare(criteria); }

CString CQuvObject::GetShortUserDescription() { return m_properties.ToXml(0); }

CQuvThread::CQuvThread() = default;
CQuvThread::CQuvThread(const CQuvThread& other) = default;
CQuvThread& CQuvThread::operator=(const CQuvThread& other) {
  m_properties = other.m_properties;
  m_lockOwner = other.m_lockOwner;
  return *this;
}
CQuvThread::~CQuvThread() = default;

CString CQuvThread::GetShortUserDescription() { return LoadStoreString(kThread); }

CQuvRelationship::CQuvRelationship() = default;
CQuvRelationship::CQuvRelationship(const CQuvRelationship& other) = default;
CQuvRelationship& CQuvRelationship::operator=(const CQuvRelationship& other) {
  m_properties = other.m_properties;
  m_lockOwner = other.m_lockOwner;
  return *this;
}
CQuvRelationship::~CQuvRelationship() = default;

CString CQuvRelationship::GetShortUserDescription() {
  const CQuvProperty* name = m_properties.GetPropertyPointer(g_cParentObjectAttributeName);
  if (name && name->GetType() == QUV_PROPERTY_TYPE_STRING) return name->GetString();
  return LoadStoreString(kUnknown);
}
