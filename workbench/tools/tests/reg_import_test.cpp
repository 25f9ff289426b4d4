// The .reg importer: key sections, value lines with their items, the lines it passes over, its
// conditions and its messages.
#include "tools_test_support.h"
#include "zarvtools/ZarvFileImports.h"

namespace {

class RegImportTest : public ToolsTest {
 protected:
  void SetUp() override {
    ToolsTest::SetUp();
    importer.Create(&listener);
  }
  CQuvError Import(const std::string& text, const std::string& name = "test.reg") {
    path = Write("files/" + name, text);
    return importer.ProcessFile(path);
  }
  CQuvProperty FileKey() { return Key(g_cCZarvRegFile, g_cPath, path); }
  std::vector<std::string> Contents() { return FileContents(FileKey()); }

  RecordingToolListener listener;
  CZarvRegFileImport importer;
  CString path;
};

struct ContentCase {
  const char* text;
  std::vector<std::string> contents;
};

TEST_F(RegImportTest, KeysAndValues) {
  const ContentCase cases[] = {
      {"[HKEY_LOCAL_MACHINE\\Drivers\\Builtin\\Serial]\r\n\"Dll\"=\"serial.dll\"\r\n\"Index\"=dword:1\r\n",
       {"KEY HKEY_LOCAL_MACHINE\\Drivers\\Builtin\\Serial", "HKEY_LOCAL_MACHINE\\Drivers\\Builtin\\Serial|Dll||\"serial.dll\"",
        "HKEY_LOCAL_MACHINE\\Drivers\\Builtin\\Serial|Index|dword:|1"}},
      // Blanks stay in the key; a key may run over a line end; the rest of the key line is passed over.
      {"[HKEY_LOCAL_MACHINE\\My Key] trailing words\n[HKCU\\A\nB]\n", {"KEY HKEY_LOCAL_MACHINE\\My Key", "KEY HKCU\\A\nB"}},
      // The default value, named "@" with or without quotes.
      {"[K]\n@=\"one\"\n\"@\"=\"two\"\n", {"KEY K", "K|@||\"two\""}},
      // Items of a list: a backslash and a line end continue it; blanks between items go.
      {"[K]\n\"Data\"=hex:01, 02,\\\n  03\n", {"KEY K", "K|Data|hex:|01,02,03"}},
      {"[K]\n\"M\"=multi_sz:\"a\",\"b c\"\n", {"KEY K", "K|M|multi_sz:|\"a\",\"b c\""}},
      // A comma and blanks inside a quoted string are its own; an escaped quote does not end it.
      {"[K]\n\"S\"=\"a, b\"\n\"E\"=\"say \\\"hi\\\" now\"\n", {"KEY K", "K|S||\"a, b\"", "K|E||\"say \\\"hi\\\" now\""}},
      // Plain IF and ENDIF lines, comments, empty lines and CR LF change nothing.
      {"[K]\r\n\r\nIF FOO\r\n\"A\"=dword:1\r\n; a note\r\n\r\nENDIF anything\r\n\"B\"=dword:2\r\n",
       {"KEY K", "K|A|dword:|1", "K|B|dword:|2"}},
      // A file that ends in a value without a final line end: a word and a quoted string alike.
      {"[K]\n\"A\"=dword:1", {"KEY K", "K|A|dword:|1"}},
      {"[K]\n\"S\"=\"last\"", {"KEY K", "K|S||\"last\""}},
      {"[K]\n\"L\"=hex:01,02", {"KEY K", "K|L|hex:|01,02"}},
      // Lines before the first key are passed over.
      {"REGEDIT4\n\"Lost\"=\"x\"\n[K]\n", {"KEY K"}},
  };
  for (const ContentCase& c : cases) {
    SCOPED_TRACE(c.text);
    OpenDatabase();
    CQuvError error = Import(c.text);
    ASSERT_FALSE(error.IsError()) << Message(error);
    EXPECT_EQ(Contents(), c.contents);
  }
}

// The values of a file hold the children they have alike as one child: more types taking turns
// than the importer keeps children for, and types coming back after others pushed them out, each
// value still reads its own; and a change of one value reaches no other.
TEST_F(RegImportTest, ValuesOfTypesThatTakeTurnsKeepTheirOwn) {
  const char* const types[] = {"dword:", "hex:", "multi_sz:", "hex(2):", "hex(7):", "expand_sz:"};
  std::string text = "[K]\n";
  std::vector<std::string> expected = {"KEY K"};
  int n = 0;
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < 6; ++i) {
      // Each type in turn, then every second and every third: types come back after others
      // pushed them out.
      const char* type = types[(i * (round + 1)) % 6];
      const std::string name = "V" + std::to_string(n++);
      text += "\"" + name + "\"=" + type + "1\n";
      expected.push_back("K|" + name + "|" + type + "|1");
    }
  ASSERT_FALSE(Import(text).IsError());
  ASSERT_EQ(Contents(), expected);

  CQuvProperty values = All(g_cCZarvRegFileValue);
  ASSERT_EQ(values.GetCount(), 18u);
  CQuvObjectReference first(values.GetProperty(0u));
  CQuvProperty properties;
  ASSERT_FALSE(first.GetProperties(properties).IsError());
  const CString name = properties.GetString(g_cValueName);
  properties.AddProperty(CQuvProperty(g_cValueType, "changed:"));
  CQuvError updated = first.Update(properties, false);
  ASSERT_FALSE(updated.IsError()) << Message(updated);
  int changed = 0;
  for (std::string& line : expected)
    if (line.rfind("K|" + name + "|", 0) == 0) {
      line = "K|" + name + "|changed:|1";
      ++changed;
    }
  ASSERT_EQ(changed, 1);
  EXPECT_EQ(Contents(), expected);
}

TEST_F(RegImportTest, MalformedLinesEndTheImportWithTheirLine) {
  const FailureCase cases[] = {
      {"[K]\n; @CESYSGEN ENDIF\n", "Unexpected ENDIF at line 2."},
      {"; @CESYSGEN FOO\n", "Unexpected token FOO at line 1. Expected 'IF'."},
      {"; @CESYSGEN IF\n", "Unexpected end of line at line 2. Expected environment variable."},
      {"; @CESYSGEN IF CE_MODULES_A CE_MODULES_B\n",
       "Unexpected token CE_MODULES_B at line 1. Expected '||' or end of line."},
      {"[\n", "Unexpected end of line at line 2. "},
      {"[K]\n\"A\"=\n", "Unexpected end of line at line 3. "},
      {"[K]\n=\"x\"\n", "Unexpected token = at line 2. Expected key name."},
      {"[K]\n\"A\"=,\n", "Unexpected token , at line 2. Expected key value."},
      {"[K]\n\"A\"=hex:01,,02\n", "Unexpected token , at line 2. Expected key value."},
      {"[K]\n\"A\"=\"x\" ; comment\n", "Unexpected token ; at line 2. Expected a comma (',') or end of line."},
      {"[K]\n\"A\"=hex:01,\n \n02\n", "Unexpected end of line at line 4. Expected key value."},
      {"[K]\nIndex=dword:1\n", "Invalid value name Index."},
      {"[K]\n\"=dword:1\n", "Invalid value name \"."},
      {"[K", "Unexpected end of file at line 1."},
      {"; @CESYSGEN IF CE_MODULES_A", "Unexpected end of file at line 1."},
      {"[K]\nIF FOO", "Unexpected end of file at line 2."},
      {"[K]\n\"A\"=hex:\"x", "Unexpected end of file at line 2."},
  };
  ExpectFailures(cases, [&](const std::string& text) { return Import(text); });
}

TEST_F(RegImportTest, ConditionsContainTheKeysAndValuesTheyGuard) {
  const char* text =
      "; @CESYSGEN IF CE_MODULES_DEVICE\n"
      "[HKLM\\Drivers]\n"
      "\"A\"=dword:1\n"
      "; @CESYSGEN IF SHELL_EXPLORER || SHELL_TASKBAR\n"
      "\"B\"=dword:2\n"
      "; @CESYSGEN ENDIF\n"
      "\"C\"=dword:3\n"
      "; @CESYSGEN ENDIF\n"
      "\"D\"=dword:4\n";
  ASSERT_FALSE(Import(text).IsError());
  EXPECT_EQ(Catalogue(), (std::vector<std::string>{
                             "COMPONENT EXPLORER contains VALUE HKLM\\Drivers/B",
                             "COMPONENT TASKBAR contains VALUE HKLM\\Drivers/B",
                             "MODULE DEVICE contains KEY HKLM\\Drivers",
                             "MODULE DEVICE contains VALUE HKLM\\Drivers/A",
                             "MODULE DEVICE contains VALUE HKLM\\Drivers/C",
                             "MODULE SHELL contains COMPONENT EXPLORER",
                             "MODULE SHELL contains COMPONENT TASKBAR",
                         }));
  EXPECT_EQ(Contents().size(), 5u);  // the key and its four values
}

TEST_F(RegImportTest, EveryFileStartsWithNoKeyAndNoConditionOpen) {
  // The first file stops inside a key, under an open condition.
  ASSERT_FALSE(Import("[HKLM\\First]\n; @CESYSGEN IF CE_MODULES_M\n", "first.reg").IsError());
  // Nothing of the second file is the module's.
  ASSERT_FALSE(Import("[HKLM\\Second]\n\"A\"=dword:1\n", "second.reg").IsError());
  EXPECT_EQ(Catalogue(), std::vector<std::string>{"MODULE M"});
  EXPECT_EQ(Contents(), (std::vector<std::string>{"KEY HKLM\\Second", "HKLM\\Second|A|dword:|1"}));
}

TEST_F(RegImportTest, AnImportIntoAPlatformMakesNoModules) {
  CQuvObjectReference platform;
  ASSERT_FALSE(platform.Create(Key(g_cCZarvPlatform, g_cName, "CEPC"), false, false).IsError());
  importer.m_importInto = importer.m_fileParent = platform.GetObjectKey();
  ASSERT_FALSE(Import("; @CESYSGEN IF CE_MODULES_X\n[K]\n\"A\"=dword:1\n; @CESYSGEN ENDIF\n; @CESYSGEN ENDIF\n").IsError());
  EXPECT_EQ(Catalogue(), std::vector<std::string>{});
  EXPECT_EQ(listener.Only("message"),
            std::vector<std::string>{
                "CZarvRegFileImport message Load .REG file: Ignoring module or component definition - CE_MODULES_X"});
  CQuvProperty files = Children(platform.GetObjectKey());
  ASSERT_EQ(files.GetCount(), 1u);
  EXPECT_EQ(Describe(files.GetProperty(0u)), g_cCZarvRegFile.str());
  EXPECT_EQ(Contents(), (std::vector<std::string>{"KEY K", "K|A|dword:|1"}));
}

TEST_F(RegImportTest, TheFileReadsUnmodifiedAndMergesOnASecondImport) {
  ASSERT_FALSE(Import("[K]\n\"A\"=dword:1\n").IsError());
  EXPECT_EQ(Modified(FileKey()), "0");
  ASSERT_FALSE(Import("[K]\n\"A\"=dword:2\n\"B\"=\"x\"\n").IsError());
  EXPECT_EQ(Contents(), (std::vector<std::string>{"KEY K", "K|A|dword:|2", "K|B||\"x\""}));
  EXPECT_EQ(Modified(FileKey()), "0");
  EXPECT_EQ(All(g_cCZarvRegFileValue).GetCount(), 2u);
}

}  // namespace
