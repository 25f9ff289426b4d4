// Import, write, import: each file the writers write, read back by the tool that reads it, gives
// the same objects. The projects are loaded from a copy of the sample tree after the kit's own
// import, and the batch files are run by the command interpreter as the loaders run them.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "ZarvToolsInternal.h"
#include "loaders_test_support.h"
#include "plat/gui/dialog.h"
#include "plat/gui/fakes.h"
#include "quvutil/QuvUserInterface.h"
#include "zarvtools/ZarvBuildTools.h"
#include "zarvtools/ZarvDependencyCheck.h"
#include "zarvtools/ZarvLoaders.h"
#include "zarvtools/ZarvTools.h"
#include "zarvtools/ZarvWriters.h"

namespace {

namespace fs = std::filesystem;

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
  // A variable of the batch file, as the user inserts one.
  void AddVariable(const CQuvProperty& file, const char* project, const char* name, const char* value) {
    CQuvObjectReference variable;
    ASSERT_FALSE(variable
                     .Create(List({CQuvProperty(g_cClassName, g_cCZarvEnvironmentVar.str()),
                                   CQuvProperty(g_cProjectName, CString(project)), CQuvProperty(g_cName, CString(name)),
                                   CQuvProperty(g_cValue, CString(value))}),
                             true, false)
                     .IsError());
    ASSERT_FALSE(variable.AddParent(file, g_cContainsRelationshipKey).IsError());
  }
  // Every object below the workspace over Contains, depth first, with its properties, and the
  // objects it refers to by their descriptions; what says whether the workbench wrote a file and
  // the modified flag left out.
  std::vector<std::string> Objects(const CQuvProperty& key, const std::string& indent = "") {
    std::vector<std::string> lines = {indent + key.GetString(g_cClassName)};
    const CQuvProperty properties = Properties(key);
    for (unsigned i = 0; i < properties.GetCount(); ++i) {
      const CQuvProperty* property = properties.GetPropertyPointer(i);
      const CString& name = property->GetName();
      if (name == g_cModified || name == g_cFileWasWrittenByZwForCe.str()) continue;
      // The relationships are walked instead.
      if (property->GetType() == QUV_PROPERTY_TYPE_PROPERTY_LIST &&
          (name == "Contains" || name == "Contained By" || name == "References" || name == "Referenced By"))
        continue;
      std::string xml = property->ToXml(0);
      for (std::size_t at; (at = xml.find_first_of("\r\n")) != std::string::npos;) xml[at] = ' ';
      lines.push_back(indent + "  " + xml);
    }
    const CQuvProperty referred = Children(key, g_cReferencesRelationshipKey);
    for (unsigned i = 0; i < referred.GetCount(); ++i) lines.push_back(indent + "  -> " + Describe(referred.GetProperty(i)));
    const CQuvProperty children = Children(key);
    for (unsigned i = 0; i < children.GetCount(); ++i) {
      const std::vector<std::string> below = Objects(children.GetProperty(i), indent + "  ");
      lines.insert(lines.end(), below.begin(), below.end());
    }
    return lines;
  }
  // What saving asked, the user answering answer; the tree's own boxes come back afterwards.
  std::vector<std::string> Asked(int answer, const std::function<CQuvError()>& save, CQuvError& error) {
    CQuvNoUserInterface ui(false, answer);
    QuvSetUserInterface(&ui);
    error = save();
    QuvSetUserInterface(&boxes);
    std::vector<std::string> texts;
    for (const auto& shown : ui.Messages()) texts.push_back(shown.text);
    return texts;
  }
};

TEST_F(RoundTripTest, CesysgenbatWrittenRunsBackToTheSameSelection) {
  LoadTree({"SAMPLE"});
  const std::vector<std::string> before = Selection("SAMPLE");
  CQuvProperty file = Child(Project("SAMPLE"), g_cCZarvCesysgenbatFile);
  const CString path = Properties(file).GetString(g_cPath);
  CQuvError error;
  const auto asked = Asked(IDYES, [&] { return CZarvPersistCesysgenbatFile().PersistCesysgenbatFile(file, path); }, error);
  ASSERT_FALSE(error.IsError()) << Message(error);
  EXPECT_EQ(asked.size(), 1u);  // the lines the workbench drops, named below
  EXPECT_EQ(Read(OnDisk("PUBLIC/SAMPLE/OAK/MISC/CESYSGEN.BAT")), Read(kGolden / "SAMPLE-CESYSGEN.BAT"));

  LoadTree({"SAMPLE"});
  EXPECT_EQ(Selection("SAMPLE"), before);
  EXPECT_EQ(Properties(Child(Project("SAMPLE"), g_cCZarvCesysgenbatFile)).GetInt32(g_cFileWasWrittenByZwForCe), 1);
}

TEST_F(RoundTripTest, TheSampleBuildsTheSameImageFromTheCesysgenBatTheWorkbenchWrote) {
  // The written file deals the GWES components into groups by their order in the list, not as
  // the kit's makefile groups them: what the build makes of it is what it makes of the file the
  // project came with.
  LoadTree({"SAMPLE"});
  CQuvProperty project = Project("SAMPLE");
  auto build = [&] {
    CZarvBuildProject tool;
    tool.m_projectList.AddProperty(project);
    EXPECT_FALSE(RunOnThread(tool, listener).IsError());
    listener.Take();
    std::vector<std::string> made;
    for (const char* file : {"PUBLIC/SAMPLE/RELEASE/NK.BIN", "PLATFORM/CEPC/CEPC.bif"}) made.push_back(Read(OnDisk(file)));
    // The modules, whatever their order.
    std::string modules = Read(OnDisk("PUBLIC/SAMPLE/sources.gen"));
    std::vector<std::string> words;
    for (std::size_t at = 0; (at = modules.find_first_not_of(" \r\n", at)) != std::string::npos;) {
      const std::size_t end = modules.find_first_of(" \r\n", at);
      words.push_back(modules.substr(at, end - at));
      at = end;
    }
    std::sort(words.begin(), words.end());
    for (const std::string& word : words) made.push_back(word);
    return made;
  };
  const std::vector<std::string> before = build();
  CQuvProperty file = Child(project, g_cCZarvCesysgenbatFile);
  CQuvError error;
  (void)Asked(IDYES, [&] { return CZarvPersistCesysgenbatFile().PersistCesysgenbatFile(file, Properties(file).GetString(g_cPath)); },
              error);
  ASSERT_FALSE(error.IsError()) << Message(error);
  ASSERT_NE(Read(OnDisk("PUBLIC/SAMPLE/OAK/MISC/CESYSGEN.BAT")).find("set GWE1_COMPONENTS=%GWE1_COMPONENTS% msgque"),
            std::string::npos);
  EXPECT_EQ(build(), before);
  EXPECT_EQ(before.size(), 8u) << "the image, the platform's file and six modules";
}

TEST_F(RoundTripTest, TheProjectBatchFileWrittenSetsTheSameVariables) {
  // An addition to PATH, which WINCE.BAT has set before the batch file runs.
  {
    std::ofstream out(OnDisk("PUBLIC/SAMPLE/SAMPLE.BAT"), std::ios::binary | std::ios::app);
    out << "set PATH=C:\\SAMPLE\\TOOLS;%PATH%\r\n";
  }
  LoadTree({"SAMPLE"});
  // A value the shell would read otherwise comes back as it was.
  CQuvProperty file = Child(Project("SAMPLE"), g_cCZarvProjectbatFile);
  AddVariable(file, "SAMPLE", "SAMPLE_SPECIAL", "100% \"a&b\" & c|d<e>f^g");
  const std::vector<std::string> before = Variables("SAMPLE");
  const CString path = Properties(file).GetString(g_cPath);
  CQuvError error;
  const auto asked = Asked(IDYES, [&] { return CZarvSaveProjectbatFile().SaveProjectbatFile(file, path); }, error);
  ASSERT_FALSE(error.IsError()) << Message(error);
  EXPECT_EQ(asked.size(), 1u);  // the lines the workbench drops, named below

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

TEST_F(RoundTripTest, ABatchFileIsReplacedOnlyWhenTheUserSaysYesToLosingTheLinesNamed) {
  LoadTree({"SAMPLE", "WRITTEN"});
  struct Case {
    const char* project;
    bool cesysgen;
    const char* file;
    std::vector<std::string> lost;  // named as they stand; none for a file the workbench wrote
  };
  const Case cases[] = {
      {"SAMPLE", false, "PUBLIC/SAMPLE/SAMPLE.BAT",
       {"rem The settings of the project SAMPLE, on top of those of WINCE.BAT.",
        "set _PROJECTNOTE=the build environment's own kind of name"}},
      {"SAMPLE", true, "PUBLIC/SAMPLE/OAK/MISC/CESYSGEN.BAT",
       {"rem The modules and components of the image of SAMPLE.",
        "if not defined SAMPLE_NO_SHELL set CE_MODULES=%CE_MODULES% shellmod",
        "if not defined SAMPLE_NO_SHELL set SHELLMOD_COMPONENTS=taskbar explorer",
        "if /i \"%_TGTPLAT%\"==\"CEPC\" set CE_MODULES=%CE_MODULES% wininet"}},
      {"WRITTEN", false, "PUBLIC/WRITTEN/WRITTEN.BAT", {}},
      {"WRITTEN", true, "PUBLIC/WRITTEN/OAK/MISC/CESYSGEN.BAT", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CQuvProperty file = Child(Project(c.project), c.cesysgen ? g_cCZarvCesysgenbatFile : g_cCZarvProjectbatFile);
    const CString path = Properties(file).GetString(g_cPath);
    auto save = [&] {
      return c.cesysgen ? CZarvPersistCesysgenbatFile().PersistCesysgenbatFile(file, path)
                        : CZarvSaveProjectbatFile().SaveProjectbatFile(file, path);
    };
    const std::string original = Read(OnDisk(c.file));
    CQuvError error;
    if (!c.lost.empty()) {
      std::string named;
      for (const std::string& line : c.lost) named += "\n    " + line;
      for (int answer : {IDNO, IDCANCEL}) {
        CQuvNoUserInterface ui(false, answer);
        QuvSetUserInterface(&ui);
        error = save();
        QuvSetUserInterface(&boxes);
        EXPECT_EQ(error.GetErrorCode(), QUV_CANCELLED);
        EXPECT_EQ(Message(error), "The file was not saved: \"" + path + "\".");
        ASSERT_EQ(ui.Messages().size(), 1u);
        EXPECT_EQ(ui.Messages()[0].text, "These lines of \"" + path + "\" are not written back by the workbench:" + named +
                                             "\n\nSaving the file drops them; the old file is kept as \"" + path +
                                             ".bak\". Save the file anyway?");
        // No is the default: a hasty Enter keeps the file.
        EXPECT_EQ(ui.Messages()[0].style, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
        EXPECT_EQ(Read(OnDisk(c.file)), original);
        EXPECT_FALSE(fs::exists(OnDisk(std::string(c.file) + ".bak")));
      }
      EXPECT_EQ(Asked(IDYES, save, error).size(), 1u);
      ASSERT_FALSE(error.IsError()) << Message(error);
      EXPECT_EQ(Read(OnDisk(std::string(c.file) + ".bak")), original);
    }
    // A file the workbench wrote is written as it is: nothing asked, before or after.
    EXPECT_EQ(Asked(IDNO, save, error), std::vector<std::string>{});
    ASSERT_FALSE(error.IsError()) << Message(error);
    EXPECT_NE(Read(OnDisk(c.file)).find("ZW-CE"), std::string::npos);
  }
}

TEST_F(RoundTripTest, EveryFileOfTheTreeSavedUnchangedLoadsTheSameObjects) {
  LoadTree({"SAMPLE", "WRITTEN"});
  // The projects, and the kit's image and registry files, which no project contains.
  auto everything = [this] {
    std::vector<std::string> lines = Objects(g_cWorkspaceKey);
    for (const CZarvName* className : {&g_cCZarvBibFile, &g_cCZarvRegFile}) {
      const CQuvProperty files = All(*className);
      for (unsigned i = 0; i < files.GetCount(); ++i) {
        const std::vector<std::string> file = Objects(files.GetProperty(i));
        lines.insert(lines.end(), file.begin(), file.end());
      }
    }
    return lines;
  };
  const std::vector<std::string> before = everything();
  // Each file object as a Save All writes it, the user saying Yes to every question.
  using Writer = std::function<CQuvError(CQuvProperty&, const CString&)>;
  const std::pair<const CZarvName*, Writer> writers[] = {
      {&g_cCZarvProject, [](CQuvProperty& k, const CString& p) { return CZarvPersistProject().PersistProject(k, p); }},
      {&g_cCZarvProjectbatFile,
       [](CQuvProperty& k, const CString& p) { return CZarvSaveProjectbatFile().SaveProjectbatFile(k, p); }},
      {&g_cCZarvCesysgenbatFile,
       [](CQuvProperty& k, const CString& p) { return CZarvPersistCesysgenbatFile().PersistCesysgenbatFile(k, p); }},
      {&g_cCZarvBibFile, [](CQuvProperty& k, const CString& p) { return CZarvPersistBibFile().PersistBibFile(k, p); }},
      {&g_cCZarvRegFile, [](CQuvProperty& k, const CString& p) { return CZarvPersistRegFile().PersistRegFile(k, p); }},
  };
  unsigned saved = 0;
  for (const auto& [className, write] : writers) {
    CQuvProperty files = All(*className);
    for (unsigned i = 0; i < files.GetCount(); ++i, ++saved) {
      CQuvProperty file = files.GetProperty(i);
      const CString path = Properties(file).GetString(g_cPath);
      SCOPED_TRACE(path);
      CQuvError error;
      (void)Asked(IDYES, [&] { return write(file, path); }, error);
      ASSERT_FALSE(error.IsError()) << Message(error);
    }
  }
  // SAMPLE's five files, WRITTEN's three, COMMON.BIB and COMMON.REG, and the two platforms' two.
  EXPECT_EQ(saved, 14u);
  LoadTree({"SAMPLE", "WRITTEN"});
  EXPECT_EQ(everything(), before);
}

TEST_F(RoundTripTest, NoSaveReplacesTheBatchFilesOfALoadThatStoppedUnasked) {
  MakeProjectOfAnUnknownPlatform();
  LoadTree({});
  CZarvLoadProject load;
  load.Create(&listener);
  CQuvError error = load.LoadProject(root, "BADPLAT");
  const std::string why = "The run of WINCE.BAT ended with the error level 1: " + NoPlatformOldboard();
  const CString batchPath = root + "\\PUBLIC\\BADPLAT\\BADPLAT.BAT";
  EXPECT_EQ(Message(error), "Failed to load: \"" + batchPath + "\". " + why);

  // The user adds a variable to the batch file and saves it.
  CQuvProperty batch = Child(Project("BADPLAT"), g_cCZarvProjectbatFile);
  AddVariable(batch, "BADPLAT", "NEWVAR", "new");
  const std::string original = Read(OnDisk("PUBLIC/BADPLAT/BADPLAT.BAT"));
  auto saveBatch = [&] { return CZarvSaveProjectbatFile().SaveProjectbatFile(batch, batchPath); };
  std::vector<std::string> asked = Asked(IDNO, saveBatch, error);
  EXPECT_EQ(error.GetErrorCode(), QUV_CANCELLED);
  EXPECT_EQ(asked, std::vector<std::string>{
                       "The workbench could not read the whole of \"" + batchPath + "\": " + why +
                       "\n\nThese lines of \"" + batchPath + "\" are not written back by the workbench:\n"
                       "    set IMGFLASH=1\n    set BADPLAT_OPTION=keep me\n\n"
                       "Saving the file drops them; the old file is kept as \"" + batchPath + ".bak\". Save the file anyway?"});
  EXPECT_EQ(Read(OnDisk("PUBLIC/BADPLAT/BADPLAT.BAT")), original);

  // The selection was never read: its file is asked about too, every line of it named.
  CQuvProperty cesysgen = Child(Project("BADPLAT"), g_cCZarvCesysgenbatFile);
  const CString cesysgenPath = Properties(cesysgen).GetString(g_cPath);
  const std::string cesysgenOriginal = Read(OnDisk("PUBLIC/BADPLAT/OAK/MISC/CESYSGEN.BAT"));
  auto saveCesysgen = [&] { return CZarvPersistCesysgenbatFile().PersistCesysgenbatFile(cesysgen, cesysgenPath); };
  asked = Asked(IDNO, saveCesysgen, error);
  EXPECT_EQ(error.GetErrorCode(), QUV_CANCELLED);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].rfind("The workbench could not read the whole of \"" + cesysgenPath +
                               "\": The project's load ended before this file was read.\n\n",
                           0),
            0u)
      << asked[0];
  EXPECT_NE(asked[0].find("\n    set CE_MODULES=nk coredll filesys gwes\n"), std::string::npos) << asked[0];
  EXPECT_EQ(Read(OnDisk("PUBLIC/BADPLAT/OAK/MISC/CESYSGEN.BAT")), cesysgenOriginal);

  // Yes writes what the workbench holds; the file is then its own, and the next save asks nothing.
  EXPECT_EQ(Asked(IDYES, saveBatch, error).size(), 1u);
  ASSERT_FALSE(error.IsError()) << Message(error);
  EXPECT_EQ(Read(OnDisk("PUBLIC/BADPLAT/BADPLAT.BAT.bak")), original);
  EXPECT_NE(Read(OnDisk("PUBLIC/BADPLAT/BADPLAT.BAT")).find("\r\nset NEWVAR=new\r\n"), std::string::npos);
  EXPECT_EQ(Properties(batch).GetString(g_cLoadIncomplete), "");
  EXPECT_EQ(Asked(IDNO, saveBatch, error), std::vector<std::string>{});
  EXPECT_FALSE(error.IsError()) << Message(error);
}

TEST_F(RoundTripTest, ACesysgenBatThatFailsLeavesItsFileObjectSayingWhy) {
  pwtest::writeFile(OnDisk("PUBLIC/SAMPLE/OAK/MISC/CESYSGEN.BAT"), "@echo off\r\necho broken 1>&2\r\nexit 5\r\n");
  LoadTree({});
  CZarvLoadProject load;
  load.Create(&listener);
  const CQuvError error = load.LoadProject(root, "SAMPLE");
  const std::string why = "Failed to execute CESYSGEN.BAT file \"" + root +
                          "\\PUBLIC\\SAMPLE\\OAK\\MISC\\CESYSGEN.BAT\". The run of WINCE.BAT and CESYSGEN.BAT "
                          "ended with the error level 5: broken.";
  EXPECT_EQ(Message(error), "Failed to load: \"" + root + "\\PUBLIC\\SAMPLE\\OAK\\MISC\\CESYSGEN.BAT\". The error was: " + why);
  EXPECT_EQ(Properties(Child(Project("SAMPLE"), g_cCZarvCesysgenbatFile)).GetString(g_cLoadIncomplete), why);
  // The batch file before it was read whole.
  EXPECT_EQ(Properties(Child(Project("SAMPLE"), g_cCZarvProjectbatFile)).GetString(g_cLoadIncomplete), "");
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
