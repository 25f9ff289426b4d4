// Object keys: the class name and the values of the class's key attributes, with case folded
// where the class says so; and clean properties, an object's own data without its links.
#include <algorithm>
#include <array>

#include "QuvDatabaseGuard.h"
#include "QuvStoreStringIds.h"

using namespace quvstore::strings;
using quvstore::Failure;
using quvstore::Quoted;

CString QuvClassNameFromProperties(const CQuvProperty& properties) {
  const CQuvProperty* found = properties.GetPropertyPointer(g_cClassName);
  return found && found->GetType() == QUV_PROPERTY_TYPE_STRING ? found->GetString() : CString();
}

namespace {

// The hash of a String whose text is folded, without folding it.
unsigned FoldedStringHash(const CString& text) { return quvstore::TextHash(text, [](char c) { return plat::toLowerAscii(c); }); }

}  // namespace

namespace {

// Whether a text has no upper-case ASCII letter, so that folding leaves it as it is.
bool IsFolded(const CString& text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Whether a key attribute's entry keeps the case of its value.
bool KeepsCase(const CQuvProperty& entry) {
  const CQuvProperty* caseSensitive = entry.GetPropertyPointer(g_cIsCaseSensitive);
  return caseSensitive && caseSensitive->GetType() == QUV_PROPERTY_TYPE_INT32 && caseSensitive->GetInt32() != 0;
}

}  // namespace

void CQuvObjectDatabase::ReadKeyAttributes(const CQuvProperty& classProperties, CQuvObjectTable& table) {
  table.m_keyAttributes.clear();
  table.m_keyAttributesRead = false;
  table.m_keyAttributesPlain = false;
  const CQuvProperty* keyAttributes = classProperties.GetPropertyPointer(g_cKeyAttributes);
  if (!keyAttributes) return;
  const unsigned count = keyAttributes->GetCount();
  for (unsigned i = 0; i < count; ++i) {
    const CQuvProperty* entry = keyAttributes->GetChildForReading(i);
    const CQuvProperty* name = entry ? entry->GetPropertyPointer(g_cAttributeName) : nullptr;
    if (!name || name->GetType() != QUV_PROPERTY_TYPE_STRING) {
      table.m_keyAttributes.clear();
      return;
    }
    table.m_keyAttributes.push_back(
        {name->GetStringRef(), KeepsCase(*entry), plat::equalsIgnoreCase(name->GetStringRef(), g_cClassName)});
  }
  table.m_keyAttributesRead = true;
  bool plain = true, classKept = false;
  const auto& attributes = table.m_keyAttributes;
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    if (attributes[i].name.empty()) plain = false;
    for (std::size_t j = 0; j < i; ++j)
      if (plat::equalsIgnoreCase(attributes[i].name, attributes[j].name)) plain = false;
    if (plat::equalsIgnoreCase(attributes[i].name, g_cClassName)) classKept = attributes[i].keepCase;
  }
  table.m_keyAttributesPlain = plain && classKept;
}

CQuvError CQuvObjectDatabase::CollectKeyParts(const CQuvProperty& properties, KeyParts& parts) {
  const CQuvProperty* classProperties = nullptr;
  if (!m_open) return Failure(quvstore::kDatabaseNotOpen);
  parts.source = &properties;
  // The key attributes read when the class was registered serve when the properties hold every
  // one; anything else reads the record, which answers as it always has.
  if (const CQuvProperty* classKey = properties.GetPropertyPointer(g_cClassName)) {
    const CQuvObjectTable* table = parts.table ? parts.table : FindClassTable(*classKey);
    if (table && table->m_keyAttributesRead) {
      bool complete = true;
      for (const CQuvObjectTable::KeyAttribute& attribute : table->m_keyAttributes) {
        // The names are found with case ignored: the attribute "Class" finds the child found above.
        const CQuvProperty* value =
            attribute.isClass ? classKey : properties.GetPropertyPointer(attribute.name);
        if (!value) {
          complete = false;
          break;
        }
        parts.Add(value, value->GetType() == QUV_PROPERTY_TYPE_STRING && !attribute.keepCase);
      }
      if (complete) {
        parts.byTable = true;
        return CQuvError();
      }
      parts = KeyParts();
      parts.source = &properties;
    }
  }
  CQuvError error = GetClassRecordProperties(properties, classProperties);
  if (error.IsError()) return error;
  const CQuvProperty* keyAttributes = classProperties->GetPropertyPointer(g_cKeyAttributes);
  if (!keyAttributes)
    return Failure(LoadStoreString(kClassPropertiesMustHave) + " " + Quoted(g_cKeyAttributes) + " " +
                   LoadStoreString(quvstore::kAttribute));
  const unsigned count = keyAttributes->GetCount();
  for (unsigned i = 0; i < count; ++i) {
    const CQuvProperty* entry = keyAttributes->GetChildForReading(i);
    const CQuvProperty* name = entry ? entry->GetPropertyPointer(g_cAttributeName) : nullptr;
    if (!name || name->GetType() != QUV_PROPERTY_TYPE_STRING) return Failure(quvstore::kInternalError);
    const bool keepCase = KeepsCase(*entry);
    const CQuvProperty* value = properties.GetPropertyPointer(name->GetStringRef());
    if (!value)
      return Failure(LoadStoreString(kObjectOfClass) + " " + Quoted(QuvClassNameFromProperties(*classProperties)) +
                     " " + LoadStoreString(kMustIncludeA) + " " + Quoted(name->GetString()) + " " +
                     LoadStoreString(quvstore::kAttribute));
    parts.Add(value, value->GetType() == QUV_PROPERTY_TYPE_STRING && !keepCase);
  }
  return CQuvError();
}

CQuvProperty CQuvObjectDatabase::KeyFromParts(const KeyParts& parts) {
  CQuvProperty built;
  if (parts.count == 0) return built;
  // Made first and handed over together, in the order the key holds them, so that each goes to
  // the end of the list.
  const KeyParts::Sorted sorted(parts);
  using ChildRef = QuvPropertyInternals::ChildRef;
  std::array<ChildRef, 4> few;
  std::vector<ChildRef> more(sorted.size() > few.size() ? sorted.size() : 0);
  ChildRef* children = more.empty() ? few.data() : more.data();
  // A part the key holds as it is shares its child with the list it came from, unless that list
  // has let a pointer to its children out to be written through: a key is built for every object
  // stored, and its children are mostly the object's own unchanged.
  const CQuvSortedPropertyListMap* source = parts.source ? QuvPropertyInternals::List(*parts.source) : nullptr;
  if (source && QuvPropertyInternals::IsPinned(*source)) source = nullptr;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const KeyParts::Part& part = sorted[i];
    if (source && (!part.fold || IsFolded(part.value->GetStringRef()))) {
      if (const QuvPropertyInternals::Slot* slot = QuvPropertyInternals::SlotOf(*source, part.value)) {
        children[i] = slot->child.Share();
        continue;
      }
    }
    if (!part.fold) {
      children[i] = std::make_unique<CQuvProperty>(*part.value);
      continue;
    }
    // A folded part is a String (CollectKeyParts). A copy made of the same text under the same
    // name serves as it is: no slot changes a child it shares.
    const CString& name = part.value->GetName();
    const CString& text = part.value->GetStringRef();
    FoldedPart* made =
        m_caches->foldedParts.Find([&](const FoldedPart& folded) { return folded.child->GetName() == name; });
    if (made && made->text == text) {
      children[i] = made->child.Share();
      continue;
    }
    auto child = std::make_unique<CQuvProperty>(*part.value);
    for (char& c : std::get<CString>(QuvPropertyInternals::ValueOf(*child))) c = plat::toLowerAscii(c);
    // A part of that name takes the place of the one folded from another text.
    if (!made) made = &m_caches->foldedParts.Add();
    made->text = text;
    made->child = ChildRef(std::move(child));
    children[i] = made->child.Share();
  }
  QuvPropertyInternals::TakeChildren(built, children, sorted.size());
  return built;
}

CQuvError CQuvObjectDatabase::ObjectKeyFromObjectProperties(const CQuvProperty& properties, CQuvProperty& key) {
  key.Clear();
  Guard guard(*this);
  return KeyOfProperties(properties, nullptr, key);
}

CQuvError CQuvObjectDatabase::KeyOfProperties(const CQuvProperty& properties, const CQuvObjectTable* table,
                                              CQuvProperty& key, bool* heldPlainly) {
  KeyParts parts;
  parts.table = table;
  CQuvError error = CollectKeyParts(properties, parts);
  // A failure leaves the key made of the parts found before it.
  key = KeyFromParts(parts);
  if (heldPlainly) *heldPlainly = !error.IsError() && HeldPlainlyAsMade(parts);
  return error;
}

bool CQuvObjectDatabase::HeldPlainlyAsMade(const KeyParts& parts) {
  // HoldsKeyPlainly compares the children that the table's key attributes name, which are the
  // parts here, with the children of the key made of them: a copy of each (shared, or folded
  // where the part folds), spelled alike, one for each attribute as their names differ. A copy
  // compares equal with its part unless it holds a Double, which may be a NaN.
  if (!parts.byTable || !parts.table || !parts.table->m_keyAttributesPlain) return false;
  for (std::size_t i = 0; i < parts.count; ++i) {
    const DWORD type = parts[i].value->GetType();
    if (type != QUV_PROPERTY_TYPE_STRING && type != QUV_PROPERTY_TYPE_UINT32 && type != QUV_PROPERTY_TYPE_INT32)
      return false;
  }
  return true;
}

CQuvObjectDatabase::KeyParts::Sorted::Sorted(const KeyParts& parts) : m_sorted(m_few.data()), m_count(parts.count) {
  if (m_count > m_few.size()) {
    m_more.resize(m_count);
    m_sorted = m_more.data();
  }
  for (std::size_t i = 0; i < m_count; ++i) m_sorted[i] = &parts[i];
  // A few are put in order as the sort puts a few: by insertion, equal names keeping their order.
  auto before = [](const Part* a, const Part* b) {
    return quvstore::CompareNames(a->value->GetName(), b->value->GetName()) < 0;
  };
  if (m_count > m_few.size()) {
    std::sort(m_sorted, m_sorted + m_count, before);
    return;
  }
  for (std::size_t i = 1; i < m_count; ++i)
    for (std::size_t j = i; j > 0 && before(m_sorted[j], m_sorted[j - 1]); --j) std::swap(m_sorted[j], m_sorted[j - 1]);
}

bool CQuvObjectDatabase::KeyParts::Match(const Sorted& parts, const CQuvProperty& stored, bool& exact) {
  if (!stored.GetName().empty() || stored.GetType() != QUV_PROPERTY_TYPE_PROPERTY_LIST ||
      stored.GetCount() != parts.size())
    return false;
  exact = true;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const CQuvProperty& child = *stored.GetChildForReading(static_cast<unsigned>(i));
    const Part& part = parts[i];
    if (!part.fold) {
      if (!(child == *part.value)) return false;
      exact = exact && child.IsIdentical(*part.value);
      continue;
    }
    if (child.GetType() != QUV_PROPERTY_TYPE_STRING || !plat::equalsIgnoreCase(child.GetName(), part.value->GetName()))
      return false;
    exact = exact && child.GetName() == part.value->GetName();
    if (!plat::equalsFolded(child.GetStringRef(), part.value->GetStringRef())) return false;
  }
  return true;
}

CQuvObject* const* CQuvObjectDatabase::FindEntry(const CQuvObjectTable& table, const KeyParts& parts,
                                                 const CQuvProperty** exactKey) const {
  unsigned hash = 0;
  for (std::size_t i = 0; i < parts.count; ++i)
    hash += parts[i].fold ? FoldedStringHash(parts[i].value->GetStringRef()) : parts[i].value->Hash();
  const KeyParts::Sorted sorted(parts);
  bool exact = true;
  auto* entry = table.FindIf(hash, [&](const CQuvProperty& stored) { return KeyParts::Match(sorted, stored, exact); });
  if (entry && exactKey && exact) *exactKey = &entry->key;
  return entry ? &entry->value : nullptr;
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
  StripObjectProperties(cleanProperties);
  return CQuvError();
}

void CQuvObjectDatabase::StripObjectProperties(CQuvProperty& properties) const {
  properties.SetName(CString());
  if (properties.GetType() == QUV_PROPERTY_TYPE_PROPERTY_LIST) properties.RemoveProperties(m_relationshipAttributeNames);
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
