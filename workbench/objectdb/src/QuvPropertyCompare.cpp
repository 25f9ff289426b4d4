// Comparing properties (exactly, by value, against criteria), hashing them, and merging one
// property into another or taking its entries out again.
#include <algorithm>
#include <cstring>

#include "QuvPropertyInternals.h"
#include "QuvStoreInternal.h"
#include "QuvStoreStringIds.h"
#include "quvstore/QuvProperty.h"

using namespace quvstore::strings;

namespace {

// The characters go in unchanged, without folding case, so texts that differ only in case may hash
// differently.
unsigned StringHash(const CString& text) {
  return quvstore::TextHash(text, [](char c) { return c; });
}

// The low four bits are dropped, so neighbouring numbers share a hash: 32 to 47 all give 2. An
// equal hash therefore never proves equal values.
unsigned NumberHash(std::uint32_t value) { return value >> 4; }

unsigned DoubleHash(double value) {
  // Outside the 64-bit range (NaN included) the truncation has no value.
  if (!(value >= -0x1p63 && value < 0x1p63)) return 0;
  // Truncates toward zero and keeps the low 32 bits: 100.9 becomes 100 and hashes to 6. 0.0 and
  // -0.0, which compare equal, both give 0.
  auto truncated = static_cast<std::int64_t>(value);
  return NumberHash(static_cast<std::uint32_t>(static_cast<std::uint64_t>(truncated)));
}

unsigned ElementHash(const CString& v) { return StringHash(v); }
unsigned ElementHash(unsigned v) { return NumberHash(v); }
unsigned ElementHash(int v) { return NumberHash(static_cast<std::uint32_t>(v)); }
unsigned ElementHash(double v) { return DoubleHash(v); }
unsigned ElementHash(const CTime& v) { return NumberHash(static_cast<std::uint32_t>(v.GetTime())); }

// Builds a two-part message: the outer text names both properties, target first, and the inner
// text gives the reason. For a target A and a source B, the outer part ends in "A" and "B", each
// in quotes.
CQuvError PairFailure(UINT outerId, const CQuvProperty& target, const CQuvProperty& source, UINT innerId) {
  CString outer = LoadStoreString(outerId) + " \"" + target.GetName() + "\" " + LoadStoreString(kAnd) + " \"" +
                  source.GetName() + "\".";
  CString inner = LoadStoreString(innerId) + ".";
  return CQuvError(QUV_FAILURE, QuvChainErrorMessageNormal(outer, inner).c_str());
}

}  // namespace

// ----------------------------------------------------------------- equality

bool CQuvProperty::operator==(const CQuvProperty& other) const {
  // Case is ignored in names only, and at every depth, because the children are compared with this
  // same operator.
  return plat::equalsIgnoreCase(m_name, other.m_name) && IsEqualNoName(other);
}

bool CQuvProperty::IsEqualNoName(const CQuvProperty& other) const {
  if (GetType() != other.GetType()) return false;
  const auto* mine = List();
  if (!mine) return m_value == other.m_value;
  const auto* theirs = other.List();
  // Two properties sharing one list are equal without a look at the children. This also makes a
  // shared list equal to itself when it holds a NaN, which compares unequal on its own.
  if (mine == theirs) return true;
  // Equal lists have equal hashes, so known hashes that differ settle the matter. Hashes that
  // agree prove nothing, and the children are still compared.
  if (CQuvSortedPropertyListMap::KnownHashesDiffer(*mine, *theirs)) return false;
  if (mine->Children().size() != theirs->Children().size()) return false;
  // Children are paired by position, so the result relies on both lists keeping their children in
  // the same order.
  for (unsigned i = 0; i < mine->Children().size(); ++i)
    if (!(mine->ChildAt(i) == theirs->ChildAt(i))) return false;
  return true;
}

namespace {

// Unlike ==, this tells 0.0 from -0.0 and finds a NaN the same as another with the same bits.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// Stricter than ==: names must match in case and doubles bit for bit, at every depth. InsertObject
// relies on this when it swaps a key it has built for the stored one, as the caller must not
// notice a difference.
bool CQuvProperty::IsIdentical(const CQuvProperty& other) const {
  if (m_name != other.m_name || GetType() != other.GetType()) return false;
  const auto* mine = List();
  const auto* theirs = other.List();
  if (mine && mine == theirs) return true;
  if (mine || theirs) {
    if (!mine || !theirs || mine->Children().size() != theirs->Children().size()) return false;
    if (CQuvSortedPropertyListMap::KnownHashesDiffer(*mine, *theirs)) return false;
    for (unsigned i = 0; i < mine->Children().size(); ++i)
      if (!mine->ChildAt(i).IsIdentical(theirs->ChildAt(i))) return false;
    return true;
  }
  // std::get throws on another alternative, so these reads depend on the type check at the top.
  if (const auto* number = std::get_if<double>(&m_value)) return SameBits(*number, std::get<double>(other.m_value));
  if (const auto* numbers = std::get_if<CQuvDoubleList>(&m_value)) {
    const auto& others = std::get<CQuvDoubleList>(other.m_value);
    return std::equal(numbers->begin(), numbers->end(), others.begin(), others.end(), SameBits);
  }
  return m_value == other.m_value;
}

// Tests whether this property meets the criteria: 0 for a match, -1 otherwise. It gives no order
// and cannot serve for sorting. Extra children on this side do no harm: {A=1, B=2} meets the
// criteria {A=1}, but not the other way round.
int CQuvProperty::Compare(const CQuvProperty& criteria) const {
  if (GetType() != criteria.GetType()) return -1;
  if (!plat::equalsIgnoreCase(m_name, criteria.m_name)) return -1;
  const auto* mine = List();
  if (!mine) return *this == criteria ? 0 : -1;
  const auto* wanted = criteria.List();
  if (wanted->Children().size() > mine->Children().size()) return -1;
  for (unsigned i = 0; i < wanted->Children().size(); ++i) {
    const CQuvProperty& want = wanted->ChildAt(i);
    // The class is no criterion, in nested lists either, since the children are compared by this
    // same method.
    if (want.m_name == "Class") continue;
    std::ptrdiff_t have = mine->Find(want.m_name);
    if (have < 0) return -1;
    if (mine->ChildAt(static_cast<std::size_t>(have)).Compare(want) < 0) return -1;
  }
  return 0;
}

// ----------------------------------------------------------------- hash

unsigned int CQuvProperty::Hash() const {
  if (const auto* list = List()) {
    // A stored key is hashed once, as its entry claims it; its list does not change after.
    unsigned sum;
    if (list->KnownHash(sum)) return sum;
    sum = 0;
    // Names are left out, so lists that are equal but for the case of their names hash alike, as
    // == requires. The sum does not depend on order: children 32 and 48 give 2 + 3 = 5 either way
    // round. Overflow simply wraps.
    for (unsigned i = 0; i < list->Children().size(); ++i) sum += list->ChildAt(i).Hash();
    return sum;
  }
  return std::visit(
      [](const auto& v) -> unsigned {
        using T = std::decay_t<decltype(v)>;
        // Null hashes to 0. Lists were dealt with above, but the visitor must compile for that
        // alternative as well.
        if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, SharedList>) {
          return 0u;
        } else if constexpr (quvstore::kIsSimpleList<T>) {
          unsigned sum = 0;
          for (const auto& element : v) sum += ElementHash(element);
          return sum;
        } else {
          return ElementHash(v);
        }
      },
      m_value);
}

// ----------------------------------------------------------------- merge

CQuvError CQuvProperty::Merge(const CQuvProperty& source) {
  // The source may lie inside this tree; merging from a copy of our own also lets its parts be
  // moved in rather than copied a second time.
  CQuvProperty copy(source);
  return MergeOwned(copy);
}

// Merges by moving parts out of the source, which must be the caller's to spoil and must not lie
// inside this tree. Names have to match exactly, case included, unlike in ==. A null source
// changes nothing, and a null target first takes the source's type. An error in a child returns at
// once, and what was merged before it stays.
CQuvError CQuvProperty::MergeOwned(CQuvProperty& source) {
  if (m_name != source.m_name) return PairFailure(118, *this, source, 116);
  if (source.GetType() == QUV_PROPERTY_TYPE_NULL) return CQuvError();
  if (GetType() == QUV_PROPERTY_TYPE_NULL) SetType(source.GetType());
  if (GetType() != source.GetType()) return PairFailure(118, *this, source, 117);

  if (QuvIsSimplePropertyType(GetType())) {
    // The source wins: 7 merged into 5 gives 7.
    m_value = std::move(source.m_value);
    return CQuvError();
  }
  if (List()) {
    // A list the source shares with others is read, and what goes in copied.
    auto& fromList = std::get<SharedList>(source.m_value);
    if (!fromList.IsOnlyHolder()) return MergeCopying(source);
    CQuvSortedPropertyListMap* target = OwnList();
    CQuvSortedPropertyListMap& from = *fromList.get();
    for (auto& slot : from.Children()) {
      CQuvProperty& child = *slot.child;
      if (!child.m_name.empty()) {
        std::ptrdiff_t at = target->Find(child.m_name);
        if (at >= 0) {
          // A child another list holds too is read, not taken apart.
          CQuvProperty& into = target->Children()[static_cast<std::size_t>(at)].child.Own();
          // A value of the same kind is replaced outright, which saves the recursive call.
          if (into.HoldsSameKindOfValue(child)) {
            if (slot.child.IsShared())
              into.m_value = child.m_value;
            else
              into.m_value = std::move(child.m_value);
            continue;
          }
          CQuvError inner = slot.child.IsShared() ? into.MergeCopying(child) : into.MergeOwned(child);
          if (inner.IsError()) return inner;
          continue;
        }
      } else {
        // An unnamed child cannot be looked up by name, so it is compared with those present and
        // left out if already there.
        if (target->ContainsUnnamed(child)) continue;
      }
      target->Insert(std::move(slot.child));
    }
    return CQuvError();
  }
  // Simple lists become a union with new elements at the end: {1, 2} merged with {2, 3} gives {1,
  // 2, 3}. Repeats within the source go in once too, but a NaN is added each time, as it equals
  // nothing.
  std::visit(
      [this](auto& from) {
        using T = std::decay_t<decltype(from)>;
        if constexpr (quvstore::kIsSimpleList<T>) {
          T& into = std::get<T>(m_value);
          for (auto& element : from)
            if (std::find(into.begin(), into.end(), element) == into.end()) into.push_back(std::move(element));
        }
      },
      source.m_value);
  return CQuvError();
}

// Skips the protective copy that Merge makes. The source must not lie inside this tree, since it
// is read while the tree is being written.
CQuvError CQuvProperty::MergeDisjoint(const CQuvProperty& source) { return MergeCopying(source); }

CQuvError CQuvProperty::MergeTaking(CQuvProperty& source) {
  CQuvError error = MergeOwned(source);
  // Cleared after a failure too: by then parts may have been moved out, and the remainder is of no
  // use to the caller.
  source.Clear();
  return error;
}

// MergeOwned step for step, copying only what goes in.
CQuvError CQuvProperty::MergeCopying(const CQuvProperty& source) {
  if (m_name != source.m_name) return PairFailure(118, *this, source, 116);
  if (source.GetType() == QUV_PROPERTY_TYPE_NULL) return CQuvError();
  if (GetType() == QUV_PROPERTY_TYPE_NULL) SetType(source.GetType());
  if (GetType() != source.GetType()) return PairFailure(118, *this, source, 117);

  if (QuvIsSimplePropertyType(GetType())) {
    std::visit(
        [this](const auto& from) {
          using T = std::decay_t<decltype(from)>;
          if constexpr (!std::is_same_v<T, SharedList>) m_value = from;
        },
        source.m_value);
    return CQuvError();
  }
  if (auto* target = OwnList()) {
    const CQuvSortedPropertyListMap& from = *source.List();
    for (const auto& slot : from.Children()) {
      const CQuvProperty& child = *slot.child;
      if (!child.m_name.empty()) {
        std::ptrdiff_t at = target->Find(child.m_name);
        if (at >= 0) {
          // The target's child may be held by other lists as well, so it is made this list's own
          // before it is written.
          CQuvProperty& into = target->Children()[static_cast<std::size_t>(at)].child.Own();
          if (into.HoldsSameKindOfValue(child)) {
            into.m_value = child.m_value;
            continue;
          }
          CQuvError inner = into.MergeCopying(child);
          if (inner.IsError()) return inner;
          continue;
        }
      } else {
        if (target->ContainsUnnamed(child)) continue;
      }
      // What goes in is shared with the source, unless pointers into the source may write it.
      if (from.IsPinned())
        target->Insert(std::make_unique<CQuvProperty>(child));
      else
        target->Insert(slot.child.Share());
    }
    return CQuvError();
  }
  std::visit(
      [this](const auto& from) {
        using T = std::decay_t<decltype(from)>;
        if constexpr (quvstore::kIsSimpleList<T>) {
          T& into = std::get<T>(m_value);
          for (const auto& element : from)
            if (std::find(into.begin(), into.end(), element) == into.end()) into.push_back(element);
        }
      },
      source.m_value);
  return CQuvError();
}

// ----------------------------------------------------------------- unmerge

CQuvError CQuvProperty::Unmerge(const CQuvProperty& source) {
  // The source may lie inside the part of this tree that is being taken apart.
  CQuvProperty copy(source);
  return UnmergeFrom(copy);
}

// Takes out what the source names. A simple value is cleared whatever value the source has; only
// name and type must agree. If either side is null there is nothing to do.
CQuvError CQuvProperty::UnmergeFrom(const CQuvProperty& source) {
  if (m_name != source.m_name) return PairFailure(120, *this, source, 121);
  if (GetType() == QUV_PROPERTY_TYPE_NULL || source.GetType() == QUV_PROPERTY_TYPE_NULL) return CQuvError();
  if (GetType() != source.GetType()) return PairFailure(120, *this, source, 122);

  if (QuvIsSimplePropertyType(GetType())) {
    Clear();
    return CQuvError();
  }
  if (auto* target = OwnList()) {
    const CQuvSortedPropertyListMap& from = *source.List();
    for (const auto& slot : from.Children()) {
      const CQuvProperty& child = *slot.child;
      if (child.m_name.empty()) {
        target->RemoveProperty(child);
        continue;
      }
      std::ptrdiff_t at = target->Find(child.m_name);
      // A child that is not here counts as already taken out, not as an error.
      if (at < 0) continue;
      // Worked on a copy, so that a failure further down leaves this child as it was.
      CQuvProperty rest(*target->Children()[static_cast<std::size_t>(at)].child);
      CQuvError inner = rest.UnmergeFrom(child);
      if (inner.IsError()) return inner;
      target->EraseAt(static_cast<std::size_t>(at));
      // A child with nothing left disappears altogether: {A=5, B=6} without {A=1} leaves {B=6}.
      // Otherwise the remainder goes back in place of the erased child.
      if (!rest.IsEmpty()) target->Insert(std::make_unique<CQuvProperty>(std::move(rest)));
    }
    return CQuvError();
  }
  // Each source element removes one match at most, the first: {1, 1, 2} without {1} leaves {1, 2}.
  // Elements not found are passed over.
  std::visit(
      [this](const auto& from) {
        using T = std::decay_t<decltype(from)>;
        if constexpr (quvstore::kIsSimpleList<T>) {
          T& into = std::get<T>(m_value);
          for (const auto& element : from) {
            auto it = std::find(into.begin(), into.end(), element);
            if (it != into.end()) into.erase(it);
          }
        }
      },
      source.m_value);
  return CQuvError();
}
