// Object references.
#include <functional>
#include <memory>

#include "database_fixture.h"
#include "quvstore/QuvObjectReference.h"
#include "quvutil/QuvUserInterface.h"

namespace {

using Keys = std::vector<std::string>;

class ReferenceTest : public DatabaseTest {
 protected:
  // Widgets p and q both contain c.
  void InsertTwoParentsOfOneChild() {
    for (const char* name : {"p", "q", "c"}) Insert(Widget(name));
    Relate("p", "c");
    Relate("q", "c");
  }
  // The parents an object hears of when it asks after its own links; error is the answer.
  Keys ParentsHeard(const CQuvObject& object, CQuvError& error) {
    Keys keys;
    error = db.ForEachRelatedKey(object, RelationshipKey("contains"), g_cChildObjectAttributeName,
                                 [&](const CQuvProperty& key) { keys.push_back(Brief(key)); });
    return keys;
  }
};

TEST_F(ReferenceTest, KeyIsCleanedOnFirstUse) {
  Insert(Widget("Gear", {CQuvProperty("Size", 3)}));
  CQuvObjectReference full(Widget("GEAR", {CQuvProperty("Size", 3)}));
  EXPECT_EQ(Brief(full.GetObjectKey()), W("gear"));
  EXPECT_TRUE(full.ObjectExists());
  EXPECT_EQ(full.GetShortUserDescription(), "Widget 'Gear'");

  // A key of a class that is not registered yet stays as it is, and is tried again.
  CQuvObjectReference gadget(
      List({CQuvProperty(g_cClassName, CString("CTestGadget")), CQuvProperty("Name", CString("X"))}));
  EXPECT_EQ(Brief(gadget.GetObjectKey()), "[Class=CTestGadget Name=X]");
  CQuvProperty gadgets = ClassRecord("CTestGadget");
  ASSERT_FALSE(db.InsertClass(gadgets).IsError());
  EXPECT_EQ(Brief(gadget.GetObjectKey()), "[Class=CTestGadget Name=x]");
}

TEST_F(ReferenceTest, CreateAttachAndCopies) {
  CQuvObjectReference reference;
  ASSERT_FALSE(reference.Create(Widget("Gear", {CQuvProperty("Size", 1)}), false, false).IsError());
  EXPECT_EQ(Brief(reference.GetObjectKey()), W("gear"));
  CQuvError error = reference.Create(Widget("gear"), false, false);
  EXPECT_EQ(error.GetErrorCode(), 8u);
  ASSERT_FALSE(reference.Create(Widget("gear", {CQuvProperty("Size", 2)}), true, false).IsError());
  CQuvProperty properties;
  ASSERT_FALSE(reference.GetProperties(properties).IsError());
  EXPECT_EQ(properties.GetInt32("Size"), 2);
  EXPECT_EQ(properties.GetInt32(g_cModified), 1);

  reference.Attach(Widget("GEAR", {CQuvProperty("x", 1)}));
  CQuvObjectReference copy(reference);
  EXPECT_EQ(Brief(copy.GetObjectKey()), W("gear"));
  CQuvObjectReference assigned;
  assigned = copy;
  EXPECT_EQ(Brief(assigned.GetObjectKey()), W("gear"));
  ASSERT_FALSE(assigned.SetModifiedFlag(false).IsError());
  assigned.GetProperties(properties);
  EXPECT_EQ(properties.GetInt32(g_cModified), 0);
}

TEST_F(ReferenceTest, UpdateFollowsTheNewKey) {
  for (const char* name : {"p", "old"}) Insert(Widget(name));
  Relate("p", "old");
  CQuvObjectReference reference(WidgetKey("old"));
  ASSERT_FALSE(reference.Update(Widget("New"), true).IsError());
  EXPECT_EQ(Brief(reference.GetObjectKey()), W("new"));
  CQuvProperty parents;
  ASSERT_FALSE(reference.GetParentObjects(RelationshipKey("contains"), parents).IsError());
  EXPECT_EQ(Briefs(parents), (Keys{W("p")}));
}

TEST_F(ReferenceTest, LinksAndTheirLists) {
  for (const char* name : {"p", "a", "b"}) Insert(Widget(name));
  CQuvObjectReference parent(WidgetKey("p"));
  CQuvProperty children;
  ASSERT_FALSE(parent.GetChildObjects(RelationshipKey("contains"), children).IsError());
  EXPECT_EQ(children.GetType(), QUV_PROPERTY_TYPE_NULL);
  ASSERT_FALSE(parent.AddChild(WidgetKey("b"), RelationshipKey("contains")).IsError());
  CQuvObjectReference a(WidgetKey("a"));
  ASSERT_FALSE(a.AddParent(WidgetKey("p"), RelationshipKey("contains")).IsError());
  ASSERT_FALSE(parent.GetChildObjects(RelationshipKey("contains"), children).IsError());
  EXPECT_EQ(Briefs(children), (Keys{W("b"), W("a")}));
  ASSERT_FALSE(parent.RemoveChild(WidgetKey("b"), RelationshipKey("contains")).IsError());
  ASSERT_FALSE(parent.GetChildObjects(RelationshipKey("contains"), children).IsError());
  EXPECT_EQ(Briefs(children), (Keys{W("a")}));

  CQuvProperty key;
  db.InsertObject(
      List({CQuvProperty(g_cClassName, g_cCQuvRelationship), CQuvProperty(g_cRelationshipName, CString("Broken")),
            CQuvProperty(g_cChildObjectAttributeName, 1)}),
      key, false, false);
  EXPECT_EQ(Message(parent.GetChildObjects(RelationshipKey("broken"), children)),
            "Relationship is missing \"Parent Object Attribute Name\" attribute.");
  EXPECT_EQ(Message(parent.GetParentObjects(RelationshipKey("broken"), children)),
            "Relationship attribute \"Child Object Attribute Name\" is of unexpected type.");
  CQuvObjectReference missing(WidgetKey("missing"));
  EXPECT_EQ(missing.GetChildObjects(RelationshipKey("contains"), children).GetErrorCode(), QUV_DLL_NOT_FOUND);
}

// The database's in-place walk of a link list sees what a reference copies out, from the object's
// own properties as from its key in any spelling, and tells a missing object by its code alone.
TEST_F(ReferenceTest, LinkListsReadInPlaceMatchTheCopies) {
  for (const char* name : {"p", "q", "c"}) Insert(Widget(name));
  Relate("p", "c");
  Relate("q", "c");
  CQuvProperty stored;
  ASSERT_FALSE(db.GetObjectProperties(WidgetKey("c"), stored).IsError());
  auto visited = [&](const CQuvProperty& holder, const CString& side, CQuvError& error) {
    Keys keys;
    error = db.ForEachRelatedKey(holder, RelationshipKey("contains"), side,
                                 [&](const CQuvProperty& key) { keys.push_back(Brief(key)); });
    return keys;
  };
  CQuvProperty parents, children;
  ASSERT_FALSE(CQuvObjectReference(WidgetKey("c")).GetParentObjects(RelationshipKey("contains"), parents).IsError());
  ASSERT_FALSE(CQuvObjectReference(WidgetKey("p")).GetChildObjects(RelationshipKey("contains"), children).IsError());
  CQuvError error;
  for (const CQuvProperty& holder : {stored, WidgetKey("c"), WidgetKey("C")}) {
    EXPECT_EQ(visited(holder, g_cChildObjectAttributeName, error), Briefs(parents)) << Brief(holder);
    EXPECT_FALSE(error.IsError());
  }
  EXPECT_EQ(visited(WidgetKey("P"), g_cParentObjectAttributeName, error), Briefs(children));
  EXPECT_EQ(visited(WidgetKey("q"), g_cChildObjectAttributeName, error), Keys{}) << "no list, nothing visited";
  EXPECT_FALSE(error.IsError());

  EXPECT_EQ(visited(WidgetKey("missing"), g_cChildObjectAttributeName, error), Keys{});
  EXPECT_EQ(error.GetErrorCode(), QUV_NOT_FOUND);
  EXPECT_FALSE(error.HasErrorMsg());
  // Keys the parts cannot decide get the answers of the built key.
  CQuvProperty noName = List({CQuvProperty(g_cClassName, CString("CTestWidget"))});
  CQuvProperty copied;
  EXPECT_EQ(Message(db.ForEachRelatedKey(noName, RelationshipKey("contains"), g_cChildObjectAttributeName,
                                         [](const CQuvProperty&) {})),
            Message(CQuvObjectReference(noName).GetParentObjects(RelationshipKey("contains"), copied)));
}

// An object asking after its own links gets the links of the object its properties find: its own
// while it is stored under the key they hold, another's or none otherwise.
TEST_F(ReferenceTest, AnObjectAskingAfterItsOwnLinksIsFoundAsItsPropertiesFindIt) {
  InsertTwoParentsOfOneChild();
  CQuvError error;
  auto visited = [&](const CQuvObject& object) { return ParentsHeard(object, error); };
  const Keys parents = {W("p"), W("q")};
  CQuvObject* stored = QuvObjectDatabaseTestAccess::StoredObject(db, WidgetKey("c"));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(visited(*stored), parents);
  CQuvObject loose;
  CQuvProperty properties = Widget("C", {List({WidgetKey("fake")}, "Contained By")});
  ASSERT_FALSE(loose.SetProperties(properties).IsError());
  EXPECT_EQ(visited(loose), parents);
  properties = Widget("nobody");
  ASSERT_FALSE(loose.SetProperties(properties).IsError());
  EXPECT_EQ(visited(loose), Keys{});
  EXPECT_EQ(error.GetErrorCode(), QUV_NOT_FOUND);
  // Changed behind the database's back, the stored object is the one its properties now name.
  properties = Widget("p", {List({WidgetKey("fake")}, "Contained By")});
  ASSERT_FALSE(stored->SetProperties(properties).IsError());
  EXPECT_EQ(visited(*stored), Keys{});
  EXPECT_FALSE(error.IsError());
}

// A stored object keeps what it was told of its own key between its changes; asking again after
// any change, made or refused, still finds the object its properties then name.
TEST_F(ReferenceTest, AnObjectAskingAgainAfterAChangeIsFoundAsItsPropertiesNowFindIt) {
  const Keys parents = {W("p"), W("q")};
  struct Case {
    const char* what;
    std::function<CQuvError(CQuvObject&)> change;
    Keys heard;
    bool refused = false;
  };
  auto merge = [](CQuvProperty properties) {
    return [properties](CQuvObject& object) mutable { return object.MergeProperties(properties); };
  };
  auto mergeTaken = [](CQuvProperty properties) {
    return [properties](CQuvObject& object) mutable { return object.MergeTakenProperties(properties); };
  };
  const Case cases[] = {
      {"a merge of another name", merge(List({CQuvProperty("Colour", CString("red"))})), parents},
      {"a merge of the key's name", merge(List({CQuvProperty("Name", CString("p"))})), {}},
      {"a merge refused for the key's name in another case", merge(List({CQuvProperty("NAME", CString("p"))})),
       parents, true},
      {"a taken merge of the key's name", mergeTaken(List({CQuvProperty("Name", CString("p"))})), {}},
      {"a taken merge of its own mark", mergeTaken(List({CQuvProperty(g_cModified, 1)})), parents},
      {"a link of another side",
       [](CQuvObject& object) { return object.MergeTakenLink("Linked", std::make_unique<CQuvProperty>(WidgetKey("q")), true); },
       parents},
      {"a link, then the key's name",
       [](CQuvObject& object) {
         CQuvError error = object.MergeTakenLink("Linked", std::make_unique<CQuvProperty>(WidgetKey("q")), true);
         CQuvProperty name = List({CQuvProperty("Name", CString("q"))});
         return error.IsError() ? error : object.MergeProperties(name);
       },
       {}},
      {"properties put in place", [](CQuvObject& object) {
         CQuvProperty properties = Widget("q");
         return object.SetProperties(properties);
       }, {}},
      {"its own properties put back", [](CQuvObject& object) {
         CQuvProperty properties;
         CQuvError error = object.GetProperties(properties);
         return error.IsError() ? error : object.SetTakenProperties(properties);
       }, parents},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();  // a fresh database for each case
    InsertTwoParentsOfOneChild();
    CQuvError error;
    auto visited = [&](const CQuvObject& object) { return ParentsHeard(object, error); };
    CQuvObject* stored = QuvObjectDatabaseTestAccess::StoredObject(db, WidgetKey("c"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(visited(*stored), parents);
    EXPECT_EQ(c.change(*stored).IsError(), c.refused);
    EXPECT_EQ(visited(*stored), c.heard);
    EXPECT_FALSE(error.IsError());
  }
}

// An object being stored asks after its links before it is stored: it hears of none, unless its
// properties name another object by then, whose links it then hears of.
TEST_F(ReferenceTest, AnObjectBeingStoredIsFoundAsItsPropertiesFindIt) {
  CQuvProperty askers = ClassRecord("CTestAsker");
  ASSERT_FALSE(db.InsertClass(askers).IsError());
  auto asker = [](const CString& name, std::initializer_list<CQuvProperty> more = {}) {
    CQuvProperty properties = List({CQuvProperty(g_cClassName, CString("CTestAsker")), CQuvProperty("Name", name)});
    for (const CQuvProperty& p : more) properties.AddProperty(p);
    return properties;
  };
  Insert(Widget("p"));
  Insert(asker("a"));
  ASSERT_FALSE(db.RelateObjects(WidgetKey("p"), RelationshipKey("contains"), asker("a")).IsError());
  Insert(asker("b", {CQuvProperty("Asks As", CString("A"))}));
  Insert(asker("c"));
  struct Case {
    const char* name;
    const char* heard;
    DWORD answer;
  } cases[] = {{"a", "", QUV_NOT_FOUND}, {"b", "p;", QUV_SUCCESS}, {"c", "", QUV_NOT_FOUND}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CQuvProperty properties;
    ASSERT_FALSE(db.GetObjectProperties(asker(c.name), properties).IsError());
    EXPECT_EQ(properties.GetString("Heard"), c.heard);
    EXPECT_EQ(properties.GetUint32("Answer"), c.answer);
  }
}

TEST_F(ReferenceTest, Deleting) {
  for (const char* name : {"p", "c"}) Insert(Widget(name));
  Relate("p", "c");
  CQuvObjectReference tree(WidgetKey("p"));
  ASSERT_FALSE(tree.DeleteThisObjectAndChildObjects(RelationshipKey("contains")).IsError());
  EXPECT_EQ(Brief(tree.GetObjectKey()), W("p"));
  EXPECT_FALSE(tree.ObjectExists());
  EXPECT_EQ(tree.GetShortUserDescription(), "Unknown");

  Insert(Widget("alone"));
  CQuvObjectReference alone(WidgetKey("alone"));
  ASSERT_FALSE(alone.DeleteThisObjectOnly().IsError());
  EXPECT_EQ(alone.GetObjectKey().GetType(), QUV_PROPERTY_TYPE_NULL);
}

TEST_F(ReferenceTest, ClassPropertiesAndCleanProperties) {
  Insert(Widget("p"));
  Insert(Widget("c"));
  Relate("p", "c");
  CQuvObjectReference reference(Widget("P"));
  CQuvProperty classProperties, clean;
  ASSERT_FALSE(reference.GetClassProperties(classProperties).IsError());
  EXPECT_EQ(classProperties.GetPropertyPointer(g_cNormal16x16BitmapIndex)->GetType(), QUV_PROPERTY_TYPE_INT32);
  ASSERT_FALSE(reference.GetCleanProperties(clean).IsError());
  EXPECT_EQ(Brief(clean), "[Class=CTestWidget Modified=1 Name=p]");
  EXPECT_EQ(Brief(reference.GetObjectKey()), W("p"));
  EXPECT_EQ(reference.GetDefault16x16ImageIndex(), 0);
}

TEST_F(ReferenceTest, ChildClasses) {
  Insert(Widget("w"));
  CQuvObjectReference widget(WidgetKey("w"));
  CQuvProperty classes;
  EXPECT_EQ(Message(widget.GetChildClasses(RelationshipKey("contains"), classes)),
            "Class missing \"Relationships\" attribute.");
  EXPECT_EQ(Message(widget.GetChildClasses(classes)), "Class missing \"Relationships\" attribute.");

  CQuvProperty containsClasses("Contains");
  containsClasses.SetStringList(CQuvStringList{"CTestWidget", "CTestGadget"});
  CQuvProperty referencesClasses("References");
  referencesClasses.SetStringList(CQuvStringList{"CTestGadget", "CTestNoPicture"});
  CQuvProperty gadgets =
      ClassRecord("CTestGadget", {{"Name"}}, {List({containsClasses, referencesClasses}, g_cRelationships)});
  ASSERT_FALSE(db.InsertClass(gadgets).IsError());
  Insert(List({CQuvProperty(g_cClassName, CString("CTestGadget")), CQuvProperty("Name", CString("g"))}));
  CQuvObjectReference gadget(
      List({CQuvProperty(g_cClassName, CString("CTestGadget")), CQuvProperty("Name", CString("g"))}));
  ASSERT_FALSE(gadget.GetChildClasses(RelationshipKey("contains"), classes).IsError());
  EXPECT_EQ(classes, containsClasses);
  CQuvError error = gadget.GetChildClasses(RelationshipKey("owns"), classes);
  EXPECT_EQ(error.GetErrorCode(), QUV_NOT_FOUND);
  EXPECT_EQ(Message(error), "Class does not support relationships of type \"owns\" .");
  EXPECT_EQ(Message(gadget.GetChildClasses(List({CQuvProperty(g_cClassName, g_cCQuvRelationship)}), classes)),
            "Relationship key missing \"Relationship Name\" attribute.");
  ASSERT_FALSE(gadget.GetChildClasses(classes).IsError());
  EXPECT_EQ(classes.GetStringList(), (CQuvStringList{"CTestWidget", "CTestGadget", "CTestNoPicture"}));
}

TEST_F(ReferenceTest, PropertySheets) {
  Insert(Widget("Gear", {CQuvProperty("Sheet Answer", IDCANCEL)}));
  CQuvObjectReference cancelled(WidgetKey("gear"));
  CQuvError error = cancelled.ShowPropertySheet(false);
  EXPECT_EQ(error.GetErrorCode(), QUV_CANCELLED);
  EXPECT_EQ(Message(error), "User cancelled operation.");
  EXPECT_EQ(Brief(cancelled.GetObjectKey()), "[Class=CTestWidget Name=gear]");

  Insert(Widget("Odd", {CQuvProperty("Sheet Answer", 42)}));
  CQuvObjectReference odd(WidgetKey("odd"));
  EXPECT_EQ(Message(odd.ShowPropertySheet(false)), "Internal error.");

  // Read only and confirmed: the reference holds the object's properties, not yet clean.
  Insert(Widget("Bolt", {List({CQuvProperty("Name", CString("Nut"))}, "Sheet Edit")}));
  CQuvObjectReference bolt(WidgetKey("bolt"));
  ASSERT_FALSE(bolt.ShowPropertySheet(true).IsError());
  EXPECT_EQ(bolt.GetObjectKey().GetString("Name"), "bolt");
  EXPECT_TRUE(db.ObjectExists(WidgetKey("bolt")));
  // Editable and confirmed: the sheet renamed the object and the reference follows it.
  CQuvObjectReference edited(WidgetKey("bolt"));
  ASSERT_FALSE(edited.ShowPropertySheet(false).IsError());
  EXPECT_FALSE(db.ObjectExists(WidgetKey("bolt")));
  EXPECT_TRUE(edited.ObjectExists());
  EXPECT_EQ(Brief(edited.GetObjectKey()), W("nut"));

  CQuvObjectReference missing(WidgetKey("missing"));
  EXPECT_EQ(missing.ShowPropertySheet(false).GetErrorCode(), QUV_DLL_NOT_FOUND);
}

TEST(QuvObjectReference, WithoutADatabase) {
  CQuvObjectReference reference(Widget("a"));
  EXPECT_EQ(Message(reference.Lock()), "Database not open.");
  EXPECT_FALSE(reference.ObjectExists());
  EXPECT_EQ(reference.GetShortUserDescription(), "Unknown");
  EXPECT_EQ(reference.GetDefault16x16ImageIndex(), -1);
  EXPECT_EQ(reference.GetObjectKey(), Widget("a"));
}

}  // namespace
