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
  std::string out;
  for (bool flag : {page.m_system, page.m_hidden, page.m_readOnly, page.m_compressed, page.m_uncompressed})
    out += flag ? '1' : '0';
  return out;
}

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
    CQuvProperty properties = List({Text(g_cSourcePath, "x")});
    if (c.stored) properties.AddProperty(Text(g_cTargetAttributes, c.stored));
    page.Fill(properties);
    EXPECT_EQ(Flags(page), c.flags) << (c.stored ? c.stored : "(none)");
    EXPECT_EQ(Extracted(page).GetString(g_cTargetAttributes), c.written);
  }
}

TEST(BibFileFilePage, TextsAreWrittenBackAsThePageHoldsThem) {
  CZarvBibFileFilePageLogic page;
  page.Fill(List({Text(g_cTarget, " nk.exe "), Text(g_cSourcePath, "$(_FLATRELEASEDIR)\\nk.exe"),
                  Text(g_cSection, "modules"), Text(g_cMemoryRegion, "nk")}));
  EXPECT_EQ(page.m_sections, (std::vector<CString>{"FILES", "MODULES"}));
  EXPECT_EQ(page.m_memoryRegions, std::vector<CString>{"NK"});
  EXPECT_EQ(page.m_section, "MODULES") << "the list shows the entry the stored section begins";
  EXPECT_EQ(page.m_memoryRegion, "nk") << "typed regions are kept as they are";
  CQuvError error;
  EXPECT_EQ(Brief(Extracted(page, &error)),
            "[Memory Region=nk Section=MODULES Source Path=$(_FLATRELEASEDIR)\\nk.exe Target= nk.exe  "
            "Target Attributes=]");
  EXPECT_FALSE(error.IsError());

  // A section neither entry begins with is shown as an entry of its own and kept; an empty one
  // stays empty.
  struct Case {
    const char* stored;
    std::vector<CString> entries;
    const char* shown;
  };
  const Case cases[] = {
      {"f", {"FILES", "MODULES"}, "FILES"},
      {"DATA", {"DATA", "FILES", "MODULES"}, "DATA"},
      {"", {"FILES", "MODULES"}, ""},
  };
  for (const Case& c : cases) {
    CZarvBibFileFilePageLogic other;
    other.Fill(List({Text(g_cSection, c.stored)}));
    EXPECT_EQ(other.m_sections, c.entries) << c.stored;
    EXPECT_EQ(other.m_section, c.shown);
    EXPECT_EQ(Extracted(other).GetString(g_cSection), c.shown);
  }
  // Missing properties show as empty texts and are written as empty texts.
  CZarvBibFileFilePageLogic empty;
  empty.Fill(List({}));
  EXPECT_EQ(Brief(Extracted(empty)), "[Memory Region= Section= Source Path= Target= Target Attributes=]");
}

TEST(BibFileFilePage, BrowsingStartsOnTheSourceFileAndAsksWhereToPutIt) {
  FixtureTree tree;
  FixtureTree::SetRoot("C:/WINCE/");
  struct Start {
    const char* sourcePath;
    const char* startFile;
  };
  const Start starts[] = {
      {"C:\\WINCE\\RELEASE\\nk.exe", "C:\\WINCE\\RELEASE\\nk.exe"},
      {"$(_FLATRELEASEDIR)\\nk.exe", "C:\\WINCE\\nk.exe"},
      {"$(_FLATRELEASEDIR)\\readme", "C:\\WINCE\\readme"},
  };
  for (const Start& s : starts) {
    CZarvBibFileFilePageLogic page;
    page.Fill(List({Text(g_cSourcePath, s.sourcePath)}));
    EXPECT_EQ(page.GetBrowseStartFile(), s.startFile) << s.sourcePath;
  }

  struct Case {
    int answer;
    bool chosen;
    const char* sourcePath;
    const char* target;
    std::size_t questions;
  };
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
    EXPECT_EQ(requests[0].flags, 0x4800u) << "the path must exist, share-aware";
    EXPECT_EQ(requests[0].filter, "All Files (*.*)|*.*|EXEs and DLLs (*.exe;*.dll)|*.exe;*.dll||");
    EXPECT_EQ(page.m_sourcePath, c.sourcePath) << c.answer;
    EXPECT_EQ(page.m_target, c.target);
    std::vector<std::string> shown = ui.Shown();
    EXPECT_EQ(shown.size(), c.questions);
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
  struct Case {
    CString name;
    CString value;
    const char* refusal;  // null: accepted and stored as typed
  };
  const Case cases[] = {
      {"IMGNODEBUGGER", "1", nullptr},
      {" BSP_NOSERIAL ", "1", nullptr},  // surrounding blanks pass the checks and are kept
      {"_FLATRELEASEDIR", "C:\\WINCE\\RELEASE", nullptr},
      {"A", " ", nullptr},
      {"A", "x\ty", nullptr},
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
    if (c.refusal) {
      EXPECT_EQ(error.GetErrorCode(), 7u) << c.name;
      EXPECT_EQ(Message(error), c.refusal) << c.name;
      EXPECT_EQ(properties.GetCount(), 0u);
    } else {
      EXPECT_FALSE(error.IsError()) << c.name << ": " << Message(error);
      EXPECT_EQ(properties.GetString(g_cName), c.name);
      EXPECT_EQ(properties.GetString(g_cValue), c.value);
    }
  }
}

TEST(EnvironmentVarPage, FillsFromStringsOnly) {
  CZarvEnvironmentVarPageLogic page;
  page.Fill(List({CQuvProperty(g_cName, 4), Text(g_cValue, "v")}));
  EXPECT_EQ(page.m_name, "");
  EXPECT_EQ(page.m_value, "v");
}

}  // namespace
