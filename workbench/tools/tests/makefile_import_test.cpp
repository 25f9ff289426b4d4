// The CESYSGEN makefile importer: the line shapes that name modules and components, the NK rule
// and the module list after the WININET line, and the job run on a thread of its own.
#include <cstdlib>

#include "tools_test_support.h"
#include "zarvtools/ZarvFileImports.h"
#include "zarvtools/ZarvTools.h"

namespace {

class MakefileImportTest : public ToolsTest {
 protected:
  void SetUp() override {
    ToolsTest::SetUp();
    importer.Create(&listener);
    importer.SetPauses(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
  }
  void TearDown() override {
    ::unsetenv("_WINCEROOT");
    ToolsTest::TearDown();
  }
  CQuvError Import(const std::string& text) { return importer.ProcessFile(Write("makefile", text)); }

  RecordingToolListener listener;
  CZarvCesysgenMakefileImport importer;
};

struct CatalogueCase {
  const char* text;
  std::vector<std::string> catalogue;
};

TEST_F(MakefileImportTest, RulesAndComponentLinesMakeTheCatalogue) {
  const CatalogueCase cases[] = {
      // No rule with a GWE target: nothing at all.
      {"all::\n\tdo something\nfoo bar:\n", {}},
      // Targets beginning with GWE name GWES; the words before a single colon are its components.
      {"gwe2::\nwmbase wmgr:\nGWE1::\nmsgque:\n",
       {"MODULE GWES contains COMPONENT MSGQUE", "MODULE GWES contains COMPONENT WMBASE",
        "MODULE GWES contains COMPONENT WMGR"}},
      // Rules before the first GWE rule name nothing; every rule after it names a module.
      {"early::\nx y:\ngwes::\nz:\nlate::\nw:\n", {"MODULE GWES contains COMPONENT Z", "MODULE LATE contains COMPONENT W"}},
      // A backslash before the line end continues the line, also before CR LF ...
      {"gwes::\r\na \\\r\n b:\r\n", {"MODULE GWES contains COMPONENT A", "MODULE GWES contains COMPONENT B"}},
      // ... but not with a blank between them: the words so far are dropped at the line end.
      {"gwes::\na \\ \nb:\n", {"MODULE GWES contains COMPONENT B"}},
      // Words beginning with "$" are no components; a blank after the colon ends the line too.
      {"gwes::\n$(SG_DIRS) a: anything\n", {"MODULE GWES contains COMPONENT A"}},
      // The module's name and the word are split at the first underscore.
      {"gwes::\nx_y::\nz:\n", {"MODULE X contains COMPONENT Y_Z"}},
      // After the WININET component line: the NK rule, an empty line, and module names up to a line
      // that ends in a colon; what follows is not read.
      {"gwes::\nwininet::\ninet:\n\tnk:\n\tstuff\n\ncoredll filesys \\\n  device:\nlater::\nnever:\n",
       {"MODULE COREDLL", "MODULE DEVICE", "MODULE FILESYS", "MODULE NK", "MODULE WININET contains COMPONENT INET"}},
      // The last token of a file without a final line end is not read.
      {"gwes::\na:", {}},
  };
  for (const CatalogueCase& c : cases) {
    SCOPED_TRACE(c.text);
    OpenDatabase();
    CQuvError error = Import(c.text);
    ASSERT_FALSE(error.IsError()) << Message(error);
    EXPECT_EQ(Catalogue(), c.catalogue);
  }
}

TEST_F(MakefileImportTest, ABlankAfterAColonInTheModuleListIsAModuleName) {
  ASSERT_FALSE(Import("gwes::\nwininet::\ninet:\nnk:\n\nx: y\n:\n").IsError());
  EXPECT_TRUE(Exists(Key(g_cCZarvCeModule, g_cName, " ")));
  EXPECT_TRUE(Exists(Key(g_cCZarvCeModule, g_cName, "y")));
}

TEST_F(MakefileImportTest, ARuleWithoutTargetAndAnUnfinishedModuleListFail) {
  const FailureCase cases[] = {
      {"::\n", "Unexpected rule <target ::> at line 1."},
      {"gwes::\n  ::\n", "Unexpected rule <target ::> at line 2."},
      {"gwes::\nwininet::\ninet:\n", "Unexpected end of file at line 4."},
      {"gwes::\nwininet::\ninet:\nnk:\n \n", "Unexpected end of file at line 6."},
      {"gwes::\nwininet::\ninet:\nnk:\n\ncoredll\n", "Unexpected end of file at line 7."},
  };
  ExpectFailures(cases, [&](const std::string& text) { return Import(text); });
}

TEST_F(MakefileImportTest, ASecondImportMergesIntoTheSameObjects) {
  const char* text = "gwes::\nwmbase wmgr:\n";
  ASSERT_FALSE(Import(text).IsError());
  ASSERT_FALSE(Import(text).IsError());
  EXPECT_EQ(All(g_cCZarvCeModule).GetCount(), 1u);
  EXPECT_EQ(All(g_cCZarvCeComponent).GetCount(), 2u);
  EXPECT_EQ(Children(g_cCeCeComponentsKey).GetCount(), 2u);
  EXPECT_EQ(Catalogue(),
            (std::vector<std::string>{"MODULE GWES contains COMPONENT WMBASE", "MODULE GWES contains COMPONENT WMGR"}));
}

TEST_F(MakefileImportTest, TheJobReadsTheMakefileOfTheWinceRoot) {
  ::setenv("_WINCEROOT", "W:\\tree", 1);
  Write("tree/PUBLIC/COMMON/CESYSGEN/MAKEFILE", "gwes::\nwmbase:\n");
  DWORD threadId = 0;
  ASSERT_FALSE(importer.Create(threadId, &listener).IsError());
  ASSERT_FALSE(importer.Start().IsError());
  ASSERT_TRUE(listener.WaitForCompletion());
  CQuvError result = importer.GetThreadExitError();
  EXPECT_FALSE(result.IsError()) << Message(result);
  EXPECT_EQ(Catalogue(), std::vector<std::string>{"MODULE GWES contains COMPONENT WMBASE"});
  std::vector<std::string> events = listener.Take();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), "CZarvCesysgenMakefileImport percent W:\\tree\\PUBLIC\\COMMON\\CESYSGEN\\MAKEFILE 0");
  EXPECT_EQ(events.back(), "CZarvCesysgenMakefileImport completion");
}

TEST_F(MakefileImportTest, TheJobNamesTheFileItFailedOn) {
  // The makefile's path stands in quotes before the cause, the tokenizer's code kept. (An undefined
  // _WINCEROOT expands to itself, as on Windows, so the path then begins with it.)
  std::filesystem::create_directories(tmp / "empty/PUBLIC/COMMON/CESYSGEN");
  struct Case {
    const char* root;
    DWORD code;
    const char* start;
  } const cases[] = {
      {nullptr, QUV_SYSTEM_ERROR,
       "Failed to import file \"%_WINCEROOT%\\PUBLIC\\COMMON\\CESYSGEN\\MAKEFILE\". The error was: Failed to open: "},
      {"W:\\empty", QUV_NOT_FOUND,
       "Failed to import file \"W:\\empty\\PUBLIC\\COMMON\\CESYSGEN\\MAKEFILE\". The error was: Failed to open: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    if (c.root) ::setenv("_WINCEROOT", c.root, 1);
    RecordingToolListener jobListener;
    CZarvCesysgenMakefileImport job;
    DWORD threadId = 0;
    ASSERT_FALSE(job.Create(threadId, &jobListener).IsError());
    ASSERT_FALSE(job.Start().IsError());
    ASSERT_TRUE(jobListener.WaitForCompletion());
    CQuvError error = job.GetThreadExitError();
    EXPECT_EQ(error.GetErrorCode(), c.code);
    EXPECT_EQ(Message(error).substr(0, std::string(c.start).size()), c.start);
  }
}

}  // namespace
