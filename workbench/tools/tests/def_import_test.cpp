// The .def importer: the exports of a module-definition file, the header it passes over, the
// conditions inside the exports and its messages.
#include "tools_test_support.h"
#include "zarvtools/ZarvFileImports.h"

namespace {

class DefImportTest : public ToolsTest {
 protected:
  CQuvError Import(const std::string& text, const std::string& name = "COREDLL.def") {
    CZarvDefFileImport importer;
    importer.Create(&listener);
    return importer.ProcessFile(Write("lib/" + name, text));
  }
  RecordingToolListener listener;
};

struct ExportCase {
  const char* text;
  std::vector<std::string> catalogue;
};

TEST_F(DefImportTest, ExportsBelongToTheFilesModuleAndTheirConditions) {
  const ExportCase cases[] = {
      {"LIBRARY COREDLL\nEXPORTS\n  CreateFileW @10\n  CloseHandle\n",
       {"MODULE COREDLL contains FUNCTION CloseHandle", "MODULE COREDLL contains FUNCTION CreateFileW"}},
      // Internal names, ordinals and NONAME are passed over; a quoted name loses its quotes.
      {"EXPORTS\n Func=InternalFunc @2 NONAME\n \"Quoted Name\" @3\n 'single'\n",
       {"MODULE COREDLL contains FUNCTION Func", "MODULE COREDLL contains FUNCTION Quoted Name",
        "MODULE COREDLL contains FUNCTION single"}},
      // Conditions in the header are plain comments; header statements are passed over.
      {"; @CESYSGEN IF CE_MODULES_X\nNAME \"core dll\"\nDESCRIPTION 'The core'\nBASE 0x1000\nEXPORTS\n A\n",
       {"MODULE COREDLL contains FUNCTION A"}},
      {"EXPORTS\n; @CESYSGEN IF COREDLL_CORESTR\n wcslen\n; @CESYSGEN ENDIF\n strlen\n",
       {"COMPONENT CORESTR contains FUNCTION wcslen", "MODULE COREDLL contains COMPONENT CORESTR",
        "MODULE COREDLL contains FUNCTION strlen"}},
      // The dragon switch is a condition of the build environment, never a component: what it
      // guards stays with the conditions around it.
      {"EXPORTS\n; @CESYSGEN IF !REMOVE_DRAGON\n Dragon\n; @CESYSGEN ENDIF\n",
       {"MODULE COREDLL contains FUNCTION Dragon"}},
      {"EXPORTS\n; @CESYSGEN IF COREDLL_CORESTR\n; @CESYSGEN IF !REMOVE_DRAGON\n wcsdragon\n; @CESYSGEN ENDIF\n"
       " wcslen\n; @CESYSGEN ENDIF\n strlen\n",
       {"COMPONENT CORESTR contains FUNCTION wcsdragon", "COMPONENT CORESTR contains FUNCTION wcslen",
        "MODULE COREDLL contains COMPONENT CORESTR", "MODULE COREDLL contains FUNCTION strlen"}},
      // Keywords in any case; modules opened in a .def file need nothing of the open ones.
      {"library x\nexports\n; @CESYSGEN if CE_MODULES_A or CE_MODULES_B && CE_MODULES_C\n f\n; @CESYSGEN endif\n g\n",
       {"MODULE A contains FUNCTION f", "MODULE B contains FUNCTION f", "MODULE C contains FUNCTION f",
        "MODULE COREDLL contains FUNCTION f", "MODULE COREDLL contains FUNCTION g"}},
      // "@CESYSGEN" must be written so.
      {"EXPORTS\n; @cesysgen if CE_MODULES_A\n f\n", {"MODULE COREDLL contains FUNCTION f"}},
      {"EXPORTS\n; @CESYSGEN IF CE_MODULES_A\n f\n; @CESYSGEN ELSE\n g\n; @CESYSGEN ENDIF\n h\n",
       {"MODULE A contains FUNCTION f", "MODULE COREDLL contains FUNCTION f", "MODULE COREDLL contains FUNCTION g",
        "MODULE COREDLL contains FUNCTION h"}},
      // A second LIBRARY with a quoted name adds to the first.
      {"LIBRARY a\nLIBRARY \"b\"\nEXPORTS\n f\n", {"MODULE COREDLL contains FUNCTION f"}},
      // The last export of a file without a final line end.
      {"EXPORTS\n first\n last", {"MODULE COREDLL contains FUNCTION first", "MODULE COREDLL contains FUNCTION last"}},
      {"EXPORTS\n \"quoted last\"", {"MODULE COREDLL contains FUNCTION quoted last"}},
  };
  for (const ExportCase& c : cases) {
    SCOPED_TRACE(c.text);
    OpenDatabase();
    CQuvError error = Import(c.text);
    ASSERT_FALSE(error.IsError()) << Message(error);
    EXPECT_EQ(Catalogue(), c.catalogue);
  }
}

TEST_F(DefImportTest, MalformedStatementsEndTheFileWithTheirLine) {
  const FailureCase cases[] = {
      {"LIBRARY a\nLIBRARY b\n", "Unexpected second LIBRARY statement at line 2."},
      {"NAME a\nLIBRARY b\n", "Unexpected second LIBRARY statement at line 2."},
      {"DESCRIPTION a\nDESCRIPTION b\n", "Unexpected second DESCRIPTION section encountered at line 2."},
      {"EXPORTS\n; @CESYSGEN ENDIF\n", "Unexpected token ENDIF at line 2."},
      {"EXPORTS\n; @CESYSGEN\n", "Unexpected token \n at line 3. Expected 'IF' or 'ENDIF' or 'ELSE'."},
      {"EXPORTS\n; @CESYSGEN IF CE_MODULES_A B\n",
       "Unexpected token B at line 2. Expected '||' or 'OR' or '&&' or end of line."},
      {"EXPORTS\n; @CESYSGEN IF DELTA\n", "Expected an underscore in the environment variable."},
      {"LIBRARY", "Unexpected end of file at line 1."},
      {"DESCRIPTION \"never closed\n", "Unexpected end of file at line 2."},
      {"EXPORTS\n \"never closed", "Unexpected end of file at line 2."},
      {"EXPORTS\n; @CESYSGEN IF CE_MODULES_A", "Unexpected end of file at line 2."},
  };
  ExpectFailures(cases, [&](const std::string& text) { return Import(text); });
}

TEST_F(DefImportTest, TheSameExportOfTwoModulesIsOneFunctionInBoth) {
  ASSERT_FALSE(Import("EXPORTS\n Shared\n", "coredll.def").IsError());
  ASSERT_FALSE(Import("EXPORTS\n Shared\n; @CESYSGEN IF CE_MODULES_X\n", "Other.Lib.def").IsError());
  EXPECT_EQ(Catalogue(),
            (std::vector<std::string>{"MODULE COREDLL contains FUNCTION Shared", "MODULE OTHER.LIB contains FUNCTION Shared",
                                      "MODULE X"}));
  EXPECT_EQ(All(g_cCZarvFunction).GetCount(), 1u);
  CQuvProperty sources;
  ASSERT_TRUE(Properties(Key(g_cCZarvFunction, g_cName, "shared")).GetProperty(g_cSources, sources));
  EXPECT_EQ(sources.GetCount(), 1u);
  EXPECT_EQ(sources.GetProperty(0u).GetString(), "Load .DEF file");
}

}  // namespace
