// The window of a configuration program: the form's visible pages as tabs above OK and Cancel.
#pragma once

#include <map>

#include <QDialog>

#include "cfg/CfgBase.h"
#include "plat/gui/app.h"
#include "pw/KvIni.h"

class QTabWidget;

namespace cfg {

class TConfigWindow : public QDialog {
 public:
  // Builds the pages as widgets and runs the form's FormCreate; the window is centred on the screen.
  explicit TConfigWindow(TConfigForm& Form, QWidget* Parent = nullptr);
  ~TConfigWindow() override;
  // False when FormCreate ended the program.
  bool Opened() const { return FOpened; }
  QTabWidget* Tabs() const { return FTabs; }
  // The tab widget of a page (null for a hidden page).
  QWidget* Surface(const TConfigPage& P) const;

 protected:
  // Escape and the close box are Cancel; Enter is OK, with its checks.
  void reject() override;
  void accept() override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  TConfigForm& FForm;
  QTabWidget* FTabs = nullptr;
  std::map<const TConfigPage*, QWidget*> FSurfaces;
  bool FOpened = false;
};

// The program block of a configuration program: the application, the form and its window, the
// message loop. The exit code.
template <class TForm>
int RunConfigProgram(int argc, char** argv) {
  pw::SetSettingsBuild(pw::TSettingsBuild::Configuration);
  plat::gui::Application app(argc, argv);
  TForm form;
  TConfigWindow window(form);
  if (!window.Opened()) return 1;
  window.show();
  return app.exec();
}

}  // namespace cfg
