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
      // A bare drive root and a folder root with a final backslash get no second one.
      {"C:\\", "C:\\", "C:\\PUBLIC"},
      {"C:\\WINCE\\", "C:\\WINCE\\", "C:\\WINCE\\PUBLIC"},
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

TEST(BuildTreeLayout, EveryPathJoinsTheRootWithOneBackslash) {
  // A bare drive root, a folder root, and either with a final separator: the same form below.
  struct Root {
    const char* root;
    const char* joined;  // what stands before "\\PUBLIC" and "\\PLATFORM"
  } roots[] = {{"W:\\", "W:"}, {"W:\\WINCE", "W:\\WINCE"}, {"W:\\WINCE\\", "W:\\WINCE"}, {"W:/WINCE/", "W:/WINCE"}};
  for (const Root& r : roots) {
    SCOPED_TRACE(r.root);
    const std::string j = r.joined;
    const std::pair<CString, std::string> paths[] = {
        {ZarvBuildTreePath(r.root, "X\\Y"), j + "\\X\\Y"},
        {ZarvPublicFolder(r.root), j + "\\PUBLIC"},
        {ZarvProjectFolder(r.root, "P"), j + "\\PUBLIC\\P"},
        {ZarvProjectFilePath(r.root, "P"), j + "\\PUBLIC\\P\\P.zvp"},
        {ZarvProjectBatPath(r.root, "P"), j + "\\PUBLIC\\P\\P.BAT"},
        {ZarvProjectMiscFolder(r.root, "P"), j + "\\PUBLIC\\P\\OAK\\MISC"},
        {ZarvCesysgenBatPath(r.root, "P"), j + "\\PUBLIC\\P\\OAK\\MISC\\CESYSGEN.BAT"},
        {ZarvProjectFilesFolder(r.root, "P"), j + "\\PUBLIC\\P\\OAK\\FILES"},
        {ZarvProjectBibPath(r.root, "P"), j + "\\PUBLIC\\P\\OAK\\FILES\\PROJECT.BIB"},
        {ZarvProjectRegPath(r.root, "P"), j + "\\PUBLIC\\P\\OAK\\FILES\\PROJECT.REG"},
        {ZarvPlatformsFolder(r.root), j + "\\PLATFORM"},
        {ZarvPlatformFolder(r.root, "Q"), j + "\\PLATFORM\\Q"},
        {ZarvPlatformBibPath(r.root, "Q"), j + "\\PLATFORM\\Q\\FILES\\PLATFORM.BIB"},
        {ZarvPlatformRegPath(r.root, "Q"), j + "\\PLATFORM\\Q\\FILES\\PLATFORM.REG"},
        {ZarvWinceBatPath(r.root), j + "\\PUBLIC\\COMMON\\OAK\\MISC\\WINCE.BAT"},
        {ZarvCommonMakefilePath(r.root), j + "\\PUBLIC\\COMMON\\CESYSGEN\\MAKEFILE"},
        {ZarvCommonBibPath(r.root), j + "\\PUBLIC\\COMMON\\OAK\\FILES\\COMMON.BIB"},
        {ZarvCommonRegPath(r.root), j + "\\PUBLIC\\COMMON\\OAK\\FILES\\COMMON.REG"},
        {ZarvCoffupPath(r.root), j + "\\PUBLIC\\COMMON\\OAK\\BIN\\I386\\COFFUP.EXE"},
        {ZarvOakLibFolder(r.root), j + "\\PUBLIC\\COMMON\\OAK\\LIB"},
        {ZarvCpuTypesFolder(r.root), j + "\\PUBLIC\\COMMON\\OAK\\TARGET"},
        {ZarvCpusFolder(r.root, "x86"), j + "\\PUBLIC\\COMMON\\SDK\\LIB\\x86"},
    };
    for (const auto& [got, expected] : paths) EXPECT_EQ(got, expected);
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
  // The cause is told in words, not as an empty text after the colon.
  EXPECT_EQ(Message(error),
            "Failed to expand environment variable %_WINCEROOT%. The error was: The value is too long for its buffer.");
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
