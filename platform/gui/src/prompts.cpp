/*
 * Provides the desktop services a program asks for: message, file, folder and font dialogs,
 * starting programs and the clipboard. Callers reach each service through prompts(), launcher() or
 * clipboard(), which give the replacement set by the matching setter or else the built-in Qt or
 * system version. The dialogs and the clipboard access run through onUi on the GUI thread and hand
 * results back through captured locals, so a call that did not run or threw leaves the "nothing
 * chosen" answer in place. Launching needs no GUI and reports its failures as text in an error
 * string.
 */
#include "plat/gui/prompts.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>

#include "plat/fs/path.h"
#include "plat/gui/app.h"
#include "plat/gui/filedialog.h"
#include "plat/gui/text.h"
#include "plat/gui/win.h"
#include "plat/process.h"

namespace plat::gui {

using namespace win;

// Splits at each bar and then pairs the pieces, label first, patterns second. "Text|*.txt;
// *.log|All|*.*||" gives Text with *.txt and *.log, and All with *.*.
std::vector<std::pair<std::string, std::vector<std::string>>> parseFileFilter(const std::string& filter) {
  std::vector<std::string> parts;
  std::string current;
  for (std::size_t i = 0; i < filter.size(); ++i) {
    if (filter[i] != '|') {
      current += filter[i];
      continue;
    }
    // The piece count must be even, so that only an empty label ends the list. In "A||B|*.b" the
    // second bar comes after one piece and leaves A with no patterns, and B is still read.
    if (current.empty() && !parts.empty() && parts.size() % 2 == 0) break;  // "||" ends it
    parts.push_back(current);
    current.clear();
  }
  // A filter without a closing bar still keeps its last piece.
  if (!current.empty()) parts.push_back(current);
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  // A last label that has no pattern piece after it is dropped.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::vector<std::string> patterns;
    std::string p;
    // The added semicolon flushes the last pattern through the same branch as the others.
    for (char c : parts[i + 1] + ";") {
      if (c == ';') {
        while (!p.empty() && p.front() == ' ') p.erase(p.begin());
        while (!p.empty() && p.back() == ' ') p.pop_back();
        if (!p.empty()) patterns.push_back(p);
        p.clear();
      } else {
        p += c;
      }
    }
    out.emplace_back(parts[i], patterns);
  }
  return out;
}

namespace {

// Calls fn on the GUI thread (the caller waits). NotRun when there is no GUI or the call was
// aborted; Failed (logged as where's) when fn threw.
template <class Fn>
UiCall onUi(std::string_view where, Fn&& fn) {
  if (!hasUi()) return UiCall::NotRun;
  return callOnUiThread(fn, where);
}

// A path that cannot be converted is used as it was given, so the dialog still gets a starting
// name.
std::string toPosixOrSame(const std::string& win) {
  if (win.empty()) return win;
  std::string posix;
  if (plat::fs::toPosix(win, posix) != plat::fs::kOk) return win;
  return posix;
}

// Lies outside the button ids, so show can tell a box that ended without an answer from any
// button.
constexpr int kRejected = -1000;

class QtPrompts final : public Prompts {
 public:
  // Returns the id of the chosen button, or 0 when there is no GUI or showing the box threw. A
  // call that was not run while the GUI is still there counts as Cancel.
  int messageBox(const MessageBoxRequest& r) override {
    if (!hasUi()) {
      // No box can be shown; the text still reaches whoever watches the program.
      const std::string title = r.title.empty() ? appName() : r.title;
      std::fprintf(stderr, "%s%s%s\n", title.c_str(), title.empty() ? "" : ": ", r.text.c_str());
      return 0;
    }
    int answer = 0;
    switch (onUi("a message box", [&] { answer = show(r); })) {
      case UiCall::Ran:
        return answer;
      case UiCall::Failed:
        return 0;
      case UiCall::NotRun:
        break;
    }
    return hasUi() ? IDCANCEL : 0;
  }

  // Gives nullopt alike for a cancelled dialog, a call that did not run and one that threw; a list
  // that is returned has at least one path.
  std::optional<std::vector<std::string>> fileDialog(const FileDialogRequest& r) override {
    std::optional<std::vector<std::string>> result;
    if (r.windowsForm) {
      onUi("a file dialog", [&] {
        WindowsFileDialog dialog(r);
        if (execModal(dialog, QDialog::Rejected) == QDialog::Accepted && !dialog.chosen().empty())
          result = dialog.chosen();
      });
      return result;
    }
    onUi("a file dialog", [&] {
      QFileDialog dialog(r.owner, toQt(r.title.empty() ? (r.save ? "Save As" : "Open") : r.title));
      dialog.setObjectName(QStringLiteral("fileDialog"));
      dialog.setOption(QFileDialog::DontUseNativeDialog);
      dialog.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
      if (r.save) {
        dialog.setFileMode(QFileDialog::AnyFile);
        // Qt asks before overwriting unless told not to, so the missing flag has to switch the
        // question off.
        if (!(r.flags & OFN_OVERWRITEPROMPT)) dialog.setOption(QFileDialog::DontConfirmOverwrite);
      } else {
        dialog.setFileMode((r.flags & OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
      }
      if (!r.defaultExt.empty()) dialog.setDefaultSuffix(toQt(r.defaultExt));
      QStringList filters;
      for (const auto& [label, patterns] : parseFileFilter(r.filter)) {
        QString text = toQt(label);
        const int open = text.lastIndexOf(QLatin1Char('('));
        // Qt reads the patterns from the parentheses at the end of a filter, so those in the label
        // are cut before the real ones are added: "Text files (*.txt)" becomes "Text files" and
        // then "Text files (*.txt)" built from the parsed patterns. A label that starts with its
        // only parenthesis is kept, as cutting would leave it empty.
        if (open > 0 && text.endsWith(QLatin1Char(')'))) text = text.left(open).trimmed();
        QStringList qt;
        // "*.*" is every name on Windows, also names without a period.
        for (const auto& p : patterns) qt << (p == "*.*" ? QStringLiteral("*") : toQt(p));
        filters << text + QStringLiteral(" (") + qt.join(QLatin1Char(' ')) + QStringLiteral(")");
      }
      if (!filters.isEmpty()) dialog.setNameFilters(filters);
      if (!r.initialFile.empty()) {
        const std::filesystem::path initial(toPosixOrSame(r.initialFile));
        // A folder that does not exist is passed over and the dialog keeps its own starting
        // folder, but the file name is still filled in.
        if (initial.has_parent_path() && std::filesystem::is_directory(initial.parent_path()))
          dialog.setDirectory(toQt(initial.parent_path().string()));
        if (initial.has_filename()) dialog.selectFile(toQt(initial.filename().string()));
      }
      if (execModal(dialog, QDialog::Rejected) != QDialog::Accepted) return;
      std::vector<std::string> chosen;
      // Callers work with Windows paths, so the conversion made for the initial file is reversed
      // here.
      for (const QString& f : dialog.selectedFiles()) chosen.push_back(plat::fs::toWindows(fromQt(f)));
      if (!chosen.empty()) result = chosen;
    });
    return result;
  }

  std::optional<std::string> folderDialog(QWidget* owner, const std::string& title) override {
    std::optional<std::string> result;
    onUi("a folder dialog", [&] {
      QFileDialog dialog(owner, toQt(title));
      dialog.setObjectName(QStringLiteral("folderDialog"));
      dialog.setOption(QFileDialog::DontUseNativeDialog);
      dialog.setOption(QFileDialog::ShowDirsOnly);
      dialog.setFileMode(QFileDialog::Directory);
      if (execModal(dialog, QDialog::Rejected) != QDialog::Accepted) return;
      const QStringList chosen = dialog.selectedFiles();
      if (!chosen.isEmpty()) result = plat::fs::toWindows(fromQt(chosen.front()));
    });
    return result;
  }

  // Writes to font only after the user accepts; on false the caller's value is unchanged.
  bool fontDialog(QWidget* owner, LogFont& font, unsigned flags) override {
    bool ok = false;
    onUi("a font dialog", [&] {
      QFontDialog dialog(owner);
      dialog.setObjectName(QStringLiteral("fontDialog"));
      dialog.setOption(QFontDialog::DontUseNativeDialog);
      // Without this flag the contents of font are not read, so the caller need not have filled it
      // in.
      if (flags & CF_INITTOLOGFONTSTRUCT) dialog.setCurrentFont(toQFont(font));
      if (execModal(dialog, QDialog::Rejected) != QDialog::Accepted) return;
      font = toLogFont(dialog.selectedFont());
      ok = true;
    });
    return ok;
  }

 private:
  // Must run on the GUI thread, which messageBox sees to through onUi. The style word is read in
  // three separate fields: icon, button set and default button.
  static int show(const MessageBoxRequest& r) {
    QMessageBox box(r.owner);
    box.setObjectName(QStringLiteral("messageBox"));
    box.setWindowTitle(toQt(r.title.empty() ? appName() : r.title));
    box.setText(toQt(r.text));
    // Keeps Qt from guessing that a text with angle brackets is rich text and showing it as
    // markup.
    box.setTextFormat(Qt::PlainText);
    switch (r.style & MB_ICONMASK) {
      case MB_ICONSTOP:
        box.setIcon(QMessageBox::Critical);
        break;
      case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
      case MB_ICONEXCLAMATION:
        box.setIcon(QMessageBox::Warning);
        break;
      case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
      default:
        break;
    }
    struct B {
      int id;
      const char* text;
      QMessageBox::ButtonRole role;
    };
    std::vector<B> buttons;
    switch (r.style & MB_TYPEMASK) {
      case MB_OKCANCEL:
        buttons = {{IDOK, "OK", QMessageBox::AcceptRole}, {IDCANCEL, "Cancel", QMessageBox::RejectRole}};
        break;
      case MB_ABORTRETRYIGNORE:
        buttons = {{IDABORT, "&Abort", QMessageBox::RejectRole},
                   {IDRETRY, "&Retry", QMessageBox::AcceptRole},
                   {IDIGNORE, "&Ignore", QMessageBox::AcceptRole}};
        break;
      case MB_YESNOCANCEL:
        buttons = {{IDYES, "&Yes", QMessageBox::YesRole},
                   {IDNO, "&No", QMessageBox::NoRole},
                   {IDCANCEL, "Cancel", QMessageBox::RejectRole}};
        break;
      case MB_YESNO:
        buttons = {{IDYES, "&Yes", QMessageBox::YesRole}, {IDNO, "&No", QMessageBox::NoRole}};
        break;
      case MB_RETRYCANCEL:
        buttons = {{IDRETRY, "&Retry", QMessageBox::AcceptRole}, {IDCANCEL, "Cancel", QMessageBox::RejectRole}};
        break;
      default:
        buttons = {{IDOK, "OK", QMessageBox::AcceptRole}};
        break;
    }
    std::map<QAbstractButton*, int> ids;
    std::vector<QPushButton*> made;
    for (const B& b : buttons) {
      QPushButton* button = box.addButton(QString::fromLatin1(b.text), b.role);
      button->setObjectName(QStringLiteral("id%1").arg(b.id));
      ids[button] = b.id;
      made.push_back(button);
    }
    // The field counts from 0 in steps of 0x100: MB_DEFBUTTON2 is 0x100 and gives index 1, the
    // second button. An index past the end, such as 3 in a Yes/No box, falls back to the first
    // button.
    const std::size_t def = ((r.style & MB_DEFMASK) >> 8);
    box.setDefaultButton(made[def < made.size() ? def : 0]);
    // Escape answers Cancel where there is one, OK in a box with OK alone, else nothing.
    for (const B& b : buttons) {
      if (b.id == IDCANCEL || (buttons.size() == 1 && b.id == IDOK)) {
        for (auto& [button, id] : ids)
          if (id == b.id) box.setEscapeButton(button);
      }
    }
    if (execModal(box, kRejected) == kRejected) return IDCANCEL;
    // For buttons added with a role, the result of a QMessageBox does not name the button, so the
    // answer is looked up from the button clicked.
    auto it = ids.find(box.clickedButton());
    return it == ids.end() ? IDCANCEL : it->second;
  }
};

// ---- launching ---------------------------------------------------------------------------------------

bool onPath(const std::string& name) {
  // As in a shell, a name with a slash is a path and is tested directly; only a bare name is
  // searched for.
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0;
  return plat::findOnPath(name).has_value();
}

// Starts argv in a session of its own and not as our child, so that it outlives us and leaves no
// zombie.
bool spawnDetached(const std::vector<std::string>& argv, const std::string& dir, std::string& error) {
  if (argv.empty() || argv[0].empty()) {
    error = "No program was named.";
    return false;
  }
  plat::ProcessOptions options;
  options.argv = argv;
  options.searchPath = true;
  options.directory = dir;
  options.detach = true;
  // The result is an errno value, with 0 for success, which is why strerror can explain it.
  if (int err = plat::startProcess(options); err != 0) {
    error = "Cannot start " + argv[0] + ": " + std::strerror(err) + ".";
    return false;
  }
  return true;
}

class SystemLauncher final : public Launcher {
 public:
  bool start(const LaunchRequest& r, std::string& error) override {
    // Without a new console the program is started directly; otherwise the terminal is started and
    // given the program as its command.
    if (!r.newConsole) return spawnDetached(r.argv, r.directory, error);
    const std::string terminal = terminalProgram();
    if (terminal.empty()) {
      error = "No terminal program was found to run a console in (set PW_TERMINAL).";
      return false;
    }
    std::vector<std::string> argv{terminal};
    if (!r.consoleTitle.empty()) argv.insert(argv.end(), {"-T", r.consoleTitle});
    // Has to come after the terminal's own options, because what follows it is the command to run.
    // A title "Log" and the program "job" with argument "x" give: terminal, -T, Log, -e, job, x.
    argv.push_back("-e");
    argv.insert(argv.end(), r.argv.begin(), r.argv.end());
    return spawnDetached(argv, r.directory, error);
  }

  bool openUrl(const std::string& url, std::string& error) override {
    // Checked beforehand so that the message can name the URL and the missing helper.
    if (!onPath("xdg-open")) {
      error = "No program was found to open " + url + " with (xdg-open is missing).";
      return false;
    }
    return spawnDetached({"xdg-open", url}, {}, error);
  }
};

// ---- clipboard ---------------------------------------------------------------------------------------

class QtClipboard final : public Clipboard {
 public:
  // The same owner may open again while it holds the clipboard; a different owner gets false until
  // close is called. There is no count, so one close ends several opens.
  bool open(const void* owner) override {
    std::lock_guard lock(mutex_);
    if (open_ && owner_ != owner) return false;
    open_ = true;
    owner_ = owner;
    return true;
  }
  bool close() override {
    std::lock_guard lock(mutex_);
    const bool was = open_;
    open_ = false;
    owner_ = nullptr;
    return was;
  }
  // isOpen has let go of the mutex before the GUI call starts. Holding it while waiting could
  // deadlock with a GUI thread that is itself entering open or close.
  bool empty() override {
    if (!isOpen()) return false;
    return onUi("the clipboard", [] { QApplication::clipboard()->clear(); }) == UiCall::Ran;
  }
  // Unlike text, this needs no prior open.
  bool hasText() override {
    bool has = false;
    onUi("the clipboard", [&] {
      const QMimeData* data = QApplication::clipboard()->mimeData();
      has = data && data->hasText();
    });
    return has;
  }
  bool setText(const std::string& text) override {
    if (!isOpen()) return false;
    return onUi("the clipboard", [&] { QApplication::clipboard()->setText(toQt(text)); }) == UiCall::Ran;
  }
  std::optional<std::string> text() override {
    if (!isOpen()) return std::nullopt;
    std::optional<std::string> result;
    onUi("the clipboard", [&] {
      const QMimeData* data = QApplication::clipboard()->mimeData();
      if (data && data->hasText()) result = fromQt(data->text());
    });
    return result;
  }

 private:
  bool isOpen() {
    std::lock_guard lock(mutex_);
    return open_;
  }
  std::mutex mutex_;
  bool open_ = false;
  const void* owner_ = nullptr;
};

// Null stands for the built-in version. The pointers are not owned: nothing here deletes a
// replacement, so it must outlive its use.
std::atomic<Prompts*> gPrompts{nullptr};
std::atomic<Launcher*> gLauncher{nullptr};
std::atomic<Clipboard*> gClipboard{nullptr};

}  // namespace

// A nonempty PW_TERMINAL is taken as it is, without looking for the program. Otherwise the first
// name found wins, and an empty result means there is none.
std::string terminalProgram() {
  if (const char* t = std::getenv("PW_TERMINAL"); t && *t) return t;
  for (const char* name : {"x-terminal-emulator", "xterm"})
    if (onPath(name)) return name;
  return {};
}

// Created on first use and never deleted, so it stays usable while other static objects are being
// destroyed at exit.
Prompts& qtPrompts() {
  static auto* p = new QtPrompts;
  return *p;
}
Launcher& systemLauncher() {
  static auto* l = new SystemLauncher;
  return *l;
}
Clipboard& qtClipboard() {
  static auto* c = new QtClipboard;
  return *c;
}

Prompts& prompts() {
  Prompts* p = gPrompts.load();
  return p ? *p : qtPrompts();
}
Launcher& launcher() {
  Launcher* l = gLauncher.load();
  return l ? *l : systemLauncher();
}
Clipboard& clipboard() {
  Clipboard* c = gClipboard.load();
  return c ? *c : qtClipboard();
}

// Returns the previous replacement, or null if there was none, so that a caller can put it back
// later; passing null returns to the built-in version.
Prompts* setPrompts(Prompts* p) { return gPrompts.exchange(p); }
Launcher* setLauncher(Launcher* l) { return gLauncher.exchange(l); }
Clipboard* setClipboard(Clipboard* c) { return gClipboard.exchange(c); }

}  // namespace plat::gui
