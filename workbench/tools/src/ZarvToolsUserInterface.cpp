// The tools' way to the user; headless until the program installs its own.
#include "zarvtools/ZarvToolsUserInterface.h"

#include <atomic>

namespace {

// No user: every dialog is cancelled, the wait cursor has nothing to show on.
class CZarvNoToolsUserInterface : public IZarvToolsUserInterface {
 public:
  bool GetOpenFileNames(const CString&, DWORD, CStringList& paths) override {
    paths.clear();
    return false;
  }
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}
};

CZarvNoToolsUserInterface g_noUserInterface;
std::atomic<IZarvToolsUserInterface*> g_userInterface{nullptr};

}  // namespace

void ZarvSetToolsUserInterface(IZarvToolsUserInterface* ui) { g_userInterface.store(ui); }

IZarvToolsUserInterface& ZarvGetToolsUserInterface() {
  IZarvToolsUserInterface* ui = g_userInterface.load();
  return ui ? *ui : g_noUserInterface;
}
