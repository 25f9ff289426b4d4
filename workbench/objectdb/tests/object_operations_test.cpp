// Inserting, updating, locking and reading single objects, and what the listener hears.
#include <thread>

#include "database_fixture.h"
#include "quvstore/QuvObjectReference.h"

namespace {

using Events = std::vector<std::string>;

// Names are matched without regard to case, so "gear" collides with "Gear". The refusal message
// keeps the stored spelling, while the returned key is in lower case and is filled in even though
// the insert fails. The missing Size at the end shows that nothing of the refused properties
// reached the stored object.
TEST_F(DatabaseTest, InsertingTwiceWithoutMergeIsRefusedQuietly) {
  Insert(Widget("Gear"));
  listener.Take();
  CQuvProperty key;
  // The third argument allows merging into an existing object, the fourth locks the object for the
  // calling thread. With both false, an existing key is an error.
  CQuvError error = db.InsertObject(Widget("gear", {CQuvProperty("Size", 2)}), key, false, false);
  EXPECT_EQ(error.GetErrorCode(), 8u);
  EXPECT_EQ(Message(error), "Object Widget 'Gear' Already exists.");
  EXPECT_EQ(Brief(key), "[Class=CTestWidget Name=gear]");
  EXPECT_TRUE(listener.Take().empty());
  EXPECT_EQ(Properties("gear").GetPropertyPointer("Size"), nullptr);
}

TEST_F(DatabaseTest, ModifiedIsKeptByTheDatabase) {
  CQuvProperty key;
  // The caller's Modified=1 is discarded: a newly inserted object reads 0.
  ASSERT_FALSE(db.InsertObject(Widget("a", {CQuvProperty(g_cModified, 1)}), key, false, false).IsError());
  EXPECT_EQ(Properties("a").GetInt32(g_cModified), 0);
  // A merge that changes nothing else still marks the object and is heard as a change.
  ASSERT_FALSE(db.InsertObject(Widget("a"), key, true, false).IsError());
  EXPECT_EQ(Properties("a").GetInt32(g_cModified), 1);
  ASSERT_FALSE(db.SetObjectModifiedFlag(WidgetKey("a"), false).IsError());
  EXPECT_EQ(Properties("a").GetInt32(g_cModified), 0);
  CQuvProperty newKey;
  // The reverse case: the update passes Modified=0 and the object still ends at 1. The name
  // changes only in case, so the key "a" goes on finding it.
  ASSERT_FALSE(db.UpdateObject(WidgetKey("a"), Widget("A", {CQuvProperty(g_cModified, 0)}), newKey, true).IsError());
  EXPECT_EQ(Properties("a").GetInt32(g_cModified), 1);
  // Four calls that succeeded leave three events, because setting the flag directly is not
  // reported.
  EXPECT_EQ(listener.Take(), (Events{"inserted [Class=CTestWidget Name=a]", "changed [Class=CTestWidget Name=a]",
                                     "changed [Class=CTestWidget Name=a]"}));
}

TEST_F(DatabaseTest, ListenerHearsEveryChangeInOrder) {
  Insert(Widget("p"));
  Insert(Widget("c"));
  CQuvProperty key, newKey;
  // With merging allowed, inserting an existing key is heard as "changed", not as a second
  // "inserted".
  db.InsertObject(Widget("c", {CQuvProperty("Size", 1)}), key, true, false);
  Relate("p", "c");
  db.UpdateObject(WidgetKey("p"), Widget("p", {CQuvProperty("Size", 2)}), newKey, true);
  db.UnrelateObjects(WidgetKey("p"), RelationshipKey("contains"), WidgetKey("c"));
  db.DeleteThisObjectOnly(WidgetKey("c"));
  // Nothing is heard of what changes no content: locks, flags, reads.
  db.LockObject(WidgetKey("p"));
  db.UnlockObject(WidgetKey("p"));
  db.SetObjectModifiedFlag(WidgetKey("p"), false);
  db.GetObjectProperties(WidgetKey("p"), key);
  const std::string p = "[Class=CTestWidget Name=p]", c = "[Class=CTestWidget Name=c]";
  const std::string contains = "[Class=CQuvRelationship Relationship Name=contains]";
  // The whole list is compared, so an extra, missing or misplaced event fails the test. The link
  // between p and c is removed before c is deleted, so each step has its own single event.
  EXPECT_EQ(listener.Take(),
            (Events{"inserted " + p, "inserted " + c, "changed " + c, "related " + p + " / " + contains + " / " + c,
                    "changed " + p, "unrelated " + p + " / " + contains + " / " + c, "deleted " + c}));
}

TEST_F(DatabaseTest, LockAfterInsertKeepsOtherThreadsOut) {
  CQuvProperty key, newKey;
  ASSERT_FALSE(db.InsertObject(Widget("a"), key, false, true).IsError());
  CQuvError error;
  // A lock belongs to a thread, so the refusal can only be seen from another one; the same update
  // succeeds below on the owner's thread. Joining before error is read keeps the two threads from
  // touching it at once.
  std::thread other(
      [&] { error = db.UpdateObject(WidgetKey("a"), Widget("a", {CQuvProperty("Size", 1)}), newKey, true); });
  other.join();
  EXPECT_EQ(error.GetErrorCode(), QUV_FAILURE);
  // This runs on the test's own thread, so the id expected in the message is the lock owner's, not
  // that of the thread that was refused.
  EXPECT_EQ(Message(error), "Object is locked by Thread " + std::to_string(GetCurrentThreadId()));
  std::thread unlocker([&] { error = db.UnlockObject(WidgetKey("a")); });
  unlocker.join();
  EXPECT_EQ(Head(error, "Object is locked by"), "Object is locked by");
  // The owner changes it, locks it again and one unlock frees it.
  ASSERT_FALSE(db.UpdateObject(WidgetKey("a"), Widget("a", {CQuvProperty("Size", 1)}), newKey, true).IsError());
  ASSERT_FALSE(db.LockObject(WidgetKey("a")).IsError());
  ASSERT_FALSE(db.UnlockObject(WidgetKey("a")).IsError());
  // The check needs a third thread: the owner's update would succeed whether or not the lock was
  // still held.
  std::thread after([&] { error = db.UpdateObject(WidgetKey("a"), Widget("a"), newKey, true); });
  after.join();
  EXPECT_FALSE(error.IsError()) << Message(error);
  EXPECT_EQ(db.LockObject(WidgetKey("missing")).GetErrorCode(), QUV_DLL_NOT_FOUND);
}

TEST_F(DatabaseTest, ReplacingDropsLinkListsMergingKeepsThem) {
  Insert(Widget("p"));
  Insert(Widget("c"));
  Relate("p", "c");
  CQuvProperty newKey;
  // The last argument chooses between merging (true) and replacing (false). Merging adds Size and
  // leaves the link list alone.
  ASSERT_FALSE(db.UpdateObject(WidgetKey("p"), Widget("p", {CQuvProperty("Size", 1)}), newKey, true).IsError());
  EXPECT_EQ(Links("p", "Contains"), (std::vector<std::string>{"[Class=CTestWidget Name=c]"}));
  // Replacing keeps only what it is given, and never links, even when it is given them.
  CQuvProperty withLinks = Widget("p", {List({WidgetKey("x")}, "Contains")});
  ASSERT_FALSE(db.UpdateObject(WidgetKey("p"), withLinks, newKey, false).IsError());
  EXPECT_EQ(Brief(Properties("p")), "[Class=CTestWidget Modified=1 Name=p]");
  // Replacing p drops only p's own list. The other end is untouched, so c still names p.
  EXPECT_EQ(Links("c", "Contained By"), (std::vector<std::string>{"[Class=CTestWidget Name=p]"}));
}

TEST_F(DatabaseTest, InsertingCreatesNoLinks) {
  Insert(Widget("x"));
  // x already exists, so the absence of links in both directions is not due to a missing target.
  Insert(Widget("p", {List({WidgetKey("x")}, "Contains"), List({WidgetKey("x")}, "Referenced By")}));
  EXPECT_EQ(Brief(Properties("p")), "[Class=CTestWidget Modified=0 Name=p]");
  EXPECT_TRUE(Links("x", "Contained By").empty());
}

// Properties that the caller gives up make the object that a copy of them makes: without name
// and links, marked unmodified; a merge of them marks it. Lent properties stay as they were.
TEST_F(DatabaseTest, GivenUpPropertiesInsertAsLentOnesDo) {
  Insert(Widget("x"));
  auto named = [](const CString& name) {
    CQuvProperty properties = Widget(name, {CQuvProperty("Size", 3), List({WidgetKey("x")}, "Contains")});
    properties.SetName("Named");
    return properties;
  };
  // A named const object is lent to the insert, whereas the temporary passed further down is given
  // up. Both come from the same lambda, so the stored results can differ only in Name.
  const CQuvProperty lent = named("Lent");
  CQuvProperty key;
  ASSERT_FALSE(db.InsertObject(lent, key, false, false).IsError());
  EXPECT_EQ(Brief(key), "[Class=CTestWidget Name=lent]");
  // Comparing with a freshly built copy shows that the insert stripped neither the name nor the
  // links from the caller's object.
  EXPECT_TRUE(lent.IsIdentical(named("Lent")));
  ASSERT_FALSE(db.InsertObject(named("Given"), key, false, false).IsError());
  EXPECT_EQ(Brief(key), "[Class=CTestWidget Name=given]");
  EXPECT_EQ(Brief(Properties("lent")), "[Class=CTestWidget Modified=0 Name=Lent Size=3]");
  EXPECT_EQ(Brief(Properties("given")), "[Class=CTestWidget Modified=0 Name=Given Size=3]");
  EXPECT_TRUE(Links("x", "Contained By").empty());

  CQuvObjectReference reference;
  // Creating through a reference with merging allowed changes the stored object: Size goes from 3
  // to 4, the name takes the new spelling, and Modified becomes 1.
  ASSERT_FALSE(reference.Create(Widget("given", {CQuvProperty("Size", 4)}), true, false).IsError());
  EXPECT_EQ(Brief(reference.GetObjectKey()), "[Class=CTestWidget Name=given]");
  EXPECT_EQ(Brief(Properties("given")), "[Class=CTestWidget Modified=1 Name=given Size=4]");
  CQuvError refused = db.InsertObject(Widget("GIVEN"), key, false, false);
  EXPECT_EQ(refused.GetErrorCode(), 8u);
  EXPECT_EQ(Brief(key), "[Class=CTestWidget Name=given]");
}

TEST_F(DatabaseTest, ReadingAndDescribing) {
  // Without a class, the properties identify no object.
  EXPECT_FALSE(db.ObjectExists(List({CQuvProperty("Name", CString("a"))})));
  Insert(Widget("Gear"));
  EXPECT_TRUE(db.ObjectExists(Widget("GEAR")));
  CString text;
  ASSERT_FALSE(db.GetObjectShortUserDescription(WidgetKey("gear"), text).IsError());
  EXPECT_EQ(text, "Widget 'Gear'");
  EXPECT_EQ(db.GetObjectShortUserDescription(WidgetKey("missing"), text).GetErrorCode(), QUV_DLL_NOT_FOUND);
  // A failed call overwrites the text, so the earlier "Widget 'Gear'" does not linger.
  EXPECT_EQ(text, "Unknown");
  CQuvProperty properties, cleanKey;
  // The clean key is reduced to class and lower-case name, dropping the extra x, while the
  // properties keep the stored spelling.
  ASSERT_FALSE(db.GetObjectProperties(Widget("GEAR", {CQuvProperty("x", 1)}), properties, cleanKey).IsError());
  EXPECT_EQ(Brief(cleanKey), "[Class=CTestWidget Name=gear]");
  EXPECT_EQ(properties.GetString("Name"), "Gear");
  // A sheet for a class, whether or not the object exists.
  IQuvObjectPropertySheet* sheet = nullptr;
  ASSERT_FALSE(db.GetObjectPropertySheet(WidgetKey("missing"), sheet).IsError());
  EXPECT_NE(sheet, nullptr);
  // The sheet belongs to the caller, who must delete it.
  delete sheet;
  EXPECT_EQ(Message(db.GetObjectPropertySheet(List({CQuvProperty(g_cClassName, CString("CNone"))}), sheet)),
            "Class not found.");
}

TEST_F(DatabaseTest, FactoryWithoutAnObject) {
  CQuvProperty record = ClassRecord("CTestNullObject");
  // Registering the class succeeds; the failure appears only when an object of it is inserted, and
  // no event is sent.
  ASSERT_FALSE(db.InsertClass(record).IsError());
  CQuvProperty key;
  CQuvError error = db.InsertObject(
      List({CQuvProperty(g_cClassName, CString("CTestNullObject")), CQuvProperty("Name", CString("n"))}), key, false,
      false);
  EXPECT_EQ(error.GetErrorCode(), QUV_FAILURE);
  EXPECT_EQ(Message(error), "Out of memory.");
  EXPECT_TRUE(listener.Take().empty());
}

TEST(QuvObjectOperations, ClosedDatabase) {
  CQuvObjectDatabase db;
  CQuvProperty key, properties;
  CString text;
  // All the calls in the braces run, in order, before the first check. Save also reports the
  // closed database rather than its path.
  for (CQuvError error :
       {db.InsertObject(Widget("a"), key, false, false), db.UpdateObject(Widget("a"), Widget("a"), key, true),
        db.LockObject(Widget("a")), db.UnlockObject(Widget("a")), db.SetObjectModifiedFlag(Widget("a"), true),
        db.GetObjectProperties(Widget("a"), properties), db.GetObjectShortUserDescription(Widget("a"), text),
        db.SelectObjects(Widget("a"), properties, false), db.DeleteThisObjectOnly(Widget("a")),
        db.RegisterThread(Widget("a")), db.UnregisterThread(), db.Save("/nonexistent/x", true)})
    EXPECT_EQ(Message(error), "Database not open.");
  EXPECT_EQ(text, "Unknown");
}

}  // namespace
