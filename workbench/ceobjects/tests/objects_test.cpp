// The object classes as the database reaches them: through the entry table of the library, their
// pictures and their descriptions.
#include <memory>

#include "zarv_database_fixture.h"
#include "zarv_exports.h"
#include "zarvobjects/ZarvObjects.h"

namespace {

// A new object of the class, made by the factory a class record binds.
std::unique_ptr<CQuvObject> MakeObject(const CString& className) {
  QuvObjectFactory factory = ZarvObjectFactory(className);
  // The returned pointer owns the new object. When no factory comes back for the name, the result
  // is an empty pointer instead of a call through null, so callers have to test it before use.
  return std::unique_ptr<CQuvObject>(factory ? factory() : nullptr);
}

// The classes of the library with the bitmap each one's pictures show.
const std::pair<const char*, UINT> kClassPictures[] = {
    {"CZarvBibFile", 3},
    {"CZarvBibFileFile", 4},
    {"CZarvCeApplicationComponent", 35},
    {"CZarvCeComponent", 14},
    {"CZarvCeComponents", 10},
    {"CZarvCeModule", 5},
    {"CZarvCeModules", 9},
    {"CZarvCePlatforms", 12},
    {"CZarvCesysgenbatFile", 27},
    {"CZarvCommon", 25},
    {"CZarvComplexDependency", 34},
    {"CZarvDatFile", 15},
    {"CZarvDbFile", 17},
    {"CZarvDependency", 33},
    {"CZarvDirectory", 37},
    {"CZarvEnvironmentVar", 6},
    {"CZarvEnvironmentVars", 31},
    {"CZarvEtkGallery", 7},
    {"CZarvFunction", 32},
    {"CZarvGallery", 1},
    {"CZarvLocalGallery", 8},
    {"CZarvPlatform", 28},
    {"CZarvProject", 29},
    {"CZarvProjectbatFile", 36},
    {"CZarvProjectItems", 30},
    {"CZarvRegFile", 20},
    {"CZarvRegFileKey", 21},
    {"CZarvRegFileValue", 22},
    {"CZarvRemoteGallery", 11},
    {"CZarvStrFile", 23},
    {"CZarvWorkspace", 2},
};

// Checks the table twice over: the total count catches entries that were added or dropped, and the
// lookups by name show which class lacks one. A new class therefore needs a row in kClassPictures
// as well as a change of the count below.
TEST(ObjectClasses, EntryTableNamesEveryFactoryAndGetter) {
  const QuvExportTable* table = ZarvEntryTable();
  // A fatal check, because the next lines read through the pointer.
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->version, QUV_EXPORT_TABLE_VERSION);
  // Each of the 31 classes has four entries, one factory and three picture getters, which makes
  // 124. The other 33 are property sheet factories: one for each class, plus the thread and
  // relationship sheets looked up below. The total is 157.
  EXPECT_EQ(table->count, 31u * 4 + 33u);
  for (const auto& [className, id] : kClassPictures) {
    for (const CString& name : {QuvExportNameOfFactory(className), QuvExportNameOfNormalPicture(className),
                                QuvExportNameOfOpenPicture(className), QuvExportNameOfSelectedPicture(className)})
      EXPECT_NE(ZarvExported(name), nullptr) << name;
    EXPECT_NE(ZarvExported(QuvExportNameOfFactory(CString(className) + "PropertySheet")), nullptr) << className;
  }
  for (const char* sheet : {"CZarvThreadPropertySheet", "CZarvRelationshipPropertySheet"})
    EXPECT_NE(ZarvExported(QuvExportNameOfFactory(sheet)), nullptr) << sheet;
  // Names without a class behind them have no factory.
  EXPECT_EQ(ZarvExported(QuvExportNameOfFactory("CZarvDatFileFile")), nullptr);
}

// Loads each bitmap directly by its number and compares it with what the exported getters deliver.
// A class whose getters were bound to another class's picture fails here even though all its
// entries exist.
TEST(ObjectClasses, EachClassShowsItsOwnPictureInAllThreeStates) {
  for (const auto& [className, id] : kClassPictures) {
    SCOPED_TRACE(className);
    CBitmap expected;
    // Without the reference bitmap the comparisons below would mean nothing, so a failed load ends
    // the test.
    ASSERT_FALSE(QuvLoadBitmapResource(id, expected).IsError());
    EXPECT_EQ(expected.GetWidth(), 16);
    EXPECT_EQ(expected.GetHeight(), 16);
    for (const CString& getterName : {QuvExportNameOfNormalPicture(className), QuvExportNameOfOpenPicture(className),
                                      QuvExportNameOfSelectedPicture(className)}) {
      // The lookup result carries no signature, so the cast has to name the type the getter was
      // exported with; the compiler cannot check it.
      auto getter = reinterpret_cast<QuvPictureGetter>(ZarvExported(getterName));
      // Must stay fatal, since the getter is called two lines further down.
      ASSERT_NE(getter, nullptr);
      CBitmap bitmap;
      ASSERT_FALSE(getter(bitmap).IsError());
      EXPECT_EQ(bitmap, expected);
    }
  }
  // The pictures no class uses are held as well; every picture is drawn on white.
  for (UINT id = 1; id <= 37; ++id) {
    // The table above uses 31 of the 37 numbers. Those left over, 13, 16, 18, 19, 24 and 26, are
    // loaded only by this loop.
    CBitmap bitmap;
    ASSERT_FALSE(QuvLoadBitmapResource(id, bitmap).IsError()) << id;
    EXPECT_EQ(bitmap.GetPixels().back(), RGB(255, 255, 255)) << id;
  }
  // Number 40 lies beyond the last picture, 37. The failure has to arrive as an error with a code
  // and a text that quotes the number asked for.
  CBitmap missing;
  CQuvError error = CZarvProject::LoadBitmapA(40, missing);
  EXPECT_EQ(error.GetErrorCode(), 7u);
  EXPECT_EQ(Message(error), "Bitmap \"40\" was not found.");
}

// Supplies the database fixture and one helper. Objects made by the helper are filled directly and
// not inserted, so rows of a case table do not affect each other; only descriptions that refer to
// other objects need something stored first.
class DescriptionTest : public ZarvDatabaseTest {
 protected:
  // The description of an object of the class with these properties, the class's "Class" added.
  std::string Describe(const CString& className, CQuvProperty properties) {
    // The properties arrive by value, so adding the class name below leaves the caller's case
    // table unchanged.
    std::unique_ptr<CQuvObject> object = MakeObject(className);
    EXPECT_NE(object, nullptr) << className;
    // The failure is already recorded; returning an empty text lets the remaining rows of the
    // caller's table still run.
    if (!object) return {};
    properties.AddProperty(Text(g_cClassName, className));
    object->SetProperties(properties);
    return object->GetShortUserDescription();
  }
};

TEST_F(DescriptionTest, EachClassDescribesItsObjects) {
  // These attributes are present but hold an Int32 instead of a String. The rows using them differ
  // from rows without the attribute: a CZarvDbFile with a numeric path gives an empty text, while
  // a CZarvDatFile with no path gives 'Unknown'.
  const CQuvProperty int32Path(g_cPath, 5), int32Name(g_cName, 5);
  struct Case {
    const char* className;
    CQuvProperty properties;
    const char* description;
  };
  // The two "Map" rows sit on either side of the length limit for value data. The first has 21
  // characters, seven pairs and seven commas, and is cut to 20 with dots added; the second has
  // exactly 20 and is shown whole.
  const Case cases[] = {
      // Texts of the string table and fixed texts.
      {"CZarvGallery", List({}), "Gallery"},
      {"CZarvEtkGallery", List({Text("Path", "")}), "ETK"},
      {"CZarvCePlatforms", List({}), "CE Platforms"},
      {"CZarvCeModules", List({Text("Project Name", "P")}), "CE Modules"},
      {"CZarvCeComponents", List({Text("Project Name", "P")}), "CE Components"},
      {"CZarvCommon", List({}), "Common"},
      {"CZarvProjectItems", List({}), "Project Items"},
      {"CZarvEnvironmentVars", List({}), "CE Environment Variables"},
      // The file name of the path, nothing without one.
      {"CZarvBibFile", List({Text("Path", "C:\\WINCE\\PLATFORM\\CEPC\\FILES\\platform.bib")}), "platform.bib"},
      {"CZarvBibFile", List({}), ""},
      {"CZarvCesysgenbatFile", List({Text("Path", "C:\\P\\oak\\misc\\cesysgen.bat")}), "cesysgen.bat"},
      {"CZarvProjectbatFile", List({Text("Path", "C:\\P\\oak\\misc\\P.bat")}), "P.bat"},
      {"CZarvRegFile", List({Text("Path", "C:\\P\\files\\project.reg")}), "project.reg"},
      // A prefix and the quoted attribute: 'Unknown' without it, the prefix alone for another type.
      {"CZarvBibFileFile", List({Text("Source Path", "$(_FLATRELEASEDIR)\\nk.exe")}),
       ".BIB File Entry '$(_FLATRELEASEDIR)\\nk.exe'"},
      {"CZarvBibFileFile", List({}), ".BIB File Entry 'Unknown'"},
      {"CZarvBibFileFile", List({CQuvProperty("Source Path", 3)}), ".BIB File Entry "},
      {"CZarvCeModule", List({Text("Name", "coredll")}), "CE Mod. 'coredll'"},
      {"CZarvCeComponent", List({Text("Name", "gwes")}), "CE Com. 'gwes'"},
      {"CZarvCeComponent", List({}), "CE Com. 'Unknown'"},
      {"CZarvEnvironmentVar", List({Text("Name", "IMGNODEBUGGER")}), "Env. Var. 'IMGNODEBUGGER'"},
      {"CZarvFunction", List({Text("Name", "CreateFileW")}), "Func. 'CreateFileW'"},
      {"CZarvPlatform", List({Text("Name", "CEPC")}), "Platform 'CEPC'"},
      {"CZarvLocalGallery", List({Text("Path", "C:\\Gallery")}), "Local Gallery 'C:\\Gallery'"},
      {"CZarvRemoteGallery", List({Text("URL", "http://gallery.example/")}),
       "Remote Gallery 'http://gallery.example/'"},
      // The name, or the fallback without one.
      {"CZarvCeApplicationComponent", List({Text("Name", "Calc")}), "Calc"},
      {"CZarvCeApplicationComponent", List({int32Name}), ""},
      {"CZarvCeApplicationComponent", List({}), "CE Application Component"},
      {"CZarvDirectory", List({}), "Directory"},
      // The file name and the quoted path.
      {"CZarvDatFile", List({Text("Path", "C:\\P\\files\\project.dat")}), "project.dat 'C:\\P\\files\\project.dat'"},
      {"CZarvDatFile", List({}), "'Unknown'"},
      {"CZarvDbFile", List({int32Path}), ""},
      {"CZarvStrFile", List({Text("Path", "C:\\S\\a.str")}), "a.str 'C:\\S\\a.str'"},
      {"CZarvProject", List({Text("Project Name", "MyProject")}), "MyProject"},
      // Keys and values of .REG files.
      {"CZarvRegFileKey", List({Text("Path", "HKEY_LOCAL_MACHINE\\Drivers")}),
       ".REG File Key '[HKEY_LOCAL_MACHINE\\Drivers]'"},
      {"CZarvRegFileValue",
       List({Text("Value Name", "Dll"), Text("Value Type", ""), Text("Value Data", "\"serial.dll\"")}),
       ".REG File Value 'Dll = \"serial.dll\"'"},
      {"CZarvRegFileValue",
       List({Text("Value Name", "Map"), Text("Value Type", "hex:"), Text("Value Data", "00,01,02,03,04,05,06,")}),
       ".REG File Value 'Map = hex:00,01,02,03,04,05,06...'"},
      {"CZarvRegFileValue",
       List({Text("Value Name", "Map"), Text("Value Type", "hex:"), Text("Value Data", "00,01,02,03,04,05,06")}),
       ".REG File Value 'Map = hex:00,01,02,03,04,05,06'"},
      // The workspace shows its whole path.
      {"CZarvWorkspace", List({Text("Path", "C:\\Work\\my.zvw")}), "Workspace 'C:\\Work\\my.zvw'"},
      {"CZarvWorkspace", List({Text("Path", "")}), "Workspace 'Untitled.zvw'"},
      {"CZarvWorkspace", List({}), "Workspace 'Untitled.zvw'"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Describe(c.className, c.properties), c.description) << c.className << " " << Brief(c.properties);
}

// The referenced objects have to be inserted first, because a dependency holds only their keys and
// takes their descriptions from the database.
TEST_F(DescriptionTest, DependenciesNameTheObjectsTheyKey) {
  const CQuvProperty componentA = Insert(List({Text(g_cClassName, "CZarvCeComponent"), Text(g_cName, "A")}));
  const CQuvProperty moduleB = Insert(List({Text(g_cClassName, "CZarvCeModule"), Text(g_cName, "B")}));
  const CQuvProperty moduleC = Insert(List({Text(g_cClassName, "CZarvCeModule"), Text(g_cName, "C")}));
  // Never inserted, so its key finds nothing and the description says Unknown, without the name
  // "gone" that the key itself carries.
  const CQuvProperty missing = List({Text(g_cClassName, "CZarvCeModule"), Text(g_cName, "gone")});
  const CQuvProperty needs = Text(g_cDependencyType, "Needs");
  // Builds the named list of keys a dependency stores. An empty member list still yields the
  // attribute, which the cases tell apart from a missing one.
  auto keys = [](const char* name, std::initializer_list<CQuvProperty> members) {
    CQuvProperty list = List(members, name);
    return list;
  };
  struct Case {
    const char* className;
    CQuvProperty properties;
    const char* description;
  };
  // Each named object brings its own leading space, and parentheses appear only around two or more
  // on the right; hence the double space after the bars for a single one. An empty "Left" keeps
  // the bars, but a missing "Left" drops the right side too, leaving just the dependency type.
  const Case cases[] = {
      {"CZarvDependency", List({needs, keys("Reference Key", {moduleB})}), "Dep. 'Needs CE Mod. 'B''"},
      {"CZarvDependency", List({needs, keys("Reference Key", {missing})}), "Dep. 'Needs Unknown'"},
      {"CZarvDependency", List({needs, keys("Reference Key", {})}), "Dep. 'Needs'"},
      {"CZarvDependency", List({keys("Reference Key", {moduleB})}), "Dep. ' CE Mod. 'B''"},
      {"CZarvComplexDependency", List({needs, keys("Left", {componentA}), keys("Right", {moduleB, moduleC})}),
       "Com. Dep. 'Needs CE Com. 'A' || ( CE Mod. 'B' CE Mod. 'C' )'"},
      {"CZarvComplexDependency", List({needs, keys("Left", {componentA}), keys("Right", {moduleB})}),
       "Com. Dep. 'Needs CE Com. 'A' ||  CE Mod. 'B''"},
      {"CZarvComplexDependency", List({needs, keys("Left", {}), keys("Right", {moduleB})}),
       "Com. Dep. 'Needs ||  CE Mod. 'B''"},
      {"CZarvComplexDependency", List({needs, keys("Left", {componentA})}), "Com. Dep. 'Needs CE Com. 'A' || '"},
      {"CZarvComplexDependency", List({needs, keys("Right", {moduleB})}), "Com. Dep. 'Needs'"},
  };
  for (const Case& c : cases) EXPECT_EQ(Describe(c.className, c.properties), c.description) << Brief(c.properties);
}

TEST_F(DescriptionTest, ChainsOfDependenciesEndInUnknownAtTheNestingBound) {
  // Each dependency needs the one before it: every description names the next one down.
  const CQuvProperty module = List({Text(g_cClassName, "CZarvCeModule"), Text(g_cName, "m")});
  // Starts as the module's key and is then replaced by the key of each new dependency, so after
  // the loop it names the outermost of the twenty.
  CQuvProperty key = Insert(module);
  auto needing = [](const CQuvProperty& key) {
    return List(
        {Text(g_cClassName, "CZarvDependency"), Text(g_cDependencyType, "Needs"), List({key}, "Reference Key")});
  };
  for (int i = 0; i < 20; ++i) key = Insert(needing(key));
  CString text;
  // Asks the database by key, so that each level is looked up from the one above it.
  ASSERT_FALSE(db.GetObjectShortUserDescription(key, text).IsError());
  std::size_t levels = 0;
  // Every level contributes one "Dep. '" prefix, so counting the prefixes measures the depth.
  // Searching on from one past each hit keeps the loop moving.
  for (std::size_t at = text.find("Dep. '"); at != CString::npos; at = text.find("Dep. '", at + 1)) ++levels;
  // Of the 20 dependencies the outer 17 are named and the next one down reads Unknown. The
  // innermost ones and the module are never reached, which the last check on this text confirms.
  EXPECT_EQ(levels, 17u) << text;
  EXPECT_NE(text.find("Needs Unknown'"), std::string::npos) << text;
  EXPECT_EQ(text.find("CE Mod."), std::string::npos) << text;
  // A short chain is named to its end.
  const CQuvProperty other = Insert(List({Text(g_cClassName, "CZarvCeModule"), Text(g_cName, "n")}));
  // Built on a second module, so these two dependencies have reference keys that differ from those
  // already stored for the long chain.
  const CQuvProperty two = Insert(needing(Insert(needing(other))));
  ASSERT_FALSE(db.GetObjectShortUserDescription(two, text).IsError());
  // The three closing quotes belong to the module and to the two dependencies around it.
  EXPECT_EQ(text, "Dep. 'Needs Dep. 'Needs CE Mod. 'n'''");
}

}  // namespace
