// The dependency check on small hand-built catalogues and on the sample tree's own: what is
// missing and why, what clashes, unmet alternatives, the order of the results, and what the tool
// shows for each project: the message of a consistent project or the sheet with its pages.
#include "plat/gui/dialog.h"
#include "plat/gui/fakes.h"
#include "plat/gui/propsheet.h"
#include "quvutil/QuvUserInterface.h"
#include "tools_test_support.h"
#include "zarvtools/ZarvDependencyCheck.h"
#include "zarvtools/ZarvFileImports.h"

namespace {

class DependencyCheckTest : public ToolsTest {
 public:

  // A module "A" or a component "a": names in lower case, and names written "c:NAME", are components.
  static bool IsComponent(const std::string& name) {
    return std::islower(static_cast<unsigned char>(name[0])) != 0 || name.rfind("c:", 0) == 0;
  }
  CQuvProperty Item(std::string name) {
    const bool component = IsComponent(name);
    if (name.rfind("c:", 0) == 0) name = name.substr(2);
    CQuvObjectReference item;
    EXPECT_FALSE(item.Create(Key(component ? g_cCZarvCeComponent : g_cCZarvCeModule, g_cName, name), true, false).IsError());
    return item.GetObjectKey();
  }
  void Relate(const CQuvProperty& properties, const std::string& owner) {
    CQuvObjectReference dependency;
    ASSERT_FALSE(dependency.Create(properties, true, false).IsError());
    ASSERT_FALSE(dependency.AddParent(Item(owner), g_cDependenciesRelationshipKey).IsError());
  }
  // owner needs (or is incompatible with) target, as the importers record it.
  void Depend(const std::string& owner, const std::string& target, const CString& type = g_cNeeds) {
    CQuvProperty reference = Item(target);
    reference.SetName(g_cReferenceKey);
    Relate(List({CQuvProperty(g_cClassName, g_cCZarvDependency.str()), CQuvProperty(g_cDependencyType, type), reference}),
           owner);
  }
  // owner needs left, or else every one of right.
  void Alternative(const std::string& owner, const std::string& left, const std::vector<std::string>& right) {
    CQuvProperty rights(g_cRight);
    rights.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
    for (const std::string& r : right) rights.AddProperty(Item(r));
    Relate(List({CQuvProperty(g_cClassName, g_cCZarvComplexDependency.str()), CQuvProperty(g_cDependencyType, g_cNeeds.str()),
                 CQuvProperty(g_cLeft, Item(left)), rights}),
           owner);
  }
  // A project with its CESYSGEN.BAT object and the selection of its lists.
  CQuvProperty Project(const std::string& name, const std::vector<std::string>& selection) {
    auto create = [&](const CQuvProperty& properties, const CQuvProperty& parent, const CQuvProperty& relationship) {
      CQuvObjectReference object;
      EXPECT_FALSE(object.Create(properties, true, false).IsError());
      if (!parent.IsEmpty()) {
        EXPECT_FALSE(object.AddParent(parent, relationship).IsError());
      }
      return object.GetObjectKey();
    };
    const CQuvProperty project = create(Key(g_cCZarvProject, g_cProjectName, name), g_cWorkspaceKey, g_cContainsRelationshipKey);
    const CQuvProperty file = create(Key(g_cCZarvCesysgenbatFile, g_cProjectName, name), project, g_cContainsRelationshipKey);
    const CQuvProperty modules = create(Key(g_cCZarvCeModules, g_cProjectName, name), file, g_cContainsRelationshipKey);
    const CQuvProperty components = create(Key(g_cCZarvCeComponents, g_cProjectName, name), file, g_cContainsRelationshipKey);
    for (const std::string& item : selection) {
      const bool component = IsComponent(item);
      EXPECT_FALSE(CQuvObjectReference(Item(item)).AddParent(component ? components : modules, g_cReferencesRelationshipKey).IsError());
    }
    return project;
  }
  CQuvNoUserInterface ui;
  UserInterfaceScope scope{ui};
};

TEST_F(DependencyCheckTest, WhatIsMissingClashesOrIsUnmet) {
  struct Case {
    const char* what;
    std::function<void(DependencyCheckTest&)> catalogue;
    std::vector<std::string> selection;
    std::vector<std::string> need, incompatible;
  };
  const Case cases[] = {
      {"nothing to check", [](DependencyCheckTest& t) { t.Depend("A", "B"); }, {"A", "B", "x"}, {}, {}},
      {"a missing module that misses a component itself",
       [](DependencyCheckTest& t) {
         t.Depend("A", "B");
         t.Depend("B", "c");
       },
       {"A"},
       {"CE Com. 'c' <- CE Mod. 'B'", "CE Mod. 'B' <- CE Mod. 'A'"},
       {}},
      {"two items that need the same", [](DependencyCheckTest& t) {
         t.Depend("A", "M");
         t.Depend("d", "M");
       },
       {"A", "d"},
       {"CE Mod. 'M' <- CE Mod. 'A', CE Com. 'd'"},
       {}},
      {"a cycle of needs",
       [](DependencyCheckTest& t) {
         t.Depend("A", "X");
         t.Depend("X", "Y");
         t.Depend("Y", "X");
       },
       {"A"},
       {"CE Mod. 'X' <- CE Mod. 'A', CE Mod. 'Y'", "CE Mod. 'Y' <- CE Mod. 'X'"},
       {}},
      {"incompatible only with what is selected",
       [](DependencyCheckTest& t) {
         t.Depend("A", "D", g_cImcompatibleWith);
         t.Depend("A", "e", "incompatible with");
         t.Depend("A", "F", g_cImcompatibleWith);
       },
       {"A", "D", "e"},
       {},
       {"CE Mod. 'A' <- CE Mod. 'D', CE Com. 'e'"}},
      {"alternatives",
       [](DependencyCheckTest& t) {
         t.Alternative("A", "L", {"r1", "r2"});   // the left item is there
         t.Alternative("A", "M", {"r1"});         // every right item is there
         t.Alternative("A", "N", {});             // nothing on the right: met
         t.Alternative("A", "P", {"r1", "q"});    // unmet
         t.Alternative("b", "P", {"r1", "q"});    // the same, again: only the last owner is named
       },
       {"A", "L", "r1", "b"},
       {"Dep. 'Needs CE Mod. 'P' || ( CE Com. 'r1' CE Com. 'q' )' <- CE Com. 'b'"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenDatabase();
    c.catalogue(*this);
    CQuvProperty project = Project("P", c.selection);
    CZarvCheckProjectDependencies tool;
    CQuvError error = tool.CheckProjectDependencies(project);
    ASSERT_FALSE(error.IsError()) << Message(error);
    EXPECT_EQ(DependencyEntries(tool.m_needList), c.need);
    EXPECT_EQ(DependencyEntries(tool.m_incompatibleList), c.incompatible);
    EXPECT_EQ(tool.m_projectItems.GetCount(), c.selection.size());
  }
}

class CheckTool : public CZarvCheckProjectDependencies {
 public:
  using CZarvCheckProjectDependencies::DoToolAction;
};

// What a sheet shows: its title, then each page's caption with the lines of its entry list.
std::string Shown(plat::gui::PropertySheet& sheet) {
  std::string line = sheet.title() + (sheet.headerFlags() & plat::gui::PSH_NOAPPLYNOW ? " (no Apply):" : ":");
  for (int p = 0; p < sheet.pageCount(); ++p) {
    sheet.chooseTab(p);
    plat::gui::PropertyPage* page = sheet.page(p);
    line += " " + page->dialogTemplate().caption + " [";
    for (int k = 0; k < page->controls().count(1011); ++k) line += (k ? "; " : "") + page->controls().itemText(1011, k);
    line += "]";
  }
  return line;
}

TEST_F(DependencyCheckTest, EachProjectGetsItsMessageOrItsSheet) {
  Depend("A", "B");
  Depend("A", "C", g_cImcompatibleWith);
  Depend("C", "D", g_cImcompatibleWith);
  CheckTool tool;
  // In turn: consistent; needs only; incompatibilities only; both. A later project's result owes
  // nothing to an earlier one's items.
  for (const auto& [name, selection] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"Fine", {"B"}}, {"Needy", {"A"}}, {"Clash", {"C", "D"}}, {"Both", {"A", "C"}}})
    tool.m_projectList.AddProperty(Project(name, selection));

  plat::gui::ScriptedDialogs dialogs;
  std::vector<std::string> sheets;
  for (int i = 0; i < 3; ++i)
    dialogs.nextSheet([&](plat::gui::PropertySheet& sheet) {
      EXPECT_EQ(sheet.activeIndex(), 0);
      sheets.push_back(Shown(sheet));
      sheet.pressCancel();
    });
  CQuvError error = tool.DoToolAction();
  ASSERT_FALSE(error.IsError()) << Message(error);
  const std::vector<CQuvNoUserInterface::Shown> messages = ui.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text,
            "Based on the information in the ETK, Fine is consistent. This does not guarantee that the project will "
            "build or operate correctly in the target.");
  EXPECT_EQ(messages[0].style, MB_OK);
  EXPECT_EQ(sheets, (std::vector<std::string>{
                        "Dependencies - Needy (no Apply): Need [CE Mod. 'B']",
                        "Dependencies - Clash (no Apply): Incompatibilities [CE Mod. 'C']",
                        "Dependencies - Both (no Apply): Need [CE Mod. 'B'] Incompatibilities [CE Mod. 'A']",
                    }));
  // After the run the lists hold the last project's results.
  EXPECT_EQ(DependencyEntries(tool.m_incompatibleList), (std::vector<std::string>{"CE Mod. 'A' <- CE Mod. 'C'"}));
}

TEST_F(DependencyCheckTest, ThePagesShowWhatTheChosenEntryNames) {
  Depend("A", "Z");
  Depend("b", "Z");
  Depend("b", "y");
  Depend("A", "b", g_cImcompatibleWith);
  CheckTool tool;
  tool.m_projectList.AddProperty(Project("P", {"b", "A"}));
  plat::gui::ScriptedDialogs dialogs;
  std::vector<std::string> right;
  dialogs.nextSheet([&](plat::gui::PropertySheet& sheet) {
    plat::gui::PropertyPage* need = sheet.page(0);
    auto lines = [&](plat::gui::PropertyPage* page, int id) {
      std::string out;
      for (int k = 0; k < page->controls().count(id); ++k) out += (k ? "; " : "") + page->controls().itemText(id, k);
      return out;
    };
    // Sorted, the first line chosen and what it needs shown.
    right.push_back(lines(need, 1011) + " | " + std::to_string(need->controls().curSel(1011)) + " | " + lines(need, 1010));
    need->choose(1011, 1);
    right.push_back(lines(need, 1010));
    sheet.chooseTab(1);
    plat::gui::PropertyPage* incompatible = sheet.page(1);
    right.push_back(lines(incompatible, 1011) + " | " + lines(incompatible, 1012));
  });
  ASSERT_FALSE(tool.DoToolAction().IsError());
  EXPECT_EQ(right, (std::vector<std::string>{"CE Com. 'y'; CE Mod. 'Z' | 0 | CE Com. 'b'",
                                             "CE Com. 'b'; CE Mod. 'A'", "CE Mod. 'A' | CE Com. 'b'"}));
}

TEST_F(DependencyCheckTest, AProjectWithoutItsCesysgenbatEndsTheRun) {
  CheckTool tool;
  CQuvObjectReference bare;
  ASSERT_FALSE(bare.Create(Key(g_cCZarvProject, g_cProjectName, "Bare"), true, false).IsError());
  tool.m_projectList.AddProperty(bare.GetObjectKey());
  tool.m_projectList.AddProperty(Project("Later", {"A"}));
  CQuvError error = tool.DoToolAction();
  EXPECT_EQ(error.GetErrorCode(), QUV_FAILURE);
  EXPECT_EQ(Message(error), "Insufficient project data for this operation.");
  EXPECT_TRUE(ui.Messages().empty());
  EXPECT_EQ(tool.GetClassNameA(), "CZarvCheckProjectDependencies");
  EXPECT_EQ(tool.GetToolName(), "Check project dependencies");
  // An empty list is done at once.
  EXPECT_FALSE(CheckTool().DoToolAction().IsError());
}

// The catalogue of the sample tree: the makefile's modules and components and the needs,
// incompatibilities and alternatives of its component description file.
TEST_F(DependencyCheckTest, TheSampleTreesCatalogue) {
  const std::filesystem::path tree = pwtest::sourceDir() / "workbench" / "sampletree";
  plat::fs::setDrive('W', (tree / "WINCE").string());
  ProgramFolder program(tree / "program");
  RecordingToolListener listener;
  CZarvCesysgenMakefileImport makefile;
  makefile.Create(&listener);
  makefile.SetPauses(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
  ASSERT_FALSE(makefile.ProcessFile("W:\\PUBLIC\\COMMON\\CESYSGEN\\MAKEFILE").IsError());
  CZarvComptxtFileImport comptxt;
  comptxt.Create(&listener);
  ASSERT_FALSE(comptxt.ProcessFile("").IsError());

  // A kiosk that shows the task bar and caches URLs without the rest of the shell and internet.
  CQuvProperty project = Project("Kiosk", {"NK", "COREDLL", "c:TASKBAR", "c:URLCACHE"});
  CZarvCheckProjectDependencies tool;
  ASSERT_FALSE(tool.CheckProjectDependencies(project).IsError());
  // In the byte order of the entries' names; each missing item's own needs are there too.
  EXPECT_EQ(DependencyEntries(tool.m_needList),
            (std::vector<std::string>{
                "CE Com. 'INETCORE' <- CE Com. 'URLCACHE'",
                "CE Com. 'LMEM' <- CE Com. 'WMBASE'",
                "CE Com. 'MSGQUE' <- CE Com. 'WMBASE'",
                "CE Com. 'WMBASE' <- CE Com. 'TASKBAR'",
                "CE Mod. 'GWES' <- CE Com. 'TASKBAR'",
                "Dep. 'Needs CE Com. 'CORESTR' || ( CE Com. 'HEAP' CE Com. 'LMEM' )' <- CE Com. 'INETCORE'",
                "Dep. 'Needs CE Mod. 'FILESYS' ||  CE Com. 'FSMAIN'' <- CE Com. 'URLCACHE'",
            }));
  EXPECT_EQ(DependencyEntries(tool.m_incompatibleList), (std::vector<std::string>{"CE Com. 'TASKBAR' <- CE Com. 'URLCACHE'"}));
}

}  // namespace
