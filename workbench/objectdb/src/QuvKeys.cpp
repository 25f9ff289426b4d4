// Object keys: the class name and the values of the class's key attributes, with case folded
// where the class says so; and clean properties, an object's own data without its links.
#include "QuvDatabaseGuard.h"

using quvstore::Failure;
using quvstore::Quoted;

namespace {

constexpr UINT kClassPropertiesMustHave = 302;
constexpr UINT kObjectOfClass = 304;
constexpr UINT kMustIncludeA = 306;

}  // namespace

CString QuvClassNameFromProperties(const CQuvProperty& properties) {
  const CQuvProperty* found = properties.GetPropertyPointer(g_cClassName);
  return found && found->GetType() == QUV_PROPERTY_TYPE_STRING ? found->GetString() : CString();
}

CQuvError CQuvObjectDatabase::ObjectKeyFromObjectProperties(const CQuvProperty& properties, CQuvProperty& key) {
  key.Clear();
  Guard guard(*this);
  const CQuvProperty* classProperties = nullptr;
  if (!m_open) return Failure(quvstore::kDatabaseNotOpen);
  CQuvError error = GetClassRecordProperties(properties, classProperties);
  if (error.IsError()) return error;
  const CQuvProperty* keyAttributes = classProperties->GetPropertyPointer(g_cKeyAttributes);
  if (!keyAttributes)
    return Failure(LoadStoreString(kClassPropertiesMustHave) + " " + Quoted(g_cKeyAttributes) + " " +
                   LoadStoreString(quvstore::kAttribute));
  CQuvProperty built;
  for (unsigned i = 0; i < keyAttributes->GetCount(); ++i) {
    const CQuvProperty* entry = keyAttributes->GetPropertyPointer(i);
    const CQuvProperty* name = entry ? entry->GetPropertyPointer(g_cAttributeName) : nullptr;
    if (!name || name->GetType() != QUV_PROPERTY_TYPE_STRING) {
      key = built;
      return Failure(quvstore::kInternalError);
    }
    const CQuvProperty* caseSensitive = entry->GetPropertyPointer(g_cIsCaseSensitive);
    bool keepCase =
        caseSensitive && caseSensitive->GetType() == QUV_PROPERTY_TYPE_INT32 && caseSensitive->GetInt32() != 0;
    const CQuvProperty* value = properties.GetPropertyPointer(name->GetString());
    if (!value) {
      key = built;
      return Failure(LoadStoreString(kObjectOfClass) + " " + Quoted(QuvClassNameFromProperties(*classProperties)) +
                     " " + LoadStoreString(kMustIncludeA) + " " + Quoted(name->GetString()) + " " +
                     LoadStoreString(quvstore::kAttribute));
    }
    if (value->GetType() == QUV_PROPERTY_TYPE_STRING && !keepCase)
      built.AddProperty(CQuvProperty(value->GetName(), plat::lowerAscii(value->GetString())));
    else
      built.AddProperty(*value);
  }
  key = std::move(built);
  return CQuvError();
}

CQuvError CQuvObjectDatabase::CleanObjectKey(const CQuvProperty& key, CQuvProperty& cleanKey) {
  return ObjectKeyFromObjectProperties(key, cleanKey);
}

CQuvError CQuvObjectDatabase::ObjectKeyIsValid(const CQuvProperty& key) {
  CQuvProperty scratch;
  return ObjectKeyFromObjectProperties(key, scratch);
}

CQuvError CQuvObjectDatabase::CleanObjectProperties(const CQuvProperty& properties, CQuvProperty& cleanProperties) {
  Guard guard(*this);
  if (!m_open) return Failure(quvstore::kDatabaseNotOpen);
  cleanProperties.Clear();
  cleanProperties = properties;
  cleanProperties.SetName(CString());
  for (const CString& name : m_relationshipAttributeNames)
    if (cleanProperties.GetType() == QUV_PROPERTY_TYPE_PROPERTY_LIST) cleanProperties.RemoveProperty(name);
  return CQuvError();
}

CQuvError QuvCleanObjectKey(const CQuvProperty& key, CQuvProperty& cleanKey) {
  CQuvObjectDatabase* database = QuvGetObjectDatabase();
  if (!database) {
    cleanKey.Clear();
    return Failure(quvstore::kDatabaseNotOpen);
  }
  return database->CleanObjectKey(key, cleanKey);
}

CQuvError QuvCompareCleanObjectKeys(const CQuvProperty& keyA, const CQuvProperty& keyB) {
  return CQuvError(keyA.IsEqualNoName(keyB) ? QUV_ANSWER_YES : QUV_SKIPPED);
}

CQuvError QuvCompareObjectKeys(const CQuvProperty& keyA, const CQuvProperty& keyB) {
  CQuvProperty cleanA, cleanB;
  if (CQuvError e = QuvCleanObjectKey(keyA, cleanA); e.IsError()) return e;
  if (CQuvError e = QuvCleanObjectKey(keyB, cleanB); e.IsError()) return e;
  return QuvCompareCleanObjectKeys(cleanA, cleanB);
}
