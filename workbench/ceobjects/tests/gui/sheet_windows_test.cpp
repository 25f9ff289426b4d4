// Every sheet of the library opened on an object of the database, as the workbench opens it: its
// caption, its tabs, the page it opens on, what the shared pages show, and a picture of each of
// its pages; and the read-only look of the pages that edit.
#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <cctype>

#include "sheet_window_fixture.h"
#include "zarvobjects/ZarvPropertySheets.h"

namespace {

// A file name part of a tab text: ".BIB File Entry" gives "bib-file-entry".
std::string Slug(const std::string& text) {
  // A run of other characters becomes one hyphen, and none is put at the start or left at the end.
  // A text without letters or digits gives an empty string.
  std::string out;
  for (char c : text) {
    // The casts are needed because isalnum and tolower are undefined for negative values, which a
    // plain char can hold.
    if (std::isalnum(static_cast<unsigned char>(c)))
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    else if (!out.empty() && out.back() != '-')
      out += '-';
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

// Shows every tab of the sheet in turn and takes its picture as
// build/screens/Zarvobjects-<sheet>-<tab>.png.
void PictureEveryPage(QWidget& sheet, const std::string& sheetName) {
  QTabWidget& tabs = Tabs(sheet);
  // The tab shown at the start is restored at the end, so a caller finds the sheet on the page it
  // was on.
  const int start = tabs.currentIndex();
  for (int i = 0; i < tabs.count(); ++i) {
    tabs.setCurrentIndex(i);
    // A page can refuse to be left; without this check the picture of one page would be saved
    // under the name of another tab.
    EXPECT_EQ(tabs.currentIndex(), i) << sheetName << ": the sheet refused to show tab " << i;
    testkit::saveScreen(sheet, "Zarvobjects", sheetName + "-" + Slug(Std(tabs.tabText(i))));
  }
  tabs.setCurrentIndex(start);
}

// Adds a way to get an object whether or not the database has it already, so one table can mix
// objects of the initial tree with new ones.
class EverySheet : public SheetWindowTest {
 public:
  // The object, in the database: one of the initial tree when it is there, else inserted.
  CQuvProperty Object(const CQuvProperty& properties) {
    // Keys of objects made earlier pass through here too: the module and the component that the
    // tests prepare are found and not inserted again.
    if (db.ObjectExists(properties)) return CQuvObjectReference(properties).GetObjectKey();
    return Insert(properties);
  }
};

// Opens each sheet of the table once and cancels it. Caption and tabs are compared with the table,
// the texts of the Generic page with what the object says of itself.
TEST_F(EverySheet, OpensOnItsLastPageWithItsCaptionAndTabs) {
  // Made before the table because the two dependency cases hold these keys inside their own
  // properties.
  const CQuvProperty module = Object(List({Text(g_cClassName, "CZarvCeModule"), Text(g_cName, "coredll")}));
  const CQuvProperty component = Object(List({Text(g_cClassName, "CZarvCeComponent"), Text(g_cName, "shell")}));
  const CQuvProperty thread = List({Text(g_cClassName, "CQuvThread"), CQuvProperty(g_cThreadID, 1234u)});
  // The thread enters the database by registration and not by an insert. Without it the Thread
  // case would have no object to open.
  ASSERT_FALSE(db.RegisterThread(thread).IsError());
  struct Case {
    const char* sheet;  // the picture's name
    CQuvProperty object;
    const char* caption;
    const char* tabs;
  };
  // The star in the tabs marks the page the sheet opens on, which is the last one in each row.
  // Captions need not be unique: the component, the application component and the directory share
  // "CE Component Properties".
  const Case cases[] = {
      {"BibFile",
       List({Text(g_cClassName, "CZarvBibFile"), Text(g_cPath, "C:\\WINCE\\PLATFORM\\CEPC\\FILES\\platform.bib")}),
       ".BIB File Properties", "Generic, File*"},
      {"BibFileFile",
       List({Text(g_cClassName, "CZarvBibFileFile"), Text(g_cSourcePath, "$(_FLATRELEASEDIR)\\nk.exe"),
             Text(g_cSourceFile, "platform.bib"), Text(g_cTarget, "nk.exe"), Text(g_cSection, "MODULES"),
             Text(g_cMemoryRegion, "NK"), Text(g_cTargetAttributes, "SH")}),
       ".BIB File Entry Properties", "Generic, .BIB File Entry*"},
      {"CeApplicationComponent",
       List({Text(g_cClassName, "CZarvCeApplicationComponent"), Text(g_cPath, "C:\\WINCE\\PUBLIC\\CEAPPS"),
             Text(g_cName, "ceapps")}),
       "CE Component Properties", "Generic*"},
      {"CeComponent", component, "CE Component Properties", "Generic*"},
      {"CeComponents", List({Text(g_cClassName, "CZarvCeComponents"), Text(g_cProjectName, "MyProject")}),
       "CE Components Properties", "Generic*"},
      {"CeModule", module, "CE Module Properties", "Generic*"},
      {"CeModules", List({Text(g_cClassName, "CZarvCeModules"), Text(g_cProjectName, "MyProject")}),
       "CE Modules Properties", "Generic*"},
      {"CePlatforms", List({Text(g_cClassName, "CZarvCePlatforms"), Text(g_cPath, "C:\\WINCE\\PLATFORM")}),
       "CE Platforms Properties", "Generic*"},
      {"CesysgenbatFile",
       List({Text(g_cClassName, "CZarvCesysgenbatFile"), Text(g_cProjectName, "MyProject"),
             Text(g_cPath, "C:\\WINCE\\PUBLIC\\MyProject\\CESYSGEN.BAT")}),
       "CESYSGEN.BAT File Properties", "Generic, File*"},
      {"ComplexDependency",
       List({Text(g_cClassName, "CZarvComplexDependency"), List({module}, g_cLeft), List({component}, g_cRight),
             Text(g_cDependencyType, "Module")}),
       "Complex Dependency Properties", "Generic*"},
      {"DatFile", List({Text(g_cClassName, "CZarvDatFile"), Text(g_cPath, "C:\\P\\project.dat")}),
       ".DAT File Properties", "Generic, File*"},
      {"DbFile", List({Text(g_cClassName, "CZarvDbFile"), Text(g_cPath, "C:\\P\\project.db")}), ".DB File Properties",
       "Generic, File*"},
      {"Dependency",
       List(
           {Text(g_cClassName, "CZarvDependency"), List({module}, g_cReferenceKey), Text(g_cDependencyType, "Module")}),
       "Dependency Properties", "Generic*"},
      {"Directory",
       List({Text(g_cClassName, "CZarvDirectory"), Text(g_cPath, "C:\\WINCE\\PUBLIC\\CESHELL"),
             Text(g_cName, "CESHELL")}),
       "CE Component Properties", "Generic*"},
      {"EnvironmentVar",
       List({Text(g_cClassName, "CZarvEnvironmentVar"), Text(g_cName, "IMGNODEBUGGER"), Text(g_cValue, "1"),
             Text(g_cProjectName, "MyProject")}),
       "Environment Variable Properties", "Generic, Environment Variable*"},
      {"EnvironmentVars", List({Text(g_cClassName, "CZarvEnvironmentVars"), Text(g_cProjectName, "MyProject")}),
       "Environment Variables Properties", "Generic*"},
      {"EtkGallery", List({Text(g_cClassName, "CZarvEtkGallery"), Text(g_cPath, "")}), "ETK Gallery Properties",
       "Generic*"},
      {"Function", List({Text(g_cClassName, "CZarvFunction"), Text(g_cName, "CreateFileW")}), "Function Properties",
       "Generic*"},
      {"Gallery", List({Text(g_cClassName, "CZarvGallery")}), "Gallery Properties", "Generic*"},
      {"LocalGallery", List({Text(g_cClassName, "CZarvLocalGallery"), Text(g_cPath, "C:\\Gallery")}),
       "Local Gallery Properties", "Generic, Property Page*"},
      {"Platform", List({Text(g_cClassName, "CZarvPlatform"), Text(g_cName, "CEPC")}), "Platform Properties",
       "Generic*"},
      {"Project",
       List({Text(g_cClassName, "CZarvProject"), Text(g_cProjectName, "MyProject"), Text(g_cPlatform, "CEPC"),
             Text(g_cCPUType, "X86"), Text(g_cCPU, "Pentium")}),
       "Project Properties", "Generic, File, Project*"},
      {"ProjectbatFile",
       List({Text(g_cClassName, "CZarvProjectbatFile"), Text(g_cProjectName, "MyProject"),
             Text(g_cPath, "C:\\WINCE\\PUBLIC\\MyProject\\MyProject.bat")}),
       "Project.BAT File Properties", "Generic, File*"},
      {"RegFile", List({Text(g_cClassName, "CZarvRegFile"), Text(g_cPath, "C:\\P\\project.reg")}),
       ".REG File Properties", "Generic, File*"},
      {"RegFileKey",
       List({Text(g_cClassName, "CZarvRegFileKey"), Text(g_cPath, "HKEY_LOCAL_MACHINE\\Drivers\\Builtin\\Serial"),
             Text(g_cSourceFile, "project.reg")}),
       ".REG File Key Properties", "Generic, .REG File Key*"},
      {"RegFileValue",
       List({Text(g_cClassName, "CZarvRegFileValue"), Text(g_cPath, "HKEY_LOCAL_MACHINE\\Drivers\\Builtin\\Serial"),
             Text(g_cValueName, "Dll"), Text(g_cValueType, ""), Text(g_cValueData, "\"serial.dll\""),
             Text(g_cSourceFile, "project.reg")}),
       ".REG File Value Properties", "Generic, .REG File Value*"},
      {"RemoteGallery", List({Text(g_cClassName, "CZarvRemoteGallery"), Text(g_cURL, "http://gallery.example/ce")}),
       "Remote Gallery Properties", "Generic, Property Page*"},
      {"StrFile", List({Text(g_cClassName, "CZarvStrFile"), Text(g_cPath, "C:\\P\\project.str")}),
       ".STR File Properties", "Generic, File*"},
      {"Workspace", g_cWorkspaceKey, "Workspace Properties", "Generic, File*"},
      // The database's own classes, with the sheets the application names for them.
      {"Thread", thread, "Thread Properties", "Generic*"},
      {"Relationship", g_cContainsRelationshipKey, "Relationship Properties", "Generic*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sheet);
    const CQuvProperty key = Object(c.object);
    CQuvObjectReference object(key);
    CQuvProperty record;
    // Read before the sheet opens: the class record gives the presentable name that the Generic
    // page has to show.
    ASSERT_FALSE(object.GetClassProperties(record).IsError());
    // The expected description comes from the object, so the table does not have to repeat the
    // wording for each class.
    const std::string description = object.GetShortUserDescription();
    std::string caption, tabs, shownDescription, shownClass;
    CQuvError result = Show(object, false, [&](QWidget& sheet) {
      caption = Std(sheet.windowTitle());
      // Must come before any tab is changed, because the star has to mark the page the sheet chose
      // itself.
      tabs = TabTexts(sheet);
      PictureEveryPage(sheet, c.sheet);
      // Control names are looked up on the current page and are not unique across pages: the .BIB
      // File Entry page has an id1010 of its own, a check box. So the Generic tab is brought up
      // first.
      Tabs(sheet).setCurrentIndex(0);
      shownDescription = Shown(Page(sheet), "id1010");
      shownClass = Shown(Page(sheet), "id1011");
      // Cancel works for all rows alike, whereas the Project page can refuse OK.
      PressCancel(sheet);
    });
    EXPECT_EQ(result.GetErrorCode(), QUV_CANCELLED);
    EXPECT_EQ(caption, c.caption);
    EXPECT_EQ(tabs, c.tabs);
    EXPECT_EQ(shownDescription, description);
    EXPECT_EQ(shownClass, record.GetString(g_cUserPresentableName));
  }
  // Checked once for the whole loop: opening a sheet, walking through its tabs and cancelling asks
  // the user nothing.
  EXPECT_TRUE(prompts.texts().empty());
}

// These two sheets are created directly, so the steps that ShowPropertySheet does for a reference
// are written out: Create with the object's properties, then DoModal.
TEST_F(EverySheet, TheSheetsNoClassRecordNamesShowTheirObjectToo) {
  const CQuvProperty module = Object(List({Text(g_cClassName, "CZarvCeModule"), Text(g_cName, "coredll")}));
  struct Case {
    const char* sheet;
    // Owns the sheet until the table goes away. It cannot be copied, so the loop below takes each
    // case by reference.
    std::unique_ptr<CZarvObjectPropertySheet> instance;
    const char* caption;
  };
  Case cases[] = {
      {"Common", std::unique_ptr<CZarvObjectPropertySheet>(CZarvCommonPropertySheet::CreateInstance()),
       "Common Properties"},
      {"ProjectItems", std::unique_ptr<CZarvObjectPropertySheet>(CZarvProjectItemsPropertySheet::CreateInstance()),
       "Project Items Properties"},
  };
  for (Case& c : cases) {
    // Read afresh for each sheet, and kept alive until its DoModal has returned.
    CQuvProperty properties = Stored(module);
    ASSERT_FALSE(c.instance->Create(properties, false).IsError());
    std::string caption, tabs, description;
    // Registered before DoModal, which blocks until the sheet closes.
    testkit::whenModal([&](QWidget& sheet) {
      caption = Std(sheet.windowTitle());
      tabs = TabTexts(sheet);
      description = Shown(Page(sheet), "id1010");
      PictureEveryPage(sheet, c.sheet);
      // This action has no fallback that closes the sheet, so OK has to do it; DoModal then
      // answers IDOK.
      PressOK(sheet);
    });
    EXPECT_EQ(c.instance->DoModal(), IDOK);
    EXPECT_EQ(caption, c.caption);
    EXPECT_EQ(tabs, "Generic*");
    // Both sheets describe the same module, so the text is the same for each.
    EXPECT_EQ(description, "CE Mod. 'coredll'");
  }
}

TEST_F(EverySheet, TheSharedPagesSayWhatIsMissing) {
  // A project without a path is an untitled project file; the workspace's class has a
  // description, the project's none.
  const CQuvProperty project = Insert(List({Text(g_cClassName, "CZarvProject"), Text(g_cProjectName, "MyProject")}));
  std::string location, typeDescription;
  Show(project, false, [&](QWidget& sheet) {
    // The tabs are Generic, File and Project, so index 1 is the File page; the sheet itself opens
    // on Project.
    Tabs(sheet).setCurrentIndex(1);
    location = Shown(Page(sheet), "id1008");
    Tabs(sheet).setCurrentIndex(0);
    typeDescription = Shown(Page(sheet), "id1012");
  });
  // The quotes are part of the text shown and mark the name as a substitute for a real path.
  EXPECT_EQ(location, "'Untitled.zvp'");
  EXPECT_EQ(typeDescription, "None available");

  std::string workspaceLocation, workspaceDescription;
  Show(g_cWorkspaceKey, false, [&](QWidget& sheet) {
    // No tab is chosen first, because the workspace sheet opens on its last page, which is the
    // File page.
    workspaceLocation = Shown(Page(sheet), "id1008");
    Tabs(sheet).setCurrentIndex(0);
    workspaceDescription = Shown(Page(sheet), "id1012");
  });
  // The counterpart of the project above: a missing path gets a substitute name, a path that is
  // present but empty does not.
  EXPECT_EQ(workspaceLocation, "") << "an empty path shows as it is";
  EXPECT_EQ(workspaceDescription, "Workspaces are used to allow you to open the same set of projects easily.");
}

// Checks three long texts on three different pages, first on read-only sheets, where they must be
// whole, wrapped and reachable, then the path once more on an editable sheet.
TEST_F(EverySheet, LongTextsShowWholeOnTheFileAndGenericPages) {
  // A path of 94 characters, a complex dependency on eight modules, and a project name of 85
  // characters without a blank or a separator.
  const std::string path = "W:\\WINCE\\PUBLIC\\LONGPROJECTNAME\\OAK\\FILES\\INTERMEDIATE\\RETAIL\\X86\\I486\\LONGPROJECTNAME1234.REG";
  // The length is asserted so that a later change to the literal cannot shorten it until it no
  // longer needs a second line.
  ASSERT_EQ(path.size(), 94u);
  const CQuvProperty file = Insert(List({Text(g_cClassName, "CZarvRegFile"), Text(g_cPath, path)}));
  // Starts empty and carries the name of the right side; the eight modules are added to it before
  // it goes into the dependency.
  CQuvProperty rightKeys = List({}, g_cRight);
  for (int i = 1; i <= 8; ++i) {
    const CQuvProperty module =
        Object(List({Text(g_cClassName, "CZarvCeModule"), Text(g_cName, "module" + std::to_string(i))}));
    rightKeys.AddProperty(module);
  }
  const CQuvProperty left = Object(List({Text(g_cClassName, "CZarvCeModule"), Text(g_cName, "coredll")}));
  const CQuvProperty dependency = Insert(
      List({Text(g_cClassName, "CZarvComplexDependency"), List({left}, g_cLeft), rightKeys, Text(g_cDependencyType, "Needs")}));
  const std::string description = CQuvObjectReference(dependency).GetShortUserDescription();
  // The description is composed by the object, so its length is checked here: a short one would
  // fit on a line and prove nothing about wrapping.
  ASSERT_GT(description.size(), 150u);

  const std::string name = "KIOSK_TOUCHSCREEN_WITH_BARCODE_READER_AND_RECEIPT_PRINTER_FOR_THE_SHOP_FLOOR_TERMINAL";
  // The name has underscores but neither a blank nor a backslash, so there is no place where a
  // line could end by the rule used for the other two texts.
  ASSERT_EQ(name.size(), 85u);
  const CQuvProperty project = Insert(List({Text(g_cClassName, "CZarvProject"), Text(g_cProjectName, name),
                                            Text(g_cPlatform, "CEPC"), Text(g_cCPUType, "X86"), Text(g_cCPU, "Pentium")}));

  struct Case {
    const char* picture;
    CQuvProperty object;
    // Index of the tab that shows the text: 1 is the File page, 0 the Generic page and 2 the
    // project's own page.
    int tab;
    const char* control;
    std::string text;
    // Set for the project name, which has to be broken somewhere inside; the check of the line
    // ends is then skipped.
    bool cutInsideName;  // a name longer than a line
  } cases[] = {{"RegFile-long-location", file, 1, "id1008", path, false},
               {"ComplexDependency-long-description", dependency, 0, "id1010", description, false},
               {"Project-long-name", project, 2, "id1020", name, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    std::string shown;
    QStringList lines;
    // All start as false, so a case whose action stops early fails below instead of passing
    // unseen.
    bool readOnly = false, reachable = false, enabled = false;
    Show(c.object, true, [&](QWidget& sheet) {
      Tabs(sheet).setCurrentIndex(c.tab);
      auto* box = qobject_cast<QPlainTextEdit*>(&Control(Page(sheet), c.control));
      // A failed assertion leaves just this action, not the test. Show still closes the sheet, and
      // the checks after it fail on their starting values.
      ASSERT_NE(box, nullptr) << "shown in a box that wraps and scrolls";
      // Lets the pending layout and resize events run, because where the lines break depends on
      // the final width of the box.
      QApplication::processEvents();
      // Broken into lines only after a separator or a blank: no name is cut in two.
      lines = box->toPlainText().split(u'\n');
      // Joined with nothing between the lines, the text must equal the original. A break that
      // swallowed the blank or the backslash before it would show up here.
      shown = Std(lines.join(QString()));
      readOnly = box->isReadOnly();
      enabled = box->isEnabled();
      // All of it in view, or the rest within reach of the box's scroll bar.
      QScrollBar* bar = box->verticalScrollBar();
      // A maximum of 0 means that the whole text fits. Otherwise the bar has to be visible, or the
      // rest could not be reached.
      reachable = bar->maximum() == 0 || bar->isVisible();
      testkit::saveScreen(sheet, "Zarvobjects", c.picture);
    });
    EXPECT_EQ(shown, c.text);
    // More than one line proves that the text was wrapped, and so that the next check has line
    // ends to look at.
    EXPECT_GT(lines.size(), 1);
    // The last line is left out, as it ends where the text ends: the path's last line finishes
    // with ".REG", not with a separator.
    for (int k = 0; k + 1 < lines.size() && !c.cutInsideName; ++k)
      EXPECT_TRUE(lines[k].endsWith(u'\\') || lines[k].endsWith(u' ')) << Std(lines[k]);
    EXPECT_TRUE(readOnly);
    // A disabled box could not be scrolled, so this text box is made read-only and stays enabled,
    // unlike the controls in the read-only test below.
    EXPECT_TRUE(enabled) << "a read-only sheet leaves it scrollable";
    EXPECT_TRUE(reachable);
  }
  // The path fits whole without scrolling.
  Show(file, false, [&](QWidget& sheet) {
    // The File page is the last one of this sheet and so the one it opens on; no tab has to be
    // chosen.
    auto* box = qobject_cast<QPlainTextEdit*>(&Control(Page(sheet), "id1008"));
    ASSERT_NE(box, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(box->verticalScrollBar()->maximum(), 0);
    EXPECT_GE(box->document()->blockCount(), 1);
  });
}

// Opens each page that edits on a read-only sheet and closes it with its one working button.
// Nothing on the page may be enabled, and nothing may reach the database.
TEST_F(EverySheet, ReadOnlyPagesDisableWhatTheUserCouldChangeAndWriteNothing) {
  struct Case {
    const char* sheet;
    CQuvProperty object;
    // Listed by hand, so a new control on one of these pages has to be added here to be covered.
    Strings controls;  // every control of the page the user could change
  };
  // In each of these sheets the page that edits is the last one and is shown at once, so the
  // controls are looked up without choosing a tab.
  const Case cases[] = {
      {"BibFileFile",
       List({Text(g_cClassName, "CZarvBibFileFile"), Text(g_cSourcePath, "C:\\WINCE\\RELEASE\\nk.exe"),
             Text(g_cSourceFile, "platform.bib"), Text(g_cSection, "MODULES")}),
       {"id1001", "id1002", "id1009", "id1003", "id1006", "id1004", "id1005", "id1008", "id1007", "id1010"}},
      {"EnvironmentVar",
       List({Text(g_cClassName, "CZarvEnvironmentVar"), Text(g_cName, "A"), Text(g_cValue, "1"),
             Text(g_cProjectName, "MyProject")}),
       {"id1021", "id1022"}},
      {"Project",
       List({Text(g_cClassName, "CZarvProject"), Text(g_cProjectName, "MyProject"), Text(g_cPlatform, "CEPC"),
             Text(g_cCPUType, "X86"), Text(g_cCPU, "i486")}),
       {"id1007", "id1005", "id1006"}},
      {"RegFileKey",
       List({Text(g_cClassName, "CZarvRegFileKey"), Text(g_cPath, "HKEY_LOCAL_MACHINE\\Comm"),
             Text(g_cSourceFile, "project.reg")}),
       {"id1014", "id1015"}},
      // The name edit stays disabled although the value is not the key's default.
      {"RegFileValue",
       List({Text(g_cClassName, "CZarvRegFileValue"), Text(g_cPath, "HKEY_LOCAL_MACHINE\\Comm"),
             Text(g_cValueName, "Dll"), Text(g_cValueType, "dword:"), Text(g_cValueData, "1"),
             Text(g_cSourceFile, "project.reg")}),
       {"id1016", "id1019", "id1017", "id1018"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sheet);
    const CQuvProperty key = Insert(c.object);
    // Drops the report of the insert, so that the check at the end of the loop sees what the sheet
    // wrote.
    listener.Take();
    // Collects the names of controls that are still enabled, so a failure tells which ones they
    // are and not just that there was one.
    Strings enabled;
    std::string ok;
    // Both start as the opposite of what is expected, so values that were never read cannot pass.
    bool cancelEnabled = true, closed = false;
    CQuvError result = Show(key, true, [&](QWidget& sheet) {
      for (const std::string& id : c.controls)
        if (Enabled(Page(sheet), id.c_str())) enabled.push_back(id);
      // The button keeps the name id1 and changes its caption to Close, which is why PressOK below
      // still finds it.
      ok = Std(sheet.findChild<QPushButton*>("id1")->text());
      cancelEnabled = sheet.findChild<QPushButton*>("id2")->isEnabled();
      testkit::saveScreen(sheet, "Zarvobjects", std::string(c.sheet) + "-read-only");
      PressOK(sheet);
      // Read before Show would close an open sheet itself, so it tells whether the button did the
      // closing.
      closed = !sheet.isVisible();
    });
    // Closing a read-only sheet this way counts as success, not as the QUV_CANCELLED that Cancel
    // gives.
    EXPECT_FALSE(result.IsError()) << Message(result);
    EXPECT_EQ(enabled, Strings{});
    EXPECT_EQ(ok, "Close");
    EXPECT_FALSE(cancelEnabled);
    EXPECT_TRUE(closed);
    EXPECT_EQ(listener.Take(), Strings{}) << "nothing is written";
  }
  EXPECT_TRUE(prompts.texts().empty()) << "a read-only project sheet closes without its refusal";
}

}  // namespace
