// The five pages that edit, used as a user uses them: what they show of the object, what their
// buttons and lists do, the refusals that keep the sheet open, and what OK writes to the database.
#include <algorithm>

#include <QTimer>

#include "sheet_window_fixture.h"

namespace {

using plat::gui::win::IDNO;
using plat::gui::win::IDYES;

// Compared with the whole style value, so a refusal box that gained a second button would fail
// just as one with another icon would.
constexpr unsigned kExclamation = 0x30;

// Browses twice, declining the proposed directory the first time and accepting it the second, then
// edits the other fields and saves. The widgets are read while the sheet is up; the stored record
// is read after Show has returned.
TEST_F(SheetWindowTest, BibFileEntryPageEditsTheEntryAndBrowsesForItsFile) {
  // The section and the attributes are in lower case on purpose: the page must match "modules" to
  // its MODULES entry and read "hs" as the two ticked boxes id1004 and id1005.
  const CQuvProperty entry =
      Insert(List({Text(g_cClassName, "CZarvBibFileFile"), Text(g_cSourcePath, "$(_FLATRELEASEDIR)\\nk.exe"),
                   Text(g_cSourceFile, "platform.bib"), Text(g_cTarget, "nk.exe"), Text(g_cSection, "modules"),
                   Text(g_cMemoryRegion, "NK"), Text(g_cTargetAttributes, "hs")}));
  // The replies are queued before the sheet opens because Show blocks until it closes. They are
  // used in turn: the first Browse takes y.dll and No, the second z.dll and Yes.
  prompts.chooseFile(Strings{"C:\\X\\y.dll"});
  prompts.answer(IDNO);
  prompts.chooseFile(Strings{"C:\\X\\z.dll"});
  prompts.answer(IDYES);
  std::string shown, afterNo, afterYes;
  // A named reference, not the bare key: changing the source path changes the key, and the new one
  // can be read from this reference once the sheet has closed.
  CQuvObjectReference object(entry);
  CQuvError result = Show(object, false, [&](QWidget& sheet) {
    QWidget& page = Page(sheet);
    shown = Shown(page, "id1001") + " | " + Shown(page, "id1002") + " | " + Shown(page, "id1003") + " | " +
            Shown(page, "id1006");
    // The boxes are not in numeric order, and the digits expected below follow this list: "1 1 0 0
    // 0" means id1004 and id1005 are ticked and the other three are not.
    for (const char* box : {"id1004", "id1005", "id1008", "id1007", "id1010"})
      shown += Checked(page, box) ? " 1" : " 0";
    EXPECT_EQ(Entries(page, "id1003"), (Strings{"FILES", "MODULES"}));
    EXPECT_EQ(Entries(page, "id1006"), Strings{"NK"});
    testkit::saveScreen(sheet, "Zarvobjects", "BibFileFile-editing");

    // With the answer No the source path stays as chosen, C:\X\y.dll, and the target name still
    // becomes y.dll.
    testkit::click(page, "id1009");
    afterNo = Shown(page, "id1001") + " | " + Shown(page, "id1002");
    testkit::click(page, "id1009");
    afterYes = Shown(page, "id1001") + " | " + Shown(page, "id1002");

    Choose(page, "id1003", "FILES");
    // RAM is not among the entries, which hold just NK, so it is typed into the combo box; Choose
    // accepts listed texts alone.
    Type(page, "id1006", "RAM");
    Tick(page, "id1005");  // Hidden off
    Tick(page, "id1007");  // Compressed on
    // The names set by the second Browse are left alone, so this one OK has to save browsed,
    // chosen, typed and ticked values together.
    PressOK(sheet);
  });
  ASSERT_FALSE(result.IsError()) << Message(result);
  EXPECT_EQ(shown, "nk.exe | $(_FLATRELEASEDIR)\\nk.exe | MODULES | NK 1 1 0 0 0");
  EXPECT_EQ(afterNo, "y.dll | C:\\X\\y.dll");
  EXPECT_EQ(afterYes, "z.dll | $(_FLATRELEASEDIR)\\z.dll");

  const auto requests = prompts.fileRequests();
  // Stops the test here when the count is wrong, because the lines below index both requests.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].initialFile, "C:\\WINCE\\nk.exe") << "a path without a drive starts in the CE root";
  // The second dialog starts from the path that the first one left in the page, not from the
  // stored path.
  EXPECT_EQ(requests[1].initialFile, "C:\\X\\y.dll");
  EXPECT_EQ(requests[0].flags, 0x4800u);
  EXPECT_EQ(requests[0].filter, "All Files (*.*)|*.*|EXEs and DLLs (*.exe;*.dll)|*.exe;*.dll||");
  EXPECT_NE(requests[0].owner, nullptr) << "the dialog belongs to the sheet";
  EXPECT_EQ(prompts.texts(), (Strings{"Insert $(_FLATRELEASEDIR) as the source directory?",
                                      "Insert $(_FLATRELEASEDIR) as the source directory?"}));
  EXPECT_EQ(prompts.boxes().at(0).style, 0x24u) << "Yes and No with the question icon";

  // The source path is a key attribute: the entry now goes by its new one.
  const CQuvProperty stored = Stored(object.GetObjectKey());
  // Modified changes with each run, so its expected text is built from the stored record itself
  // and proves just that the property is there. The attributes went from "hs" to "SC": H was
  // unticked, C ticked, and the letters are written in upper case.
  EXPECT_EQ(Briefs(stored), (Strings{"Class=CZarvBibFileFile", "Memory Region=RAM",
                                     "Modified=" + std::to_string(stored.GetInt32(g_cModified)), "Section=FILES",
                                     "Source File=platform.bib", "Source Path=$(_FLATRELEASEDIR)\\z.dll",
                                     "Target=z.dll", "Target Attributes=SC"}));
  // The object has moved to its new key and no copy is left under the old one.
  EXPECT_FALSE(db.ObjectExists(entry));
}

// Plays all the steps on one open sheet. Each refusal must leave it usable for the next step, and
// the last step must close it.
TEST_F(SheetWindowTest, EnvironmentVariablePageKeepsTheSheetOpenUntilNameAndValueAreSound) {
  const CQuvProperty variable = Insert(List({Text(g_cClassName, "CZarvEnvironmentVar"), Text(g_cName, "A"),
                                             Text(g_cValue, "1"), Text(g_cProjectName, "MyProject")}));
  // Drops what the insert above reported, so that later calls of Take show the sheet's own writes.
  listener.Take();
  struct Step {
    const char* name;
    const char* value;
    const char* refusal;  // null: the sheet closes
  };
  // Each refused step breaks one rule. The last two mark the limits: a blank inside a name is
  // refused but one before it is dropped, and an empty value is refused but a value of one blank
  // is kept.
  const Step steps[] = {
      {"   ", "1", "The environment variable name cannot be blank"},
      {"A B", "1",
       "The environment variable name contains illegal characters: it cannot hold blanks, line breaks or any of = & | "
       "< > ^ ( ) % ! \""},
      {"IMGNODEBUGGER", "", "The environment variable value cannot be blank"},
      {" IMGNODEBUGGER", " ", nullptr},
  };
  Strings stayedOpen;
  CQuvObjectReference object(variable);
  CQuvError result = Show(object, false, [&](QWidget& sheet) {
    for (const Step& step : steps) {
      // The page is looked up anew for each step, since Page means whichever tab is current after
      // the previous press.
      Type(Page(sheet), "id1021", step.name);
      Type(Page(sheet), "id1022", step.value);
      PressOK(sheet);
      // A sheet that is still visible after OK has refused. The accepted step skips this block, so
      // its write is not taken for an error.
      if (sheet.isVisible()) {
        stayedOpen.push_back(step.name);
        EXPECT_EQ(listener.Take(), Strings{}) << "a refusal writes nothing";
      }
    }
  });
  ASSERT_FALSE(result.IsError()) << Message(result);
  EXPECT_EQ(stayedOpen, (Strings{"   ", "A B", "IMGNODEBUGGER"}));
  // Built from the table, so the comparison covers number and order too: three refusals give
  // exactly three boxes, and the accepted step gives none.
  Strings refusals;
  for (const Step& step : steps)
    if (step.refusal) refusals.push_back(step.refusal);
  EXPECT_EQ(prompts.texts(), refusals);
  for (const auto& box : prompts.boxes()) EXPECT_EQ(box.style, kExclamation);
  // Written as typed, the name without the blank before it (the batch file's environment would not
  // give the blank back).
  const CQuvProperty stored = Stored(object.GetObjectKey());
  EXPECT_EQ(stored.GetString(g_cName), "IMGNODEBUGGER");
  EXPECT_EQ(stored.GetString(g_cValue), " ");
  // The name is part of the key, so after the rename nothing may be left under "A".
  EXPECT_FALSE(db.ObjectExists(variable));
}

// The lists can be changed freely and follow one another; the refusal comes at OK. Cancel is then
// the way out, which is why the result is QUV_CANCELLED.
TEST_F(SheetWindowTest, ProjectPageListsTheBuildTreeAndRefusesEveryChange) {
  // The CPU type is stored as "arm" while the tree has ARM: the page must select the entry without
  // regard to case and show the tree's spelling.
  const CQuvProperty project = Insert(List({Text(g_cClassName, "CZarvProject"), Text(g_cProjectName, "MyProject"),
                                            Text(g_cPlatform, "Odo"), Text(g_cCPUType, "arm"), Text(g_cCPU, "")}));
  listener.Take();
  // platform / CPU type / CPU, and the CPUs on offer.
  auto selection = [](QWidget& page) {
    // Each CPU gets a blank before it, so an empty list leaves nothing after the colon. Odo with
    // ARM and no CPU gives "Odo / ARM /  :", where the two blanks enclose the empty CPU.
    std::string cpus;
    for (const std::string& cpu : Entries(page, "id1006")) cpus += " " + cpu;
    return Shown(page, "id1007") + " / " + Shown(page, "id1005") + " / " + Shown(page, "id1006") + " :" + cpus;
  };
  Strings seen;
  bool openAfterOK = false;
  CQuvError result = Show(project, false, [&](QWidget& sheet) {
    QWidget& page = Page(sheet);
    EXPECT_EQ(Shown(page, "id1020"), "MyProject");
    EXPECT_EQ(Entries(page, "id1007"), (Strings{"CEPC", "Odo"}));
    EXPECT_EQ(Entries(page, "id1005"), (Strings{"ARM", "mips", "X86"}));
    seen.push_back(selection(page));
    // CEPC moves the CPU type from ARM to X86 and the CPU to i486, the first of the two on offer.
    Choose(page, "id1007", "CEPC");
    seen.push_back(selection(page));
    Choose(page, "id1005", "mips");
    seen.push_back(selection(page));
    // Going back to Odo keeps mips and R4100, unlike the move to CEPC, which replaced the CPU
    // type.
    Choose(page, "id1007", "Odo");
    seen.push_back(selection(page));
    testkit::saveScreen(sheet, "Zarvobjects", "Project-choices");
    PressOK(sheet);
    // Read between the two presses, because Cancel hides the sheet as well and would cover up an
    // OK that had closed it.
    openAfterOK = sheet.isVisible();
    PressCancel(sheet);
  });
  EXPECT_EQ(seen, (Strings{"Odo / ARM /  :",                    // ARM has no CPUs in the tree
                           "CEPC / X86 / i486 : i486 Pentium",  // CEPC brings its CPU type
                           "CEPC / mips / R4100 : R4100", "Odo / mips / R4100 : R4100"}));
  EXPECT_TRUE(openAfterOK);
  EXPECT_EQ(prompts.texts(), Strings{"ZW for CE currently does not allow changing the platform, CPU type or CPU."});
  EXPECT_EQ(result.GetErrorCode(), QUV_CANCELLED);
  EXPECT_EQ(listener.Take(), Strings{}) << "the project is never written through its sheet";
}

TEST_F(SheetWindowTest, ProjectPageShowsAFailingQueryOnceAndStaysUsable) {
  // Has to come before Show: the platform list is filled from the build tree, and without a root
  // that query fails.
  FixtureTree::SetRoot(nullptr);
  const CQuvProperty project = Insert(List({Text(g_cClassName, "CZarvProject"), Text(g_cProjectName, "MyProject"),
                                            Text(g_cPlatform, "CEPC"), Text(g_cCPUType, "X86")}));
  Strings platforms;
  Show(project, false, [&](QWidget& sheet) {
    platforms = Entries(Page(sheet), "id1007");
    // Leaving the page after the failed query must work, and must not bring the message up a
    // second time.
    Tabs(sheet).setCurrentIndex(0);
    EXPECT_EQ(Tabs(sheet).currentIndex(), 0);
  });
  EXPECT_EQ(platforms, Strings{});
  // One box in all, for opening the page and leaving it. The assertion also guards the indexing
  // below.
  ASSERT_EQ(prompts.boxes().size(), 1u);
  EXPECT_EQ(prompts.boxes()[0].style, 0x10u) << "the stop icon";
  // A result of 0 from rfind at position 0 means that the text starts with the query's path; what
  // follows it is left open.
  EXPECT_EQ(prompts.texts()[0].rfind("%_WINCEROOT%\\PLATFORM\\*", 0), 0u) << prompts.texts()[0];
}

// Starts each test with one registry key related to two values. The values hold their own copy of
// the key's path, so a renamed key has to carry the new path to each of them.
class RegFileKeyWindowTest : public SheetWindowTest {
 public:
  // The base set-up runs first because the inserts below need its database.
  void SetUp() override {
    SheetWindowTest::SetUp();
    key = Insert(Key("HKEY_LOCAL_MACHINE\\Drivers\\Serial"));
    for (const char* name : {"Dll", "Prefix"}) {
      const CQuvProperty value =
          Insert(List({Text(g_cClassName, "CZarvRegFileValue"), Text(g_cPath, "HKEY_LOCAL_MACHINE\\Drivers\\Serial"),
                       Text(g_cValueName, name), Text(g_cSourceFile, "p.reg")}));
      // The relationship is made explicitly; the equal paths alone are not counted on to link a
      // value to its key.
      Relate(key, value);
    }
  }
  static CQuvProperty Key(const char* path) {
    return List({Text(g_cClassName, "CZarvRegFileKey"), Text(g_cPath, path), Text(g_cSourceFile, "p.reg")});
  }
  // "name=path" of every value, sorted.
  Strings ValuePaths() {
    // Selects by class alone, so a value left behind under the old path, or a duplicate, would
    // show up as an extra or differing entry. The records are read back from the database, not
    // taken from the sheet.
    CQuvProperty keys;
    db.SelectObjects(List({Text(g_cClassName, "CZarvRegFileValue")}), keys, false);
    Strings out;
    for (unsigned i = 0; i < keys.GetCount(); ++i) {
      const CQuvProperty value = Stored(keys.GetProperty(i));
      out.push_back(value.GetString(g_cValueName) + "=" + value.GetString(g_cPath));
    }
    // Sorted so that the expectations do not depend on the order in which the database returns the
    // keys.
    std::sort(out.begin(), out.end());
    return out;
  }
  // Keeps the key as first inserted. After a rename it names the old object, which is how a test
  // can check that the old one is gone.
  CQuvProperty key;
};

TEST_F(RegFileKeyWindowTest, ANewPathIsWrittenOnceAndReachesTheValues) {
  std::string shown;
  Strings roots;
  CQuvObjectReference object(key);
  CQuvError result = Show(object, false, [&](QWidget& sheet) {
    QWidget& page = Page(sheet);
    shown = Shown(page, "id1014") + " | " + Shown(page, "id1015");
    roots = Entries(page, "id1014");
    // The root and the rest of the path are separate controls, and both are changed here so that
    // the saved path has to be joined from the two.
    Choose(page, "id1014", "HKEY_CURRENT_USER");
    // The blanks and the backslashes at both ends are dropped before the path is joined: the
    // result is HKEY_CURRENT_USER\Drivers\Serial2, without a doubled or trailing separator.
    Type(page, "id1015", " \\Drivers\\Serial2\\ ");
    // Confirmed from another page: the key page still carries the path to the values.
    Tabs(sheet).setCurrentIndex(0);
    PressOK(sheet);
  });
  ASSERT_FALSE(result.IsError()) << Message(result);
  // The stored path is split at its first backslash; the later ones stay in the edit.
  EXPECT_EQ(shown, "HKEY_LOCAL_MACHINE | Drivers\\Serial");
  EXPECT_EQ(roots, (Strings{"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS"}));
  EXPECT_EQ(Stored(object.GetObjectKey()).GetString(g_cPath), "HKEY_CURRENT_USER\\Drivers\\Serial2");
  EXPECT_FALSE(db.ObjectExists(key));
  // Exactly two values, both under the new path: they were moved along with the key, not copied.
  EXPECT_EQ(ValuePaths(),
            (Strings{"Dll=HKEY_CURRENT_USER\\Drivers\\Serial2", "Prefix=HKEY_CURRENT_USER\\Drivers\\Serial2"}));
  EXPECT_TRUE(prompts.texts().empty());
}

TEST_F(RegFileKeyWindowTest, CancelWritesNothing) {
  // Drops the reports of the set-up's inserts and relationships, which would otherwise look like
  // writes of the sheet.
  listener.Take();
  CQuvError result = Show(key, false, [&](QWidget& sheet) {
    Type(Page(sheet), "id1015", "Elsewhere");
    PressCancel(sheet);
  });
  EXPECT_EQ(result.GetErrorCode(), QUV_CANCELLED);
  EXPECT_EQ(listener.Take(), Strings{});
  EXPECT_EQ(ValuePaths(),
            (Strings{"Dll=HKEY_LOCAL_MACHINE\\Drivers\\Serial", "Prefix=HKEY_LOCAL_MACHINE\\Drivers\\Serial"}));
}

TEST_F(SheetWindowTest, RegFileValuePageFollowsTheDefaultNameAndTheTypeAndChecksTheData) {
  // Type and data are stored in a spelling the page does not show: "DWORD:" has to find the dword
  // entry, and 1f5 appears as 0x1F5.
  const CQuvProperty value = Insert(List(
      {Text(g_cClassName, "CZarvRegFileValue"), Text(g_cPath, "HKEY_LOCAL_MACHINE\\Comm"), Text(g_cValueName, "Dll"),
       Text(g_cValueType, "DWORD:"), Text(g_cValueData, "1f5"), Text(g_cSourceFile, "p.reg")}));
  // name (enabled or not) | default box | type | data
  auto state = [](QWidget& page) {
    // Puts the four linked controls in one line, so that each step below shows what changed and
    // what stayed.
    return Shown(page, "id1016") + (Enabled(page, "id1016") ? "" : " (disabled)") + " | " +
           (Checked(page, "id1019") ? "default" : "-") + " | " + Shown(page, "id1017") + " | " + Shown(page, "id1018");
  };
  Strings seen;
  CQuvObjectReference object(value);
  CQuvError result = Show(object, false, [&](QWidget& sheet) {
    QWidget& page = Page(sheet);
    EXPECT_EQ(Entries(page, "id1017"),
              (Strings{"dword - REG_DWORD", "hex - REG_BINARY", "multi_sz - REG_MULTI_SZ", "string - REG_SZ"}));
    seen.push_back(state(page));
    // Typing @ is the same as ticking the default box: the box becomes ticked and the name edit is
    // disabled.
    Type(page, "id1016", "@");
    seen.push_back(state(page));
    // Unticking enables the name again and puts "Value Name" in place of the @, which would mean
    // the default value.
    Tick(page, "id1019");
    seen.push_back(state(page));
    Choose(page, "id1017", "dword - REG_DWORD");  // the entry already chosen leaves the data alone
    seen.push_back(state(page));
    // A real change of type replaces the data: 0x1F5 gives way to a quoted sample string.
    Choose(page, "id1017", "string - REG_SZ");
    seen.push_back(state(page));
    testkit::saveScreen(sheet, "Zarvobjects", "RegFileValue-editing");
    // Typed without quotes, so OK must refuse it and the sheet stays open for the corrected input.
    Type(page, "id1018", "My String");
    PressOK(sheet);
    if (sheet.isVisible()) seen.push_back("open");
    Type(page, "id1016", " Port ");
    // The line break is typed as the Return key. It and the leading blank are dropped on saving,
    // while the quotes stay part of the data.
    Type(page, "id1018", " \"COM1:\"\n");
    PressOK(sheet);
  });
  ASSERT_FALSE(result.IsError()) << Message(result);
  EXPECT_EQ(seen, (Strings{"Dll | - | dword - REG_DWORD | 0x1F5", "@ (disabled) | default | dword - REG_DWORD | 0x1F5",
                           "Value Name | - | dword - REG_DWORD | 0x1F5", "Value Name | - | dword - REG_DWORD | 0x1F5",
                           "Value Name | - | string - REG_SZ | \"My String\"", "open"}));
  EXPECT_EQ(prompts.texts(), Strings{"String data must be enclosed in quotes, e.g. \"my string\""});
  const CQuvProperty stored = Stored(object.GetObjectKey());
  EXPECT_EQ(stored.GetString(g_cValueName), "Port");
  // A string value is stored with an empty type, not with a word such as "string".
  EXPECT_EQ(stored.GetString(g_cValueType), "");
  EXPECT_EQ(stored.GetString(g_cValueData), "\"COM1:\"");
}

TEST_F(SheetWindowTest, RegFileValuePageOpensADefaultValueWithItsNameDisabled) {
  const CQuvProperty value = Insert(
      List({Text(g_cClassName, "CZarvRegFileValue"), Text(g_cPath, "HKEY_LOCAL_MACHINE\\Comm"), Text(g_cValueName, "@"),
            Text(g_cValueType, "hex:"), Text(g_cValueData, "00,ab"), Text(g_cSourceFile, "p.reg")}));
  // Both start as the opposite of what is expected, so the test also fails if the sheet never
  // comes up.
  bool nameEnabled = true, isDefault = false;
  std::string data;
  Show(value, false, [&](QWidget& sheet) {
    nameEnabled = Enabled(Page(sheet), "id1016");
    isDefault = Checked(Page(sheet), "id1019");
    data = Shown(Page(sheet), "id1018");
  });
  EXPECT_FALSE(nameEnabled);
  EXPECT_TRUE(isDefault);
  EXPECT_EQ(data, "00,AB");
}

}  // namespace

namespace {

// The widget of the window that has (or, the window active, would have) the keyboard focus.
std::string FocusName(QWidget& window) {
  // Asks the window and not the application, because a window shown offscreen need not be the
  // active one.
  QWidget* focus = window.focusWidget();
  return focus ? Std(focus->objectName()) : std::string("(none)");
}

// The objects whose pages refuse what their files cannot hold.
CQuvProperty Variable(const char* name) {
  // These builders give objects that their pages accept as they are, so a refusal can come just
  // from the text a test types.
  return List({Text(g_cClassName, "CZarvEnvironmentVar"), Text(g_cName, name), Text(g_cValue, "1"),
               Text(g_cProjectName, "MyProject")});
}
CQuvProperty BibEntry() {
  return List({Text(g_cClassName, "CZarvBibFileFile"), Text(g_cSourcePath, "x.dll"), Text(g_cSourceFile, "p.bib"),
               Text(g_cTarget, "x.dll"), Text(g_cSection, "MODULES"), Text(g_cMemoryRegion, "NK")});
}
CQuvProperty RegKey() {
  return List({Text(g_cClassName, "CZarvRegFileKey"), Text(g_cPath, "HKEY_LOCAL_MACHINE\\Software"),
               Text(g_cSourceFile, "p.reg")});
}
CQuvProperty RegValue() {
  return List({Text(g_cClassName, "CZarvRegFileValue"), Text(g_cPath, "HKEY_LOCAL_MACHINE\\Software"),
               Text(g_cValueName, "Greeting"), Text(g_cValueType, ""), Text(g_cValueData, "\"Hello\""),
               Text(g_cSourceFile, "p.reg")});
}

// One page's apply has the sheet check every page: after a refusal the sheet shows the page whose
// field was refused, with that field focused, whichever tab the user visited before.
TEST_F(SheetWindowTest, ARefusalShowsThePageOfTheRefusedFieldWithTheFieldFocused) {
  struct Case {
    CQuvProperty object;
    const char* field;
    const char* typed;
    const char* tabs;
  };
  // Each text breaks a rule of its own page. _PROJECTNOTE is refused although it has none of the
  // characters listed as illegal, so the name check covers more than characters.
  const Case cases[] = {
      {Variable("IMGNODEBUGGER"), "id1022", "", "Generic, Environment Variable*"},
      {Variable("IMGFLASH"), "id1021", "_PROJECTNOTE", "Generic, Environment Variable*"},
      {BibEntry(), "id1001", "my sample shell.dll", "Generic, .BIB File Entry*"},
      {RegKey(), "id1015", "Software\\Sam]ple", "Generic, .REG File Key*"},
      {RegValue(), "id1018", "\"Hello\nWorld\"", "Generic, .REG File Value*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    const CQuvProperty key = Insert(c.object);
    std::string tabs, focus;
    Show(key, false, [&](QWidget& sheet) {
      // The user looks at the Generic tab and comes back.
      Tabs(sheet).setCurrentIndex(0);
      Tabs(sheet).setCurrentIndex(1);
      Type(Page(sheet), c.field, c.typed);
      PressOK(sheet);
      // Tabs and focus are read before the lambda returns, because Show closes the refused sheet
      // right after it.
      tabs = TabTexts(sheet);
      focus = FocusName(sheet);
      if (std::string(c.field) == "id1022") testkit::saveScreen(sheet, "Zarvobjects", "EnvironmentVar-refused");
    });
    EXPECT_EQ(tabs, c.tabs);
    EXPECT_EQ(focus, c.field);
    EXPECT_TRUE(db.ObjectExists(key)) << "a refusal writes nothing";
  }
  // The prompts are shared by the whole loop: five cases, five boxes, so no page reports its
  // refusal twice.
  EXPECT_EQ(prompts.boxes().size(), std::size(cases));
}

// The refusals as the user sees them, in the layer's own message boxes.
TEST_F(SheetWindowTest, TheRefusalsAsShown) {
  // Takes the place of the fixture's scripted prompts until the test ends, so that real message
  // boxes come up.
  plat::gui::SeamScope real{plat::gui::qtPrompts()};
  struct Case {
    CQuvProperty object;
    const char* field;
    const char* typed;
    const char* screen;
  };
  const Case cases[] = {
      {BibEntry(), "id1002", "C:\\Program Files\\sample.exe", "refused-bib-path"},
      {RegKey(), "id1015", "Software\\Sam]ple", "refused-reg-subkey"},
      {RegValue(), "id1018", "\"Hello\nWorld\"", "refused-reg-data"},
      {Variable("IMGNODEBUGGER"), "id1021", "_PROJECTNOTE", "refused-variable-name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    QString text;
    bool stayedOpen = false;
    // The box comes up while OK is being pressed, so the press is posted: the modal queue serves
    // one dialog at a time, from the event loop of the one before.
    testkit::whenModal([&](QWidget& sheet) {
      Type(Page(sheet), c.field, c.typed);
      // Registered before OK is pressed, since the press does not return while the box is open.
      testkit::whenModal([&](QWidget& box) {
        // A message box can have other labels, such as the one for its icon, so the longest text
        // is taken as the message.
        for (auto* label : box.findChildren<QLabel*>())
          if (label->text().size() > text.size()) text = label->text();
        testkit::saveScreen(box, "Zarvobjects", c.screen);
        // Return closes the box, which lets the waiting PressOK go on.
        testkit::pressKey(box, Qt::Key_Return);
      });
      QTimer::singleShot(0, &sheet, [&sheet, &stayedOpen] {
        // Returns once the box has been answered, so the visibility read next tells whether OK was
        // refused. The sheet is then closed by hand, or ShowPropertySheet would not return.
        PressOK(sheet);
        stayedOpen = sheet.isVisible();
        sheet.close();
      });
    });
    // The fixture's Show is not used here: it closes the sheet as soon as its action returns,
    // before the posted press could run.
    CQuvObjectReference object(Insert(c.object));
    object.ShowPropertySheet(false);
    // False if the sheet or its message box did not come up, because that action would still be
    // waiting.
    EXPECT_TRUE(testkit::modalActionsDone());
    EXPECT_TRUE(stayedOpen);
    EXPECT_FALSE(text.isEmpty());
  }
}

}  // namespace
