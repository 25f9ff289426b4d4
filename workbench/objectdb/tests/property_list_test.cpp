/*
 * Checks the property list as a container: the order of its children, lookup by name and position,
 * removal, copying, and what properties without a list answer to the same calls. The parameterized
 * tests run with 0 and with 40 filler children, so that both ways of searching meet the same
 * expectations. The remaining tests use small lists, or work directly on
 * CQuvSortedPropertyListMap. Helpers build the lists and turn the order of the children into a
 * vector of names that can be compared.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "quvstore/QuvProperty.h"

namespace {

// Setting the type turns the Null property into a list without children and keeps its name.
CQuvProperty EmptyList(const CString& name = "") {
  CQuvProperty p(name);
  p.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  return p;
}

// The names of the children in list order; unnamed children show their String value.
std::vector<CString> Order(const CQuvProperty& list) {
  std::vector<CString> names;
  for (unsigned i = 0; i < list.GetCount(); ++i) {
    const CQuvProperty* child = list.GetPropertyPointer(i);
    // The brackets tell an unnamed child holding "b" from a child named b.
    names.push_back(child->GetName().empty() ? "(" + child->GetString() + ")" : child->GetName());
  }
  return names;
}

// Padding to three digits makes byte order agree with number order: k002 comes before k010, while
// k2 would come after k10.
CString Numbered(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "k%03d", i);
  return name;
}

}  // namespace

// Short lists are searched directly and long ones through an index; both must behave alike.
class QuvPropertyListSizes : public ::testing::TestWithParam<int> {
 protected:
  // A list holding `filler` named children besides the ones a test adds.
  CQuvProperty Filled() const {
    CQuvProperty list = EmptyList();
    // The value repeats the number in the name, so a lookup can be checked without a second table:
    // k007 holds 7.
    for (int i = 0; i < GetParam(); ++i) list.AddProperty(CQuvProperty(Numbered(i), i));
    return list;
  }
};

// Each parameterized test runs once per value. A count above 1000 would upset the order test,
// because k1000 sorts before k101.
INSTANTIATE_TEST_SUITE_P(Filler, QuvPropertyListSizes, ::testing::Values(0, 40));

// Order goes by byte although lookup ignores case: 'Z' (90) stands before 'a' (97), so Zeta
// precedes alpha. Unnamed children come first, in the order they were added.
TEST_P(QuvPropertyListSizes, OrderIsByteOrderWithUnnamedFirst) {
  CQuvProperty list = Filled();
  list.AddProperty(CQuvProperty("b"));
  list.AddProperty(CQuvProperty("Zeta"));
  list.AddProperty(CQuvProperty("alpha"));
  list.AddProperty(CQuvProperty("", CString("U1")));
  list.AddProperty(CQuvProperty("", CString("U2")));
  std::vector<CString> expected = {"(U1)", "(U2)", "Zeta", "alpha", "b"};
  for (int i = 0; i < GetParam(); ++i) expected.push_back(Numbered(i));  // "k..." after "b"
  EXPECT_EQ(Order(list), expected);
  // Bytes above 127 sort after ASCII letters.
  list.AddProperty(CQuvProperty("\xE9t\xE9"));
  EXPECT_EQ(Order(list).back(), "\xE9t\xE9");
}

TEST_P(QuvPropertyListSizes, NamesAreUniqueIgnoringCase) {
  CQuvProperty list = Filled();
  list.AddProperty(CQuvProperty("Path", CString("first")));
  list.AddProperty(CQuvProperty("PATH", CString("second")));
  // The second spelling replaced the first child, so there is one child besides the filler: 1 or
  // 41 in all.
  EXPECT_EQ(list.GetCount(), static_cast<unsigned>(GetParam()) + 1);
  EXPECT_TRUE(list.ContainsProperty("path"));
  CQuvProperty* child = nullptr;
  // ASSERT ends the test here if nothing is found, because the next lines read through child.
  ASSERT_TRUE(list.GetPropertyPointer("pAtH", child));
  EXPECT_EQ(child->GetName(), "PATH");  // the later spelling remains
  EXPECT_EQ(child->GetString(), "second");
  EXPECT_EQ(list.GetString("path"), "second");
}

TEST_P(QuvPropertyListSizes, UnnamedChildren) {
  CQuvProperty list = Filled();
  list.AddProperty(CQuvProperty("", CString("x")));
  list.AddProperty(CQuvProperty("", CString("y")));
  list.AddProperty(CQuvProperty("", CString("x")));
  list.AddProperty(CQuvProperty("Named", 1));
  // The empty name finds the last unnamed child.
  EXPECT_EQ(list.GetPropertyPointer("")->GetString(), "x");
  // Unnamed children stand in front, so x, y and x take positions 0, 1 and 2 whatever the filler.
  EXPECT_EQ(list.GetPropertyPointer(2u)->GetString(), "x");
  EXPECT_EQ(list.GetPropertyPointer("")->GetString(), list.GetPropertyPointer(2u)->GetString());

  // By name, "" removes nothing; an unnamed property removes only the first equal child.
  EXPECT_FALSE(list.RemoveProperty(CString()));
  EXPECT_TRUE(list.RemoveProperty(CQuvProperty("", CString("x"))));
  std::vector<CString> order = Order(list);
  // What remains is y, x and not x, y, which shows that the first x went and not the last.
  EXPECT_EQ(std::vector<CString>(order.begin(), order.begin() + 2), (std::vector<CString>{"(y)", "(x)"}));
  EXPECT_FALSE(list.RemoveProperty(CQuvProperty("", CString("z"))));
  EXPECT_FALSE(list.RemoveProperty(CQuvProperty("", CString("X"))));  // values compare with case

  // Named children are still found after unnamed ones went.
  EXPECT_TRUE(list.RemoveProperty(CQuvProperty("", CString("x"))));
  EXPECT_EQ(list.GetPropertyPointer("")->GetString(), "y");
  EXPECT_TRUE(list.RemoveProperty(CQuvProperty("", CString("y"))));
  EXPECT_FALSE(list.ContainsProperty(""));
  EXPECT_EQ(list.GetPropertyPointer(""), nullptr);
  EXPECT_EQ(list.GetInt32("named"), 1);
  // The three unnamed children came and went in front of the filler and moved its positions each
  // time; lookup by name must have followed.
  for (int i = 0; i < GetParam(); ++i) EXPECT_EQ(list.GetInt32(Numbered(i)), i);
}

TEST_P(QuvPropertyListSizes, RemovingKeepsTheIndexRight) {
  CQuvProperty list = Filled();
  list.AddProperty(CQuvProperty("a", 1));
  list.AddProperty(CQuvProperty("m", 2));
  list.AddProperty(CQuvProperty("z", 3));
  list.AddProperty(CQuvProperty("", 0));
  // "M" removes m, so the second attempt finds nothing and returns false.
  EXPECT_TRUE(list.RemoveProperty("M"));
  EXPECT_FALSE(list.RemoveProperty("m"));
  EXPECT_FALSE(list.ContainsProperty("m"));
  EXPECT_EQ(list.GetInt32("A"), 1);
  EXPECT_EQ(list.GetInt32("Z"), 3);
  // A named argument removes the child of that name whatever its value.
  EXPECT_TRUE(list.RemoveProperty(CQuvProperty("z", CString("other"))));
  EXPECT_FALSE(list.ContainsProperty("z"));
  // Taking out the even numbers leaves gaps all through the list, and the odd ones must still be
  // found by name.
  for (int i = 0; i < GetParam(); i += 2) EXPECT_TRUE(list.RemoveProperty(Numbered(i)));
  for (int i = 0; i < GetParam(); ++i) EXPECT_EQ(list.ContainsProperty(Numbered(i)), i % 2 == 1) << i;
  for (unsigned i = 0; i < list.GetCount(); ++i) {
    const CQuvProperty* child = list.GetPropertyPointer(i);
    // The name must lead to the very child at this position, not to an equal one. The unnamed
    // child passes as well, because the empty name finds the last unnamed child and there is just
    // one.
    EXPECT_EQ(list.GetPropertyPointer(child->GetName()), child) << child->GetName();
  }
}

TEST_P(QuvPropertyListSizes, RemovingSeveralNamesRemovesEachAsRemovingItAlone) {
  // The names hold two spellings of one name, one that no list has, and an empty one. The empty
  // name removes nothing, so the unnamed child must remain.
  const CQuvStringList names = {"CONTAINS", "Referenced By", "Missing", "", "contains"};
  // The children each list holds besides the filler; "Cxntains" is as long as a name and begins
  // with its letter.
  const std::vector<std::vector<CString>> cases = {
      {"Contains", "referenced by", "Cxntains"}, {"Contains"}, {"REFERENCED BY"}, {"Cxntains"}, {}};
  for (const std::vector<CString>& children : cases) {
    CQuvProperty list = Filled();
    for (const CString& name : children) list.AddProperty(CQuvProperty(name, 1));
    list.AddProperty(CQuvProperty("", CString("unnamed")));
    CQuvProperty one = list;
    // Removing one name at a time gives the reference that the single call must match.
    for (const CString& name : names) one.RemoveProperty(name);
    CQuvProperty all = list;
    all.RemoveProperties(names);
    EXPECT_EQ(Order(all), Order(one)) << children.size();
    EXPECT_FALSE(all.ContainsProperty("contains"));
    EXPECT_FALSE(all.ContainsProperty("referenced by"));
    EXPECT_EQ(all.ContainsProperty("Cxntains"), list.ContainsProperty("Cxntains"));
  }
}

TEST_P(QuvPropertyListSizes, CopiesRebuildTheIndex) {
  CQuvProperty list = Filled();
  list.AddProperty(CQuvProperty("Key", 5));
  CQuvProperty copy = list;
  EXPECT_EQ(copy.GetInt32("KEY"), 5);
  // "key" replaces "Key" in the copy, so the counts stay equal and the original still answers 5.
  // An index that led to the children of the original would break this.
  copy.AddProperty(CQuvProperty("key", 6));
  EXPECT_EQ(copy.GetCount(), list.GetCount());
  EXPECT_EQ(list.GetInt32("key"), 5);
  for (int i = 0; i < GetParam(); ++i) EXPECT_EQ(copy.GetInt32(Numbered(i)), i);
}

TEST(QuvPropertyList, AddingAChildOfTheSameList) {
  CQuvProperty list = EmptyList();
  list.AddProperty(CQuvProperty("a", 1));
  // The argument refers to the child about to be replaced, so its content must be secured before
  // the old child goes.
  list.AddProperty(*list.GetPropertyPointer("a"));  // replaces itself with its copy
  EXPECT_EQ(list.GetCount(), 1u);
  EXPECT_EQ(list.GetInt32("a"), 1);
  // The list has no name, so its copy becomes an unnamed child at position 0, ahead of a. The copy
  // holds one child because it was taken before the insertion.
  list.AddProperty(list);  // a copy of the list as it was
  ASSERT_EQ(list.GetCount(), 2u);
  EXPECT_EQ(list.GetPropertyPointer(0u)->GetCount(), 1u);
}

TEST(QuvPropertyList, OperationsOnOtherTypes) {
  CQuvProperty text("A", CString("gone"));
  // Adding a child turns the String into a list: the text is lost, the name stays.
  text.AddProperty(CQuvProperty("x", 1));
  EXPECT_EQ(text.GetType(), QUV_PROPERTY_TYPE_PROPERTY_LIST);
  EXPECT_EQ(text.GetName(), "A");
  EXPECT_EQ(text.GetCount(), 1u);
  EXPECT_EQ(text.GetString(), "");

  CQuvProperty number("Size", 4u);
  // Removing from a property that holds no list does nothing and still returns true, even for a
  // name it does not have. A list returns false when it finds nothing.
  EXPECT_TRUE(number.RemoveProperty("Size"));
  EXPECT_TRUE(number.RemoveProperty(CQuvProperty("other")));
  EXPECT_EQ(number.GetUint32(), 4u);
  EXPECT_EQ(number.GetCount(), 0u);
  EXPECT_TRUE(number.ContainsProperty("SIZE"));
  EXPECT_FALSE(number.ContainsProperty("Other"));
  // A scalar answers to its own name, ignoring case, with itself; another name gives a null
  // pointer, and a typed getter gives zero.
  EXPECT_EQ(number.GetPropertyPointer("size"), &number);
  EXPECT_EQ(number.GetPropertyPointer("other"), nullptr);
  EXPECT_EQ(number.GetPropertyPointer(0u), nullptr);
  EXPECT_EQ(number.GetUint32("size"), 4u);
  EXPECT_EQ(number.GetUint32("other"), 0u);
  CQuvProperty copy("untouched");
  EXPECT_TRUE(number.GetProperty("SIZE", copy));
  EXPECT_TRUE(copy == number);
  CQuvProperty keep("keep", 1);
  // A failed lookup returns false and leaves the output property as it was.
  EXPECT_FALSE(number.GetProperty("other", keep));
  EXPECT_EQ(keep.GetInt32(), 1);
  EXPECT_EQ(number.GetProperty(0u).GetType(), QUV_PROPERTY_TYPE_NULL);

  CQuvProperty strings;
  strings.SetStringList(CQuvStringList{"a", "b", "c"});
  // For a simple list the count is that of its elements, although they are not child properties.
  EXPECT_EQ(strings.GetCount(), 3u);

  CQuvProperty own("Label", CString("mine"));
  EXPECT_EQ(own.GetString("LABEL"), "mine");
}

TEST(QuvPropertyList, ListNeverAnswersForItself) {
  CQuvProperty list = EmptyList("Label");
  list.AddProperty(CQuvProperty("x", 1));
  // Unlike a scalar, a list looks a name up among its children alone, so its own name finds
  // nothing here.
  EXPECT_FALSE(list.ContainsProperty("Label"));
  EXPECT_EQ(list.GetPropertyPointer("Label"), nullptr);
  EXPECT_EQ(list.GetString("Label"), "");
}

TEST(QuvPropertyList, IndexAndCopyAccess) {
  CQuvProperty list = EmptyList();
  list.AddProperty(CQuvProperty("b", 2));
  list.AddProperty(CQuvProperty("a", 1));
  // b was added first, but positions follow the sorted order, so a is at 0.
  EXPECT_EQ(list.GetProperty(0u).GetName(), "a");
  EXPECT_EQ(list.GetProperty(1u).GetInt32(), 2);
  EXPECT_EQ(list.GetPropertyPointer(2u), nullptr);
  CQuvProperty out = list.GetProperty(2u);
  EXPECT_EQ(out.GetType(), QUV_PROPERTY_TYPE_NULL);
  EXPECT_EQ(out.GetName(), "");

  CQuvProperty copy("before", 9);
  EXPECT_FALSE(list.GetProperty("c", copy));
  EXPECT_EQ(copy.GetName(), "before");
  EXPECT_TRUE(list.GetProperty("B", copy));
  EXPECT_EQ(copy.GetName(), "b");
  // The output is a copy, so writing 20 to it does not reach the child in the list.
  copy.SetInt32(20);
  EXPECT_EQ(list.GetInt32("b"), 2);

  // Typed getters do not convert: the Int32 value 1 read as Uint32 gives 0, the same as a missing
  // child.
  EXPECT_EQ(list.GetUint32("a"), 0u);  // an Int32 child
  EXPECT_EQ(list.GetDouble("missing"), 0.0);
  CTime now = CTime::GetCurrentTime();
  // A missing time reads as the current time and not as zero. The five seconds allow for the clock
  // moving on between the two calls.
  EXPECT_LE(std::llabs(list.GetTime("missing").GetTime() - now.GetTime()), 5);
}

TEST(QuvPropertyList, MapOperations) {
  CQuvSortedPropertyListMap map;
  map.AddProperty(CQuvProperty("One", 1));
  map.AddProperty(CQuvProperty("two", 2));
  // The made-up address is not read through; it shows that a failed Lookup sets the pointer to
  // null instead of leaving it alone.
  CQuvProperty* child = reinterpret_cast<CQuvProperty*>(1);
  EXPECT_FALSE(map.Lookup("three", child));
  EXPECT_EQ(child, nullptr);
  EXPECT_TRUE(map.Lookup("ONE", child));
  EXPECT_EQ(child->GetInt32(), 1);
  CQuvProperty copy;
  EXPECT_TRUE(map.Lookup("TWO", copy));
  EXPECT_EQ(copy.GetInt32(), 2);
  EXPECT_FALSE(map.RemoveKey(""));
  EXPECT_TRUE(map.RemoveKey("one"));
  EXPECT_EQ(map.GetSize(), 1u);

  CQuvSortedPropertyListMap other(map);
  other.AddProperty(CQuvProperty("three", 3));
  map = other;
  // Assigning a map to itself must not drop its children before they are copied.
  map = map;
  EXPECT_EQ(map.GetSize(), 2u);
  EXPECT_EQ(map.GetAt(1)->GetName(), "two");
  map.RemoveAll();
  EXPECT_EQ(map.GetSize(), 0u);
  EXPECT_FALSE(map.Lookup("two", child));
  // Clearing map leaves other with both children, so the assignment did not tie the two together.
  EXPECT_EQ(other.GetSize(), 2u);
}

// A list keeps its first few children in itself and moves them out as it grows: children added
// in front, in the middle and behind, removed and copied across that bound stay in order, keep
// their addresses and are found.
TEST(QuvPropertyList, ChildrenAcrossTheListsOwnRoom) {
  for (int size = 0; size <= 10; ++size) {
    CQuvSortedPropertyListMap map;
    std::vector<const CQuvProperty*> added;
    // Even numbers from the back, each in front, then odd numbers into the gaps.
    for (int i = size - 1 - (size - 1) % 2; i >= 0 && size > 0; i -= 2) map.AddProperty(CQuvProperty(Numbered(i), i));
    // With size 7 the first pass added 6, 4, 2, 0, each in front, and this one puts 1, 3 and 5
    // between them.
    for (int i = 1; i < size; i += 2) map.AddProperty(CQuvProperty(Numbered(i), i));
    ASSERT_EQ(map.GetSize(), static_cast<unsigned>(size));
    for (int i = 0; i < size; ++i) {
      ASSERT_EQ(map.GetAt(static_cast<unsigned>(i))->GetInt32(), i) << size;
      // Positions equal numbers at this point, so added[i] is the address of the child numbered i.
      added.push_back(map.GetAt(static_cast<unsigned>(i)));
    }
    // One more child at the end may be the one that moves the list out of its own room. Pointers
    // to the earlier children must outlast that move.
    map.AddProperty(CQuvProperty("zz", -1));
    for (int i = 0; i < size; ++i) EXPECT_EQ(map.GetAt(static_cast<unsigned>(i)), added[static_cast<std::size_t>(i)]);

    // Copies and assignments both ways between this list and one of every other size.
    for (int other = 0; other <= 10; ++other) {
      CQuvSortedPropertyListMap small;
      for (int i = 0; i < other; ++i) small.AddProperty(CQuvProperty(CString("s") + Numbered(i), i));
      CQuvSortedPropertyListMap copy(map);
      // The copy held size + 1 children and now takes other, so the loops cover growing, as from 3
      // to 10, and shrinking, as from 11 to 0.
      copy = small;
      ASSERT_EQ(copy.GetSize(), static_cast<unsigned>(other));
      small = map;
      ASSERT_EQ(small.GetSize(), map.GetSize());
      for (unsigned i = 0; i < map.GetSize(); ++i) EXPECT_EQ(small.GetAt(i)->GetName(), map.GetAt(i)->GetName());
      for (int i = 0; i < other; ++i) EXPECT_EQ(copy.GetAt(static_cast<unsigned>(i))->GetInt32(), i);
    }

    // Every other child removed from the front: the rest move up in order.
    for (int i = 0; i < size; i += 2) EXPECT_TRUE(map.RemoveKey(Numbered(i)));
    std::vector<int> left;
    for (unsigned i = 0; i < map.GetSize(); ++i) left.push_back(map.GetAt(i)->GetInt32());
    std::vector<int> expected;
    for (int i = 1; i < size; i += 2) expected.push_back(i);
    expected.push_back(-1);
    // For size 5 the numbers 0, 2 and 4 are gone, which leaves 1, 3 and the -1 of zz.
    EXPECT_EQ(left, expected) << size;
    CQuvProperty* found = nullptr;
    if (size > 1) {
      // The child is still at the address noted before the removals. Below size 2 there was no
      // child numbered 1.
      EXPECT_TRUE(map.Lookup(Numbered(1), found) && found == added[1]);
    }
  }
}
