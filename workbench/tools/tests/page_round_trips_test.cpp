// What a page accepts comes back from its file: a value typed into a page, taken by the page,
// written by the writer of its file and read back by the file's importer is the value the page
// took. One table per page over its fields; each row says whether the page refuses it, and every
// row it takes goes through the real writer and importer (the project's batch file through the
// command interpreter, as a project load runs it).
#include <filesystem>

#include "loaders_test_support.h"
#include "zarvobjects/ZarvSheetLogic.h"
#include "zarvtools/ZarvFileImports.h"
#include "zarvtools/ZarvLoaders.h"
#include "zarvtools/ZarvWriters.h"

namespace {

// Data of a list (hex, multi_sz) is the same data whatever blanks stand between its items.
std::string WithoutBlanksOutsideQuotes(const std::string& text) {
  // For example, 00,ab, 01 becomes 00,ab,01, while "a b", "c" becomes "a b","c" and keeps the
  // blank inside the first string.
  std::string out;
  bool quoted = false;
  for (char c : text) {
    // Each quote flips the state, whether or not a backslash stands before it. Both sides of a
    // comparison go through this function, so they are reduced by the same rule.
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == ' ' || c == '\t')) continue;
    out += c;
  }
  return out;
}

// The page's values as it takes them, or nothing when it refuses.
std::optional<CQuvProperty> Taken(CZarvPageLogic& page) {
  CQuvProperty properties = List({});
  // Whatever Extract may have put into the list before it failed is dropped with it, so a caller
  // sees either a whole set of values or none.
  if (page.Extract(properties).IsError()) return std::nullopt;
  return properties;
}

class PageRoundTripTest : public SampleTreeTest {
 protected:
  // The file object at path, the objects under it made by make, written by write, and what the
  // importer then reads from the file (or why it could not).
  template <typename Importer>
  std::vector<std::string> WriteAndRead(const CZarvName& fileClass, const char* name,
                                        const std::function<void(const CQuvProperty& file, const CString& path)>& make,
                                        const std::function<CQuvError(CQuvProperty& file, const CString& path)>& write) {
    // Starts without the objects of the row before, so that the writer finds only what make puts
    // under this file.
    OpenDatabase();
    // The same folder and file name serve every row. Without this a writer that wrote nothing
    // could leave the previous row's file to be read.
    std::filesystem::remove_all(tmp / "rt");
    std::filesystem::create_directories(tmp / "rt");
    // SetUp took drive W away, so the path names the file through Z:.
    const CString path = plat::fs::toWindows((tmp / "rt" / name).string());
    CQuvObjectReference file;
    EXPECT_FALSE(file.Create(List({CQuvProperty(g_cClassName, fileClass.str()), CQuvProperty(g_cPath, path),
                                   CQuvProperty(g_cRepresentsFile, 1)}),
                             true, false)
                     .IsError());
    CQuvProperty fileKey = file.GetObjectKey();
    make(fileKey, path);
    // A failure comes back as a single line in place of the contents. It cannot equal the expected
    // lines, so the caller's check fails and prints the cause.
    if (CQuvError error = write(fileKey, path); error.IsError()) return {"not written: " + Message(error)};
    // Drops the objects that were written. Without this the check below could find the values make
    // stored and pass even if the file held nothing.
    OpenDatabase();
    Importer importer;
    importer.Create(&listener);
    if (CQuvError error = importer.ProcessFile(path); error.IsError()) return {"not read: " + Message(error)};
    CQuvProperty files = All(fileClass);
    EXPECT_EQ(files.GetCount(), 1u);
    // An import that left no file object gives an empty list, so the failed count above is
    // reported and GetProperty is not asked for an entry that is not there.
    return files.GetCount() ? FileContents(files.GetProperty(0u)) : std::vector<std::string>{};
  }

  // Creates an object and hangs it under parent through the Contains relationship. The parent must
  // exist already, so callers build from the top down: file, then key, then value.
  CQuvProperty Object(const CZarvName& className, CQuvProperty properties, const CQuvProperty& parent) {
    properties.AddProperty(CQuvProperty(g_cClassName, className.str()));
    CQuvObjectReference object;
    EXPECT_FALSE(object.Create(properties, true, false).IsError());
    EXPECT_FALSE(object.AddParent(parent, g_cContainsRelationshipKey).IsError());
    return object.GetObjectKey();
  }

  // A .REG file of one key holding one value: its lines as the importer reads them back.
  std::vector<std::string> RegRoundTrip(const CString& keyPath, CQuvProperty value) {
    return WriteAndRead<CZarvRegFileImport>(
        g_cCZarvRegFile, "PROJECT.REG",
        [&](const CQuvProperty& file, const CString& path) {
          // The key goes under the file and the value under the key. Both carry the key's path and
          // the file's path as properties besides their place in the tree.
          CQuvProperty key = Object(
              g_cCZarvRegFileKey, List({CQuvProperty(g_cPath, keyPath), CQuvProperty(g_cSourceFile, path)}), file);
          // This is RegRoundTrip's own parameter, captured by reference. WriteAndRead calls the
          // lambda before it returns, so the parameter is still alive.
          value.AddProperty(CQuvProperty(g_cPath, keyPath));
          value.AddProperty(CQuvProperty(g_cSourceFile, path));
          Object(g_cCZarvRegFileValue, value, key);
        },
        [](CQuvProperty& file, const CString& path) { return CZarvPersistRegFile().PersistRegFile(file, path); });
  }
};

TEST_F(PageRoundTripTest, BibFileEntryPage) {
  struct Row {
    const char* name;
    const char* path;
    const char* section;
    const char* memory;
    bool hidden;
    bool refused;
  };
  // Blanks part the fields of a BIB line, so a blank or tab within a field is refused, as are
  // empty fields and semicolons. Names that read as words of the format are refused in either
  // case, such as FILES, memory, IF and endif, but only as whole words: IFX is taken. An equals
  // sign and letters beyond ASCII pass.
  const Row rows[] = {
      {"sample.exe", "$(_FLATRELEASEDIR)\\sample.exe", "MODULES", "NK", true, false},
      {"sample.ini", "$(_FLATRELEASEDIR)\\sample.ini", "FILES", "NK", false, false},
      {"a_very_long_name_of_a_module_file.dll", "C:\\A\\Very\\Long\\Path\\To\\The\\Release\\Folder\\of\\it.dll",
       "FILES", "RAMIMAGE", false, false},
      {"a=b.dll", "C:\\x=y\\a=b.dll", "MODULES", "nk", false, false},
      {"sm\xc3\xb6rg\xc3\xa5s.dll", "C:\\R\xc3\xa4ksm\xc3\xb6rg\xc3\xa5s\\x.dll", "MODULES", "NK", false, false},
      {"IFX", "x", "MODULES", "NK", false, false},
      {"", "$(_FLATRELEASEDIR)\\x.dll", "MODULES", "NK", false, true},
      {"x.dll", "", "MODULES", "NK", false, true},
      {"x.dll", "x", "MODULES", "", false, true},
      {"x.dll", "x", "", "NK", false, true},
      {"my sample shell.dll", "$(_FLATRELEASEDIR)\\x.dll", "MODULES", "NK", false, true},
      {"x.dll", "C:\\Program Files\\sample.exe", "MODULES", "NK", false, true},
      {"x.dll", "x", "MODULES", "N K", false, true},
      {"x\t.dll", "x", "MODULES", "NK", false, true},
      {";x.dll", "x", "MODULES", "NK", false, true},
      {"x.dll", "a;b", "MODULES", "NK", false, true},
      {"FILES", "x", "MODULES", "NK", false, true},
      {"memory", "x", "MODULES", "NK", false, true},
      {"IF", "x", "MODULES", "NK", false, true},
      {"endif", "x", "MODULES", "NK", false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + "|" + row.path + "|" + row.section + "|" + row.memory);
    CZarvBibFileFilePageLogic page;
    // Fill comes first, as when the page opens on an entry; the row's values then replace what it
    // set, so that Extract sees the row.
    page.Fill(List({CQuvProperty(g_cSection, CString("MODULES"))}));
    page.m_target = row.name;
    page.m_sourcePath = row.path;
    page.m_section = row.section;
    page.m_memoryRegion = row.memory;
    // Set in every row, while hidden is set in the first row alone, so the attributes are read
    // back both with and without it.
    page.m_system = true;
    page.m_hidden = row.hidden;
    const std::optional<CQuvProperty> taken = Taken(page);
    EXPECT_EQ(!taken, row.refused);
    // A refused row has nothing to write, and taken must not be dereferenced.
    if (!taken) continue;
    const CQuvProperty& p = *taken;
    const std::vector<std::string> read = WriteAndRead<CZarvBibFileImport>(
        g_cCZarvBibFile, "PROJECT.BIB",
        [&](const CQuvProperty& file, const CString& path) {
          CQuvProperty entry = p;
          entry.AddProperty(CQuvProperty(g_cSourceFile, path));
          Object(g_cCZarvBibFileFile, entry, file);
        },
        [](CQuvProperty& file, const CString& path) { return CZarvPersistBibFile().PersistBibFile(file, path); });
    // The expected line is built from what the page took, not from what was typed, so the page may
    // tidy a value but the file must then keep it exactly.
    EXPECT_EQ(read, std::vector<std::string>{p.GetString(g_cSection) + "|" + p.GetString(g_cTarget) + "|" +
                                             p.GetString(g_cSourcePath) + "|" + p.GetString(g_cMemoryRegion) + "|" +
                                             p.GetString(g_cTargetAttributes)});
  }
}

TEST_F(PageRoundTripTest, RegFileKeyPage) {
  struct Row {
    const char* predefinedKey;
    const char* subkey;
    bool refused;
  };
  // A key stands between brackets in the file, so a closing bracket within it is refused, as is a
  // line break. An opening bracket, semicolon, equals sign, comma, colon and blanks are taken.
  const Row rows[] = {
      {"HKEY_LOCAL_MACHINE", "Software\\Sample", false},
      {"HKEY_CURRENT_USER", " \\Drivers\\Serial\\ ", false},
      {"HKEY_LOCAL_MACHINE", "Software\\Sam[ple; x=y, z:w", false},
      {"HKEY_LOCAL_MACHINE", "Software\\With Blanks", false},
      {"HKEY_LOCAL_MACHINE", "Software\\Sam]ple", true},
      {"HKEY_LOCAL_MACHINE", "Software\\Sample]", true},
      {"HKEY_LOCAL_MACHINE", "Software\nSample", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.subkey);
    CZarvRegFileKeyPageLogic page;
    // The page is filled from one path but edited as two fields, the predefined key and the
    // subkey; Extract gives back a single path again.
    page.Fill(List({CQuvProperty(g_cPath, CString("HKEY_LOCAL_MACHINE\\Software"))}));
    page.m_predefinedKey = row.predefinedKey;
    page.m_subkey = row.subkey;
    const std::optional<CQuvProperty> taken = Taken(page);
    EXPECT_EQ(!taken, row.refused);
    if (!taken) continue;
    const CString path = taken->GetString(g_cPath);
    // The value is the same for every row and gives the key something to hold. The key's path must
    // then come back twice: in the key's own line and at the start of the value's line.
    EXPECT_EQ(RegRoundTrip(path, List({CQuvProperty(g_cValueName, CString("Greeting")),
                                       CQuvProperty(g_cValueType, CString()),
                                       CQuvProperty(g_cValueData, CString("\"Hello\""))})),
              (std::vector<std::string>{"KEY " + path, path + "|Greeting||\"Hello\""}));
  }
}

TEST_F(PageRoundTripTest, RegFileValuePage) {
  struct Row {
    const char* name;
    const char* type;
    const char* data;
    bool refused;
  };
  // A string may hold inner quotes and end in a backslash, but not a line break or a second string
  // after it. Hex and multi_sz data are lists parted by commas, without empty items: 00,ab, 01 is
  // taken, 00,,01 and 00 01 are not. In names the bracket rule is the reverse of the key page's: a
  // closing one is taken, an opening one refused. Semicolons and equals signs are refused too.
  const Row rows[] = {
      {"Greeting", "string - REG_SZ", "\"Hello\"", false},
      {"Empty", "string - REG_SZ", "\"\"", false},
      {"Path", "string - REG_SZ", "\"C:\\Program Files\\x; y=1 [z], w:v\"", false},
      {"Quoted", "string - REG_SZ", "\"say \\\"hi\\\" now\"", false},
      {"Inner", "string - REG_SZ", "\"a\"b c\"", false},
      {"Slash", "string - REG_SZ", "\"C:\\dir\\\"", false},
      {"Greeting", "string - REG_SZ", "\"Hello\nWorld\"", true},
      {"Greeting", "string - REG_SZ", "\"Hello\r\nWorld\"", true},
      {"Two", "string - REG_SZ", "\"a\" \"b\"", true},
      {"List", "string - REG_SZ", "\"a\",\"b\"", true},
      {"Comma", "string - REG_SZ", "\"a\"b,c\"", true},
      {"Escaped", "string - REG_SZ", "\"a\\\"b,c\"", true},
      {"Count", "dword - REG_DWORD", "0x1f5", false},
      {"Max", "dword - REG_DWORD", "0xFFFFFFFF", false},
      {"Bytes", "hex - REG_BINARY", "00,ab, 01", false},
      {"Byte", "hex - REG_BINARY", "7F", false},
      {"Nothing", "hex - REG_BINARY", "", true},
      {"Gap", "hex - REG_BINARY", "00,,01", true},
      {"Trailing", "hex - REG_BINARY", "00,", true},
      {"Blank", "hex - REG_BINARY", "00 01", true},
      {"Strings", "multi_sz - REG_MULTI_SZ", "\"My First String\", \"My Second String\"", false},
      {"Three", "multi_sz - REG_MULTI_SZ", "\"a,b\", \"c\", \"C:\\x; y\"", false},
      {"Words", "multi_sz - REG_MULTI_SZ", "a, b:c", false},
      {"One", "multi_sz - REG_MULTI_SZ", "\"only\"", false},
      {"Lines", "multi_sz - REG_MULTI_SZ", "\"a\"\n\"b\"", true},
      {"Lines", "multi_sz - REG_MULTI_SZ", "\"a\",\r\n\"b\"", true},
      {"NoComma", "multi_sz - REG_MULTI_SZ", "\"a\" \"b\"", true},
      {"Trailing", "multi_sz - REG_MULTI_SZ", "\"a\",", true},
      {"Nothing", "multi_sz - REG_MULTI_SZ", "", true},
      {"Blank", "multi_sz - REG_MULTI_SZ", "a b", true},
      {"Closes", "multi_sz - REG_MULTI_SZ", "\"a\\\" b\"", true},
      {"@", "string - REG_SZ", "\"default\"", false},
      {"", "string - REG_SZ", "\"no name\"", false},
      {"a]b, c:d", "string - REG_SZ", "\"x\"", false},
      {"say \"hi\"", "string - REG_SZ", "\"x\"", false},
      {"  Padded  ", "string - REG_SZ", "\"x\"", false},
      {"a;b", "string - REG_SZ", "\"x\"", true},
      {"a=b", "string - REG_SZ", "\"x\"", true},
      {"a[b", "string - REG_SZ", "\"x\"", true},
  };
  const CString keyPath = "HKEY_LOCAL_MACHINE\\Software\\Sample";
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + "|" + row.type + "|" + row.data);
    CZarvRegFileValuePageLogic page;
    page.Fill(List({CQuvProperty(g_cValueName, CString("Value")), CQuvProperty(g_cValueType, CString())}));
    page.m_name = row.name;
    // This is the text the page shows, such as dword - REG_DWORD. The type expected from the file
    // is the one Extract makes of it.
    page.m_type = row.type;
    page.m_data = row.data;
    const std::optional<CQuvProperty> taken = Taken(page);
    EXPECT_EQ(!taken, row.refused);
    if (!taken) continue;
    const std::vector<std::string> read = RegRoundTrip(keyPath, *taken);
    // One line for the key and one for the value. Stopping here keeps read[1] in bounds, and when
    // the write or the read failed, read[0] holds the reason.
    ASSERT_EQ(read.size(), 2u) << (read.empty() ? "" : read[0]);
    EXPECT_EQ(read[0], "KEY " + keyPath);
    const std::string expected = keyPath + "|" + taken->GetString(g_cValueName) + "|" +
                                 taken->GetString(g_cValueType) + "|" + taken->GetString(g_cValueData);
    // The spacing between list items may change on the way through the file, but a blank lost
    // inside a quoted string still fails.
    EXPECT_EQ(WithoutBlanksOutsideQuotes(read[1]), WithoutBlanksOutsideQuotes(expected)) << read[1];
  }
}

// The variables go into the project's batch file, which the loader runs through the interpreter
// after WINCE.BAT: one write and one load for the whole table.
TEST_F(PageRoundTripTest, EnvironmentVariablePage) {
  struct Row {
    const char* name;
    const char* value;
    bool refused;
  };
  // A name may not hold a blank, an equals sign or a percent sign, nor begin with a slash. An
  // empty value is refused because SET with nothing after the equals sign removes the variable,
  // and a line break because the rest would become a command of its own. Some names are refused
  // for what they are, such as CE_MODULES or _PROJECTNOTE, yet _project_note in lower case is
  // taken.
  const Row rows[] = {
      {"RT_PLAIN", "1", false},
      {"  RT_PADDED  ", "x", false},
      {"rt_lower", "Mixed Case", false},
      {"RT_BLANKS", " a  b ", false},
      {"RT_ONE_BLANK", " ", false},
      {"RT_EQUALS", "a=b c", false},
      {"RT_SPECIAL", "100% \"a&b\" & c|d<e>f^g", false},
      {"RT_REFERENCE", "%_PROJECTROOT%\\sub", false},
      {"RT_LIST", "%RT_LIST%;W:\\PT\\inc", false},
      {"RT_8BIT", "R\xc3\xa4ksm\xc3\xb6rg\xc3\xa5s", false},
      {"RT_COLON:X", "1", false},
      {"_project_note", "lower case is not the build environment's", false},
      {"RT A", "1", true},
      {"RT=A", "1", true},
      {"RT%A", "1", true},
      {"/A", "1", true},
      {"RT_EMPTY", "", true},
      {"RT_BREAK", "a\r\nset X=1", true},
      {"CE_MODULES", "nk", true},
      {"RT_COMPONENTS", "x", true},
      {"_PROJECTNOTE", "x", true},
      {"_TGTPROJ", "SAMPLE", true},
      {"_CURSLMTREE", "x", true},
  };
  CQuvProperty project = MakeProject("SAMPLE", "X86", "I486", "CEPC");
  CZarvLoadProjectbatFile load;
  load.Create(&listener);
  // Loading comes first because it makes the batch file object, which the next line looks up and
  // under which the variables are hung.
  ASSERT_FALSE(load.LoadProjectbatFile(root, project).IsError());
  CQuvProperty batchFile = Key(g_cCZarvProjectbatFile, g_cProjectName, "SAMPLE");
  std::vector<std::string> expected;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + "=" + row.value);
    CZarvEnvironmentVarPageLogic page;
    page.Fill(List({}));
    page.m_name = row.name;
    page.m_value = row.value;
    const std::optional<CQuvProperty> taken = Taken(page);
    EXPECT_EQ(!taken, row.refused);
    if (!taken) continue;
    CQuvProperty variable = *taken;
    variable.AddProperty(CQuvProperty(g_cProjectName, CString("SAMPLE")));
    // Unlike in the tests above, nothing is written yet: the variables gather under the one batch
    // file object and are saved together after the loop.
    Object(g_cCZarvEnvironmentVar, variable, batchFile);
    expected.push_back(taken->GetString(g_cName) + "=" + taken->GetString(g_cValue));
  }
  // The file held lines the writer does not write back; the user lets them go.
  CQuvNoUserInterface yes(false, IDYES);
  QuvSetUserInterface(&yes);
  // The path comes from the loaded object, so the save replaces the batch file in the copied tree,
  // the one the second load runs.
  CQuvError error = CZarvSaveProjectbatFile().SaveProjectbatFile(batchFile, Properties(batchFile).GetString(g_cPath));
  // Put back before the assertion, which may leave the test at once: yes is a local and must not
  // stay installed after it is gone.
  QuvSetUserInterface(&boxes);
  ASSERT_FALSE(error.IsError()) << Message(error);

  // From here on the variables exist only in the batch file. The project object went with the old
  // database and has to be made again for the load.
  OpenDatabase();
  project = MakeProject("SAMPLE", "X86", "I486", "CEPC");
  CZarvLoadProjectbatFile again;
  again.Create(&listener);
  ASSERT_FALSE(again.LoadProjectbatFile(root, project).IsError());
  std::vector<std::string> read;
  // The key is looked up anew by class and project name, since batchFile belongs to the database
  // that was replaced.
  CQuvProperty variables = Children(Key(g_cCZarvProjectbatFile, g_cProjectName, "SAMPLE"));
  for (unsigned i = 0; i < variables.GetCount(); ++i) {
    const CQuvProperty v = Properties(variables.GetProperty(i));
    read.push_back(v.GetString(g_cName) + "=" + v.GetString(g_cValue));
  }
  // Only the presence of each variable is checked, so neither their order nor others in the batch
  // file matter. The value must match as text: a reference such as %_PROJECTROOT%\sub has to come
  // back as the page took it, not expanded.
  for (const std::string& variable : expected)
    EXPECT_NE(std::find(read.begin(), read.end(), variable), read.end()) << variable << " is not read back";
}

}  // namespace
