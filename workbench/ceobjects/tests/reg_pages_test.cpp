// The .REG key and value pages: a key's path as root key and subkey, carried to its values when
// it changes, and a value's type and data, checked before they are stored.
#include "zarv_database_fixture.h"
#include "zarvobjects/ZarvPropertySheets.h"

namespace {

// ---- key

TEST(RegFileKeyPage, PathLoadsAsRootKeyAndSubkeyAndIsWrittenBack) {
  // One path load per row: the stored path, the two fields the page must show for it, an optional
  // edit of the subkey, and the path that extraction must give back.
  struct Case {
    const char* stored;
    const char* predefinedKey;
    const char* subkey;
    const char* typedSubkey;  // null: left as loaded
    const char* written;
  };
  const Case cases[] = {
      {"HKEY_LOCAL_MACHINE\\Drivers\\Builtin", "HKEY_LOCAL_MACHINE", "Drivers\\Builtin", nullptr,
       "HKEY_LOCAL_MACHINE\\Drivers\\Builtin"},
      {"HKEY_LOCAL_MACHINE\\Drivers", "HKEY_LOCAL_MACHINE", "Drivers", " \\Drivers\\Serial\\ ",
       "HKEY_LOCAL_MACHINE\\Drivers\\Serial"},
      {"HKEY_LOCAL_MACHINE\\Drivers", "HKEY_LOCAL_MACHINE", "Drivers", "", "HKEY_LOCAL_MACHINE\\"},
      {"HKEY_LOCAL_MACHINE\\Drivers", "HKEY_LOCAL_MACHINE", "Drivers", "\\\\ \\", "HKEY_LOCAL_MACHINE\\"},
      {"hkey_current_user\\Software", "HKEY_CURRENT_USER", "Software", nullptr, "HKEY_CURRENT_USER\\Software"},
      {"HKEY_CLASSES_ROOT/x/y", "HKEY_CLASSES_ROOT", "x\\y", nullptr, "HKEY_CLASSES_ROOT\\x\\y"},
      // A root key alone keeps its root key; a root key of no known name is shown and kept.
      {"HKEY_USERS", "HKEY_USERS", "", nullptr, "HKEY_USERS\\"},
      {"HKLM\\Comm", "HKLM", "Comm", nullptr, "HKLM\\Comm"},
  };
  for (const Case& c : cases) {
    CZarvRegFileKeyPageLogic page;
    page.Fill(List({Text(g_cPath, c.stored)}));
    EXPECT_EQ(page.m_predefinedKey, c.predefinedKey) << c.stored;
    EXPECT_EQ(page.m_subkey, c.subkey) << c.stored;
    // Setting the field stands for typing into the control; extraction reads the field, not the
    // path that was loaded.
    if (c.typedSubkey) page.m_subkey = c.typedSubkey;
    CQuvError error;
    // Brief prints the whole list, so this also fails if the page extracts any property besides
    // the path.
    EXPECT_EQ(Brief(Extracted(page, &error)), std::string("[Path=") + c.written + "]");
    EXPECT_FALSE(error.IsError());
  }
  CZarvRegFileKeyPageLogic page;
  page.Fill(List({Text(g_cPath, "HKLM\\Comm")}));
  // The unknown root key from the path joins the four known ones in the choices, so the page can
  // show it as the current entry.
  EXPECT_EQ(page.m_predefinedKeys, (std::vector<CString>{"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                                         "HKEY_USERS", "HKLM"}));
}

// A key is written as its path between square brackets on a line of its own: a "]" would end it.
TEST(RegFileKeyPage, RefusesWhatTheKeysLineCannotHold) {
  const char* const refusal = "The subkey cannot hold a line break or \"]\", which ends the key's path in a .REG file";
  // The bracket is tried inside a name and alone, and both line break characters are tried
  // separately, because either one would split the key's line.
  for (const char* subkey : {"Software\\Sam]ple", "]", "Software\nSample", "a\rb"}) {
    CZarvRegFileKeyPageLogic page;
    page.Fill(List({Text(g_cPath, "HKEY_LOCAL_MACHINE\\Software")}));
    page.m_subkey = subkey;
    CQuvError error;
    // The empty list matters as much as the error: a refused page must not leave a half-filled
    // path for the update.
    EXPECT_EQ(Brief(Extracted(page, &error)), "[]") << subkey;
    EXPECT_EQ(Message(error), refusal);
    // The page also remembers which control holds the refused input. The value page below does the
    // same, with different numbers for its name and its data.
    EXPECT_EQ(page.GetRefusedControl(), 1015);
  }
  CZarvRegFileKeyPageLogic page;
  page.Fill(List({Text(g_cPath, "HKEY_LOCAL_MACHINE\\Software")}));
  // The opening bracket, the semicolon and the equals sign are fine inside a key's path, although
  // a value's name may not hold them.
  page.m_subkey = "Sam[ple; x=y";
  EXPECT_EQ(Brief(Extracted(page)), "[Path=HKEY_LOCAL_MACHINE\\Sam[ple; x=y]");
}

// Runs edits of a key through its property sheet against a database. Set-up stores one key with
// two related values, Apply performs the edit, and Paths reads back where the values ended up. The
// values repeat the key's path as their own property, which is why a change of the key has to be
// carried over to them.
class RegFileKeyApplyTest : public ZarvDatabaseTest {
 public:
  void SetUp() override {
    ZarvDatabaseTest::SetUp();
    key = Insert(Key("HKEY_LOCAL_MACHINE\\Drivers\\Serial"));
    for (const char* name : {"Dll", "Prefix"}) {
      // The two values share path and source file and differ in name only, which is enough to make
      // them separate objects.
      values.push_back(Insert(Value("HKEY_LOCAL_MACHINE\\Drivers\\Serial", name)));
      Relate(key, values.back());
    }
  }
  // Class, path and source file are what identifies a key object, so the same list serves to
  // insert a key, to open it and to ask whether it exists.
  static CQuvProperty Key(const char* path) {
    return List({Text(g_cClassName, "CZarvRegFileKey"), Text(g_cPath, path), Text(g_cSourceFile, "p.reg")});
  }
  // The value gets no type and no data, so the message test further down sees its data as blank
  // after the equals sign.
  static CQuvProperty Value(const char* path, const char* name) {
    return List({Text(g_cClassName, "CZarvRegFileValue"), Text(g_cPath, path), Text(g_cValueName, name),
                 Text(g_cSourceFile, "p.reg")});
  }
  // Opens the key's sheet, lets the page be edited, and applies it as the sheet base does: one
  // extraction into the new properties, one update, then the pages' after-apply steps.
  CQuvError Apply(const CQuvProperty& objectKey, const std::function<void(CZarvRegFileKeyPageLogic&)>& edit) {
    std::unique_ptr<CZarvObjectPropertySheet> sheet(CZarvRegFileKeyPropertySheet::CreateInstance());
    // The old properties are read before anything is changed: the update and the after-apply step
    // both need them, and the latter has to know the old path to tell whether it changed.
    CQuvProperty old = Stored(objectKey);
    EXPECT_FALSE(sheet->Create(old, false).IsError());
    // The key page is expected at index 1. The cast to a reference throws if another page stands
    // there, so reordering the sheet's pages breaks these tests at once.
    auto& page = dynamic_cast<CZarvRegFileKeyPageLogic&>(sheet->GetLogic().GetPage(1));
    edit(page);
    CQuvProperty newProperties;
    sheet->GetNewObjectProperties(newProperties);
    // The sheet puts its own properties into the list first, and the pages then extract into that
    // same list.
    CQuvError error = sheet->GetLogic().Extract(newProperties);
    // A refusal by a page ends the run here, with neither the key nor its values touched.
    if (error.IsError()) return error;
    CQuvProperty newKey;
    // The key is updated before the after-apply step moves its values. If the update fails, the
    // function returns first, so no value gets a path that its key did not take.
    if ((error = db.UpdateObject(old, newProperties, newKey, true)).IsError()) return error;
    sheet->GetLogic().AfterApply(old, newProperties);
    return CQuvError();
  }
  // Lists every value in the database as "name=path", not just those of the fixture's key, so
  // values inserted by a test show up too.
  std::vector<std::string> Paths() {
    CQuvProperty children;
    CQuvProperty keys;
    db.SelectObjects(List({Text(g_cClassName, "CZarvRegFileValue")}), keys, false);
    std::vector<std::string> out;
    for (unsigned i = 0; i < keys.GetCount(); ++i)
      out.push_back(Stored(keys.GetProperty(i)).GetString(g_cValueName) + "=" +
                    Stored(keys.GetProperty(i)).GetString(g_cPath));
    // Sorting makes the comparison independent of the order in which the database returns the
    // objects.
    std::sort(out.begin(), out.end());
    return out;
  }

  CQuvProperty key;
  std::vector<CQuvProperty> values;
};

TEST_F(RegFileKeyApplyTest, ANewPathReachesEveryValueOfTheKey) {
  // Stands in for the user interface during the test, so that messages can be read back through
  // Shown; here none may appear.
  ScriptedUserInterface ui;
  CQuvError error = Apply(key, [](CZarvRegFileKeyPageLogic& page) { page.m_subkey = "Drivers\\Serial2"; });
  ASSERT_FALSE(error.IsError()) << Message(error);
  EXPECT_TRUE(db.ObjectExists(Key("HKEY_LOCAL_MACHINE\\Drivers\\Serial2")));
  EXPECT_EQ(Paths(), (std::vector<std::string>{"Dll=HKEY_LOCAL_MACHINE\\Drivers\\Serial2",
                                               "Prefix=HKEY_LOCAL_MACHINE\\Drivers\\Serial2"}));
  // Only the case of a letter: still a change.
  error = Apply(Key("HKEY_LOCAL_MACHINE\\Drivers\\Serial2"),
                [](CZarvRegFileKeyPageLogic& page) { page.m_subkey = "Drivers\\SERIAL2"; });
  ASSERT_FALSE(error.IsError()) << Message(error);
  // Key attributes are compared without regard to case, so Serial2 and SERIAL2 name the same key
  // object. The page's step must still compare the paths exactly, or the values would keep the old
  // spelling.
  EXPECT_EQ(Paths(), (std::vector<std::string>{"Dll=HKEY_LOCAL_MACHINE\\Drivers\\SERIAL2",
                                               "Prefix=HKEY_LOCAL_MACHINE\\Drivers\\SERIAL2"}));
  EXPECT_TRUE(ui.Shown().empty());
}

TEST_F(RegFileKeyApplyTest, AnUnchangedPathTouchesNoValue) {
  // Drops the notifications gathered during set-up, so that the next Take returns only what Apply
  // caused.
  listener.Take();
  ASSERT_FALSE(Apply(key, [](CZarvRegFileKeyPageLogic&) {}).IsError());
  // The key is updated even when nothing was edited, which gives one notification. An entry for
  // Dll or Prefix here would mean that the values were rewritten needlessly.
  EXPECT_EQ(listener.Take(),
            std::vector<std::string>{"changed [Class=CZarvRegFileKey Path=hkey_local_machine\\drivers\\serial "
                                     "Source File=p.reg]"});
  // A key without values changes its own path only.
  const CQuvProperty lonely = Insert(Key("HKEY_LOCAL_MACHINE\\Empty"));
  ASSERT_FALSE(Apply(lonely, [](CZarvRegFileKeyPageLogic& page) { page.m_subkey = "Full"; }).IsError());
  EXPECT_TRUE(db.ObjectExists(Key("HKEY_LOCAL_MACHINE\\Full")));
  // The fixture's values belong to another key, so their paths must be as set-up left them.
  EXPECT_EQ(Paths(), (std::vector<std::string>{"Dll=HKEY_LOCAL_MACHINE\\Drivers\\Serial",
                                               "Prefix=HKEY_LOCAL_MACHINE\\Drivers\\Serial"}));
}

TEST_F(RegFileKeyApplyTest, ValuesThatCannotTakeTheNewPathAreNamedInOneMessage) {
  ScriptedUserInterface ui;
  // A value of that name is at the new path already, so the key's own value cannot move there.
  Insert(Value("HKEY_LOCAL_MACHINE\\Serial", "Dll"));
  CQuvError error = Apply(key, [](CZarvRegFileKeyPageLogic& page) { page.m_subkey = "Serial"; });
  // Apply still succeeds: the key has its new path by then, and a value that cannot follow is
  // reported to the user, not returned as an error.
  ASSERT_FALSE(error.IsError()) << Message(error);
  // Moving Dll would make its path, name and source file equal to those of the value inserted
  // above, so it stays at Drivers\Serial. Prefix meets no such clash and moves, which shows that
  // one failure does not stop the remaining values.
  EXPECT_EQ(Paths(), (std::vector<std::string>{"Dll=HKEY_LOCAL_MACHINE\\Drivers\\Serial",
                                               "Dll=HKEY_LOCAL_MACHINE\\Serial", "Prefix=HKEY_LOCAL_MACHINE\\Serial"}));
  const std::vector<std::string> shown = ui.Shown();
  ASSERT_EQ(shown.size(), 1u);
  // Finding the text at position 0 makes this a test of the beginning only. The reason that
  // follows the value's name is left open, so its wording can change without breaking the test.
  EXPECT_EQ(shown[0].rfind("30: These values of the key could not be given the key's new path and keep their old "
                           "one:\n.REG File Value 'Dll = ': ",
                           0),
            0u)
      << shown[0];
  EXPECT_EQ(shown[0].find("Prefix"), std::string::npos) << shown[0];
}

// ---- value

TEST(RegFileValuePage, TypesAndDataLoadInTheirReadableForm) {
  // The first three fields are what the database holds, the last three what the page must make of
  // them.
  struct Case {
    const char* name;
    const char* type;
    const char* data;
    const char* shownType;
    const char* shownData;
    bool defaultValue;
  };
  // The data is reformatted as text, not converted to a number: 1f5 becomes 0x1F5, while 01F5
  // keeps its leading zero as 0x01F5. Type prefixes match in any case, and an empty type means a
  // string. The name "@" marks the key's default value.
  const Case cases[] = {
      {"Index", "dword:", "1f5", "dword - REG_DWORD", "0x1F5", false},
      {"Index", "DWORD:", "01F5", "dword - REG_DWORD", "0x01F5", false},
      {"Map", "HEX:", "00,ab", "hex - REG_BINARY", "00,AB", false},
      {"Dll", "", "\"serial.dll\"", "string - REG_SZ", "\"serial.dll\"", false},
      {"Keys", "multi_sz:", "\"a\", \"b\"", "multi_sz - REG_MULTI_SZ", "\"a\", \"b\"", false},
      {"@", "", "\"Serial\"", "string - REG_SZ", "\"Serial\"", true},
      // A prefix of another registry type stays as it is and is shown as an entry of its own.
      {"Path", "hex(2):", "25,00", "hex(2):", "25,00", false},
  };
  for (const Case& c : cases) {
    CZarvRegFileValuePageLogic page;
    page.Fill(List({Text(g_cValueName, c.name), Text(g_cValueType, c.type), Text(g_cValueData, c.data)}));
    EXPECT_EQ(page.m_type, c.shownType) << c.type;
    EXPECT_EQ(page.m_data, c.shownData) << c.type;
    EXPECT_EQ(page.m_defaultValue, c.defaultValue) << c.name;
  }
  CZarvRegFileValuePageLogic page;
  page.Fill(List({Text(g_cValueType, "hex(2):")}));
  // The foreign prefix is sorted in among the known entries and not appended: "hex(2):" comes
  // after "hex - REG_BINARY" because a blank sorts before a parenthesis.
  EXPECT_EQ(page.m_types, (std::vector<CString>{"dword - REG_DWORD", "hex - REG_BINARY",
                                                "hex(2):", "multi_sz - REG_MULTI_SZ", "string - REG_SZ"}));
}

TEST(RegFileValuePage, DataIsCheckedByItsType) {
  // The first three texts answer data that fails the basic form of its type, such as a string
  // without quotes or a character that is no hexadecimal digit.
  const char* const quotes = "String data must be enclosed in quotes, e.g. \"my string\"";
  const char* const dword = "Invalid hexadecimal DWORD data. An example of valid hexadecimal DWORD data is \"0x2B4F\"";
  const char* const binary =
      "Invalid binary data. Binary data can only contain the following characters: \"ABCDEFabcdef0123456789 ,\". An "
      "example of valid binary data is \"00,00,00,00,  78,00,00,00,10,01,00,00, 00,4B\"";
  // What the page refuses beyond the type's own check: what the value's line of the .REG file
  // would not give back.
  const char* const lineBreak =
      "The data cannot hold a line break: a .REG file holds each value on one line. Separate the strings of "
      "multi-string data by commas, e.g. \"My First String\", \"My Second String\"";
  const char* const oneString =
      "String data must be one string in quotes, e.g. \"my string\": a .REG file cannot hold a double quote "
      "inside it that a blank or one of ; = [ ] , : follows, nor a comma after such a double quote";
  const char* const strings =
      "Multi-string data must be one or more strings separated by commas, e.g. \"My First String\", \"My Second "
      "String\": each in quotes (a double quote inside one cannot be followed by a blank or one of ; = [ ] , :) or "
      "one word without blanks and ; = [ ]";
  const char* const numbers =
      "Invalid binary data: it must be one or more hexadecimal numbers separated by commas, with none left out. An "
      "example of valid binary data is \"00,00,00,00,  78,00,00,00,10,01,00,00, 00,4B\"";
  // One attempt to store data: the chosen type entry, the text typed, and the outcome.
  struct Case {
    const char* type;
    const char* data;
    const char* stored;  // "type|data", or the refusal
  };
  // " 0X1f " is trimmed, loses its prefix and is stored as 1F. The limit for a dword is its value
  // and not its length: 0x00000000012 has eleven digits but is only 0x12, while 0x100000000 is one
  // more than 32 bits can hold. Binary data can fail in two ways: 00;01 contains a forbidden
  // character, whereas 00,,01 has only permitted ones but leaves a number out.
  const Case cases[] = {
      {"dword - REG_DWORD", "0x01f5", "dword:|01F5"},
      {"dword - REG_DWORD", " 0X1f ", "dword:|1F"},
      {"dword - REG_DWORD", "0xFFFFFFFF", "dword:|FFFFFFFF"},
      {"dword - REG_DWORD", "0x00000000012", "dword:|00000000012"},
      {"dword - REG_DWORD", "0x", dword},
      {"dword - REG_DWORD", "1F5", dword},
      {"dword - REG_DWORD", "0y12", dword},
      {"dword - REG_DWORD", "0x12zz", dword},
      {"dword - REG_DWORD", "0x 12", dword},
      {"dword - REG_DWORD", "0x-1", dword},
      {"dword - REG_DWORD", "0x+1", dword},
      {"dword - REG_DWORD", "0x100000000", dword},
      {"hex - REG_BINARY", "00,ab, 01", "hex:|00,AB, 01"},
      {"hex - REG_BINARY", "", numbers},  // "hex:" alone would take the next line for its data
      {"hex - REG_BINARY", "00,,01", numbers},
      {"hex - REG_BINARY", "00,", numbers},
      {"hex - REG_BINARY", "00 01", numbers},
      {"hex - REG_BINARY", "00;01", binary},
      {"hex - REG_BINARY", "0g", binary},
      {"string - REG_SZ", "\"My String\"", "|\"My String\""},
      {"string - REG_SZ", "  \"\"  ", "|\"\""},
      {"string - REG_SZ", "My String", quotes},
      {"string - REG_SZ", "", quotes},
      {"string - REG_SZ", "\"", quotes},
      {"string - REG_SZ", "\"open", quotes},
      {"string - REG_SZ", "\"Hello\nWorld\"", lineBreak},
      {"string - REG_SZ", "\"C:\\Program Files\\x; y=1 [z]\"", "|\"C:\\Program Files\\x; y=1 [z]\""},
      {"string - REG_SZ", "\"say \\\"hi\\\" now\"", "|\"say \\\"hi\\\" now\""},
      {"string - REG_SZ", "\"a\" \"b\"", oneString},
      {"string - REG_SZ", "\"a\",\"b\"", oneString},
      {"string - REG_SZ", "\"a\"b,c\"", oneString},
      {"multi_sz - REG_MULTI_SZ", "  \"a\", b  ", "multi_sz:|\"a\", b"},
      {"multi_sz - REG_MULTI_SZ", "\"a,b\", \"c\"", "multi_sz:|\"a,b\", \"c\""},
      {"multi_sz - REG_MULTI_SZ", "\"a\"\n\"b\"", lineBreak},
      {"multi_sz - REG_MULTI_SZ", "\"a\" \"b\"", strings},
      {"multi_sz - REG_MULTI_SZ", "\"a\",", strings},
      {"multi_sz - REG_MULTI_SZ", "", strings},
      {"multi_sz - REG_MULTI_SZ", "a b", strings},
      {"hex(2):", " 25,00 ", "hex(2):|25,00"},
  };
  for (const Case& c : cases) {
    CZarvRegFileValuePageLogic page;
    page.Fill(List({Text(g_cValueName, " Dll "), Text(g_cValueType, "")}));
    // The page adds a foreign prefix to its choices only when it loads one. This page was filled
    // with an empty type, so the entry is added by hand for the last case.
    page.m_types.push_back("hex(2):");
    page.m_type = c.type;
    page.m_data = c.data;
    CQuvError error;
    const CQuvProperty properties = Extracted(page, &error);
    // The outcome picks the branch and both compare with the same field, so a refusal that should
    // have been accepted fails here, and so does the reverse.
    if (error.IsError()) {
      EXPECT_EQ(error.GetErrorCode(), 7u);
      EXPECT_EQ(Message(error), c.stored) << c.type << " " << c.data;
      EXPECT_EQ(properties.GetCount(), 0u) << "a refusal adds nothing";
    } else {
      // A string is stored with an empty type, hence the expected texts that start with the bar.
      EXPECT_EQ(properties.GetString(g_cValueType) + "|" + properties.GetString(g_cValueData), c.stored)
          << c.type << " " << c.data;
      EXPECT_EQ(properties.GetString(g_cValueName), "Dll") << "the name is stored trimmed";
    }
  }
}

// The name is written in quotes before "=": the reader ends it at ";" (a comment), "=" and "[".
TEST(RegFileValuePage, RefusesANameTheValuesLineCannotHold) {
  const char* const refusal = "The value name cannot hold a line break or any of ; = [ which end the name in a .REG file";
  struct Case {
    const char* name;
    bool refused;
  };
  // A closing bracket, a comma, a colon and double quotes may stand in a name, and so may nothing
  // at all; only the characters that end the name early are refused.
  const Case cases[] = {{"a;b", true}, {"a=b", true}, {"a[b", true}, {"a\nb", true}, {"a]b, c:d", false},
                        {"say \"hi\"", false}, {"", false}, {"@", false}};
  for (const Case& c : cases) {
    CZarvRegFileValuePageLogic page;
    page.Fill(List({Text(g_cValueName, c.name), Text(g_cValueType, ""), Text(g_cValueData, "\"x\"")}));
    CQuvError error;
    const CQuvProperty properties = Extracted(page, &error);
    if (c.refused) {
      EXPECT_EQ(Message(error), refusal) << c.name;
      EXPECT_EQ(page.GetRefusedControl(), 1016);
    } else {
      EXPECT_EQ(properties.GetString(g_cValueName), c.name) << Message(error);
    }
  }
  // The data's refusals name the data.
  CZarvRegFileValuePageLogic page;
  // The name is valid and the data lacks its quotes, so the refusal must point at the data's
  // control and not at the name's.
  page.Fill(List({Text(g_cValueName, "x"), Text(g_cValueType, ""), Text(g_cValueData, "x")}));
  CQuvError error;
  Extracted(page, &error);
  EXPECT_TRUE(error.IsError());
  EXPECT_EQ(page.GetRefusedControl(), 1018);
}

TEST(RegFileValuePage, ADwordShowsAsItWasEntered) {
  CZarvRegFileValuePageLogic page;
  page.Fill(List({Text(g_cValueName, "Index"), Text(g_cValueType, "dword:"), Text(g_cValueData, "1f5")}));
  page.m_data = "0x01f5";
  // The prefix belongs to the display only: extraction removes it and Fill puts it back. The
  // leading zero survives the round trip, which it would not if the data passed through a number.
  CQuvProperty stored = Extracted(page);
  EXPECT_EQ(stored.GetString(g_cValueData), "01F5");
  CZarvRegFileValuePageLogic again;
  again.Fill(stored);
  EXPECT_EQ(again.m_data, "0x01F5");
}

// The steps build on each other: each click or typed name starts from the state the one before it
// left, so their order cannot be changed freely.
TEST(RegFileValuePage, DefaultValueNameAndTypeChoices) {
  CZarvRegFileValuePageLogic page;
  page.Fill(List({Text(g_cValueName, "@"), Text(g_cValueType, "dword:"), Text(g_cValueData, "1")}));
  page.InitDialog();
  EXPECT_EQ(page.m_name, "@");
  EXPECT_FALSE(page.m_nameEnabled);
  // Clearing the box has to supply another name, because "@" left in place would still mean the
  // default value.
  page.ClickDefaultValue(false);
  EXPECT_EQ(page.m_name, "Value Name");
  EXPECT_TRUE(page.m_nameEnabled);
  EXPECT_FALSE(page.m_defaultValue);
  // Only the exact name "@" turns the value into the default one; a name that merely begins with
  // it stays editable.
  page.TypeName("@x");
  EXPECT_TRUE(page.m_nameEnabled);
  page.TypeName("@");
  EXPECT_FALSE(page.m_nameEnabled);
  EXPECT_TRUE(page.m_defaultValue);
  // The box is cleared first so that the second click starts from an ordinary name and has to
  // bring "@" back itself.
  page.ClickDefaultValue(false);
  page.ClickDefaultValue(true);
  EXPECT_EQ(page.m_name, "@");
  EXPECT_FALSE(page.m_nameEnabled);

  // The entry already chosen leaves the data alone; another one offers its example.
  page.m_data = "0x2B4F";
  // 0x2B4F differs from the dword example 0x01F5, so the check would notice if selecting the
  // current entry again replaced the user's data.
  page.SelectType("dword - REG_DWORD");
  EXPECT_EQ(page.m_data, "0x2B4F");
  struct Case {
    const char* type;
    const char* example;
  };
  // The page stands at dword when the loop starts, so hex comes first; each row differs from the
  // one before it, and every selection is a real change.
  const Case cases[] = {
      {"hex - REG_BINARY", "01, AB"},
      {"dword - REG_DWORD", "0x01F5"},
      {"multi_sz - REG_MULTI_SZ", "\"My First String\", \"My Second String\""},
      {"string - REG_SZ", "\"My String\""},
  };
  for (const Case& c : cases) {
    page.SelectType(c.type);
    EXPECT_EQ(page.m_type, c.type);
    EXPECT_EQ(page.m_data, c.example);
  }
  // An extraction stores each example as valid data of its type.
  for (const Case& c : cases) {
    // Goes through a different type first, since selecting the current entry would not load its
    // example. Wrapping the literal in a string compares the text and not the pointers.
    page.SelectType(c.type == std::string("hex - REG_BINARY") ? "string - REG_SZ" : "hex - REG_BINARY");
    page.SelectType(c.type);
    CQuvError error;
    Extracted(page, &error);
    EXPECT_FALSE(error.IsError()) << c.type << ": " << Message(error);
  }
}

}  // namespace
