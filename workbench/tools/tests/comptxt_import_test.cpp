// The component description file importer: records of names, a description and requirements,
// and the Needs, Incompatible With and alternative dependencies they give the catalogue.
#include "tools_test_support.h"
#include "zarvtools/ZarvFileImports.h"

namespace {

class ComptxtImportTest : public ToolsTest {
 protected:
  void SetUp() override {
    ToolsTest::SetUp();
    importer.Create(&listener);
  }
  // The catalogue the file speaks of.
  void Catalogue(std::initializer_list<const char*> modules, std::initializer_list<const char*> components) {
    for (const char* name : modules)
      ASSERT_FALSE(CQuvObjectReference().Create(Key(g_cCZarvCeModule, g_cName, name), true, false).IsError());
    for (const char* name : components)
      ASSERT_FALSE(CQuvObjectReference().Create(Key(g_cCZarvCeComponent, g_cName, name), true, false).IsError());
  }
  using ToolsTest::Catalogue;
  CQuvError Import(const std::string& text) {
    pwtest::writeFile(tmp / "program" / "ZARVCOMP.TXT", text);
    return importer.ProcessFile("not looked at");
  }

  ProgramFolder program{tmp / "program"};
  RecordingToolListener listener;
  CZarvComptxtFileImport importer;
};

struct RecordCase {
  const char* text;
  std::vector<std::string> catalogue;
};

TEST_F(ComptxtImportTest, RequirementsBecomeDependencies) {
  const RecordCase cases[] = {
      {"Component: compa\r\nDesc: First component\r\nRequires: moda compb\r\n\r\n",
       {"COMPONENT COMPA needs COMPONENT COMPB", "COMPONENT COMPA needs MODULE MODA"}},
      {"Component: compa\nDesc: x\nRequires: moda ! modb, compb\n\n",
       {"COMPONENT COMPA excludes COMPONENT COMPB", "COMPONENT COMPA excludes MODULE MODB",
        "COMPONENT COMPA needs MODULE MODA"}},
      {"Component: compa\nDesc: x\nRequires: moda compb or modb compc\n\n",
       {"COMPONENT COMPA needs COMPONENT COMPB or MODULE MODB, COMPONENT COMPC", "COMPONENT COMPA needs MODULE MODA"}},
      {"Component: compa\nDesc: x\nRequires: compb or modb or compc\n\n",
       {"COMPONENT COMPA needs COMPONENT COMPB or MODULE MODB, COMPONENT COMPC"}},
      // A word that begins with a capital ends the list; parentheses go; unknown names are skipped.
      {"Component: compa\nDesc: x\nRequires: (moda) unknown Needed for compb\n\n", {"COMPONENT COMPA needs MODULE MODA"}},
      // So does a word that begins with "[", a bracketed note as well as a lone bracket.
      {"Component: compa\nDesc: x\nRequires: moda [notes] compb\n\n", {"COMPONENT COMPA needs MODULE MODA"}},
      {"Component: compa\nDesc: x\nRequires: moda [ compb\n\n", {"COMPONENT COMPA needs MODULE MODA"}},
      // Several names on the name line share the requirements; the description may lack "Desc:".
      {"Component: compa,\tmoda\nSome text: with a colon\nRequires: modb\nmore lines\nof the record\n\n",
       {"COMPONENT COMPA needs MODULE MODB", "MODULE MODA needs MODULE MODB"}},
      // "Component" must touch its colon.
      {"Component : compa\nDesc: x\nRequires: moda\n\n", {}},
      // Records end at an empty line or at the next "Component:".
      {"text before the records\nComponent: compa\nDesc: x\nRequires: moda\nComponent: compb\nDesc: y\nRequires: modb\n\n",
       {"COMPONENT COMPA needs MODULE MODA", "COMPONENT COMPB needs MODULE MODB"}},
      // A record without "Requires:" keeps the list of the record before.
      {"Component: compa\nDesc: x\nRequires: moda\n\nComponent: compb\nDesc: y\nNeeds nothing\n\n",
       {"COMPONENT COMPA needs MODULE MODA", "COMPONENT COMPB needs MODULE MODA"}},
      // Names not in the catalogue make nothing.
      {"Component: unknown\nDesc: x\nRequires: moda\n\n", {}},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.text);
    OpenDatabase();
    Catalogue({"MODA", "MODB", "MODC"}, {"COMPA", "COMPB", "COMPC"});
    CQuvError error = Import(c.text);
    ASSERT_FALSE(error.IsError()) << Message(error);
    std::vector<std::string> lines = Catalogue();
    std::erase_if(lines, [](const std::string& line) { return line.find(' ', line.find(' ') + 1) == std::string::npos; });
    EXPECT_EQ(lines, c.catalogue);
  }
}

TEST_F(ComptxtImportTest, AComponentWinsOverAModuleOfTheSameName) {
  Catalogue({"SHARED", "MODA"}, {"SHARED"});
  ASSERT_FALSE(Import("Component: shared\nDesc: x\nRequires: moda\n\n").IsError());
  EXPECT_EQ(Children(Key(g_cCZarvCeComponent, g_cName, "shared"), g_cDependenciesRelationshipKey).GetCount(), 1u);
  EXPECT_EQ(Children(Key(g_cCZarvCeModule, g_cName, "shared"), g_cDependenciesRelationshipKey).GetCount(), 0u);
}

TEST_F(ComptxtImportTest, TheSameRequirementOfTwoRecordsIsOneDependency) {
  Catalogue({"MODA"}, {"COMPA", "COMPB"});
  ASSERT_FALSE(Import("Component: compa\nDesc: x\nRequires: moda\n\nComponent: compb\nDesc: y\nRequires: moda\n\n").IsError());
  CQuvProperty dependencies = All(g_cCZarvDependency);
  ASSERT_EQ(dependencies.GetCount(), 1u);
  CQuvProperty parents;
  CQuvObjectReference(dependencies.GetProperty(0u)).GetParentObjects(g_cDependenciesRelationshipKey, parents);
  EXPECT_EQ(parents.GetCount(), 2u);
  CQuvProperty sources;
  ASSERT_TRUE(Properties(dependencies.GetProperty(0u)).GetProperty(g_cSources, sources));
  EXPECT_EQ(sources.GetProperty(0u).GetString(), "Load ZARVCOMP.TXT");
}

TEST_F(ComptxtImportTest, ARecordMustEndBeforeTheFileDoes) {
  const char* const texts[] = {
      "Component: compa\nDesc: x\nRequires: moda\n",
      "Component: compa\nDesc: x\nRequires: moda\n  \n",  // a line of blanks is no empty line
      "Component: compa",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    CQuvError error = Import(text);
    EXPECT_EQ(error.GetErrorCode(), QUV_FAILURE);
    EXPECT_EQ(Message(error).substr(0, 31), "Unexpected end of file at line ");
  }
}

TEST_F(ComptxtImportTest, TheJobNamesTheFileBesideTheProgram) {
  RecordingToolListener jobListener;
  CZarvComptxtFileImport job;
  DWORD threadId = 0;
  ASSERT_FALSE(job.Create(threadId, &jobListener).IsError());
  ASSERT_FALSE(job.Start().IsError());
  ASSERT_TRUE(jobListener.WaitForCompletion());
  CQuvError error = job.GetThreadExitError();
  EXPECT_EQ(error.GetErrorCode(), QUV_NOT_FOUND);
  // The program's folder is seen on the drive that holds it, W: here.
  EXPECT_EQ(Message(error), "Failed to import comp.txt file. The error was: Failed to open: W:\\program\\ZARVCOMP.TXT.");
}

}  // namespace
