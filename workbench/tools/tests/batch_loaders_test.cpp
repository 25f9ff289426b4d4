// The loaders that run a project's batch files through the command interpreter and read back the
// environment: CESYSGEN.BAT's selection of modules and components, the project .BAT's variables
// by difference, and the parser of the environment dumps.
#include <sys/stat.h>

#include "loaders_test_support.h"
#include "quvutil/QuvUserInterface.h"
#include "zarvtools/ZarvLoaders.h"

namespace {

class BatchLoadersTest : public SampleTreeTest {
 protected:
  // The names of the objects the list refers to, in order.
  std::vector<std::string> Referenced(const CZarvName& listClass, const char* project) {
    std::vector<std::string> names;
    CQuvProperty refs = Children(Key(listClass, g_cProjectName, project), g_cReferencesRelationshipKey);
    for (unsigned i = 0; i < refs.GetCount(); ++i) names.push_back(Properties(refs.GetProperty(i)).GetString(g_cName));
    return names;
  }
  // "NAME=VALUE" of every variable of the project batch file object, in order.
  std::vector<std::string> Variables(const char* project) {
    std::vector<std::string> out;
    CQuvProperty vars = Children(Key(g_cCZarvProjectbatFile, g_cProjectName, project));
    for (unsigned i = 0; i < vars.GetCount(); ++i) {
      CQuvProperty p = Properties(vars.GetProperty(i));
      out.push_back(p.GetString(g_cName) + "=" + p.GetString(g_cValue));
    }
    return out;
  }
  CQuvError LoadCesysgen(const CQuvProperty& project) {
    CZarvCesysgenbatFileImport import;
    import.Create(&listener);
    import.m_projectKey = project;
    return import.ProcessFile(CString());
  }
  CQuvError LoadBatch(CQuvProperty project) {
    CZarvLoadProjectbatFile load;
    load.Create(&listener);
    return load.LoadProjectbatFile(root, project);
  }
};

TEST_F(BatchLoadersTest, CesysgenBatGivesTheProjectsModulesAndComponents) {
  struct Case {
    const char* project;
    const char* cpuType;
    const char* cpu;
    const char* platform;
    std::vector<std::string> modules, components;
    int written;
  } cases[] = {
      // The modules of the conditions in the file too; GWE1 and GWE2 make no component. Words come
      // in the order of names, variables in the order of their names.
      {"SAMPLE", "X86", "I486", "CEPC", {"COREDLL", "FILESYS", "GWES", "NK", "SHELLMOD", "WININET"},
       {"COREMAIN", "CORESTR", "LMEM", "FSMAIN", "MSGQUE", "WMBASE", "EXPLORER", "TASKBAR"}, 0},
      // Two blanks make no empty word; GWE3 and GWE4 make nothing; a name holding COMPONENTS
      // counts, ce_modules in lower case does not.
      {"Kiosk", "x86", "i486", "Odo", {"COREDLL", "GWES", "NK"}, {"MSGQUE", "TASKBAR"}, 0},
      {"WRITTEN", "SH3", "SH3", "Odo", {"COREDLL", "NK"}, {"COREMAIN"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.project);
    CQuvProperty project = MakeProject(c.project, c.cpuType, c.cpu, c.platform);
    CQuvError error = LoadCesysgen(project);
    ASSERT_FALSE(error.IsError()) << Message(error);
    CQuvProperty fileKey = Key(g_cCZarvCesysgenbatFile, g_cProjectName, c.project);
    CQuvProperty file = Properties(fileKey);
    EXPECT_EQ(file.GetString(g_cPath), root + "\\PUBLIC\\" + c.project + "\\OAK\\MISC\\CESYSGEN.BAT");
    EXPECT_EQ(file.GetPropertyPointer(g_cFileWasWrittenByZwForCe)->GetInt32(), c.written);
    EXPECT_EQ(Modified(fileKey), "0");
    EXPECT_EQ(Children(project).GetCount(), 1u);
    EXPECT_EQ(Children(fileKey).GetCount(), 2u);
    EXPECT_EQ(Referenced(g_cCZarvCeModules, c.project), c.modules);
    EXPECT_EQ(Referenced(g_cCZarvCeComponents, c.project), c.components);
  }
  // The dumps were private to the loader and are gone.
  EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(BatchLoadersTest, CesysgenBatDumpIsPrivateAndGoneAfterwards) {
  // The dump exists, mode 0600, only while the interpreter runs.
  std::vector<unsigned> modes;
  listener.onEvent = [&](CQuvTool*, const std::string&) {
    for (const auto& entry : std::filesystem::directory_iterator(tmp / "temp")) {
      struct stat st {};
      if (::stat(entry.path().c_str(), &st) == 0) modes.push_back(st.st_mode & 0777);
    }
  };
  ASSERT_FALSE(LoadCesysgen(MakeProject("SAMPLE", "X86", "I486", "CEPC")).IsError());
  ASSERT_FALSE(modes.empty());
  for (unsigned mode : modes) EXPECT_EQ(mode, 0600u);
  EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(BatchLoadersTest, CesysgenBatFailures) {
  // A batch file that ends the interpreter before SET runs: its exit code fails the load.
  pwtest::writeFile(OnDisk("PUBLIC/Kiosk/oak/misc/cesysgen.bat"), "@echo off\r\nexit 5\r\n");
  CQuvError error = LoadCesysgen(MakeProject("Kiosk", "x86", "i486", "Odo"));
  EXPECT_EQ(error.GetErrorCode(), QUV_FAILURE);
  EXPECT_EQ(Message(error), "Failed to execute CESYSGEN.BAT file \"" + root +
                                "\\PUBLIC\\Kiosk\\OAK\\MISC\\CESYSGEN.BAT\". The run of WINCE.BAT and CESYSGEN.BAT "
                                "ended with the error level 5.");
  EXPECT_FALSE(Exists(Key(g_cCZarvCesysgenbatFile, g_cProjectName, "Kiosk")));
  EXPECT_TRUE(TemporaryFiles().empty());

  // The interpreter cannot be started: a box with the command line and the cause, QUV_FAILURE alone.
  std::filesystem::remove(tmp / "program" / "zarvcmd");
  error = LoadCesysgen(MakeProject("SAMPLE", "X86", "I486", "CEPC"));
  EXPECT_EQ(error.GetErrorCode(), QUV_FAILURE);
  EXPECT_EQ(Message(error), "");
  ASSERT_EQ(boxes.Messages().size(), 1u);
  EXPECT_EQ(boxes.Messages()[0].text.rfind("CMD.EXE /c \"" + root + "\\PUBLIC\\COMMON\\OAK\\MISC\\WINCE.BAT x86 i486 CE SAMPLE CEPC 2>>", 0), 0u)
      << boxes.Messages()[0].text;
  EXPECT_FALSE(Exists(Key(g_cCZarvCesysgenbatFile, g_cProjectName, "SAMPLE")));
  EXPECT_TRUE(TemporaryFiles().empty());

  // A project without its parameters: the build parameters' error.
  error = LoadCesysgen(MakeProject("NOPLATFORM", "X86", "I486", ""));
  EXPECT_EQ(Message(error), "Failed to get platform for project \"NOPLATFORM\".");
}

TEST_F(BatchLoadersTest, AWinceBatThatStopsFailsBothLoadsWithItsOwnMessage) {
  MakeProjectOfAnUnknownPlatform();
  const CQuvProperty project = MakeProject("BADPLAT", "X86", "I486", "OLDBOARD");

  // The batch file never ran: the load says so, with what WINCE.BAT said, and its file object
  // holds no variable and why.
  CQuvError error = LoadBatch(project);
  EXPECT_EQ(error.GetErrorCode(), QUV_FAILURE);
  const std::string why = "The run of WINCE.BAT ended with the error level 1: " + NoPlatformOldboard();
  EXPECT_EQ(Message(error), "Failed to load: \"" + root + "\\PUBLIC\\BADPLAT\\BADPLAT.BAT\". " + why);
  const CQuvProperty fileKey = Key(g_cCZarvProjectbatFile, g_cProjectName, "BADPLAT");
  ASSERT_TRUE(Exists(fileKey));
  EXPECT_EQ(Properties(fileKey).GetString(g_cLoadIncomplete), why);
  EXPECT_EQ(Modified(fileKey), "0");
  EXPECT_TRUE(Variables("BADPLAT").empty());
  EXPECT_EQ(pwtest::readFile(OnDisk("PUBLIC/BADPLAT/BADPLAT.BAT")),
            "@echo off\r\nset IMGFLASH=1\r\nset BADPLAT_OPTION=keep me\r\n");
  EXPECT_FALSE(std::filesystem::exists(OnDisk("PUBLIC/BADPLAT/BADPLAT.BAT.tmp")));

  // CESYSGEN.BAT did not run either, and the message is WINCE.BAT's, not the command line.
  error = LoadCesysgen(project);
  EXPECT_EQ(error.GetErrorCode(), QUV_FAILURE);
  EXPECT_EQ(Message(error), "Failed to execute CESYSGEN.BAT file \"" + root +
                                "\\PUBLIC\\BADPLAT\\OAK\\MISC\\CESYSGEN.BAT\". The run of WINCE.BAT and "
                                "CESYSGEN.BAT ended with the error level 1: " +
                                NoPlatformOldboard());
  EXPECT_TRUE(boxes.Messages().empty());
  EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(BatchLoadersTest, AnAbortedCesysgenBatLoadAnswers10WithoutABox) {
  CQuvProperty project = MakeProject("SAMPLE", "X86", "I486", "CEPC");
  InlineParentTool parent([&](CQuvTool& self) {
    CZarvCesysgenbatFileImport import;
    import.Create(&self);
    import.m_projectKey = project;
    self.Abort();
    return import.ProcessFile(CString());
  });
  CQuvError error = RunOnThread(parent, listener);
  EXPECT_EQ(error.GetErrorCode(), QUV_ABORTED);
  EXPECT_TRUE(boxes.Messages().empty());
  EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(BatchLoadersTest, ProjectBatRecordsWhatItAddsOrChanges) {
  // Kiosk gets a batch file of its own for the rules of the names never recorded.
  pwtest::writeFile(OnDisk("PUBLIC/Kiosk/Kiosk.BAT"),
                    "@echo off\r\n"
                    "set PATH=C:\\KIOSK\\TOOLS;%PATH%\r\n"
                    "set _TGTCPU=i486\r\n"  // the value it already had
                    "set _PROJECTROOT=elsewhere\r\n"
                    "set CE_MODULES=nk\r\n"
                    "set FOO_COMPONENTS=foo\r\n"
                    "set _TGTPROJ=other\r\n"
                    "set _CURSLMTREE=x\r\n"
                    "set _project=lower case counts\r\n");
  struct Case {
    const char* project;
    const char* cpuType;
    const char* cpu;
    const char* platform;
    std::function<std::vector<std::string>()> expected;
    int written;
  } cases[] = {
      {"SAMPLE", "X86", "I486", "CEPC",
       [] { return std::vector<std::string>{"IMGNODEBUGGER=1", "SAMPLE_EQUATION=a=b c", "SAMPLE_GREETING=Hello from SAMPLE"}; },
       0},
      {"Kiosk", "x86", "i486", "Odo",
       [] { return std::vector<std::string>{"_project=lower case counts"}; },
       0},
      {"WRITTEN", "SH3", "SH3", "Odo", [] { return std::vector<std::string>{"IMGPROFILER=1"}; }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.project);
    listener.Take();
    CQuvError error = LoadBatch(MakeProject(c.project, c.cpuType, c.cpu, c.platform));
    ASSERT_FALSE(error.IsError()) << Message(error);
    // The progress names the batch file throughout, never the dumps it is read through.
    const std::string batchFile = root + "\\PUBLIC\\" + c.project + "\\" + c.project + ".BAT";
    for (const std::string& event : listener.Only("percent ")) {
      if (event.find(" percent " + batchFile + " ") != std::string::npos) continue;
      EXPECT_EQ(event.find('\\'), std::string::npos) << event;
    }
    std::vector<std::string> vars = Variables(c.project);
    std::vector<std::string> expected = c.expected();
    // PATH is what the batch file adds, once, in front of the earlier value, as the file writes
    // it: not the whole value of the environment it was read in.
    if (std::string(c.project) == "Kiosk") expected.insert(expected.begin(), "PATH=C:\\KIOSK\\TOOLS;%PATH%");
    EXPECT_EQ(vars, expected);
    CQuvProperty fileKey = Key(g_cCZarvProjectbatFile, g_cProjectName, c.project);
    CQuvProperty file = Properties(fileKey);
    EXPECT_EQ(file.GetString(g_cPath), root + "\\PUBLIC\\" + c.project + "\\" + c.project + ".BAT");
    EXPECT_EQ(file.GetPropertyPointer(g_cFileWasWrittenByZwForCe)->GetInt32(), c.written);
    // Read whole.
    ASSERT_NE(file.GetPropertyPointer(g_cLoadIncomplete), nullptr);
    EXPECT_EQ(file.GetString(g_cLoadIncomplete), "");
    EXPECT_EQ(Modified(fileKey), "0");
  }
  EXPECT_TRUE(TemporaryFiles().empty());
  EXPECT_TRUE(std::filesystem::exists(OnDisk("PUBLIC/SAMPLE/SAMPLE.BAT")));
  EXPECT_FALSE(std::filesystem::exists(OnDisk("PUBLIC/SAMPLE/SAMPLE.BAT.tmp")));
}

TEST_F(BatchLoadersTest, ProjectWithoutBatchFileGetsAnEmptyBatchFileObject) {
  std::filesystem::remove(OnDisk("PUBLIC/Kiosk/Kiosk.BAT"));
  ASSERT_FALSE(LoadBatch(MakeProject("Kiosk", "x86", "i486", "Odo")).IsError());
  CQuvProperty file = Properties(Key(g_cCZarvProjectbatFile, g_cProjectName, "Kiosk"));
  EXPECT_EQ(file.GetString(g_cPath), root + "\\PUBLIC\\Kiosk\\Kiosk.BAT");
  EXPECT_EQ(file.GetPropertyPointer(g_cFileWasWrittenByZwForCe)->GetInt32(), 0);
  EXPECT_TRUE(Variables("Kiosk").empty());
}

TEST_F(BatchLoadersTest, ABatchFileLeftAsideByACrashIsPutBackFirst) {
  // The marker is read from the file as it was put back.
  struct Case {
    const char* project;
    const char* cpuType;
    const char* cpu;
    const char* platform;
    std::size_t variables;
    int written;
  } cases[] = {{"SAMPLE", "X86", "I486", "CEPC", 3, 0}, {"WRITTEN", "SH3", "SH3", "Odo", 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.project);
    const std::string batch = std::string("PUBLIC/") + c.project + "/" + c.project + ".BAT";
    std::filesystem::rename(OnDisk(batch), OnDisk(batch + ".tmp"));
    ASSERT_FALSE(LoadBatch(MakeProject(c.project, c.cpuType, c.cpu, c.platform)).IsError());
    EXPECT_TRUE(std::filesystem::exists(OnDisk(batch)));
    EXPECT_FALSE(std::filesystem::exists(OnDisk(batch + ".tmp")));
    EXPECT_EQ(Variables(c.project).size(), c.variables);
    CQuvProperty file = Properties(Key(g_cCZarvProjectbatFile, g_cProjectName, c.project));
    EXPECT_EQ(file.GetPropertyPointer(g_cFileWasWrittenByZwForCe)->GetInt32(), c.written);
  }
}

TEST_F(BatchLoadersTest, AFolderThatCannotBeWrittenIsReadWithTheFileInPlace) {
  pwtest::writeFile(OnDisk("PUBLIC/Kiosk/Kiosk.BAT"),
                    "@echo off\r\nset PATH=C:\\KIOSK\\TOOLS;%PATH%\r\n@set KIOSK_MODE=full screen\r\n");
  ReadOnlyFolders readOnly({OnDisk("PUBLIC/SAMPLE"), OnDisk("PUBLIC/Kiosk"), OnDisk("PUBLIC/WRITTEN")});
  struct Case {
    const char* project;
    const char* cpuType;
    const char* cpu;
    const char* platform;
    std::vector<std::string> variables;  // the same as where the file can be set aside
    int written;
  } cases[] = {
      {"SAMPLE", "X86", "I486", "CEPC", {"IMGNODEBUGGER=1", "SAMPLE_EQUATION=a=b c", "SAMPLE_GREETING=Hello from SAMPLE"}, 0},
      {"Kiosk", "x86", "i486", "Odo", {"KIOSK_MODE=full screen", "PATH=C:\\KIOSK\\TOOLS;%PATH%"}, 0},
      {"WRITTEN", "SH3", "SH3", "Odo", {"IMGPROFILER=1"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.project);
    CQuvError error = LoadBatch(MakeProject(c.project, c.cpuType, c.cpu, c.platform));
    ASSERT_FALSE(error.IsError()) << Message(error);
    EXPECT_EQ(Variables(c.project), c.variables);
    CQuvProperty file = Properties(Key(g_cCZarvProjectbatFile, g_cProjectName, c.project));
    EXPECT_EQ(file.GetPropertyPointer(g_cFileWasWrittenByZwForCe)->GetInt32(), c.written);
    const std::string batch = std::string("PUBLIC/") + c.project + "/" + c.project + ".BAT";
    EXPECT_TRUE(std::filesystem::exists(OnDisk(batch)));
    EXPECT_FALSE(std::filesystem::exists(OnDisk(batch + ".tmp")));
  }
  EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(BatchLoadersTest, AnAbortedProjectBatLoadPutsEverythingBack) {
  CQuvProperty project = MakeProject("SAMPLE", "X86", "I486", "CEPC");
  InlineParentTool parent([&](CQuvTool& self) {
    CZarvLoadProjectbatFile load;
    load.Create(&self);
    self.Abort();
    return load.LoadProjectbatFile(root, project);
  });
  CQuvError error = RunOnThread(parent, listener);
  EXPECT_EQ(error.GetErrorCode(), QUV_ABORTED);
  // A stop says so, not the interpreter's command line.
  EXPECT_EQ(Message(error), "User abort.");
  EXPECT_TRUE(boxes.Messages().empty());
  EXPECT_TRUE(TemporaryFiles().empty());
  EXPECT_TRUE(std::filesystem::exists(OnDisk("PUBLIC/SAMPLE/SAMPLE.BAT")));
  EXPECT_FALSE(std::filesystem::exists(OnDisk("PUBLIC/SAMPLE/SAMPLE.BAT.tmp")));
  EXPECT_FALSE(Exists(Key(g_cCZarvProjectbatFile, g_cProjectName, "SAMPLE")));
}

TEST_F(BatchLoadersTest, TheDumpParserReadsSetOutput) {
  struct Case {
    const char* dump;
    std::vector<std::string> variables;  // NAME=VALUE, in the list's order
    const char* error;                   // the message when it fails ("%s" is the path)
  } cases[] = {
      {"A=1\r\nB=x y\r\n", {"A=1", "B=x y"}, nullptr},
      // The value as written after the first "=", blanks, tabs and "=" signs included.
      {"EQ=a=b = c\t\r\n", {"EQ=a=b = c\t"}, nullptr},
      {"E=\r\n", {"E="}, nullptr},
      // A later line of the same name, in another case, replaces the earlier one.
      {"Path=a\r\nPATH=b\r\n", {"PATH=b"}, nullptr},
      // Blanks before a name and between the name and "=" are passed over; LF alone ends a line.
      {"  N =v\nM=w\n", {"M=w", "N=v"}, nullptr},
      {"LAST=no line end", {}, "Unexpected end of file at line 1 in \"%s\"."},
      {"A=1\r\nNAME VALUE\r\n", {}, "Unexpected token \"VALUE\" at line 2 in \"%s\"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dump);
    pwtest::writeFile(tmp / "dump.txt", c.dump);
    CString path = plat::fs::toWindows((tmp / "dump.txt").string());
    CZarvParseEnvironmentVariables parser;
    CQuvProperty variables;
    CQuvError error = parser.ParseFile(path, variables);
    if (c.error) {
      EXPECT_EQ(error.GetErrorCode(), QUV_FAILURE);
      EXPECT_EQ(Message(error), QuvFormat(c.error, path.c_str()));
      continue;
    }
    ASSERT_FALSE(error.IsError()) << Message(error);
    std::vector<std::string> got;
    for (unsigned i = 0; i < variables.GetCount(); ++i)
      got.push_back(variables.GetPropertyPointer(i)->GetName() + "=" + variables.GetPropertyPointer(i)->GetString());
    EXPECT_EQ(got, c.variables);
  }
}

}  // namespace

namespace {

// Runs one command line as the tools run theirs, relaying its output.
class CommandTool : public CQuvTool {
 public:
  CString GetClassNameA() override { return "CommandTool"; }
  CString GetToolName() override { return "Command tool"; }
  CQuvError Run(const CString& commandLine) {
    DWORD exitCode = 0;
    SetChildPollInterval(std::chrono::milliseconds(20));
    return CreateProcessAndWaitForCompletion(commandLine, CREATE_NO_WINDOW, exitCode, true, true);
  }
};

TEST_F(BatchLoadersTest, BatchFilesGetATemporaryFolderWhenTheProgramHasNone) {
  struct Case {
    std::optional<std::string> temp;
    std::string shown;
  } cases[] = {
      {std::nullopt, plat::fs::toWindows((tmp / "temp").string())},
      {"C:\\MINE", "C:\\MINE"},
  };
  for (const Case& c : cases) {
    ScopedEnvironment temp("TEMP", c.temp);
    CommandTool tool;
    tool.Create(&listener);
    listener.Take();
    ASSERT_FALSE(tool.Run("CMD.EXE /c \"echo %TEMP%\"").IsError());
    EXPECT_EQ(listener.Take(), (std::vector<std::string>{"CommandTool message " + c.shown + "\r\n"}));
  }
}

}  // namespace
