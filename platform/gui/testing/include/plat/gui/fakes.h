// Scripted stand-ins for the seams of plat/gui/prompts.h and for the dialog driver of
// plat/gui/dialog.h, for tests of program logic without a display (test kit plat_gui_fakes, linked
// by tests only; plat_gui_testing brings it too). Each records what it was asked and answers from
// a script queued beforehand; none needs a QApplication, and the seams' stand-ins are thread-safe
// (tool threads ask too).
//
// How to use
// ----------
//   plat::gui::ScriptedPrompts prompts;
//   plat::gui::SeamScope scope(prompts);          // installed until the scope ends
//   prompts.answer(win::IDNO);                     // the next message box answers No
//   prompts.chooseFile({"C:\\X\\y.dll"});          // the next file dialog chooses a file
//   ... run the logic ...
//   EXPECT_EQ(prompts.boxes().at(0).text, "Insert $(_FLATRELEASEDIR) as the source directory?");
//
// A message box with nothing queued answers the fake's default answer (IDOK unless set; 0 stands
// for a box that cannot be shown); a dialog with nothing queued is cancelled.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "plat/gui/dialog.h"
#include "plat/gui/prompts.h"
#include "plat/gui/propsheet.h"

namespace plat::gui {

class ScriptedPrompts : public Prompts {
 public:
  struct FolderRequest {
    std::string title;
  };

  explicit ScriptedPrompts(int defaultAnswer = 1);

  // Queues the answer of the next message box (IDYES, IDNO, ... or 0).
  void answer(int id);
  // Queues the outcome of the next file or folder dialog; nothing is a cancel. A font dialog is
  // always cancelled.
  void chooseFile(std::optional<std::vector<std::string>> paths);
  void chooseFolder(std::optional<std::string> path);

  std::vector<MessageBoxRequest> boxes() const;
  std::vector<FileDialogRequest> fileRequests() const;
  std::vector<FolderRequest> folderRequests() const;
  // The texts of the message boxes shown so far, in order.
  std::vector<std::string> texts() const;

  int messageBox(const MessageBoxRequest& request) override;
  std::optional<std::vector<std::string>> fileDialog(const FileDialogRequest& request) override;
  std::optional<std::string> folderDialog(QWidget* owner, const std::string& title) override;
  bool fontDialog(QWidget* owner, LogFont& font, unsigned flags) override;

 private:
  mutable std::mutex mutex_;
  int defaultAnswer_;
  std::deque<int> answers_;
  std::deque<std::optional<std::vector<std::string>>> files_;
  std::deque<std::optional<std::string>> folders_;
  std::vector<MessageBoxRequest> boxes_;
  std::vector<FileDialogRequest> fileRequests_;
  std::vector<FolderRequest> folderRequests_;
};

class ScriptedLauncher : public Launcher {
 public:
  // Every start and open succeeds until fail() queues a failure with its reason.
  void fail(const std::string& reason);
  std::vector<LaunchRequest> started() const;
  std::vector<std::string> urls() const;

  bool start(const LaunchRequest& request, std::string& error) override;
  bool openUrl(const std::string& url, std::string& error) override;

 private:
  bool next(std::string& error);
  mutable std::mutex mutex_;
  std::deque<std::string> failures_;
  std::vector<LaunchRequest> started_;
  std::vector<std::string> urls_;
};

// A clipboard in memory with the open-by-one-owner rule. holdOpen() makes another owner keep it
// open; putPicture() leaves something on it that is not text.
class MemoryClipboard : public Clipboard {
 public:
  void holdOpen();
  void putPicture();
  std::optional<std::string> content() const;

  bool open(const void* owner) override;
  bool close() override;
  bool empty() override;
  bool hasText() override;
  bool setText(const std::string& text) override;
  std::optional<std::string> text() override;

 private:
  mutable std::mutex mutex_;
  bool open_ = false;
  const void* owner_ = nullptr;
  std::optional<std::string> text_;
  bool picture_ = false;
};

// The driver of tests without a display, installed for its lifetime: each dialog (or property
// sheet) that runs gets the next script of its kind, with its controls built in memory and
// initialised; a dialog without a script, or one that its script leaves open, ends with IDCANCEL.
class ScriptedDialogs : public DialogDriver {
 public:
  ScriptedDialogs();
  ~ScriptedDialogs() override;
  void next(std::function<void(Dialog&)> script);
  void nextSheet(std::function<void(PropertySheet&)> script);
  // The window texts of the dialogs and sheets that ran, in order.
  std::vector<std::string> captions() const { return captions_; }
  int run(Dialog& dialog) override;
  int run(PropertySheet& sheet) override;

 private:
  template <class Window, class Caption>
  int runNext(Window& window, std::vector<std::function<void(Window&)>>& scripts, Caption caption);
  DialogDriver* previous_;
  std::vector<std::function<void(Dialog&)>> scripts_;
  std::vector<std::function<void(PropertySheet&)>> sheetScripts_;
  std::vector<std::string> captions_;
};

// Installs a seam for the life of the scope and puts back the one it replaced.
class SeamScope {
 public:
  explicit SeamScope(Prompts& p) : undo_([old = setPrompts(&p)] { setPrompts(old); }) {}
  explicit SeamScope(Launcher& l) : undo_([old = setLauncher(&l)] { setLauncher(old); }) {}
  explicit SeamScope(Clipboard& c) : undo_([old = setClipboard(&c)] { setClipboard(old); }) {}
  ~SeamScope() { undo_(); }
  SeamScope(const SeamScope&) = delete;
  SeamScope& operator=(const SeamScope&) = delete;

 private:
  std::function<void()> undo_;
};

}  // namespace plat::gui
