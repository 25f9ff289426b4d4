// Property lists: the sorted children with their name index, and the list operations of a
// property.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "QuvPropertyInternals.h"
#include "QuvStoreInternal.h"
#include "quvstore/QuvProperty.h"

namespace {

// Below this many children a walk over the folded names beats hashing.
constexpr std::size_t kIndexFrom = 16;

// Whether a child named next, read after one named previous, goes to the end of a list and
// replaces no child there. The list keeps its children in byte order of their names, unnamed ones
// first, and one child for each name with case ignored: names in ascending byte order that also
// ascend strictly with case ignored are such a sequence.
bool FollowsInOrder(const CString& previous, const CString& next) {
  if (next.empty()) return previous.empty();
  if (quvstore::CompareNames(previous, next) >= 0) return false;
  const std::size_t n = std::min(previous.size(), next.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto a = static_cast<unsigned char>(plat::toLowerAscii(previous[i]));
    const auto b = static_cast<unsigned char>(plat::toLowerAscii(next[i]));
    if (a != b) return a < b;
  }
  return previous.size() < next.size();
}

}  // namespace

// ----------------------------------------------------------------- the children's slots

CQuvSortedPropertyListMap::ChildRef& CQuvSortedPropertyListMap::ChildRef::operator=(ChildRef&& other) noexcept {
  if (this != &other) {
    Drop();
    m_child = std::exchange(other.m_child, nullptr);
  }
  return *this;
}

CQuvSortedPropertyListMap::ChildRef CQuvSortedPropertyListMap::ChildRef::Share() const {
  m_child->m_otherSlots.fetch_add(1, std::memory_order_relaxed);
  ChildRef shared;
  shared.m_child = m_child;
  return shared;
}

bool CQuvSortedPropertyListMap::ChildRef::IsShared() const {
  return m_child->m_otherSlots.load(std::memory_order_acquire) != 0;
}

CQuvProperty& CQuvSortedPropertyListMap::ChildRef::Own() {
  if (IsShared()) {
    auto* copy = new CQuvProperty(*m_child);
    Drop();
    m_child = copy;
  }
  return *m_child;
}

void CQuvSortedPropertyListMap::ChildRef::Drop() {
  CQuvProperty* child = std::exchange(m_child, nullptr);
  if (!child) return;
  // The last slot to let go (seeing no others, or taking the count from none) drops the child.
  if (child->m_otherSlots.load(std::memory_order_acquire) == 0 ||
      child->m_otherSlots.fetch_sub(1, std::memory_order_acq_rel) == 0)
    delete child;
}

CQuvSortedPropertyListMap::Slots::~Slots() { Release(); }

void CQuvSortedPropertyListMap::Slots::Release() {
  // The children, and then what each holds, are asked of memory together before any goes: a
  // closing database drops a million nodes, and one after the other each would wait for memory.
  for (const Slot& slot : *this) __builtin_prefetch(slot.child.get());
  for (const Slot& slot : *this)
    if (slot.child) slot.child->PrefetchParts();  // a merge may have taken it
  std::destroy(begin(), end());
  if (!IsInline()) GiveStorage(m_data, m_capacity);
  m_data = reinterpret_cast<Slot*>(m_inline);
  m_size = 0;
  m_capacity = kInline;
}

void CQuvSortedPropertyListMap::Slots::Move(std::size_t capacity) {
  if (capacity > kInline) capacity = Class(capacity);
  Slot* moved = capacity <= kInline ? reinterpret_cast<Slot*>(m_inline) : TakeStorage(capacity);
  if (moved == m_data) return;
  std::uninitialized_move(begin(), end(), moved);
  std::destroy(begin(), end());
  if (!IsInline()) GiveStorage(m_data, m_capacity);
  m_data = moved;
  m_capacity = static_cast<std::uint32_t>(std::max(capacity, kInline));
}

void CQuvSortedPropertyListMap::Slots::Steal(Slots& other) {
  if (other.IsInline()) {
    std::uninitialized_move(other.begin(), other.end(), m_data);
    std::destroy(other.begin(), other.end());
  } else {
    m_data = other.m_data;
    m_capacity = other.m_capacity;
    other.m_data = reinterpret_cast<Slot*>(other.m_inline);
    other.m_capacity = kInline;
  }
  m_size = other.m_size;
  other.m_size = 0;
}

void CQuvSortedPropertyListMap::Slots::reserve(std::size_t capacity) {
  if (capacity > m_capacity) Move(capacity);
}


void CQuvSortedPropertyListMap::Slots::insert(std::size_t position, Slot&& slot) {
  if (m_size == m_capacity) Grow();
  Slot* at = m_data + position;
  if (position == m_size) {
    ::new (static_cast<void*>(at)) Slot(std::move(slot));
  } else {
    ::new (static_cast<void*>(end())) Slot(std::move(back()));
    std::move_backward(at, end() - 1, end());
    *at = std::move(slot);
  }
  ++m_size;
}

void CQuvSortedPropertyListMap::Slots::erase(std::size_t position) {
  std::move(begin() + position + 1, end(), begin() + position);
  std::destroy_at(end() - 1);
  --m_size;
}

void CQuvSortedPropertyListMap::Slots::clear() { Release(); }

void CQuvSortedPropertyListMap::Slots::swap(Slots& other) {
  if (this == &other) return;
  Slots mine;
  mine.Steal(*this);
  Release();
  Steal(other);
  other.Release();
  other.Steal(mine);
}

// ----------------------------------------------------------------- CQuvSortedPropertyListMap

std::size_t CQuvSortedPropertyListMap::FoldedHash::operator()(std::string_view name) const {
  std::size_t h = 14695981039346656037ull;
  for (char c : name) h = (h ^ static_cast<unsigned char>(plat::toLowerAscii(c))) * 1099511628211ull;
  return h;
}

bool CQuvSortedPropertyListMap::FoldedEqual::operator()(std::string_view a, std::string_view b) const {
  return plat::equalsIgnoreCase(a, b);
}

CQuvSortedPropertyListMap::CQuvSortedPropertyListMap() { ::new (static_cast<void*>(m_slots)) Slots(); }

CQuvSortedPropertyListMap::CQuvSortedPropertyListMap(const CQuvSortedPropertyListMap& other)
    : CQuvSortedPropertyListMap(other, 0) {}

CQuvSortedPropertyListMap::CQuvSortedPropertyListMap(const CQuvSortedPropertyListMap& other, std::size_t room)
    : CQuvSortedPropertyListMap() {
  Children().reserve(other.Children().size() + room);
  // A pinned list's children may be written through pointers that went out: they are copied.
  if (other.IsPinned()) {
    for (const Slot& slot : other.Children()) Children().push_back(Slot{std::make_unique<CQuvProperty>(*slot.child)});
  } else {
    for (const Slot& slot : other.Children()) Children().push_back(Slot{slot.child.Share()});
  }
  if (Children().size() >= kIndexFrom) RebuildIndex();
}

CQuvSortedPropertyListMap::CQuvSortedPropertyListMap(const CQuvSortedPropertyListMap& other, ChildRef added)
    : CQuvSortedPropertyListMap() {
  // As a copy of other and an Insert of added, in one pass: the child that added replaces is not
  // copied, and added goes straight to its place.
  const CString& name = added->GetName();
  const std::ptrdiff_t replaced = name.empty() ? -1 : other.Find(name);
  Children().reserve(other.Children().size() + (replaced < 0 ? 1 : 0));
  const bool pinned = other.IsPinned();
  for (std::size_t i = 0; i < other.Children().size(); ++i) {
    if (static_cast<std::ptrdiff_t>(i) == replaced) continue;
    const Slot& slot = other.Children()[i];
    Children().push_back(pinned ? Slot{std::make_unique<CQuvProperty>(*slot.child)} : Slot{slot.child.Share()});
  }
  Children().insert(InsertPosition(name), Slot{std::move(added)});
  if (Children().size() >= kIndexFrom) RebuildIndex();
}

CQuvSortedPropertyListMap& CQuvSortedPropertyListMap::operator=(const CQuvSortedPropertyListMap& other) {
  if (this != &other) {
    CQuvSortedPropertyListMap copy(other);
    Children().swap(copy.Children());
    m_indexes.swap(copy.m_indexes);
    if (m_indexes) m_indexes->unnamed.clear();
    ForgetUnnamed();
  }
  return *this;
}

CQuvSortedPropertyListMap::~CQuvSortedPropertyListMap() { Children().~Slots(); }

unsigned CQuvSortedPropertyListMap::GetSize() const { return static_cast<unsigned>(Children().size()); }

const CQuvProperty* CQuvProperty::GetChildForReading(unsigned int index) const {
  return QuvPropertyInternals::ChildForReading(*this, index);
}

CQuvProperty* CQuvSortedPropertyListMap::GetAt(unsigned index) const {
  if (index >= Children().size()) return nullptr;
  // The caller may write through the pointer. One kept from before a merge's rebuild and written
  // through after it goes unseen: pointers into a list are not meant to outlive its changes.
  ForgetUnnamed();
  Pin();
  return &const_cast<Slots&>(Children())[index].child.Own();
}

void CQuvSortedPropertyListMap::UnnamedIndex::clear() {
  m_entries.clear();
  m_count = 0;
  m_shift = 32;
}

void CQuvSortedPropertyListMap::UnnamedIndex::Grow() {
  std::vector<Entry> old(m_entries.empty() ? 16 : 2 * m_entries.size(), Entry{nullptr, 0});
  old.swap(m_entries);
  m_shift = 32 - static_cast<unsigned>(__builtin_ctzll(m_entries.size()));
  for (const Entry& entry : old) {
    if (!entry.child) continue;
    std::size_t i = Home(entry.hash);
    while (m_entries[i].child) i = (i + 1) & Mask();
    m_entries[i] = entry;
  }
}

void CQuvSortedPropertyListMap::UnnamedIndex::emplace(unsigned hash, const CQuvProperty* child) {
  if (2 * (m_count + 1) > m_entries.size()) Grow();
  std::size_t i = Home(hash);
  while (m_entries[i].child) i = (i + 1) & Mask();
  m_entries[i] = Entry{child, hash};
  ++m_count;
}

bool CQuvSortedPropertyListMap::UnnamedIndex::erase(unsigned hash, const CQuvProperty* child) {
  if (m_entries.empty()) return false;
  std::size_t i = Home(hash);
  for (;; i = (i + 1) & Mask()) {
    if (!m_entries[i].child) return false;
    if (m_entries[i].child == child && m_entries[i].hash == hash) break;
  }
  // The entries behind the gap that may not be found past it move up into it, so that every
  // probe still meets its entry before an empty one.
  for (std::size_t j = (i + 1) & Mask(); m_entries[j].child; j = (j + 1) & Mask()) {
    const std::size_t home = Home(m_entries[j].hash);
    // The entry at j stays when its home lies cyclically in (i, j].
    const bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
    if (stays) continue;
    m_entries[i] = m_entries[j];
    i = j;
  }
  m_entries[i] = Entry{nullptr, 0};
  --m_count;
  return true;
}

void CQuvSortedPropertyListMap::RebuildUnnamed() {
  auto& unnamed = m_indexes->unnamed;
  unnamed.clear();
  for (const Slot& slot : Children())
    if (slot.child->GetName().empty()) unnamed.emplace(slot.child->Hash(), slot.child.get());
  m_unnamedValid.store(true, std::memory_order_relaxed);
}

bool CQuvSortedPropertyListMap::HoldsAnyName(const CQuvStringList& names) const {
  // A bit for each length and first letter among the names passes over most children at one test.
  const auto bit = [](const CString& name) {
    return std::uint64_t{1} << ((name.size() * 31 + plat::toLowerAscii(name[0])) & 63);
  };
  std::uint64_t sketch = 0;
  for (const CString& each : names)
    if (!each.empty()) sketch |= bit(each);
  for (const Slot& slot : Children()) {
    const CString& name = slot.child->GetName();
    if (name.empty() || !(sketch & bit(name))) continue;
    for (const CString& each : names)
      if (plat::equalsIgnoreCase(each, name)) return true;
  }
  return false;
}

bool CQuvSortedPropertyListMap::ContainsUnnamed(const CQuvProperty& child) {
  // A stored key told from another by the hash its list knows (KnownHashesDiffer) is reached
  // through two nodes, the child and its list: the children are all asked of memory before their
  // lists, rather than two waits for each child in turn.
  if (!m_indexes && child.List() && child.List()->IsClaimedKey() && Children().size() > 1) {
    for (const Slot& mine : Children()) __builtin_prefetch(mine.child.get());
    for (const Slot& mine : Children())
      if (const CQuvSortedPropertyListMap* list = mine.child->List()) __builtin_prefetch(list);
  }
  if (!m_indexes)
    return std::any_of(Children().begin(), Children().end(), [&](const Slot& mine) { return *mine.child == child; });
  if (!m_unnamedValid.load(std::memory_order_relaxed)) RebuildUnnamed();
  return m_indexes->unnamed.AnyOf(child.Hash(), [&](const CQuvProperty* mine) { return *mine == child; });
}

void CQuvSortedPropertyListMap::RebuildIndex() {
  if (!m_indexes) {
    m_indexes = std::make_unique<Indexes>();
    ForgetUnnamed();
  }
  m_indexes->names.clear();
  m_indexes->names.reserve(Children().size());
  RenumberFrom(0);
}

void CQuvSortedPropertyListMap::RenumberFrom(std::size_t position) {
  if (!m_indexes) return;
  auto& names = m_indexes->names;
  // Walking upwards leaves the empty name at the last unnamed child.
  for (std::size_t i = position; i < Children().size(); ++i)
    names[Children()[i].child->GetName()] = static_cast<unsigned>(i);
}

std::ptrdiff_t CQuvSortedPropertyListMap::Find(const CString& name) const {
  if (m_indexes) {
    const auto& names = m_indexes->names;
    auto it = names.find(std::string_view(name));
    // An entry may be left from a child renamed through a pointer: only the name it has counts.
    if (it == names.end() || it->second >= Children().size() ||
        !plat::equalsIgnoreCase(Children()[it->second].child->GetName(), name))
      return -1;
    return static_cast<std::ptrdiff_t>(it->second);
  }
  // The slots reached once rather than at each step: a short list is searched at every look-up.
  const Slots& children = Children();
  if (name.empty()) {
    for (std::size_t i = children.size(); i-- > 0;)
      if (children[i].child->GetName().empty()) return static_cast<std::ptrdiff_t>(i);
    return -1;
  }
  for (std::size_t i = 0; i < children.size(); ++i)
    if (plat::equalsIgnoreCase(name, children[i].child->GetName())) return static_cast<std::ptrdiff_t>(i);
  return -1;
}

std::size_t CQuvSortedPropertyListMap::InsertPosition(const CString& name) const {
  // Equal names go behind the existing ones, so unnamed children keep their insertion order.
  std::size_t position = 0;
  const Slots& children = Children();
  // Lists grow mostly at their end (keys added one by one to a list of links): a child that sorts
  // at or behind the last one needs no search.
  if (!children.empty() && quvstore::CompareNames(name, children.back().child->GetName()) >= 0) {
    position = children.size();
  } else if (!children.empty()) {
    std::size_t low = 0, high = children.size() - 1;
    for (;;) {
      std::size_t middle = (low + high) / 2;
      bool smaller = quvstore::CompareNames(name, children[middle].child->GetName()) < 0;
      if (low == high) {
        position = smaller ? middle : middle + 1;
        break;
      }
      if (smaller)
        high = middle;
      else
        low = middle + 1;
    }
  }
  return position;
}

void CQuvSortedPropertyListMap::Insert(ChildRef child) {
  const CString& name = child->GetName();
  if (!name.empty()) {
    std::ptrdiff_t old = Find(name);
    if (old >= 0) EraseAt(static_cast<std::size_t>(old));
  }
  const std::size_t position = InsertPosition(name);
  if (name.empty() && m_unnamedValid.load(std::memory_order_relaxed))
    m_indexes->unnamed.emplace(child->Hash(), child.get());
  Children().insert(position, Slot{std::move(child)});
  if (m_indexes)
    RenumberFrom(position);
  else if (Children().size() >= kIndexFrom)
    RebuildIndex();
}

template <class Held>
void CQuvSortedPropertyListMap::TakeAllOf(Held* children, std::size_t count) {
  std::size_t direct = 0;
  if (Children().empty()) {
    direct = count > 0 ? 1 : 0;
    while (direct < count && FollowsInOrder(children[direct - 1]->GetName(), children[direct]->GetName())) ++direct;
  }
  // A list that keeps no index takes a whole run in order at its end; otherwise the last child is
  // inserted as usual, which keeps the index (or gives a long list one).
  if (direct == count && count > 0 && (m_indexes || count >= kIndexFrom)) --direct;
  Children().reserve(Children().size() + count);
  for (std::size_t i = 0; i < direct; ++i) Children().push_back(Slot{ChildRef(std::move(children[i]))});
  for (std::size_t i = direct; i < count; ++i) Insert(ChildRef(std::move(children[i])));
}

void CQuvSortedPropertyListMap::TakeAll(std::unique_ptr<CQuvProperty>* children, std::size_t count) {
  TakeAllOf(children, count);
}

void CQuvSortedPropertyListMap::TakeAll(ChildRef* children, std::size_t count) { TakeAllOf(children, count); }

void CQuvSortedPropertyListMap::EraseAt(std::size_t position) {
  const CQuvProperty* gone = Children()[position].child.get();
  if (gone->GetName().empty() && m_unnamedValid.load(std::memory_order_relaxed)) {
    if (!m_indexes->unnamed.erase(gone->Hash(), gone)) ForgetUnnamed();
  }
  if (!m_indexes) {
    Children().erase(position);
    return;
  }
  const CString name = gone->GetName();
  Children().erase(position);
  auto& names = m_indexes->names;
  if (auto entry = names.find(std::string_view(name)); entry != names.end() && entry->second == position)
    names.erase(entry);
  RenumberFrom(position);
  if (name.empty() && names.find(std::string_view(name)) == names.end()) {
    for (std::size_t i = position; i-- > 0;) {
      if (Children()[i].child->GetName().empty()) {
        names[CString()] = static_cast<unsigned>(i);
        break;
      }
    }
  }
}

void CQuvSortedPropertyListMap::AddProperty(const CQuvProperty& property) {
  Insert(std::make_unique<CQuvProperty>(property));
}

bool CQuvSortedPropertyListMap::RemoveProperty(const CQuvProperty& property) {
  if (!property.GetName().empty()) return RemoveKey(property.GetName());
  for (std::size_t i = 0; i < Children().size(); ++i) {
    if (*Children()[i].child == property) {
      EraseAt(i);
      return true;
    }
  }
  return false;
}

bool CQuvSortedPropertyListMap::RemoveKey(const CString& name) {
  if (name.empty()) return false;
  std::ptrdiff_t position = Find(name);
  if (position < 0) return false;
  EraseAt(static_cast<std::size_t>(position));
  return true;
}

bool CQuvSortedPropertyListMap::Lookup(const CString& name, CQuvProperty*& child) const {
  child = nullptr;
  std::ptrdiff_t position = Find(name);
  if (position < 0) return false;
  ForgetUnnamed();
  Pin();
  child = &const_cast<Slots&>(Children())[static_cast<std::size_t>(position)].child.Own();
  return true;
}

bool CQuvSortedPropertyListMap::Lookup(const CString& name, CQuvProperty& copy) const {
  std::ptrdiff_t position = Find(name);
  if (position < 0) return false;
  copy = ChildAt(static_cast<std::size_t>(position));
  return true;
}

void CQuvSortedPropertyListMap::RemoveAll() {
  Children().clear();
  m_indexes.reset();
  ForgetUnnamed();
}

// ----------------------------------------------------------------- list operations of a property

void CQuvProperty::AddProperty(const CQuvProperty& child) {
  // The copy comes first: child may be this property or one of its children.
  auto copy = std::make_unique<CQuvProperty>(child);
  MakeList(1).Insert(std::move(copy));
}

void CQuvProperty::AddProperty(CQuvProperty&& child) {
  // Taken out first, as the copy above: child may be this property or one of its children.
  auto taken = std::make_unique<CQuvProperty>(std::move(child));
  MakeList(1).Insert(std::move(taken));
}

void CQuvProperty::AddChildOf(const CQuvProperty& list, unsigned index) {
  const CQuvSortedPropertyListMap* from = list.List();
  if (!from || index >= from->GetSize()) return;
  if (from->IsPinned()) {
    AddProperty(from->ChildAt(index));
    return;
  }
  // Shared first: list may be this property.
  CQuvSortedPropertyListMap::ChildRef child = from->Children()[index].child.Share();
  // A short list held by others too is copied with the child in its place (an object's
  // properties, which share their list with the caller's until the flag goes in).
  auto* box = std::get_if<SharedList>(&m_value);
  if (box && box->get() && !box->IsOnlyHolder() && box->get()->GetSize() + 1 < kIndexFrom) {
    *box = SharedList(new CQuvSortedPropertyListMap(*box->get(), std::move(child)));
    return;
  }
  MakeList(1).Insert(std::move(child));
}

bool CQuvProperty::ContainsProperty(const CString& name) const {
  if (const auto* list = List()) return list->Find(name) >= 0;
  return plat::equalsIgnoreCase(m_name, name);
}

// A list that would not change is not made this property's own: it may be shared.
bool CQuvProperty::RemoveProperty(const CString& name) {
  if (const auto* list = List()) {
    if (name.empty() || list->Find(name) < 0) return false;
    return OwnList()->RemoveKey(name);
  }
  return true;
}

void CQuvProperty::RemoveProperties(const CQuvStringList& names) {
  const auto* list = List();
  // A list too short to have an index of its names is read once for all of them rather than once
  // for each: an object stored is stripped of every relationship's names and mostly holds none.
  if (!list || (list->GetSize() < kIndexFrom && !list->HoldsAnyName(names))) return;
  for (const CString& name : names) RemoveProperty(name);
}

bool CQuvProperty::RemoveProperty(const CQuvProperty& property) {
  const auto* list = List();
  if (!list) return true;
  if (!property.GetName().empty()) return RemoveProperty(property.GetName());
  for (std::size_t i = 0; i < list->Children().size(); ++i) {
    if (list->ChildAt(i) == property) {
      OwnList()->EraseAt(i);
      return true;
    }
  }
  return false;
}

bool CQuvProperty::GetPropertyPointer(const CString& name, CQuvProperty*& child) {
  child = GetPropertyPointer(name);
  return child != nullptr;
}

CQuvProperty* CQuvProperty::GetPropertyPointer(const CString& name) {
  if (const auto* list = List()) {
    if (list->Find(name) < 0) return nullptr;
    CQuvProperty* child = nullptr;
    PinnedList()->Lookup(name, child);
    return child;
  }
  return plat::equalsIgnoreCase(m_name, name) ? this : nullptr;
}

const CQuvProperty* CQuvProperty::GetPropertyPointer(const CString& name) const {
  if (const auto* list = List()) {
    std::ptrdiff_t position = list->Find(name);
    return position < 0 ? nullptr : &list->ChildAt(static_cast<std::size_t>(position));
  }
  return plat::equalsIgnoreCase(m_name, name) ? this : nullptr;
}

CQuvProperty* CQuvProperty::GetPropertyPointer(unsigned int index) {
  const auto* list = List();
  if (!list || index >= list->GetSize()) return nullptr;
  return PinnedList()->GetAt(index);
}

bool CQuvProperty::GetProperty(const CString& name, CQuvProperty& copy) const {
  const CQuvProperty* found = GetPropertyPointer(name);
  if (!found) return false;
  copy = *found;
  return true;
}

CQuvProperty CQuvProperty::GetProperty(unsigned int index) const {
  const CQuvProperty* child = GetChildForReading(index);
  return child ? *child : CQuvProperty();
}

unsigned int CQuvProperty::GetCount() const {
  return std::visit(
      [](const auto& v) -> unsigned {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, SharedList>)
          return v.get() ? static_cast<unsigned>(v.get()->Children().size()) : 0u;
        else if constexpr (quvstore::kIsSimpleList<T>)
          return static_cast<unsigned>(v.size());
        else
          return 0u;
      },
      m_value);
}

CString CQuvProperty::GetString(const CString& name) const {
  const CQuvProperty* child = GetPropertyPointer(name);
  return child ? child->GetString() : CString();
}

unsigned int CQuvProperty::GetUint32(const CString& name) const {
  const CQuvProperty* child = GetPropertyPointer(name);
  return child ? child->GetUint32() : 0u;
}

int CQuvProperty::GetInt32(const CString& name) const {
  const CQuvProperty* child = GetPropertyPointer(name);
  return child ? child->GetInt32() : 0;
}

double CQuvProperty::GetDouble(const CString& name) const {
  const CQuvProperty* child = GetPropertyPointer(name);
  return child ? child->GetDouble() : 0.0;
}

CTime CQuvProperty::GetTime(const CString& name) const {
  const CQuvProperty* child = GetPropertyPointer(name);
  return child ? child->GetTime() : CTime::GetCurrentTime();
}
