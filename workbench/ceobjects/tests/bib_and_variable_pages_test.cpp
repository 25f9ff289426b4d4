// The .BIB file entry page and the environment variable page: filling, checking in order,
// extracting, and browsing for a .BIB entry's file.
#include <gtest/gtest.h>

#include "plat/gui/fakes.h"
#include "zarv_build_tree_fixture.h"
#include "zarv_test_support.h"
#include "zarvobjects/ZarvSheetLogic.h"
#include "zarvobjects/ZarvVocabulary.h"

namespace {

// ---- .BIB file entry

std::string Flags(const CZarvBibFileFilePageLogic& page) {
  // The digits follow the order of the list below, so a page with only the System and Read-only
  // boxes set gives "10100". The expected flags in the table are written in the same order.
  std::string out;
  for (bool flag : {page.m_system, page.m_hidden, page.m_readOnly, page.m_compressed, page.m_uncompressed})
    out += flag ? '1' : '0';
  return out;
}

// Stored letters may come in any order and either case, but they are written back in capitals in
// the fixed order S, H, R, C, U. In "xCu" the x sets no box, C and u set the last two, and the
// result is "CU"; the unknown letter is lost on the way.
TEST(BibFileFilePage, AttributeLettersLoadAsBoxesAndAreWrittenInOrder) {
  struct Case {
    const char* stored;  // null: no "Target Attributes"
    const char* flags;   // System Hidden Read-only Compressed Uncompressed
    const char* written;
  };
  const Case cases[] = {
      {"hs", "11000", "SH"}, {"RHS", "11100", "SHR"}, {"xCu", "00011", "CU"},      {"cu", "00011", "CU"},
      {"", "00000", ""},     {nullptr, "00000", ""},  {"shrcu", "11111", "SHRCU"},
  };
  for (const Case& c : cases) {
    CZarvBibFileFilePageLogic page;
    // Name, path, section and region hold acceptable texts in every row, because extraction
    // refuses the page when one of them fails its check, and no attributes would come out then.
    CQuvProperty properties =
        List({Text(g_cTarget, "x"), Text(g_cSourcePath, "x"), Text(g_cSection, "MODULES"), Text(g_cMemoryRegion, "NK")});
    // Leaving the property out and storing an empty text are separate rows: both must clear all
    // five boxes and write an empty text.
    if (c.stored) properties.AddProperty(Text(g_cTargetAttributes, c.stored));
    page.Fill(properties);
    EXPECT_EQ(Flags(page), c.flags) << (c.stored ? c.stored : "(none)");
    EXPECT_EQ(Extracted(page).GetString(g_cTargetAttributes), c.written);
  }
}

// Section and region are treated differently. The stored section is matched to a list entry and
// takes that entry's spelling, so "modules" becomes "MODULES", while the region stays "nk"
// although the list offers "NK".
TEST(BibFileFilePage, TextsAreWrittenBackAsThePageHoldsThem) {
  CZarvBibFileFilePageLogic page;
  page.Fill(List({Text(g_cTarget, "nk.exe"), Text(g_cSourcePath, "$(_FLATRELEASEDIR)\\nk.exe"),
                  Text(g_cSection, "modules"), Text(g_cMemoryRegion, "nk")}));
  EXPECT_EQ(page.m_sections, (std::vector<CString>{"FILES", "MODULES"}));
  EXPECT_EQ(page.m_memoryRegions, std::vector<CString>{"NK"});
  EXPECT_EQ(page.m_section, "MODULES") << "the list shows the entry the stored section begins";
  EXPECT_EQ(page.m_memoryRegion, "nk") << "typed regions are kept as they are";
  CQuvError error;
  // "Target Attributes" appears in the result although Fill was given none: the page writes the
  // property even when no box is set.
  EXPECT_EQ(Brief(Extracted(page, &error)),
            "[Memory Region=nk Section=MODULES Source Path=$(_FLATRELEASEDIR)\\nk.exe Target=nk.exe "
            "Target Attributes=]");
  EXPECT_FALSE(error.IsError());

  // A section neither entry begins with is shown as an entry of its own; an empty one stays
  // empty. Only a MODULES or FILES entry is written to the file, so the others are refused.
  struct Case {
    const char* stored;
    // The list the page is expected to offer after Fill, in this order. Only "DATA" adds to the
    // two fixed entries, and it stands before them.
    std::vector<CString> entries;
    const char* shown;
  };
  const Case cases[] = {
      {"f", {"FILES", "MODULES"}, "FILES"},
      {"DATA", {"DATA", "FILES", "MODULES"}, "DATA"},
      {"", {"FILES", "MODULES"}, ""},
  };
  // "f" begins "FILES" when case is ignored, so that entry is shown and later written. The empty
  // text would begin every entry, which is why it has its own row: it must not pick the first one.
  for (const Case& c : cases) {
    CZarvBibFileFilePageLogic other;
    other.Fill(List({Text(g_cTarget, "a"), Text(g_cSourcePath, "b"), Text(g_cMemoryRegion, "NK"), Text(g_cSection, c.stored)}));
    EXPECT_EQ(other.m_sections, c.entries) << c.stored;
    EXPECT_EQ(other.m_section, c.shown);
    const CQuvProperty extracted = Extracted(other, &error);
    if (std::string(c.shown) == "FILES") {
      EXPECT_EQ(extracted.GetString(g_cSection), c.shown);
    } else {
      EXPECT_EQ(Message(error), "The section of a .BIB file entry must be MODULES or FILES") << c.stored;
      // The refusal also tells which control is at fault; 1003 goes with the section, as 1001,
      // 1002 and 1006 in the next test go with name, path and region.
      EXPECT_EQ(other.GetRefusedControl(), 1003);
    }
  }
}

// The writer separates the fields of an entry by blanks and the reader cuts its line at blanks,
// tabs and ';': each field has to be there and be one word, and the name must not be a word that
// begins a section or a condition at the start of a line.
TEST(BibFileFilePage, RefusesWhatTheEntrysLineCannotHold) {
  const char* const emptyName = "The name of a .BIB file entry cannot be empty";
  const char* const emptyPath = "The path of a .BIB file entry cannot be empty";
  const char* const emptyRegion = "The memory block of a .BIB file entry cannot be empty";
  const char* const blanksName =
      "The name of a .BIB file entry cannot hold blanks, tabs or \";\": the fields of an entry are separated by "
      "blanks, and \";\" begins a comment";
  // "The " takes positions 0 to 3, so replacing four characters from position 4 swaps exactly the
  // word "name". The three refusals share the rest of their text; a change to the beginning of
  // blanksName has to keep this position right.
  const std::string blanksPath = std::string(blanksName).replace(4, 4, "path");
  const std::string blanksRegion = std::string(blanksName).replace(4, 4, "memory block");
  // These words are refused in any case but only as the whole name: "Files" and "endif" fail,
  // while "IFX" passes.
  const char* const keyword =
      "The name of a .BIB file entry cannot be MODULES, FILES, CONFIG, MEMORY, IF or ENDIF, which begin the file's "
      "sections and conditions";
  struct Case {
    const char* target;
    const char* path;
    const char* region;
    std::string refusal;  // empty: accepted
    // The control that GetRefusedControl has to return. The 0 in accepted rows only fills the
    // place and is not compared.
    int control;
  };
  // Each refused row breaks one rule in one field, so the table does not fix which refusal wins
  // when several apply. A leading blank, as in " x", is refused here and not trimmed, unlike on
  // the environment variable page. "=" is allowed in both name and path.
  const Case cases[] = {
      {"sample.exe", "$(_FLATRELEASEDIR)\\sample.exe", "NK", "", 0},
      {"a=b.dll", "C:\\X\\a=b.dll", "RAM", "", 0},
      {"", "x", "NK", emptyName, 1001},
      {"x", "", "NK", emptyPath, 1002},
      {"x", "x", "", emptyRegion, 1006},
      {"my sample shell.dll", "x", "NK", blanksName, 1001},
      {" x", "x", "NK", blanksName, 1001},
      {"x\ty", "x", "NK", blanksName, 1001},
      {";x", "x", "NK", blanksName, 1001},
      {"x", "C:\\Program Files\\sample.exe", "NK", blanksPath, 1002},
      {"x", "a;b", "NK", blanksPath, 1002},
      {"x", "x", "N K", blanksRegion, 1006},
      {"modules", "x", "NK", keyword, 1001},
      {"Files", "x", "NK", keyword, 1001},
      {"CONFIG", "x", "NK", keyword, 1001},
      {"memory", "x", "NK", keyword, 1001},
      {"IF", "x", "NK", keyword, 1001},
      {"endif", "x", "NK", keyword, 1001},
      {"IFX", "x", "NK", "", 0},
  };
  for (const Case& c : cases) {
    CZarvBibFileFilePageLogic page;
    // The section is a valid one throughout, so that a refusal can come only from the three fields
    // under test.
    page.Fill(List({Text(g_cTarget, c.target), Text(g_cSourcePath, c.path), Text(g_cSection, "FILES"),
                    Text(g_cMemoryRegion, c.region)}));
    CQuvError error;
    const CQuvProperty properties = Extracted(page, &error);
    SCOPED_TRACE(std::string(c.target) + "|" + c.path + "|" + c.region);
    if (c.refusal.empty()) {
      EXPECT_FALSE(error.IsError()) << Message(error);
      EXPECT_EQ(properties.GetString(g_cTarget), c.target);
    } else {
      EXPECT_EQ(error.GetErrorCode(), 7u);
      EXPECT_EQ(Message(error), c.refusal);
      EXPECT_EQ(page.GetRefusedControl(), c.control);
      // A refused page hands out nothing at all, not even the fields that passed their own checks.
      EXPECT_EQ(properties.GetCount(), 0u);
    }
  }
}

TEST(BibFileFilePage, BrowsingStartsOnTheSourceFileAndAsksWhereToPutIt) {
  FixtureTree tree;
  // The root has forward slashes and a final one on purpose: the start files expected below have
  // backslashes and a single separator after the root.
  FixtureTree::SetRoot("C:/WINCE/");
  struct Start {
    const char* sourcePath;
    const char* startFile;
  };
  // A full path is taken as it stands. For a path under $(_FLATRELEASEDIR) the dialog starts with
  // the same file name directly under the root, and a name without an extension, such as "readme",
  // is still taken as a file.
  const Start starts[] = {
      {"C:\\WINCE\\RELEASE\\nk.exe", "C:\\WINCE\\RELEASE\\nk.exe"},
      {"$(_FLATRELEASEDIR)\\nk.exe", "C:\\WINCE\\nk.exe"},
      {"$(_FLATRELEASEDIR)\\readme", "C:\\WINCE\\readme"},
  };
  for (const Start& s : starts) {
    CZarvBibFileFilePageLogic page;
    // Only the source path is filled: finding the start file depends on no other field and does
    // not run the checks of extraction.
    page.Fill(List({Text(g_cSourcePath, s.sourcePath)}));
    EXPECT_EQ(page.GetBrowseStartFile(), s.startFile) << s.sourcePath;
  }

  struct Case {
    // answer is what the question box returns, chosen tells whether the file dialog gives a path
    // or is cancelled, and questions counts the boxes shown.
    int answer;
    bool chosen;
    const char* sourcePath;
    const char* target;
    std::size_t questions;
  };
  // The chosen file is C:\X\y.dll. Yes replaces its folder by $(_FLATRELEASEDIR), No keeps the
  // full path, and the target becomes "y.dll" either way. In the last row the answer would be Yes,
  // but the cancelled dialog must end the browsing before the question, with both fields as
  // filled.
  const Case cases[] = {
      {IDYES, true, "$(_FLATRELEASEDIR)\\y.dll", "y.dll", 1},
      {IDNO, true, "C:\\X\\y.dll", "y.dll", 1},
      {0, true, "C:\\X\\y.dll", "y.dll", 1},  // no box could be shown: as No
      {IDYES, false, "$(_FLATRELEASEDIR)\\nk.exe", "nk.exe", 0},
  };
  for (const Case& c : cases) {
    ScriptedUserInterface ui(c.answer);
    plat::gui::ScriptedPrompts prompts;
    plat::gui::SeamScope scope(prompts);
    // The answer of the file dialog has to be scripted before Browse runs; an empty optional
    // stands for a cancelled dialog.
    if (c.chosen)
      prompts.chooseFile(std::vector<std::string>{"C:\\X\\y.dll"});
    else
      prompts.chooseFile(std::nullopt);
    CZarvBibFileFilePageLogic page;
    page.Fill(List({Text(g_cSourcePath, "$(_FLATRELEASEDIR)\\nk.exe"), Text(g_cTarget, "nk.exe")}));
    page.Browse();
    const auto requests = prompts.fileRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].save);
    EXPECT_EQ(requests[0].initialFile, "C:\\WINCE\\nk.exe");
    EXPECT_EQ(requests[0].defaultExt, "");
    // 0x4800 is 0x0800 for the path and 0x4000 for sharing. The flag that demands an existing
    // file, 0x1000, is not set, so a file that has not been built yet can be named.
    EXPECT_EQ(requests[0].flags, 0x4800u) << "the path must exist, share-aware";
    EXPECT_EQ(requests[0].filter, "All Files (*.*)|*.*|EXEs and DLLs (*.exe;*.dll)|*.exe;*.dll||");
    EXPECT_EQ(page.m_sourcePath, c.sourcePath) << c.answer;
    EXPECT_EQ(page.m_target, c.target);
    std::vector<std::string> shown = ui.Shown();
    EXPECT_EQ(shown.size(), c.questions);
    // The cancelled row shows no box, and the count check above does not stop the test, so the
    // first text may be read only when there is one.
    if (!shown.empty()) {
      EXPECT_EQ(shown[0], "24: Insert $(_FLATRELEASEDIR) as the source directory?");
    }
  }
}

// ---- environment variable

TEST(EnvironmentVarPage, ChecksNameThenValueInOrder) {
  const char* const blankName = "The environment variable name cannot be blank";
  const char* const illegalName =
      "The environment variable name contains illegal characters: it cannot hold blanks, line breaks or any of = "
      "& | < > ^ ( ) % ! \"";
  const char* const blankValue = "The environment variable value cannot be blank";
  const char* const illegalValue = "The environment variable value contains illegal characters";
  const char* const switchName = "The environment variable name cannot begin with \"/\", which SET takes for one of its switches";
  // The refusal quotes the variable's name, so its expected text is built for each row.
  auto notReadBack = [](const char* name) {
    return std::string("The variable ") + name +
           " is not read back from the project's batch file: CE_MODULES and the names that end in _COMPONENTS "
           "belong to CESYSGEN.BAT, and the names that begin with _PROJECT, _TGTPROJ and _CURSLMTREE to the build "
           "environment";
  };
  struct Case {
    // Name and value are CString and not const char* so that a row can hold a null character:
    // CString("A\0B", 3) keeps all three characters, where a plain literal would end after "A" and
    // be accepted.
    CString name;
    CString value;
    std::string refusal;  // empty: accepted, the name stored without surrounding blanks
  };
  // The name is checked before the value: "A B" with an empty value is refused for its name.
  // Reserved names are matched with their case, so "ce_modules" passes. A name of only white space
  // counts as blank, yet "A\n" is illegal, since a line break is not dropped like a surrounding
  // blank. The value may be a single blank or hold a tab, but no line break or null.
  const Case cases[] = {
      {"IMGNODEBUGGER", "1", ""},
      // Surrounding blanks pass the checks and are dropped: SET keeps a blank before "=" in the
      // name, and the environment gives the name back without it.
      {" BSP_NOSERIAL ", "1", ""},
      {"/A", "1", switchName},
      {" /P", "1", switchName},
      {"A/B", "1", ""},
      // What the loader never records would be gone at the next load.
      {"CE_MODULES", "nk", notReadBack("CE_MODULES")},
      {"SHELLMOD_COMPONENTS", "taskbar", notReadBack("SHELLMOD_COMPONENTS")},
      {"_PROJECTNOTE", "x", notReadBack("_PROJECTNOTE")},
      {"_TGTPROJ", "x", notReadBack("_TGTPROJ")},
      {"_CURSLMTREE", "x", notReadBack("_CURSLMTREE")},
      {"_project", "x", ""},
      {"ce_modules", "x", ""},
      {"_FLATRELEASEDIR", "C:\\WINCE\\RELEASE", ""},
      {"A", " ", ""},
      {"A", "x\ty", ""},
      {"   ", "1", blankName},
      {"", "", blankName},
      {"\t\r\n", "1", blankName},
      {"A B", "1", illegalName},
      {"A=B", "1", illegalName},
      {"A&B", "1", illegalName},
      {"A|B", "1", illegalName},
      {"A>B", "1", illegalName},
      {"A^B", "1", illegalName},
      {"A%B", "1", illegalName},
      {"A!B", "1", illegalName},
      {"A(B", "1", illegalName},
      {"\"A\"", "1", illegalName},
      {"A\rB", "1", illegalName},
      {"A\n", "1", illegalName},
      {CString("A\0B", 3), "1", illegalName},
      {"A\tB", "1", illegalName},
      {"A B", "", illegalName},
      {"A", "", blankValue},
      {"A", "x\r\ndel *.*", illegalValue},
      {"A", "x\n", illegalValue},
      {"A", CString("x\0y", 3), illegalValue},
  };
  for (const Case& c : cases) {
    CZarvEnvironmentVarPageLogic page;
    page.Fill(List({Text(g_cName, c.name), Text(g_cValue, c.value)}));
    CQuvError error;
    const CQuvProperty properties = Extracted(page, &error);
    if (!c.refusal.empty()) {
      EXPECT_EQ(error.GetErrorCode(), 7u) << c.name;
      EXPECT_EQ(Message(error), c.refusal) << c.name;
      // The two value refusals point to control 1022, all the name refusals to 1021.
      EXPECT_EQ(page.GetRefusedControl(), c.refusal == blankValue || c.refusal == illegalValue ? 1022 : 1021) << c.name;
      EXPECT_EQ(properties.GetCount(), 0u);
    } else {
      EXPECT_FALSE(error.IsError()) << c.name << ": " << Message(error);
      // Only this row has surrounding blanks to lose; every other accepted name must come back
      // exactly as typed.
      EXPECT_EQ(properties.GetString(g_cName), std::string(c.name) == " BSP_NOSERIAL " ? "BSP_NOSERIAL" : c.name);
      EXPECT_EQ(properties.GetString(g_cValue), c.value);
    }
  }
}

TEST(EnvironmentVarPage, FillsFromStringsOnly) {
  CZarvEnvironmentVarPageLogic page;
  // A number stored under the name is not turned into the text "4": the field stays empty, and the
  // value beside it is still filled.
  page.Fill(List({CQuvProperty(g_cName, 4), Text(g_cValue, "v")}));
  EXPECT_EQ(page.m_name, "");
  EXPECT_EQ(page.m_value, "v");
}

}  // namespace
