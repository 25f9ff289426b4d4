// Relationships between objects: registering them, linking and unlinking two objects, and
// selecting objects by example, within a class or along a relationship.
#include <algorithm>
#include <utility>

#include "QuvDatabaseGuard.h"
#include "QuvStoreStringIds.h"

using namespace quvstore::strings;
using quvstore::Chain;
using quvstore::Failure;
using quvstore::Quoted;

namespace {

// The key itself when no one hears of the link afterwards, else a copy, made where the link list
// keeps it.
std::unique_ptr<CQuvProperty> TakeOrCopy(CQuvProperty& key, bool keep) {
  return std::unique_ptr<CQuvProperty>(keep ? new CQuvProperty(key) : new CQuvProperty(std::move(key)));
}

}  // namespace

// Each relate makes two links and drops them once merged, so a link is made of its nodes at once
// rather than child by child.
CQuvProperty QuvLinkMerge::List(const CString& name, std::unique_ptr<CQuvProperty> key, bool markModified) {
  auto links = std::make_unique<CQuvProperty>();
  links->SetName(name);
  links->TakeChildren(&key, 1);
  CQuvSortedPropertyListMap::ChildRef parts[2];
  parts[0] = CQuvSortedPropertyListMap::ChildRef(std::move(links));
  std::size_t count = 1;
  if (markModified) parts[count++] = SharedMark();
  CQuvProperty list;
  list.TakeChildren(parts, count);
  return list;
}

// The mark is the child every marked object holds, shared rather than made for each link.
CQuvSortedPropertyListMap::ChildRef QuvLinkMerge::SharedMark() {
  const CQuvSortedPropertyListMap& marks = *quvstore::ModifiedLists(true).List();
  return marks.IsPinned() ? CQuvSortedPropertyListMap::ChildRef(std::make_unique<CQuvProperty>(marks.ChildAt(0)))
                          : marks.Children()[0].child.Share();
}

// Step for step what MergeOwned does with the two children of the link, which it walks in name
// order (each merge of a child finds its place afresh, so the order makes no difference where
// neither fails). Every case in which it would fail, or would merge otherwise, is told before
// anything changes and left to it.
bool QuvLinkMerge::MergeInPlace(CQuvProperty& properties, const CString& attribute, std::unique_ptr<CQuvProperty>& key,
                                bool markModified) {
  const CQuvSortedPropertyListMap* list = properties.List();
  if (!list || !properties.m_name.empty() || attribute.empty() || !key || !key->m_name.empty() ||
      plat::equalsIgnoreCase(attribute, g_cModified))
    return false;
  // The list of links merges into a list of the same name, spelled alike.
  const std::ptrdiff_t links = list->Find(attribute);
  if (links >= 0) {
    const CQuvProperty& existing = list->ChildAt(static_cast<std::size_t>(links));
    if (existing.m_name != attribute || !existing.List()) return false;
  }
  // The mark only sets the value of a mark of the same kind and spelling (HoldsSameKindOfValue).
  std::ptrdiff_t mark = -1;
  if (markModified) {
    mark = list->Find(g_cModified);
    if (mark >= 0) {
      const CQuvProperty& existing = list->ChildAt(static_cast<std::size_t>(mark));
      if (existing.GetType() != QUV_PROPERTY_TYPE_INT32 || existing.m_name != g_cModified) return false;
    }
  }
  CQuvSortedPropertyListMap* target = properties.OwnList();
  if (links >= 0) {
    CQuvSortedPropertyListMap* into = target->Children()[static_cast<std::size_t>(links)].child.Own().OwnList();
    if (!into->ContainsUnnamed(*key)) into->Insert(CQuvSortedPropertyListMap::ChildRef(std::move(key)));
  } else {
    auto fresh = std::make_unique<CQuvProperty>();
    fresh->SetName(attribute);
    fresh->TakeChildren(&key, 1);
    target->Insert(CQuvSortedPropertyListMap::ChildRef(std::move(fresh)));
    // The new list may go in before the mark and move it up; a merge into a list moves none.
    if (mark >= 0) mark = target->Find(g_cModified);
  }
  if (markModified) {
    if (mark >= 0) {
      CQuvProperty& into = target->Children()[static_cast<std::size_t>(mark)].child.Own();
      into.m_value = quvstore::ModifiedLists(true).List()->ChildAt(0).m_value;
    } else {
      target->Insert(SharedMark());
    }
  }
  return true;
}

CQuvError quvstore::RelationshipSideAttribute(const CQuvProperty& relationship, const CString& side, CString& name) {
  const CQuvProperty* found = relationship.GetPropertyPointer(side);
  if (!found)
    return Failure(LoadStoreString(kRelationshipIsMissing) + " " + Quoted(side) + " " + LoadStoreString(kAttribute));
  if (found->GetType() != QUV_PROPERTY_TYPE_STRING)
    return Failure(LoadStoreString(kRelationshipAttribute) + " " + Quoted(side) + " " +
                   LoadStoreString(kIsOfUnexpectedType));
  name = found->GetString();
  return CQuvError();
}

CQuvError CQuvObjectDatabase::InsertRelationship(const CQuvProperty& relationshipProperties) {
  Guard guard(*this);
  if (!m_open) return Failure(kDatabaseNotOpen);
  if (QuvClassNameFromProperties(relationshipProperties) != g_cCQuvRelationship)
    return Failure(LoadStoreString(kRelationshipsMustBeOfClass) + " " + Quoted(g_cCQuvRelationship));
  CString names[2];
  const CString* sides[] = {&g_cParentObjectAttributeName, &g_cChildObjectAttributeName};
  for (int i = 0; i < 2; ++i) {
    const CQuvProperty* found = relationshipProperties.GetPropertyPointer(*sides[i]);
    if (!found)
      return Failure(LoadStoreString(kObjectOfClass) + " " + Quoted(g_cCQuvRelationship) + " " +
                     LoadStoreString(kMustIncludeA) + " " + Quoted(*sides[i]) + " " +
                     LoadStoreString(quvstore::kAttribute));
    if (found->GetType() != QUV_PROPERTY_TYPE_STRING) return Failure(kAttributeNamesMustBeStrings);
    names[i] = found->GetString();
  }
  m_relationshipAttributeNames.push_back(names[0]);
  m_relationshipAttributeNames.push_back(names[1]);
  CQuvProperty key;
  return InsertObject(relationshipProperties, key, false, false);
}

CQuvError CQuvObjectDatabase::GetRelationshipObject(const CQuvProperty& key, CQuvObject*& record,
                                                    CQuvProperty* cleanKey, RememberedRecord** remembered) {
  record = nullptr;
  if (cleanKey) cleanKey->Clear();
  if (remembered) *remembered = nullptr;
  if (!m_open) return Failure(kDatabaseNotOpen);
  const std::uint64_t removals = CQuvObjectTable::Removals();
  if (RememberedRecord* slot = m_caches->records.Find([&](const RememberedRecord& r) {
        return r.record && r.removals == removals && r.key.SharesListWith(key) && r.key.GetName() == key.GetName();
      })) {
    record = slot->record;
    if (cleanKey) *cleanKey = slot->cleanKey;
    if (remembered) *remembered = slot;
    return CQuvError();
  }
  CQuvProperty clean;
  CQuvError error = GetObjectA(key, record, clean);
  if (error.IsError()) return error;
  RememberedRecord& slot = m_caches->records.Add();
  slot = RememberedRecord{key, clean, record, removals, CQuvProperty(), CString(), CString()};
  if (cleanKey) *cleanKey = std::move(clean);
  if (remembered) *remembered = &slot;
  return CQuvError();
}

bool CQuvObjectDatabase::RelationshipSides(const CQuvObject& record, RememberedRecord* remembered,
                                           const CString*& parentSide, const CString*& childSide) {
  const CQuvProperty& properties = record.m_properties;
  // A write to the record's properties makes them a list of their own, no longer the one the
  // names were read from.
  if (remembered && remembered->sides.SharesListWith(properties)) {
    parentSide = &remembered->parentAttribute;
    childSide = &remembered->childAttribute;
    return true;
  }
  const CQuvProperty* parent = properties.GetPropertyPointer(g_cParentObjectAttributeName);
  const CQuvProperty* child = properties.GetPropertyPointer(g_cChildObjectAttributeName);
  if (!parent || !child || parent->GetType() != QUV_PROPERTY_TYPE_STRING ||
      child->GetType() != QUV_PROPERTY_TYPE_STRING)
    return false;
  if (!remembered) {
    parentSide = &parent->GetStringRef();
    childSide = &child->GetStringRef();
    return true;
  }
  remembered->parentAttribute = parent->GetString();
  remembered->childAttribute = child->GetString();
  remembered->sides = properties;
  parentSide = &remembered->parentAttribute;
  childSide = &remembered->childAttribute;
  return true;
}

// The two link operations share their first steps: the relationship's attribute names and the
// two objects, neither locked by another thread.
struct CQuvObjectDatabase::LinkEnds {
  CString parentAttribute, childAttribute;
  CQuvProperty relationshipKey, parentKey, childKey;
  CQuvObject* parent = nullptr;
  CQuvObject* child = nullptr;
};

CQuvError CQuvObjectDatabase::FindLinkEnds(const CQuvProperty& parentKey, const CQuvProperty& relationshipKey,
                                           const CQuvProperty& childKey, LinkEnds& ends) {
  if (!m_open) return Failure(kDatabaseNotOpen);
  // The relationship's record is read in place: only its two attribute names are wanted.
  CQuvObject* record = nullptr;
  RememberedRecord* remembered = nullptr;
  // Only the listener hears the relationship's clean key.
  CQuvError error =
      GetRelationshipObject(relationshipKey, record, m_listener ? &ends.relationshipKey : nullptr, &remembered);
  if (error.IsError()) return Chain(error, kFailedToGetRelationshipProperties);
  const CString* parentSide = nullptr;
  const CString* childSide = nullptr;
  if (!RelationshipSides(*record, remembered, parentSide, childSide)) return Failure(kInvalidRelationshipProperties);
  ends.parentAttribute = *parentSide;
  ends.childAttribute = *childSide;
  if ((error = GetObjectA(parentKey, ends.parent, ends.parentKey)).IsError()) return error;
  if ((error = ends.parent->CheckObjectLock()).IsError()) return error;
  if ((error = GetObjectA(childKey, ends.child, ends.childKey)).IsError()) return error;
  return ends.child->CheckObjectLock();
}

CQuvError CQuvObjectDatabase::RelateObjects(const CQuvProperty& parentKey, const CQuvProperty& relationshipKey,
                                            const CQuvProperty& childKey) {
  Guard guard(*this);
  LinkEnds ends;
  CQuvError error = FindLinkEnds(parentKey, relationshipKey, childKey, ends);
  if (error.IsError()) return error;
  const bool heard = m_listener != nullptr;
  if ((error = ends.parent->MergeTakenLink(ends.parentAttribute, TakeOrCopy(ends.childKey, heard), true)).IsError())
    return Chain(error, kFailedToMergeObjectProperties);
  if ((error = ends.child->MergeTakenLink(ends.childAttribute, TakeOrCopy(ends.parentKey, heard), false)).IsError())
    return Chain(error, kFailedToMergeObjectProperties);
  if (heard && m_listener) m_listener->OnObjectsRelated(ends.parentKey, ends.relationshipKey, ends.childKey);
  return CQuvError();
}

CQuvError CQuvObjectDatabase::UnrelateObjects(const CQuvProperty& parentKey, const CQuvProperty& relationshipKey,
                                              const CQuvProperty& childKey) {
  Guard guard(*this);
  LinkEnds ends;
  CQuvError error = FindLinkEnds(parentKey, relationshipKey, childKey, ends);
  if (error.IsError()) return error;
  CQuvProperty fromParent =
      QuvLinkMerge::List(ends.parentAttribute, std::make_unique<CQuvProperty>(ends.childKey), false);
  if ((error = ends.parent->UnmergeProperties(fromParent)).IsError())
    return Chain(error, kFailedToMergeObjectProperties);
  CQuvProperty modified;
  modified.AddProperty(CQuvProperty(g_cModified, 1));
  if ((error = ends.parent->MergeTakenProperties(modified)).IsError()) return Chain(error, kFailedToMergeObjectProperties);
  CQuvProperty fromChild =
      QuvLinkMerge::List(ends.childAttribute, std::make_unique<CQuvProperty>(ends.parentKey), false);
  if ((error = ends.child->UnmergeProperties(fromChild)).IsError()) return Chain(error, kFailedToMergeObjectProperties);
  if (m_listener) m_listener->OnObjectsUnrelated(ends.parentKey, ends.relationshipKey, ends.childKey);
  return CQuvError();
}

CQuvError CQuvObjectDatabase::SelectObjects(const CQuvProperty& criteria, CQuvProperty& result, bool append) {
  if (!append) result.Clear();
  Guard guard(*this);
  if (!m_open) return Failure(kDatabaseNotOpen);
  const CQuvProperty* classKey = nullptr;
  if (!ClassKeyFromObjectKey(criteria, classKey).IsError()) {
    CQuvObjectTable* table = nullptr;
    CQuvError error = GetTable(criteria, table);
    if (error.IsError()) return error;
    CQuvProperty wanted(criteria);
    bool broken = false;
    table->ForEach([&](CQuvObjectTable::Entry& entry) {
      if (broken) return;
      if (!entry.value) {
        broken = true;
        return;
      }
      if (entry.value->Compare(wanted) >= 0) result.AddProperty(entry.key);
    });
    return broken ? Failure(kInternalError) : CQuvError();
  }
  if (append) return CQuvError(QUV_FAILURE);
  if (!m_classTable) return Failure(kInternalError);
  // Every registered class in the class table's order: the class keys first, since selecting may
  // not change the table it walks but the listener could.
  std::vector<CQuvProperty> classKeys;
  m_classTable->ForEach([&](CQuvObjectTable::Entry& entry) { classKeys.push_back(entry.key); });
  CQuvProperty perClass(criteria);
  for (const CQuvProperty& key : classKeys) {
    perClass.AddProperty(key);
    CQuvError error = SelectObjects(perClass, result, true);
    if (error.IsError()) return error;
  }
  return CQuvError();
}

CQuvError CQuvObjectDatabase::SelectObjects(const CQuvProperty& startKey, const CQuvProperty& relationshipKey,
                                            const CQuvProperty& criteria, CQuvProperty& result) {
  result.Clear();
  Guard guard(*this);
  if (!m_open) return Failure(kDatabaseNotOpen);
  CQuvObject* relationship = nullptr;
  CQuvError error = GetRelationshipObject(relationshipKey, relationship);
  if (error.IsError()) return error;
  CString attribute;
  if ((error = quvstore::RelationshipSideAttribute(relationship->m_properties, g_cParentObjectAttributeName, attribute))
          .IsError())
    return error;
  CQuvProperty wanted(criteria);
  return SelectObjects(startKey, attribute, criteria, wanted, result);
}

CQuvError CQuvObjectDatabase::SelectObjects(const CQuvProperty& key, const CString& attributeName,
                                            const CQuvProperty& criteria, CQuvProperty& wanted,
                                            CQuvProperty& result) {
  CQuvObject* object = nullptr;
  CQuvError error = GetObjectA(key, object);
  if (error.IsError()) return error;
  // Links may form a cycle: an object is not visited again below itself. Nothing below changes
  // an object, so the objects themselves tell where the walk has been.
  if (std::find(m_walkPath.begin(), m_walkPath.end(), object) != m_walkPath.end()) return CQuvError();
  // Each object is compared with a copy of the criteria as they stand: the copy an earlier
  // object compared with serves again unless it, or the criteria, changed since.
  if (!wanted.IsIdentical(criteria)) wanted = criteria;
  if (object->Compare(wanted) >= 0) result.AddProperty(key);
  // Read in place: nothing below changes an object, so the list stays as it is while the walk
  // goes down it (and may reach this object again).
  const CQuvProperty* children = std::as_const(object->m_properties).GetPropertyPointer(attributeName);
  if (!children) return CQuvError();
  if (children->GetType() != QUV_PROPERTY_TYPE_PROPERTY_LIST) return Failure(kInternalError);
  m_walkPath.push_back(object);
  for (unsigned i = 0; i < children->GetCount() && !error.IsError(); ++i)
    error = SelectObjects(*QuvPropertyInternals::ChildForReading(*children, i), attributeName, criteria, wanted, result);
  m_walkPath.pop_back();
  return error;
}

CQuvError CQuvObjectDatabase::GetRelatedKeys(const CQuvProperty& key, const CQuvProperty& relationshipKey,
                                             const CString& sideAttribute, CQuvProperty& related) {
  related.Clear();
  Guard guard(*this);
  CQuvObject* object = nullptr;
  CQuvError error = GetObjectA(key, object);
  if (error.IsError()) return error;
  CQuvObject* relationship = nullptr;
  if ((error = GetRelationshipObject(relationshipKey, relationship)).IsError()) return error;
  CString attribute;
  if ((error = quvstore::RelationshipSideAttribute(relationship->m_properties, sideAttribute, attribute)).IsError())
    return error;
  object->m_properties.GetProperty(attribute, related);
  return CQuvError();
}

template <class Visit>
CQuvError CQuvObjectDatabase::VisitRelatedKeys(const CQuvObject& object, const CQuvProperty& relationshipKey,
                                               const CString& sideAttribute, Visit&& visit) {
  CQuvError error;
  CQuvObject* relationship = nullptr;
  RememberedRecord* remembered = nullptr;
  if ((error = GetRelationshipObject(relationshipKey, relationship, nullptr, &remembered)).IsError()) return error;
  // The side asked for by its usual name is the one of the two names remembered.
  const CString* name = nullptr;
  const CString* parentSide = nullptr;
  const CString* childSide = nullptr;
  const bool usual = &sideAttribute == &g_cParentObjectAttributeName || &sideAttribute == &g_cChildObjectAttributeName;
  if (usual && RelationshipSides(*relationship, remembered, parentSide, childSide)) {
    name = &sideAttribute == &g_cParentObjectAttributeName ? parentSide : childSide;
  } else {
    const CQuvProperty& record = relationship->m_properties;
    const CQuvProperty* side = record.GetPropertyPointer(sideAttribute);
    if (!side || side->GetType() != QUV_PROPERTY_TYPE_STRING) {
      CString unused;
      return quvstore::RelationshipSideAttribute(record, sideAttribute, unused);
    }
    name = &side->GetStringRef();
  }
  const CQuvProperty* list = std::as_const(object.m_properties).GetPropertyPointer(*name);
  if (!list || list->GetType() != QUV_PROPERTY_TYPE_PROPERTY_LIST) return CQuvError();
  // visit leaves this object's links as they are, so the count stands.
  for (unsigned i = 0, count = list->GetCount(); i < count; ++i) visit(*QuvPropertyInternals::ChildForReading(*list, i));
  return CQuvError();
}

CQuvError CQuvObjectDatabase::ForEachRelatedKey(const CQuvProperty& properties, const CQuvProperty& relationshipKey,
                                                const CString& sideAttribute,
                                                const std::function<void(const CQuvProperty&)>& visit) {
  Guard guard(*this);
  CQuvObject* object = nullptr;
  if (CQuvError error = FindHolder(properties, object); error.IsError()) return error;
  return VisitRelatedKeys(*object, relationshipKey, sideAttribute, visit);
}

CQuvError CQuvObjectDatabase::FindHolder(const CQuvObject& object, const CQuvObject*& holder) {
  holder = nullptr;
  if (IsStoredUnderItsKey(object)) {
    holder = &object;
    return CQuvError();
  }
  if (IsUnstoredUnderItsKey(object)) return CQuvError(QUV_NOT_FOUND);
  CQuvObject* found = nullptr;
  CQuvError error = FindHolder(object.m_properties, found);
  holder = found;
  return error;
}

CQuvError CQuvObjectDatabase::ForEachRelatedKey(const CQuvObject& object, const CQuvProperty& relationshipKey,
                                                const CString& sideAttribute,
                                                const std::function<void(const CQuvProperty&)>& visit) {
  Guard guard(*this);
  const CQuvObject* holder = nullptr;
  if (CQuvError error = FindHolder(object, holder); error.IsError()) return error;
  return VisitRelatedKeys(*holder, relationshipKey, sideAttribute, visit);
}

bool CQuvObjectDatabase::IsBeingInserted(const CQuvObject& object) {
  Guard guard(*this);
  // The object being made has no table entry yet, so it is not one stored under its key.
  return IsUnstoredUnderItsKey(object);
}

CQuvError CQuvObjectDatabase::ForEachRelatedObject(const CQuvObject& object, const CQuvProperty& relationshipKey,
                                                   const CString& sideAttribute,
                                                   const std::function<void(const CQuvProperty&, CQuvObject*)>& visit) {
  Guard guard(*this);
  const CQuvObject* holder = nullptr;
  if (CQuvError error = FindHolder(object, holder); error.IsError()) return error;
  return VisitRelatedKeys(*holder, relationshipKey, sideAttribute, [&](const CQuvProperty& key) {
    CQuvObject* related = nullptr;
    if (GetObjectA(key, related).IsError()) related = nullptr;
    visit(key, related);
  });
}

CQuvError CQuvObjectDatabase::FindHolder(const CQuvProperty& properties, CQuvObject*& object) {
  object = nullptr;
  switch (FindInPlace(properties, object)) {
    case InPlace::kFound:
      return object ? CQuvError() : Failure(kInternalError);
    case InPlace::kMissing:
      return CQuvError(QUV_NOT_FOUND);
    case InPlace::kUndecided:
      break;
  }
  // What the parts in place do not decide, the built key does, with its own answers.
  CQuvProperty key;
  if (CQuvError error = CleanObjectKey(properties, key); error.IsError()) return error;
  return GetObjectA(key, object);
}

CQuvError CQuvObjectDatabase::SelectRelationshipKeys(CQuvProperty& keys) {
  CQuvProperty criteria;
  criteria.AddProperty(CQuvProperty(g_cClassName, g_cCQuvRelationship));
  return SelectObjects(criteria, keys, false);
}
