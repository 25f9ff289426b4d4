// Deleting objects and subtrees, and moving an object to a new key.
#include <algorithm>
#include <thread>

#include "database_fixture.h"

namespace {

using Keys = std::vector<std::string>;

// Takes the list by value, so sorting leaves the caller's own order alone. The expected lists in
// the tests are therefore written in alphabetical order.
Keys Sorted(Keys keys) {
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Shared helpers over the fixture's database: one reads back which widgets are left, the other
// deletes along a single relationship.
class DeleteTest : public DatabaseTest {
 protected:
  // Selects by class name alone, so each stored widget counts, linked or not, while relationship
  // and class records stay out of the result.
  Keys Remaining() {
    CQuvProperty all;
    db.SelectObjects(List({CQuvProperty(g_cClassName, CString("CTestWidget"))}), all, false);
    return Sorted(Briefs(all));
  }
  // Follows "contains" only; an object reached through "references" is not part of the tree.
  CQuvError DeleteTree(const char* name) {
    return db.DeleteThisObjectAndChildObjects(WidgetKey(name), RelationshipKey("contains"));
  }
};

TEST_F(DeleteTest, ThisObjectOnlyLeavesNoLinkToIt) {
  for (const char* name : {"parent", "me", "child", "ref"}) Insert(Widget(name));
  Relate("parent", "me");
  Relate("me", "child");
  // References run both ways between the two, so ref holds links to me at both ends of the
  // relationship and both have to go.
  Relate("me", "ref", "references");
  Relate("ref", "me", "references");
  // Full properties with the name in capitals serve as the key here: the name is folded before the
  // lookup, so "ME" finds "me".
  ASSERT_FALSE(db.DeleteThisObjectOnly(Widget("ME")).IsError());
  EXPECT_EQ(Remaining(), (Keys{W("child"), W("parent"), W("ref")}));
  for (const char* name : {"parent", "child", "ref"})
    EXPECT_EQ(Brief(Properties(name)).find("Name=me"), std::string::npos);
  // A second deletion finds nothing and reports it with this code.
  EXPECT_EQ(db.DeleteThisObjectOnly(WidgetKey("me")).GetErrorCode(), QUV_DLL_NOT_FOUND);
}

TEST_F(DeleteTest, Subtrees) {
  // top contains x and y; x contains y as well, so y is gone by the time top's list reaches it.
  for (const char* name : {"top", "x", "y", "z", "other"}) Insert(Widget(name));
  Relate("top", "x");
  Relate("top", "y");
  Relate("x", "y");
  Relate("y", "z");
  // other lies outside the tree but points into it, so deleting z has to clean up an object that
  // itself stays.
  Relate("other", "z", "references");
  // An object without contained children is no error; its reference to z is not followed.
  EXPECT_FALSE(db.DeleteChildObjects(WidgetKey("other"), RelationshipKey("contains")).IsError());
  EXPECT_FALSE(db.DeleteChildObjects(WidgetKey("top"), RelationshipKey("contains")).IsError());
  EXPECT_EQ(Remaining(), (Keys{W("other"), W("top")}));
  // With its last link gone the list attribute itself disappears, rather than staying behind
  // empty.
  EXPECT_EQ(Properties("top").GetPropertyPointer("Contains"), nullptr);
  EXPECT_EQ(Properties("other").GetPropertyPointer("References"), nullptr);
  ASSERT_FALSE(DeleteTree("top").IsError());
  EXPECT_EQ(Remaining(), (Keys{W("other")}));
}

TEST_F(DeleteTest, SubtreeWithACycleEnds) {
  for (const char* name : {"a", "b", "c"}) Insert(Widget(name));
  Relate("a", "b");
  Relate("b", "c");
  Relate("c", "a");
  // The walk from a comes back to a by way of b and c; it has to stop there and still delete all
  // three without an error.
  ASSERT_FALSE(DeleteTree("a").IsError());
  EXPECT_TRUE(Remaining().empty());
}

TEST_F(DeleteTest, ALockedChildStaysTheRestGoes) {
  for (const char* name : {"p", "free", "held", "grandchild"}) Insert(Widget(name));
  Relate("p", "free");
  Relate("p", "held");
  Relate("free", "grandchild");
  // The lock belongs to the thread that took it and outlasts that thread, so after the join the
  // main thread meets a lock it does not own.
  std::thread owner([&] { db.LockObject(WidgetKey("held")); });
  owner.join();
  CQuvError error = db.DeleteChildObjects(WidgetKey("p"), RelationshipKey("contains"));
  // One failing child does not stop the walk: free and its grandchild are deleted, and the error
  // only sums up that something was left.
  EXPECT_EQ(error.GetErrorCode(), QUV_FAILURE);
  EXPECT_EQ(Message(error), "Completed with errors.");
  EXPECT_EQ(Remaining(), (Keys{W("held"), W("p")}));
  // The parent goes although it cannot be unlinked from the locked child, which keeps its key.
  error = DeleteTree("p");
  EXPECT_EQ(Head(error, "Object is locked by Thread "), "Object is locked by Thread ");
  EXPECT_EQ(Remaining(), (Keys{W("held")}));
  EXPECT_EQ(Links("held", "Contained By"), (Keys{W("p")}));
}

TEST_F(DeleteTest, ChildrenThatCannotBeFoundThroughTheirRelationship) {
  Insert(Widget("p"));
  CQuvProperty key;
  // This relationship record has a name but no attribute names, so the children of p cannot be
  // looked up through it.
  db.InsertObject(
      List({CQuvProperty(g_cClassName, g_cCQuvRelationship), CQuvProperty(g_cRelationshipName, CString("Broken"))}),
      key, false, false);
  CQuvError error = db.DeleteThisObjectAndChildObjects(WidgetKey("p"), RelationshipKey("broken"));
  EXPECT_EQ(error.GetErrorCode(), QUV_FAILURE);
  EXPECT_EQ(Message(error),
            "Failed to delete all children. The error was: Relationship is missing \"Parent Object Attribute Name\" "
            "attribute.");
  // The failure concerns the children only; p itself is deleted all the same.
  EXPECT_TRUE(Remaining().empty());
}

TEST_F(DeleteTest, ChangingAKeyMovesTheLinks) {
  for (const char* name : {"parent", "old", "c1", "c2"}) Insert(Widget(name));
  Relate("parent", "old");
  Relate("old", "c1");
  Relate("old", "c2");
  // Empties the record of events from the setup, so that only those of the update are compared
  // below.
  listener.Take();
  CQuvProperty newKey;
  ASSERT_FALSE(db.UpdateObject(WidgetKey("old"), Widget("New", {CQuvProperty("Size", 5)}), newKey, true).IsError());
  EXPECT_EQ(Brief(newKey), W("new"));
  EXPECT_EQ(Remaining(), (Keys{W("c1"), W("c2"), W("new"), W("parent")}));
  EXPECT_EQ(Links("new", "Contains"), (Keys{W("c1"), W("c2")}));
  EXPECT_EQ(Links("parent", "Contains"), (Keys{W("new")}));
  EXPECT_EQ(Links("c1", "Contained By"), (Keys{W("new")}));
  EXPECT_EQ(Properties("new").GetInt32(g_cModified), 1);
  EXPECT_EQ(Properties("new").GetInt32("Size"), 5);
  Keys kinds;
  // Cuts each event at its first space, leaving the kind without the object.
  for (const std::string& event : listener.Take()) kinds.push_back(event.substr(0, event.find(' ')));
  // The new object and its three links (one to the parent, two to the children) are in place
  // before the three old links and the old object go.
  EXPECT_EQ(kinds,
            (Keys{"inserted", "related", "related", "related", "unrelated", "unrelated", "unrelated", "deleted"}));
}

TEST_F(DeleteTest, ChangingAKeyToOneInUseChangesNothing) {
  Insert(Widget("a"));
  Insert(Widget("b"));
  Relate("a", "b");
  listener.Take();
  CQuvProperty newKey;
  CQuvError error = db.UpdateObject(WidgetKey("a"), Widget("B"), newKey, true);
  // 8 is the code for a key already in use, as with a duplicate insertion.
  EXPECT_EQ(error.GetErrorCode(), 8u);
  EXPECT_EQ(Message(error), "Object Widget 'b' Already exists.");
  EXPECT_EQ(Links("a", "Contains"), (Keys{W("b")}));
  EXPECT_TRUE(listener.Take().empty());
}

TEST_F(DeleteTest, AFailedMoveTakesTheNewObjectBack) {
  Insert(Widget("old"));
  Insert(Widget("child"));
  Relate("old", "child");
  std::thread owner([&] { db.LockObject(WidgetKey("child")); });
  owner.join();
  CQuvProperty newKey;
  // The new object is inserted before the links move, so the locked child stops the move halfway
  // and the insertion has to be undone.
  CQuvError error = db.UpdateObject(WidgetKey("old"), Widget("new"), newKey, true);
  EXPECT_EQ(Head(error, "Object is locked by"), "Object is locked by");
  EXPECT_EQ(Remaining(), (Keys{W("child"), W("old")}));
  EXPECT_EQ(Links("old", "Contains"), (Keys{W("child")}));
}

}  // namespace
