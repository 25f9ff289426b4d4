// Import, write, import: each file the writers write, read back by the tool that reads it, gives
// the same objects. The projects are loaded from a copy of the sample tree after the kit's own
// import, and the batch files are run by the command interpreter as the loaders run them.
#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "ZarvToolsInternal.h"
#include "loaders_test_support.h"
#include "plat/gui/dialog.h"
#include "plat/gui/fakes.h"
#include "quvutil/QuvUserInterface.h"
#include "zarvtools/ZarvDependencyCheck.h"
#include "zarvtools/ZarvLoaders.h"
#include "zarvtools/ZarvTools.h"
#include "zarvtools/ZarvWriters.h"

namespace {

namespace fs = std::filesystem;

const fs::path kGolden = pwtest::sourceDir() / "workbench" / "tools" / "tests" / "golden";

class RoundTripTest : public SampleTreeTest {
 protected:
  // The kit, then the projects, into a fresh database.
  void LoadTree(const std::vector<const char*>& projects) {
    OpenDatabase();
    CZarvEtkImport etk;
    etk.SetMakefilePauses(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    etk.Create(&listener);
    CQuvError error = etk.ImportEtk();
    ASSERT_FALSE(error.IsError()) << Message(error);
    for (const char* project : projects) {
      CZarvLoadProject load;
      load.Create(&listener);
      error = load.LoadProject(root, project);
      ASSERT_FALSE(error.IsError()) << project << ": " << Message(error);
    }
  }
  CQuvProperty Project(const char* name) { return CQuvObjectReference(Key(g_cCZarvProject, g_cProjectName, name)).GetObjectKey(); }
  CQuvProperty Child(const CQuvProperty& key, const CString& className) {
    CQuvProperty child;
    EXPECT_FALSE(ZarvGetChildObject(key, g_cContainsRelationshipKey, className, child).IsError()) << className;
    return child;
  }
  // A project's selection: "MODULES a b ..." and "COMPONENTS c d ...", in list order.
  std::vector<std::string> Selection(const char* project) {
    const CQuvProperty cesysgen = Child(Project(project), g_cCZarvCesysgenbatFile);
    std::vector<std::string> out;
    for (const auto& [list, className] : {std::pair{g_cCZarvCeModules.str(), g_cCZarvCeModule.str()},
                                          std::pair{g_cCZarvCeComponents.str(), g_cCZarvCeComponent.str()}}) {
      CQuvProperty items;
      ZarvGetChildObjects(Child(cesysgen, list), g_cReferencesRelationshipKey, className, items);
      std::string line = list;
      for (unsigned i = 0; i < items.GetCount(); ++i) line += " " + Properties(items.GetProperty(i)).GetString(g_cName);
      out.push_back(line);
    }
    return out;
  }
  // A project's variables: "NAME=VALUE" in list order.
  std::vector<std::string> Variables(const char* project) {
    std::vector<std::string> out;
    CQuvProperty children = Children(Child(Project(project), g_cCZarvProjectbatFile));
    for (unsigned i = 0; i < children.GetCount(); ++i) {
      const CQuvProperty p = Properties(children.GetProperty(i));
      out.push_back(p.GetString(g_cName) + "=" + p.GetString(g_cValue));
    }
    return out;
  }
  std::string Read(const fs::path& file) { return pwtest::readFile(file); }

};

TEST_F(RoundTripTest, CesysgenbatWrittenRunsBackToTheSameSelection) {
  LoadTree({"SAMPLE"});
  const std::vector<std::string> before = Selection("SAMPLE");
  CQuvProperty file = Child(Project("SAMPLE"), g_cCZarvCesysgenbatFile);
  const CString path = Properties(file).GetString(g_cPath);
  CQuvError error = CZarvPersistCesysgenbatFile().PersistCesysgenbatFile(file, path);
  ASSERT_FALSE(error.IsError()) << Message(error);
  EXPECT_EQ(Read(OnDisk("PUBLIC/SAMPLE/OAK/MISC/CESYSGEN.BAT")), Read(kGolden / "SAMPLE-CESYSGEN.BAT"));

  LoadTree({"SAMPLE"});
  EXPECT_EQ(Selection("SAMPLE"), before);
  EXPECT_EQ(Properties(Child(Project("SAMPLE"), g_cCZarvCesysgenbatFile)).GetInt32(g_cFileWasWrittenByZwForCe), 1);
}

TEST_F(RoundTripTest, TheProjectBatchFileWrittenSetsTheSameVariables) {
  // An addition to PATH, which WINCE.BAT has set before the batch file runs.
  {
    std::ofstream out(OnDisk("PUBLIC/SAMPLE/SAMPLE.BAT"), std::ios::binary | std::ios::app);
    out << "set PATH=C:\\SAMPLE\\TOOLS;%PATH%\r\n";
  }
  LoadTree({"SAMPLE"});
  // A value the shell would read otherwise comes back as it was.
  CQuvObjectReference variable;
  ASSERT_FALSE(variable
                   .Create(List({CQuvProperty(g_cClassName, g_cCZarvEnvironmentVar.str()),
                                 CQuvProperty(g_cProjectName, CString("SAMPLE")), CQuvProperty(g_cName, CString("SAMPLE_SPECIAL")),
                                 CQuvProperty(g_cValue, CString("100% \"a&b\" & c|d<e>f^g"))}),
                           true, false)
                   .IsError());
  CQuvProperty file = Child(Project("SAMPLE"), g_cCZarvProjectbatFile);
  ASSERT_FALSE(variable.AddParent(file, g_cContainsRelationshipKey).IsError());
  const std::vector<std::string> before = Variables("SAMPLE");
  const CString path = Properties(file).GetString(g_cPath);
  CQuvError error = CZarvSaveProjectbatFile().SaveProjectbatFile(file, path);
  ASSERT_FALSE(error.IsError()) << Message(error);

  // The file sets what the batch file changed, once; none of the environment it was read in.
  const std::string written = Read(OnDisk("PUBLIC/SAMPLE/SAMPLE.BAT"));
  EXPECT_NE(written.find("\r\nset PATH=C:\\SAMPLE\\TOOLS;%PATH%\r\n"), std::string::npos) << written;
  EXPECT_EQ(written.find("OAK\\MISC"), std::string::npos) << written;
  EXPECT_EQ(written.find(std::getenv("PATH")), std::string::npos) << written;

  LoadTree({"SAMPLE"});
  EXPECT_EQ(Variables("SAMPLE"), before);
  EXPECT_NE(std::find(before.begin(), before.end(), "PATH=C:\\SAMPLE\\TOOLS;%PATH%"), before.end());
  EXPECT_EQ(Properties(Child(Project("SAMPLE"), g_cCZarvProjectbatFile)).GetInt32(g_cFileWasWrittenByZwForCe), 1);
}

TEST_F(RoundTripTest, ProjectAndWorkspaceFilesWrittenLoadTheSameObjects) {
  LoadTree({"SAMPLE", "WRITTEN"});
  const std::string zvp = Read(OnDisk("PUBLIC/SAMPLE/SAMPLE.zvp"));
  CQuvProperty sample = Project("SAMPLE");
  const CQuvProperty before = Properties(sample);
  CQuvError error = CZarvPersistProject().PersistProject(sample, before.GetString(g_cPath));
  ASSERT_FALSE(error.IsError()) << Message(error);
  EXPECT_EQ(Read(OnDisk("PUBLIC/SAMPLE/SAMPLE.zvp")), zvp);

  CQuvProperty written = Project("WRITTEN");
  ASSERT_FALSE(ZarvSetActiveProject(written, false).IsError());
  CQuvProperty workspace = g_cWorkspaceKey;
  const CString zvw = plat::fs::toWindows((tmp / "demo.zvw").string());
  ASSERT_FALSE(CZarvPersistWorkspace().PersistWorkspace(workspace, zvw).IsError());

  OpenDatabase();
  CZarvLoadWorkspace load;
  load.Create(&listener);
  error = load.ProcessFile(zvw);
  ASSERT_FALSE(error.IsError()) << Message(error);
  std::vector<std::string> projects;
  CQuvProperty children = Children(g_cWorkspaceKey);
  for (unsigned i = 0; i < children.GetCount(); ++i) projects.push_back(Properties(children.GetProperty(i)).GetString(g_cProjectName));
  EXPECT_EQ(projects, (std::vector<std::string>{"SAMPLE", "WRITTEN"}));
  CQuvProperty active;
  ASSERT_FALSE(ZarvGetActiveProject(active).IsError());
  EXPECT_EQ(Properties(active).GetString(g_cProjectName), "WRITTEN");
  // The project as the file gave it: its stored properties and what the load adds.
  CQuvProperty after = Properties(Project("SAMPLE"));
  for (const char* name : {"Build Number", "CPU", "CPU Type", "Description", "Platform", "Path", "Project Name"})
    EXPECT_TRUE(CQuvProperty(*before.GetPropertyPointer(name)) == CQuvProperty(*after.GetPropertyPointer(name))) << name;
}

TEST_F(RoundTripTest, TheProjectsBibAndRegWrittenImportTheSameEntries) {
  LoadTree({"SAMPLE"});
  for (const char* className : {g_cCZarvBibFile.c_str(), g_cCZarvRegFile.c_str()}) {
    SCOPED_TRACE(className);
    CQuvProperty file = Child(Project("SAMPLE"), className);
    const std::vector<std::string> before = FileContents(file);
    const CString path = Properties(file).GetString(g_cPath);
    // The user says Yes to the question; the tree's own boxes come back afterwards.
    CQuvNoUserInterface yes(false, IDYES);
    QuvSetUserInterface(&yes);
    CQuvError error = std::string(className) == g_cCZarvBibFile.str()
                          ? CZarvPersistBibFile().PersistBibFile(file, path)
                          : CZarvPersistRegFile().PersistRegFile(file, path);
    QuvSetUserInterface(&boxes);
    ASSERT_FALSE(error.IsError()) << Message(error);
    // The file held conditions the writer drops: the user was asked.
    ASSERT_EQ(yes.Messages().size(), 1u);
    EXPECT_NE(yes.Messages()[0].text.find("conditional blocks"), std::string::npos);
    LoadTree({"SAMPLE"});
    EXPECT_EQ(FileContents(Child(Project("SAMPLE"), className)), before);
  }
}

TEST_F(RoundTripTest, TheDependencyCheckOnTheKitsImport) {
  // Kiosk has no project file: its properties are given as a user would (platform Odo).
  plat::gui::ScriptedDialogs dialogs;
  dialogs.next([](plat::gui::Dialog& d) {
    d.choose(1007, 1);
    d.click(IDOK);
  });
  LoadTree({"SAMPLE", "Kiosk"});
  CZarvCheckProjectDependencies check;
  CQuvProperty sample = Project("SAMPLE"), kiosk = Project("Kiosk");
  // SAMPLE has what it needs.
  ASSERT_FALSE(check.CheckProjectDependencies(sample).IsError());
  EXPECT_EQ(DependencyEntries(check.m_needList), (std::vector<std::string>{}));
  EXPECT_EQ(DependencyEntries(check.m_incompatibleList), (std::vector<std::string>{}));
  // Kiosk's task bar needs the window manager, which needs its memory component, and both its
  // message queue and the window manager live in COMMON.BIB's block of the internet module.
  ASSERT_FALSE(check.CheckProjectDependencies(kiosk).IsError());
  EXPECT_EQ(DependencyEntries(check.m_needList),
            (std::vector<std::string>{"CE Com. 'LMEM' <- CE Com. 'WMBASE'", "CE Com. 'WMBASE' <- CE Com. 'TASKBAR'",
                                      "CE Mod. 'WININET' <- CE Com. 'MSGQUE', CE Com. 'WMBASE'"}));
  EXPECT_EQ(DependencyEntries(check.m_incompatibleList), (std::vector<std::string>{}));
}

}  // namespace
