// The seams through which program logic reaches the user and the desktop: message boxes and the
// common dialogs (Prompts), starting programs and opening web pages (Launcher), and the clipboard
// (Clipboard). Each has a Qt implementation, in force unless a program or test installs another,
// and a scripted fake in plat/gui/fakes.h (the test kit plat_gui_fakes), so that validation
// order, enabling rules and other logic run without a display.
//
// How to use
// ----------
//   int answer = plat::gui::prompts().messageBox({owner, "Delete it?", "", win::MB_YESNO | win::MB_ICONQUESTION});
//   if (answer == win::IDYES) ...
//
//   plat::gui::FileDialogRequest open;
//   open.filter = "All Files (*.*)|*.*|EXEs and DLLs (*.exe;*.dll)|*.exe;*.dll||";
//   open.initialFile = "C:\\WINCE\\RELEASE\\nk.exe";
//   if (auto chosen = plat::gui::prompts().fileDialog(open)) use((*chosen)[0]);
//
// Paths cross the seams in Windows form (through the drive table of plat/fs, Z: being /). Every
// call may come from any thread: the Qt implementations run the dialog on the GUI thread and make
// the caller wait (runOnUiThreadAndWait, so an abort in force on the caller rejects it).
// Dialogs of the system's own libraries with layouts of their own (a question with yes-to-all, a
// login) are Dialog classes (plat/gui/dialog.h) behind those libraries' own interfaces.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plat/gui/draw.h"

class QWidget;

namespace plat::gui {

struct MessageBoxRequest {
  QWidget* owner = nullptr;  // null: no owner
  std::string text;
  std::string title;   // empty: the application's title
  unsigned style = 0;  // MB_* buttons, icon and default button
};

struct FileDialogRequest {
  QWidget* owner = nullptr;
  bool save = false;        // a save dialog, else an open dialog
  std::string title;        // empty: "Open" or "Save As"
  std::string initialFile;  // Windows path or bare name; its folder is where the dialog starts
  std::string defaultExt;   // without the period; added to a typed name that has no extension
  // Pairs of description and patterns separated by '|', ending with "||":
  // "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||". Patterns are separated by ';'.
  std::string filter;
  unsigned flags = 0;  // OFN_*
  // The dialog of plat/gui/filedialog.h, which names folders and files with the drive letters
  // both ways; else the toolkit's own dialog of the POSIX file system.
  bool windowsForm = false;
};

// The filter of a FileDialogRequest as pairs of description and patterns.
std::vector<std::pair<std::string, std::vector<std::string>>> parseFileFilter(const std::string& filter);

class Prompts {
 public:
  virtual ~Prompts() = default;
  // A modal message box; the button pressed (IDOK ... IDNO), 0 when no box could be shown.
  virtual int messageBox(const MessageBoxRequest& request) = 0;
  // The chosen files (several only with OFN_ALLOWMULTISELECT), nothing when cancelled.
  virtual std::optional<std::vector<std::string>> fileDialog(const FileDialogRequest& request) = 0;
  // A folder of the file system, nothing when cancelled.
  virtual std::optional<std::string> folderDialog(QWidget* owner, const std::string& title) = 0;
  // The font dialog starting from font (with CF_INITTOLOGFONTSTRUCT); true on OK with the choice
  // in font.
  virtual bool fontDialog(QWidget* owner, LogFont& font, unsigned flags) = 0;
};

struct LaunchRequest {
  std::vector<std::string> argv;  // argv[0] is the program (a path or a name found on PATH)
  std::string directory;          // the child's current folder (POSIX form); empty: ours
  bool newConsole = false;        // in a terminal window of its own
  std::string consoleTitle;       // the terminal window's title
};

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Starts the program detached (never through a shell); false with the reason in error.
  virtual bool start(const LaunchRequest& request, std::string& error) = 0;
  // Opens a web page or document with the desktop's handler; false with the reason in error.
  virtual bool openUrl(const std::string& url, std::string& error) = 0;
};

// The clipboard as the Windows calls see it: one owner opens it at a time; while it is open the
// owner may empty it, put text on it and read its text. Plain text only.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // False when another owner has it open.
  virtual bool open(const void* owner) = 0;
  virtual bool close() = 0;
  virtual bool empty() = 0;
  // Whether the clipboard holds plain text (needs no open).
  virtual bool hasText() = 0;
  virtual bool setText(const std::string& text) = 0;
  virtual std::optional<std::string> text() = 0;
};

// The seams in force: what was installed, else the Qt implementation.
Prompts& prompts();
Launcher& launcher();
Clipboard& clipboard();

// Installs a seam (null: back to the Qt implementation); returns the one it replaces. Not owned.
Prompts* setPrompts(Prompts* prompts);
Launcher* setLauncher(Launcher* launcher);
Clipboard* setClipboard(Clipboard* clipboard);

// The Qt implementations themselves.
Prompts& qtPrompts();
Launcher& systemLauncher();
Clipboard& qtClipboard();

// The terminal program a new console runs in: PW_TERMINAL, else the first of x-terminal-emulator,
// xterm found on PATH; empty when there is none.
std::string terminalProgram();

}  // namespace plat::gui
