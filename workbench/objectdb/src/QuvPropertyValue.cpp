// Property values: type codes and names, construction, deep copies, typed setters and getters.
#include "QuvStoreInternal.h"
#include "quvstore/QuvProperty.h"

namespace {

const char* const kTypeNames[] = {"Null",       "String",     "Uint32",   "Int32",      "Double",   "Time",
                                  "StringList", "Uint32List", "Int32List", "DoubleList", "TimeList", "PropertyList"};
constexpr DWORD kTypeCount = 12;

// The typed value held by a property's value, or null.
template <class T, class V>
const T* Held(const V& value) {
  return std::get_if<T>(&value);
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
    if (quvstore::EqualsIgnoreCase(name, kTypeNames[code])) {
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
CQuvProperty::CQuvProperty(const CString& name, unsigned int value) : m_name(name), m_value(value) {}
CQuvProperty::CQuvProperty(const CString& name, int value) : m_name(name), m_value(value) {}
CQuvProperty::CQuvProperty(const CString& name, double value) : m_name(name), m_value(value) {}
CQuvProperty::CQuvProperty(const CString& name, const CTime& value) : m_name(name), m_value(value) {}
CQuvProperty::CQuvProperty(const CString& name, const CQuvProperty& child) : m_name(name) { AddProperty(child); }

CQuvProperty::CQuvProperty(const CQuvProperty& other) : m_name(other.m_name) {
  if (const auto* list = other.List())
    m_value = std::make_unique<CQuvSortedPropertyListMap>(*list);
  else
    std::visit(
        [this](const auto& v) {
          if constexpr (!std::is_same_v<std::decay_t<decltype(v)>, std::unique_ptr<CQuvSortedPropertyListMap>>)
            m_value = v;
        },
        other.m_value);
}

CQuvProperty::CQuvProperty(CQuvProperty&& other) noexcept
    : m_name(std::move(other.m_name)), m_value(std::move(other.m_value)) {
  other.m_name.clear();
  other.m_value.emplace<std::monostate>();
}

// Children are released one level at a time by their own destructors.
CQuvProperty::~CQuvProperty() = default;

CQuvProperty& CQuvProperty::operator=(const CQuvProperty& other) {
  SetProperty(other);
  return *this;
}

CQuvProperty& CQuvProperty::operator=(CQuvProperty&& other) noexcept {
  if (this != &other) {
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

// ----------------------------------------------------------------- type and value

void* CQuvProperty::GetValue() const {
  if (const auto* list = List()) return const_cast<CQuvSortedPropertyListMap*>(list);
  return std::visit(
      [](const auto& v) -> void* {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate> ||
                      std::is_same_v<T, std::unique_ptr<CQuvSortedPropertyListMap>>)
          return nullptr;
        else
          return const_cast<T*>(&v);
      },
      m_value);
}

CQuvSortedPropertyListMap* CQuvProperty::List() const {
  const auto* p = std::get_if<std::unique_ptr<CQuvSortedPropertyListMap>>(&m_value);
  return p ? p->get() : nullptr;
}

CQuvSortedPropertyListMap& CQuvProperty::MakeList() {
  if (auto* list = List()) return *list;
  auto& box = m_value.emplace<std::unique_ptr<CQuvSortedPropertyListMap>>(
      std::make_unique<CQuvSortedPropertyListMap>());
  return *box;
}

void CQuvProperty::ClearValue() { m_value.emplace<std::monostate>(); }

void CQuvProperty::SetType(DWORD type) {
  switch (type) {
    case QUV_PROPERTY_TYPE_STRING: m_value.emplace<CString>(); break;
    case QUV_PROPERTY_TYPE_UINT32: m_value.emplace<unsigned int>(0u); break;
    case QUV_PROPERTY_TYPE_INT32: m_value.emplace<int>(0); break;
    case QUV_PROPERTY_TYPE_DOUBLE: m_value.emplace<double>(0.0); break;
    case QUV_PROPERTY_TYPE_TIME: m_value.emplace<CTime>(); break;
    case QUV_PROPERTY_TYPE_STRING_LIST: m_value.emplace<CQuvStringList>(); break;
    case QUV_PROPERTY_TYPE_UINT32_LIST: m_value.emplace<CQuvUint32List>(); break;
    case QUV_PROPERTY_TYPE_INT32_LIST: m_value.emplace<CQuvInt32List>(); break;
    case QUV_PROPERTY_TYPE_DOUBLE_LIST: m_value.emplace<CQuvDoubleList>(); break;
    case QUV_PROPERTY_TYPE_TIME_LIST: m_value.emplace<CQuvTimeList>(); break;
    case QUV_PROPERTY_TYPE_PROPERTY_LIST:
      m_value.emplace<std::unique_ptr<CQuvSortedPropertyListMap>>(std::make_unique<CQuvSortedPropertyListMap>());
      break;
    default: ClearValue(); break;
  }
}

void CQuvProperty::Clear() {
  ClearValue();
  m_name.clear();
}

bool CQuvProperty::IsEmpty() const {
  if (GetType() == QUV_PROPERTY_TYPE_NULL) return true;
  const auto* list = List();
  return list && list->GetSize() == 0;
}

// ----------------------------------------------------------------- setters

// A value may be taken from this property itself (a list from GetStringList of another property
// is a copy already), so each setter stores a copy made before the old value goes.
void CQuvProperty::SetString(const CString& value) { m_value.emplace<CString>(CString(value)); }
void CQuvProperty::SetUint32(unsigned int value) { m_value.emplace<unsigned int>(value); }
void CQuvProperty::SetInt32(int value) { m_value.emplace<int>(value); }
void CQuvProperty::SetDouble(double value) { m_value.emplace<double>(value); }
void CQuvProperty::SetTime(const CTime& value) { m_value.emplace<CTime>(CTime(value)); }
void CQuvProperty::SetStringList(const CQuvStringList& value) { m_value.emplace<CQuvStringList>(CQuvStringList(value)); }
void CQuvProperty::SetUint32List(const CQuvUint32List& value) { m_value.emplace<CQuvUint32List>(CQuvUint32List(value)); }
void CQuvProperty::SetInt32List(const CQuvInt32List& value) { m_value.emplace<CQuvInt32List>(CQuvInt32List(value)); }
void CQuvProperty::SetDoubleList(const CQuvDoubleList& value) { m_value.emplace<CQuvDoubleList>(CQuvDoubleList(value)); }
void CQuvProperty::SetTimeList(const CQuvTimeList& value) { m_value.emplace<CQuvTimeList>(CQuvTimeList(value)); }

void CQuvProperty::SetString(const CString& name, const CString& value) {
  CString copy(value);
  m_name = name;
  m_value.emplace<CString>(std::move(copy));
}
void CQuvProperty::SetUint32(const CString& name, unsigned int value) {
  m_name = name;
  SetUint32(value);
}
void CQuvProperty::SetInt32(const CString& name, int value) {
  m_name = name;
  SetInt32(value);
}
void CQuvProperty::SetDouble(const CString& name, double value) {
  m_name = name;
  SetDouble(value);
}
void CQuvProperty::SetTime(const CString& name, const CTime& value) {
  m_name = name;
  SetTime(value);
}
void CQuvProperty::SetStringList(const CString& name, const CQuvStringList& value) {
  CQuvStringList copy(value);
  m_name = name;
  m_value.emplace<CQuvStringList>(std::move(copy));
}
void CQuvProperty::SetUint32List(const CString& name, const CQuvUint32List& value) {
  CQuvUint32List copy(value);
  m_name = name;
  m_value.emplace<CQuvUint32List>(std::move(copy));
}
void CQuvProperty::SetInt32List(const CString& name, const CQuvInt32List& value) {
  CQuvInt32List copy(value);
  m_name = name;
  m_value.emplace<CQuvInt32List>(std::move(copy));
}
void CQuvProperty::SetDoubleList(const CString& name, const CQuvDoubleList& value) {
  CQuvDoubleList copy(value);
  m_name = name;
  m_value.emplace<CQuvDoubleList>(std::move(copy));
}
void CQuvProperty::SetTimeList(const CString& name, const CQuvTimeList& value) {
  CQuvTimeList copy(value);
  m_name = name;
  m_value.emplace<CQuvTimeList>(std::move(copy));
}

// ----------------------------------------------------------------- getters

CString CQuvProperty::GetString() const {
  const auto* v = Held<CString>(m_value);
  return v ? *v : CString();
}
unsigned int CQuvProperty::GetUint32() const {
  const auto* v = Held<unsigned int>(m_value);
  return v ? *v : 0u;
}
int CQuvProperty::GetInt32() const {
  const auto* v = Held<int>(m_value);
  return v ? *v : 0;
}
double CQuvProperty::GetDouble() const {
  const auto* v = Held<double>(m_value);
  return v ? *v : 0.0;
}
CTime CQuvProperty::GetTime() const {
  const auto* v = Held<CTime>(m_value);
  return v ? *v : CTime::GetCurrentTime();
}
CQuvStringList CQuvProperty::GetStringList() const {
  const auto* v = Held<CQuvStringList>(m_value);
  return v ? *v : CQuvStringList();
}
CQuvUint32List CQuvProperty::GetUint32List() const {
  const auto* v = Held<CQuvUint32List>(m_value);
  return v ? *v : CQuvUint32List();
}
CQuvInt32List CQuvProperty::GetInt32List() const {
  const auto* v = Held<CQuvInt32List>(m_value);
  return v ? *v : CQuvInt32List();
}
CQuvDoubleList CQuvProperty::GetDoubleList() const {
  const auto* v = Held<CQuvDoubleList>(m_value);
  return v ? *v : CQuvDoubleList();
}
CQuvTimeList CQuvProperty::GetTimeList() const {
  const auto* v = Held<CQuvTimeList>(m_value);
  return v ? *v : CQuvTimeList();
}
