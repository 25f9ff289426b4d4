// Copies of properties hold one list between them until one of them changes it: whatever the
// change and however deep, the other copies never see it.
#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "QuvPropertyInternals.h"
#include "quvstore/QuvProperty.h"

namespace {

// The using declarations make GetValue callable from the tests and allow a plain CQuvProperty,
// such as the result of Tree(), to be assigned, which the assignment operators of Access itself
// would hide.
struct Access : CQuvProperty {
  using CQuvProperty::CQuvProperty;
  using CQuvProperty::GetValue;
  using CQuvProperty::operator=;
};

CQuvProperty NamedList(const CString& name, std::initializer_list<CQuvProperty> children) {
  CQuvProperty list(name);
  list.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  for (const CQuvProperty& child : children) list.AddProperty(child);
  return list;
}

// A tree with a short list, a long one (which keeps an index of names), unnamed children and a
// list three levels down.
CQuvProperty Tree() {
  CQuvProperty links = NamedList("Links", {});
  // The twenty children have no names of their own, so they stay in the order added, and position
  // 5 holds k5.
  for (int i = 0; i < 20; ++i) links.AddProperty(NamedList("", {CQuvProperty("Name", CString("k" + std::to_string(i)))}));
  // Unnamed children sort first, so position 0 is the String "unnamed" and not Class; the tests
  // that read by position rely on this.
  return NamedList("", {CQuvProperty("Class", CString("CTree")), links,
                   NamedList("Deep", {NamedList("Deeper", {CQuvProperty("Leaf", 1)}), CQuvProperty("Text", CString("t"))}),
                   CQuvProperty("", CString("unnamed"))});
}

struct Change {
  const char* what;
  std::function<void(CQuvProperty&)> apply;
};

// A new entry must alter the text of the property it is given, or the test that compares the text
// before and after fails. The table is built once and used by several tests, so an entry must keep
// no state between calls.
const std::vector<Change>& Changes() {
  static const std::vector<Change> changes = {
      {"add a child", [](CQuvProperty& p) { p.AddProperty(CQuvProperty("New", 1)); }},
      {"replace a child of a nested list",
       [](CQuvProperty& p) { p.GetPropertyPointer("Deep")->AddProperty(CQuvProperty("Text", CString("u"))); }},
      {"write through a pointer by name", [](CQuvProperty& p) { p.GetPropertyPointer("Deep")->SetString("gone"); }},
      {"write three levels down",
       [](CQuvProperty& p) {
         // The write happens at the bottom, but each list on the way down may be shared, so all of
         // them must be separated from the other copies.
         p.GetPropertyPointer("Deep")->GetPropertyPointer("Deeper")->GetPropertyPointer("Leaf")->SetInt32(2);
       }},
      {"write through a pointer by position", [](CQuvProperty& p) { p.GetPropertyPointer(0u)->SetString("other"); }},
      {"rename a child through a pointer", [](CQuvProperty& p) { p.GetPropertyPointer("Class")->SetName("Klass"); }},
      {"remove by name", [](CQuvProperty& p) { EXPECT_TRUE(p.RemoveProperty(CString("Links"))); }},
      {"remove an unnamed child", [](CQuvProperty& p) { EXPECT_TRUE(p.RemoveProperty(CQuvProperty("", CString("unnamed")))); }},
      {"remove from the long list",
       [](CQuvProperty& p) {
         // The child has no name and is found by value, which takes an equal list holding Name =
         // "k3".
         EXPECT_TRUE(p.GetPropertyPointer("Links")->RemoveProperty(NamedList("", {CQuvProperty("Name", CString("k3"))})));
       }},
      {"empty it", [](CQuvProperty& p) { p.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST); }},
      {"make it a number", [](CQuvProperty& p) { p.SetType(QUV_PROPERTY_TYPE_UINT32); }},
      {"merge", [](CQuvProperty& p) { EXPECT_FALSE(p.Merge(NamedList("", {NamedList("Deep", {CQuvProperty("More", 2)})})).IsError()); }},
      {"merge taking",
       [](CQuvProperty& p) {
         // The source is made anew on each call, because MergeTaking leaves it an unnamed Null.
         CQuvProperty source = NamedList("", {NamedList("Links", {NamedList("", {CQuvProperty("Name", CString("new"))})})});
         EXPECT_FALSE(p.MergeTaking(source).IsError());
       }},
      {"merge what it shares with",
       [](CQuvProperty& p) {
         // The added child gives shared a list of its own, while its other children may still be
         // common with p. Taking from such a source must not take anything away from p or from
         // another copy.
         CQuvProperty shared = p;
         shared.AddProperty(CQuvProperty("Extra", 3));
         EXPECT_FALSE(p.MergeTaking(shared).IsError());
       }},
      {"merge itself into a child", [](CQuvProperty& p) { p.GetPropertyPointer("Deep")->SetProperty(p); }},
      {"unmerge",
       [](CQuvProperty& p) {
         // Deep loses Text but keeps Deeper, so it does not become empty and is not dropped.
         EXPECT_FALSE(p.Unmerge(NamedList("", {NamedList("Deep", {CQuvProperty("Text", CString("t"))})})).IsError());
       }},
      {"assign another tree", [](CQuvProperty& p) { p = NamedList("", {CQuvProperty("Only", 1)}); }},
      {"read text into it",
       [](CQuvProperty& p) {
         // sizeof counts the closing zero byte, which is not part of the text.
         const char text[] = "<PropertyList>\r\n <Int32 Name = \"X\" Value = \"1\"/>\r\n</>\r\n";
         EXPECT_FALSE(p.FromXml(text, sizeof text - 1, 1).IsError());
       }},
      {"write into the raw list",
       [](CQuvProperty& p) {
         // The cast to Access needs an object that really is an Access, so the tests must apply
         // the changes to Access objects and not to plain properties. The raw value is a map only
         // while the property is a list.
         static_cast<CQuvSortedPropertyListMap*>(static_cast<Access&>(p).GetValue())->AddProperty(CQuvProperty("Raw", 1));
       }},
      {"clear", [](CQuvProperty& p) { p.Clear(); }},
  };
  return changes;
}

}  // namespace

// The second property holds what the first does: the same list, or a list of its own whose
// children it shares with the first.
struct Holder {
  const char* what;
  std::function<void(const CQuvProperty& first, Access& second)> make;
};

const std::vector<Holder>& Holders() {
  static const std::vector<Holder> holders = {
      {"a copy", [](const CQuvProperty& first, Access& second) { second = first; }},
      {"a copy grown by a child",
       [](const CQuvProperty& first, Access& second) {
         // The copy shares the whole list at first; the added child then forces a list of its own
         // around the same children.
         second = first;
         second.AddProperty(CQuvProperty("Grown", 1));
       }},
      {"a list merged from it",
       [](const CQuvProperty& first, Access& second) {
         // Merging into an empty list brings in the children of first without assigning the
         // property as a whole.
         second = NamedList("", {});
         EXPECT_FALSE(second.Merge(first).IsError());
       }},
  };
  return holders;
}

TEST(QuvPropertySharing, ACopyNeverSeesAChangeOfTheOther) {
  for (const Holder& holder : Holders()) {
    for (const Change& change : Changes()) {
      SCOPED_TRACE(std::string(holder.what) + ", " + change.what);
      // Both directions are tried, since the original must be as well protected from its copy as
      // the copy from the original.
      for (bool changeTheCopy : {false, true}) {
        Access first;
        first = Tree();
        Access second;
        holder.make(first, second);
        Access& changed = changeTheCopy ? second : first;
        const Access& kept = changeTheCopy ? first : second;
        // The state is kept as text, because a further copy of the property would hold the list
        // too and so alter the sharing under test.
        const CString keptBefore = kept.ToXml(0), changedBefore = changed.ToXml(0);
        change.apply(changed);
        EXPECT_EQ(kept.ToXml(0), keptBefore);
        // Without this check, a change that did nothing would pass the one above.
        EXPECT_NE(changed.ToXml(0), changedBefore);
        // The changed one is itself: a copy of it now equals it.
        CQuvProperty again = changed;
        EXPECT_TRUE(again.IsIdentical(changed));
      }
    }
  }
}

TEST(QuvPropertySharing, APointerHandedOutBeforeACopyChangesOnlyItsOwnTree) {
  CQuvProperty tree = Tree();
  // These pointers exist before the copy is made, and the later writes go through them without any
  // call on tree. The copy must therefore not share the lists they lead into.
  CQuvProperty* deep = tree.GetPropertyPointer("Deep");
  CQuvProperty* leaf = deep->GetPropertyPointer("Deeper")->GetPropertyPointer("Leaf");
  CQuvProperty* link = tree.GetPropertyPointer("Links")->GetPropertyPointer(5u);
  const CQuvProperty copy = tree;
  const CString before = copy.ToXml(0);
  deep->AddProperty(CQuvProperty("Added", 1));
  leaf->SetInt32(7);
  link->SetString("Name", "changed");
  EXPECT_EQ(copy.ToXml(0), before);
  EXPECT_EQ(tree.GetPropertyPointer("Deep")->GetInt32("Added"), 1);
  EXPECT_EQ(tree.GetPropertyPointer("Deep")->GetPropertyPointer("Deeper")->GetInt32("Leaf"), 7);
  // A copy taken after the writes has them.
  CQuvProperty later = tree;
  // The leaf now reads 7, so a copy made later starts from the written values and not from those
  // of the earlier copy.
  EXPECT_EQ(later.GetPropertyPointer("Deep")->GetPropertyPointer("Deeper")->GetInt32("Leaf"), 7);
}

TEST(QuvPropertySharing, ReadingAConstantCopyLeavesTheListsShared) {
  const CQuvProperty tree = Tree();
  const CQuvProperty copy = tree;
  // Everything a constant property answers is for reading.
  EXPECT_EQ(copy.GetPropertyPointer(0u)->GetString(), "unnamed");
  // A const property hands out pointers to const, through which nothing can be written, so no list
  // on the way has to be separated.
  EXPECT_EQ(copy.GetPropertyPointer("Deep")->GetPropertyPointer("Deeper")->GetInt32("Leaf"), 1);
  EXPECT_TRUE(copy.SharesListWith(tree));
  EXPECT_TRUE(copy == tree);
  EXPECT_TRUE(copy.IsIdentical(tree));
  EXPECT_EQ(copy.Hash(), tree.Hash());
  CQuvProperty changed = copy;
  changed.AddProperty(CQuvProperty("New", 1));
  // Only the changed copy leaves the common list; the other two go on sharing it.
  EXPECT_FALSE(changed.SharesListWith(tree));
  EXPECT_TRUE(copy.SharesListWith(tree));
}

// A hold on a property's list names it until the property changes in any way; reading leaves it
// held, and the list the hold keeps outlives the property.
TEST(QuvPropertySharing, AHoldNamesTheListUntilThePropertyChanges) {
  for (const Change& change : Changes()) {
    SCOPED_TRACE(change.what);
    Access held;
    held = Tree();
    CQuvListHold hold;
    ASSERT_TRUE(hold.Hold(held));
    // Reading goes through a const reference on purpose: on held itself, GetPropertyPointer would
    // hand out a pointer to write through, and that alone ends the hold.
    const Access& reader = held;
    EXPECT_EQ(reader.GetPropertyPointer("Deep")->GetPropertyPointer("Deeper")->GetInt32("Leaf"), 1);
    EXPECT_EQ(reader.GetPropertyPointer(0u)->GetString(), "unnamed");
    const CQuvProperty copy = held;
    EXPECT_TRUE(hold.IsHeldBy(held));
    // The hold goes by the list and not by the property object, so a copy that shares the list
    // counts as well.
    EXPECT_TRUE(hold.IsHeldBy(copy));
    change.apply(held);
    EXPECT_FALSE(hold.IsHeldBy(held));
    // The copy still has the old list, whatever was done to held.
    EXPECT_TRUE(hold.IsHeldBy(copy));
  }
  // Declared outside the block, so it still has the list when gone is destroyed. Release then lets
  // go of a list that no property holds any more.
  CQuvListHold outliving;
  {
    CQuvProperty gone = Tree();
    ASSERT_TRUE(outliving.Hold(gone));
  }
  outliving.Release();
  EXPECT_FALSE(outliving.IsHeldBy(CQuvProperty()));
}

// A list that handed out a pointer to write through, or a property that holds no list, is not
// held.
TEST(QuvPropertySharing, APinnedListIsNeverHeld) {
  CQuvProperty tree = Tree();
  CQuvListHold hold;
  ASSERT_TRUE(hold.Hold(tree));
  // Nothing is written here. Handing out the pointer is enough, since a later write through it
  // could not be told from outside.
  CQuvProperty* deep = tree.GetPropertyPointer("Deep");
  ASSERT_NE(deep, nullptr);
  EXPECT_FALSE(hold.IsHeldBy(tree));
  // A new hold is refused for the same reason, and the failed attempt leaves nothing held by tree.
  EXPECT_FALSE(hold.Hold(tree));
  EXPECT_FALSE(hold.IsHeldBy(tree));
  EXPECT_FALSE(hold.Hold(CQuvProperty("Number", 1)));
}

TEST(QuvPropertySharing, CopiesOnManyThreads) {
  const CQuvProperty tree = Tree();
  const CString original = tree.ToXml(0);
  constexpr int kThreads = 8;
  // Each thread has its own element, made before the threads start, so they can write their
  // results without a lock.
  std::vector<CString> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        CQuvProperty mine = tree;
        CQuvProperty second = mine;
        // At this moment tree, second and copies on other threads may share the list, and only
        // mine may gain the child.
        mine.GetPropertyPointer("Deep")->AddProperty(CQuvProperty("Thread", t));
        second = CQuvProperty();
        // 199 is the last of the 200 rounds, so the two numbers must change together.
        if (round == 199) results[t] = mine.GetPropertyPointer("Deep")->ToXml(0);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // After 8 * 200 = 1600 rounds of copying and changing, the common source must read as it did at
  // first.
  EXPECT_EQ(tree.ToXml(0), original);
  for (int t = 0; t < kThreads; ++t)
    EXPECT_NE(results[t].find("Name = \"Thread\" Value = \"" + std::to_string(t) + "\""), CString::npos);
}

// Holds let go of on several threads at once, the original first: whichever hold is last drops the
// list (and its children) once, wherever it runs. The sanitizers of the debug build tell a list
// dropped twice or never.
TEST(QuvPropertySharing, TheLastHoldLetGoOfOnAnyThreadDropsTheList) {
  constexpr int kThreads = 8;
  for (int round = 0; round < 50; ++round) {
    auto original = std::make_unique<CQuvProperty>(Tree());
    // The eight copies share the list of the original, and the eight holds below name it too, so
    // sixteen owners keep it alive once the original is gone.
    std::vector<CQuvProperty> copies(kThreads, *original);
    std::vector<CQuvListHold> holds(kThreads);
    for (int t = 0; t < kThreads; ++t) ASSERT_TRUE(holds[t].Hold(copies[t]));
    original.reset();
    // The latch lets the threads go on only when all eight have arrived, so that they let go at
    // nearly the same time.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        // Assigning a Null gives up the share of the copy, and the next line gives up the hold;
        // either can turn out to be the last of the sixteen.
        copies[t] = CQuvProperty();
        holds[t].Release();
      });
    // The threads use the latch, the copies and the holds by reference, so they must end before
    // these go out of scope with the round.
    for (std::thread& thread : threads) thread.join();
  }
}
