// The whole program: the Qt application, the application object with the real tools, the main
// frame, and the clipboard's change signal.
#include "zarv10/ZarvProgram.h"

#include <QApplication>
#include <QClipboard>

#include "plat/gui/app.h"
#include "zarv10/ZarvWindows.h"

int ZarvMain(int argc, char** argv) {
  plat::gui::Application application(argc, argv, "ZW for CE");
  CZarvApp app;
  CZarvToolFactory tools;
  app.SetToolFactory(&tools);
  QObject::connect(QApplication::clipboard(), &QClipboard::dataChanged, [&app] { app.ClipboardChanged(); });
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::unique_ptr<CZarvMainFrame> frame;
  const bool started = app.InitInstance(ZarvParseCommandLine(arguments), [&]() -> IZarvMainWindow* {
    frame = std::make_unique<CZarvMainFrame>(app);
    return frame.get();
  });
  int code = 0;
  if (started) {
    // The program ends when the main window has closed (its close asked the application first).
    frame->setAttribute(Qt::WA_QuitOnClose, true);
    code = application.exec();
  }
  app.DetachMainWindow();
  frame.reset();
  app.ExitInstance();
  return started ? code : 1;
}
