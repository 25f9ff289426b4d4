// The objects that the object database stores: a property list and the identifier of the thread
// that holds the object's lock, with the virtual operations through which the database reads and
// changes it. Every class that a class record can bind carries the static block of
// QUV_DECLARE_OBJECT_STATICS: a factory, a bitmap loader and the getters of its three tree pictures.
#pragma once

#include <memory>
#include <new>
#include <optional>

#include "quvstore/QuvBitmap.h"
#include "quvstore/QuvProperty.h"
#include "quvstore/QuvWin32.h"

// Declares the static block of class C inside its body.
#define QUV_DECLARE_OBJECT_STATICS(C)                           \
 public:                                                        \
  static C* CreateInstance();                                   \
  static CQuvError LoadBitmapA(UINT bitmapId, CBitmap& bitmap); \
  static CQuvError GetNormal16x16Bitmap(CBitmap& bitmap);       \
  static CQuvError GetOpen16x16Bitmap(CBitmap& bitmap);         \
  static CQuvError GetSelected16x16Bitmap(CBitmap& bitmap);

// Defines the static block of class C with the bitmap ids of its normal, open and selected
// pictures.
#define QUV_IMPLEMENT_OBJECT_STATICS(C, normalId, openId, selectedId)                                            \
  C* C::CreateInstance() { return new (std::nothrow) C; }                                                        \
  CQuvError C::LoadBitmapA(UINT bitmapId, CBitmap& bitmap) { return QuvLoadBitmapResource(bitmapId, bitmap); }   \
  CQuvError C::GetNormal16x16Bitmap(CBitmap& bitmap) { return QuvPictureResult(LoadBitmapA(normalId, bitmap)); } \
  CQuvError C::GetOpen16x16Bitmap(CBitmap& bitmap) { return QuvPictureResult(LoadBitmapA(openId, bitmap)); }     \
  CQuvError C::GetSelected16x16Bitmap(CBitmap& bitmap) { return QuvPictureResult(LoadBitmapA(selectedId, bitmap)); }

// A picture getter's answer: a failure that carries the success code becomes QUV_FAILURE.
CQuvError QuvPictureResult(const CQuvError& loaded);

class CQuvObjectDatabase;

class CQuvObject {
  QUV_DECLARE_OBJECT_STATICS(CQuvObject)

 public:
  // A database holds hundreds of thousands of objects, made and dropped together: they come from
  // the pool of the property nodes, in classes of their size, rather than from the allocator.
  static void* operator new(std::size_t size);
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* object, std::size_t size) noexcept;
  // For a constructor that fails in a new-expression that does not throw.
  static void operator delete(void* object, const std::nothrow_t&) noexcept;

  // Unnamed Null properties, unlocked.
  CQuvObject();
  // Copies the properties deeply and the lock owner as it is.
  CQuvObject(const CQuvObject& other);
  CQuvObject& operator=(const CQuvObject& other) = delete;
  virtual ~CQuvObject();

  // Destroys the object (the caller's pointer is then invalid) unless another thread holds its
  // lock.
  virtual CQuvError Delete();
  // The changes of the properties. Each checks the object's lock (and that what a merge hands in
  // is a property list), then hands the change to OnChange, the one hook through which a class
  // adds to what every change does: none can be passed by.
  //
  // The properties become a deep copy of the argument, whatever its type.
  CQuvError SetProperties(CQuvProperty& properties);
  // The argument must be a property list; merged into the properties.
  CQuvError MergeProperties(CQuvProperty& properties);
  // SetProperties and MergeProperties for properties that the caller gives up (the database's own
  // copy of what it was handed, the links it makes): their parts may be moved in rather than
  // copied, and the argument is left empty.
  CQuvError SetTakenProperties(CQuvProperty& properties);
  CQuvError MergeTakenProperties(CQuvProperty& properties);
  // MergeTakenProperties of the link that relating the object makes: {attribute = PropertyList
  // [key]}, and "Modified" = 1 with markModified. The link goes into the properties in place,
  // without that list being built and taken apart again: an import relates objects by the hundred
  // thousand.
  CQuvError MergeTakenLink(const CString& attribute, std::unique_ptr<CQuvProperty> key, bool markModified);
  // MergeTakenProperties of {"Modified" = 1}, as the containers of a changed object are marked.
  // Merging the mark into properties that hold it changes nothing: the change then stops there,
  // unless the class's hook passes the mark on.
  CQuvError MarkModified();
  virtual CQuvError UnmergeProperties(CQuvProperty& properties);
  // A deep copy of the properties; no lock check.
  virtual CQuvError GetProperties(CQuvProperty& properties);
  // 0 when the properties match the criteria, -1 when not; no lock check.
  virtual int Compare(CQuvProperty& criteria);
  // The property text of the properties; object classes answer a short name of their own.
  virtual CString GetShortUserDescription();

  // Succeeds when the object is unlocked or locked by the calling thread; otherwise QUV_FAILURE
  // "Object is locked by <the owner's description>". Asked at every change and link, mostly of
  // objects nobody locked.
  CQuvError CheckObjectLock() { return m_lockOwner == 0 ? CQuvError() : CheckLockOwner(); }
  // Whether the properties hold "Modified" = 1, as marking the object leaves them; no lock check.
  // The answer is remembered while the properties hold the same list: the containers of an entry
  // are asked at every change of the entry, and most are marked already.
  bool IsMarkedModified() const;
  // The database whose table holds the object; for one that none holds (a loose copy, or one
  // still being made) the process database. A class that asks after the object's links asks the
  // database that holds it, whichever was made last.
  CQuvObjectDatabase* Database() const;
  // One Unlock ends any number of Lock calls of the owner.
  CQuvError Lock();
  CQuvError Unlock();

 protected:
  // One change, as the change methods hand it to OnChange.
  class Change {
   public:
    // Properties set or merged (a link and the mark are merges too), copied or taken.
    bool Merges() const { return m_merge; }
    bool Takes() const { return m_taken; }
    // MergeTakenLink's link, merged in place; else the properties of the change.
    bool IsLink() const { return m_attribute != nullptr && m_properties == nullptr; }
    // MarkModified's: the properties are {"Modified" = 1}.
    bool IsMark() const { return m_mark; }
    // The properties of a change that is no link, which the hook may change before it is made. A
    // mark's are made when first asked for: a mark that finds the object marked needs none.
    CQuvProperty& Properties() { return m_properties ? *m_properties : MarkProperties(); }
    // A link's side attribute, and whether it marks the object modified (which the hook may
    // change before it is made).
    const CString& LinkAttribute() const { return *m_attribute; }
    bool LinkMarksModified() const { return m_markModified; }
    void SetLinkMarksModified(bool mark) { m_markModified = mark; }

   private:
    friend class CQuvObject;
    Change(CQuvProperty* properties, bool merge, bool taken, bool mark = false)
        : m_properties(properties), m_merge(merge), m_taken(taken), m_mark(mark) {}
    Change(const CString& attribute, std::unique_ptr<CQuvProperty> key, bool markModified)
        : m_attribute(&attribute), m_key(std::move(key)), m_merge(true), m_taken(true), m_markModified(markModified) {}
    CQuvProperty& MarkProperties();

    CQuvProperty* m_properties = nullptr;
    const CString* m_attribute = nullptr;
    std::unique_ptr<CQuvProperty> m_key;
    // A link or the mark made the list of properties it stands for.
    std::optional<CQuvProperty> m_made;
    bool m_merge, m_taken, m_mark = false, m_markModified = false;
  };
  // The hook of every change, the lock checked: makes the change (StoreChange) and what the
  // class adds to it. A class that overrides it calls StoreChange for the change itself.
  virtual CQuvError OnChange(Change& change);
  // The change made as CQuvObject makes it: properties merged in or put in place of them, copied
  // or taken (and then left empty), or the link merged in place.
  CQuvError StoreChange(Change& change);
  // A link made the list of properties it stands for, {attribute = PropertyList [key]} (with
  // "Modified" = 1 where it marks), for a hook that reads a change as properties.
  static void LinkAsProperties(Change& change);

  // The database reads single properties here in place rather than copying them all.
  friend class CQuvObjectDatabase;
  CQuvProperty m_properties;
  // The thread holding the lock, 0 when unlocked. Reached only under the database's lock.
  DWORD m_lockOwner = 0;

 private:
  // CheckObjectLock of an object that a thread locked.
  CQuvError CheckLockOwner() const;
  // What each change method does with its change: the checks, then the hook.
  CQuvError Apply(Change&& change);
  // StoreChange of a change that is no mark of a marked object.
  CQuvError StoreUnstopped(Change& change);
  class FindingsKept;

  // The database's table entry of this object, set as it is stored (the object lives no longer
  // than its entry): an object asking after its own links is then told apart without a search.
  const void* m_storedEntry = nullptr;
  // What was last found of the properties: that they hold the key (whose list is m_foundKeyList)
  // under which the database stores or is storing the object, and that they hold "Modified" = 1.
  // Their list is held, so that it cannot change in place; the findings stand while the properties
  // hold that very list. An object marked or related by the thousand is asked both at every
  // marking, and most of its changes (a link, its "Modified") keep what they do not touch
  // (FindingsKept). Never copied.
  mutable CQuvListHold m_foundList;
  mutable const void* m_foundKeyList = nullptr;
  mutable bool m_foundModified = false;
  // Whether the findings speak of the properties as they stand.
  bool FindingsStand() const { return m_foundList.IsHeldBy(m_properties); }
  // Whether "Modified" = 1 was found in the properties as they stand.
  bool MarkFound() const { return m_foundModified && FindingsStand(); }
  void ForgetFindings() const;
  // Holds the list of properties (the object's own, or those it is about to take) for a finding
  // about to be made of them, forgetting those of another list; false where it cannot be held.
  bool HoldForFinding(const CQuvProperty& properties) const;
  // The key finding, for the database: whether it stands for the key whose list is keyList; that
  // properties hold that key; and forgetting it, while "Modified" = 1 found stays.
  bool IsKeyFound(const void* keyList) const { return keyList && m_foundKeyList == keyList && FindingsStand(); }
  void NoteKeyFound(const CQuvProperty& properties, const void* keyList) const;
  void ForgetKeyFound() const;
};

// The built-in class of the threads registered with the database.
class CQuvThread : public CQuvObject {
  QUV_DECLARE_OBJECT_STATICS(CQuvThread)

 public:
  CQuvThread();
  CQuvThread(const CQuvThread& other);
  CQuvThread& operator=(const CQuvThread& other);
  ~CQuvThread() override;
  // Always "Thread".
  CString GetShortUserDescription() override;
};

// The built-in class of the relationship records that link objects.
class CQuvRelationship : public CQuvObject {
  QUV_DECLARE_OBJECT_STATICS(CQuvRelationship)

 public:
  CQuvRelationship();
  CQuvRelationship(const CQuvRelationship& other);
  CQuvRelationship& operator=(const CQuvRelationship& other);
  ~CQuvRelationship() override;
  // The "Parent Object Attribute Name" when it is a String ("Contains"), else "Unknown".
  CString GetShortUserDescription() override;
};
