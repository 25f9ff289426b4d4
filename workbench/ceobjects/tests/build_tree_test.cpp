// The build-tree queries against a small tree on disk, reached through drive C: as the workbench
// reaches a build tree.
#include <gtest/gtest.h>

#include "zarv_build_tree_fixture.h"
#include "zarv_test_support.h"
#include "zarvobjects/ZarvBuildTree.h"

namespace {

std::vector<std::string> Names(const CStringList& list) { return {list.begin(), list.end()}; }

class BuildTreeTest : public ::testing::Test {
 protected:
  static void SetRoot(const char* root) { FixtureTree::SetRoot(root); }
  FixtureTree tree;
};

TEST_F(BuildTreeTest, ListsTheFoldersOfTheTreeSortedAndIgnoringCase) {
  CStringList list = {"left over"};
  ASSERT_FALSE(ZarvGetListOfProjects(list).IsError());
  // The tree's own parts are left out whatever their case; a name that only begins like one stays.
  EXPECT_EQ(Names(list), (std::vector<std::string>{"alpha", "commonx", "MyProject", "Zeta"}));

  ASSERT_FALSE(ZarvGetListOfCPUTypes(list).IsError());
  EXPECT_EQ(Names(list), (std::vector<std::string>{"ARM", "mips", "X86"}));

  ASSERT_FALSE(ZarvGetListOfCPUsForCPUType("X86", list).IsError());
  EXPECT_EQ(Names(list), (std::vector<std::string>{"i486", "Pentium"}));
  list = {"left over"};
  EXPECT_FALSE(ZarvGetListOfCPUsForCPUType("ARM", list).IsError()) << "an empty folder is no failure";
  EXPECT_TRUE(list.empty());

  // Of two folders whose names differ only in case, the one spelled as asked is listed.
  ASSERT_FALSE(ZarvGetListOfPlatforms(list).IsError());
  EXPECT_EQ(Names(list), (std::vector<std::string>{"CEPC", "Odo"}));
}

TEST_F(BuildTreeTest, RootAndProjectRoot) {
  struct Case {
    const char* variable;
    const char* root;
    const char* projectRoot;
  };
  const Case cases[] = {
      {"C:\\WINCE", "C:\\WINCE", "C:\\WINCE\\PUBLIC"},
      {"c:/wince/", "c:/wince/", "c:\\wince\\PUBLIC"},
      {" C:\\WINCE\\.\\x\\..", " C:\\WINCE\\.\\x\\..", "C:\\WINCE\\PUBLIC"},
      // Not defined: the expansion leaves the reference as it stands.
      {nullptr, "%_WINCEROOT%", "%_WINCEROOT%\\PUBLIC"},
  };
  for (const Case& c : cases) {
    SetRoot(c.variable);
    CString root;
    EXPECT_FALSE(ZarvGetWinceRoot(root).IsError());
    EXPECT_EQ(root, c.root);
    EXPECT_FALSE(ZarvGetProjectRoot(root).IsError());
    EXPECT_EQ(root, c.projectRoot);
  }
}

TEST_F(BuildTreeTest, FailuresLeaveEmptyResults) {
  // A root too long for the expansion.
  SetRoot(("C:\\" + std::string(300, 'w')).c_str());
  CString root = "x";
  CQuvError error = ZarvGetWinceRoot(root);
  EXPECT_EQ(error.GetErrorCode(), 1017u);
  EXPECT_TRUE(root.empty());
  EXPECT_EQ(Message(error).rfind("Failed to expand environment variable %_WINCEROOT%. The error was: ", 0), 0u)
      << Message(error);
  EXPECT_EQ(Message(error).back(), '.');
  root = "x";
  EXPECT_EQ(Message(ZarvGetProjectRoot(root)), Message(error)) << "passed on unchanged";
  EXPECT_TRUE(root.empty());
  CStringList list = {"left over"};
  EXPECT_EQ(Message(ZarvGetListOfPlatforms(list)), Message(error));
  EXPECT_TRUE(list.empty());

  // Without the variable the lists fail in the listing of a folder under the unexpanded text.
  SetRoot(nullptr);
  list = {"left over"};
  error = ZarvGetListOfProjects(list);
  EXPECT_EQ(error.GetErrorCode(), 1017u);
  EXPECT_EQ(Message(error).rfind("%_WINCEROOT%\\PUBLIC\\* The error was: ", 0), 0u) << Message(error);
  EXPECT_TRUE(list.empty());

  // A CPU type without its folder.
  SetRoot("C:\\WINCE");
  list = {"left over"};
  error = ZarvGetListOfCPUsForCPUType("SH4", list);
  EXPECT_EQ(error.GetErrorCode(), 1017u);
  EXPECT_EQ(Message(error).rfind("C:\\WINCE\\PUBLIC\\COMMON\\SDK\\LIB\\SH4\\* The error was: ", 0), 0u)
      << Message(error);
  EXPECT_TRUE(list.empty());
}

TEST_F(BuildTreeTest, CpuTypeMustBeOneFolderName) {
  // From a project file, a type could otherwise list any folder of the machine.
  for (const char* cpuType : {"", ".", "..", "..\\..\\..", "x86\\Pentium", "x86/Pentium", "Z:", "*", "x?", "\"x86\"",
                              "x86|y", "x<", "a\tb"}) {
    CStringList list = {"left over"};
    CQuvError error = ZarvGetListOfCPUsForCPUType(cpuType, list);
    EXPECT_EQ(error.GetErrorCode(), 7u) << cpuType;
    EXPECT_EQ(Message(error), "Invalid CPU type \"" + std::string(cpuType) + "\".");
    EXPECT_TRUE(list.empty());
  }
  CStringList list;
  EXPECT_FALSE(ZarvGetListOfCPUsForCPUType("x86", list).IsError()) << "case of the name ignored";
  EXPECT_EQ(list.size(), 2u);
}

}  // namespace
