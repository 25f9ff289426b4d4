// The steps of a user's session with the workbench on a copy of the sample build tree, as the
// end-to-end tests take them: with the program's logic alone and with its windows offscreen. Each
// step acts through the command, sheet or dialog a person would use, answered by scripts.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "plat/fs/drives.h"
#include "plat/fs/path.h"
#include "plat/gui/dialog.h"
#include "plat/gui/fakes.h"
#include "plat/gui/propsheet.h"
#include "plat/program.h"
#include "pwtest/support.h"
#include "quvstore/QuvObjectReference.h"
#include "quvtest/properties.h"
#include "zarv10/ZarvActions.h"
#include "zarv10/ZarvCommandIds.h"
#include "zarv10_test_support.h"
#include "zarvobjects/ZarvVocabulary.h"

// A copy of the sample build tree and of the files beside the program in the folder, with the
// program file, the registry profile and the temporary folder pointed into it for its lifetime.
// The build tree's root is set by the test (the import at start-up needs it, other tests not).
class ZarvSampleTreeCopy {
 public:
  explicit ZarvSampleTreeCopy(const std::filesystem::path& dir) {
    const std::filesystem::path source = pwtest::sourceDir() / "workbench" / "sampletree";
    std::filesystem::copy(source / "WINCE", dir / "WINCE", std::filesystem::copy_options::recursive);
    std::filesystem::copy(source / "program", dir / "program", std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(dir / "temp");
    pwtest::linkProgram(dir / "program", "zarvcmd");
    m_previousProgram = plat::programFile();
    plat::setProgramFile((dir / "program" / "Zarv10").string());
    // The interpreter runs in a process of its own, which knows no drive but Z:.
    plat::fs::setDrive('W', "");
    root = plat::fs::toWindows((dir / "WINCE").string());
    setenv("PW_REGISTRY_USER", (dir / "user.ini").c_str(), 1);
    setenv("TMPDIR", (dir / "temp").c_str(), 1);
  }
  ~ZarvSampleTreeCopy() {
    plat::setProgramFile(m_previousProgram);
    unsetenv("_WINCEROOT");
    unsetenv("TMPDIR");
    unsetenv("PW_REGISTRY_USER");
  }
  ZarvSampleTreeCopy(const ZarvSampleTreeCopy&) = delete;
  ZarvSampleTreeCopy& operator=(const ZarvSampleTreeCopy&) = delete;

  CString root;  // the tree's root as the workbench names it

 private:
  std::string m_previousProgram;
};

class ZarvSessionSteps {
 public:
  // waitForTools: serves the program until no tool runs; false after its time-out.
  ZarvSessionSteps(CZarvWorkbenchApp& app, plat::gui::ScriptedDialogs& dialogs, std::function<bool()> waitForTools)
      : m_app(app), m_dialogs(dialogs), m_waitForTools(std::move(waitForTools)) {}

  // The one object of the class whose attribute holds the value.
  CQuvProperty Find(const CString& className, const CString& attribute, const CString& value) {
    CQuvProperty criteria = List({CQuvProperty(g_cClassName, className)});
    if (!attribute.empty()) criteria.AddProperty(CQuvProperty(attribute, value));
    CQuvProperty found;
    EXPECT_FALSE(m_app.Database().SelectObjects(criteria, found, false).IsError());
    EXPECT_EQ(found.GetCount(), 1u) << className << " " << attribute << "=" << value;
    return found.GetCount() ? found.GetProperty(0u) : CQuvProperty();
  }
  // The selection of a tree view holding the one object.
  static CQuvProperty Selected(const CQuvProperty& key) {
    CQuvProperty properties;
    CQuvObjectReference(key).GetProperties(properties);
    properties.SetName(g_cObjectProperties);
    CQuvProperty item = List({properties});
    return List({item});
  }
  CQuvProperty Project() { return Find(g_cCZarvProject.str(), g_cProjectName, "SAMPLE"); }

  // File > Open Workspace, the file chosen in its dialog.
  void OpenWorkspace(const CString& path) {
    plat::gui::ScriptedPrompts prompts;
    plat::gui::Prompts* previous = plat::gui::setPrompts(&prompts);
    prompts.chooseFile(std::vector<std::string>{path});
    const bool ran = m_app.Commands().RunCommand(ID_ZARV_OPEN_WORKSPACE);
    const bool done = m_waitForTools();
    plat::gui::setPrompts(previous);
    ASSERT_TRUE(ran);
    ASSERT_TRUE(done);
  }
  // Insert Project into Workspace, SAMPLE typed into its dialog.
  void InsertSample() {
    m_dialogs.next([](plat::gui::Dialog& d) {
      d.type(1001, "SAMPLE");
      d.click(IDOK);
    });
    ASSERT_TRUE(m_app.Commands().RunCommand(ID_ZARV_INSERT_PROJECT));
    ASSERT_TRUE(m_waitForTools());
  }
  // The .BIB entry of sample.exe: compressed from now on, and from a folder of its own.
  void EditSampleEntry() {
    m_dialogs.nextSheet([](plat::gui::PropertySheet& sheet) {
      plat::gui::PropertyPage* page = sheet.activePage();
      page->type(1002, "$(_FLATRELEASEDIR)\\bin\\sample.exe");
      page->click(1007);
      sheet.pressOK();
    });
    const CQuvProperty entry = Find(g_cCZarvBibFileFile.str(), "Target", "sample.exe");
    ASSERT_FALSE(m_app.ShowSelectionProperties(Selected(entry), false).IsError());
  }
  // The .REG value "Greeting" gets new data.
  void EditGreeting() {
    m_dialogs.nextSheet([](plat::gui::PropertySheet& sheet) {
      sheet.activePage()->type(1018, "\"Good morning\"");
      sheet.pressOK();
    });
    const CQuvProperty value = Find(g_cCZarvRegFileValue.str(), "Value Name", "Greeting");
    ASSERT_FALSE(m_app.ShowSelectionProperties(Selected(value), false).IsError());
  }
  // Insert CE Module on the project: the first module the dialog lists.
  void InsertFirstModule() {
    m_dialogs.next([this](plat::gui::Dialog& d) {
      for (int k = 0; k < d.controls().count(1018); ++k) listedModules.push_back(d.controls().itemText(1018, k));
      d.choose(1018, 0);
      d.click(IDOK);
    });
    ASSERT_FALSE(m_app.InsertObject(g_cCZarvCeModule.str(), Selected(Project())).IsError());
  }
  // Insert CE Component on the project: what its list offers, then Cancel.
  void ListComponents() {
    m_dialogs.next([this](plat::gui::Dialog& d) {
      for (int k = 0; k < d.controls().count(1019); ++k)
        listedComponents.push_back(d.controls().itemText(1019, k));
      d.click(IDCANCEL);
    });
    ASSERT_FALSE(m_app.InsertObject(g_cCZarvCeComponent.str(), Selected(Project())).IsError());
  }
  void CheckDependencies() {
    ASSERT_FALSE(m_app.CheckDependenciesSelection(Selected(Project())).IsError());
    ASSERT_TRUE(m_waitForTools());
  }
  // Builds the project; BLDDEMO ends with the exit code.
  void Build(const char* exitCode) {
    setenv("BLDDEMO_EXITCODE", exitCode, 1);
    const CQuvError started = m_app.BuildSelection(Selected(Project()));
    const bool done = m_waitForTools();
    unsetenv("BLDDEMO_EXITCODE");
    ASSERT_FALSE(started.IsError());
    ASSERT_TRUE(done);
  }
  // File > Save All.
  void SaveAll() { ASSERT_TRUE(m_app.Commands().RunCommand(ID_ZARV_SAVE_ALL)); }

  std::vector<std::string> listedModules, listedComponents;

 private:
  CZarvWorkbenchApp& m_app;
  plat::gui::ScriptedDialogs& m_dialogs;
  std::function<bool()> m_waitForTools;
};

// Message boxes answered from a queue, and the save question answered Yes to all.
class SaveAllUi : public ScriptedUi {
 public:
  CQuvError QuestionYesNoAll(const CString& question, const CString&) override {
    questions.push_back(question);
    return QUV_ANSWER_YES_ALL;
  }
  std::vector<CString> questions;
};
