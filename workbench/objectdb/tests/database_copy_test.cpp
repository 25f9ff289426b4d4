// Opening a database as the copy of an open one.
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "database_fixture.h"

namespace {

class DatabaseCopyTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // A second class with a table of its own size, and enough widgets that buckets hold several
    // and the table's index grows, linked both ways and one of them locked.
    CQuvProperty gadgets = ClassRecord("CTestGadget", {{"Name", true}}, {CQuvProperty(g_cTableSize, 5u)});
    ASSERT_FALSE(db.InsertClass(gadgets).IsError());
    for (int i = 0; i < 40; ++i) Insert(Widget("w" + std::to_string(i), {CQuvProperty("Size", unsigned(i))}));
    Insert(List({CQuvProperty(g_cClassName, CString("CTestGadget")), CQuvProperty("Name", CString("Gear"))}));
    for (int i = 1; i < 40; i += 3) Relate("w0", "w" + std::to_string(i));
    Relate("w5", "w0", "references");
    ASSERT_FALSE(db.LockObject(WidgetKey("w7")).IsError());
    listener.Take();
  }

  std::string Dump(CQuvObjectDatabase& database) {
    const auto path = plugin.path() / ("dump" + std::to_string(++m_dumps) + ".txt");
    CQuvError error = database.Save(path.string(), false);
    EXPECT_FALSE(error.IsError()) << Message(error);
    return pwtest::readFile(path);
  }

  // What the tests do to either database.
  static void Work(CQuvObjectDatabase& database) {
    CQuvProperty key, newKey;
    ASSERT_FALSE(database.InsertObject(Widget("New", {CQuvProperty("Size", 99u)}), key, false, false).IsError());
    ASSERT_FALSE(database.RelateObjects(WidgetKey("new"), RelationshipKey("contains"), WidgetKey("w2")).IsError());
    ASSERT_FALSE(database.UnrelateObjects(WidgetKey("w0"), RelationshipKey("contains"), WidgetKey("w1")).IsError());
    ASSERT_FALSE(database.UpdateObject(WidgetKey("w3"), Widget("W3", {CQuvProperty("Size", 7u)}), newKey, true)
                     .IsError());
    ASSERT_FALSE(database.DeleteThisObjectOnly(WidgetKey("w38")).IsError());
    // The gadget's name keeps its case in its key.
    EXPECT_TRUE(database.ObjectExists(
        List({CQuvProperty(g_cClassName, CString("CTestGadget")), CQuvProperty("Name", CString("Gear"))})));
    EXPECT_FALSE(database.ObjectExists(
        List({CQuvProperty(g_cClassName, CString("CTestGadget")), CQuvProperty("Name", CString("gear"))})));
    // Another thread finds w7 locked, in a copy as in its source.
    CQuvError locked;
    std::thread([&] { locked = database.LockObject(WidgetKey("w7")); }).join();
    EXPECT_EQ(Head(locked, "Object is locked by"), "Object is locked by");
  }

 private:
  int m_dumps = 0;
};

TEST_F(DatabaseCopyTest, TheCopyHoldsWhatTheSourceHoldsInItsOrder) {
  const std::string source = Dump(db);
  RecordingListener heard;
  CQuvObjectDatabase copy;
  ASSERT_FALSE(copy.CreateCopyOf(db, &heard).IsError());
  EXPECT_EQ(Dump(copy), source);
  EXPECT_EQ(heard.Take(), std::vector<std::string>{});

  // Selections walk the tables in the same order, and the copy's listener hears its changes.
  for (const char* className : {"CTestWidget", "CQuvClass", "CQuvRelationship"}) {
    CQuvProperty criteria = List({CQuvProperty(g_cClassName, CString(className))}), mine, theirs;
    ASSERT_FALSE(db.SelectObjects(criteria, mine, false).IsError());
    ASSERT_FALSE(copy.SelectObjects(criteria, theirs, false).IsError());
    EXPECT_EQ(Briefs(theirs), Briefs(mine)) << className;
  }
  CQuvProperty key;
  ASSERT_FALSE(copy.InsertObject(Widget("w9", {CQuvProperty("Size", 1u)}), key, true, false).IsError());
  EXPECT_EQ(heard.Take(), std::vector<std::string>{"changed [Class=CTestWidget Name=w9]"});
  EXPECT_EQ(listener.Take(), std::vector<std::string>{});
}

// Work done in either database leaves the other as it was, and the same work done in both leaves
// them alike: the copy is what a database built the same way would be.
TEST_F(DatabaseCopyTest, TheCopyAndTheSourceGoTheirOwnWays) {
  const std::string before = Dump(db);
  auto copy = std::make_unique<CQuvObjectDatabase>();
  ASSERT_FALSE(copy->CreateCopyOf(db, nullptr).IsError());
  CQuvObjectDatabase untouched;
  ASSERT_FALSE(untouched.CreateCopyOf(db, nullptr).IsError());
  Work(*copy);
  const std::string worked = Dump(*copy);
  EXPECT_NE(worked, before);
  EXPECT_EQ(Dump(db), before);

  Work(db);
  EXPECT_EQ(Dump(db), worked);
  EXPECT_EQ(Dump(untouched), before);
  copy.reset();
  EXPECT_EQ(Dump(db), worked);
  // A copy of a copy, after its source went.
  CQuvObjectDatabase first, second;
  ASSERT_FALSE(first.CreateCopyOf(db, nullptr).IsError());
  ASSERT_FALSE(second.CreateCopyOf(first, nullptr).IsError());
  ASSERT_FALSE(first.Create(DatabaseParameters(), nullptr).IsError());
  EXPECT_EQ(Dump(second), worked);
}

// Every key of a database and every object's properties (but the class records', which databases
// share by design), as the database hands them out: copies that hold the stored lists themselves.
std::vector<CQuvProperty> Handouts(CQuvObjectDatabase& database) {
  CQuvProperty keys;
  EXPECT_FALSE(database.SelectObjects(List({}), keys, false).IsError());
  std::vector<CQuvProperty> handouts;
  for (unsigned i = 0; i < keys.GetCount(); ++i) {
    const CQuvProperty& key = *keys.GetChildForReading(i);
    handouts.push_back(key);
    if (QuvClassNameFromProperties(key) == g_cCQuvClassClassName) continue;
    CQuvProperty properties;
    EXPECT_FALSE(database.GetObjectProperties(key, properties).IsError()) << Brief(key);
    handouts.push_back(properties);
  }
  return handouts;
}

// Every list within property, itself included, and every property below it.
void Collect(const CQuvProperty& property, std::vector<const CQuvProperty*>& lists,
             std::set<const CQuvProperty*>& children) {
  if (property.GetType() != QUV_PROPERTY_TYPE_PROPERTY_LIST) return;
  lists.push_back(&property);
  for (unsigned i = 0; i < property.GetCount(); ++i) {
    const CQuvProperty* child = property.GetChildForReading(i);
    children.insert(child);
    Collect(*child, lists, children);
  }
}

// Lists, and the children of lists, are shared by their copies until one changes them; a list
// that both databases held would also tell each the other's table entries. So none is held by
// both, and the links of each hold that database's own keys of its objects, which find them
// without a search.
TEST_F(DatabaseCopyTest, TheCopyHoldsNothingOfTheSource) {
  CQuvObjectDatabase copy;
  ASSERT_FALSE(copy.CreateCopyOf(db, nullptr).IsError());
  const std::vector<CQuvProperty> mine = Handouts(db), theirs = Handouts(copy);
  ASSERT_EQ(mine.size(), theirs.size());
  std::vector<const CQuvProperty*> myLists, theirLists;
  std::set<const CQuvProperty*> myChildren, theirChildren;
  for (const CQuvProperty& p : mine) Collect(p, myLists, myChildren);
  for (const CQuvProperty& p : theirs) Collect(p, theirLists, theirChildren);
  ASSERT_EQ(myLists.size(), theirLists.size());
  ASSERT_GE(myLists.size(), 120u);
  for (const CQuvProperty* a : myLists)
    for (const CQuvProperty* b : theirLists) ASSERT_FALSE(a->SharesListWith(*b)) << Brief(*a);
  for (const CQuvProperty* child : theirChildren) ASSERT_EQ(myChildren.count(child), 0u) << Brief(*child);

  // Each key of w0's links stands as its database's stored key of the object, or as neither.
  auto storedKeysHeld = [](CQuvObjectDatabase& database) {
    std::vector<bool> held;
    CQuvProperty properties, links;
    EXPECT_FALSE(database.GetObjectProperties(WidgetKey("w0"), properties).IsError());
    EXPECT_TRUE(properties.GetProperty(CString("Contains"), links));
    for (unsigned i = 0; i < links.GetCount(); ++i) {
      const CQuvProperty& link = *links.GetChildForReading(i);
      CQuvProperty object, stored;
      EXPECT_FALSE(database.GetObjectProperties(link, object, stored).IsError()) << Brief(link);
      held.push_back(link.SharesListWith(stored));
    }
    return held;
  };
  const std::vector<bool> held = storedKeysHeld(db);
  EXPECT_EQ(held.size(), 13u);
  EXPECT_EQ(storedKeysHeld(copy), held);
}

// A key that one database handed out finds that database's object in the other.
TEST_F(DatabaseCopyTest, KeysFindTheirOwnDatabasesObjects) {
  CQuvObjectDatabase copy;
  ASSERT_FALSE(copy.CreateCopyOf(db, nullptr).IsError());
  CQuvProperty key, newKey, mineKey, theirKey, unused;
  ASSERT_FALSE(copy.UpdateObject(WidgetKey("w1"), Widget("w1", {CQuvProperty("Size", 100u)}), newKey, true).IsError());
  ASSERT_FALSE(db.GetObjectProperties(WidgetKey("w1"), unused, mineKey).IsError());
  ASSERT_FALSE(copy.GetObjectProperties(WidgetKey("w1"), unused, theirKey).IsError());
  for (const CQuvProperty* handed : {&mineKey, &theirKey, &newKey}) {
    CQuvProperty properties;
    ASSERT_FALSE(db.GetObjectProperties(*handed, properties).IsError());
    EXPECT_EQ(properties.GetUint32("Size"), 1u) << Brief(*handed);
    ASSERT_FALSE(copy.GetObjectProperties(*handed, properties).IsError());
    EXPECT_EQ(properties.GetUint32("Size"), 100u) << Brief(*handed);
  }
  // Deleting through a key of the other leaves that one's object.
  ASSERT_FALSE(copy.DeleteThisObjectOnly(mineKey).IsError());
  EXPECT_FALSE(copy.ObjectExists(theirKey));
  EXPECT_TRUE(db.ObjectExists(theirKey));
  EXPECT_EQ(Links("w0", "Contains").size(), 13u);
}

TEST_F(DatabaseCopyTest, WhatCannotBeCopied) {
  CQuvObjectDatabase closed, copy;
  ASSERT_FALSE(copy.CreateCopyOf(db, nullptr).IsError());
  EXPECT_EQ(Message(copy.CreateCopyOf(closed, nullptr)), "Database not open.");
  EXPECT_EQ(Message(copy.ObjectKeyIsValid(WidgetKey("w1"))), "Database not open.");
  EXPECT_EQ(Message(copy.CreateCopyOf(copy, nullptr)), "Internal error.");
  // The copy keeps its classes when its source opens afresh without them.
  ASSERT_FALSE(copy.CreateCopyOf(db, nullptr).IsError());
  ASSERT_FALSE(db.Create(DatabaseParameters(), nullptr).IsError());
  EXPECT_TRUE(copy.ObjectExists(WidgetKey("w1")));
  CString text;
  ASSERT_FALSE(copy.GetObjectShortUserDescription(WidgetKey("w1"), text).IsError());
  EXPECT_EQ(text, "Widget 'w1'");
}

}  // namespace
