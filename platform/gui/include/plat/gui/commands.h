// Commands: targets with command and update handlers, the router that walks the targets in the
// order the program gives, one QAction per command id for menus, tool bars and pop-ups, keyboard
// accelerators, and the list of recent files.
//
// How to use
// ----------
//   class MyView : public QWidget, public plat::gui::CommandTarget {
//     MyView() {
//       onCommand(ID_EDIT_COPY, [this] { copy(); });
//       onUpdate(ID_EDIT_COPY, [this](plat::gui::CmdUI& ui) { ui.enable(hasSelection()); });
//     }
//   };
//   plat::gui::CommandRouter router([&] { return std::vector<CommandTarget*>{view, doc, frame, app, mainFrame}; });
//   plat::gui::Commands commands(mainWindow, router);
//   menuBar->addMenu(commands.buildMenu(kEditMenu, menuBar));   // the menu's entries are updated as it opens
//   commands.addAccelerators(kAccelerators);                     // keys run commands through the router
//   commands.startIdleUpdates();                                  // the tool bar's states every 250 ms
//   commands.requestUpdate();                                     // after a change the program owns
//
// Executing a command (a menu entry, a button, a key, execute()) runs its update handler first and
// refuses a command that comes out disabled. A command without an update handler anywhere on the
// route is enabled exactly when some target has a handler for it. Menu texts are the system's own:
// "&Copy\tCtrl+C" shows the key on the right. Update handlers must not ask the user anything: they
// run whenever a menu opens and on the tool bar's timer (inUpdateHandler() tells them apart).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QKeySequence>

class QAction;
class QMenu;
class QToolBar;
class QWidget;
class QTimer;

namespace plat::gui {

using CommandId = unsigned;

// The state an update handler gives a command.
class CmdUI {
 public:
  explicit CmdUI(CommandId id) : id_(id) {}
  CommandId id() const { return id_; }
  void enable(bool on = true) { enabled_ = on; }
  void setCheck(int state = 1) { check_ = state; }
  void setText(const std::string& text) { text_ = text; }
  bool enabled() const { return enabled_; }
  int checked() const { return check_; }
  const std::optional<std::string>& text() const { return text_; }

 private:
  CommandId id_;
  bool enabled_ = true;
  int check_ = 0;
  std::optional<std::string> text_;
};

class CommandTarget {
 public:
  virtual ~CommandTarget() = default;
  void onCommand(CommandId id, std::function<void()> handler);
  void onCommandRange(CommandId first, CommandId last, std::function<void(CommandId)> handler);
  void onUpdate(CommandId id, std::function<void(CmdUI&)> handler);
  void onUpdateRange(CommandId first, CommandId last, std::function<void(CmdUI&)> handler);

  bool hasCommandHandler(CommandId id) const;
  // Runs the handler; false when the target has none.
  bool runCommand(CommandId id);
  bool runUpdate(CmdUI& ui);

 private:
  struct Range {
    CommandId first, last;
    std::function<void(CommandId)> command;
    std::function<void(CmdUI&)> update;
  };
  std::map<CommandId, std::function<void()>> commands_;
  std::map<CommandId, std::function<void(CmdUI&)>> updates_;
  std::vector<Range> ranges_;
};

class CommandRouter {
 public:
  // The targets in the order they are asked; null entries are skipped.
  using Route = std::function<std::vector<CommandTarget*>()>;
  explicit CommandRouter(Route route);

  // The command's state now.
  CmdUI query(CommandId id) const;
  // Update first; a disabled command is refused (false). Then the first target with a handler.
  bool execute(CommandId id);

 private:
  Route route_;
};

// True while an update handler runs on this thread.
bool inUpdateHandler();

struct MenuItem {
  MenuItem() = default;
  MenuItem(CommandId id, std::string text, std::vector<MenuItem> popup = {}, bool grayed = false)
      : id(id), text(std::move(text)), popup(std::move(popup)), grayed(grayed) {}
  // A pop-up menu of the given entries.
  static MenuItem menu(std::string text, std::vector<MenuItem> items) { return {0, std::move(text), std::move(items)}; }

  CommandId id = 0;  // 0 with an empty text and no pop-up: a separator
  std::string text;
  std::vector<MenuItem> popup;
  bool grayed = false;
  static MenuItem separator() { return {}; }
};
using MenuTemplate = std::vector<MenuItem>;

struct Accelerator {
  QKeySequence key;
  CommandId id;
};

struct ToolBarButton {
  CommandId id = 0;  // 0: a separator
  int image = -1;    // index into the tool bar's image list
};

class ImageList;

// The actions of one main window.
class Commands {
 public:
  Commands(QWidget* owner, CommandRouter& router);
  ~Commands();
  Commands(const Commands&) = delete;
  Commands& operator=(const Commands&) = delete;

  // The action of the command, made on first use; triggering it executes the command.
  QAction* action(CommandId id);
  // The string-table text of a command: the status-bar prompt, a line break, the tool tip.
  void setPrompt(CommandId id, const std::string& promptAndTip);
  std::string prompt(CommandId id) const;
  std::string toolTip(CommandId id) const;

  QMenu* buildMenu(const MenuItem& popup, QWidget* parent);
  QToolBar* buildToolBar(const std::vector<ToolBarButton>& buttons, const ImageList& images, QWidget* parent);
  void addAccelerators(const std::vector<Accelerator>& keys);
  bool execute(CommandId id) { return router_.execute(id); }

  // Brings the actions' states up to date now (all, or those given).
  void updateAll();
  void update(const std::vector<CommandId>& ids);
  // Brings them up to date once the current event is done (several requests make one update).
  void requestUpdate();
  void startIdleUpdates(int intervalMs = 250);
  void stopIdleUpdates();

  // Called with a command's prompt while the pointer is over its menu entry, "" when it leaves.
  std::function<void(const std::string&)> onPrompt;

 private:
  void apply(CommandId id, QAction* action);
  QWidget* owner_;
  CommandRouter& router_;
  std::map<CommandId, QAction*> actions_;
  std::map<CommandId, std::string> prompts_;
  std::unique_ptr<QTimer> idle_;
  bool updatePending_ = false;
};

// A list of recent files kept in the profile: File1 ... FileN under one section, the newest first.
class RecentFileList {
 public:
  RecentFileList(std::string section, std::string entryFormat = "File%d", int size = 4, int displayLength = 30,
                 int start = 0);
  // To the front; an entry naming the same file (ignoring case) moves instead.
  void add(const std::string& path);
  void remove(int index);
  int count() const { return static_cast<int>(entries_.size()); }
  int size() const { return size_; }
  const std::vector<std::string>& entries() const { return entries_; }

  // The name to show: relative to the current folder when the file lies in it, shortened to the
  // display length with "..." in place of middle folders.
  std::string displayName(int index, const std::string& currentDirectory) const;
  // "&<n> <name>", n = (start + index + 1) mod 10, '&' of the name doubled.
  std::string menuText(int index, const std::string& currentDirectory) const;
  std::string entryName(int index) const;  // "File1" ...

  // Reads and writes the section below a profile key (Profile::key()); see plat/gui/profile.h.
  void read(const class Profile& profile);
  void write(class Profile& profile) const;

 private:
  std::string section_, format_;
  int size_, displayLength_, start_;
  std::vector<std::string> entries_;
};

// A path shortened to at most length characters: the root, "...", and as many trailing names as
// fit; the file name alone (cut) when even that does not fit.
std::string abbreviatePath(const std::string& path, int length);

}  // namespace plat::gui
