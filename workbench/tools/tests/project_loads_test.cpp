// Load Project and Load Workspace on a copy of the sample tree, their dialogs answered by scripts:
// the objects a load makes, the dialog that completes a project, the active project, the
// failures that stop a load and those that do not, the names refused, and aborts.
#include "loaders_test_support.h"
#include "plat/gui/dialog.h"
#include "plat/gui/fakes.h"
#include "plat/gui/win.h"
#include "quvutil/QuvUserInterface.h"
#include "zarvtools/ZarvLoaders.h"
#include "zarvtools/ZarvTools.h"
#include "zarvtools/ZarvWriters.h"

namespace {

namespace win = plat::gui::win;

// Fixture for the load jobs. A test queues answers for the dialogs it expects, runs a job through
// RunOnThread, then reads the result back from the database by key, so the checks see what was
// stored and not only what the job returned.
class ProjectLoadsTest : public SampleTreeTest {
 protected:
  // Sets both fields, root and project name, so the job has no need to ask for the project. A test
  // that wants that question builds its own CZarvLoadProject and leaves the root empty.
  CQuvError Load(const char* name) {
    CZarvLoadProject load;
    load.m_winceRoot = root;
    load.m_projectName = name;
    return RunOnThread(load, listener);
  }
  CQuvProperty ProjectKey(const char* name) { return Key(g_cCZarvProject, g_cProjectName, name); }
  // Turns the error of ZarvGetActiveProject into the text "none", so a test can compare "no active
  // project" the same way as a project name.
  std::string Active() {
    CQuvProperty key;
    if (ZarvGetActiveProject(key).IsError()) return "none";
    return Properties(key).GetString(g_cProjectName);
  }
  // Writes a workspace file through the database's own writer and answers its path.
  CString WriteWorkspace(const CQuvProperty& contents) {
    // The file name is fixed, so a second call within a test replaces the first workspace. Callers
    // that loop over cases load each one before they write the next.
    CString path = plat::fs::toWindows((tmp / "test.zvw").string());
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns one.
    EXPECT_FALSE(contents.ToXmlFile(path, true).IsError());
    return path;
  }
  static CQuvProperty Names(std::initializer_list<CQuvProperty> names) { return List(names, g_cProjectNames); }
  // The projects of the workspace file that did not load, as the workspace object keeps them.
  std::vector<std::string> NotLoaded() {
    std::vector<std::string> names;
    for (const CString& name : ZarvProjectsNotLoaded(Properties(g_cWorkspaceKey))) names.push_back(name);
    return names;
  }
  // The Project Properties dialog answered: platform Odo, then OK.
  void AnswerPropertiesWithOdo() {
    // Only queues the script, so it has to be called before the load that opens the dialog.
    dialogs.next([](plat::gui::Dialog& d) {
      d.choose(1007, 1);
      d.click(win::IDOK);
    });
  }

  // Part of the fixture, so each test starts with no scripts queued and no captions recorded.
  plat::gui::ScriptedDialogs dialogs;
};

TEST_F(ProjectLoadsTest, AProjectWithItsProjectFileLoadsWithoutADialog) {
  CQuvError error = Load("SAMPLE");
  ASSERT_FALSE(error.IsError()) << Message(error);
  EXPECT_TRUE(dialogs.captions().empty());
  // The four files are read strictly one after the other: each import reports done before the next
  // one starts.
  EXPECT_EQ(Steps(), (std::vector<std::string>{"CZarvLoadProjectbatFile start", "CZarvLoadProjectbatFile done",
                                               "CZarvCesysgenbatFileImport start", "CZarvCesysgenbatFileImport done",
                                               "CZarvBibFileImport start", "CZarvBibFileImport done",
                                               "CZarvRegFileImport start", "CZarvRegFileImport done"}));
  CQuvProperty project = Properties(ProjectKey("SAMPLE"));
  EXPECT_EQ(project.GetString(g_cPath), root + "\\PUBLIC\\SAMPLE\\SAMPLE.zvp");
  EXPECT_EQ(project.GetString(g_cCPUType), "X86");
  EXPECT_EQ(project.GetString("Description"), "The project of the demonstration");
  EXPECT_EQ(project.GetPropertyPointer(g_cRepresentsFile)->GetInt32(), 1);
  // A project read from its file counts as unmodified. Compare Kiosk below, which was completed by
  // hand and reads "1".
  EXPECT_EQ(Modified(ProjectKey("SAMPLE")), "0");
  // This is the order in which the children are listed, not the order of loading: the cesysgen
  // file comes first here although its import ran second.
  EXPECT_EQ(ChildClasses(ProjectKey("SAMPLE")),
            (std::vector<std::string>{"CZarvCesysgenbatFile", "CZarvProjectbatFile", "CZarvBibFile", "CZarvRegFile"}));
  CQuvProperty cesysgen = Key(g_cCZarvCesysgenbatFile, g_cProjectName, "SAMPLE");
  EXPECT_EQ(Modified(cesysgen), "0");
  EXPECT_EQ(ChildClasses(cesysgen), (std::vector<std::string>{"CZarvCeModules", "CZarvCeComponents"}));
  // The platform hangs on the cesysgen file by the references relationship, which is why the list
  // of child classes just above does not show it.
  CQuvProperty platforms = Children(cesysgen, g_cReferencesRelationshipKey);
  ASSERT_EQ(platforms.GetCount(), 1u);
  EXPECT_EQ(Properties(platforms.GetProperty(0u)).GetString(g_cName), "CEPC");
  EXPECT_EQ(Children(g_cWorkspaceKey).GetCount(), 1u);
  // With no active project before, the loaded one becomes active.
  EXPECT_EQ(Active(), "SAMPLE");
  // Loading it again merges into what is there.
  EXPECT_FALSE(Load("SAMPLE").IsError());
  // The second load finds the project by its name and reuses the object. A count of 2 would mean
  // that a load creates duplicates.
  EXPECT_EQ(All(g_cCZarvProject).GetCount(), 1u);
}

TEST_F(ProjectLoadsTest, AProjectWithoutProjectFileIsCompletedThroughTheDialog) {
  // SAMPLE goes first so that an active project exists when Kiosk is loaded; otherwise Kiosk would
  // become active itself and the last check would prove nothing.
  ASSERT_FALSE(Load("SAMPLE").IsError());
  AnswerPropertiesWithOdo();
  CQuvError error = Load("Kiosk");
  ASSERT_FALSE(error.IsError()) << Message(error);
  EXPECT_EQ(dialogs.captions(), (std::vector<std::string>{"Project Properties"}));
  CQuvProperty kiosk = Properties(ProjectKey("Kiosk"));
  EXPECT_EQ(kiosk.GetString(g_cPlatform), "Odo");
  // The script chose only the platform, so the CPU type and the CPU come from the dialog. The
  // spelling is the dialog's "x86", while SAMPLE's own file gives "X86".
  EXPECT_EQ(kiosk.GetString(g_cCPUType), "x86");
  EXPECT_EQ(kiosk.GetString(g_cCPU), "i486");
  // Completed by the user, it stays modified so that the next save writes the file.
  EXPECT_EQ(Modified(ProjectKey("Kiosk")), "1");
  // The one active project stays active.
  EXPECT_EQ(Active(), "SAMPLE");
}

TEST_F(ProjectLoadsTest, ParametersThatAreNotTextsAskAndNamesThatAreNotPlainAreRefused) {
  // All three parameters are present, but CPU is an Int32. A value of the wrong type counts as
  // missing, so the properties dialog opens even though the file can be read.
  pwtest::writeFile(OnDisk("PUBLIC/WRITTEN/WRITTEN.zvp"),
                    "<PropertyList>\r\n <Int32 Name = \"CPU\" Value = \"3\"/>\r\n <String Name = \"CPU Type\" Value = "
                    "\"SH3\"/>\r\n <String Name = \"Platform\" Value = \"Odo\"/>\r\n</>\r\n");
  AnswerPropertiesWithOdo();
  ASSERT_FALSE(Load("WRITTEN").IsError());
  // The dialog's answer has replaced the number 3 with a text, so later readers of the CPU find
  // the type they expect.
  EXPECT_EQ(Properties(ProjectKey("WRITTEN")).GetPropertyPointer(g_cCPU)->GetType(), QUV_PROPERTY_TYPE_STRING);

  // The first two cases are refused for the name passed in, before any project file matters. The
  // last two pass a good name and are refused for a value read from SAMPLE.zvp, and their message
  // names both the value and the project.
  struct Case {
    const char* project;
    const char* zvp;  // written into the project's file when given
    const char* message;
  } cases[] = {
      {"..", nullptr, "Project name \"..\" is not one plain folder name (letters, digits, '_', '.' and '-')."},
      {"a&b", nullptr, "Project name \"a&b\" is not one plain folder name (letters, digits, '_', '.' and '-')."},
      {"SAMPLE",
       "<PropertyList>\r\n <String Name = \"CPU\" Value = \"i486 & del\"/>\r\n <String Name = \"CPU Type\" Value = "
       "\"X86\"/>\r\n <String Name = \"Platform\" Value = \"CEPC\"/>\r\n</>\r\n",
       "CPU \"i486 & del\" of project \"SAMPLE\" is not one plain folder name (letters, digits, '_', '.' and '-')."},
      {"SAMPLE",
       "<PropertyList>\r\n <String Name = \"CPU\" Value = \"i486\"/>\r\n <String Name = \"CPU Type\" Value = "
       "\"X86\"/>\r\n <String Name = \"Platform\" Value = \"..\\CEPC\"/>\r\n</>\r\n",
       "Platform \"..\\CEPC\" of project \"SAMPLE\" is not one plain folder name (letters, digits, '_', '.' and '-')."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Writes the whole file anew, so the bad CPU of the third case is gone when the fourth tests
    // the platform.
    if (c.zvp) pwtest::writeFile(OnDisk("PUBLIC/SAMPLE/SAMPLE.zvp"), c.zvp);
    CQuvError error = Load(c.project);
    EXPECT_EQ(error.GetErrorCode(), QUV_FAILURE);
    EXPECT_EQ(Message(error), c.message);
  }
  // The names are checked before the project object is created: neither refused load of SAMPLE has
  // left one behind.
  EXPECT_FALSE(Exists(ProjectKey("SAMPLE")));
}

TEST_F(ProjectLoadsTest, AMalformedProjectFileCreatesNothing) {
  // The text breaks off inside the String element, so the file exists but cannot be parsed.
  pwtest::writeFile(OnDisk("PUBLIC/SAMPLE/SAMPLE.zvp"), "<PropertyList>\r\n <String Name = \"CPU\"\r\n");
  CQuvError error = Load("SAMPLE");
  EXPECT_TRUE(error.IsError());
  // Asks only that there is some message, so the test does not depend on the parser's wording.
  EXPECT_NE(Message(error), "");
  EXPECT_FALSE(Exists(ProjectKey("SAMPLE")));
  // A broken project file is an error and not a missing one: the user is not asked to fill in
  // properties, as happens for Kiosk, which has no file.
  EXPECT_TRUE(dialogs.captions().empty());
}

TEST_F(ProjectLoadsTest, CancellingTheDialogCreatesNothing) {
  // No script is queued, and the properties dialog that opens for Kiosk then counts as cancelled.
  CQuvError error = Load("Kiosk");
  EXPECT_EQ(error.GetErrorCode(), QUV_CANCELLED);
  EXPECT_EQ(Message(error), "User cancelled load for project \"Kiosk\".");
  EXPECT_FALSE(Exists(ProjectKey("Kiosk")));
}

TEST_F(ProjectLoadsTest, AFailingBibOrRegFileDoesNotStopTheLoadAndIsReported) {
  std::filesystem::remove(OnDisk("PUBLIC/SAMPLE/OAK/FILES/PROJECT.BIB"));
  CQuvError error = Load("SAMPLE");
  ASSERT_FALSE(error.IsError()) << Message(error);
  std::vector<std::string> messages = listener.Only("message");
  const std::string bib = root + "\\PUBLIC\\SAMPLE\\OAK\\FILES\\PROJECT.BIB";
  // Searches the list instead of comparing all of it, since the load may report other messages
  // too. The path appears twice: once from the load and once inside the error of the import.
  EXPECT_NE(std::find(messages.begin(), messages.end(),
                      "CZarvLoadProject message Failed to load: \"" + bib +
                          "\". Continuing... The error was: Failed to open: " + bib + "."),
            messages.end());
  // The .REG file is there although it is read after the .BIB file, which shows that the load went
  // on. The file that could not be opened has no object.
  EXPECT_EQ(ChildClasses(ProjectKey("SAMPLE")),
            (std::vector<std::string>{"CZarvCesysgenbatFile", "CZarvProjectbatFile", "CZarvRegFile"}));
}

TEST_F(ProjectLoadsTest, AnAbortDuringTheBibFileEndsTheLoadWithCode10) {
  CZarvLoadProject load;
  load.m_winceRoot = root;
  load.m_projectName = "SAMPLE";
  // Aborts the outer job at the moment the nested import reports its start, so the test shows that
  // an abort of the load reaches the import running inside it. The lambda holds load by reference,
  // so load must outlive the run.
  listener.onEvent = [&](CQuvTool* tool, const std::string& what) {
    if (what == "inline start" && tool->GetClassNameA() == "CZarvBibFileImport") load.Abort();
  };
  CQuvError error = RunOnThread(load, listener);
  EXPECT_EQ(error.GetErrorCode(), QUV_ABORTED);
  // The last step is a start without its done: the import was cut short and nothing began after
  // it.
  EXPECT_EQ(Steps().back(), "CZarvBibFileImport start");
  // The .BIB file's object was made before its import stopped; no .REG file was read.
  EXPECT_EQ(ChildClasses(ProjectKey("SAMPLE")),
            (std::vector<std::string>{"CZarvCesysgenbatFile", "CZarvProjectbatFile", "CZarvBibFile"}));
}

TEST_F(ProjectLoadsTest, WithoutBothFieldsTheJobAsksForTheProject) {
  // In both cases the root is empty, and one empty field is enough to make the job ask, even when
  // the name is preset.
  struct Case {
    const char* projectName;  // preset field
    std::function<void(plat::gui::Dialog&)> script;
    bool loaded;
  } cases[] = {
      // The list holds the projects of the tree, sorted, the first chosen; a name may be typed.
      {"WRITTEN",
       [](plat::gui::Dialog& d) {
         EXPECT_EQ(d.controls().count(1001), 3);
         // The preset name WRITTEN does not become the selection; the dialog shows Kiosk, the
         // first in the list.
         EXPECT_EQ(d.controls().text(1001), "Kiosk");
         d.type(1001, "SAMPLE");
         d.click(win::IDOK);
       },
       true},
      {"", [](plat::gui::Dialog& d) { d.click(win::IDCANCEL); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.projectName);
    // Opens the database afresh for each case; otherwise the SAMPLE loaded by the first case would
    // still exist when the second expects none.
    OpenDatabase();
    dialogs.next(c.script);
    CZarvLoadProject load;
    load.m_projectName = c.projectName;
    load.m_winceRoot = "";
    CQuvError error = RunOnThread(load, listener);
    // Cancelling this dialog is no error: the job ends without loading anything. Cancelling the
    // Project Properties dialog, by contrast, gives QUV_CANCELLED.
    EXPECT_FALSE(error.IsError()) << Message(error);
    EXPECT_EQ(Exists(ProjectKey("SAMPLE")), c.loaded);
    if (c.loaded) {
      // The job writes the root it used back into its field, which was empty before the run.
      EXPECT_EQ(load.m_winceRoot, root);
    }
  }
}

TEST_F(ProjectLoadsTest, AWorkspaceLoadsItsProjectsAndSetsItsActiveOne) {
  // The bad name stands between two good ones, so Kiosk loads only if the job carries on after a
  // failure.
  CString path = WriteWorkspace(List({Names({CQuvProperty(CString(), CString("SAMPLE")),
                                             CQuvProperty(CString(), CString("bad/name")),
                                             CQuvProperty(CString(), CString("Kiosk"))}),
                                      CQuvProperty(g_cActiveProject, CString("Kiosk")),
                                      CQuvProperty("Comment", CString("kept"))}));
  AnswerPropertiesWithOdo();
  CZarvLoadWorkspace load;
  load.m_workspacePath = path;
  CQuvError error = RunOnThread(load, listener);
  ASSERT_FALSE(error.IsError()) << Message(error);
  EXPECT_TRUE(Exists(ProjectKey("SAMPLE")));
  EXPECT_TRUE(Exists(ProjectKey("Kiosk")));
  // SAMPLE loaded first and so became active; the workspace's own entry then moved the mark to
  // Kiosk.
  EXPECT_EQ(Active(), "Kiosk");
  // One box for the project that failed, naming it and the workspace file; the others loaded.
  ASSERT_EQ(boxes.Messages().size(), 1u);
  EXPECT_EQ(boxes.Messages()[0].text,
            "Failed to load project \"bad/name\" from \"" + path +
                "\". The error was: Project name \"bad/name\" is not one plain folder name (letters, digits, '_', '.' "
                "and '-').");
  EXPECT_EQ(boxes.Messages()[0].style, MB_OK | MB_ICONSTOP);
  CQuvProperty workspace = Properties(g_cWorkspaceKey);
  // Properties the load does not know stay on the workspace object. The project list and the
  // active project are taken off it, as the loaded objects now express them.
  EXPECT_EQ(workspace.GetString("Comment"), "kept");
  EXPECT_EQ(workspace.GetString(g_cPath), path);
  EXPECT_FALSE(workspace.GetPropertyPointer(g_cProjectNames));
  EXPECT_FALSE(workspace.GetPropertyPointer(g_cActiveProject));
  EXPECT_EQ(Modified(g_cWorkspaceKey), "0");
  // The load says how many projects did not load, and keeps them for the workspace file.
  const std::vector<std::string> texts = listener.Texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      "message 1 of the workspace's 3 projects was not loaded."),
            texts.end());
  EXPECT_EQ(NotLoaded(), (std::vector<std::string>{"bad/name"}));
}

TEST_F(ProjectLoadsTest, AProjectTheUserCancelsStaysInTheWorkspaceFileAndTheActiveProjectStays) {
  // Kiosk has no project file: its properties dialog comes up, and the user cancels it.
  const CString path = WriteWorkspace(List({Names({CQuvProperty(CString(), CString("SAMPLE")),
                                                   CQuvProperty(CString(), CString("Kiosk")),
                                                   CQuvProperty(CString(), CString("WRITTEN"))}),
                                            CQuvProperty(g_cActiveProject, CString("Kiosk"))}));
  CZarvLoadWorkspace load;
  load.m_workspacePath = path;
  CQuvError error = RunOnThread(load, listener);
  ASSERT_FALSE(error.IsError()) << Message(error);
  EXPECT_TRUE(Exists(ProjectKey("SAMPLE")));
  EXPECT_FALSE(Exists(ProjectKey("Kiosk")));
  EXPECT_TRUE(Exists(ProjectKey("WRITTEN")));
  EXPECT_EQ(NotLoaded(), (std::vector<std::string>{"Kiosk"}));

  // The workspace's active project did not load: the one that was active stays, and the box says
  // in words which project could not be made active and why.
  EXPECT_EQ(Active(), "SAMPLE");
  // One box for Kiosk's cancelled load, then a second for the active project that could not be
  // set.
  ASSERT_EQ(boxes.Messages().size(), 2u);
  EXPECT_EQ(boxes.Messages()[1].text,
            "Failed to set active project \"Kiosk\". The error was: The project \"Kiosk\" is not loaded, so it "
            "cannot be made the active project; the active project stays as it was.");

  // The next save writes every project of the file, loaded or not.
  const CString saved = plat::fs::toWindows((tmp / "saved.zvw").string());
  CQuvProperty key = g_cWorkspaceKey;
  ASSERT_FALSE(CZarvPersistWorkspace().PersistWorkspace(key, saved).IsError());
  CQuvProperty written;
  ASSERT_FALSE(written.FromXmlFile(saved, 0).IsError());
  std::vector<std::string> names;
  CQuvProperty list;
  ASSERT_TRUE(written.GetProperty(g_cProjectNames, list));
  for (unsigned i = 0; i < list.GetCount(); ++i) names.push_back(list.GetPropertyPointer(i)->GetString());
  // Not the order of the file, which had Kiosk second: the loaded projects are written first and
  // those not loaded follow.
  EXPECT_EQ(names, (std::vector<std::string>{"SAMPLE", "WRITTEN", "Kiosk"}));
  EXPECT_FALSE(written.GetPropertyPointer(g_cProjectsNotLoaded)) << "the workspace's own note is not written";
}

TEST_F(ProjectLoadsTest, AWorkspaceOfATreeThatCannotBeWrittenLoadsEveryProject) {
  const CString path = WriteWorkspace(List({Names({CQuvProperty(CString(), CString("SAMPLE")),
                                                   CQuvProperty(CString(), CString("WRITTEN"))})}));
  // A named object, so it lives to the end of the test and covers the whole load; an unnamed
  // temporary would be gone before the load began.
  ReadOnlyFolders readOnly({OnDisk("PUBLIC/SAMPLE"), OnDisk("PUBLIC/WRITTEN"), OnDisk("PUBLIC/SAMPLE/OAK/MISC"),
                            OnDisk("PUBLIC/WRITTEN/OAK/MISC")});
  CZarvLoadWorkspace load;
  load.m_workspacePath = path;
  CQuvError error = RunOnThread(load, listener);
  ASSERT_FALSE(error.IsError()) << Message(error);
  // The streamed text is evaluated only when the check fails, that is when there is at least one
  // box, so index 0 is not read from an empty list.
  EXPECT_TRUE(boxes.Messages().empty()) << boxes.Messages()[0].text;
  EXPECT_TRUE(Exists(ProjectKey("SAMPLE")));
  EXPECT_TRUE(Exists(ProjectKey("WRITTEN")));
  EXPECT_EQ(NotLoaded(), std::vector<std::string>{});
  EXPECT_EQ(Children(Key(g_cCZarvProjectbatFile, g_cProjectName, "SAMPLE")).GetCount(), 3u);
}

TEST_F(ProjectLoadsTest, WorkspaceFilesOfEveryShape) {
  // The projects are given in sorted order, to match the sort below, and not in the order of
  // loading.
  struct Case {
    const char* name;
    CQuvProperty contents;
    std::vector<std::string> projects;
    std::string active;
  } cases[] = {
      {"empty list", List({Names({})}), {}, "none"},
      {"no list", List({CQuvProperty("Comment", CString("x"))}), {}, "none"},
      {"a list of another type", List({CQuvProperty(g_cProjectNames, CString("SAMPLE"))}), {}, "none"},
      // Not a text: nothing made active by the workspace, the first project load does.
      {"active not a text",
       List({Names({CQuvProperty(CString(), CString("WRITTEN")), CQuvProperty(CString(), CString("SAMPLE"))}),
             CQuvProperty(g_cActiveProject, 3)}),
       {"SAMPLE", "WRITTEN"},
       "WRITTEN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenDatabase();
    CZarvLoadWorkspace load;
    load.m_workspacePath = WriteWorkspace(c.contents);
    CQuvError error = RunOnThread(load, listener);
    ASSERT_FALSE(error.IsError()) << Message(error);
    std::vector<std::string> projects;
    CQuvProperty keys = All(g_cCZarvProject);
    for (unsigned i = 0; i < keys.GetCount(); ++i) projects.push_back(Properties(keys.GetProperty(i)).GetString(g_cProjectName));
    std::sort(projects.begin(), projects.end());
    EXPECT_EQ(projects, c.projects);
    // In the last case the number 3 is passed over as an active project, so the first to load
    // stays active: WRITTEN, which the file lists before SAMPLE.
    EXPECT_EQ(Active(), c.active);
    // Even a workspace without a usable project list gets its object, and it reads unmodified.
    EXPECT_TRUE(Exists(g_cWorkspaceKey));
    EXPECT_EQ(Modified(g_cWorkspaceKey), "0");
  }
  EXPECT_TRUE(boxes.Messages().empty());
}

TEST_F(ProjectLoadsTest, WorkspaceFailuresAndTheFileDialog) {
  // A missing file fails the load.
  CZarvLoadWorkspace missing;
  // Nothing writes this file, so the path is well formed but leads nowhere.
  missing.m_workspacePath = plat::fs::toWindows((tmp / "none.zvw").string());
  EXPECT_EQ(RunOnThread(missing, listener).GetErrorCode(), QUV_NOT_FOUND);

  // Without a path the user picks the file; Cancel changes nothing.
  FakeToolsUserInterface ui;
  ui.cancel = true;
  CZarvLoadWorkspace cancelled;
  EXPECT_FALSE(RunOnThread(cancelled, listener).IsError());
  ASSERT_EQ(ui.dialogs.size(), 1u);
  EXPECT_EQ(ui.dialogs[0], "Workspace (*.zvw)|*.zvw|All Files (*.*)|*.*|| 0x4801");
  // After Cancel the workspace has no path, so nothing was taken over from the dialog.
  EXPECT_EQ(Properties(g_cWorkspaceKey).GetString(g_cPath), "");

  ui.cancel = false;
  ui.chosen = {WriteWorkspace(List({Names({CQuvProperty(CString(), CString("SAMPLE"))})}))};
  CZarvLoadWorkspace chosen;
  EXPECT_FALSE(RunOnThread(chosen, listener).IsError());
  // The picked path is stored in the job's own field, as with the root in the project dialog.
  EXPECT_EQ(chosen.m_workspacePath, ui.chosen[0]);
  EXPECT_TRUE(Exists(ProjectKey("SAMPLE")));
}

TEST_F(ProjectLoadsTest, AnAbortedWorkspaceLoadStopsAtOnceWithCode10) {
  CZarvLoadWorkspace load;
  load.m_workspacePath = WriteWorkspace(List({Names({CQuvProperty(CString(), CString("SAMPLE")),
                                                     CQuvProperty(CString(), CString("WRITTEN"))})}));
  // The abort falls into the first project, SAMPLE, so WRITTEN is still waiting when the job
  // stops.
  listener.onEvent = [&](CQuvTool* tool, const std::string& what) {
    if (what == "inline start" && tool->GetClassNameA() == "CZarvBibFileImport") load.Abort();
  };
  CQuvError error = RunOnThread(load, listener);
  EXPECT_EQ(error.GetErrorCode(), QUV_ABORTED);
  // An abort is not treated as a project that failed: no box comes up and the job does not go on
  // to the next name.
  EXPECT_TRUE(boxes.Messages().empty());
  EXPECT_FALSE(Exists(ProjectKey("WRITTEN")));
  // The workspace object reads unmodified even when its load was cut short.
  EXPECT_EQ(Modified(g_cWorkspaceKey), "0");
}

}  // namespace
