// Merging lists of unnamed keys, as relating objects does: a key already in the list is not
// added again, whatever the list went through before (removals, copies, reading from text,
// changes made through pointers). Short lists are searched directly and long ones through an
// index of the keys' hashes; both must give the same lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quvstore/QuvProperty.h"

namespace {

// An unnamed key {Name = name, Number = number}. Numbers below 16 hash alike, so keys that
// differ only there collide.
CQuvProperty Key(const CString& name, unsigned number = 0) {
  CQuvProperty key;
  key.AddProperty(CQuvProperty("Name", name));
  key.AddProperty(CQuvProperty("Number", number));
  return key;
}

// {Links = [keys...]}, the form a relation merges into an object.
CQuvProperty Links(const std::vector<CQuvProperty>& keys) {
  CQuvProperty inner("Links");
  inner.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  for (const CQuvProperty& key : keys) inner.AddProperty(key);
  CQuvProperty outer;
  outer.AddProperty(inner);
  return outer;
}

void Merge(CQuvProperty& object, const std::vector<CQuvProperty>& keys) {
  ASSERT_FALSE(object.Merge(Links(keys)).IsError());
}

void Unmerge(CQuvProperty& object, const std::vector<CQuvProperty>& keys) {
  ASSERT_FALSE(object.Unmerge(Links(keys)).IsError());
}

// The keys of the object's links in list order, as "name/number".
std::vector<std::string> Keys(const CQuvProperty& object) {
  std::vector<std::string> keys;
  const CQuvProperty* links = object.GetPropertyPointer(CString("Links"));
  if (!links) return keys;
  for (unsigned i = 0; i < links->GetCount(); ++i) {
    const CQuvProperty* key = links->GetPropertyPointer(i);
    keys.push_back(key->GetString("Name") + "/" + std::to_string(key->GetUint32("Number")));
  }
  return keys;
}

}  // namespace

class QuvMergeKeys : public ::testing::TestWithParam<int> {
 protected:
  // An object linked to `filler` keys besides the ones a test merges, and the keys it expects.
  void SetUp() override {
    std::vector<CQuvProperty> filler;
    for (int i = 0; i < GetParam(); ++i) {
      filler.push_back(Key("filler", static_cast<unsigned>(100 + i)));
      expected.push_back("filler/" + std::to_string(100 + i));
    }
    Merge(object, filler);
  }
  std::vector<std::string> Expect(std::vector<std::string> more) const {
    std::vector<std::string> all = expected;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  }

  CQuvProperty object;
  std::vector<std::string> expected;
};

INSTANTIATE_TEST_SUITE_P(Filler, QuvMergeKeys, ::testing::Values(0, 40));

TEST_P(QuvMergeKeys, EachKeyIsMergedOnce) {
  // One merge at a time, a merge holding a key twice, and keys merged again.
  for (int round = 0; round < 2; ++round) {
    Merge(object, {Key("a")});
    Merge(object, {Key("b"), Key("b"), Key("a")});
    Merge(object, {Key("c")});
  }
  EXPECT_EQ(Keys(object), Expect({"a/0", "b/0", "c/0"}));
}

TEST_P(QuvMergeKeys, KeysWithEqualHashesStayApart) {
  // Numbers 1 to 3 hash alike, and so do the names "Ab" and "BA".
  Merge(object, {Key("x", 1), Key("x", 2)});
  Merge(object, {Key("x", 3), Key("x", 2), Key("Ab")});
  Merge(object, {Key("BA"), Key("Ab"), Key("x", 1)});
  EXPECT_EQ(Keys(object), Expect({"x/1", "x/2", "x/3", "Ab/0", "BA/0"}));
}

TEST_P(QuvMergeKeys, RemovedKeysComeBackAtTheEnd) {
  Merge(object, {Key("a"), Key("b", 1), Key("c", 2)});
  Unmerge(object, {Key("b", 1)});
  // Removed: merging it again adds it, once, behind the others.
  Merge(object, {Key("b", 1), Key("d"), Key("b", 1)});
  Unmerge(object, {Key("a"), Key("zzz")});
  Merge(object, {Key("c", 2), Key("a")});
  EXPECT_EQ(Keys(object), Expect({"c/2", "b/1", "d/0", "a/0"}));
  // Every key taken out, then merged again.
  Unmerge(object, {Key("a"), Key("b", 1), Key("c", 2), Key("d")});
  EXPECT_EQ(Keys(object), expected);
  Merge(object, {Key("d"), Key("a")});
  Merge(object, {Key("a"), Key("d")});
  EXPECT_EQ(Keys(object), Expect({"d/0", "a/0"}));
}

TEST_P(QuvMergeKeys, RemovalsAmongKeysOfEqualHashes) {
  // Sixteen keys of one hash and others between them; every other one of the sixteen goes, and
  // merging all again adds back exactly those, behind the rest.
  std::vector<CQuvProperty> all;
  std::vector<std::string> kept, removed;
  std::vector<CQuvProperty> gone;
  for (unsigned i = 0; i < 16; ++i) {
    all.push_back(Key("x", i));
    all.push_back(Key("other" + std::to_string(i)));
    if (i % 2) {
      gone.push_back(Key("x", i));
      removed.push_back("x/" + std::to_string(i));
    } else {
      kept.push_back("x/" + std::to_string(i));
    }
    kept.push_back("other" + std::to_string(i) + "/0");
  }
  Merge(object, all);
  Unmerge(object, gone);
  EXPECT_EQ(Keys(object), Expect(kept));
  Merge(object, all);
  Merge(object, all);
  std::vector<std::string> back = kept;
  back.insert(back.end(), removed.begin(), removed.end());
  EXPECT_EQ(Keys(object), Expect(back));
  // Taken out newest first, then oldest first: none is left behind or found where it is gone.
  for (auto it = all.rbegin(); it != all.rend(); ++it) Unmerge(object, {*it});
  EXPECT_EQ(Keys(object), expected);
  Merge(object, all);
  for (const CQuvProperty& key : all) Unmerge(object, {key});
  EXPECT_EQ(Keys(object), expected);
}

TEST_P(QuvMergeKeys, CopiesAndAssignedListsKeepTheirOwnKeys) {
  Merge(object, {Key("a"), Key("b")});
  CQuvProperty copy(object);
  CQuvProperty assigned;
  assigned = object;
  Merge(copy, {Key("b"), Key("c")});
  Merge(assigned, {Key("a"), Key("d")});
  Merge(object, {Key("a"), Key("e")});
  EXPECT_EQ(Keys(copy), Expect({"a/0", "b/0", "c/0"}));
  EXPECT_EQ(Keys(assigned), Expect({"a/0", "b/0", "d/0"}));
  EXPECT_EQ(Keys(object), Expect({"a/0", "b/0", "e/0"}));
  // The original's keys are gone from a copy assigned over with another list.
  copy = assigned;
  Merge(copy, {Key("c"), Key("d")});
  EXPECT_EQ(Keys(copy), Expect({"a/0", "b/0", "d/0", "c/0"}));
}

TEST_P(QuvMergeKeys, ListsReadFromText) {
  Merge(object, {Key("a", 1), Key("b", 2)});
  const CString text = object.ToXml(0);
  CQuvProperty read;
  ASSERT_FALSE(read.FromXml(text.data(), static_cast<unsigned long>(text.size()), 1).IsError());
  Merge(read, {Key("b", 2), Key("c"), Key("a", 1)});
  EXPECT_EQ(Keys(read), Expect({"a/1", "b/2", "c/0"}));
  // The list read gives back the text of a list merged the same way.
  Merge(object, {Key("c")});
  EXPECT_EQ(read.ToXml(0), object.ToXml(0));
}

TEST_P(QuvMergeKeys, KeysChangedThroughPointers) {
  Merge(object, {Key("a"), Key("b")});
  Merge(object, {Key("b")});
  CQuvProperty* links = object.GetPropertyPointer(CString("Links"));
  ASSERT_NE(links, nullptr);
  CQuvProperty* a = links->GetPropertyPointer(static_cast<unsigned>(GetParam()));
  ASSERT_EQ(a->GetString("Name"), "a");
  // "a" becomes "c": merging "c" finds it, merging "a" adds it again.
  a->GetPropertyPointer(CString("Name"))->SetString("c");
  Merge(object, {Key("c"), Key("a")});
  EXPECT_EQ(Keys(object), Expect({"c/0", "b/0", "a/0"}));
  // A named child that loses its name is an unnamed one as far as merging goes.
  links->AddProperty(CQuvProperty("Named", Key("n")));
  CQuvProperty* named = links->GetPropertyPointer(CString("Named"));
  ASSERT_NE(named, nullptr);
  named->SetName(CString());
  named->SetProperty(Key("n"));
  Merge(object, {Key("n")});
  EXPECT_EQ(Keys(object), Expect({"c/0", "b/0", "a/0", "n/0"}));
}
