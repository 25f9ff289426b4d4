// Objects of the database and the built-in thread and relationship classes.
#include "quvstore/QuvObject.h"

#include <utility>

#include "QuvDatabaseInternal.h"
#include "quvstore/QuvObjectDatabase.h"

using quvstore::kObjectPropertiesNotInExpectedFormat;
using quvstore::kThread;

namespace {

// Ids of the string table.
constexpr UINT kUnknownText = 317;
constexpr UINT kObjectLockedBy = 318;

}  // namespace

QUV_IMPLEMENT_OBJECT_STATICS(CQuvObject, kQuvObjectBitmapId, kQuvObjectBitmapId, kQuvObjectBitmapId)
QUV_IMPLEMENT_OBJECT_STATICS(CQuvThread, kQuvThreadBitmapId, kQuvThreadBitmapId, kQuvThreadBitmapId)
QUV_IMPLEMENT_OBJECT_STATICS(CQuvRelationship, kQuvRelationshipBitmapId, kQuvRelationshipOpenBitmapId,
                             kQuvRelationshipBitmapId)

CQuvObject::CQuvObject() = default;

CQuvObject::CQuvObject(const CQuvObject& other) : m_properties(other.m_properties), m_lockOwner(other.m_lockOwner) {}

CQuvObject::~CQuvObject() = default;

CQuvError CQuvObject::CheckObjectLock() {
  DWORD owner = m_lockOwner;
  if (owner == 0 || owner == GetCurrentThreadId()) return CQuvError();
  CQuvObjectDatabase* database = QuvGetObjectDatabase();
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

CQuvError CQuvObject::SetProperties(CQuvProperty& properties) {
  CQuvError error = CheckObjectLock();
  if (error.IsError()) return error;
  m_properties = properties;
  return CQuvError();
}

CQuvError CQuvObject::MergeProperties(CQuvProperty& properties) {
  CQuvError error = CheckObjectLock();
  if (error.IsError()) return error;
  if (properties.GetType() != QUV_PROPERTY_TYPE_PROPERTY_LIST) return quvstore::Failure(kObjectPropertiesNotInExpectedFormat);
  // What a caller hands in never lies inside the object's own properties.
  return m_properties.MergeDisjoint(properties);
}

CQuvError CQuvObject::SetTakenProperties(CQuvProperty& properties) {
  CQuvError error = CheckObjectLock();
  if (error.IsError()) return error;
  m_properties = std::move(properties);
  properties.Clear();
  return CQuvError();
}

CQuvError CQuvObject::MergeTakenProperties(CQuvProperty& properties) {
  CQuvError error = CheckObjectLock();
  if (error.IsError()) return error;
  if (properties.GetType() != QUV_PROPERTY_TYPE_PROPERTY_LIST) return quvstore::Failure(kObjectPropertiesNotInExpectedFormat);
  return m_properties.MergeTaking(properties);
}

CQuvError CQuvObject::MergeTakenLink(const CString& attribute, std::unique_ptr<CQuvProperty> key, bool markModified) {
  CQuvError error = CheckObjectLock();
  if (error.IsError()) return error;
  if (QuvLinkMerge::MergeInPlace(m_properties, attribute, key, markModified)) return CQuvError();
  CQuvProperty link = QuvLinkMerge::List(attribute, std::move(key), markModified);
  return m_properties.MergeTaking(link);
}

CQuvError CQuvObject::MergeTakenLinkAsProperties(const CString& attribute, std::unique_ptr<CQuvProperty> key,
                                                 bool markModified) {
  CQuvProperty link = QuvLinkMerge::List(attribute, std::move(key), markModified);
  return MergeTakenProperties(link);
}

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
  return LoadStoreString(kUnknownText);
}
