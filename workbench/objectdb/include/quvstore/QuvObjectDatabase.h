// The workbench's in-memory object database, one per process: one hash table of objects per
// registered class, class records, threads and relationships as objects of their own, keys made
// from each class's key attributes, links between objects, object locks, one listener that hears
// every change, and the dump of the whole database as property text.
//
// Every operation takes the database lock, which is re-entrant per thread, so operations may call
// each other and the listener may call back into the database on the same thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "quvstore/QuvClass.h"
#include "quvstore/QuvObject.h"
#include "quvstore/QuvProperty.h"
#include "quvstore/QuvSheetInterface.h"

// Names of the database's parameters and of properties it keeps or that its users share.
extern const CString g_cClassTable;                               // "Class Table"
extern const CString g_cThreadTable;                              // "Thread Table"
extern const CString g_cRelationshipTable;                        // "Relationship Table"
extern const CString g_cThreadPropertySheetImplementationModule;  // "Thread Property Sheet Implementation Module"
extern const CString g_cThreadPropertySheetClassName;             // "Thread Property Sheet Class Name"
extern const CString
    g_cRelationshipPropertySheetImplementationModule;        // "Relationship Property Sheet Implementation Module"
extern const CString g_cRelationshipPropertySheetClassName;  // "Relationship Property Sheet Class Name"
extern const CString g_cCQuvThread;                          // "CQuvThread"
extern const CString g_cProcessID;                           // "Process ID"
extern const CString g_cThreadID;                            // "Thread ID"
extern const CString g_cCQuvRelationship;                    // "CQuvRelationship"
extern const CString g_cRelationshipName;                    // "Relationship Name"
extern const CString g_cParentObjectAttributeName;           // "Parent Object Attribute Name"
extern const CString g_cChildObjectAttributeName;            // "Child Object Attribute Name"
extern const CString g_cObjectProperties;                    // "Object Properties"
extern const CString g_cRelationshipObjectKey;               // "Relationship Object Key"
extern const CString g_cParentObjectKey;                     // "Parent Object Key"
extern const CString g_cDisplayBold;                         // "Display Bold"
extern const CString g_cModified;                            // "Modified"
extern const CString g_cRepresentsFile;                      // "Represents File"
extern const CString g_cFileExtension;                       // "File Extension"
extern const CString g_cFileType;                            // "File Type"
extern const CString g_cIsReadOnly;                          // "Is Read-Only"

// Hears every change of the database's contents. Called after the change, inside the database
// lock, on the thread that made it; the keys are clean keys that live only during the call. A
// listener must not wait for another thread that itself calls the database.
class CQuvObjectDatabaseListener {
 public:
  CQuvObjectDatabaseListener() = default;
  CQuvObjectDatabaseListener(const CQuvObjectDatabaseListener&) = default;
  CQuvObjectDatabaseListener& operator=(const CQuvObjectDatabaseListener&) = default;
  virtual ~CQuvObjectDatabaseListener() = default;

  virtual void OnObjectInserted(const CQuvProperty& key) = 0;
  virtual void OnObjectDeleted(const CQuvProperty& key) = 0;
  virtual void OnObjectChanged(const CQuvProperty& key) = 0;
  virtual void OnObjectsRelated(const CQuvProperty& parentKey, const CQuvProperty& relationshipKey,
                                const CQuvProperty& childKey) = 0;
  virtual void OnObjectsUnrelated(const CQuvProperty& parentKey, const CQuvProperty& relationshipKey,
                                  const CQuvProperty& childKey) = 0;
};

class CQuvObjectTable;
class CQuvTableDirectory;

class CQuvObjectDatabase {
 public:
  // Closed; the new instance becomes the process database.
  CQuvObjectDatabase();
  CQuvObjectDatabase(const CQuvObjectDatabase&) = delete;
  CQuvObjectDatabase& operator=(const CQuvObjectDatabase&) = delete;
  virtual ~CQuvObjectDatabase();

  // ---- opening and registering classes

  // Discards everything, opens the database and registers the built-in thread and relationship
  // classes. A failure leaves the database closed and empty.
  virtual CQuvError Create(const CQuvProperty& parameters, CQuvObjectDatabaseListener* listener);
  // Discards everything and opens the database as a copy of an open one: the same classes,
  // relationships and objects, in the same order, in tables of its own, so that neither database
  // sees what the other does afterwards (the class records, their libraries and pictures, which
  // never change once bound, are shared). The listener hears nothing of the copying. A failure
  // leaves the database closed and empty.
  CQuvError CreateCopyOf(CQuvObjectDatabase& source, CQuvObjectDatabaseListener* listener);
  // Registers a class from its class record, which gains the key attribute "Class" in place.
  CQuvError InsertClass(CQuvProperty& classProperties);
  // The same without changing the record: one that CompleteClassRecord has completed is read in
  // place, any other is registered from a completed copy.
  CQuvError InsertClass(const CQuvProperty& classProperties);
  // Gives the record what registering adds to it, the key attribute "Class", so that a schema kept
  // for the process is registered again and again without a copy.
  static CQuvError CompleteClassRecord(CQuvProperty& classProperties);

  // ---- lookups

  // A copy of the properties of the class record named by the key's "Class"; the object itself
  // need not exist.
  CQuvError GetObjectClassProperties(const CQuvProperty& key, CQuvProperty& classProperties);
  // "Thread" for a registered thread, else "Thread <id>"; never fails.
  CString GetThreadDescription(DWORD threadId);

  // ---- keys

  CQuvError ObjectKeyFromObjectProperties(const CQuvProperty& properties, CQuvProperty& key);
  CQuvError CleanObjectKey(const CQuvProperty& key, CQuvProperty& cleanKey);
  CQuvError ObjectKeyIsValid(const CQuvProperty& key);
  // A copy without name and without the link lists of every registered relationship.
  CQuvError CleanObjectProperties(const CQuvProperty& properties, CQuvProperty& cleanProperties);

  // ---- objects

  CQuvError InsertObject(const CQuvProperty& properties, CQuvProperty& key, bool mergeIfExists, bool lockAfter);
  // The same for properties that the caller gives up: the object is made of them, not of a copy.
  CQuvError InsertObject(CQuvProperty&& properties, CQuvProperty& key, bool mergeIfExists, bool lockAfter);
  CQuvError UpdateObject(const CQuvProperty& key, const CQuvProperty& newProperties, CQuvProperty& newKey, bool merge);
  CQuvError LockObject(const CQuvProperty& key);
  CQuvError UnlockObject(const CQuvProperty& key);
  CQuvError SetObjectModifiedFlag(const CQuvProperty& key, bool modified);
  bool ObjectExists(const CQuvProperty& key);
  CQuvError GetObjectProperties(const CQuvProperty& key, CQuvProperty& properties, CQuvProperty& cleanKey);
  CQuvError GetObjectProperties(const CQuvProperty& key, CQuvProperty& properties);
  // "Unknown" unless the object is found.
  CQuvError GetObjectShortUserDescription(const CQuvProperty& key, CString& text);
  // A new, empty sheet of the class's sheet class; the caller owns it.
  CQuvError GetObjectPropertySheet(const CQuvProperty& key, IQuvObjectPropertySheet*& sheet);

  // ---- relationships and selection

  CQuvError InsertRelationship(const CQuvProperty& relationshipProperties);
  CQuvError RelateObjects(const CQuvProperty& parentKey, const CQuvProperty& relationshipKey,
                          const CQuvProperty& childKey);
  CQuvError UnrelateObjects(const CQuvProperty& parentKey, const CQuvProperty& relationshipKey,
                            const CQuvProperty& childKey);
  // Hands visit each key of the list that the object holding properties (its own, say, or a key)
  // has on the relationship's side attribute, the list a reference's GetParentObjects or
  // GetChildObjects copies out; here it is read in place, under the database lock. visit may
  // change other objects but not this object's links. The object is found from the key
  // attributes in place; one that is not stored answers QUV_NOT_FOUND without a message, so that an
  // object not yet inserted is told cheaply.
  CQuvError ForEachRelatedKey(const CQuvProperty& properties, const CQuvProperty& relationshipKey,
                              const CString& sideAttribute, const std::function<void(const CQuvProperty&)>& visit);
  // The same for an object asking after its own links: the object that its properties find, as
  // above (itself, when it is stored under the key they hold: then without a search).
  CQuvError ForEachRelatedKey(const CQuvObject& object, const CQuvProperty& relationshipKey,
                              const CString& sideAttribute, const std::function<void(const CQuvProperty&)>& visit);
  // Whether the object is the one being inserted, taking its properties before it is stored: it
  // has no links yet, and the calls above answer QUV_NOT_FOUND for it.
  bool IsBeingInserted(const CQuvObject& object);
  // The same, handing visit each key with the object it finds as visit comes to it (null for a
  // key that finds none), so that a caller that goes on to change the object need not look it up
  // again.
  CQuvError ForEachRelatedObject(const CQuvObject& object, const CQuvProperty& relationshipKey,
                                 const CString& sideAttribute,
                                 const std::function<void(const CQuvProperty&, CQuvObject*)>& visit);
  // Keys of the objects of the criteria's class (of every class without "Class") that match.
  CQuvError SelectObjects(const CQuvProperty& criteria, CQuvProperty& result, bool append);
  // Keys of the matching objects from the start object down along the relationship, depth first.
  CQuvError SelectObjects(const CQuvProperty& startKey, const CQuvProperty& relationshipKey,
                          const CQuvProperty& criteria, CQuvProperty& result);

  // ---- deleting

  CQuvError DeleteThisObjectOnly(const CQuvProperty& key);
  CQuvError DeleteChildObjects(const CQuvProperty& key, const CQuvProperty& relationshipKey);
  CQuvError DeleteThisObjectAndChildObjects(const CQuvProperty& key, const CQuvProperty& relationshipKey);

  // ---- threads

  CQuvError RegisterThread(const CQuvProperty& threadProperties);
  CQuvError UnregisterThread();

  // ---- saving, pictures and transactions

  CQuvError Save(const CString& path, bool overwrite);
  CQuvError Get16x16ImageList(CImageList*& images);
  int GetDefault16x16ImageIndex();
  // Not supported: each answers QUV_FAILURE.
  CQuvError BeginTransaction();
  CQuvError EndTransaction();
  CQuvError AbortTransaction();
  CQuvError UndoLastTransaction();

 private:
  friend struct QuvObjectDatabaseTestAccess;
  friend class CQuvObjectReference;
  class Guard;

  void Lock();
  void Unlock();
  CQuvError Close();

  CQuvError GetTable(const CQuvProperty& key, CQuvObjectTable*& table);
  CQuvError GetObjectA(const CQuvProperty& key, CQuvObject*& object, CQuvProperty& cleanKey);
  CQuvError GetObjectA(const CQuvProperty& key, CQuvObject*& object);
  CQuvError GetThreadObject(const CQuvProperty& threadKey, CQuvObject*& object);
  CQuvError GetClassObject(const CQuvProperty& key, CQuvClass*& classRecord);
  // The class record's own properties, read in place.
  CQuvError GetClassRecordProperties(const CQuvProperty& key, const CQuvProperty*& classProperties);
  // The table of the class that a key's "Class" child names, or null; the last one found is kept
  // at hand, as look-ups come in runs of one class.
  CQuvObjectTable* FindClassTable(const CQuvProperty& classKey);
  // The key's "Class" child, read in place.
  CQuvError ClassKeyFromObjectKey(const CQuvProperty& key, const CQuvProperty*& classKey);
  // An object key that is not built: the properties its parts come from, for looking the object
  // up without copying them.
  struct KeyParts;
  CQuvError CollectKeyParts(const CQuvProperty& properties, KeyParts& parts);
  // Reads the key attributes of a class's record into its table, for CollectKeyParts.
  static void ReadKeyAttributes(const CQuvProperty& classProperties, CQuvObjectTable& table);
  // The object slot of the table's entry of the key made of parts (whose names the caller has made
  // sure differ when case is ignored), or null when there is no such entry. When the stored key is
  // what KeyFromParts(parts) would build (its names spelled alike too), exactKey is set to it.
  CQuvObject* const* FindEntry(const CQuvObjectTable& table, const KeyParts& parts,
                               const CQuvProperty** exactKey = nullptr) const;
  // Finds the object of key from the key's parts in place. Found: the object, or null for an
  // entry without one. Missing: the key is plain and no object has it. Undecided: the key is
  // not plain or does not reach a table; the built key decides.
  enum class InPlace { kFound, kMissing, kUndecided };
  InPlace FindInPlace(const CQuvProperty& key, CQuvObject*& object);
  // The stored key of the object when key holds that key's very list (a key this database handed
  // out, unchanged since), with its object; else null.
  const CQuvProperty* StoredKeyOf(const CQuvProperty& key, CQuvObject*& object) const;
  // The same, leaving the key's parts in parts (complete unless undecided), and the stored key in
  // exactKey when it is the one the parts build (FindEntry).
  InPlace FindInPlace(const CQuvProperty& key, CQuvObject*& object, KeyParts& parts,
                      const CQuvProperty** exactKey = nullptr);
  // The clean key made of the parts.
  CQuvProperty KeyFromParts(const KeyParts& parts);
  // ObjectKeyFromObjectProperties under the lock, with the table of the properties' class where the
  // caller found it already (null: looked for here).
  // heldPlainly, where asked, tells that HoldsKeyPlainly of the properties and the key answers true,
  // and from the table's key attributes alone, by the way the key was made (HeldPlainlyAsMade).
  CQuvError KeyOfProperties(const CQuvProperty& properties, const CQuvObjectTable* table, CQuvProperty& key,
                            bool* heldPlainly = nullptr);
  static bool HeldPlainlyAsMade(const KeyParts& parts);
  // Whether the parts are plain, so that they find an object in place: each part named, no two
  // names alike when case is ignored, and a "Class" part whose case counts (classPart).
  static bool ArePlain(const KeyParts& parts, const CQuvProperty*& classPart);
  // Whether the object is stored in this database under the key its properties hold.
  bool IsStoredUnderItsKey(const CQuvObject& object);
  // Whether the object is the one being made to be stored, and its properties still hold the key it
  // will be stored under: no object has that key yet.
  bool IsUnstoredUnderItsKey(const CQuvObject& object);
  // Whether the properties hold stored, a key of the table, so that FindInPlace takes plain parts
  // of them that match it; false where that is not so or not told. byAttributes is set where the
  // table's key attributes alone told it, without the class record.
  bool HoldsKeyPlainly(const CQuvProperty& properties, const CQuvObjectTable& table, const CQuvProperty& stored,
                       bool* byAttributes = nullptr);
  // HoldsKeyPlainly of the object's properties and its key (stored or being stored), answered from
  // what the object keeps of the last time it was asked where that still stands (CQuvObject).
  bool HoldsObjectKey(const CQuvObject& object, const CQuvObjectTable& table, const CQuvProperty& key);
  // The object that properties find for ForEachRelatedKey, or its answer.
  CQuvError FindHolder(const CQuvProperty& properties, CQuvObject*& object);
  // The same for an object asking after its own links: itself when it is stored under its key.
  CQuvError FindHolder(const CQuvObject& object, const CQuvObject*& holder);
  // The walk of ForEachRelatedKey over the stored object's list, with each caller's visit inline:
  // a container's marking walks it at every change of an entry.
  template <class Visit>
  CQuvError VisitRelatedKeys(const CQuvObject& object, const CQuvProperty& relationshipKey,
                             const CString& sideAttribute, Visit&& visit);
  static CQuvError NotFound(const CQuvProperty& key);
  static CQuvProperty ThreadKeyFromThreadId(DWORD threadId);

  // Binds the class of the record (whose key attributes are complete) for the class's table: the
  // table takes the record and the references to its libraries. A record bound before from
  // identical properties, into an image list that stood as this one stands, is shared. Failures
  // come as InsertClass answers them.
  CQuvError BindClassRecord(const CQuvProperty& classProperties, CQuvObjectTable& table);
  // InsertClass for a record that holds the key attribute "Class".
  CQuvError RegisterClass(const CQuvProperty& classProperties);
  // What CleanObjectProperties takes out of its copy, taken out of properties themselves.
  void StripObjectProperties(CQuvProperty& properties) const;
  // Stores a new object of the table's class under key (whose hash is given) and answers it; the
  // object takes the clean properties over. heldPlainly tells that they hold the key plainly, by
  // the way the key was made of them (KeyOfProperties).
  CQuvError InsertNewObject(CQuvObjectTable& table, const CQuvProperty& key, unsigned hash, bool heldPlainly,
                            CQuvProperty& cleanProperties, CQuvObject*& inserted);
  CQuvError MoveObjectToNewKey(const CQuvProperty& oldKey, const CQuvProperty& newProperties, CQuvProperty& newKey);
  // The walk below key; wanted is the copy of criteria that the objects compare with.
  CQuvError SelectObjects(const CQuvProperty& key, const CString& attributeName, const CQuvProperty& criteria,
                          CQuvProperty& wanted, CQuvProperty& result);
  CQuvError SelectRelationshipKeys(CQuvProperty& keys);
  // The object's list of the relationship's side attribute (Null when it has none), copied alone:
  // an object linked to thousands is not copied whole to read one list.
  CQuvError GetRelatedKeys(const CQuvProperty& key, const CQuvProperty& relationshipKey, const CString& sideAttribute,
                           CQuvProperty& related);
  struct CopiedEntries;
  // CreateCopyOf's copy of a property that shares no list with the source database.
  static bool Unshared(const CQuvProperty& property, const CopiedEntries& copied, CQuvProperty& copy);
  struct RememberedRecord;
  // GetObjectA for a relationship record (with its clean key when asked). The records of the keys
  // asked for last are remembered: links name the same few relationships, by the same keys.
  CQuvError GetRelationshipObject(const CQuvProperty& key, CQuvObject*& record, CQuvProperty* cleanKey = nullptr,
                                  RememberedRecord** remembered = nullptr);
  // The relationship record's parent and child attribute names, read once per remembered record
  // while its properties stay as they were; false when either is missing or not a String.
  static bool RelationshipSides(const CQuvObject& record, RememberedRecord* remembered, const CString*& parentSide,
                                const CString*& childSide);
  struct LinkEnds;
  CQuvError FindLinkEnds(const CQuvProperty& parentKey, const CQuvProperty& relationshipKey,
                         const CQuvProperty& childKey, LinkEnds& ends);
  CQuvError DeleteObjectWithoutCheckingRelationships(const CQuvProperty& key);

  bool m_open = false;
  // The database's own among those alive: its tables claim the lists of their keys with it.
  const std::uint32_t m_number;
  // Entered once per owner; the owner and the depth make the lock re-entrant.
  std::mutex m_criticalSection;
  std::atomic<DWORD> m_lockOwner{0};
  int m_lockDepth = 0;
  std::unique_ptr<CQuvTableDirectory> m_tables;
  // The few class tables, relationship records and folded key parts found last (QuvSmallCache.h),
  // for runs of look-ups of the same few: what each holds and what makes it forget, where the
  // database's sources define them (QuvDatabaseGuard.h).
  struct FoundClassTable;
  struct FoldedPart;
  struct Caches;
  std::unique_ptr<Caches> m_caches;
  // Forgets the class tables found; whenever a class comes or goes.
  void ForgetClassTables();
  CQuvObjectTable* m_classTable = nullptr;
  CQuvObjectTable* m_threadTable = nullptr;
  CQuvObjectTable* m_relationshipTable = nullptr;
  CQuvStringList m_relationshipAttributeNames;
  CQuvObjectDatabaseListener* m_listener = nullptr;
  CImageList m_images;
  std::atomic<int> m_defaultImageIndex{-1};
  // The objects whose walk, and the clean keys of those whose subtree's deletion, is under way on
  // the lock's owner, so that links that form a cycle end the recursion.
  std::vector<const CQuvObject*> m_walkPath;
  std::vector<CQuvProperty> m_deletePath;
  // The object being made by InsertNewObject while it takes its properties: its key, whose table
  // held no entry of it when it was made and held that many entries then.
  struct UnstoredObject {
    const CQuvObject* object;
    const CQuvProperty* key;
    const CQuvObjectTable* table;
    std::size_t entries;
  };
  const UnstoredObject* m_unstored = nullptr;
};

// The process database: the most recently constructed one still alive, or null.
CQuvObjectDatabase* QuvGetObjectDatabase();

// The "Class" value of a key or property list when it is a String, else "".
CString QuvClassNameFromProperties(const CQuvProperty& properties);
// CleanObjectKey of the process database (QUV_FAILURE "Database not open." when there is none).
CQuvError QuvCleanObjectKey(const CQuvProperty& key, CQuvProperty& cleanKey);
// QUV_ANSWER_YES when the two clean keys are equal, else QUV_SKIPPED.
CQuvError QuvCompareCleanObjectKeys(const CQuvProperty& keyA, const CQuvProperty& keyB);
// Both keys cleaned through the process database, then compared.
CQuvError QuvCompareObjectKeys(const CQuvProperty& keyA, const CQuvProperty& keyB);

// Declared for translating property names; nothing in the system fills or reads them.
class CQuvPropertyNameLanguageMapItem {
 public:
  CQuvPropertyNameLanguageMapItem() = default;
  CQuvPropertyNameLanguageMapItem(const CQuvPropertyNameLanguageMapItem&) = default;
  CQuvPropertyNameLanguageMapItem& operator=(const CQuvPropertyNameLanguageMapItem&) = default;
  ~CQuvPropertyNameLanguageMapItem() = default;
  DWORD m_language = 0;
  CString m_name;
};

class CQuvPropertyNameLanguageMap {
 public:
  CQuvPropertyNameLanguageMap() = default;
  CQuvPropertyNameLanguageMap(const CQuvPropertyNameLanguageMap&) = default;
  CQuvPropertyNameLanguageMap& operator=(const CQuvPropertyNameLanguageMap&) = default;
  ~CQuvPropertyNameLanguageMap() = default;
  CString m_propertyName;
  DWORD m_language = 0;
  CString m_translation;
};

// Has no effect.
void QuvDeclarePropertyNameLanguageMapping(const CString& propertyName, DWORD language, UINT stringId,
                                           const CString& moduleName);
