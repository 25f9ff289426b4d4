// The one value type of the workbench: a named, typed value that is a single value, a list of
// single values of one kind, or a list of further properties kept sorted by name.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <variant>
#include <vector>

#include "quvutil/QuvError.h"
#include "quvutil/QuvLists.h"

class CQuvXmlParser;
class CQuvProperty;
struct QuvPropertyInternals;

// Type codes; 0 to 5 are the simple types, 6 to 10 the simple lists, 11 the only nested type.
inline constexpr DWORD QUV_PROPERTY_TYPE_NULL = 0;
inline constexpr DWORD QUV_PROPERTY_TYPE_STRING = 1;
inline constexpr DWORD QUV_PROPERTY_TYPE_UINT32 = 2;
inline constexpr DWORD QUV_PROPERTY_TYPE_INT32 = 3;
inline constexpr DWORD QUV_PROPERTY_TYPE_DOUBLE = 4;
inline constexpr DWORD QUV_PROPERTY_TYPE_TIME = 5;
inline constexpr DWORD QUV_PROPERTY_TYPE_STRING_LIST = 6;
inline constexpr DWORD QUV_PROPERTY_TYPE_UINT32_LIST = 7;
inline constexpr DWORD QUV_PROPERTY_TYPE_INT32_LIST = 8;
inline constexpr DWORD QUV_PROPERTY_TYPE_DOUBLE_LIST = 9;
inline constexpr DWORD QUV_PROPERTY_TYPE_TIME_LIST = 10;
inline constexpr DWORD QUV_PROPERTY_TYPE_PROPERTY_LIST = 11;

// Property text from outside (files, the clipboard, a gallery on the web) may nest property lists
// this deep and no deeper: the reader refuses a list that would open below this depth.
inline constexpr unsigned QUV_PROPERTY_TEXT_MAX_DEPTH = 256;

bool QuvIsValidPropertyType(DWORD type);
bool QuvIsSimplePropertyType(DWORD type);
bool QuvIsSimpleListPropertyType(DWORD type);
// The tag name of the property text; an invalid code answers "Uint32".
CString QuvStringFromPropertyType(DWORD type);
// Case of ASCII letters ignored; no match sets type to String and answers false.
bool QuvPropertyTypeFromString(const CString& name, DWORD& type);
// The text shown to people; an invalid code answers "String".
CString QuvUserStringFromPropertyType(DWORD type);
// Exact comparison with the user texts; no match answers String.
DWORD QuvPropertyTypeFromUserString(const CString& text);

// The children of a property list: owned, sorted by name in unsigned byte order with case
// significant (unnamed ones first, in insertion order), at most one child of any name compared
// without regard to case, and found by name regardless of case. A child renamed through a pointer
// keeps its place, and a long list (whose index of names follows the list's own operations) may
// not find it by either name until the list changes behind it.
//
// Properties copied from one another hold one list between them until one of them changes it
// (then that one takes a copy of its own first): the database hands out copies of its keys and
// records by the hundred thousand, and most are only read. Once a pointer to a child that can be
// written through has gone out, the list is never shared again: a change through that pointer
// would otherwise reach every holder.
class CQuvSortedPropertyListMap {
 public:
  // Lists and properties are made and dropped by the thousand (a list of keys copied out, a
  // record built for one call): their nodes come from a free list of the thread, not from the
  // allocator each time.
  static void* operator new(std::size_t size);
  static void operator delete(void* node, std::size_t size);

  CQuvSortedPropertyListMap();
  CQuvSortedPropertyListMap(const CQuvSortedPropertyListMap& other);
  // A copy with room for that many more children, for a copy about to grow.
  CQuvSortedPropertyListMap(const CQuvSortedPropertyListMap& other, std::size_t room);
  CQuvSortedPropertyListMap& operator=(const CQuvSortedPropertyListMap& other);
  ~CQuvSortedPropertyListMap();

  // Inserts a copy; a named child replaces the child of that name (case ignored).
  void AddProperty(const CQuvProperty& property);
  // Named: removes the child of that name whatever its value. Unnamed: removes the first child
  // equal to it.
  bool RemoveProperty(const CQuvProperty& property);
  // The empty name removes nothing.
  bool RemoveKey(const CString& name);
  // The empty name finds the last unnamed child.
  bool Lookup(const CString& name, CQuvProperty*& child) const;
  // On success copy becomes a deep copy of the child; otherwise copy is left unchanged.
  bool Lookup(const CString& name, CQuvProperty& copy) const;
  void RemoveAll();

  unsigned GetSize() const;
  // The child at a position, null when out of range.
  CQuvProperty* GetAt(unsigned index) const;

 private:
  // The store's own sources work on the list through its parts and the functions below, whose
  // definitions they share in QuvPropertyInternals.h; the libraries built on the store see neither.
  friend class CQuvProperty;
  friend struct QuvPropertyInternals;
  // A slot's hold on its child, shared with the lists copied from this one until one changes it.
  class ChildRef;
  // One child's place in the list.
  struct Slot;
  // The children in order, the first few within the list itself.
  class Slots;
  // The index of a long list's unnamed children by hash, and its indexes as a whole.
  class UnnamedIndex;
  struct Indexes;
  // Hashing and equality of names with case ignored.
  struct FoldedHash;
  struct FoldedEqual;

  // A copy of other, as the copy constructor makes it, into which added is inserted.
  CQuvSortedPropertyListMap(const CQuvSortedPropertyListMap& other, ChildRef added);
  // The children.
  Slots& Children();
  const Slots& Children() const;
  // Takes the hold on child, keeping every invariant.
  void Insert(ChildRef child);
  // Where Insert puts a child of that name once any child it replaces is gone.
  std::size_t InsertPosition(const CString& name) const;
  // Takes the children, in their order, into this list: while their names follow one another as
  // the list keeps them and the list had none, they go straight to its end; any others are
  // inserted one by one.
  void TakeAll(std::unique_ptr<CQuvProperty>* children, std::size_t count);
  void TakeAll(ChildRef* children, std::size_t count);
  template <class Held>
  void TakeAllOf(Held* children, std::size_t count);
  // The slot holding that very child, or null.
  const Slot* SlotOf(const CQuvProperty* child) const;
  void EraseAt(std::size_t position);
  // Position of the child found by folded name, or -1.
  std::ptrdiff_t Find(const CString& name) const;
  // The child at a position, for reading by the property's own operations (GetAt hands out a
  // pointer callers may write through).
  const CQuvProperty& ChildAt(std::size_t position) const;
  // Whether a child is named one of names (case ignored).
  bool HoldsAnyName(const CQuvStringList& names) const;
  // Whether a child without a name equals child (an unnamed property).
  bool ContainsUnnamed(const CQuvProperty& child);
  void RebuildUnnamed();
  // A pointer to a child went out: the child may change without this list knowing.
  void ForgetUnnamed() const;
  void RenumberFrom(std::size_t position);
  void RebuildIndex();
  // A pointer through which a child may be written has gone out.
  void Pin() const;
  bool IsPinned() const;
  // Lets go of one hold on the list, the last dropping it.
  static void Release(const CQuvSortedPropertyListMap* list);
  // The claim of a list as the key of a table's entry (QuvPropertyInternals.h).
  bool KnownHash(unsigned& hash) const;
  bool IsClaimedKey() const;
  static bool KnownHashesDiffer(const CQuvSortedPropertyListMap& a, const CQuvSortedPropertyListMap& b);
  bool ClaimAsKey(std::uint32_t owner, unsigned hash, const void* entry) const;
  void ReleaseKeyClaim() const;
  const void* ClaimedEntry(std::uint32_t owner) const;

  // Where the children's slots live (the Slots made in it): four within the list, a pointer to
  // them and their count and room. Most lists hold a few, and such a list is one allocation.
  static constexpr std::size_t kSlotsBytes = 6 * sizeof(void*);
  alignas(void*) unsigned char m_slots[kSlotsBytes];
  // Short lists are searched directly; a list that grows long gets the indexes and keeps them.
  std::unique_ptr<Indexes> m_indexes;
  // The claimant's number (the high half, never 0 while claimed) and the hash (the low half), and
  // the claimant's entry.
  mutable std::atomic<std::uint64_t> m_keyClaim{0};
  mutable std::atomic<const void*> m_keyEntry{nullptr};
  // How many properties hold this list.
  mutable std::atomic<std::uint32_t> m_holders{1};
  mutable std::atomic<bool> m_pinned{false};
  mutable std::atomic<bool> m_unnamedValid{false};
};

class CQuvProperty {
 public:
  // From the thread's free list, as the lists' own nodes.
  static void* operator new(std::size_t size);
  static void operator delete(void* node, std::size_t size);

  CQuvProperty();
  explicit CQuvProperty(const CString& name);
  CQuvProperty(const CString& name, const CString& value);
  CQuvProperty(const CString& name, CString&& value);
  CQuvProperty(const CString& name, unsigned int value);
  CQuvProperty(const CString& name, int value);
  CQuvProperty(const CString& name, double value);
  CQuvProperty(const CString& name, const CTime& value);
  CQuvProperty(const CQuvProperty& other);
  CQuvProperty(CQuvProperty&& other) noexcept;
  // A property list of that name whose only child is a copy of child.
  CQuvProperty(const CString& name, const CQuvProperty& child);
  ~CQuvProperty();

  CQuvProperty& operator=(const CQuvProperty& other);
  CQuvProperty& operator=(CQuvProperty&& other) noexcept;
  // A deep copy; source may be this property or one of its own descendants.
  void SetProperty(const CQuvProperty& source);

  const CString& GetName() const { return m_name; }
  // A parent list is not told: its order and index follow names only through its own operations.
  void SetName(const CString& name) { m_name = name; }
  DWORD GetType() const { return static_cast<DWORD>(m_value.index()); }
  // Releases the value and creates the empty value of the type; an invalid code leaves Null.
  void SetType(DWORD type);

  void SetString(const CString& value);
  void SetUint32(unsigned int value);
  void SetInt32(int value);
  void SetDouble(double value);
  void SetTime(const CTime& value);
  void SetStringList(const CQuvStringList& value);
  void SetUint32List(const CQuvUint32List& value);
  void SetInt32List(const CQuvInt32List& value);
  void SetDoubleList(const CQuvDoubleList& value);
  void SetTimeList(const CQuvTimeList& value);
  void SetString(const CString& name, const CString& value);
  void SetUint32(const CString& name, unsigned int value);
  void SetInt32(const CString& name, int value);
  void SetDouble(const CString& name, double value);
  void SetTime(const CString& name, const CTime& value);
  void SetStringList(const CString& name, const CQuvStringList& value);
  void SetUint32List(const CString& name, const CQuvUint32List& value);
  void SetInt32List(const CString& name, const CQuvInt32List& value);
  void SetDoubleList(const CString& name, const CQuvDoubleList& value);
  void SetTimeList(const CString& name, const CQuvTimeList& value);

  // No getter converts: on a property of another type each answers its default ("", 0, 0.0, the
  // current time, an empty list).
  CString GetString() const;
  // The held text itself, for reading where a copy would be thrown away; "" on another type.
  // Inline, as keys and names are read through it at every look-up.
  const CString& GetStringRef() const {
    const auto* held = std::get_if<CString>(&m_value);
    return held ? *held : EmptyText();
  }
  unsigned int GetUint32() const;
  int GetInt32() const;
  double GetDouble() const;
  CTime GetTime() const;
  CQuvStringList GetStringList() const;
  CQuvUint32List GetUint32List() const;
  CQuvInt32List GetInt32List() const;
  CQuvDoubleList GetDoubleList() const;
  CQuvTimeList GetTimeList() const;

  // Whether the two hold one list between them: copies of one another that neither has changed
  // since, so equal (a quick answer where a full comparison would cost).
  bool SharesListWith(const CQuvProperty& other) const {
    const auto* list = List();
    return list && list == other.List();
  }

  // Back to an unnamed Null.
  void Clear();
  // Null, or a property list without children.
  bool IsEmpty() const;

  // ---- list operations; on a property that is not a list see each comment.

  // Not a list: the value is dropped and the property becomes an empty list first.
  void AddProperty(const CQuvProperty& child);
  // The same, taking over a child that nothing else holds (a temporary, a key made for the call).
  void AddProperty(CQuvProperty&& child);
  // AddProperty of the child at that position of list, which this property then holds with it
  // rather than a copy, where list lets its children be shared (the same child added to every
  // object stored, as its "Modified"). Out of range, or list not a list: nothing changes.
  void AddChildOf(const CQuvProperty& list, unsigned index);
  // Not a list: whether its own name equals name.
  bool ContainsProperty(const CString& name) const;
  // Not a list: true, nothing changes. The empty name removes nothing.
  bool RemoveProperty(const CString& name);
  bool RemoveProperty(const CQuvProperty& property);
  // RemoveProperty of each name in turn.
  void RemoveProperties(const CQuvStringList& names);
  // Not a list: this property when its own name equals name, else null.
  bool GetPropertyPointer(const CString& name, CQuvProperty*& child);
  CQuvProperty* GetPropertyPointer(const CString& name);
  const CQuvProperty* GetPropertyPointer(const CString& name) const;
  // Null when out of range or not a list. A constant property answers a child for reading only:
  // its list may be shared with copies of it. (The twin also keeps a literal 0 from reading as a
  // null name.)
  CQuvProperty* GetPropertyPointer(unsigned int index);
  const CQuvProperty* GetPropertyPointer(unsigned int index) const { return GetChildForReading(index); }
  // The child at a position for reading alone (a list's index of its unnamed children stays
  // valid, as no pointer to write through goes out); null when out of range or not a list.
  const CQuvProperty* GetChildForReading(unsigned int index) const;
  // False leaves copy unchanged.
  bool GetProperty(const CString& name, CQuvProperty& copy) const;
  // An unnamed Null when out of range or not a list.
  CQuvProperty GetProperty(unsigned int index) const;
  // Children of a list, elements of a simple list, 0 for the simple types.
  unsigned int GetCount() const;

  // The value of the named child when it has the getter's type, else the default.
  CString GetString(const CString& name) const;
  unsigned int GetUint32(const CString& name) const;
  int GetInt32(const CString& name) const;
  double GetDouble(const CString& name) const;
  CTime GetTime(const CString& name) const;

  // ---- comparison, hashing and merging

  // Names equal ignoring case, and IsEqualNoName.
  bool operator==(const CQuvProperty& other) const;
  bool operator!=(const CQuvProperty& other) const { return !(*this == other); }
  // Same type and equal values; the two top-level names are not looked at.
  bool IsEqualNoName(const CQuvProperty& other) const;
  // What a copy of other would be: names alike in case too, numbers alike bit for bit.
  bool IsIdentical(const CQuvProperty& other) const;
  // 0 when this property matches the criteria (a partial template), -1 when not.
  int Compare(const CQuvProperty& criteria) const;
  // Hash of the value alone; equal properties hash alike.
  unsigned int Hash() const;
  CQuvError Merge(const CQuvProperty& source);
  // Merge for a source that lies outside this property's tree (an object merging what a caller
  // hands it): nothing of the source is copied but what is added.
  CQuvError MergeDisjoint(const CQuvProperty& source);
  // Merge for a source outside this tree that the caller gives up: its parts are moved in, and it
  // is left an unnamed Null.
  CQuvError MergeTaking(CQuvProperty& source);
  CQuvError Unmerge(const CQuvProperty& source);

  // ---- property text

  CString ToXml(unsigned int depth) const;
  // Creates the file (an existing one only when overwrite is set) and writes ToXml(0) into it. A
  // tree that the reader would not give back as written is refused with QUV_FAILURE before any file is
  // touched: property lists nested deeper than QUV_PROPERTY_TEXT_MAX_DEPTH (the reader's message)
  // and times whose local year lies outside 1970 to 2069 (two digits of year give back only those).
  CQuvError ToXmlFile(const CString& path, bool overwrite) const;
  // Reads the next property of the text; nested tells that it is a child of a list being read.
  CQuvError FromXml(CQuvXmlParser& parser, bool nested);
  CQuvError FromXml(const char* buffer, unsigned long length, unsigned long firstLine);
  CQuvError FromXmlFile(const CString& path, unsigned long shareMode);

 protected:
  // The raw value: the CString, number, CTime or typed list it holds, the
  // CQuvSortedPropertyListMap of a list; null for Null.
  void* GetValue() const;

 private:
  // The list is the property's own structure; the store's sources reach the rest through
  // QuvPropertyInternals.h.
  friend class CQuvSortedPropertyListMap;
  friend struct QuvPropertyInternals;

  // The value of a list: one holder of a list that copies share until one of them changes it.
  // Copying shares the list, or copies it where it is pinned; moving hands the hold over.
  class SharedList {
   public:
    SharedList() = default;
    explicit SharedList(CQuvSortedPropertyListMap* list) : m_list(list) {}
    SharedList(const SharedList& other);
    SharedList(SharedList&& other) noexcept : m_list(std::exchange(other.m_list, nullptr)) {}
    SharedList& operator=(const SharedList& other);
    SharedList& operator=(SharedList&& other) noexcept;
    ~SharedList() { Release(); }

    CQuvSortedPropertyListMap* get() const { return m_list; }
    // Whether this is the list's only holder, so that the list may change in place.
    bool IsOnlyHolder() const { return m_list->m_holders.load(std::memory_order_acquire) == 1; }
    // Makes the list this holder's own (a copy, when others hold it too, with room for that many
    // more children) and answers it.
    CQuvSortedPropertyListMap* Own(std::size_t room = 0);
    bool operator==(const SharedList& other) const { return m_list == other.m_list; }

   private:
    void Release();
    CQuvSortedPropertyListMap* m_list = nullptr;
  };

  using Value = std::variant<std::monostate, CString, unsigned int, int, double, CTime, CQuvStringList, CQuvUint32List,
                             CQuvInt32List, CQuvDoubleList, CQuvTimeList, SharedList>;

  void ClearValue();
  // Asks memory for what dropping this property will touch beyond its node: a text's own storage
  // and a list's children.
  void PrefetchParts() const;
  template <class T>
  void StoreValue(const T& value);
  template <class T>
  void StoreValue(const CString& name, const T& value);
  // The list for reading; it may be shared.
  const CQuvSortedPropertyListMap* List() const {
    const auto* list = std::get_if<SharedList>(&m_value);
    return list ? list->get() : nullptr;
  }
  // The list for changing: this property's own, copied first when others hold it too; null when
  // this is not a list.
  CQuvSortedPropertyListMap* OwnList(std::size_t room = 0) {
    auto* list = std::get_if<SharedList>(&m_value);
    return list && list->get() ? list->Own(room) : nullptr;
  }
  // The same, for handing out a pointer to a child that may be written through.
  CQuvSortedPropertyListMap* PinnedList();
  // Makes this property a list (dropping any other value) and answers its children, its own, with
  // room for that many more where it is copied.
  CQuvSortedPropertyListMap& MakeList(std::size_t room = 0);
  // Makes this property a list and takes the children into it, as the list's TakeAll does.
  void TakeChildren(std::unique_ptr<CQuvProperty>* children, std::size_t count);
  void TakeChildren(CQuvSortedPropertyListMap::ChildRef* children, std::size_t count);
  // Merging from a source that this call owns, so that its parts can be moved in.
  CQuvError MergeOwned(CQuvProperty& source);
  CQuvError MergeCopying(const CQuvProperty& source);
  // Whether a merge of other into this is only the taking of its value: both hold a value of one
  // type that is neither Null nor a list, under the same name. The merges take such children (the
  // "Modified" of every marking) without the checks of a whole merge.
  bool HoldsSameKindOfValue(const CQuvProperty& other) const {
    const std::size_t kind = m_value.index();
    return kind == other.m_value.index() && kind >= QUV_PROPERTY_TYPE_STRING && kind <= QUV_PROPERTY_TYPE_TIME &&
           m_name == other.m_name;
  }
  CQuvError UnmergeFrom(const CQuvProperty& source);

  // What GetStringRef answers for a property of another type.
  static const CString& EmptyText();

  CString m_name;
  // The count below goes in the padding behind the value's type code, so that a node is 72 bytes
  // rather than 80: a database of a whole build tree holds about a million of them, and the
  // close walks every one.
  [[no_unique_address]] Value m_value;
  // How many list slots hold this property besides the first (ChildRef); never copied or moved.
  mutable std::atomic<std::uint32_t> m_otherSlots{0};
};
static_assert(sizeof(CQuvProperty) == 72, "the count of other slots lies in the padding of the value");

// A hold on the list of a property, kept apart from any property. A list that others hold is
// copied before it changes, so what was read off a property's list stays true for as long as the
// property still holds the very list held here. A pinned list may change through the pointers that
// went out of it, and is never held.
class CQuvListHold {
 public:
  CQuvListHold() = default;
  CQuvListHold(const CQuvListHold&) = delete;
  CQuvListHold& operator=(const CQuvListHold&) = delete;
  ~CQuvListHold() { Release(); }

  // Holds the list of property in place of any held before; false, holding nothing, where the
  // property holds no list or a pinned one.
  bool Hold(const CQuvProperty& property);
  void Release();
  // Whether property holds the list held here (in line with the lists' parts, for the store's own use).
  bool IsHeldBy(const CQuvProperty& property) const;

 private:
  const CQuvSortedPropertyListMap* m_list = nullptr;
};
