// The whole program: the Qt application, the application object with the real tools, the main
// frame, and the clipboard's change signal.
#include "zarv10/ZarvProgram.h"

#include <QApplication>
#include <QClipboard>

#include "plat/fs/path.h"
#include "plat/gui/app.h"
#include "zarv10/ZarvActionTools.h"
#include "zarv10/ZarvDialogs.h"
#include "zarv10/ZarvInstance.h"
#include "zarv10/ZarvWindows.h"

namespace {

// A workspace named on the command line goes to the running workbench of this display and drive
// mapping when there is one and it takes it; otherwise this start runs its own window.
bool ForwardedToRunningInstance(const ZarvCommandLineInfo& commandLine) {
  if (commandLine.command != ZarvShellCommand::FileOpen) return false;
  plat::fs::WindowsPath full;
  const std::string path = plat::fs::parse(commandLine.fileName, full) == plat::fs::kOk ? full.text() : commandLine.fileName;
  return ZarvForwardToRunningInstance("[open(\"" + path + "\")]");
}

}  // namespace

int ZarvMain(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const ZarvCommandLineInfo commandLine = ZarvParseCommandLine(arguments);
  if (ForwardedToRunningInstance(commandLine)) return 0;
  plat::gui::Application application(argc, argv, "ZW for CE");
  // Every file dialog names files as the program does, with the drive letters.
  CZarvPrompts prompts;
  CZarvWorkbenchApp app;
  CZarvToolFactory tools;
  app.SetToolFactory(&tools);
  CZarvActionTools actionTools;
  app.SetActionTools(&actionTools);
  QObject::connect(QApplication::clipboard(), &QClipboard::dataChanged, [&app] { app.Selection().ClipboardChanged(); });
  std::unique_ptr<CZarvMainFrame> frame;
  const bool started = app.InitInstance(commandLine, [&]() -> IZarvMainWindow* {
    frame = std::make_unique<CZarvMainFrame>(app);
    return frame.get();
  });
  int code = 0;
  if (started) {
    CZarvInstanceServer channel([&app](const std::string& command) { app.OnDDECommand(command); },
                                ZarvInstanceFolder(),
                                [&app](const std::string& command) { return app.Workspaces().TakesDDECommand(command); });
    // The program ends when the main window has closed (its close asked the application first).
    frame->setAttribute(Qt::WA_QuitOnClose, true);
    code = application.exec();
  }
  app.DetachMainWindow();
  frame.reset();
  app.ExitInstance();
  return started ? code : 1;
}
