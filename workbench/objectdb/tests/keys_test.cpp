// Object keys and clean properties.
#include "database_fixture.h"
#include "plat/text.h"

namespace {

// Adds two classes with two key attributes each, so that the tests can vary one part of a key
// while the other stays the same.
class KeysTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // Environment variables are keyed by name and project, the gadgets by a case-sensitive name
    // and a number.
    CQuvProperty variables = ClassRecord("CTestNoPicture", {{"Name"}, {"Project Name"}});
    ASSERT_FALSE(db.InsertClass(variables).IsError());
    // The flag after "Name" turns off folding for that attribute alone; "Slot" has none, but as a
    // number it would not be folded anyway.
    CQuvProperty gadgets = ClassRecord("CTestGadget", {{"Name", true}, {"Slot"}});
    ASSERT_FALSE(db.InsertClass(gadgets).IsError());
  }
};

// Adds the class to the given children, so a case need only list its own attributes. The class
// name is taken as written, which lets a case pass an unknown or misspelled one.
CQuvProperty Of(const char* className, std::initializer_list<CQuvProperty> children) {
  CQuvProperty p = List(children);
  p.AddProperty(CQuvProperty(g_cClassName, CString(className)));
  return p;
}

TEST_F(KeysTest, Derivation) {
  // Each case gives properties and one expected text. Where derivation succeeds, that is the key
  // in brief; where it fails, it is the error message, so a wrong outcome of either kind shows up
  // in one comparison.
  struct Case {
    const char* what;
    CQuvProperty properties;
    std::string key;  // in brief, or the error's message
  } cases[] = {
      {"lower-cased, other attributes left out",
       Of("CTestNoPicture", {CQuvProperty("Name", CString("Path")), CQuvProperty("Project Name", CString("MyProj")),
                             CQuvProperty("Value", CString("x"))}),
       "[Class=CTestNoPicture Name=path Project Name=myproj]"},
      {"attribute named in another case keeps the given name",
       Of("CTestNoPicture", {CQuvProperty("name", CString("PATH")), CQuvProperty("project name", CString("P"))}),
       "[Class=CTestNoPicture name=path project name=p]"},
      {"a key derives to itself",
       Of("CTestNoPicture", {CQuvProperty("Name", CString("path")), CQuvProperty("Project Name", CString("myproj"))}),
       "[Class=CTestNoPicture Name=path Project Name=myproj]"},
      {"case-sensitive String, other types unchanged",
       Of("CTestGadget", {CQuvProperty("Name", CString("MiXed")), CQuvProperty("Slot", 7u)}),
       "[Class=CTestGadget Name=MiXed Slot=7u]"},
      {"a missing attribute is named", Of("CTestNoPicture", {CQuvProperty("Name", CString("a"))}),
       "Object of class \"CTestNoPicture\" must include a \"Project Name\" attribute."},
      {"no class", List({CQuvProperty("Name", CString("a"))}),
       "Object properties and keys must have a \"Class\" attribute."},
      {"class names keep their case", Of("ctestnopicture", {CQuvProperty("Name", CString("a"))}), "Class not found."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CQuvProperty key;
    CQuvError error = db.ObjectKeyFromObjectProperties(c.properties, key);
    EXPECT_EQ(error.IsError() ? Message(error) : Brief(key), c.key);
    // The validity check has to accept exactly the properties from which a key can be derived.
    EXPECT_EQ(db.ObjectKeyIsValid(c.properties).IsError(), error.IsError());
    CQuvProperty clean;
    db.CleanObjectKey(c.properties, clean);
    // Cleaning a key is the same derivation, but its output is compared only when there is a key
    // to expect.
    if (!error.IsError()) {
      EXPECT_EQ(clean, key);
    }
  }
}

// The flag counts by type as well as by value: an unsigned 1 and the string "1" leave the name
// folded to "mixed", while -1 keeps "MiXeD".
TEST_F(KeysTest, OnlyANonZeroInt32MakesAnAttributeCaseSensitive) {
  struct Case {
    CQuvProperty flag;
    const char* name;
  } cases[] = {{CQuvProperty(g_cIsCaseSensitive, 1u), "mixed"},
               {CQuvProperty(g_cIsCaseSensitive, 0), "mixed"},
               {CQuvProperty(g_cIsCaseSensitive, CString("1")), "mixed"},
               {CQuvProperty(g_cIsCaseSensitive, -1), "MiXeD"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Brief(c.flag));
    // A database for each case, because each defines the same class with a different flag.
    CQuvObjectDatabase own;
    ASSERT_FALSE(own.Create(DatabaseParameters(), nullptr).IsError());
    CQuvProperty entry = List({CQuvProperty(g_cAttributeName, CString("Name")), c.flag});
    CQuvProperty record = ClassRecord("CTestWidget", {}, {CQuvProperty(g_cKeyAttributes, entry)});
    ASSERT_FALSE(own.InsertClass(record).IsError());
    CQuvProperty key;
    ASSERT_FALSE(own.CleanObjectKey(Widget("MiXeD"), key).IsError());
    EXPECT_EQ(key.GetString("Name"), c.name);
  }
}

TEST_F(KeysTest, KeyAttributeEntryWithoutAName) {
  // The attribute's name is the number 5 where a string is needed. The class record is still
  // accepted; the error comes only when a key of that class is derived.
  CQuvProperty entry = List({CQuvProperty(g_cAttributeName, 5)});
  CQuvProperty record = ClassRecord("CTestNullObject", {}, {CQuvProperty(g_cKeyAttributes, entry)});
  ASSERT_FALSE(db.InsertClass(record).IsError());
  CQuvProperty key;
  CQuvError error = db.CleanObjectKey(Of("CTestNullObject", {CQuvProperty("Name", CString("a"))}), key);
  EXPECT_EQ(error.GetErrorCode(), QUV_FAILURE);
  EXPECT_EQ(Message(error), "Internal error.");
}

TEST_F(KeysTest, SameKeyIsADuplicate) {
  CQuvProperty key;
  ASSERT_FALSE(db.InsertObject(Widget("Path"), key, false, false).IsError());
  // "PATH" and "Path" both fold to "path", so the second insertion is refused with code 8, and key
  // still reads as the stored object's key.
  CQuvError error = db.InsertObject(Widget("PATH"), key, false, false);
  EXPECT_EQ(error.GetErrorCode(), 8u);
  EXPECT_EQ(Brief(key), "[Class=CTestWidget Name=path]");
}

TEST_F(KeysTest, Comparing) {
  CQuvProperty a =
      Of("CTestNoPicture", {CQuvProperty("Name", CString("Path")), CQuvProperty("Project Name", CString("P"))});
  // Spells the attribute names and values differently and carries an extra Value; none of this is
  // part of the comparison, so it equals the first key.
  CQuvProperty b =
      Of("CTestNoPicture", {CQuvProperty("name", CString("PATH")), CQuvProperty("project name", CString("p")),
                            CQuvProperty("Value", CString("other"))});
  CQuvProperty c =
      Of("CTestNoPicture", {CQuvProperty("Name", CString("Path")), CQuvProperty("Project Name", CString("Q"))});
  // The answer comes as a code: QUV_ANSWER_YES for equal keys, QUV_SKIPPED for different ones.
  EXPECT_EQ(QuvCompareObjectKeys(a, b).GetErrorCode(), QUV_ANSWER_YES);
  EXPECT_EQ(QuvCompareObjectKeys(a, c).GetErrorCode(), QUV_SKIPPED);
  // An unknown class is an error of its own and not merely a difference.
  CQuvError error = QuvCompareObjectKeys(a, Of("CUnknown", {}));
  EXPECT_EQ(error.GetErrorCode(), QUV_DLL_NOT_FOUND);
  EXPECT_EQ(Message(error), "Class not found.");
  CQuvProperty clean;
  ASSERT_FALSE(QuvCleanObjectKey(a, clean).IsError());
  EXPECT_EQ(QuvCompareCleanObjectKeys(clean, WidgetKey("path")).GetErrorCode(), QUV_SKIPPED);
  // The comparison of clean keys takes both as they are: the extra x makes them differ, whereas
  // the comparison above ignored an extra Value. Callers have to clean their keys first.
  EXPECT_EQ(QuvCompareCleanObjectKeys(WidgetKey("a"), Widget("a", {CQuvProperty("x", 1)})).GetErrorCode(), QUV_SKIPPED);
  EXPECT_EQ(QuvCompareCleanObjectKeys(WidgetKey("a"), WidgetKey("a")).GetErrorCode(), QUV_ANSWER_YES);
}

// An object is found by a key exactly when the two clean keys are equal, whichever way the key
// is spelled and whatever else it carries.
TEST_F(KeysTest, ObjectsAreFoundByTheirKeyInAnySpelling) {
  // A list serving as the Slot part, to show that such a part is compared by its children: x=1
  // matches x=1 but not x=2.
  const CQuvProperty slotList = List({CQuvProperty("x", 1)}, "Slot");
  // stored is inserted, key is used for the lookup, and found says whether the two name the same
  // object.
  struct Case {
    const char* what;
    CQuvProperty stored;
    CQuvProperty key;
    bool found;
  } cases[] = {
      {"folded values, attribute names in another case",
       Of("CTestNoPicture", {CQuvProperty("Name", CString("Path")), CQuvProperty("Project Name", CString("MyProj"))}),
       Of("CTestNoPicture", {CQuvProperty("name", CString("PATH")), CQuvProperty("project name", CString("myproj")),
                             CQuvProperty("Value", CString("x"))}),
       true},
      {"one part differs",
       Of("CTestNoPicture", {CQuvProperty("Name", CString("Path")), CQuvProperty("Project Name", CString("MyProj"))}),
       Of("CTestNoPicture", {CQuvProperty("Name", CString("Path")), CQuvProperty("Project Name", CString("Other"))}),
       false},
      {"a case-sensitive name in its own case",
       Of("CTestGadget", {CQuvProperty("Name", CString("MiXed")), CQuvProperty("Slot", 7u)}),
       Of("CTestGadget", {CQuvProperty("NAME", CString("MiXed")), CQuvProperty("slot", 7u)}), true},
      {"a case-sensitive name in another case",
       Of("CTestGadget", {CQuvProperty("Name", CString("MiXed")), CQuvProperty("Slot", 7u)}),
       Of("CTestGadget", {CQuvProperty("Name", CString("mixed")), CQuvProperty("Slot", 7u)}), false},
      {"a part of another type", Of("CTestGadget", {CQuvProperty("Name", CString("n")), CQuvProperty("Slot", 7u)}),
       Of("CTestGadget", {CQuvProperty("Name", CString("n")), CQuvProperty("Slot", 7)}), false},
      {"a list as a part", Of("CTestGadget", {CQuvProperty("Name", CString("l")), slotList}),
       Of("CTestGadget", {CQuvProperty("Name", CString("l")), slotList}), true},
      {"a list as a part, another list", Of("CTestGadget", {CQuvProperty("Name", CString("l")), slotList}),
       Of("CTestGadget", {CQuvProperty("Name", CString("l")), List({CQuvProperty("x", 2)}, "Slot")}), false},
      {"an attribute named twice", Of("CTestWidget", {CQuvProperty("Name", CString("Twice"))}),
       Of("CTestWidget", {CQuvProperty("name", CString("TWICE"))}), true},
      {"a key of another class", Of("CTestNoPicture", {CQuvProperty("Name", CString("a")),
                                                       CQuvProperty("Project Name", CString("b"))}),
       Of("CTestGadget", {CQuvProperty("Name", CString("a")), CQuvProperty("Slot", 7u)}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh database for each case, so an object stored by one case cannot be found by the next.
    CQuvObjectDatabase own;
    ASSERT_FALSE(own.Create(DatabaseParameters(), nullptr).IsError());
    for (const char* name : {"CTestNoPicture", "CTestGadget"}) {
      // Wrapping one side in a CString makes this compare the text; two plain char pointers would
      // compare addresses.
      CQuvProperty record = name == CString("CTestGadget") ? ClassRecord(name, {{"Name", true}, {"Slot"}})
                                                           : ClassRecord(name, {{"Name"}, {"Project Name"}});
      ASSERT_FALSE(own.InsertClass(record).IsError());
    }
    // Both key attributes name one attribute: the key holds it once.
    CQuvProperty twice = ClassRecord("CTestWidget", {{"Name"}, {"NAME"}});
    ASSERT_FALSE(own.InsertClass(twice).IsError());
    CQuvProperty storedKey, lookedUp, cleanKey, properties;
    ASSERT_FALSE(own.InsertObject(c.stored, storedKey, false, false).IsError());
    ASSERT_FALSE(own.CleanObjectKey(c.key, lookedUp).IsError());
    // Equality of the clean keys and the result of a lookup are checked against the same value, so
    // the two cannot drift apart unnoticed. For example, Slot 7u against 7 is unequal by type, and
    // the lookup has to fail as well.
    EXPECT_EQ(lookedUp == storedKey, c.found);
    EXPECT_EQ(own.ObjectExists(c.key), c.found);
    // Fails for an object that is not there; for one that is, it sets the flag that is read back
    // as 1 below.
    EXPECT_EQ(own.SetObjectModifiedFlag(c.key, true).IsError(), !c.found);
    CQuvError read = own.GetObjectProperties(c.key, properties, cleanKey);
    EXPECT_EQ(read.IsError(), !c.found);
    if (c.found) {
      // The lookup also hands back the clean key, equal to the one returned at insertion whatever
      // spelling was asked for.
      EXPECT_EQ(cleanKey, storedKey);
      EXPECT_EQ(properties.GetInt32(g_cModified), 1);
    } else {
      EXPECT_EQ(read.GetErrorCode(), QUV_DLL_NOT_FOUND);
      // The message quotes the key as the caller gave it, extra attributes included, and not its
      // cleaned form.
      EXPECT_EQ(Message(read), "Object \"" + c.key.ToXml(0) + "\" was not found.");
    }
  }
}

TEST_F(KeysTest, AKeyHandedOutFindsItsObjectOnlyWhileItStands) {
  CQuvProperty key;
  ASSERT_FALSE(db.InsertObject(Widget("First", {CQuvProperty("Size", 1)}), key, false, false).IsError());
  // Kept through the whole test, so it outlives the object it came from and is looked up again
  // after each change.
  const CQuvProperty copy = key;
  CQuvProperty properties, cleanKey;
  ASSERT_FALSE(db.GetObjectProperties(copy, properties, cleanKey).IsError());
  EXPECT_TRUE(cleanKey.IsIdentical(key));
  EXPECT_EQ(properties.GetInt32("Size"), 1);
  // A copy its holder changed is a key of its own.
  CQuvProperty changed = key;
  // Replaces the name in a key that came from the database. The lookup has to go by the new
  // content, and no object is named "second".
  changed.AddProperty(CQuvProperty("Name", CString("second")));
  EXPECT_FALSE(db.ObjectExists(changed));
  {
    // In another database the key names that database's object, if any.
    CQuvObjectDatabase own;
    ASSERT_FALSE(own.Create(DatabaseParameters(), nullptr).IsError());
    CQuvProperty widgets = ClassRecord("CTestWidget");
    ASSERT_FALSE(own.InsertClass(widgets).IsError());
    // The class exists here but the object does not, so a key from the other database must not
    // lead back to that database's object.
    EXPECT_FALSE(own.ObjectExists(key));
    CQuvProperty ownKey;
    // Size 5 tells this object apart from the one of the same name in db, which has Size 1.
    ASSERT_FALSE(own.InsertObject(Widget("first", {CQuvProperty("Size", 5)}), ownKey, false, false).IsError());
    ASSERT_FALSE(own.GetObjectProperties(key, properties).IsError());
    EXPECT_EQ(properties.GetInt32("Size"), 5);
  }
  // Gone, the object is not found by the key; stored again, the new one is.
  ASSERT_FALSE(db.DeleteThisObjectOnly(key).IsError());
  EXPECT_FALSE(db.ObjectExists(copy));
  CQuvProperty again;
  ASSERT_FALSE(db.InsertObject(Widget("FIRST", {CQuvProperty("Size", 2)}), again, false, false).IsError());
  // The old copy now finds the new object, recognised by Size 2, because the folded name is the
  // same.
  ASSERT_FALSE(db.GetObjectProperties(copy, properties).IsError());
  EXPECT_EQ(properties.GetInt32("Size"), 2);
  // Moved to a new key, it is found by that one only.
  CQuvProperty moved;
  // Moving the object leaves nothing under "first", so both earlier keys have to fail although
  // neither was changed.
  ASSERT_FALSE(db.UpdateObject(again, Widget("Third"), moved, true).IsError());
  EXPECT_FALSE(db.ObjectExists(copy));
  EXPECT_FALSE(db.ObjectExists(again));
  EXPECT_TRUE(db.ObjectExists(moved));
}

// Guards against keys sharing storage for equal text in a way that would let a change to one show
// in another.
TEST_F(KeysTest, KeysOfTheSameFoldedTextStayApart) {
  // Objects one after another of one folded part and another: each key holds its own parts, and
  // a change to one key's part (through a pointer that may be written through) reaches no other.
  const CString path = "W:\\Platform\\Files\\A Long Name That Is Not Kept Within.REG";
  // Neighbouring cases share a part: the first two the name, the second and third the project. The
  // fourth returns to the long name after another came between, and the last name is only the
  // beginning of the long one.
  struct Case {
    CString name, project;
  } cases[] = {{path, "One"}, {path, "Two"}, {"Other", "Two"}, {path, "Three"}, {"W:\\PLATFORM", "One"}};
  std::vector<CQuvProperty> keys;
  for (const Case& c : cases) {
    CQuvProperty key;
    const CQuvProperty properties =
        Of("CTestNoPicture", {CQuvProperty("Name", c.name), CQuvProperty("Project Name", c.project)});
    ASSERT_FALSE(db.InsertObject(properties, key, false, false).IsError());
    // The key holds the folded text, while the object's own properties keep the original, as the
    // loop below checks.
    EXPECT_EQ(key.GetString("Name"), plat::lowerAscii(c.name));
    EXPECT_EQ(key.GetString("Project Name"), plat::lowerAscii(c.project));
    keys.push_back(key);
  }
  CQuvProperty changed = keys[0];
  // Writes through the pointer into a copy of the first key. That copy now names no object, and
  // the loop that follows shows that keys[0] and the others still hold their own text.
  changed.GetPropertyPointer(CString("Name"))->SetString("elsewhere");
  EXPECT_FALSE(db.ObjectExists(changed));
  for (std::size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(keys[i].GetString("Name"), plat::lowerAscii(cases[i].name));
    CQuvProperty properties, cleanKey;
    ASSERT_FALSE(db.GetObjectProperties(keys[i], properties, cleanKey).IsError());
    EXPECT_EQ(cleanKey, keys[i]);
    // Comes back in the case it was inserted with, so folding affected the key alone.
    EXPECT_EQ(properties.GetString("Name"), cases[i].name);
    EXPECT_EQ(properties.GetString("Project Name"), cases[i].project);
  }
  // The text in another spelling finds the same objects.
  const CQuvProperty upper = Of("CTestNoPicture", {CQuvProperty("Name", CString(plat::upperAscii(path))),
                                                  CQuvProperty("Project Name", CString("THREE"))});
  CQuvProperty found;
  ASSERT_FALSE(db.CleanObjectKey(upper, found).IsError());
  // Fully upper-cased, the long name with project "THREE" folds to the key of the fourth case.
  EXPECT_EQ(found, keys[3]);
  EXPECT_TRUE(found.IsIdentical(keys[3]));
}

TEST_F(KeysTest, CleanPropertiesLoseNameAndLinks) {
  // One list for each direction of a link: "Contains" on the parent's side and "Referenced By" on
  // that of the referenced object. Both are dropped, while an ordinary attribute such as Size
  // stays.
  CQuvProperty links = List({WidgetKey("b")}, "Contains");
  CQuvProperty properties = Widget("a", {links, List({WidgetKey("c")}, "Referenced By"), CQuvProperty("Size", 3)});
  properties.SetName("Named");
  CQuvProperty clean;
  ASSERT_FALSE(db.CleanObjectProperties(properties, clean).IsError());
  EXPECT_EQ(Brief(clean), "[Class=CTestWidget Name=a Size=3]");
  // A class that is not a string yields an empty name, not "3".
  EXPECT_EQ(QuvClassNameFromProperties(List({CQuvProperty(g_cClassName, 3)})), "");
  // A property that is not a list is itself looked at, and its name is matched without regard to
  // case.
  EXPECT_EQ(QuvClassNameFromProperties(CQuvProperty("class", CString("C"))), "C");
}

TEST(QuvObjectKeys, ClosedDatabase) {
  // Create is not called, so the database stays closed.
  CQuvObjectDatabase db;
  CQuvProperty out;
  EXPECT_EQ(Message(db.CleanObjectProperties(Widget("a"), out)), "Database not open.");
  EXPECT_EQ(Message(db.CleanObjectKey(Widget("a"), out)), "Database not open.");
  // This call can only answer yes or no, so a closed database reads as "not there" and gives no
  // error.
  EXPECT_FALSE(db.ObjectExists(Widget("a")));
}

}  // namespace
