// The writers: byte-exact files from the sample tree's objects, imports of what they wrote that
// give the same objects back, the batch files run through zarvcmd, their edge cases and their
// failures, and the backups they keep.
#include "plat/fs/path.h"
#include "quvutil/QuvUserInterface.h"
#include "tools_test_support.h"
#include "zarvtools/ZarvFileImports.h"
#include "zarvtools/ZarvWriters.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSampleTree = pwtest::sourceDir() / "workbench" / "sampletree" / "WINCE";

// Runs command lines as the tools run them, through zarvcmd beside the program.
class CommandTool : public CQuvTool {
 public:
  CString GetClassNameA() override { return "CommandTool"; }
  CString GetToolName() override { return "Command tool"; }
  RecordingToolListener listener;
  CQuvError Run(const CString& commandLine, DWORD& exitCode) {
    Create(&listener);
    SetChildPollInterval(std::chrono::milliseconds(5));
    return CreateProcessAndWaitForCompletion(commandLine, 0, exitCode, true, true);
  }
};

// "NAME=VALUE" lines of a dump of set, as a map.
std::map<std::string, std::string> Variables(const std::string& dump) {
  std::map<std::string, std::string> out;
  std::size_t from = 0;
  while (from < dump.size()) {
    std::size_t end = dump.find('\n', from);
    if (end == std::string::npos) end = dump.size();
    std::string line = dump.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (std::size_t eq = line.find('='); eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    from = end + 1;
  }
  return out;
}

class WritersTest : public ToolsTest {
 protected:

  // The path on W: and on the disk of a file under the temporary folder.
  CString Out(const std::string& relative) {
    CString path = "W:\\" + relative;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  }
  std::string Read(const std::string& relative) { return pwtest::readFile(tmp / relative); }
  // The file on disk is the golden file byte for byte; on a difference the output is left in the
  // build's folder for a look.
  void ExpectGolden(const std::string& relative, const std::string& golden) {
    const std::string written = Read(relative);
    const std::string expected = fs::exists(kGolden / golden) ? pwtest::readFile(kGolden / golden) : std::string();
    if (written != expected) pwtest::writeFile(pwtest::binDir().parent_path() / ("written-" + golden), written);
    EXPECT_EQ(written, expected) << golden;
  }
  // A copy of a file of the sample tree into the temporary folder.
  CString CopySample(const std::string& sample, const std::string& relative) {
    return Write(relative, pwtest::readFile(kSampleTree / sample));
  }
  CQuvProperty Create(const CQuvProperty& properties, const CQuvProperty& parent = CQuvProperty(),
                      const CQuvProperty& relationship = g_cContainsRelationshipKey) {
    CQuvObjectReference object;
    CQuvError error = object.Create(properties, true, false);
    EXPECT_FALSE(error.IsError()) << Message(error);
    if (!parent.IsEmpty()) {
      error = object.AddParent(parent, relationship);
      EXPECT_FALSE(error.IsError()) << Message(error);
    }
    return object.GetObjectKey();
  }
  // What a file object holds, with the file's own path taken out of the value lines.
  std::vector<std::string> ContentsOf(const CString& className, const CString& path) {
    std::vector<std::string> contents = FileContents(Key(className, g_cPath, path));
    return contents;
  }
  template <class Importer>
  CQuvError Import(Importer& importer, const CString& path, const CQuvProperty& into = CQuvProperty()) {
    importer.Create(&listener);
    importer.m_importInto = importer.m_fileParent = into;
    return importer.ProcessFile(path);
  }

  // A .bib or .reg file imported as its own file object (an ETK import).
  CQuvError ImportFile(bool bib, const CString& path) {
    CZarvBibFileImport bibImport;
    CZarvRegFileImport regImport;
    return bib ? Import(bibImport, path) : Import(regImport, path);
  }
  // The file object of source written to target.
  CQuvError Save(bool bib, const CString& source, const CString& target) {
    CQuvProperty file = Key(bib ? g_cCZarvBibFile : g_cCZarvRegFile, g_cPath, source);
    return bib ? CZarvPersistBibFile().PersistBibFile(file, target) : CZarvPersistRegFile().PersistRegFile(file, target);
  }
  // Merges the properties into the object of the key.
  CQuvError Merge(const CQuvProperty& key, std::initializer_list<CQuvProperty> properties) {
    CQuvProperty merged = key;
    for (const CQuvProperty& p : properties) merged.AddProperty(p);
    return CQuvObjectReference(key).Update(merged, true);
  }

  RecordingToolListener listener;
  CQuvNoUserInterface ui{false, IDNO};
  UserInterfaceScope scope{ui};
};

// ----------------------------------------------------------------- .bib

TEST_F(WritersTest, BibAndRegFilesOfTheSampleTreeAreWrittenByteForByteAndReadBackTheSame) {
  struct Case {
    const char* sample;
    bool bib;
    const char* golden;
  };
  const Case cases[] = {
      // Three and four fields, a lower-case "files" section, and CONFIG and MEMORY sections and
      // conditions that a written file no longer has.
      {"PUBLIC/Common/OAK/FILES/COMMON.BIB", true, "COMMON.BIB"},
      {"PUBLIC/SAMPLE/OAK/FILES/PROJECT.BIB", true, "SAMPLE-PROJECT.BIB"},
      // Strings, dword:, hex: continued over lines, multi_sz: with a quoted comma, "@" and a key
      // with a blank.
      {"PUBLIC/Common/OAK/FILES/common.reg", false, "COMMON.REG"},
      {"PUBLIC/SAMPLE/OAK/FILES/PROJECT.REG", false, "SAMPLE-PROJECT.REG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    OpenDatabase();
    const CString source = CopySample(c.sample, "in/source");
    ASSERT_FALSE(ImportFile(c.bib, source).IsError());
    CQuvError error = Save(c.bib, source, Out("out/written"));
    ASSERT_FALSE(error.IsError()) << Message(error);
    ExpectGolden("out/written", c.golden);

    // Imported again, the written file gives every entry back, with the section word as the
    // writer spells it.
    const CString className = c.bib ? g_cCZarvBibFile : g_cCZarvRegFile;
    std::vector<std::string> before = ContentsOf(className, source);
    for (std::string& entry : before)
      if (entry.rfind("files|", 0) == 0) entry.replace(0, 5, "FILES");
    error = ImportFile(c.bib, Out("out/written"));
    ASSERT_FALSE(error.IsError()) << Message(error);
    EXPECT_EQ(ContentsOf(className, Out("out/written")), before);
  }
}

TEST_F(WritersTest, BibEntriesGoUnderTheirSectionWordInAnyCase) {
  const CQuvProperty file = Create(List({CQuvProperty(g_cClassName, g_cCZarvBibFile.str()),
                                         CQuvProperty(g_cPath, CString("W:\\hand.bib")), CQuvProperty(g_cRepresentsFile, 1)}));
  struct Entry {
    const char *section, *target, *source, *region, *attributes;
  };
  const Entry entries[] = {
      {"FILES", "late.txt", "$(_FLATRELEASEDIR)\\late.txt", "NK", ""},
      {"modules", "nk.exe", "$(_FLATRELEASEDIR)\\nk.exe", "NK", "SH"},
      {"CONFIG", "lost", "lost.cfg", "NK", ""},
      {"", "nowhere", "nowhere.dll", "NK", ""},
      {"MODULES", "a-very-long-target-name.dll", "a-source-path-that-is-longer-than-its-column-of-forty.dll", "NKRAM",
       "SHRCU"},
  };
  for (const Entry& e : entries)
    Create(List({CQuvProperty(g_cClassName, g_cCZarvBibFileFile.str()), CQuvProperty(g_cSection, CString(e.section)),
                 CQuvProperty(g_cTarget, CString(e.target)), CQuvProperty(g_cSourcePath, CString(e.source)),
                 CQuvProperty(g_cSourceFile, CString("W:\\hand.bib")), CQuvProperty(g_cMemoryRegion, CString(e.region)),
                 CQuvProperty(g_cTargetAttributes, CString(e.attributes))}),
           file);
  CQuvProperty key = file;
  CZarvPersistBibFile writer;
  writer.Create(&listener);
  ASSERT_FALSE(writer.PersistBibFile(key, Out("hand.bib")).IsError());
  const std::string header = "; " + std::string("Name") + std::string(16, ' ') + "Path" + std::string(36, ' ') +
                             " Memory Type\r\n\r\n";
  EXPECT_EQ(Read("hand.bib"),
            "\r\n; // ZW-CE: Start of .BIB file.\r\n"
            "\r\nMODULES\r\n\r\n" +
                header + "nk.exe" + std::string(14, ' ') + "\t$(_FLATRELEASEDIR)\\nk.exe" + std::string(15, ' ') +
                "\t   NK\t   SH\r\n"
                "a-very-long-target-name.dll\ta-source-path-that-is-longer-than-its-column-of-forty.dll\tNKRAM\tSHRCU\r\n"
                "\r\nFILES\r\n\r\n" +
                header + "late.txt" + std::string(12, ' ') + "\t$(_FLATRELEASEDIR)\\late.txt" + std::string(13, ' ') +
                "\t   NK\t     \r\n"
                "\r\n; // ZW-CE: End of .BIB file.\r\n");
  // The path at 0, a percentage per entry of the first pass, 100.
  EXPECT_EQ(listener.Only("percent"),
            (std::vector<std::string>{"CZarvPersistBibFile percent W:\\hand.bib 0", "CZarvPersistBibFile percent 20",
                                      "CZarvPersistBibFile percent 40", "CZarvPersistBibFile percent 60",
                                      "CZarvPersistBibFile percent 80", "CZarvPersistBibFile percent 100"}));

  // Without entries: the head, both sections with their column headers, the end marker.
  const CQuvProperty empty = Create(List({CQuvProperty(g_cClassName, g_cCZarvBibFile.str()),
                                          CQuvProperty(g_cPath, CString("W:\\empty.bib"))}));
  CQuvProperty emptyKey = empty;
  ASSERT_FALSE(CZarvPersistBibFile().PersistBibFile(emptyKey, Out("empty.bib")).IsError());
  EXPECT_EQ(Read("empty.bib"), "\r\n; // ZW-CE: Start of .BIB file.\r\n\r\nMODULES\r\n\r\n" + header +
                                   "\r\nFILES\r\n\r\n" + header + "\r\n; // ZW-CE: End of .BIB file.\r\n");
}

TEST_F(WritersTest, AFileWithContentTheWriterDropsIsReplacedOnlyWhenTheUserSaysYes) {
  struct Case {
    const char* sample;
    bool bib;
    const char* lost;  // what the question names
  };
  // The comment lines are named as they stand, the conditions among them and the column header
  // the writer writes itself left out.
  const Case cases[] = {
      {"PUBLIC/Common/OAK/FILES/COMMON.BIB", true,
       "CONFIG section, MEMORY section, conditional blocks (IF and @CESYSGEN IF), the comment lines:\n"
       "    ; COMMON.BIB of the sample kit: what every image holds.\n"
       "    ; An entry is a target, a source path, a memory region and optional attributes.\n"
       "    ;  --------------  ------------------------------------  ------  ----\n"
       "    ; everything in this section is skipped, IF lines too\n\n"},
      {"PUBLIC/SAMPLE/OAK/FILES/PROJECT.BIB", true,
       "conditional blocks (IF and @CESYSGEN IF), the comment lines:\n"
       "    ; PROJECT.BIB of SAMPLE: the project's own files in its image.\n\n"},
      {"PUBLIC/Common/OAK/FILES/common.reg", false,
       "conditional blocks (IF and @CESYSGEN IF), the comment lines:\n"
       "    ; COMMON.REG of the sample kit: the registry every image starts with.\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    OpenDatabase();
    const std::string name = std::string("tree/") + (c.sample + std::string(c.sample).rfind('/') + 1);
    const CString path = CopySample(c.sample, name);
    const std::string original = Read(name);
    ASSERT_FALSE(ImportFile(c.bib, path).IsError());
    auto save = [&] { return Save(c.bib, path, path); };
    for (int answer : {IDNO, IDCANCEL}) {
      CQuvNoUserInterface asked(false, answer);
      UserInterfaceScope askedScope(asked);
      CQuvError error = save();
      EXPECT_EQ(error.GetErrorCode(), QUV_CANCELLED);
      EXPECT_EQ(Message(error), "The file was not saved: \"" + path + "\".");
      ASSERT_EQ(asked.Messages().size(), 1u);
      EXPECT_EQ(asked.Messages()[0].text, "The file \"" + path +
                                              "\" holds content that the workbench cannot write back: " + c.lost +
                                              "Saving the file drops it; the old file is kept as \"" + path +
                                              ".bak\". Save the file anyway?");
      EXPECT_EQ(asked.Messages()[0].style, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
      EXPECT_EQ(Read(name), original);
      EXPECT_FALSE(fs::exists(tmp / (name + ".bak")));
    }
    CQuvNoUserInterface yes(false, IDYES);
    UserInterfaceScope yesScope(yes);
    ASSERT_FALSE(save().IsError());
    EXPECT_NE(Read(name).find("ZW-CE"), std::string::npos);
    EXPECT_EQ(Read(name + ".bak"), original);
    EXPECT_EQ(Read(name + ".ori"), original);
    // What the workbench wrote holds nothing more to lose: the next save asks nothing.
    ASSERT_FALSE(save().IsError());
    EXPECT_EQ(yes.Messages().size(), 1u);
    EXPECT_EQ(Read(name + ".ori"), original);
    EXPECT_NE(Read(name + ".bak"), original);
  }
}

// ----------------------------------------------------------------- .reg

TEST_F(WritersTest, RegValueLines) {
  const CQuvProperty file = Create(
      List({CQuvProperty(g_cClassName, g_cCZarvRegFile.str()), CQuvProperty(g_cPath, CString("W:\\hand.reg"))}));
  const CQuvProperty key = Create(List({CQuvProperty(g_cClassName, g_cCZarvRegFileKey.str()),
                                        CQuvProperty(g_cPath, CString("HKEY_LOCAL_MACHINE\\K")),
                                        CQuvProperty(g_cSourceFile, CString("W:\\hand.reg"))}),
                                  file);
  Create(List({CQuvProperty(g_cClassName, g_cCZarvRegFileKey.str()), CQuvProperty(g_cPath, CString("HKCU\\Empty")),
               CQuvProperty(g_cSourceFile, CString("W:\\hand.reg"))}),
         file);
  struct Value {
    const char *name, *type, *data;
  };
  const Value values[] = {
      {"@", "", "\"default\""},
      {"Index", "dword:", "00000001"},
      {"\"Quoted\"", "", "\"x\""},
      {"Three", "multi_sz:", "\"a\",\"b, c\",\"d\""},
      {"Colon", "", "\"a:b\",\"c\""},  // a colon before any comma: passed unchanged
      {"Bytes", "hex:", "01,02"},
  };
  for (const Value& v : values)
    Create(List({CQuvProperty(g_cClassName, g_cCZarvRegFileValue.str()), CQuvProperty(g_cPath, CString("HKEY_LOCAL_MACHINE\\K")),
                 CQuvProperty(g_cSourceFile, CString("W:\\hand.reg")), CQuvProperty(g_cValueName, CString(v.name)),
                 CQuvProperty(g_cValueType, CString(v.type)), CQuvProperty(g_cValueData, CString(v.data))}),
           key);
  CQuvProperty fileKey = file;
  ASSERT_FALSE(CZarvPersistRegFile().PersistRegFile(fileKey, Out("hand.reg")).IsError());
  EXPECT_EQ(Read("hand.reg"),
            "; // ZW-CE: Start of .REG file.\r\n"
            "\r\n[HKEY_LOCAL_MACHINE\\K]\r\n"
            "\t@=\"default\"\r\n"
            "\t\"Index\"=dword:00000001\r\n"
            "\t\"\"Quoted\"\"=\"x\"\r\n"
            "\t\"Three\"=multi_sz:\"a\",\r\n\t\t\"b, c\",\r\n\t\t\"d\"\r\n"
            "\t\"Colon\"=\"a:b\",\"c\"\r\n"
            "\t\"Bytes\"=hex:01,02\r\n"
            "\r\n[HKCU\\Empty]\r\n"
            "\r\n; // ZW-CE End of .REG file.\r\n");
}

TEST_F(WritersTest, FileWritersNeedTheirObjectAndKeepTheOldFileWhenTheyFail) {
  // An object that does not exist: nothing is touched.
  CQuvProperty missing = Key(g_cCZarvBibFile, g_cPath, "W:\\none.bib");
  CQuvError error = CZarvPersistBibFile().PersistBibFile(missing, Out("none.bib"));
  EXPECT_TRUE(error.IsError());
  EXPECT_EQ(Message(error).rfind("Insufficient project data for this operation.", 0), 0u) << Message(error);
  CQuvProperty missingReg = Key(g_cCZarvRegFile, g_cPath, "W:\\none.reg");
  error = CZarvPersistRegFile().PersistRegFile(missingReg, Out("none.reg"));
  EXPECT_EQ(Message(error).rfind("Insufficient project data for this operation.", 0), 0u) << Message(error);
  EXPECT_FALSE(fs::exists(tmp / "none.bib"));
  EXPECT_FALSE(fs::exists(tmp / "none.reg"));

  // A target that cannot be opened: the message names it.
  const CQuvProperty file = Create(
      List({CQuvProperty(g_cClassName, g_cCZarvBibFile.str()), CQuvProperty(g_cPath, CString("W:\\dir"))}));
  fs::create_directories(tmp / "dir");
  CQuvProperty key = file;
  error = CZarvPersistBibFile().PersistBibFile(key, Out("dir"));
  EXPECT_EQ(error.GetErrorCode(), QUV_SYSTEM_ERROR);
  EXPECT_EQ(Message(error).rfind("Failed to open \"W:\\dir\".", 0), 0u) << Message(error);

  // The writers are used through their methods only: started as tools they do nothing.
  CZarvPersistBibFile started;
  DWORD id = 0;
  ASSERT_FALSE(started.Create(id, &listener).IsError());
  ASSERT_FALSE(started.Start().IsError());
  started.Join();
  EXPECT_EQ(started.GetThreadExitError().GetErrorCode(), QUV_FAILURE);
}

// ----------------------------------------------------------------- CESYSGEN.BAT

class BatchWritersTest : public WritersTest {
 protected:
  void SetUp() override {
    WritersTest::SetUp();
    program = std::make_unique<ProgramFolder>(pwtest::binDir());
  }
  // A file under the temporary folder, named through Z:, which zarvcmd sees as well.
  CString Disk(const std::string& relative) {
    CString path = "Z:" + (tmp / relative).string();
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  }

  // The CESYSGEN.BAT object of a project with its two lists referring to the modules and
  // components named; the catalogue puts components into their modules.
  CQuvProperty Cesysgen(const std::string& project, const std::vector<std::string>& modules,
                        const std::vector<std::pair<std::string, std::string>>& catalogue,
                        const std::vector<std::string>& components) {
    for (const auto& [module, component] : catalogue) {
      const CQuvProperty m = Create(Key(g_cCZarvCeModule, g_cName, module));
      Create(Key(g_cCZarvCeComponent, g_cName, component), m);
    }
    const CQuvProperty file = Create(List({CQuvProperty(g_cClassName, g_cCZarvCesysgenbatFile.str()),
                                           CQuvProperty(g_cProjectName, CString(project)),
                                           CQuvProperty(g_cPath, Disk(project + "/CESYSGEN.BAT"))}));
    const CQuvProperty moduleList = Create(Key(g_cCZarvCeModules, g_cProjectName, project), file);
    const CQuvProperty componentList = Create(Key(g_cCZarvCeComponents, g_cProjectName, project), file);
    for (const std::string& m : modules)
      Create(Key(g_cCZarvCeModule, g_cName, m), moduleList, g_cReferencesRelationshipKey);
    for (const std::string& c : components)
      Create(Key(g_cCZarvCeComponent, g_cName, c), componentList, g_cReferencesRelationshipKey);
    return file;
  }
  CQuvError WriteCesysgen(CQuvProperty file, const std::string& relative) {
    CZarvPersistCesysgenbatFile writer;
    writer.Create(&listener);
    return writer.PersistCesysgenbatFile(file, Disk(relative));
  }
  // Runs the batch file in a shell and answers the environment it leaves.
  std::map<std::string, std::string> Run(const std::string& relative) {
    CommandTool tool;
    DWORD exitCode = 0;
    const CString dump = Disk("dump.txt");
    CQuvError error = tool.Run("CMD.EXE /c \"" + Disk(relative) + " >nul 2>&1 & set > " + dump + "\"", exitCode);
    EXPECT_FALSE(error.IsError()) << Message(error);
    EXPECT_EQ(exitCode, 0u);
    for (const std::string& text : tool.listener.Texts()) ADD_FAILURE() << text;
    if (!fs::exists(tmp / "dump.txt")) {
      ADD_FAILURE() << "the shell left no environment";
      return {};
    }
    return Variables(Read("dump.txt"));
  }
  std::unique_ptr<ProgramFolder> program;
};

TEST_F(BatchWritersTest, TheSampleProjectsCesysgenbatIsWrittenByteForByteAndRunsToItsSelection) {
  // SAMPLE as the import of its CESYSGEN.BAT gives it (the words of each variable in name order),
  // components in the modules of the sample makefile.
  const CQuvProperty file =
      Cesysgen("SAMPLE", {"NK", "COREDLL", "FILESYS", "GWES", "SHELLMOD", "WININET"},
               {{"COREDLL", "COREMAIN"}, {"COREDLL", "CORESTR"}, {"COREDLL", "LMEM"}, {"FILESYS", "FSMAIN"},
                {"GWES", "MSGQUE"}, {"GWES", "WMBASE"}, {"SHELLMOD", "EXPLORER"}, {"SHELLMOD", "TASKBAR"}},
               {"COREMAIN", "CORESTR", "LMEM", "FSMAIN", "MSGQUE", "WMBASE", "EXPLORER", "TASKBAR"});
  CQuvError error = WriteCesysgen(file, "SAMPLE/CESYSGEN.BAT");
  ASSERT_FALSE(error.IsError()) << Message(error);
  ExpectGolden("SAMPLE/CESYSGEN.BAT", "SAMPLE-CESYSGEN.BAT");

  std::map<std::string, std::string> env = Run("SAMPLE/CESYSGEN.BAT");
  EXPECT_EQ(env["CE_MODULES"], " wininet shellmod filesys gwes nk coredll");
  EXPECT_EQ(env["COREDLL_COMPONENTS"], " coremain corestr lmem");
  EXPECT_EQ(env["FILESYS_COMPONENTS"], " fsmain");
  EXPECT_EQ(env["GWES_COMPONENTS"], "gwe1 gwe2");
  EXPECT_EQ(env["GWE1_COMPONENTS"], " msgque");
  EXPECT_EQ(env["GWE2_COMPONENTS"], " wmbase");
  EXPECT_EQ(env["SHELLMOD_COMPONENTS"], " explorer taskbar");
}

TEST_F(BatchWritersTest, ModuleBlocksComeInTheOrderOfTheModuleTable) {
  const CQuvProperty file = Cesysgen("P", {"coredll", "filesys", "gwes", "nk"}, {}, {});
  ASSERT_FALSE(WriteCesysgen(file, "P/CESYSGEN.BAT").IsError());
  EXPECT_EQ(Read("P/CESYSGEN.BAT"),
            "REM // ZW-CE: Start of CESYSGEN.BAT file.\r\n"
            "\r\nREM // ZW-CE: Start of module definition for module  FILESYS\r\nset CE_MODULES=%CE_MODULES% filesys\r\n"
            "\r\nREM // ZW-CE: Start of module definition for module  GWES\r\nset CE_MODULES=%CE_MODULES% gwes\r\n"
            "\r\nREM // ZW-CE: Start of module definition for module  NK\r\nset CE_MODULES=%CE_MODULES% nk\r\n"
            "\r\nREM // ZW-CE: Start of module definition for module  COREDLL\r\nset CE_MODULES=%CE_MODULES% coredll\r\n"
            "\r\nREM // ZW-CE: End of CESYSGEN.BAT file.\r\n");
}

TEST_F(BatchWritersTest, GwesComponentsAreDealtIntoFourGroups) {
  struct Case {
    int components;
    std::vector<int> groups;  // the group of each component in turn
    const char* closing;
  };
  const Case cases[] = {
      {10, {1, 1, 2, 2, 3, 3, 4, 4, 4, 4}, "set GWES_COMPONENTS=gwe1 gwe2 gwe3 gwe4"},
      {2, {1, 2}, "set GWES_COMPONENTS=gwe1 gwe2"},
      {5, {1, 2, 3, 4, 4}, "set GWES_COMPONENTS=gwe1 gwe2 gwe3 gwe4"},
      {1, {1}, "set GWES_COMPONENTS=gwe1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.components);
    OpenDatabase();
    std::vector<std::pair<std::string, std::string>> catalogue;
    std::vector<std::string> names;
    for (int i = 0; i < c.components; ++i) {
      names.push_back("C" + std::to_string(i));
      catalogue.emplace_back("GWES", names.back());
    }
    ASSERT_FALSE(WriteCesysgen(Cesysgen("P", {"gwes"}, catalogue, names), "P/CESYSGEN.BAT").IsError());
    std::string expected =
        "REM // ZW-CE: Start of CESYSGEN.BAT file.\r\n\r\n"
        "REM // ZW-CE: Start of module definition for module  GWES\r\nset CE_MODULES=%CE_MODULES% gwes\r\n";
    for (int i = 0; i < c.components; ++i) {
      const std::string g = std::to_string(c.groups[i]);
      expected += "set GWE" + g + "_COMPONENTS=%GWE" + g + "_COMPONENTS% c" + std::to_string(i) + "\r\n";
    }
    expected += std::string(c.closing) + "\r\n\r\nREM // ZW-CE: End of CESYSGEN.BAT file.\r\n";
    EXPECT_EQ(Read("P/CESYSGEN.BAT"), expected);
  }
}

TEST_F(BatchWritersTest, ComponentsFindTheirModule) {
  // PMSTUB belongs to FILESYS, whatever its parent; names are written that run back to themselves.
  const CQuvProperty file = Cesysgen("P", {"Filesys", "gwes"}, {{"GWES", "pmStub"}, {"FILESYS", "a&b^c"}},
                                     {"pmStub", "a&b^c"});
  ASSERT_FALSE(WriteCesysgen(file, "P/CESYSGEN.BAT").IsError());
  EXPECT_NE(Read("P/CESYSGEN.BAT").find("set FILESYS_COMPONENTS=%FILESYS_COMPONENTS% pmstub\r\n"
                                        "set FILESYS_COMPONENTS=%FILESYS_COMPONENTS% a^&b^^c\r\n"),
            std::string::npos)
      << Read("P/CESYSGEN.BAT");
  EXPECT_EQ(Run("P/CESYSGEN.BAT")["FILESYS_COMPONENTS"], " pmstub a&b^c");

  struct Failure {
    std::vector<std::string> modules;
    std::vector<std::pair<std::string, std::string>> catalogue;
    std::vector<std::string> components;
    const char* message;
  };
  const Failure failures[] = {
      {{"gwes"}, {{"GWES", "pmstub"}}, {"pmstub"},
       "Module \"FILESYS\" not found. It is needed for component \"PMSTUB\"."},
      {{"nk"}, {{"GWES", "wmbase"}}, {"wmbase"}, "Module \"GWES\" not found. It is needed for component \"WMBASE\"."},
      {{"nk"}, {}, {"orphan"}, "Module \"\" not found. It is needed for component \"ORPHAN\"."},
      {{"nk"}, {{"NK", "two words"}}, {"two words"}, "\"two words\" cannot be written to a batch file."},
      {{"nk"}, {{"NK", "100%"}}, {"100%"}, "\"100%\" cannot be written to a batch file."},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.message);
    OpenDatabase();
    CQuvError error = WriteCesysgen(Cesysgen("Q", f.modules, f.catalogue, f.components), "Q/CESYSGEN.BAT");
    EXPECT_EQ(error.GetErrorCode(), QUV_FAILURE);
    EXPECT_EQ(Message(error), f.message);
    EXPECT_FALSE(fs::exists(tmp / "Q"));
  }
  // Without its module list the object cannot be written.
  OpenDatabase();
  CQuvProperty bare = Create(Key(g_cCZarvCesysgenbatFile, g_cProjectName, "R"));
  EXPECT_EQ(Message(WriteCesysgen(bare, "R/CESYSGEN.BAT")), "Insufficient project data for this operation.");
}

// ----------------------------------------------------------------- the project's .BAT

TEST_F(BatchWritersTest, TheProjectBatchFileSetsItsVariablesBackAsTheyWere) {
  struct Variable {
    const char *name, *value;
  };
  // SAMPLE's own variables, and values that hold what a shell would read otherwise.
  const Variable variables[] = {
      {"IMGNODEBUGGER", "1"},
      {"SAMPLE_GREETING", "Hello from SAMPLE"},
      {"SAMPLE_EQUATION", "a=b c"},
      {"SAMPLE_PERCENT", "100% of %PATH%"},
      {"SAMPLE_SPECIAL", "a&b|c<d>e^f"},
      {"SAMPLE_QUOTED", "say \"a&b\" & go"},
  };
  const CQuvProperty file = Create(List({CQuvProperty(g_cClassName, g_cCZarvProjectbatFile.str()),
                                         CQuvProperty(g_cProjectName, CString("SAMPLE"))}));
  for (const Variable& v : variables)
    Create(List({CQuvProperty(g_cClassName, g_cCZarvEnvironmentVar.str()), CQuvProperty(g_cProjectName, CString("SAMPLE")),
                 CQuvProperty(g_cName, CString(v.name)), CQuvProperty(g_cValue, CString(v.value))}),
           file);
  CQuvProperty key = file;
  CZarvSaveProjectbatFile writer;
  writer.Create(&listener);
  CQuvError error = writer.SaveProjectbatFile(key, Disk("SAMPLE/SAMPLE.BAT"));
  ASSERT_FALSE(error.IsError()) << Message(error);
  ExpectGolden("SAMPLE/SAMPLE.BAT", "SAMPLE.BAT");
  std::map<std::string, std::string> env = Run("SAMPLE/SAMPLE.BAT");
  for (const Variable& v : variables) EXPECT_EQ(env[v.name], v.value) << v.name;
  EXPECT_EQ(listener.Only("percent").back(), "CZarvSaveProjectbatFile percent 100");
}

TEST_F(BatchWritersTest, TheProjectBatchFileOfTheExample) {
  const CQuvProperty file = Create(List({CQuvProperty(g_cClassName, g_cCZarvProjectbatFile.str()),
                                         CQuvProperty(g_cProjectName, CString("MYPROJ"))}));
  CQuvProperty key = file;
  ASSERT_FALSE(CZarvSaveProjectbatFile().SaveProjectbatFile(key, Disk("empty.BAT")).IsError());
  EXPECT_EQ(Read("empty.BAT"),
            "REM // ZW-CE: Start of MYPROJ.BAT \r\n\r\n@ECHO OFF\r\nECHO Type 'BLDDEMO' to build MYPROJ.\r\n\r\n"
            "\r\nREM // ZW-CE: End of MYPROJ.BAT \r\n\r\n");
  Create(List({CQuvProperty(g_cClassName, g_cCZarvEnvironmentVar.str()), CQuvProperty(g_cProjectName, CString("MYPROJ")),
               CQuvProperty(g_cName, CString("IMGRAM64")), CQuvProperty(g_cValue, CString("1"))}),
         file);
  ASSERT_FALSE(CZarvSaveProjectbatFile().SaveProjectbatFile(key, Disk("MYPROJ.BAT")).IsError());
  EXPECT_EQ(Read("MYPROJ.BAT"),
            "REM // ZW-CE: Start of MYPROJ.BAT \r\n\r\n@ECHO OFF\r\nECHO Type 'BLDDEMO' to build MYPROJ.\r\n\r\n"
            "set IMGRAM64=1\r\n"
            "\r\nREM // ZW-CE: End of MYPROJ.BAT \r\n\r\n");
  // A second save keeps the first file as ".ori" and the one it replaces as ".bak".
  const std::string first = Read("MYPROJ.BAT");
  Create(List({CQuvProperty(g_cClassName, g_cCZarvEnvironmentVar.str()), CQuvProperty(g_cProjectName, CString("MYPROJ")),
               CQuvProperty(g_cName, CString("IMGFLASH")), CQuvProperty(g_cValue, CString("1"))}),
         file);
  ASSERT_FALSE(CZarvSaveProjectbatFile().SaveProjectbatFile(key, Disk("MYPROJ.BAT")).IsError());
  ASSERT_FALSE(CZarvSaveProjectbatFile().SaveProjectbatFile(key, Disk("MYPROJ.BAT")).IsError());
  EXPECT_EQ(Read("MYPROJ.BAT.ori"), first);
  EXPECT_EQ(Read("MYPROJ.BAT.bak"), Read("MYPROJ.BAT"));
  EXPECT_NE(Read("MYPROJ.BAT"), first);
}

TEST_F(BatchWritersTest, AVariableThatCannotBeWrittenLeavesTheFileAlone) {
  struct Case {
    const char *name, *value, *message;
  };
  const Case cases[] = {
      {"BROKEN", "one\r\ndel x", "\"one\r\ndel x\" cannot be written to a batch file."},
      {"A=B", "1", "\"A=B\" cannot be written to a batch file."},
      {"", "1", "\"\" cannot be written to a batch file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    OpenDatabase();
    pwtest::writeFile(tmp / "P.BAT", "old\r\n");
    const CQuvProperty file = Create(List({CQuvProperty(g_cClassName, g_cCZarvProjectbatFile.str()),
                                           CQuvProperty(g_cProjectName, CString("P"))}));
    Create(List({CQuvProperty(g_cClassName, g_cCZarvEnvironmentVar.str()), CQuvProperty(g_cProjectName, CString("P")),
                 CQuvProperty(g_cName, CString(c.name)), CQuvProperty(g_cValue, CString(c.value))}),
           file);
    CQuvProperty key = file;
    CQuvError error = CZarvSaveProjectbatFile().SaveProjectbatFile(key, Disk("P.BAT"));
    EXPECT_EQ(error.GetErrorCode(), QUV_FAILURE);
    EXPECT_EQ(Message(error), c.message);
    EXPECT_EQ(Read("P.BAT"), "old\r\n");
  }
  CQuvProperty missing = Key(g_cCZarvProjectbatFile, g_cProjectName, "none");
  EXPECT_EQ(Message(CZarvSaveProjectbatFile().SaveProjectbatFile(missing, Disk("none.BAT"))).rfind(
                "Failed to get object properties.", 0),
            0u);
}

TEST(ZarvBatchText, EscapesWhatTheShellWouldRead) {
  struct Case {
    const char *text, *written;
  };
  const Case cases[] = {
      {"plain text", "plain text"},
      {"100%", "100%%"},
      {"a&b|c<d>e^f", "a^&b^|c^<d^>e^^f"},
      {"\"a&b\" & c", "\"a&b\" ^& c"},      // quotes protect what they hold
      {"\"%x%\"", "\"%%x%%\""},              // but not from percent signs
      {"open \"a&b", "open \"a&b"},          // an open quote protects the rest
  };
  for (const Case& c : cases) EXPECT_EQ(ZarvBatchText(c.text), c.written) << c.text;
}

// ----------------------------------------------------------------- .zvp and .zvw

class PropertyFileWritersTest : public WritersTest {
 protected:
  // A project object as the project load makes it from its project file.
  CQuvProperty LoadProjectFile(const fs::path& zvp, const CString& name, bool active) {
    CQuvProperty properties;
    CQuvError error = properties.FromXmlFile(plat::fs::toWindows(zvp.string()), 0);
    EXPECT_FALSE(error.IsError()) << Message(error);
    properties.AddProperty(CQuvProperty(g_cClassName, g_cCZarvProject.str()));
    properties.AddProperty(CQuvProperty(g_cProjectName, name));
    properties.AddProperty(CQuvProperty(g_cPath, plat::fs::toWindows(zvp.string())));
    properties.AddProperty(CQuvProperty(g_cRepresentsFile, 1));
    properties.AddProperty(CQuvProperty(g_cIsActiveProject, active ? 1 : 0));
    properties.AddProperty(CQuvProperty(g_cDisplayBold, active ? 1 : 0));
    return Create(properties, g_cWorkspaceKey);
  }
};

TEST_F(PropertyFileWritersTest, AProjectFileIsWrittenAsTheLoadReadIt) {
  for (const char* project : {"SAMPLE", "WRITTEN"}) {
    SCOPED_TRACE(project);
    const fs::path zvp = kSampleTree / "PUBLIC" / project / (std::string(project) + ".zvp");
    CQuvProperty key = LoadProjectFile(zvp, project, true);
    const std::string out = std::string("p/") + project + ".zvp";
    fs::create_directories(tmp / "p");
    CZarvPersistProject writer;
    writer.Create(&listener);
    CQuvError error = writer.PersistProject(key, Out(out));
    ASSERT_FALSE(error.IsError()) << Message(error);
    // Byte for byte the file it came from: nothing the load added is written.
    EXPECT_EQ(Read(out), pwtest::readFile(zvp));
    EXPECT_FALSE(fs::exists(tmp / (out + ".bak")));
  }
  // A second save keeps the previous file as ".bak" beside it, and no ".ori".
  CQuvProperty key = Key(g_cCZarvProject, g_cProjectName, "SAMPLE");
  CQuvError updated = Merge(key, {CQuvProperty(g_cPlatform, CString("Odo"))});
  ASSERT_FALSE(updated.IsError()) << Message(updated);
  const std::string before = Read("p/SAMPLE.zvp");
  ASSERT_FALSE(CZarvPersistProject().PersistProject(key, Out("p/SAMPLE.zvp")).IsError());
  EXPECT_EQ(Read("p/SAMPLE.zvp.bak"), before);
  EXPECT_FALSE(fs::exists(tmp / "p/SAMPLE.zvp.ori"));
  CQuvProperty back;
  ASSERT_FALSE(back.FromXmlFile(Out("p/SAMPLE.zvp"), 0).IsError());
  EXPECT_EQ(back.GetString(g_cPlatform), "Odo");
  EXPECT_EQ(back.GetCount(), 5u);
  EXPECT_EQ(listener.Only("percent"),
            (std::vector<std::string>{"CZarvPersistProject percent W:\\p\\SAMPLE.zvp 0", "CZarvPersistProject percent 100",
                                      "CZarvPersistProject percent W:\\p\\WRITTEN.zvp 0",
                                      "CZarvPersistProject percent 100"}));
}

TEST_F(PropertyFileWritersTest, TheWorkspaceFileNamesItsProjectsAndTheActiveOne) {
  fs::create_directories(tmp / "w");
  ASSERT_FALSE(Merge(g_cWorkspaceKey, {CQuvProperty(g_cPath, CString("W:\\w\\demo.zvw")), CQuvProperty(g_cRepresentsFile, 1),
                                       CQuvProperty("Window Layout", CString("tiled"))})
                   .IsError());
  LoadProjectFile(kSampleTree / "PUBLIC" / "WRITTEN" / "WRITTEN.zvp", "WRITTEN", false);
  LoadProjectFile(kSampleTree / "PUBLIC" / "SAMPLE" / "SAMPLE.zvp", "SAMPLE", true);
  CQuvProperty workspace = g_cWorkspaceKey;
  CZarvPersistWorkspace writer;
  writer.Create(&listener);
  CQuvError error = writer.PersistWorkspace(workspace, Out("w/demo.zvw"));
  ASSERT_FALSE(error.IsError()) << Message(error);
  ExpectGolden("w/demo.zvw", "demo.zvw");
  EXPECT_EQ(listener.Only("percent"),
            (std::vector<std::string>{"CZarvPersistWorkspace percent W:\\w\\demo.zvw 0",
                                      "CZarvPersistWorkspace percent 50", "CZarvPersistWorkspace percent 100"}));

  // Read back as the workspace load reads it.
  CQuvProperty back;
  ASSERT_FALSE(back.FromXmlFile(Out("w/demo.zvw"), 0).IsError());
  EXPECT_EQ(back.GetString(g_cActiveProject), "SAMPLE");
  CQuvProperty names;
  ASSERT_TRUE(back.GetProperty(g_cProjectNames, names));
  ASSERT_EQ(names.GetCount(), 2u);
  EXPECT_EQ(names.GetProperty(0u).GetString(), "WRITTEN");
  EXPECT_EQ(names.GetProperty(1u).GetString(), "SAMPLE");
  EXPECT_EQ(back.GetString("Window Layout"), "tiled");

  // Two active projects, or none: the workspace keeps the name it held.
  ASSERT_FALSE(Merge(g_cWorkspaceKey, {CQuvProperty(g_cActiveProject, CString("KEPT"))}).IsError());
  for (int written : {1, 0}) {
    for (const char* project : {"WRITTEN", "SAMPLE"})
      ASSERT_FALSE(Merge(Key(g_cCZarvProject, g_cProjectName, project), {CQuvProperty(g_cIsActiveProject, written)}).IsError());
    ASSERT_FALSE(CZarvPersistWorkspace().PersistWorkspace(workspace, Out("w/demo.zvw")).IsError());
    ASSERT_FALSE(back.FromXmlFile(Out("w/demo.zvw"), 0).IsError());
    EXPECT_EQ(back.GetString(g_cActiveProject), "KEPT");
  }
  EXPECT_TRUE(fs::exists(tmp / "w/demo.zvw.bak"));
}

TEST_F(PropertyFileWritersTest, AWorkspaceWithoutProjectsAndOneWithAChildWithoutName) {
  CQuvProperty workspace = g_cWorkspaceKey;
  ASSERT_FALSE(CZarvPersistWorkspace().PersistWorkspace(workspace, Out("empty.zvw")).IsError());
  EXPECT_EQ(Read("empty.zvw"), "<PropertyList>\r\n <PropertyList Name = \"Project Names\">\r\n </>\r\n</>\r\n");

  Create(Key(g_cCZarvDirectory, g_cPath, "W:\\stray"), g_cWorkspaceKey);
  pwtest::writeFile(tmp / "named.zvw", "old");
  CQuvError error = CZarvPersistWorkspace().PersistWorkspace(workspace, Out("named.zvw"));
  EXPECT_EQ(error.GetErrorCode(), QUV_FAILURE);
  EXPECT_EQ(Message(error), "Internal error");
  EXPECT_EQ(Read("named.zvw"), "old");
}

}  // namespace
