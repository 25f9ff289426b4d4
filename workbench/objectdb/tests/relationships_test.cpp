// Relationships, linking and selection.
#include <algorithm>
#include <thread>

#include "database_fixture.h"
#include "quvstore/QuvObjectReference.h"

namespace {

using Keys = std::vector<std::string>;

CQuvProperty Criteria(std::initializer_list<CQuvProperty> entries) { return List(entries); }

TEST_F(DatabaseTest, ARelationshipRecordChangedOrGoneIsReadAnew) {
  for (const char* name : {"a", "b", "c", "d"}) Insert(Widget(name));
  const CQuvProperty references = RelationshipKey("references");
  ASSERT_FALSE(db.RelateObjects(WidgetKey("a"), references, WidgetKey("b")).IsError());
  auto children = [&](const char* name) {
    Keys keys;
    CQuvError error = db.ForEachRelatedKey(WidgetKey(name), references, g_cParentObjectAttributeName,
                                           [&](const CQuvProperty& key) { keys.push_back(Brief(key)); });
    EXPECT_FALSE(error.IsError()) << Message(error);
    return keys;
  };
  EXPECT_EQ(children("a"), Keys{W("b")});
  CQuvProperty newKey;
  ASSERT_FALSE(
      db.UpdateObject(references, Relationship("References", "Refers To", "Referred By"), newKey, true).IsError());
  EXPECT_EQ(children("a"), Keys{}) << "the list of the new name";
  ASSERT_FALSE(db.RelateObjects(WidgetKey("a"), references, WidgetKey("c")).IsError());
  EXPECT_EQ(children("a"), Keys{W("c")});
  EXPECT_EQ(Links("a", "References"), Keys{W("b")});
  EXPECT_EQ(Links("a", "Refers To"), Keys{W("c")});
  EXPECT_EQ(Links("c", "Referred By"), Keys{W("a")});
  ASSERT_FALSE(db.DeleteThisObjectOnly(references).IsError());
  CQuvError error = db.RelateObjects(WidgetKey("a"), references, WidgetKey("d"));
  EXPECT_EQ(error.GetErrorCode(), QUV_DLL_NOT_FOUND);
  EXPECT_EQ(Links("d", "Referred By"), Keys{});
}

TEST_F(DatabaseTest, RegisteringRelationships) {
  struct Case {
    const char* what;
    CQuvProperty relationship;
    DWORD code;
    std::string message;
  } cases[] = {
      {"class name in other case",
       [] {
         CQuvProperty r = Relationship("Owns", "Owns", "Owned By");
         r.AddProperty(CQuvProperty(g_cClassName, CString("cquvrelationship")));
         return r;
       }(),
       7, "Relationships must be of class \"CQuvRelationship\"."},
      {"no parent side",
       [] {
         CQuvProperty r = Relationship("Owns", "Owns", "Owned By");
         r.RemoveProperty(g_cParentObjectAttributeName);
         return r;
       }(),
       7, "Object of class \"CQuvRelationship\" must include a \"Parent Object Attribute Name\" attribute."},
      {"child side not a String",
       [] {
         CQuvProperty r = Relationship("Owns", "Owns", "Owned By");
         r.AddProperty(CQuvProperty(g_cChildObjectAttributeName, 1));
         return r;
       }(),
       7, "Attribute names must be strings."},
      {"no name",
       [] {
         CQuvProperty r = Relationship("Owns", "Owns", "Owned By");
         r.RemoveProperty(g_cRelationshipName);
         return r;
       }(),
       7, "Object of class \"CQuvRelationship\" must include a \"Relationship Name\" attribute."},
      {"second of a name", Relationship("CONTAINS", "Holds", "Held By"), 8, "Object Contains Already exists."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CQuvError error = db.InsertRelationship(c.relationship);
    EXPECT_EQ(error.GetErrorCode(), c.code);
    EXPECT_EQ(Message(error), c.message);
  }
  // The names of a relationship refused after its checks are link lists from now on.
  CQuvProperty clean;
  db.CleanObjectProperties(Widget("a", {List({}, "Holds"), List({}, "Held By"), List({}, "Owns"), List({}, "Free")}),
                           clean);
  EXPECT_EQ(Brief(clean), "[Class=CTestWidget Free=[] Name=a]");
}

TEST_F(DatabaseTest, RelatingAndUnrelating) {
  for (const char* name : {"p", "c", "d"}) Insert(Widget(name));
  db.SetObjectModifiedFlag(WidgetKey("p"), false);
  listener.Take();
  Relate("p", "c");
  Relate("p", "c");
  Relate("p", "d");
  EXPECT_EQ(Links("p", "Contains"), (Keys{W("c"), W("d")}));
  EXPECT_EQ(Links("c", "Contained By"), (Keys{W("p")}));
  EXPECT_EQ(Properties("p").GetInt32(g_cModified), 1);
  EXPECT_EQ(Properties("c").GetInt32(g_cModified), 0);
  EXPECT_EQ(listener.Take().size(), 3u);

  ASSERT_FALSE(db.UnrelateObjects(WidgetKey("p"), RelationshipKey("contains"), WidgetKey("c")).IsError());
  EXPECT_EQ(Links("p", "Contains"), (Keys{W("d")}));
  EXPECT_EQ(Properties("c").GetPropertyPointer("Contained By"), nullptr);
  ASSERT_FALSE(db.UnrelateObjects(WidgetKey("p"), RelationshipKey("contains"), WidgetKey("d")).IsError());
  EXPECT_EQ(Properties("p").GetPropertyPointer("Contains"), nullptr);
  // A pair that is not linked unlinks all the same.
  db.SetObjectModifiedFlag(WidgetKey("p"), false);
  listener.Take();
  ASSERT_FALSE(db.UnrelateObjects(WidgetKey("p"), RelationshipKey("contains"), WidgetKey("d")).IsError());
  EXPECT_EQ(Properties("p").GetInt32(g_cModified), 1);
  EXPECT_EQ(listener.Take().size(), 1u);
}

// A parent of many children keeps them in the order they were first related, each once, through
// relating again, unrelating and relating anew; its children find it as their parent.
TEST_F(DatabaseTest, ManyChildrenOfOneParent) {
  Insert(Widget("p"));
  Keys expected;
  for (int i = 0; i < 40; ++i) {
    CString name = "c" + std::to_string(i);
    Insert(Widget(name));
    Relate("p", name);
    expected.push_back(W(name.c_str()));
  }
  listener.Take();
  for (int i = 0; i < 40; i += 3) Relate("p", "c" + std::to_string(i));
  EXPECT_EQ(listener.Take().size(), 14u);
  EXPECT_EQ(Links("p", "Contains"), expected);
  for (const char* name : {"c5", "c0", "c39"})
    ASSERT_FALSE(db.UnrelateObjects(WidgetKey("p"), RelationshipKey("contains"), WidgetKey(name)).IsError());
  Relate("p", "c0");
  Relate("p", "c5");
  Relate("p", "c0");
  expected.erase(std::remove(expected.begin(), expected.end(), W("c39")), expected.end());
  expected.erase(std::remove(expected.begin(), expected.end(), W("c5")), expected.end());
  expected.erase(expected.begin());
  expected.push_back(W("c0"));
  expected.push_back(W("c5"));
  EXPECT_EQ(Links("p", "Contains"), expected);
  EXPECT_EQ(Links("c39", "Contained By"), Keys{});
  CQuvObjectReference child(WidgetKey("c5"));
  CQuvProperty parents;
  ASSERT_FALSE(child.GetParentObjects(RelationshipKey("contains"), parents).IsError());
  EXPECT_EQ(Briefs(parents), Keys{W("p")});
  CQuvProperty walked;
  ASSERT_FALSE(db.SelectObjects(WidgetKey("p"), RelationshipKey("contains"), List({}), walked).IsError());
  EXPECT_EQ(walked.GetCount(), 40u);  // the parent and its 39 children
}

TEST_F(DatabaseTest, LinkFailures) {
  Insert(Widget("p"));
  Insert(Widget("c"));
  CQuvProperty key;
  db.InsertObject(
      List({CQuvProperty(g_cClassName, g_cCQuvRelationship), CQuvProperty(g_cRelationshipName, CString("Broken"))}),
      key, false, false);
  struct Case {
    const char* what;
    CQuvProperty parent, relationship, child;
    DWORD code;
    std::string message;
  } cases[] = {
      {"no such relationship", WidgetKey("p"), RelationshipKey("none"), WidgetKey("c"), QUV_DLL_NOT_FOUND,
       "Failed to get relationship properties. The error was: Object \"" + RelationshipKey("none").ToXml(0) +
           "\" was not found."},
      {"relationship without sides", WidgetKey("p"), RelationshipKey("broken"), WidgetKey("c"), 7,
       "Invalid relationship properties."},
      {"no parent", WidgetKey("x"), RelationshipKey("contains"), WidgetKey("c"), QUV_DLL_NOT_FOUND,
       "Object \"" + WidgetKey("x").ToXml(0) + "\" was not found."},
      {"no child", WidgetKey("p"), RelationshipKey("contains"), WidgetKey("y"), QUV_DLL_NOT_FOUND,
       "Object \"" + WidgetKey("y").ToXml(0) + "\" was not found."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool unrelate : {false, true}) {
      CQuvError error = unrelate ? db.UnrelateObjects(c.parent, c.relationship, c.child)
                                 : db.RelateObjects(c.parent, c.relationship, c.child);
      EXPECT_EQ(error.GetErrorCode(), c.code);
      EXPECT_EQ(Message(error), c.message);
    }
  }
  EXPECT_EQ(Properties("p").GetInt32(g_cModified), 0);

  // A child locked by another thread stops the link before the parent is touched.
  std::thread owner([&] { db.LockObject(WidgetKey("c")); });
  owner.join();
  CQuvError error = db.RelateObjects(WidgetKey("p"), RelationshipKey("contains"), WidgetKey("c"));
  EXPECT_EQ(Head(error, "Object is locked by Thread "), "Object is locked by Thread ");
  EXPECT_EQ(Brief(Properties("p")), "[Class=CTestWidget Modified=0 Name=p]");
}

class SelectionTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // root contains a and b; a contains a1 and a2; b references a.
    for (const char* name : {"root", "a", "b", "a1", "a2"})
      Insert(Widget(name, {CQuvProperty("Colour", CString(name[0] == 'a' ? "red" : "blue"))}));
    Relate("root", "a");
    Relate("root", "b");
    Relate("a", "a1");
    Relate("a", "a2");
    Relate("b", "a", "references");
  }
  Keys Walk(const CQuvProperty& start, const CString& relationship, const CQuvProperty& criteria) {
    CQuvProperty result;
    CQuvError error = db.SelectObjects(start, RelationshipKey(relationship), criteria, result);
    EXPECT_FALSE(error.IsError()) << Message(error);
    return Briefs(result);
  }
};

TEST_F(SelectionTest, WithinAClass) {
  CQuvProperty result;
  ASSERT_FALSE(
      db.SelectObjects(Criteria({CQuvProperty(g_cClassName, CString("CTestWidget"))}), result, false).IsError());
  EXPECT_EQ(result.GetCount(), 5u);
  ASSERT_FALSE(db.SelectObjects(Criteria({CQuvProperty(g_cClassName, CString("CTestWidget")),
                                          CQuvProperty("Colour", CString("blue"))}),
                                result, false)
                   .IsError());
  Keys blue = Briefs(result);
  std::sort(blue.begin(), blue.end());
  EXPECT_EQ(blue, (Keys{W("b"), W("root")}));
  // Appending adds after what was there.
  ASSERT_FALSE(db.SelectObjects(Criteria({CQuvProperty(g_cClassName, CString("CTestWidget")),
                                          CQuvProperty("Name", CString("a1"))}),
                                result, true)
                   .IsError());
  EXPECT_EQ(Briefs(result).back(), W("a1"));
  EXPECT_EQ(result.GetCount(), 3u);
  // Values compare with case.
  db.SelectObjects(
      Criteria({CQuvProperty(g_cClassName, CString("CTestWidget")), CQuvProperty("Colour", CString("Blue"))}), result,
      false);
  EXPECT_EQ(result.GetCount(), 0u);
  EXPECT_EQ(Message(db.SelectObjects(Criteria({CQuvProperty(g_cClassName, CString("CNone"))}), result, false)),
            "Class CNone has not been registered.");
}

TEST_F(SelectionTest, OverEveryClass) {
  CQuvProperty result;
  ASSERT_FALSE(db.SelectObjects(Criteria({}), result, false).IsError());
  // Five widgets and the two relationships; no thread has registered.
  EXPECT_EQ(result.GetCount(), 7u);
  ASSERT_FALSE(
      db.SelectObjects(Criteria({CQuvProperty(g_cParentObjectAttributeName, CString("References"))}), result, false)
          .IsError());
  EXPECT_EQ(Briefs(result), (Keys{"[Class=CQuvRelationship Relationship Name=references]"}));
  CQuvError error = db.SelectObjects(Criteria({}), result, true);
  EXPECT_EQ(error.GetErrorCode(), QUV_FAILURE);
  EXPECT_FALSE(error.HasErrorMsg());
}

TEST_F(SelectionTest, AlongARelationship) {
  // The start first, then depth first in list order; "Class" takes no part in the walk.
  EXPECT_EQ(Walk(Widget("ROOT"), "contains", Criteria({})),
            (Keys{"[Class=CTestWidget Name=ROOT]", W("a"), W("a1"), W("a2"), W("b")}));
  EXPECT_EQ(Walk(WidgetKey("root"), "contains",
                 Criteria({CQuvProperty(g_cClassName, CString("COther")), CQuvProperty("Colour", CString("red"))})),
            (Keys{W("a"), W("a1"), W("a2")}));
  EXPECT_EQ(Walk(WidgetKey("b"), "references", Criteria({})), (Keys{W("b"), W("a")}));
}

TEST_F(SelectionTest, WalkEndsOnACycleAndVisitsTwiceWhatTwoPathsReach) {
  Relate("a2", "root");  // a cycle
  Relate("b", "a1");     // a second path to a1
  EXPECT_EQ(Walk(WidgetKey("root"), "contains", Criteria({})),
            (Keys{W("root"), W("a"), W("a1"), W("a2"), W("b"), W("a1")}));
}

// Each object compares with the criteria as the caller gave them, even after an object's own
// comparison wrote into the copy it was handed.
TEST_F(SelectionTest, EveryObjectOfAWalkSeesTheCriteriaAsGiven) {
  CQuvProperty scribblers = ClassRecord("CTestScribbler");
  ASSERT_FALSE(db.InsertClass(scribblers).IsError());
  auto scribbler = [](const char* name) {
    return List({CQuvProperty(g_cClassName, CString("CTestScribbler")), CQuvProperty("Name", CString(name))});
  };
  for (const char* name : {"s1", "s2", "s3"}) Insert(scribbler(name));
  ASSERT_FALSE(db.RelateObjects(scribbler("s1"), RelationshipKey("contains"), scribbler("s2")).IsError());
  ASSERT_FALSE(db.RelateObjects(scribbler("s2"), RelationshipKey("contains"), scribbler("s3")).IsError());
  const CQuvProperty criteria = Criteria({});
  CQuvProperty result;
  ASSERT_FALSE(db.SelectObjects(scribbler("s1"), RelationshipKey("contains"), criteria, result).IsError());
  EXPECT_EQ(result.GetCount(), 3u);
  EXPECT_EQ(Brief(criteria), Brief(Criteria({})));
}

TEST_F(SelectionTest, WalkFailures) {
  CQuvProperty key, result;
  db.InsertObject(
      List({CQuvProperty(g_cClassName, g_cCQuvRelationship), CQuvProperty(g_cRelationshipName, CString("Broken"))}),
      key, false, false);
  CQuvError error = db.SelectObjects(WidgetKey("root"), RelationshipKey("broken"), Criteria({}), result);
  EXPECT_EQ(Message(error), "Relationship is missing \"Parent Object Attribute Name\" attribute.");
  db.InsertObject(
      List({CQuvProperty(g_cClassName, g_cCQuvRelationship), CQuvProperty(g_cRelationshipName, CString("Odd")),
            CQuvProperty(g_cParentObjectAttributeName, 4)}),
      key, false, false);
  error = db.SelectObjects(WidgetKey("root"), RelationshipKey("odd"), Criteria({}), result);
  EXPECT_EQ(Message(error), "Relationship attribute \"Parent Object Attribute Name\" is of unexpected type.");
  // A listed child that is gone ends the walk, the keys found before it kept.
  ASSERT_FALSE(QuvObjectDatabaseTestAccess::RemoveWithoutUnlinking(db, WidgetKey("a1")).IsError());
  error = db.SelectObjects(WidgetKey("root"), RelationshipKey("contains"), Criteria({}), result);
  EXPECT_EQ(error.GetErrorCode(), QUV_DLL_NOT_FOUND);
  EXPECT_EQ(Briefs(result), (Keys{W("root"), W("a")}));
}

}  // namespace
