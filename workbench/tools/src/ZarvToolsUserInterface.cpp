// The tools' way to the user: the GUI layer's open-file dialog and wait cursor unless the program
// installs its own. Without a display the dialog answers Cancel.
#include "zarvtools/ZarvToolsUserInterface.h"

#include <QApplication>
#include <atomic>

#include "plat/gui/app.h"
#include "plat/gui/prompts.h"

namespace {

class CZarvLayerToolsUserInterface : public IZarvToolsUserInterface {
 public:
  bool GetOpenFileNames(const CString& filter, DWORD flags, CStringList& paths) override {
    paths.clear();
    plat::gui::FileDialogRequest request;
    request.filter = filter;
    request.flags = flags;
    std::optional<std::vector<std::string>> chosen = plat::gui::prompts().fileDialog(request);
    if (!chosen) return false;
    paths.assign(chosen->begin(), chosen->end());
    return true;
  }
  // The cursor belongs to the GUI thread; a tool thread asks it there and does not wait.
  void BeginWaitCursor() override {
    plat::gui::runOnUiThread([] { QApplication::setOverrideCursor(Qt::WaitCursor); });
  }
  void EndWaitCursor() override {
    plat::gui::runOnUiThread([] { QApplication::restoreOverrideCursor(); });
  }
};

CZarvLayerToolsUserInterface g_layerUserInterface;
std::atomic<IZarvToolsUserInterface*> g_userInterface{nullptr};

}  // namespace

void ZarvSetToolsUserInterface(IZarvToolsUserInterface* ui) { g_userInterface.store(ui); }

IZarvToolsUserInterface& ZarvGetToolsUserInterface() {
  IZarvToolsUserInterface* ui = g_userInterface.load();
  return ui ? *ui : g_layerUserInterface;
}
