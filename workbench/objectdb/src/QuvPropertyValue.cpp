// Property values: type codes and names, construction, deep copies, typed setters and getters.
#include <utility>

#include "QuvPropertyInternals.h"
#include "QuvStoreInternal.h"
#include "quvstore/QuvProperty.h"

namespace {

const char* const kTypeNames[] = {"Null",       "String",     "Uint32",    "Int32",      "Double",   "Time",
                                  "StringList", "Uint32List", "Int32List", "DoubleList", "TimeList", "PropertyList"};
constexpr DWORD kTypeCount = 12;

// The value of type T that a property holds, else the fallback.
template <class T, class V>
T ValueOr(const V& value, T fallback) {
  const T* held = std::get_if<T>(&value);
  return held ? *held : fallback;
}

// The empty value of a simple or simple list type: the value's alternatives follow the type codes.
template <class V, std::size_t... Types>
void EmplaceEmpty(V& value, DWORD type, std::index_sequence<Types...>) {
  ((type == Types ? (void)value.template emplace<Types>() : (void)0), ...);
}

}  // namespace

const char* quvstore::TypeName(unsigned type) { return kTypeNames[type]; }

bool QuvIsValidPropertyType(DWORD type) { return type < kTypeCount; }
bool QuvIsSimplePropertyType(DWORD type) { return type < 6; }
bool QuvIsSimpleListPropertyType(DWORD type) { return type >= 6 && type <= 10; }

CString QuvStringFromPropertyType(DWORD type) {
  return kTypeNames[QuvIsValidPropertyType(type) ? type : QUV_PROPERTY_TYPE_UINT32];
}

bool QuvPropertyTypeFromString(const CString& name, DWORD& type) {
  for (DWORD code = 0; code < kTypeCount; ++code) {
    if (plat::equalsIgnoreCase(name, kTypeNames[code])) {
      type = code;
      return true;
    }
  }
  type = QUV_PROPERTY_TYPE_STRING;
  return false;
}

CString QuvUserStringFromPropertyType(DWORD type) {
  return QuvIsValidPropertyType(type) ? LoadStoreString(type + 1) : CString("String");
}

DWORD QuvPropertyTypeFromUserString(const CString& text) {
  for (UINT id = 1; id <= kTypeCount; ++id)
    if (LoadStoreString(id) == text) return id - 1;
  return QUV_PROPERTY_TYPE_STRING;
}

// ----------------------------------------------------------------- construction and copies

CQuvProperty::CQuvProperty() = default;
CQuvProperty::CQuvProperty(const CString& name) : m_name(name) {}
CQuvProperty::CQuvProperty(const CString& name, const CString& value) : m_name(name), m_value(value) {}
CQuvProperty::CQuvProperty(const CString& name, CString&& value) : m_name(name), m_value(std::move(value)) {}
CQuvProperty::CQuvProperty(const CString& name, unsigned int value) : m_name(name), m_value(value) {}
CQuvProperty::CQuvProperty(const CString& name, int value) : m_name(name), m_value(value) {}
CQuvProperty::CQuvProperty(const CString& name, double value) : m_name(name), m_value(value) {}
CQuvProperty::CQuvProperty(const CString& name, const CTime& value) : m_name(name), m_value(value) {}
CQuvProperty::CQuvProperty(const CString& name, const CQuvProperty& child) : m_name(name) { AddProperty(child); }

// A list is shared with other, or copied where other's is pinned (SharedList).
CQuvProperty::CQuvProperty(const CQuvProperty& other) : m_name(other.m_name), m_value(other.m_value) {}

CQuvProperty::CQuvProperty(CQuvProperty&& other) noexcept
    : m_name(std::move(other.m_name)), m_value(std::move(other.m_value)) {
  other.m_name.clear();
  other.m_value.emplace<std::monostate>();
}

// Children are released one level at a time by their own destructors.
CQuvProperty::~CQuvProperty() = default;

namespace {

// A text longer than fits in the string itself lies in storage of its own.
void PrefetchText(const CString& text) {
  if (text.capacity() > 15) __builtin_prefetch(text.data());
}

}  // namespace

void CQuvProperty::PrefetchParts() const {
  PrefetchText(m_name);
  if (const auto* text = std::get_if<CString>(&m_value))
    PrefetchText(*text);
  else if (const CQuvSortedPropertyListMap* list = List())
    __builtin_prefetch(list);
}

CQuvProperty& CQuvProperty::operator=(const CQuvProperty& other) {
  // Without children this property holds nothing that other could lie in, so other is copied
  // straight in rather than through a whole copy first: every link the database makes copies the
  // stored keys of its two ends into cleared properties this way. The name is copied before the
  // value changes, so that a copy that fails leaves the property as it was.
  if (this != &other && !List()) {
    CString name = other.m_name;
    m_value = other.m_value;
    m_name = std::move(name);
    return *this;
  }
  SetProperty(other);
  return *this;
}

CQuvProperty& CQuvProperty::operator=(CQuvProperty&& other) noexcept {
  if (this != &other && !List()) {
    // Without children, other cannot be one of this property's descendants: it moves straight in.
    m_name = std::move(other.m_name);
    m_value = std::move(other.m_value);
    other.m_name.clear();
    other.m_value.emplace<std::monostate>();
  } else if (this != &other) {
    // Taken out of other first: other may be one of this property's descendants.
    CQuvProperty taken(std::move(other));
    m_name = std::move(taken.m_name);
    m_value = std::move(taken.m_value);
  }
  return *this;
}

void CQuvProperty::SetProperty(const CQuvProperty& source) {
  if (&source == this) return;
  // The source is read completely before the old value goes, since it may live inside it.
  CQuvProperty copy(source);
  *this = std::move(copy);
}

// ----------------------------------------------------------------- shared lists

CQuvProperty::SharedList::SharedList(const SharedList& other) {
  CQuvSortedPropertyListMap* list = other.m_list;
  if (!list) return;
  if (list->IsPinned()) {
    m_list = new CQuvSortedPropertyListMap(*list);
    return;
  }
  list->m_holders.fetch_add(1, std::memory_order_relaxed);
  m_list = list;
}

CQuvProperty::SharedList& CQuvProperty::SharedList::operator=(const SharedList& other) {
  if (this != &other) {
    SharedList copy(other);
    *this = std::move(copy);
  }
  return *this;
}

CQuvProperty::SharedList& CQuvProperty::SharedList::operator=(SharedList&& other) noexcept {
  if (this != &other) {
    Release();
    m_list = std::exchange(other.m_list, nullptr);
  }
  return *this;
}

// The last holder of a list sees itself alone and drops it without a locked decrement: no other
// hold can appear, since only a holder can make one. A closing database lets go of hundreds of
// thousands of lists, and each locked decrement also keeps the misses around it from overlapping.
void CQuvSortedPropertyListMap::Release(const CQuvSortedPropertyListMap* list) {
  if (!list) return;
  if (list->m_holders.load(std::memory_order_acquire) == 1 ||
      list->m_holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
    delete list;
}

void CQuvProperty::SharedList::Release() { CQuvSortedPropertyListMap::Release(std::exchange(m_list, nullptr)); }

CQuvSortedPropertyListMap* CQuvProperty::SharedList::Own(std::size_t room) {
  if (!IsOnlyHolder()) {
    auto* copy = new CQuvSortedPropertyListMap(*m_list, room);
    Release();
    m_list = copy;
  }
  return m_list;
}

bool CQuvListHold::Hold(const CQuvProperty& property) {
  if (IsHeldBy(property)) return true;
  const CQuvSortedPropertyListMap* list = QuvPropertyInternals::List(property);
  Release();
  if (!list || QuvPropertyInternals::IsPinned(*list)) return false;
  QuvPropertyInternals::AddHolder(*list);
  m_list = list;
  return true;
}

void CQuvListHold::Release() { QuvPropertyInternals::Release(std::exchange(m_list, nullptr)); }

// ----------------------------------------------------------------- type and value

void* CQuvProperty::GetValue() const {
  // The box goes out to be written through, so the list becomes this property's own first.
  if (List()) return const_cast<CQuvProperty*>(this)->PinnedList();
  return std::visit(
      [](const auto& v) -> void* {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, SharedList>)
          return nullptr;
        else
          return const_cast<T*>(&v);
      },
      m_value);
}

CQuvSortedPropertyListMap& CQuvProperty::MakeList(std::size_t room) {
  if (auto* list = OwnList(room)) return *list;
  return *m_value.emplace<SharedList>(new CQuvSortedPropertyListMap).get();
}

void CQuvProperty::ClearValue() { m_value.emplace<std::monostate>(); }

void CQuvProperty::SetType(DWORD type) {
  auto* list = std::get_if<SharedList>(&m_value);
  if (type == QUV_PROPERTY_TYPE_PROPERTY_LIST && list && list->get() && list->IsOnlyHolder())
    list->get()->RemoveAll();
  else if (type == QUV_PROPERTY_TYPE_PROPERTY_LIST)
    m_value.emplace<SharedList>(new CQuvSortedPropertyListMap);
  else if (QuvIsValidPropertyType(type))
    EmplaceEmpty(m_value, type, std::make_index_sequence<QUV_PROPERTY_TYPE_PROPERTY_LIST>());
  else
    ClearValue();
}

void CQuvProperty::Clear() {
  ClearValue();
  m_name.clear();
}

bool CQuvProperty::IsEmpty() const {
  if (GetType() == QUV_PROPERTY_TYPE_NULL) return true;
  const auto* list = List();
  return list && list->Children().empty();
}

// ----------------------------------------------------------------- setters

// A value may come from inside this property (its own box through GetValue, or a child of its
// list), so each setter copies the value before the old one goes.
template <class T>
void CQuvProperty::StoreValue(const T& value) {
  T copy(value);
  m_value.emplace<T>(std::move(copy));
}

template <class T>
void CQuvProperty::StoreValue(const CString& name, const T& value) {
  T copy(value);
  m_name = name;
  m_value.emplace<T>(std::move(copy));
}

void CQuvProperty::SetString(const CString& value) { StoreValue(value); }
void CQuvProperty::SetUint32(unsigned int value) { StoreValue(value); }
void CQuvProperty::SetInt32(int value) { StoreValue(value); }
void CQuvProperty::SetDouble(double value) { StoreValue(value); }
void CQuvProperty::SetTime(const CTime& value) { StoreValue(value); }
void CQuvProperty::SetStringList(const CQuvStringList& value) { StoreValue(value); }
void CQuvProperty::SetUint32List(const CQuvUint32List& value) { StoreValue(value); }
void CQuvProperty::SetInt32List(const CQuvInt32List& value) { StoreValue(value); }
void CQuvProperty::SetDoubleList(const CQuvDoubleList& value) { StoreValue(value); }
void CQuvProperty::SetTimeList(const CQuvTimeList& value) { StoreValue(value); }
void CQuvProperty::SetString(const CString& name, const CString& value) { StoreValue(name, value); }
void CQuvProperty::SetUint32(const CString& name, unsigned int value) { StoreValue(name, value); }
void CQuvProperty::SetInt32(const CString& name, int value) { StoreValue(name, value); }
void CQuvProperty::SetDouble(const CString& name, double value) { StoreValue(name, value); }
void CQuvProperty::SetTime(const CString& name, const CTime& value) { StoreValue(name, value); }
void CQuvProperty::SetStringList(const CString& name, const CQuvStringList& value) { StoreValue(name, value); }
void CQuvProperty::SetUint32List(const CString& name, const CQuvUint32List& value) { StoreValue(name, value); }
void CQuvProperty::SetInt32List(const CString& name, const CQuvInt32List& value) { StoreValue(name, value); }
void CQuvProperty::SetDoubleList(const CString& name, const CQuvDoubleList& value) { StoreValue(name, value); }
void CQuvProperty::SetTimeList(const CString& name, const CQuvTimeList& value) { StoreValue(name, value); }

// ----------------------------------------------------------------- getters

CString CQuvProperty::GetString() const { return ValueOr(m_value, CString()); }
const CString& CQuvProperty::EmptyText() {
  static const CString empty;
  return empty;
}
unsigned int CQuvProperty::GetUint32() const { return ValueOr(m_value, 0u); }
int CQuvProperty::GetInt32() const { return ValueOr(m_value, 0); }
double CQuvProperty::GetDouble() const { return ValueOr(m_value, 0.0); }
CTime CQuvProperty::GetTime() const {
  const auto* v = std::get_if<CTime>(&m_value);
  return v ? *v : CTime::GetCurrentTime();
}
CQuvStringList CQuvProperty::GetStringList() const { return ValueOr(m_value, CQuvStringList()); }
CQuvUint32List CQuvProperty::GetUint32List() const { return ValueOr(m_value, CQuvUint32List()); }
CQuvInt32List CQuvProperty::GetInt32List() const { return ValueOr(m_value, CQuvInt32List()); }
CQuvDoubleList CQuvProperty::GetDoubleList() const { return ValueOr(m_value, CQuvDoubleList()); }
CQuvTimeList CQuvProperty::GetTimeList() const { return ValueOr(m_value, CQuvTimeList()); }
