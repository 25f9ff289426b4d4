// Deleting objects with their links, deleting subtrees along a relationship, and moving an
// object to a new key.
#include <algorithm>

#include "QuvDatabaseGuard.h"
#include "QuvStoreStringIds.h"

using namespace quvstore::strings;
using quvstore::Chain;
using quvstore::Failure;

namespace {

// Calls link(asChild, relationship key, other object's key) for every link that the properties
// of an object hold: first where the object is the parent, then where it is the child, each
// over the relationships in order and each list in order. Relationship records without a String
// for that side, and lists of another type, are skipped; the first failure ends the walk.
template <class Link>
CQuvError ForEachLink(CQuvObjectDatabase& database, const CQuvProperty& relationships, const CQuvProperty& properties,
                      Link&& link) {
  for (bool asChild : {false, true}) {
    const CString& side = asChild ? g_cChildObjectAttributeName : g_cParentObjectAttributeName;
    for (unsigned r = 0; r < relationships.GetCount(); ++r) {
      const CQuvProperty& relationshipKey = *relationships.GetPropertyPointer(r);
      CQuvProperty relationship;
      if (CQuvError e = database.GetObjectProperties(relationshipKey, relationship); e.IsError()) return e;
      const CQuvProperty* attribute = relationship.GetPropertyPointer(side);
      if (!attribute || attribute->GetType() != QUV_PROPERTY_TYPE_STRING) continue;
      const CQuvProperty* list = properties.GetPropertyPointer(attribute->GetString());
      if (!list || list->GetType() != QUV_PROPERTY_TYPE_PROPERTY_LIST) continue;
      for (unsigned i = 0; i < list->GetCount(); ++i)
        if (CQuvError e = link(asChild, relationshipKey, *list->GetPropertyPointer(i)); e.IsError()) return e;
    }
  }
  return CQuvError();
}

}  // namespace

CQuvError CQuvObjectDatabase::DeleteObjectWithoutCheckingRelationships(const CQuvProperty& key) {
  Guard guard(*this);
  if (!m_open) return Failure(kDatabaseNotOpen);
  CQuvProperty cleanKey;
  CQuvError error = CleanObjectKey(key, cleanKey);
  if (error.IsError()) return error;
  CQuvObjectTable* table = nullptr;
  if (GetTable(cleanKey, table).IsError() || !table) return Failure(kInternalError);
  auto* entry = table->Find(cleanKey);
  if (!entry) return CQuvError(QUV_DLL_NOT_FOUND, (LoadStoreString(kObjectNotFound) + ".").c_str());
  if (!entry->value) return Failure(kInternalError);
  if ((error = entry->value->Delete()).IsError()) return error;
  // The destructor is the class's own code and may have called the database: find the entry
  // again rather than trust the one found before.
  entry = table->Find(cleanKey);
  if (!entry) return Failure(kInternalError);
  table->Remove(entry);
  if (m_listener) m_listener->OnObjectDeleted(cleanKey);
  return CQuvError();
}

CQuvError CQuvObjectDatabase::DeleteThisObjectOnly(const CQuvProperty& key) {
  Guard guard(*this);
  if (!m_open) return Failure(kDatabaseNotOpen);
  CQuvProperty properties, cleanKey;
  CQuvError error = GetObjectProperties(key, properties, cleanKey);
  if (error.IsError()) return error;

  CQuvProperty relationships;
  error = SelectRelationshipKeys(relationships);
  if (!error.IsError())
    error = ForEachLink(*this, relationships, properties,
                        [&](bool asChild, const CQuvProperty& relationshipKey, const CQuvProperty& other) {
                          return asChild ? UnrelateObjects(other, relationshipKey, cleanKey)
                                         : UnrelateObjects(cleanKey, relationshipKey, other);
                        });
  // The object goes in every case once its key is known; a failure to unlink comes first.
  CQuvError removed = DeleteObjectWithoutCheckingRelationships(cleanKey);
  return error.IsError() ? error : removed;
}

CQuvError CQuvObjectDatabase::DeleteChildObjects(const CQuvProperty& key, const CQuvProperty& relationshipKey) {
  Guard guard(*this);
  if (!m_open) return Failure(kDatabaseNotOpen);
  CQuvProperty properties, relationship;
  CQuvError error = GetObjectProperties(key, properties);
  if (error.IsError()) return error;
  if ((error = GetObjectProperties(relationshipKey, relationship)).IsError()) return error;
  CString attribute;
  if ((error = quvstore::RelationshipSideAttribute(relationship, g_cParentObjectAttributeName, attribute)).IsError())
    return error;
  const CQuvProperty* children = properties.GetPropertyPointer(attribute);
  if (!children) return CQuvError();
  if (children->GetType() != QUV_PROPERTY_TYPE_PROPERTY_LIST) return Failure(kInternalError);
  bool failed = false;
  for (unsigned i = 0; i < children->GetCount(); ++i) {
    CQuvError child = DeleteThisObjectAndChildObjects(*children->GetPropertyPointer(i), relationshipKey);
    // A child that is gone already counts as deleted.
    if (child.IsError() && child != QUV_NOT_FOUND) failed = true;
  }
  return failed ? Failure(kCompletedWithErrors) : CQuvError();
}

CQuvError CQuvObjectDatabase::DeleteThisObjectAndChildObjects(const CQuvProperty& key,
                                                              const CQuvProperty& relationshipKey) {
  Guard guard(*this);
  if (!m_open) return Failure(kDatabaseNotOpen);
  // Links may form a cycle: an object whose subtree is being deleted further up is left to that
  // call.
  CQuvProperty cleanKey;
  bool tracked = !CleanObjectKey(key, cleanKey).IsError();
  if (tracked) {
    if (std::find(m_deletePath.begin(), m_deletePath.end(), cleanKey) != m_deletePath.end()) return CQuvError();
    m_deletePath.push_back(cleanKey);
  }
  CQuvError children = DeleteChildObjects(key, relationshipKey);
  if (tracked) m_deletePath.pop_back();
  CQuvError self = DeleteThisObjectOnly(key);
  if (self.IsError()) return self;
  if (children.IsError()) return Chain(children, kFailedToDeleteAllChildren);
  return CQuvError();
}

CQuvError CQuvObjectDatabase::MoveObjectToNewKey(const CQuvProperty& oldKey, const CQuvProperty& newProperties,
                                                 CQuvProperty& newKey) {
  CQuvError error = InsertObject(newProperties, newKey, false, false);
  if (error.IsError()) return error;
  error = [&]() -> CQuvError {
    CQuvProperty relationships, properties;
    CQuvError e = SelectRelationshipKeys(relationships);
    if (e.IsError()) return e;
    if ((e = GetObjectProperties(oldKey, properties)).IsError()) return e;
    e = ForEachLink(*this, relationships, properties,
                    [&](bool asChild, const CQuvProperty& relationshipKey, const CQuvProperty& other) {
                      return asChild ? RelateObjects(other, relationshipKey, newKey)
                                     : RelateObjects(newKey, relationshipKey, other);
                    });
    if (e.IsError()) return e;
    return DeleteThisObjectOnly(oldKey);
  }();
  if (error.IsError()) DeleteThisObjectOnly(newKey);
  return error;
}
