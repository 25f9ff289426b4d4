// Opening the CE object database: its schema and the objects every workspace starts with.
#include <string>

#include "pwtest/support.h"
#include "zarv_database_fixture.h"

namespace {

// The ETK gallery as Briefs prints it; its empty path belongs to the key.
const char* const kEtkGallery = "[Class=CZarvEtkGallery Path=]";

// What the listener hears while Create inserts and relates the initial objects.
const std::vector<std::string> kCreateEvents = {
    "inserted [Class=CQuvRelationship Relationship Name=contains]",
    "inserted [Class=CQuvRelationship Relationship Name=references]",
    "inserted [Class=CQuvRelationship Relationship Name=dependencies]",
    "inserted [Class=CZarvWorkspace]",
    "inserted [Class=CZarvGallery]",
    "inserted [Class=CZarvEtkGallery Path=]",
    "related [Class=CZarvGallery] contains [Class=CZarvEtkGallery Path=]",
    "inserted [Class=CZarvCePlatforms Path=]",
    "related [Class=CZarvEtkGallery Path=] contains [Class=CZarvCePlatforms Path=]",
    "inserted [Class=CZarvCeModules Project Name=etk]",
    "related [Class=CZarvEtkGallery Path=] contains [Class=CZarvCeModules Project Name=etk]",
    "inserted [Class=CZarvCeComponents Project Name=etk]",
    "related [Class=CZarvEtkGallery Path=] contains [Class=CZarvCeComponents Project Name=etk]",
    "inserted [Class=CZarvEnvironmentVars Project Name=etk]",
    "related [Class=CZarvEtkGallery Path=] contains [Class=CZarvEnvironmentVars Project Name=etk]",
};

// Each test gets a database that is not open yet and calls Create itself. Key builds the lookup
// keys, and Children and State read the result back through them, so that tests can compare plain
// texts.
class CreateTest : public ::testing::Test {
 protected:
  // Key("CZarvEtkGallery", "Path") gives a key with an empty path, which differs from a key with
  // no path: without an attribute only the class name is set.
  CQuvProperty Key(const char* className, const char* attribute = nullptr, const char* value = "") {
    CQuvProperty key = List({Text(g_cClassName, className)});
    if (attribute) key.AddProperty(Text(attribute, value));
    return key;
  }
  // The list is read from the object's own properties. Passing "Contained By" follows the
  // relationship the other way, from a child to its parents.
  std::vector<std::string> Children(const CQuvProperty& key, const char* list = "Contains") {
    CQuvProperty properties, children;
    db.GetObjectProperties(key, properties);
    properties.GetProperty(list, children);
    return Briefs(children);
  }
  // The state Create leaves: every initial object with its properties, and the class count.
  std::vector<std::string> State() {
    std::vector<std::string> state;
    for (const CZarvKey* key : {&g_cWorkspaceKey, &g_cGalleryKey, &g_cCeCePlatformsKey, &g_cCeCeModulesKey,
                                &g_cCeCeComponentsKey, &g_cCeEnvironmentVarsKey}) {
      CQuvProperty properties;
      db.GetObjectProperties(*key, properties);
      state.push_back(Brief(properties));
    }
    CQuvProperty etk;
    db.GetObjectProperties(Key("CZarvEtkGallery", "Path"), etk);
    state.push_back(Brief(etk));
    CQuvProperty classes;
    db.SelectObjects(List({Text(g_cClassName, "CQuvClass")}), classes, false);
    CQuvProperty relationships;
    db.SelectObjects(List({Text(g_cClassName, "CQuvRelationship")}), relationships, false);
    // The count shows whether a repeated Create started over: relationships added to those of an
    // earlier Create would raise it, which the objects read by key above would not show.
    state.push_back("relationships " + std::to_string(relationships.GetCount()));
    return state;
  }

  // The listener is declared before the database, so it is destroyed after it: Create is given a
  // pointer to it, which must stay valid while the database lives.
  ZarvRecordingListener listener;
  CZarvObjectDatabase db;
};

TEST_F(CreateTest, InsertsAndRelatesTheInitialObjectsInOrder) {
  CQuvError error = db.Create(ApplicationParameters(), &listener);
  ASSERT_FALSE(error.IsError()) << Message(error);
  // The whole list is compared, so an extra event or another order fails too. Each object is
  // inserted before it is related, and the relationships come before everything else.
  EXPECT_EQ(listener.Take(), kCreateEvents);

  EXPECT_EQ(Children(g_cGalleryKey), std::vector<std::string>{kEtkGallery});
  EXPECT_EQ(Children(Key("CZarvEtkGallery", "Path")),
            (std::vector<std::string>{"[Class=CZarvCePlatforms Path=]", "[Class=CZarvCeModules Project Name=etk]",
                                      "[Class=CZarvCeComponents Project Name=etk]",
                                      "[Class=CZarvEnvironmentVars Project Name=etk]"}));
  // Relating writes both ends: the gallery lists the modules, and the modules list the gallery.
  EXPECT_EQ(Children(g_cCeCeModulesKey, "Contained By"), std::vector<std::string>{kEtkGallery});

  // "Modified" as the relating and the collections' own rules leave it.
  struct Case {
    CQuvProperty key;
    const char* properties;
  };
  // The two galleries are marked modified because something was related under them; the children
  // are not marked by it. Modules and components show no "Modified" at all, while platforms and
  // variables show 0. The project name reads "ETK" here, though the events print the key with
  // "etk".
  const Case cases[] = {
      {g_cWorkspaceKey, "[Class=CZarvWorkspace Modified=0 Path= Represents File=1]"},
      {g_cGalleryKey, "[Class=CZarvGallery Contains=[[Class=CZarvEtkGallery Path=]] Modified=1]"},
      {g_cCeCePlatformsKey, "[Class=CZarvCePlatforms Contained By=[[Class=CZarvEtkGallery Path=]] Modified=0 Path=]"},
      {g_cCeCeModulesKey, "[Class=CZarvCeModules Contained By=[[Class=CZarvEtkGallery Path=]] Project Name=ETK]"},
      {g_cCeCeComponentsKey, "[Class=CZarvCeComponents Contained By=[[Class=CZarvEtkGallery Path=]] Project Name=ETK]"},
      {g_cCeEnvironmentVarsKey,
       "[Class=CZarvEnvironmentVars Contained By=[[Class=CZarvEtkGallery Path=]] Modified=0 Project Name=ETK]"},
  };
  for (const Case& c : cases) {
    CQuvProperty properties;
    ASSERT_FALSE(db.GetObjectProperties(c.key, properties).IsError()) << c.properties;
    EXPECT_EQ(Brief(properties), c.properties);
  }
  CQuvProperty etk;
  ASSERT_FALSE(db.GetObjectProperties(Key("CZarvEtkGallery", "Path"), etk).IsError());
  EXPECT_EQ(etk.GetInt32(g_cModified), 1);
  EXPECT_EQ(etk.GetPropertyPointer("Contains")->GetCount(), 4u);
}

TEST_F(CreateTest, EveryClassIsBoundWithItsPictures) {
  ASSERT_FALSE(db.Create(ApplicationParameters(), &listener).IsError());
  CQuvProperty classes;
  ASSERT_FALSE(db.SelectObjects(List({Text(g_cClassName, "CQuvClass")}), classes, false).IsError());
  CImageList* images = nullptr;
  ASSERT_FALSE(db.Get16x16ImageList(images).IsError());
  // The default picture, two built-in classes and 29 schema classes with three pictures each.
  EXPECT_EQ(images->GetImageCount(), 1 + 3 * 31);
  CQuvProperty record;
  ASSERT_FALSE(db.GetObjectClassProperties(Key("CZarvDirectory"), record).IsError());
  // There are 94 pictures with indexes 0 to 93, and this one must be 93. That holds only while
  // CZarvDirectory is the last class bound and its selected picture the last of its three; a class
  // added after it changes the expectation.
  EXPECT_EQ(record.GetInt32(g_cSelected16x16BitmapIndex), images->GetImageCount() - 1);
  // The default index would mean that the class has no picture of its own.
  EXPECT_NE(record.GetInt32(g_cNormal16x16BitmapIndex), db.GetDefault16x16ImageIndex());
}

TEST_F(CreateTest, SecondCreateStartsAfresh) {
  ASSERT_FALSE(db.Create(ApplicationParameters(), &listener).IsError());
  const std::vector<std::string> first = State();
  // Something the second Create must discard.
  CQuvObjectReference project;
  ASSERT_FALSE(
      project.Create(List({Text(g_cClassName, "CZarvProject"), Text(g_cProjectName, "P")}), false, false).IsError());
  // Create leaves this flag at 1, so clearing it makes State differ from the first one unless the
  // second Create really rebuilds the gallery.
  ASSERT_FALSE(db.SetObjectModifiedFlag(g_cGalleryKey, false).IsError());
  // Drops the events of the first Create and of the changes above, so that the next Take holds
  // those of the second Create alone.
  listener.Take();

  CQuvError error = db.Create(ApplicationParameters(), &listener);
  ASSERT_FALSE(error.IsError()) << Message(error);
  EXPECT_EQ(listener.Take(), kCreateEvents);
  EXPECT_EQ(State(), first);
  EXPECT_FALSE(project.ObjectExists());
}

TEST_F(CreateTest, MissingSheetParameterFailsBeforeAnythingIsAdded) {
  CQuvProperty parameters = ApplicationParameters();
  parameters.RemoveProperty(g_cRelationshipPropertySheetClassName);
  CQuvError error = db.Create(parameters, &listener);
  EXPECT_EQ(error.GetErrorCode(), 7u);
  EXPECT_EQ(Message(error), "Internal error.");
  // No event at all means that the parameter is checked before even the relationships are
  // inserted.
  EXPECT_TRUE(listener.Take().empty());
  EXPECT_FALSE(db.ObjectExists(g_cWorkspaceKey));
  CQuvProperty record;
  // The schema is not left half loaded either: a class lookup reports the database as not open.
  EXPECT_EQ(Message(db.GetObjectClassProperties(Key("CZarvProject"), record)), "Database not open.");
}

TEST_F(CreateTest, AnUnboundSheetClassStopsAtTheRelationshipClass) {
  CQuvProperty parameters = ApplicationParameters();
  // The parameters already hold a sheet class under this name, so the new text has to take its
  // place for the error below to name it.
  parameters.AddProperty(Text(g_cRelationshipPropertySheetClassName, "CZarvNoSuchPropertySheet"));
  CQuvError error = db.Create(parameters, &listener);
  EXPECT_EQ(error.GetErrorCode(), 1017u);
  // The sheet class is found through the decorated name of its static CreateInstance function,
  // built around the class name from the parameters.
  EXPECT_NE(Message(error).find("?CreateInstance@CZarvNoSuchPropertySheet@@SAPAV1@XZ"), std::string::npos)
      << Message(error);
  EXPECT_FALSE(db.ObjectExists(g_cWorkspaceKey));
}

// A copy of the database as opened is the database as opened, and stays so under the work that
// the CE objects' propagation does: an entry related under a file marks it, a cleared entry marks
// it again, an unrelated collection is left alone.
TEST(ZarvDatabaseCopy, ACopyIsTheDatabaseAsOpened) {
  pwtest::TempDir dir{"zarvobjects"};
  int dumps = 0;
  // Each dump goes to a file with its own number, and the saved texts are compared whole, so any
  // difference between two databases shows up.
  auto dump = [&](CQuvObjectDatabase& db) {
    const auto path = dir.path() / (std::to_string(++dumps) + ".txt");
    CQuvError error = db.Save(path.string(), false);
    EXPECT_FALSE(error.IsError()) << Message(error);
    return pwtest::readFile(path);
  };
  // Through the process database, as the tools reach it.
  auto work = [] {
    CQuvObjectReference file, entry;
    ASSERT_FALSE(file.Create(List({Text(g_cClassName, "CZarvBibFile"), Text(g_cPath, "C:\\P\\a.bib")}), true, false)
                     .IsError());
    // The file is cleared first, so that the mark it gets from AddChild is a new one.
    ASSERT_FALSE(file.SetModifiedFlag(false).IsError());
    ASSERT_FALSE(entry
                     .Create(List({Text(g_cClassName, "CZarvBibFileFile"), Text(g_cSourcePath, "nk.exe"),
                                   Text(g_cSourceFile, "C:\\P\\a.bib")}),
                             true, false)
                     .IsError());
    ASSERT_FALSE(file.AddChild(entry.GetObjectKey(), g_cContainsRelationshipKey).IsError());
    ASSERT_FALSE(file.SetModifiedFlag(false).IsError());
    // This must come after the file has been cleared: clearing the entry marks the file again, and
    // in the opposite order that mark would be wiped out before the dump.
    ASSERT_FALSE(entry.SetModifiedFlag(false).IsError());
    ASSERT_FALSE(CQuvObjectReference(g_cCeCeModulesKey).SetModifiedFlag(true).IsError());
  };
  std::string opened, worked;
  {
    CZarvObjectDatabase db;
    ASSERT_FALSE(db.Create(ApplicationParameters(), nullptr).IsError());
    opened = dump(db);
    work();
    worked = dump(db);
  }
  // If the work left no trace in the dump, the comparisons with worked below would prove nothing.
  ASSERT_NE(worked, opened);
  CZarvObjectDatabase pattern;
  ASSERT_FALSE(pattern.Create(ApplicationParameters(), nullptr).IsError());
  // The second copy is taken after the first was changed and destroyed, so it also shows that work
  // on a copy does not reach the pattern.
  for (int round = 0; round < 2; ++round) {
    CZarvObjectDatabase copy;
    ASSERT_FALSE(copy.CreateCopyOf(pattern, nullptr).IsError());
    EXPECT_EQ(dump(copy), opened) << round;
    // The work names no database. It has to land in the copy although the pattern is open as well,
    // which the last check confirms from the other side.
    work();
    EXPECT_EQ(dump(copy), worked) << round;
  }
  EXPECT_EQ(dump(pattern), opened);
}

}  // namespace
