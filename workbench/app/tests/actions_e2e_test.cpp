// The actions with the real tools on a copy of the sample build tree: a project loads, an entry of
// its .bib file changes, the save pass writes the file through its writer, and the build runs the
// tree's BLDDEMO through the command interpreter, once passing and once failing.
#include <filesystem>
#include <fstream>

#include "plat/fs/drives.h"
#include "plat/gui/fakes.h"
#include "plat/gui/propsheet.h"
#include "plat/fs/path.h"
#include "plat/program.h"
#include "quvstore/QuvClass.h"
#include "quvstore/QuvObjectReference.h"
#include "zarv10/ZarvActionTools.h"
#include "zarv10_test_support.h"
#include "zarvobjects/ZarvVocabulary.h"
#include "zarvtools/ZarvTools.h"

namespace {

class SaveUi : public ScriptedUi {
 public:
  CQuvError QuestionYesNoAll(const CString& question, const CString&) override {
    questions.push_back(question);
    return QUV_ANSWER_YES_ALL;
  }
  std::vector<CString> questions;
};

class ActionsEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path source = pwtest::sourceDir() / "workbench" / "sampletree";
    std::filesystem::copy(source / "WINCE", tmp / "WINCE", std::filesystem::copy_options::recursive);
    std::filesystem::copy(source / "program", tmp / "program", std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(tmp / "temp");
    pwtest::linkProgram(tmp / "program", "zarvcmd");
    previousProgram = plat::programFile();
    plat::setProgramFile((tmp / "program" / "Zarv10").string());
    // The interpreter runs in a process of its own, which knows no drive but Z:.
    plat::fs::setDrive('W', "");
    root = plat::fs::toWindows((tmp / "WINCE").string());
    setenv("PW_REGISTRY_USER", (tmp / "user.ini").c_str(), 1);
    setenv("TMPDIR", (tmp / "temp").c_str(), 1);
    unsetenv("_WINCEROOT");
    QuvSetUserInterface(&ui);
    app.SetActionTools(&tools);
    ASSERT_TRUE(app.InitInstance({}, [this] { return &frame; }));
    ui.shown.clear();
    setenv("_WINCEROOT", root.c_str(), 1);
  }
  void TearDown() override {
    app.AbortAllTools();
    WaitForTools();
    app.DetachMainWindow();
    QuvSetUserInterface(nullptr);
    plat::setProgramFile(previousProgram);
    unsetenv("_WINCEROOT");
    unsetenv("TMPDIR");
    unsetenv("PW_REGISTRY_USER");
  }
  bool WaitForTools() {
    return pwtest::waitUntil(
        [&] {
          frame.RunPosted();
          return app.RunningToolCount() == 0;
        },
        std::chrono::seconds(60));
  }
  CQuvProperty One(const CZarvName& className) {
    CQuvProperty criteria = List({CQuvProperty(g_cClassName, className.str())});
    CQuvProperty found;
    EXPECT_FALSE(app.Database().SelectObjects(criteria, found, false).IsError());
    EXPECT_EQ(found.GetCount(), 1u) << className;
    return found.GetProperty(0u);
  }
  static CQuvProperty Selected(const CQuvProperty& key) {
    CQuvProperty properties;
    CQuvObjectReference(key).GetProperties(properties);
    properties.SetName(g_cObjectProperties);
    CQuvProperty item = List({properties});
    return List({item});
  }
  static std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  pwtest::TempDir tmp{"zarvactionse2e"};
  std::string previousProgram;
  CString root;
  SaveUi ui;
  plat::gui::ScriptedDialogs dialogs;
  FakeMainWindow frame;
  CZarvActionTools tools;
  CZarvWorkbenchApp app;
};

TEST_F(ActionsEndToEndTest, ALoadedProjectIsEditedSavedThroughItsWriterAndBuilt) {
  std::unique_ptr<CQuvTool> load = tools.CreateLoadProject("SAMPLE", root);
  ASSERT_FALSE(app.StartTool(load).IsError());
  ASSERT_TRUE(WaitForTools());
  ASSERT_NE(frame.output.find("completed"), CString::npos) << frame.output;
  const CQuvProperty project = One(g_cCZarvProject);
  const CQuvProperty bib = One(g_cCZarvBibFile);

  // A new entry goes into the .bib file as the insert action makes it (its sheet answered OK).
  dialogs.nextSheet([](plat::gui::PropertySheet& sheet) { sheet.pressOK(); });
  ASSERT_FALSE(app.InsertObject(g_cCZarvBibFileFile, Selected(bib)).IsError());
  ASSERT_EQ(dialogs.captions().size(), 1u);
  // The workspace has no file yet: the save asks where it goes.
  plat::gui::ScriptedPrompts prompts;
  plat::gui::Prompts* previous = plat::gui::setPrompts(&prompts);
  prompts.chooseFile(std::vector<std::string>{root + "\\e2e.zvw"});
  const CQuvError saved = app.SaveModifiedFiles();
  plat::gui::setPrompts(previous);
  ASSERT_FALSE(saved.IsError()) << saved.GetErrorMsg() << (ui.shown.empty() ? std::string() : ui.shown.back().first);
  EXPECT_EQ(prompts.fileRequests().size(), 1u);
  EXPECT_NE(Read(tmp / "WINCE" / "e2e.zvw").find("SAMPLE"), std::string::npos);
  EXPECT_EQ(frame.title, root + "\\e2e.zvw");
  ASSERT_FALSE(ui.questions.empty());
  const std::string written = Read(tmp / "WINCE" / "PUBLIC" / "SAMPLE" / "OAK" / "FILES" / "PROJECT.BIB");
  EXPECT_NE(written.find("MyFile.ext"), std::string::npos) << written;
  EXPECT_NE(written.find("sample.exe"), std::string::npos) << written;
  CQuvProperty properties;
  CQuvObjectReference(bib).GetProperties(properties);
  EXPECT_EQ(properties.GetInt32(g_cModified), 0);

  // The build runs the tree's BLDDEMO; a failing build is reported as failed.
  for (const char* exitCode : {"0", "3"}) {
    setenv("BLDDEMO_EXITCODE", exitCode, 1);
    frame.output.clear();
    ASSERT_FALSE(app.BuildSelection(Selected(project)).IsError());
    ASSERT_TRUE(WaitForTools());
    const bool failed = std::string(exitCode) != "0";
    EXPECT_EQ(frame.output.find("reported the following error") != CString::npos, failed) << frame.output;
    EXPECT_EQ(frame.output.find("completed.") != CString::npos, !failed) << frame.output;
  }
  unsetenv("BLDDEMO_EXITCODE");
}

}  // namespace
