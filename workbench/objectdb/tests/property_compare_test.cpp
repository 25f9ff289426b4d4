/*
 * Checks how property trees are compared, matched against criteria, hashed, merged and unmerged.
 * Most tests run a table of cases through a loop and set the answer against an expected number,
 * flag or message, or the text from ToXml(0) against that of an expected tree. Operations that
 * change their target work on a copy, since the tables are const. The failure tests also look at
 * what is left in the target afterwards. The tests share no state of their own, so their order
 * does not matter.
 */
#include <gtest/gtest.h>

#include <limits>
#include <utility>

#include "quvstore/QuvProperty.h"
#include "quvtest/properties.h"

namespace {

CQuvProperty S(const CString& name, const CString& value) { return CQuvProperty(name, value); }
CQuvProperty I(const CString& name, int value) { return CQuvProperty(name, value); }
// The property starts as an unnamed Null and takes its name, type and values in the one call.
CQuvProperty Strings(const CString& name, const CQuvStringList& values) {
  CQuvProperty p;
  p.SetStringList(name, values);
  return p;
}

}  // namespace

// Names compare ignoring case, values with case, and types must agree: Int32 1 differs from Uint32
// 1. 0.0 equals -0.0, but 0.1 and 0.1000000001 differ, so no tolerance that wide is allowed.
// Children of a property list may be given in another order because the list sorts them. Elements
// of a simple list keep their order, so {"a", "b"} differs from {"b", "a"}.
TEST(QuvPropertyCompare, Equality) {
  struct Case {
    CQuvProperty a, b;
    // equalNoName is the answer when the outermost name is left out: A = 1 and B = 1 are unequal,
    // but equal without their names.
    bool equal, equalNoName;
  };
  // In the last row the first list sorts to B, a and the second to a, b, because 'B' (66) comes
  // before 'a' (97) and 'b' (98) after it. Position 0 then pairs B with a, and the names differ.
  const Case cases[] = {
      {S("Name", "abc"), S("NAME", "abc"), true, true},
      {S("Name", "abc"), S("Name", "ABC"), false, false},
      {I("A", 1), I("B", 1), false, true},
      {I("A", 1), CQuvProperty("A", 1u), false, false},
      {CQuvProperty("n"), CQuvProperty("N"), true, true},
      {CQuvProperty("d", 0.0), CQuvProperty("d", -0.0), true, true},
      {CQuvProperty("d", 0.1), CQuvProperty("d", 0.1000000001), false, false},
      {CQuvProperty("t", CTime(5)), CQuvProperty("t", CTime(5)), true, true},
      {Strings("l", {"a", "b"}), Strings("L", {"a", "b"}), true, true},
      {Strings("l", {"a", "b"}), Strings("l", {"b", "a"}), false, false},
      {Strings("l", {"a"}), Strings("l", {"A"}), false, false},
      {List({I("x", 1), S("y", "v")}), List({S("Y", "v"), I("X", 1)}), true, true},
      {List({I("x", 1)}), List({I("x", 1), I("z", 1)}), false, false},
      {List({List({I("deep", 1)}, "n")}), List({List({I("deep", 2)}, "n")}), false, false},
      // Children are paired by position in byte order, so a case change that moves one matters.
      {List({I("B", 1), I("a", 2)}), List({I("b", 1), I("a", 2)}), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.a.ToXml(0) << c.b.ToXml(0);
    EXPECT_EQ(c.a != c.b, !c.equal);
    EXPECT_EQ(c.a.IsEqualNoName(c.b), c.equalNoName) << c.a.ToXml(0) << c.b.ToXml(0);
    // Equal properties must hash alike, but unequal ones may collide, so nothing is asked of them.
    // Int32 1 and Uint32 1 are unequal, yet both hash to 0.
    if (c.equal) {
      EXPECT_EQ(c.a.Hash(), c.b.Hash());
    }
  }
}

// Compare takes its argument as a template and answers 0 for a match and -1 for none. A criteria
// child needs a matching child in the candidate, unless it is named exactly "Class"; what else the
// candidate holds does not matter. Nested lists follow the same rule, so Class "other" passes
// against "Q" inside Nested.
TEST(QuvPropertyCompare, Criteria) {
  const CQuvProperty candidate =
      List({S("Class", "X"), S("Path", "a"), I("Size", 1), List({S("Inner", "i"), S("Class", "Q")}, "Nested"),
            CQuvProperty("", CString("u"))});
  struct Case {
    const char* what;
    CQuvProperty criteria;
    int answer;
  };
  // The lower-case "class" row fails because it is not skipped: the candidate's child of that
  // name, ignoring case, holds "X" and not "Y".
  const Case cases[] = {
      {"Class is skipped, names ignore case", List({S("Class", "Y"), S("path", "a")}), 0},
      {"values compare with case", List({S("Path", "A")}), -1},
      {"a named value the candidate lacks", List({S("Path", "a"), S("Owner", "b")}), -1},
      {"lower-case class is an ordinary child", List({S("class", "Y")}), -1},
      {"types must agree", List({CQuvProperty("Size", 1u)}), -1},
      {"empty criteria match anything", List({}), 0},
      {"nested lists match as templates", List({List({S("Inner", "i"), S("Class", "other")}, "nested")}), 0},
      {"nested mismatch", List({List({S("Inner", "j")}, "Nested")}), -1},
      {"an unnamed child matches the last unnamed one", List({CQuvProperty("", CString("u"))}), 0},
      {"unnamed child with another value", List({CQuvProperty("", CString("v"))}), -1},
      {"the top-level names must agree", List({}, "Other"), -1},
      {"a scalar is no list", S("", "X"), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(candidate.Compare(c.criteria), c.answer) << c.what;

  // More criteria than candidate children fail, although "Class" would be skipped.
  EXPECT_EQ(List({I("Size", 1)}).Compare(List({S("Class", "X"), I("Size", 1)})), -1);
  // Scalars match when equal, names ignoring case.
  EXPECT_EQ(S("Name", "v").Compare(S("NAME", "v")), 0);
  EXPECT_EQ(S("Name", "v").Compare(S("Name", "V")), -1);
}

// A number hashes as its 32 bits shifted right by four: 255 gives 15, and -1, being 0xFFFFFFFF,
// gives 268435455. Doubles lose their fraction first, so 31.9 becomes 31 and then 1; 1e30 and NaN
// fit no integer and give 0. Text goes byte by byte as h * 33 + byte, so "ab" is 97 * 33 + 98 =
// 3299. Lists add up the hashes of what they hold.
TEST(QuvPropertyCompare, Hash) {
  CQuvProperty doubles;
  doubles.SetDoubleList(CQuvDoubleList{-1.5, 31.9});
  CQuvProperty numbers;
  numbers.SetUint32List(CQuvUint32List{255, 16});
  CQuvProperty times;
  times.SetTimeList(CQuvTimeList{CTime(32), CTime(64)});
  CQuvProperty empty;
  // Setting the type alone makes an empty list, whose hash is a sum of nothing, 0.
  empty.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  struct Case {
    CQuvProperty property;
    unsigned hash;
  };
  // The expected hashes are written out as numbers, so a changed formula shows here even if equal
  // properties still hash alike.
  const Case cases[] = {
      {CQuvProperty("n"), 0},
      {CQuvProperty("u", 255u), 15},
      {I("i", -1), 268435455},
      {CQuvProperty("d", -1.5), 268435455},
      {CQuvProperty("d", 31.9), 1},
      {CQuvProperty("d", 1e30), 0},
      {CQuvProperty("d", std::numeric_limits<double>::quiet_NaN()), 0},
      {CQuvProperty("t", CTime(0x12345678)), 0x01234567},
      {empty, 0},
      {S("s", "a"), 97},
      {S("s", "ab"), 3299},
      {S("s", "\xFF"), 0xFFFFFFFFu},  // bytes count as signed
      {Strings("l", {"a", "ab"}), 97 + 3299},
      {numbers, 15 + 1},
      {doubles, 268435455u + 1},
      {times, 2 + 4},
      {List({S("x", "a"), I("y", 32)}), 97 + 2},
  };
  for (const Case& c : cases) EXPECT_EQ(c.property.Hash(), c.hash) << c.property.ToXml(0);
  // Names play no part at any level.
  EXPECT_EQ(List({List({I("a", 160)}, "p")}).Hash(), List({List({I("b", 160)}, "q")}).Hash());
}

// Texts of every length around the steps the hash takes at once, bytes above 127 among them: each
// hashes as h = h * 33 + byte (signed) taken one at a time, as stored tables have always hashed.
TEST(QuvPropertyCompare, LongTextsHashAsEachByteInTurn) {
  // The text has 31 bytes, which gives 32 prefixes from empty to whole. No hex escape is followed
  // directly by a hex digit, which the compiler would take into the escape.
  const std::string source = "Z:\\WINCE\\Public\\\xE9t\xFF\x80 common.reg";
  for (std::size_t length = 0; length <= source.size(); ++length) {
    const std::string text = source.substr(0, length);
    unsigned expected = 0;
    // The cast to signed char makes 0xE9 count as -23 even where plain char is unsigned, and
    // unsigned arithmetic wraps modulo 2^32 instead of overflowing. "Z:" gives 90 * 33 + 58 =
    // 3028.
    for (char c : text) expected = expected * 33u + static_cast<unsigned>(static_cast<int>(static_cast<signed char>(c)));
    EXPECT_EQ(S("s", text).Hash(), expected) << length;
  }
}

// In a merge the scalars of the source win, children the target lacks are added, and nested lists
// are merged in turn. In the string list row, {"b"} takes the first "a", skips "b", and skips the
// second "a" because the first is there by then. Unnamed children are likewise told apart by
// value.
TEST(QuvPropertyCompare, Merge) {
  struct Case {
    const char* what;
    CQuvProperty target, source, result;
  };
  const Case cases[] = {
      {"scalars replace", List({I("A", 2), I("B", 3)}), List({I("A", 1)}), List({I("A", 1), I("B", 3)})},
      {"missing children are added", List({}), List({List({CQuvProperty("", CString("x"))}, "C")}),
       List({List({CQuvProperty("", CString("x"))}, "C")})},
      {"nested lists merge", List({List({I("a", 1)}, "L")}), List({List({I("b", 2)}, "L")}),
       List({List({I("a", 1), I("b", 2)}, "L")})},
      {"string lists append what is new", Strings("", {"b"}), Strings("", {"a", "b", "a"}), Strings("", {"b", "a"})},
      {"a Null source changes nothing", I("N", 5), CQuvProperty("N"), I("N", 5)},
      {"a Null target takes the type", CQuvProperty("N"), I("N", 5), I("N", 5)},
      {"equal unnamed children are added once", List({}, "P"),
       List({CQuvProperty("", CString("u")), CQuvProperty("", CString("u"))}, "P"),
       List({CQuvProperty("", CString("u"))}, "P")},
      {"an unnamed child already present is not added", List({CQuvProperty("", 1)}), List({CQuvProperty("", 1)}),
       List({CQuvProperty("", 1)})},
  };
  for (const Case& c : cases) {
    CQuvProperty target = c.target;
    CQuvError e = target.Merge(c.source);
    EXPECT_FALSE(e.IsError()) << c.what << ": " << CString(e);
    // The text also shows how names are spelled, which == would ignore.
    EXPECT_EQ(target.ToXml(0), c.result.ToXml(0)) << c.what;
  }
}

// Merging is stricter than ==, for which Path and path are the same name: here a pair must be
// spelled alike. The types must agree too, unless one side is Null, as the Null rows above show.
TEST(QuvPropertyCompare, MergeFailures) {
  struct Case {
    CQuvProperty target, source;
    const char* message;
  };
  const Case cases[] = {
      {S("Path", "x"), S("path", "x"),
       "Failed to merge properties \"Path\" and \"path\". The error was: Can't merge properties with different names."},
      {List({S("Path", "x")}), List({I("Path", 1)}),
       "Failed to merge properties \"Path\" and \"Path\". The error was: Can't merge properties of different types."},
      // A nested failure names the innermost pair; a case difference found by the lookup fails too.
      {List({List({S("Path", "x")}, "L")}), List({List({S("PATH", "y")}, "L")}),
       "Failed to merge properties \"Path\" and \"PATH\". The error was: Can't merge properties with different names."},
  };
  for (const Case& c : cases) {
    CQuvProperty target = c.target;
    CQuvError e = target.Merge(c.source);
    EXPECT_EQ(e.GetErrorCode(), QUV_FAILURE);
    EXPECT_EQ(CString(e), c.message);
  }
  // What was merged before the failure stays.
  CQuvProperty target = List({S("b", "x")});
  // Children are taken in byte order: a is new and goes in, b fails as an Int32 against a String,
  // and c is not reached.
  EXPECT_TRUE(target.Merge(List({I("a", 1), I("b", 2), I("c", 3)})).IsError());
  EXPECT_EQ(target.ToXml(0), List({I("a", 1), S("b", "x")}).ToXml(0));
}

// Merging a source the caller gives up gives what merging a copy of it gives, failures and what
// was merged before them alike, and leaves the source an unnamed Null.
TEST(QuvPropertyCompare, MergeTakingTheSource) {
  const CQuvProperty u = CQuvProperty("", CString("u"));
  const std::pair<CQuvProperty, CQuvProperty> cases[] = {
      {List({I("A", 2), I("B", 3)}), List({I("A", 1)})},
      {List({List({I("a", 1)}, "L")}), List({List({I("b", 2)}, "L"), List({u, u}, "M")})},
      {Strings("", {"b"}), Strings("", {"a", "b", "a"})},
      {CQuvProperty("N"), I("N", 5)},
      {List({u}, "P"), List({u, CQuvProperty("", 1)}, "P")},
      {S("Path", "x"), S("path", "x")},
      {List({S("b", "x")}), List({I("a", 1), I("b", 2), I("c", 3)})},
      {List({List({S("Path", "x")}, "L")}), List({List({S("PATH", "y")}, "L")})},
  };
  for (const auto& [target, source] : cases) {
    // Both merges start from equal targets, and the result of the plain Merge serves as the
    // expected one. The source is copied as well, because MergeTaking empties its argument.
    CQuvProperty copied = target, taker = target, taken = source;
    const CQuvError expected = copied.Merge(source);
    const CQuvError error = taker.MergeTaking(taken);
    EXPECT_EQ(error.GetErrorCode(), expected.GetErrorCode()) << Brief(source);
    EXPECT_EQ(CString(error), CString(expected));
    EXPECT_TRUE(taker.IsIdentical(copied)) << Brief(taker) << " " << Brief(copied);
    // This holds for the failing rows too, so a caller cannot use the source again after an error.
    EXPECT_TRUE(taken.IsIdentical(CQuvProperty())) << Brief(taken);
  }
}

TEST(QuvPropertyCompare, MergeFromItsOwnTree) {
  CQuvProperty p = List({I("a", 1), List({I("b", 2)}, "L")}, "L");
  const CQuvProperty before = p;
  // Source and target are one object here, so the merge reads the list it writes to; nothing may
  // be doubled or lost.
  EXPECT_FALSE(p.Merge(p).IsError());
  EXPECT_TRUE(p == before);
  // The child shares the name of its parent, so it merges into it.
  EXPECT_FALSE(p.Merge(*p.GetPropertyPointer("L")).IsError());
  // The child's b arrives in the parent, while the child, which was the source inside the target,
  // keeps its own.
  EXPECT_EQ(p.GetInt32("b"), 2);
  EXPECT_EQ(p.GetPropertyPointer("L")->GetInt32("b"), 2);
}

// Unmerge takes out of the target what the source names. Nested lists are unmerged in turn and
// dropped once empty, but a simple list stays even when its last element goes. For each source
// element one equal element is removed, so {"a", "b", "a"} without {"a"} is {"b", "a"}.
TEST(QuvPropertyCompare, Unmerge) {
  struct Case {
    const char* what;
    CQuvProperty target, source, result;
  };
  CQuvProperty emptyStrings;
  emptyStrings.SetType(QUV_PROPERTY_TYPE_STRING_LIST);
  const Case cases[] = {
      {"a scalar entry goes whatever its value", List({I("A", 5), I("B", 1)}), List({I("A", 0)}), List({I("B", 1)})},
      {"a nested entry removes what it names", List({List({S("", "x"), S("", "y")}, "L")}),
       List({List({S("", "x")}, "L")}), List({List({S("", "y")}, "L")})},
      {"an emptied nested list goes", List({List({S("", "x")}, "L")}), List({List({S("", "x")}, "L")}), List({})},
      {"names the target lacks are ignored", List({I("A", 1)}), List({I("Z", 1)}), List({I("A", 1)})},
      {"first equal element of a simple list", Strings("", {"a", "b", "a"}), Strings("", {"a"}),
       Strings("", {"b", "a"})},
      {"an emptied simple list stays", Strings("", {"a"}), Strings("", {"a"}), emptyStrings},
      {"a Null side changes nothing", I("N", 1), CQuvProperty("N"), I("N", 1)},
      {"unnamed children are removed by value", List({S("", "u"), S("", "v")}), List({S("", "v")}), List({S("", "u")})},
  };
  for (const Case& c : cases) {
    CQuvProperty target = c.target;
    CQuvError e = target.Unmerge(c.source);
    EXPECT_FALSE(e.IsError()) << c.what << ": " << CString(e);
    EXPECT_EQ(target.ToXml(0), c.result.ToXml(0)) << c.what;
  }
  // Unmerging a scalar from itself leaves an unnamed Null.
  CQuvProperty scalar = S("N", "x");
  // The values "x" and "y" differ, yet the property is cleared: the value of a scalar plays no
  // part.
  EXPECT_FALSE(scalar.Unmerge(S("N", "y")).IsError());
  EXPECT_EQ(scalar.GetType(), QUV_PROPERTY_TYPE_NULL);
  EXPECT_EQ(scalar.GetName(), "");
}

TEST(QuvPropertyCompare, UnmergeFailures) {
  CQuvProperty target = S("N", "x");
  CQuvError e = target.Unmerge(S("n", "x"));
  EXPECT_EQ(e.GetErrorCode(), QUV_FAILURE);
  EXPECT_EQ(
      CString(e),
      "Failed to unmerge properties \"N\" and \"n\". The error was: Can't unmerge properties with different names.");
  // The names are checked before anything is removed, so the value survives.
  EXPECT_EQ(target.GetString(), "x");
  // A nested entry is found ignoring case, but the pair must then be spelled alike.
  target = List({List({I("a", 1)}, "L")});
  e = target.Unmerge(List({List({I("a", 9)}, "l")}));
  EXPECT_EQ(
      CString(e),
      "Failed to unmerge properties \"L\" and \"l\". The error was: Can't unmerge properties with different names.");
  EXPECT_EQ(target.GetPropertyPointer("L")->GetInt32("a"), 1);

  // A failure deep inside leaves that child as it was, and what went before it gone.
  target = List({I("a", 1), List({I("x", 1), S("y", "s")}, "b")});
  // The outer a is gone before b is tried. Inside b, x matches and y fails on its type, yet x is
  // still there afterwards: the nested list changes as a whole or not at all.
  e = target.Unmerge(List({I("a", 1), List({I("x", 1), I("y", 2)}, "b")}));
  EXPECT_EQ(e.GetErrorCode(), QUV_FAILURE);
  EXPECT_EQ(
      CString(e),
      "Failed to unmerge properties \"y\" and \"y\". The error was: Can't unmerge properties of different types.");
  EXPECT_EQ(target.ToXml(0), List({List({I("x", 1), S("y", "s")}, "b")}).ToXml(0));
}

TEST(QuvPropertyCompare, UnmergeFromItsOwnTree) {
  CQuvProperty p = List({I("a", 1), I("b", 2)});
  // The target is its own source, so removing children shrinks the very list being read; none may
  // be skipped as the others move up.
  EXPECT_FALSE(p.Unmerge(p).IsError());
  EXPECT_EQ(p.GetCount(), 0u);
}
