// Build, clean, console and the library dependency listing on a copy of the sample tree: the
// commands they run, what those leave behind, exit codes, the Clean Project choice, and aborts.
#include "loaders_test_support.h"
#include "plat/gui/dialog.h"
#include "plat/gui/fakes.h"
#include "plat/gui/win.h"
#include "zarvtools/ZarvBuildTools.h"

namespace {

namespace win = plat::gui::win;

class BuildToolsTest : public SampleTreeTest {
 protected:
  CQuvProperty Sample() { return MakeProject("SAMPLE", "X86", "I486", "CEPC"); }
  CQuvProperty Written() { return MakeProject("WRITTEN", "SH3", "SH3", "Odo"); }
  // Everything the tool relayed, in one text.
  std::string Output() {
    std::string all;
    for (const std::string& m : listener.Texts())
      if (m.rfind("message ", 0) == 0) all += m.substr(8);
    return all;
  }
  bool Has(const std::string& relative) { return std::filesystem::exists(OnDisk(relative)); }
  // The files a build leaves, made as a build makes them.
  void Build(const CQuvProperty& project) {
    CZarvBuildProject build;
    build.m_projectList.AddProperty(project);
    ASSERT_FALSE(RunOnThread(build, listener).IsError());
    listener.Take();
  }
};

TEST_F(BuildToolsTest, BuildRunsBlddemoInTheProjectsEnvironment) {
  CZarvBuildProject build;
  build.m_projectList.AddProperty(Sample());
  CQuvError error = RunOnThread(build, listener);
  ASSERT_FALSE(error.IsError()) << Message(error);
  std::string output = Output();
  EXPECT_NE(output.find("BLDDEMO: building SAMPLE for CEPC on x86 i486"), std::string::npos) << output;
  // The error stream is relayed too.
  EXPECT_NE(output.find("BLDDEMO: warning: the sample tree builds nothing real"), std::string::npos);
  EXPECT_TRUE(Has("PUBLIC/SAMPLE/build.log"));
  EXPECT_TRUE(Has("PUBLIC/SAMPLE/RELEASE/NK.BIN"));
}

TEST_F(BuildToolsTest, ABuildThatExitsWithAnErrorFails) {
  ScopedEnvironment exitCode("BLDDEMO_EXITCODE", "3");
  CZarvBuildProject build;
  build.m_projectList.AddProperty(Sample());
  CQuvError error = RunOnThread(build, listener);
  EXPECT_EQ(error.GetErrorCode(), QUV_FAILURE);
  EXPECT_EQ(Message(error), "Failed to build project. The error was: exit code 3");
  // What it said is relayed as it is.
  EXPECT_NE(Output().find("BLDDEMO: done"), std::string::npos);
}

TEST_F(BuildToolsTest, AFailingProjectStopsTheBuildOfTheOthers) {
  struct Case {
    const char* name;
    std::vector<std::function<CQuvProperty()>> projects;
    std::string message;
    bool writtenBuilt;
  } cases[] = {
      {"no projects", {}, "", false},
      {"incomplete first", {[&] { return MakeProject("Kiosk", "x86", "i486", ""); }, [&] { return Written(); }},
       "Failed to get platform for project \"Kiosk\".", false},
      {"both", {[&] { return Sample(); }, [&] { return Written(); }}, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CZarvBuildProject build;
    for (const auto& project : c.projects) build.m_projectList.AddProperty(project());
    CQuvError error = RunOnThread(build, listener);
    EXPECT_EQ(Message(error), c.message);
    EXPECT_EQ(error.IsError(), !c.message.empty());
    EXPECT_EQ(Has("PUBLIC/WRITTEN/build.log"), c.writtenBuilt);
  }
}

TEST_F(BuildToolsTest, AnAbortEndsTheRunningBuild) {
  ScopedEnvironment loop("BLDDEMO_LOOP", "1");
  CZarvBuildProject build;
  build.m_projectList.AddProperty(Sample());
  listener.onEvent = [&](CQuvTool*, const std::string& what) {
    if (what.find("still building") != std::string::npos) build.Abort();
  };
  CQuvError error = RunOnThread(build, listener);
  EXPECT_EQ(error.GetErrorCode(), QUV_ABORTED);
  EXPECT_EQ(Message(error), "Failed to build project. The error was: User abort.");
}

TEST_F(BuildToolsTest, CleanRunsTheChosenCleansForEveryProject) {
  struct Case {
    const char* name;
    std::function<void(plat::gui::Dialog&)> script;
    std::vector<std::string> messages;  // per project
    bool projectCleaned, platformCleaned, releaseCleaned;
  } cases[] = {
      {"the default", [](plat::gui::Dialog& d) { d.click(win::IDOK); }, {"Cleaning project."}, true, false, false},
      {"all but the platform",
       [](plat::gui::Dialog& d) {
         d.click(1016);
         d.click(1014);
         d.click(win::IDOK);
       },
       {"Cleaning project.", "Cleaning _FLATRELEASEDIR."},
       true,
       false,
       true},
      {"all", [](plat::gui::Dialog& d) {
         d.click(1016);
         d.click(win::IDOK);
       },
       {"Cleaning project.", "Cleaning platform.", "Cleaning _FLATRELEASEDIR."}, true, true, true},
      {"cancelled", [](plat::gui::Dialog& d) { d.click(win::IDCANCEL); }, {}, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    CQuvProperty sample = Sample(), written = Written();
    Build(sample);
    Build(written);
    plat::gui::ScriptedDialogs dialogs;
    dialogs.next(c.script);
    CZarvBuildCleanProject clean;
    clean.m_projectList.AddProperty(sample);
    clean.m_projectList.AddProperty(written);
    CQuvError error = RunOnThread(clean, listener);
    ASSERT_FALSE(error.IsError()) << Message(error);
    EXPECT_EQ(dialogs.captions(), (std::vector<std::string>{"Clean Project"}));
    std::vector<std::string> said, expected;
    for (const std::string& m : listener.Texts())
      if (m.rfind("message Cleaning", 0) == 0) said.push_back(m.substr(8));
    for (int project = 0; project < 2; ++project) expected.insert(expected.end(), c.messages.begin(), c.messages.end());
    EXPECT_EQ(said, expected);
    for (const char* project : {"SAMPLE", "WRITTEN"}) {
      SCOPED_TRACE(project);
      EXPECT_EQ(Has(std::string("PUBLIC/") + project + "/build.log"), !c.projectCleaned);
      EXPECT_EQ(Has(std::string("PUBLIC/") + project + "/RELEASE/NK.BIN"), !c.releaseCleaned);
    }
    EXPECT_EQ(Has("PLATFORM/CEPC/CEPC.bif"), !c.platformCleaned);
    EXPECT_EQ(Has("PLATFORM/Odo/Odo.bif"), !c.platformCleaned);
  }
}

TEST_F(BuildToolsTest, AnAbortEndsTheRunningCleanAndTheCleansAfterIt) {
  CQuvProperty sample = Sample();
  Build(sample);
  plat::gui::ScriptedDialogs dialogs;
  dialogs.next([](plat::gui::Dialog& d) {
    d.click(1016);
    d.click(win::IDOK);
  });
  CZarvBuildCleanProject clean;
  clean.m_projectList.AddProperty(sample);
  listener.onEvent = [&](CQuvTool*, const std::string& what) {
    if (what == "message Cleaning project.") clean.Abort();
  };
  CQuvError error = RunOnThread(clean, listener);
  EXPECT_EQ(error.GetErrorCode(), QUV_ABORTED);
  EXPECT_EQ(Message(error), "Failed to clean project \"SAMPLE\". The error was: User abort.");
  // Neither the platform's nor the release folder's clean ran.
  EXPECT_TRUE(Has("PLATFORM/CEPC/CEPC.bif"));
  EXPECT_TRUE(Has("PUBLIC/SAMPLE/RELEASE/NK.BIN"));
}

TEST_F(BuildToolsTest, TheReleaseFolderCleansUnderABareDriveRootAndUnderAFolderRoot) {
  // The tree's root on a drive of its own (W:\), and the tree as a folder of a drive that maps
  // its parent (W:\WINCE), with and without a final backslash: every path WINCE.BAT and the tools
  // make has one backslash between its names, and ZARVCLFR.BAT finds the release folder it is
  // given to be the full path of a folder.
  struct Case {
    const char* root;
    std::filesystem::path drive;  // what W: maps
    const char* release;          // the release folder as the clean names it
  } cases[] = {
      {"W:\\", tmp / "WINCE", "W:\\PUBLIC\\SAMPLE\\RELEASE"},
      {"W:\\WINCE", tmp.path(), "W:\\WINCE\\PUBLIC\\SAMPLE\\RELEASE"},
      {"W:\\WINCE\\", tmp.path(), "W:\\WINCE\\PUBLIC\\SAMPLE\\RELEASE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    TearDown();
    SetUp();
    // The tools see the drive in this process, the interpreter in its own.
    ASSERT_TRUE(plat::fs::setDrive('W', c.drive.string()));
    ScopedEnvironment drives("PW_DRIVES", "W=" + c.drive.string());
    winceRoot.reset();
    winceRoot.emplace("_WINCEROOT", c.root);
    CQuvProperty sample = Sample();
    Build(sample);
    ASSERT_TRUE(Has("PUBLIC/SAMPLE/RELEASE/NK.BIN"));
    CZarvBuildCleanProject clean;
    clean.Create(&listener);
    CQuvError error = clean.CleanProject(sample, false, false, true);
    EXPECT_FALSE(error.IsError()) << Message(error) << "\n" << Output();
    EXPECT_NE(Output().find(std::string("ZARVCLFR: the files of ") + c.release + " deleted"), std::string::npos) << Output();
    EXPECT_FALSE(Has("PUBLIC/SAMPLE/RELEASE/NK.BIN"));
    EXPECT_TRUE(Has("PUBLIC/SAMPLE/SAMPLE.BAT"));
    plat::fs::setDrive('W', "");
  }
}

// Clean All as it meets a tree: a project that was never built has no release folder, which
// counts as clean; one whose release folder cannot be cleaned is named, and the projects after it
// are cleaned all the same.
TEST_F(BuildToolsTest, CleaningGoesOnPastAProjectThatFailsAndNamesIt) {
  CQuvProperty sample = Sample(), written = Written();
  Build(written);
  std::filesystem::remove_all(OnDisk("PUBLIC/SAMPLE/RELEASE"));
  CZarvBuildCleanProject single;
  single.Create(&listener);
  CQuvError error = single.CleanProject(sample, false, false, true);
  EXPECT_FALSE(error.IsError()) << Message(error);
  EXPECT_NE(Output().find("ZARVCLFR: " + root + "\\PUBLIC\\SAMPLE\\RELEASE is not there: nothing to clean"),
            std::string::npos)
      << Output();

  // A file where the release folder should be: that project fails, the next is cleaned.
  pwtest::writeFile(OnDisk("PUBLIC/SAMPLE/RELEASE"), "not a folder");
  listener.Take();
  plat::gui::ScriptedDialogs dialogs;
  dialogs.next([](plat::gui::Dialog& d) {
    d.click(1013);  // not the project's clean: only the release folder's
    d.click(1015);
    d.click(win::IDOK);
  });
  CZarvBuildCleanProject clean;
  clean.m_projectList.AddProperty(sample);
  clean.m_projectList.AddProperty(written);
  error = RunOnThread(clean, listener);
  EXPECT_EQ(error.GetErrorCode(), QUV_FAILURE);
  EXPECT_EQ(Message(error), "Failed to clean project \"SAMPLE\". The error was: exit code 1.");
  EXPECT_NE(Output().find("ZARVCLFR: _FLATRELEASEDIR \"" + root + "\\PUBLIC\\SAMPLE\\RELEASE\" is not an existing folder"),
            std::string::npos)
      << Output();
  EXPECT_FALSE(Has("PUBLIC/WRITTEN/RELEASE/NK.BIN")) << "the project after the failing one is cleaned";
  EXPECT_TRUE(Has("PUBLIC/WRITTEN/RELEASE")) << "the folder itself stays";

  // An empty list still asks which cleans to run.
  CZarvBuildCleanProject none;
  EXPECT_FALSE(RunOnThread(none, listener).IsError());
  EXPECT_EQ(dialogs.captions().size(), 2u);
}

TEST_F(BuildToolsTest, TheConsoleOpensTheInterpreterInATerminal) {
  plat::gui::ScriptedLauncher launcher;
  plat::gui::SeamScope seam(launcher);
  CZarvCreateProjectConsole console;
  console.m_projectList.AddProperty(Sample());
  console.m_projectList.AddProperty(Written());
  ASSERT_FALSE(RunOnThread(console, listener).IsError());
  std::vector<plat::gui::LaunchRequest> started = launcher.started();
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[0].argv,
            (std::vector<std::string>{(tmp / "program" / "zarvcmd").string(), "/k",
                                      "\"" + root + "\\PUBLIC\\COMMON\\OAK\\MISC\\WINCE.BAT x86 i486 CE SAMPLE CEPC "}));
  EXPECT_TRUE(started[0].newConsole);
  EXPECT_EQ(started[1].consoleTitle, "WRITTEN");

  launcher.fail("No terminal program was found to run a console in (set PW_TERMINAL).");
  CZarvCreateProjectConsole failing;
  failing.m_projectList.AddProperty(Sample());
  CQuvError error = RunOnThread(failing, listener);
  EXPECT_EQ(error.GetErrorCode(), QUV_SYSTEM_ERROR);
  EXPECT_EQ(Message(error),
            "Failed to create process. The error was: No terminal program was found to run a console in (set PW_TERMINAL).");
}

class LibsToDependenciesTest : public BuildToolsTest {
 protected:
  std::filesystem::path Debug() { return OnDisk("PUBLIC/Common/OAK/Lib/x86/i486/CE/Debug"); }
  std::vector<std::string> Listings() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Debug()))
      if (entry.path().string().ends_with(".txt")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> Report() {
    std::vector<std::string> lines;
    for (const std::string& m : listener.Texts())
      if (m.rfind("message ", 0) == 0) lines.push_back(m.substr(8));
    return lines;
  }
};

TEST_F(LibsToDependenciesTest, ReportsEachLibrarysDependenciesInTheMapsOrder) {
  // A file of the listings' pattern that the tool did not make stays.
  pwtest::writeFile(Debug() / "notes.zip.txt", "mine");
  CZarvLibsToDependencies tool;
  CQuvError error = RunOnThread(tool, listener);
  ASSERT_FALSE(error.IsError()) << Message(error);
  EXPECT_EQ(Report(), (std::vector<std::string>{
                          "Libs to dependencies:Creating temporary import files.",
                          "Libs to dependencies:Creating temporary export files.",
                          // Decorated names and the two ignored ones count for nothing.
                          "COREDLL depends on:", "\tNK.lib.exp.txt : ", "_KernelIoControl ",
                          // Buckets 7 before 14.
                          "FILESYS depends on:", "\tNK.lib.exp.txt : ", "_KernelIoControl ",
                          "\tCOREDLL.lib.exp.txt : ", "_CreateFileW _LocalAlloc ",
                          // Its own listing counts; _Local is part of longer exports.
                          "GWES depends on:", "\tGWES.lib.exp.txt : ", "_RegisterClassW ",
                          "\tCOREDLL.lib.exp.txt : ", "_CreateFileW _Local ",
                          "\tFILESYS.lib.exp.txt : ", "_FsMount ",
                          "NK depends on:",
                      }));
  EXPECT_EQ(Listings(), (std::vector<std::string>{"notes.zip.txt"}));
}

TEST_F(LibsToDependenciesTest, AnAbortWhileParsingStillReportsWhatWasFound) {
  CZarvLibsToDependencies tool;
  listener.onEvent = [&](CQuvTool*, const std::string& what) {
    if (what == "message COREDLL depends on:") tool.Abort();
  };
  CQuvError error = RunOnThread(tool, listener);
  EXPECT_EQ(error.GetErrorCode(), QUV_ABORTED);
  EXPECT_EQ(Message(error), "The user aborted the import.");
  std::vector<std::string> report = Report();
  EXPECT_EQ(report.back(), "FILESYS depends on:");
  EXPECT_TRUE(Listings().empty());
}

TEST_F(LibsToDependenciesTest, FailuresNameWhatIsMissing) {
  // No libraries: no import listings to read.
  for (const auto& entry : std::filesystem::directory_iterator(Debug()))
    if (entry.path().extension() == ".lib") std::filesystem::remove(entry.path());
  CZarvLibsToDependencies tool;
  CQuvError error = RunOnThread(tool, listener);
  EXPECT_EQ(error.GetErrorCode(), QUV_FAILURE);
  EXPECT_EQ(Message(error), "Lib directory is empty, unable to locate .def files. " + root +
                                "\\PUBLIC\\COMMON\\OAK\\LIB\\x86\\i486\\CE\\DEBUG\\*.lib.imp.txt.");
  // No processor folders.
  std::filesystem::remove_all(OnDisk("PUBLIC/Common/OAK/Lib/x86"));
  CZarvLibsToDependencies empty;
  EXPECT_EQ(Message(RunOnThread(empty, listener)),
            "Lib directory is empty, unable to locate .def files. " + root + "\\PUBLIC\\COMMON\\OAK\\LIB.");
}

}  // namespace
