// The property sheets as the database hands them out: their captions, pages and start pages, and
// the generic object and file pages that most of them share.
#include "zarv_database_fixture.h"
#include "zarvobjects/ZarvPropertySheets.h"

namespace {

// Takes a test from an object's key to a working sheet: SheetFor asks the open database for the
// class's sheet and creates it with the object's properties, and PageOf reaches the page logic
// behind one of its tabs. The base's SetUp opens the database before each test, so both can be
// used from the first line of a test body.
class SheetTest : public ZarvDatabaseTest {
 public:
  // The sheet the database creates for the object, created with its stored properties.
  std::unique_ptr<CZarvObjectPropertySheet> SheetFor(const CQuvProperty& key, bool readOnly = false) {
    IQuvObjectPropertySheet* created = nullptr;
    CQuvError error = db.GetObjectPropertySheet(key, created);
    EXPECT_FALSE(error.IsError()) << Message(error);
    // The cast gives null both when no sheet came back and when the sheet is of another type. The
    // pointer owns the sheet only when the cast succeeds.
    std::unique_ptr<CZarvObjectPropertySheet> sheet(dynamic_cast<CZarvObjectPropertySheet*>(created));
    EXPECT_NE(sheet, nullptr);
    if (!sheet) {
      // A sheet of another type is still held by the raw pointer alone, so it is released here;
      // when it is null the delete does nothing.
      delete created;
      return nullptr;
    }
    CQuvProperty properties;
    // The error is dropped on purpose, because a key may name an object that the database does not
    // hold.
    db.GetObjectProperties(key, properties);
    // With nothing stored, the key itself serves as the properties, so a key holding only a class
    // still gives a filled sheet.
    if (properties.IsEmpty()) properties = key;
    EXPECT_FALSE(sheet->Create(properties, readOnly).IsError());
    return sheet;
  }
  template <class Page>
  static Page& PageOf(const CZarvObjectPropertySheet& sheet, std::size_t index) {
    // Casting to a reference throws std::bad_cast when the page is of another type, so a wrong
    // index fails the test instead of reading a wrong object. The reference is good only as long
    // as the sheet lives.
    return dynamic_cast<Page&>(sheet.GetLogic().GetPage(index));
  }
};

// "title: tab/template, tab/template, ..." as the sheet's window will show it, with the tab the
// sheet opens on marked by a star.
std::string Layout(const CZarvObjectPropertySheet& sheet) {
  const CZarvSheetLogic& logic = sheet.GetLogic();
  // The loop below uses one index for both the window's tabs and the logic's pages, so the two
  // counts have to agree.
  EXPECT_EQ(static_cast<std::size_t>(sheet.pageCount()), logic.GetPageCount());
  std::string out = sheet.title() + ":";
  for (int i = 0; i < sheet.pageCount(); ++i) {
    const std::size_t at = static_cast<std::size_t>(i);
    EXPECT_EQ(sheet.page(i)->caption(), logic.GetPage(at).GetTabText());
    // For a sheet titled ".BIB File Properties" with two pages and active index 1, the first round
    // appends " Generic/103" and the second ", File/102*", giving ".BIB File Properties:
    // Generic/103, File/102*".
    out += std::string(i ? ", " : " ") + sheet.page(i)->caption() + "/" +
           std::to_string(logic.GetPage(at).GetTemplateId());
    if (i == sheet.activeIndex()) out += "*";
  }
  return out;
}

TEST_F(SheetTest, EverySheetHasItsCaptionAndPages) {
  struct Case {
    const char* className;
    const char* layout;
  };
  // In each row the generic page comes first and the star is on the last page, so a sheet with a
  // page of its own opens on that page and not on the generic one.
  const Case cases[] = {
      {"CZarvBibFile", ".BIB File Properties: Generic/103, File/102*"},
      {"CZarvBibFileFile", ".BIB File Entry Properties: Generic/103, .BIB File Entry/100*"},
      {"CZarvCeApplicationComponent", "CE Component Properties: Generic/103*"},
      {"CZarvCeComponent", "CE Component Properties: Generic/103*"},
      {"CZarvCeComponents", "CE Components Properties: Generic/103*"},
      {"CZarvCeModule", "CE Module Properties: Generic/103*"},
      {"CZarvCeModules", "CE Modules Properties: Generic/103*"},
      {"CZarvCePlatforms", "CE Platforms Properties: Generic/103*"},
      {"CZarvCesysgenbatFile", "CESYSGEN.BAT File Properties: Generic/103, File/102*"},
      {"CZarvComplexDependency", "Complex Dependency Properties: Generic/103*"},
      {"CZarvDatFile", ".DAT File Properties: Generic/103, File/102*"},
      {"CZarvDbFile", ".DB File Properties: Generic/103, File/102*"},
      {"CZarvDependency", "Dependency Properties: Generic/103*"},
      {"CZarvDirectory", "CE Component Properties: Generic/103*"},
      {"CZarvEnvironmentVar", "Environment Variable Properties: Generic/103, Environment Variable/101*"},
      {"CZarvEnvironmentVars", "Environment Variables Properties: Generic/103*"},
      {"CZarvEtkGallery", "ETK Gallery Properties: Generic/103*"},
      {"CZarvFunction", "Function Properties: Generic/103*"},
      {"CZarvGallery", "Gallery Properties: Generic/103*"},
      {"CZarvLocalGallery", "Local Gallery Properties: Generic/103, Property Page/104*"},
      {"CZarvPlatform", "Platform Properties: Generic/103*"},
      {"CZarvProjectbatFile", "Project.BAT File Properties: Generic/103, File/102*"},
      {"CZarvProject", "Project Properties: Generic/103, File/102, Project/105*"},
      {"CZarvRegFileKey", ".REG File Key Properties: Generic/103, .REG File Key/106*"},
      {"CZarvRegFile", ".REG File Properties: Generic/103, File/102*"},
      {"CZarvRegFileValue", ".REG File Value Properties: Generic/103, .REG File Value/107*"},
      {"CZarvRemoteGallery", "Remote Gallery Properties: Generic/103, Property Page/108*"},
      {"CZarvStrFile", ".STR File Properties: Generic/103, File/102*"},
      {"CZarvWorkspace", "Workspace Properties: Generic/103, File/102*"},
      // The database's own classes, with the sheets the application names for them.
      {"CQuvThread", "Thread Properties: Generic/103*"},
      {"CQuvRelationship", "Relationship Properties: Generic/103*"},
  };
  for (const Case& c : cases) {
    auto sheet = SheetFor(List({Text(g_cClassName, c.className)}));
    // An assertion that ends the test, since Layout below dereferences the sheet; the class name
    // tells which row failed.
    ASSERT_NE(sheet, nullptr) << c.className;
    EXPECT_EQ(Layout(*sheet), c.layout);
  }
  // The two sheets no class record names are built the same way.
  std::unique_ptr<CZarvObjectPropertySheet> common(CZarvCommonPropertySheet::CreateInstance());
  std::unique_ptr<CZarvObjectPropertySheet> items(CZarvProjectItemsPropertySheet::CreateInstance());
  // No class and no name: the sheets must build their generic page even from an empty list.
  CQuvProperty none = List({});
  common->Create(none, false);
  items->Create(none, false);
  EXPECT_EQ(Layout(*common), "Common Properties: Generic/103*");
  EXPECT_EQ(Layout(*items), "Project Items Properties: Generic/103*");
}

TEST_F(SheetTest, CreateKeepsTheObjectsPropertiesAndTheFlag) {
  const CQuvProperty key = Insert(List({Text(g_cClassName, "CZarvCeModule"), Text(g_cName, "coredll")}));
  // The second argument asks for a read-only sheet; the default of SheetFor is an editable one.
  auto sheet = SheetFor(key, true);
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->IsReadOnly());
  sheet->AddHeaderFlags(PSH_NOAPPLYNOW);
  sheet->AddHeaderFlags(0x1);
  // The second call must add its bit to the first one's; a call that replaced the flags would
  // leave only 0x1.
  EXPECT_EQ(sheet->headerFlags(), PSH_NOAPPLYNOW | 0x1);
  CQuvProperty newProperties;
  sheet->GetNewObjectProperties(newProperties);
  // Nothing was edited, so the new properties have to equal the old ones, and both are compared
  // with what the database stores under the key, not with the key itself.
  EXPECT_EQ(Brief(newProperties), Brief(Stored(key)));
  EXPECT_EQ(Brief(sheet->OldProperties()), Brief(Stored(key)));
  // Pages that edit nothing add nothing.
  CQuvProperty extracted = List({});
  // Extract starts from an empty list, so anything a page added would show up in the count.
  EXPECT_FALSE(sheet->GetLogic().Extract(extracted).IsError());
  EXPECT_EQ(extracted.GetCount(), 0u);
}

TEST_F(SheetTest, GenericPageNamesTheObjectAndItsClass) {
  struct Case {
    CQuvProperty key;
    const char* description;
    const char* className;
    const char* classDescription;
  };
  const CQuvProperty module = Insert(List({Text(g_cClassName, "CZarvCeModule"), Text(g_cName, "coredll")}));
  // The description and the class name are found separately. The stored module reads "CE Mod.
  // 'coredll'" but its class "CE Module"; the platform that is not stored reads "Unknown" while
  // its class is still named. A class without a description shows "None available".
  const Case cases[] = {
      {g_cWorkspaceKey, "Workspace 'Untitled.zvw'", "Workspace",
       "Workspaces are used to allow you to open the same set of projects easily."},
      {module, "CE Mod. 'coredll'", "CE Module", "None available"},
      {g_cContainsRelationshipKey, "Contains", "Relationship", "None available"},
      // An object the database does not hold, of a class it knows.
      {List({Text(g_cClassName, "CZarvPlatform"), Text(g_cName, "Odo")}), "Unknown", "CE Platform", "None available"},
  };
  for (const Case& c : cases) {
    auto sheet = SheetFor(c.key);
    ASSERT_NE(sheet, nullptr);
    // Index 0 is the generic page, which each sheet in the layout table has first.
    const auto& page = PageOf<CZarvGenericObjectPageLogic>(*sheet, 0);
    EXPECT_EQ(page.m_description, c.description);
    EXPECT_EQ(page.m_className, c.className);
    EXPECT_EQ(page.m_classDescription, c.classDescription);
  }
  // A class the database does not know: nothing to name it by.
  CZarvGenericObjectPageLogic page;
  // The page is filled directly, without a sheet, because a sheet is made from the class's record
  // and this class has none.
  page.Fill(List({Text(g_cClassName, "CZarvDatFileFile")}));
  EXPECT_EQ(page.m_description, "Unknown");
  EXPECT_EQ(page.m_className, "None available");
  EXPECT_EQ(page.m_classDescription, "None available");
}

TEST_F(SheetTest, FilePageShowsThePathOrAnUntitledName) {
  struct Case {
    CQuvProperty properties;
    const char* location;
  };
  // What counts is whether Path is present, not whether it is useful: an empty Path, or the number
  // 3 in place of a text, gives an empty location. Only without a Path does an untitled name
  // appear, in quotes and with an extension for the project and the batch file, and as a bare
  // Untitled for a module or an unknown class.
  const Case cases[] = {
      {List({Text(g_cClassName, "CZarvRegFile"), Text(g_cPath, "C:\\P\\files\\project.reg")}),
       "C:\\P\\files\\project.reg"},
      {List({Text(g_cClassName, "CZarvWorkspace"), Text(g_cPath, "")}), ""},
      {List({Text(g_cClassName, "CZarvWorkspace"), CQuvProperty(g_cPath, 3)}), ""},
      {List({Text(g_cClassName, "CZarvProject"), Text(g_cProjectName, "P")}), "'Untitled.zvp'"},
      {List({Text(g_cClassName, "CZarvCesysgenbatFile"), Text(g_cProjectName, "P")}), "'Untitled.BAT'"},
      {List({Text(g_cClassName, "CZarvCeModule"), Text(g_cName, "m")}), "Untitled"},
      {List({Text(g_cClassName, "CZarvNotAClass")}), "Untitled"},
  };
  for (const Case& c : cases) {
    // A new page for each row, so that no location is carried over from the row before.
    CZarvGenericFilePageLogic page;
    page.Fill(c.properties);
    EXPECT_EQ(page.m_location, c.location) << Brief(c.properties);
  }
}

}  // namespace
