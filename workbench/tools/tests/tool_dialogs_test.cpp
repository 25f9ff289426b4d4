// The rules of the tools' dialogs, on controls in memory: what the lists hold and select, how the
// Project Properties choices refill each other, and how the Clean Project boxes follow All.
#include "loaders_test_support.h"
#include "plat/gui/fakes.h"
#include "plat/gui/win.h"
#include "quvutil/QuvUserInterface.h"
#include "zarvtools/ZarvToolDialogs.h"

namespace {

namespace win = plat::gui::win;
using plat::gui::Dialog;

class ToolDialogsTest : public SampleTreeTest {
 protected:
  static std::vector<std::string> Items(Dialog& d, int id) {
    std::vector<std::string> items;
    for (int i = 0; i < d.controls().count(id); ++i) items.push_back(d.controls().itemText(id, i));
    return items;
  }
  static std::string Selected(Dialog& d, int id) {
    int sel = d.controls().curSel(id);
    return sel < 0 ? "(none)" : d.controls().itemText(id, sel);
  }
  plat::gui::ScriptedDialogs dialogs;
};

TEST_F(ToolDialogsTest, LoadProjectListsTheProjectsAndTakesWhatIsTyped) {
  CZarvLoadProjectDialog dialog;
  dialogs.next([](Dialog& d) {
    // The kit's own folders are left out; the box sorts.
    EXPECT_EQ(Items(d, 1001), (std::vector<std::string>{"Kiosk", "SAMPLE", "WRITTEN"}));
    EXPECT_EQ(Selected(d, 1001), "Kiosk");
    d.type(1001, "NotListed");
    d.click(win::IDOK);
  });
  EXPECT_EQ(dialog.doModal(), win::IDOK);
  EXPECT_EQ(dialog.m_projectName, "NotListed");

  // Without a tree the list stays empty and the user is told why.
  winceRoot.reset();
  ScopedEnvironment noRoot("_WINCEROOT", std::nullopt);
  CZarvLoadProjectDialog empty;
  dialogs.next([](Dialog& d) { EXPECT_EQ(d.controls().count(1001), 0); });
  EXPECT_EQ(empty.doModal(), win::IDCANCEL);
  ASSERT_EQ(boxes.Messages().size(), 1u);
  EXPECT_EQ(boxes.Messages()[0].style, MB_OK | MB_ICONSTOP);
}

TEST_F(ToolDialogsTest, ProjectPropertiesRefillsItsChoices) {
  struct Case {
    const char* name;
    const char* platform;
    const char* cpuType;
    const char* cpu;
    std::function<void(Dialog&)> act;
    // After init and the actions: the selections of 1007, 1005, 1006 and the items of 1006.
    const char* platformSel;
    const char* cpuTypeSel;
    const char* cpuSel;
    std::vector<std::string> cpus;
  } cases[] = {
      // The first platform is CEPC: the CPU type starts as X86 even when the file named another.
      {"empty fields", "", "", "", nullptr, "CEPC", "x86", "i486", {"i486", "i586"}},
      {"the file's values", "Odo", "SH3", "SH3", nullptr, "Odo", "x86", "i486", {"i486", "i586"}},
      // Choosing a CPU type refills the CPUs and selects the first.
      {"CPU type chosen", "", "", "", [](Dialog& d) { d.choose(1005, 0); }, "CEPC", "MIPS", "R4100", {"R4100"}},
      // Choosing Odo keeps the CPU type; choosing CEPC back sets X86 again.
      {"platform chosen",
       "",
       "",
       "",
       [](Dialog& d) {
         d.choose(1005, 1);
         d.choose(1007, 1);
         EXPECT_EQ(Selected(d, 1005), "SH3");
         d.choose(1007, 0);
       },
       "CEPC",
       "x86",
       "i486",
       {"i486", "i586"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CZarvProjectPropertiesDialog dialog;
    dialog.m_path = "W:\\P\\P.zvp";
    dialog.m_platform = c.platform;
    dialog.m_cpuType = c.cpuType;
    dialog.m_cpu = c.cpu;
    dialogs.next([&](Dialog& d) {
      EXPECT_EQ(d.controls().text(1008), "W:\\P\\P.zvp");
      EXPECT_EQ(Items(d, 1007), (std::vector<std::string>{"CEPC", "Odo"}));
      EXPECT_EQ(Items(d, 1005), (std::vector<std::string>{"MIPS", "SH3", "x86"}));
      if (c.act) c.act(d);
      EXPECT_EQ(Selected(d, 1007), c.platformSel);
      EXPECT_EQ(Selected(d, 1005), c.cpuTypeSel);
      EXPECT_EQ(Selected(d, 1006), c.cpuSel);
      EXPECT_EQ(Items(d, 1006), c.cpus);
      d.click(win::IDOK);
    });
    ASSERT_EQ(dialog.doModal(), win::IDOK);
    EXPECT_EQ(dialog.m_platform, c.platformSel);
    EXPECT_EQ(dialog.m_cpuType, c.cpuTypeSel);
    EXPECT_EQ(dialog.m_cpu, c.cpuSel);
  }
  EXPECT_TRUE(boxes.Messages().empty());
}

TEST_F(ToolDialogsTest, ProjectPropertiesWithoutPlatformsShowsWhyAndStaysEmpty) {
  std::filesystem::remove_all(OnDisk("PLATFORM"));
  CZarvProjectPropertiesDialog dialog;
  dialog.m_path = "W:\\P\\P.zvp";
  dialogs.next([](Dialog& d) {
    EXPECT_EQ(d.controls().text(1008), "Path");
    EXPECT_EQ(d.controls().count(1007), 0);
    EXPECT_EQ(d.controls().count(1005), 0);
  });
  dialog.doModal();
  EXPECT_EQ(boxes.Messages().size(), 1u);
}

TEST_F(ToolDialogsTest, CleanProjectBoxesFollowAll) {
  struct Case {
    std::vector<int> clicks;
    // The check states of 1013, 1014, 1015 and 1016 afterwards.
    std::vector<int> checks;
  } cases[] = {
      {{}, {1, 0, 0, 0}},
      {{1016}, {1, 1, 1, 1}},
      // Unchecking one of the three unchecks All.
      {{1016, 1014}, {1, 0, 1, 0}},
      // All after unchecking everything checks all three.
      {{1013, 1016}, {1, 1, 1, 1}},
      // All unchecked by its own click leaves the three as they are.
      {{1016, 1016}, {1, 1, 1, 0}},
      {{1014, 1015}, {1, 1, 1, 0}},
      {{1013}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.clicks));
    CZarvCleanProjectDialog dialog;
    dialogs.next([&](Dialog& d) {
      for (int id : c.clicks) d.click(id);
      std::vector<int> checks;
      for (int id : {1013, 1014, 1015, 1016}) checks.push_back(d.controls().check(id));
      EXPECT_EQ(checks, c.checks);
      d.click(win::IDOK);
    });
    ASSERT_EQ(dialog.doModal(), win::IDOK);
    EXPECT_EQ((std::vector<int>{dialog.m_project, dialog.m_platform, dialog.m_flatReleaseDir, dialog.m_all}), c.checks);
  }
}

}  // namespace
