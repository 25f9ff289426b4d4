// The whole workbench program on a build tree: the tree seen as drive W: and _WINCEROOT, the
// program file whose folder holds the data files the tools read, a private registry profile, and
// the application object of type App with the real tools.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "plat/fs/drives.h"
#include "plat/gui/testing.h"
#include "plat/program.h"
#include "zarv10/ZarvWindows.h"
#include "zarv10_test_support.h"
#include "zarvtools/ZarvTools.h"

template <class App>
class WorkbenchProgramTest : public ::testing::Test {
 protected:
  void Open(const std::filesystem::path& tree, const std::filesystem::path& program) {
    plat::gui::testkit::ensureApp();
    setenv("PW_REGISTRY_USER", (dir / "user.ini").c_str(), 1);
    plat::fs::setDrive('W', tree.string());
    setenv("_WINCEROOT", "W:\\", 1);
    QuvSetUserInterface(&ui);
    previousProgram = plat::programFile();
    plat::setProgramFile(program.string());
    app = std::make_unique<App>();
    app->SetToolFactory(&tools);
  }
  void TearDown() override {
    if (frame) {
      app->DetachMainWindow();
      frame.reset();
    }
    app.reset();
    plat::setProgramFile(previousProgram);
    QuvSetUserInterface(nullptr);
    unsetenv("_WINCEROOT");
    unsetenv("PW_REGISTRY_USER");
  }
  void Start() {
    ASSERT_TRUE(app->InitInstance({}, [this]() -> IZarvMainWindow* {
      frame = std::make_unique<CZarvMainFrame>(*app);
      return frame.get();
    }));
    frame->resize(1100, 760);
  }

  pwtest::TempDir dir{"zarv10gui"};
  std::string previousProgram;
  ScriptedUi ui;
  CZarvToolFactory tools;
  std::unique_ptr<App> app;
  std::unique_ptr<CZarvMainFrame> frame;
};
