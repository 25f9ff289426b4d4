// A handle on one object of an object database: it holds the object's key (or any property list
// the key can be made from) and forwards every operation to the database, taking over the clean or
// new key that the database hands back. A reference made with a database works on that one; one
// made without works on the process database (QuvGetObjectDatabase) as each operation finds it.
#pragma once

#include "quvstore/QuvObjectDatabase.h"

class CQuvObjectReference {
 public:
  CQuvObjectReference();
  explicit CQuvObjectReference(const CQuvProperty& key);
  // Takes the key over instead of copying it.
  explicit CQuvObjectReference(CQuvProperty&& key);
  // The same, on the database given (null: the process database).
  explicit CQuvObjectReference(CQuvObjectDatabase* database);
  CQuvObjectReference(CQuvObjectDatabase* database, const CQuvProperty& key);
  CQuvObjectReference(CQuvObjectDatabase* database, CQuvProperty&& key);
  // A copy works on the database of the original.
  CQuvObjectReference(const CQuvObjectReference& other);
  CQuvObjectReference& operator=(const CQuvObjectReference& other);
  ~CQuvObjectReference();

  CQuvError Create(const CQuvProperty& properties, bool mergeIfExists, bool lockAfter);
  // The same for properties that the caller gives up: the object is made of them, not of a copy.
  CQuvError Create(CQuvProperty&& properties, bool mergeIfExists, bool lockAfter);
  CQuvError Attach(const CQuvProperty& key);
  // The held key, cleaned on first use when the database can clean it.
  CQuvProperty& GetObjectKey();

  CQuvError DeleteThisObjectOnly();
  CQuvError DeleteChildObjects(const CQuvProperty& relationshipKey);
  CQuvError DeleteThisObjectAndChildObjects(const CQuvProperty& relationshipKey);
  CQuvError Lock();
  CQuvError Unlock();
  CQuvError Update(const CQuvProperty& newProperties, bool merge);
  CQuvError SetModifiedFlag(bool modified);
  bool ObjectExists();

  CQuvError GetProperties(CQuvProperty& properties);
  CQuvError GetCleanProperties(CQuvProperty& properties);
  CQuvError GetClassProperties(CQuvProperty& classProperties);
  CQuvError GetShortUserDescription(CString& text);
  // "Unknown" when the object cannot be found.
  CString GetShortUserDescription();
  int GetDefault16x16ImageIndex();

  CQuvError AddChild(const CQuvProperty& childKey, const CQuvProperty& relationshipKey);
  CQuvError RemoveChild(const CQuvProperty& childKey, const CQuvProperty& relationshipKey);
  CQuvError AddParent(const CQuvProperty& parentKey, const CQuvProperty& relationshipKey);
  // The object's list of child (parent) keys for the relationship; Null when it has none.
  CQuvError GetChildObjects(const CQuvProperty& relationshipKey, CQuvProperty& children);
  CQuvError GetParentObjects(const CQuvProperty& relationshipKey, CQuvProperty& parents);
  // The entry of the class record's "Relationships" for the relationship.
  CQuvError GetChildClasses(const CQuvProperty& relationshipKey, CQuvProperty& classes);
  // The child classes of all of the class's relationships.
  CQuvError GetChildClasses(CQuvProperty& classes);

  // Shows the class's property sheet modally; on OK the reference takes over the sheet's
  // properties, since the user may have changed the key attributes.
  // Creates the sheet of the object's class, fills it and shows it modally on the GUI thread
  // (from any thread); OK takes over the new properties (the key may have changed), any other
  // end answers QUV_CANCELLED "User cancelled operation.".
  CQuvError ShowPropertySheet(bool readOnly);

 private:
  // Holds the key that an insert answered, unless the insert failed.
  CQuvError Created(const CQuvError& inserted, CQuvProperty& key);
  CQuvError ShowPropertySheetHere(bool readOnly);
  CQuvError GetRelatedObjects(const CQuvProperty& relationshipKey, const CString& sideAttribute, CQuvProperty& related);
  CQuvError GetRelationshipsList(CQuvProperty*& relationships, CQuvProperty& classProperties);

  // The database given, or the process database.
  CQuvObjectDatabase* Database() const { return m_database ? m_database : QuvGetObjectDatabase(); }

  CQuvObjectDatabase* m_database = nullptr;
  CQuvProperty m_key;
  bool m_clean = false;
};
