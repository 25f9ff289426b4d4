// The project page against the fixture build tree: its lists, the platform and CPU-type choices,
// and the refusal of every change.
#include <gtest/gtest.h>

#include "zarv_build_tree_fixture.h"
#include "zarv_test_support.h"
#include "zarvobjects/ZarvSheetLogic.h"
#include "zarvobjects/ZarvVocabulary.h"

namespace {

using Entries = std::vector<CString>;

CQuvProperty Project(const char* platform, const char* cpuType, const char* cpu) {
  return List(
      {Text(g_cProjectName, "MyProject"), Text(g_cPlatform, platform), Text(g_cCPUType, cpuType), Text(g_cCPU, cpu)});
}

// The three lists' selections.
std::string Selection(const CZarvProjectPageLogic& page) {
  return page.m_platform + " / " + page.m_cpuType + " / " + page.m_cpu;
}

class ProjectPageTest : public ::testing::Test {
 protected:
  void Open(const CQuvProperty& project) {
    page.Fill(project);
    page.InitDialog();
  }
  FixtureTree tree;
  ScriptedUserInterface ui;
  CZarvProjectPageLogic page;
};

TEST_F(ProjectPageTest, ListsTheTreeAndSelectsTheStoredSettings) {
  Open(Project("cepc", "x86", "pentium"));
  EXPECT_EQ(page.m_name, "MyProject");
  EXPECT_EQ(page.m_platforms, (Entries{"CEPC", "Odo"}));
  EXPECT_EQ(page.m_cpuTypes, (Entries{"ARM", "mips", "X86"}));
  EXPECT_EQ(page.m_cpus, (Entries{"i486", "Pentium"}));
  EXPECT_EQ(Selection(page), "CEPC / X86 / Pentium") << "each list selects the entry the text begins";
  EXPECT_TRUE(ui.Shown().empty());

  // A stored platform the tree does not have leaves its list without a selection.
  CZarvProjectPageLogic other;
  other.Fill(Project("Keywest", "MIPS", "R4"));
  other.InitDialog();
  EXPECT_EQ(Selection(other), " / mips / R4100");
}

TEST_F(ProjectPageTest, ChoosingAPlatformOrCpuTypeReloadsTheCpus) {
  enum Choice { kPlatform, kCpuType };
  struct Case {
    const char* stored[3];  // platform, CPU type, CPU
    Choice choice;
    const char* chosen;
    const char* selection;
    Entries cpus;
  };
  const Case cases[] = {
      // CEPC, in any case, brings its CPU type.
      {{"Odo", "ARM", ""}, kPlatform, "CEPC", "CEPC / X86 / i486", {"i486", "Pentium"}},
      {{"Odo", "ARM", ""}, kPlatform, "cepc", "CEPC / X86 / i486", {"i486", "Pentium"}},
      // Another platform keeps the CPU type and reloads its CPUs, selecting the first.
      {{"CEPC", "mips", ""}, kPlatform, "Odo", "Odo / mips / R4100", {"R4100"}},
      {{"CEPC", "X86", "Pentium"}, kCpuType, "mips", "CEPC / mips / R4100", {"R4100"}},
      // A CPU type without CPUs empties the list.
      {{"CEPC", "X86", "Pentium"}, kCpuType, "ARM", "CEPC / ARM / ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    CZarvProjectPageLogic page;
    page.Fill(Project(c.stored[0], c.stored[1], c.stored[2]));
    page.InitDialog();
    if (c.choice == kPlatform)
      page.SelectPlatform(c.chosen);
    else
      page.SelectCpuType(c.chosen);
    EXPECT_EQ(Selection(page), c.selection);
    EXPECT_EQ(page.m_cpus, c.cpus);
  }
  EXPECT_TRUE(ui.Shown().empty());
}

TEST_F(ProjectPageTest, CepcWithoutX86ClearsTheCpuType) {
  FixtureTree noX86({"Public/Common/oak/Target/ARM", "Public/Common/sdk/lib/ARM/SA1100", "PLATFORM/CEPC"});
  Open(Project("Odo", "ARM", "SA1100"));
  page.SelectPlatform("CEPC");
  EXPECT_EQ(Selection(page), "CEPC /  / SA1100") << "the CPU list stays as it was";
}

TEST_F(ProjectPageTest, TreesWithoutCpuTypesOrRootFillWhatTheyCan) {
  {
    FixtureTree bare({"PLATFORM/CEPC", "Public/Common/oak/Target"});
    CZarvProjectPageLogic page;
    page.Fill(Project("CEPC", "X86", "Pentium"));
    page.InitDialog();
    EXPECT_EQ(page.m_platforms, Entries{"CEPC"});
    EXPECT_TRUE(page.m_cpuTypes.empty());
    EXPECT_TRUE(page.m_cpus.empty());
    EXPECT_TRUE(ui.Shown().empty()) << "an empty list is no failure";
  }
  // No root: the first query's failure is shown once, with the stop icon, and nothing is listed.
  FixtureTree::SetRoot(nullptr);
  CZarvProjectPageLogic page;
  page.Fill(Project("CEPC", "X86", "Pentium"));
  page.InitDialog();
  EXPECT_TRUE(page.m_platforms.empty());
  EXPECT_TRUE(page.m_cpuTypes.empty());
  const std::vector<std::string> shown = ui.Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("10: %_WINCEROOT%\\PLATFORM\\* The error was: ", 0), 0u) << shown[0];
}

TEST_F(ProjectPageTest, ACpuTypeThatIsNoFolderNameIsShownAndNotListed) {
  Open(Project("CEPC", "..\\..", ""));
  EXPECT_TRUE(page.m_cpus.empty());
  EXPECT_EQ(ui.Shown(), std::vector<std::string>{"10: Invalid CPU type \"..\\..\"."});
  // An empty CPU type asks for nothing.
  ScriptedUserInterface quiet;
  CZarvProjectPageLogic empty;
  empty.Fill(Project("CEPC", "", ""));
  empty.InitDialog();
  EXPECT_TRUE(empty.m_cpus.empty());
  EXPECT_TRUE(quiet.Shown().empty());
}

TEST_F(ProjectPageTest, ExtractionAlwaysRefuses) {
  Open(Project("CEPC", "X86", "Pentium"));
  page.SelectCpuType("ARM");
  CQuvProperty properties = List({});
  CQuvError error = page.Extract(properties);
  EXPECT_EQ(error.GetErrorCode(), 7u);
  EXPECT_EQ(Message(error), "ZW for CE currently does not allow changing the platform, CPU type or CPU.");
  EXPECT_EQ(properties.GetCount(), 0u);
}

}  // namespace
