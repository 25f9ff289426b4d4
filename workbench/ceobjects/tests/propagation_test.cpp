// Change propagation: what a change of an entry or of a project's module and component lists marks
// modified, and what it leaves alone.
#include <memory>
#include <string>
#include <thread>

#include "zarv_database_fixture.h"
#include "zarv_exports.h"
#include "zarvobjects/ZarvObjects.h"

namespace {

CQuvProperty Object(const char* className, std::initializer_list<CQuvProperty> more) {
  CQuvProperty properties = List(more);
  properties.AddProperty(Text(g_cClassName, className));
  return properties;
}

// A small tree as the tools build it: a .BIB file with an entry, a .REG file with a key and a
// value, a project's batch file with a variable, and its CESYSGEN.BAT.
class PropagationTest : public ZarvDatabaseTest {
 public:
  void SetUp() override {
    ZarvDatabaseTest::SetUp();
    bibFile = Insert(Object("CZarvBibFile", {Text(g_cPath, "C:\\P\\project.bib")}));
    bibEntry = Insert(Object("CZarvBibFileFile", {Text(g_cSourcePath, "$(_FLATRELEASEDIR)\\nk.exe"),
                                                  Text(g_cSourceFile, "C:\\P\\project.bib")}));
    regFile = Insert(Object("CZarvRegFile", {Text(g_cPath, "C:\\P\\project.reg")}));
    regKey = Insert(Object("CZarvRegFileKey",
                           {Text(g_cPath, "HKEY_LOCAL_MACHINE\\Drivers"), Text(g_cSourceFile, "C:\\P\\project.reg")}));
    regValue = Insert(
        Object("CZarvRegFileValue", {Text(g_cPath, "HKEY_LOCAL_MACHINE\\Drivers"), Text(g_cValueName, "Dll"),
                                     Text(g_cSourceFile, "C:\\P\\project.reg"), Text(g_cValueData, "\"a.dll\"")}));
    batchFile = Insert(Object("CZarvProjectbatFile", {Text(g_cProjectName, "P")}));
    variable = Insert(Object("CZarvEnvironmentVar", {Text(g_cName, "IMGNODEBUGGER"), Text(g_cProjectName, "P")}));
    cesysgen = Insert(Object("CZarvCesysgenbatFile", {Text(g_cProjectName, "P")}));
    Relate(bibFile, bibEntry);
    Relate(regFile, regKey);
    Relate(regKey, regValue);
    Relate(batchFile, variable);
    // Entries first: clearing an entry's own flag marks its containers.
    for (const CQuvProperty* key : {&regValue, &regKey, &bibEntry, &variable, &regFile, &bibFile, &batchFile})
      ClearModified(*key);
    listener.Take();
  }

  // Updates the object with its stored properties and the changes.
  CQuvError Update(const CQuvProperty& key, const CQuvProperty& changes, bool merge = true) {
    CQuvProperty properties = Stored(key), newKey;
    for (unsigned i = 0; i < changes.GetCount(); ++i) properties.AddProperty(changes.GetProperty(i));
    return db.UpdateObject(key, properties, newKey, merge);
  }

  CQuvProperty bibFile, bibEntry, regFile, regKey, regValue, batchFile, variable, cesysgen;
};

TEST_F(PropagationTest, AChangedEntryMarksWhatContainsIt) {
  struct Case {
    const char* what;
    std::function<void(PropagationTest&)> change;
    std::vector<std::string> modified;  // Modified of bib file, reg file, reg key, batch file
  };
  const Case cases[] = {
      {"updating a .BIB entry",
       [](PropagationTest& t) { t.Update(t.bibEntry, List({Text(g_cTarget, "nk.exe")})); },
       {"1", "0", "0", "0"}},
      {"updating a .REG value marks its key and, through the key, its file",
       [](PropagationTest& t) { t.Update(t.regValue, List({Text(g_cValueData, "\"b.dll\"")})); },
       {"0", "1", "1", "0"}},
      {"clearing a variable's own flag still marks its batch file",
       [](PropagationTest& t) { t.ClearModified(t.variable); },
       {"0", "0", "0", "1"}},
      {"merging an existing key again on insertion",
       [](PropagationTest& t) {
         CQuvObjectReference again;
         again.Create(Object("CZarvRegFileKey",
                             {Text(g_cPath, "HKEY_LOCAL_MACHINE\\Drivers"), Text(g_cSourceFile, "C:\\P\\project.reg")}),
                      true, false);
       },
       {"0", "1", "1", "0"}},
      {"replacing an entry's properties drops its links: nothing is marked",
       [](PropagationTest& t) { EXPECT_FALSE(t.Update(t.bibEntry, List({}), false).IsError()); },
       {"0", "0", "0", "0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    c.change(*this);
    EXPECT_EQ((std::vector<std::string>{Modified(bibFile), Modified(regFile), Modified(regKey), Modified(batchFile)}),
              c.modified);
  }
}

TEST_F(PropagationTest, NewEntriesMarkNothingUntilRelated) {
  const CQuvProperty entry = Insert(
      Object("CZarvBibFileFile", {Text(g_cSourcePath, "C:\\x\\y.dll"), Text(g_cSourceFile, "C:\\P\\project.bib")}));
  EXPECT_EQ(Modified(bibFile), "0");
  EXPECT_EQ(Modified(entry), "0");
  Relate(bibFile, entry);
  EXPECT_EQ(Modified(bibFile), "1");
  // The child's side of the relation, its "Contained By", marks it through the entry's own rule.
  ClearModified(bibFile);
  ASSERT_FALSE(db.UnrelateObjects(bibFile, g_cContainsRelationshipKey, entry).IsError());
  ClearModified(bibFile);
  ASSERT_FALSE(db.RelateObjects(regFile, g_cContainsRelationshipKey, entry).IsError());
  ClearModified(regFile);
  ASSERT_FALSE(db.RelateObjects(bibFile, g_cContainsRelationshipKey, entry).IsError());
  ClearModified(bibFile);
  ClearModified(regFile);
  CQuvError error = Update(entry, List({Text(g_cTarget, "y.dll")}));
  ASSERT_FALSE(error.IsError()) << Message(error);
  EXPECT_EQ(Modified(bibFile), "1");
  EXPECT_EQ(Modified(regFile), "1") << "every container is marked";
  // Only the entry's own change is announced, not the marking of its containers.
  listener.Take();
  ClearModified(bibFile);
  ASSERT_FALSE(Update(entry, List({Text(g_cTarget, "z.dll")})).IsError());
  EXPECT_EQ(listener.Take(),
            std::vector<std::string>{"changed [Class=CZarvBibFileFile Source File=c:\\p\\project.bib Source "
                                     "Path=c:\\x\\y.dll]"});
}

TEST_F(PropagationTest, ContainersLockedByAnotherThreadStayUnmarked) {
  std::thread([&] { EXPECT_FALSE(db.LockObject(regKey).IsError()); }).join();
  CQuvError error = Update(regValue, List({Text(g_cValueData, "\"c.dll\"")}));
  EXPECT_FALSE(error.IsError()) << Message(error);
  EXPECT_EQ(Modified(regKey), "0");
  EXPECT_EQ(Modified(regFile), "0");
  EXPECT_EQ(Stored(regValue).GetString(g_cValueData), "\"c.dll\"");
  // And an entry locked by another thread refuses its own change.
  std::thread([&] { EXPECT_FALSE(db.LockObject(regValue).IsError()); }).join();
  error = Update(regValue, List({Text(g_cValueData, "\"d.dll\"")}));
  EXPECT_EQ(Message(error).rfind("Object is locked by", 0), 0u) << Message(error);
  EXPECT_EQ(Stored(regValue).GetString(g_cValueData), "\"c.dll\"");
}

// A container that is marked already is left as it is, but a .REG key marked already still passes
// the marking on to its file, unless another thread holds the key's lock.
TEST_F(PropagationTest, AContainerMarkedAlreadyStillPassesTheMarkingOn) {
  struct Case {
    const char* what;
    bool lockKey;
    std::vector<std::string> modified;  // Modified of reg file, reg key, bib file
  };
  const Case cases[] = {
      {"the key marked, its file not", false, {"1", "1", "0"}},
      {"the key marked and locked by another thread", true, {"0", "1", "0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    ASSERT_FALSE(db.SetObjectModifiedFlag(regKey, true).IsError());
    ClearModified(regFile);
    ASSERT_EQ(Modified(regFile), "0");
    if (c.lockKey) std::thread([&] { EXPECT_FALSE(db.LockObject(regKey).IsError()); }).join();
    // Twice: the second marking finds the key and (unless locked) the file marked.
    for (const char* data : {"\"b.dll\"", "\"c.dll\""}) {
      CQuvError error = Update(regValue, List({Text(g_cValueData, data)}));
      ASSERT_FALSE(error.IsError()) << Message(error);
    }
    EXPECT_EQ((std::vector<std::string>{Modified(regFile), Modified(regKey), Modified(bibFile)}), c.modified);
  }
}

TEST_F(PropagationTest, ContainmentThatLoopsBackEnds) {
  // Two keys that contain each other: each marking runs the other's, until the nesting bound.
  const CQuvProperty other = Insert(Object(
      "CZarvRegFileKey", {Text(g_cPath, "HKEY_LOCAL_MACHINE\\Loop"), Text(g_cSourceFile, "C:\\P\\project.reg")}));
  Relate(regKey, other);
  Relate(other, regKey);
  ClearModified(other);
  ClearModified(regKey);
  ClearModified(regFile);
  CQuvError error = Update(other, List({Text("Note", "x")}));
  EXPECT_FALSE(error.IsError()) << Message(error);
  EXPECT_EQ(Modified(regKey), "1");
  EXPECT_EQ(Modified(other), "1");
  EXPECT_EQ(Modified(regFile), "1");
}

// ---- module and component lists

TEST_F(PropagationTest, ProjectListsPassModifiedToTheirCesysgenbatFile) {
  ClearModified(cesysgen);
  const CQuvProperty modules = Insert(Object("CZarvCeModules", {Text(g_cProjectName, "P")}));
  EXPECT_EQ(Modified(cesysgen), "1") << "the insertion's Modified = 0 counts as a change";
  EXPECT_EQ(Modified(modules), "none");

  ClearModified(cesysgen);
  const CQuvProperty module = Insert(Object("CZarvCeModule", {Text(g_cName, "coredll")}));
  Relate(modules, module);
  EXPECT_EQ(Modified(cesysgen), "1") << "relating a module under the list";
  EXPECT_EQ(Modified(modules), "none");

  ClearModified(cesysgen);
  const CQuvProperty project = Insert(Object("CZarvProject", {Text(g_cProjectName, "P")}));
  Relate(project, modules);
  EXPECT_EQ(Modified(cesysgen), "0") << "relating the list as a child carries no Modified";

  // A project without a CESYSGEN.BAT object yet.
  const CQuvProperty components = Insert(Object("CZarvCeComponents", {Text(g_cProjectName, "Q")}));
  EXPECT_EQ(Modified(components), "none");
  EXPECT_FALSE(Update(components, List({Text("Note", "x")})).IsError());
  EXPECT_EQ(Modified(components), "none");

  // Once Q has one, and once the list of P names Q, their marks go to Q's and P's stays.
  const CQuvProperty other = Insert(Object("CZarvCesysgenbatFile", {Text(g_cProjectName, "Q")}));
  ClearModified(other);
  ClearModified(cesysgen);
  Relate(components, Insert(Object("CZarvCeComponent", {Text(g_cName, "heap")})));
  EXPECT_EQ(Modified(other), "1");
  EXPECT_EQ(Modified(cesysgen), "0");
  // One list that names P, then Q: each link marks the file of the project it names then.
  std::unique_ptr<CQuvObject> list(CZarvCeModules::CreateInstance());
  for (const char* project : {"P", "Q", "P"}) {
    CQuvProperty naming = Object("CZarvCeModules", {Text(g_cProjectName, project)});
    ASSERT_FALSE(list->MergeProperties(naming).IsError());
    ClearModified(other);
    ClearModified(cesysgen);
    ASSERT_FALSE(list->MergeTakenLink("Contains", std::make_unique<CQuvProperty>(module), true).IsError());
    EXPECT_EQ(Modified(cesysgen), project == std::string("P") ? "1" : "0") << project;
    EXPECT_EQ(Modified(other), project == std::string("Q") ? "1" : "0") << project;
  }
}

// What the database gives up goes in as what a caller keeps does: the lists take their
// "Modified" out of it and pass it on, and a change of an entry marks what contains it.
TEST_F(PropagationTest, ChangesGivenUpPropagateAlike) {
  for (const char* className : {"CZarvCeModules", "CZarvCeComponents"}) {
    SCOPED_TRACE(className);
    ClearModified(cesysgen);
    std::unique_ptr<CQuvObject> list(ZarvObjectFactory(className)());
    CQuvProperty properties =
        List({Text(g_cClassName, className), Text(g_cProjectName, "P"), CQuvProperty(g_cModified, 0)});
    EXPECT_FALSE(list->SetTakenProperties(properties).IsError());
    EXPECT_TRUE(properties.IsIdentical(CQuvProperty()));
    EXPECT_EQ(Modified(cesysgen), "1");
    ClearModified(cesysgen);
    CQuvProperty merged = List({CQuvProperty(g_cModified, 1), Text("Note", "x")});
    EXPECT_FALSE(list->MergeTakenProperties(merged).IsError());
    EXPECT_EQ(Modified(cesysgen), "1");
    CQuvProperty stored;
    list->GetProperties(stored);
    EXPECT_EQ(Brief(stored), "[Class=" + std::string(className) + " Note=x Project Name=P]");
  }
  // An entry with the stored value's key marks the stored value's containers, up to the file.
  for (bool merge : {false, true}) {
    SCOPED_TRACE(merge ? "merged" : "set");
    ClearModified(regKey);
    ClearModified(regFile);
    std::unique_ptr<CQuvObject> value(ZarvObjectFactory("CZarvRegFileValue")());
    CQuvProperty properties = Stored(regValue);
    EXPECT_FALSE((merge ? value->MergeTakenProperties(properties) : value->SetTakenProperties(properties)).IsError());
    EXPECT_EQ(Modified(regKey), "1");
    EXPECT_EQ(Modified(regFile), "1");
  }
}

TEST(ProjectLists, TakeModifiedOutOfWhatTheyAreGiven) {
  for (const char* className : {"CZarvCeModules", "CZarvCeComponents"}) {
    SCOPED_TRACE(className);
    std::unique_ptr<CQuvObject> list(ZarvObjectFactory(className)());
    CQuvProperty properties =
        List({Text(g_cClassName, className), Text(g_cProjectName, "P"), CQuvProperty(g_cModified, 0)});
    // No database: the CESYSGEN.BAT object cannot be marked, and that is no failure.
    EXPECT_FALSE(list->SetProperties(properties).IsError());
    EXPECT_FALSE(properties.ContainsProperty(g_cModified)) << "the caller's argument loses it";
    CQuvProperty merged = List({CQuvProperty(g_cModified, 1), Text("Note", "x")});
    EXPECT_FALSE(list->MergeProperties(merged).IsError());
    EXPECT_FALSE(merged.ContainsProperty(g_cModified));
    CQuvProperty stored;
    list->GetProperties(stored);
    EXPECT_EQ(Brief(stored), "[Class=" + std::string(className) + " Note=x Project Name=P]");

    // Without a String "Project Name" a change that carries Modified fails, without a message.
    CQuvProperty numbered =
        List({Text(g_cClassName, className), CQuvProperty(g_cProjectName, 5), CQuvProperty(g_cModified, 1)});
    CQuvError error = list->SetProperties(numbered);
    EXPECT_EQ(error.GetErrorCode(), 7u);
    EXPECT_FALSE(error.HasErrorMsg());
    list->GetProperties(stored);
    EXPECT_EQ(stored.GetInt32(g_cProjectName), 5) << "the change stays made";
    CQuvProperty plain = List({Text("Other", "y")});
    EXPECT_FALSE(list->MergeProperties(plain).IsError()) << "no Modified, nothing to pass on";
  }
}

}  // namespace
