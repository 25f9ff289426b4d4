/*
 * Carries command ids from menus, tool bars and keys to the handlers registered on command
 * targets, and keeps what the user sees in step with them. Commands holds one QAction per id,
 * shared by the menus and bars that show it; a trigger goes to the router, which asks the update
 * handlers whether the command is enabled and then offers it to the route's targets in order until
 * one takes it. A refresh of all actions is queued afterwards. The recent-file list at the end
 * keeps paths newest first, stores them in a profile and shortens them for display.
 */
#include "plat/gui/commands.h"

#include <cstdio>

#include <QAction>
#include <QMenu>
#include <QShortcut>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "plat/gui/draw.h"
#include "plat/gui/profile.h"
#include "plat/gui/text.h"
#include "plat/text.h"
#include "report.h"

namespace plat::gui {

// ---- targets and the router -------------------------------------------------------------------------

void CommandTarget::onCommand(CommandId id, std::function<void()> handler) { commands_[id] = std::move(handler); }
void CommandTarget::onUpdate(CommandId id, std::function<void(CmdUI&)> handler) { updates_[id] = std::move(handler); }
// Both ends belong to the range. Overlaps are not checked: the range registered first answers, and
// a handler for the single id goes before any range. The update half stays empty here, and
// runUpdate passes over such an entry.
void CommandTarget::onCommandRange(CommandId first, CommandId last, std::function<void(CommandId)> handler) {
  ranges_.push_back({first, last, std::move(handler), {}});
}
void CommandTarget::onUpdateRange(CommandId first, CommandId last, std::function<void(CmdUI&)> handler) {
  ranges_.push_back({first, last, {}, std::move(handler)});
}

// Must find the same handlers as runCommand, because query enables a command without an update
// handler on this answer alone.
bool CommandTarget::hasCommandHandler(CommandId id) const {
  if (commands_.count(id)) return true;
  for (const Range& r : ranges_)
    if (r.command && id >= r.first && id <= r.last) return true;
  return false;
}

bool CommandTarget::runCommand(CommandId id) {
  if (auto it = commands_.find(id); it != commands_.end()) {
    auto handler = it->second;  // a handler may replace itself
    handler();
    return true;
  }
  for (const Range& r : ranges_) {
    if (r.command && id >= r.first && id <= r.last) {
      // Copied because the handler may register another range: growing ranges_ can move its
      // entries and destroy the function while it runs. For the same reason the loop is left right
      // after the call.
      auto handler = r.command;
      handler(id);
      return true;
    }
  }
  return false;
}

namespace {
// A count and not a flag, since an update handler may query another command and so nest. The
// destructor of Updating lowers it again even when a handler throws.
thread_local int tUpdating = 0;
struct Updating {
  Updating() { ++tUpdating; }
  ~Updating() { --tUpdating; }
};

}  // namespace

bool inUpdateHandler() { return tUpdating > 0; }

// The first handler found ends the search, whether or not it changed ui, so an earlier target
// hides the update handlers of later ones.
bool CommandTarget::runUpdate(CmdUI& ui) {
  Updating scope;
  if (auto it = updates_.find(ui.id()); it != updates_.end()) {
    auto handler = it->second;
    handler(ui);
    return true;
  }
  for (const Range& r : ranges_) {
    if (r.update && ui.id() >= r.first && ui.id() <= r.last) {
      auto handler = r.update;
      handler(ui);
      return true;
    }
  }
  return false;
}

CommandRouter::CommandRouter(Route route) : route_(std::move(route)) {}

// Finds a command's current state. The first target with an update handler decides; if there is
// none, the command is enabled exactly when some target can run it, so an id nobody handles comes
// out disabled. When a handler throws, the exception is logged and ui is returned as the handler
// left it.
CmdUI CommandRouter::query(CommandId id) const {
  CmdUI ui(id);
  const std::vector<CommandTarget*> targets = route_();
  try {
    for (CommandTarget* t : targets)
      if (t && t->runUpdate(ui)) return ui;
  } catch (...) {
    detail::reportException("a command update handler");
    return ui;
  }
  bool handled = false;
  for (CommandTarget* t : targets) handled = handled || (t && t->hasCommandHandler(id));
  ui.enable(handled);
  return ui;
}

// Asks for the state anew, so a shortcut cannot run a command that its update handler disables,
// whatever the action last showed. False means disabled or not taken by any target.
bool CommandRouter::execute(CommandId id) {
  if (!query(id).enabled()) return false;
  try {
    for (CommandTarget* t : route_())
      if (t && t->runCommand(id)) return true;
  } catch (...) {
    detail::reportException("a command handler");
    // A handler that threw had already begun the command, so it counts as taken and no later
    // target is tried.
    return true;
  }
  return false;
}

// ---- actions -----------------------------------------------------------------------------------------

Commands::Commands(QWidget* owner, CommandRouter& router) : owner_(owner), router_(router) {}
Commands::~Commands() = default;

// Creates the action on first request and returns the same one from then on. The owner widget owns
// it. The connections capture this but end with owner_, so the Commands object has to stay alive
// as long as those signals can arrive.
QAction* Commands::action(CommandId id) {
  if (auto it = actions_.find(id); it != actions_.end()) return it->second;
  auto* a = new QAction(owner_);
  a->setObjectName(QStringLiteral("command%1").arg(id));
  QObject::connect(a, &QAction::triggered, owner_, [this, id] {
    router_.execute(id);
    requestUpdate();
  });
  QObject::connect(a, &QAction::hovered, owner_, [this, id] {
    if (onPrompt) onPrompt(prompt(id));
  });
  actions_[id] = a;
  const std::string tip = toolTip(id);
  if (!tip.empty()) a->setToolTip(toQt(tip));
  return a;
}

// The text holds the status-bar prompt, a line end and the tool tip: "Saves the file\nSave" gives
// the prompt "Saves the file" and the tip "Save". Without a line end the whole text is the prompt
// and the action's tool tip is left as it was.
void Commands::setPrompt(CommandId id, const std::string& promptAndTip) {
  prompts_[id] = promptAndTip;
  if (auto it = actions_.find(id); it != actions_.end()) {
    const std::string tip = toolTip(id);
    if (!tip.empty()) it->second->setToolTip(toQt(tip));
  }
}

std::string Commands::prompt(CommandId id) const {
  auto it = prompts_.find(id);
  if (it == prompts_.end()) return {};
  return it->second.substr(0, it->second.find('\n'));
}

std::string Commands::toolTip(CommandId id) const {
  auto it = prompts_.find(id);
  if (it == prompts_.end()) return {};
  const std::size_t nl = it->second.find('\n');
  return nl == std::string::npos ? std::string() : it->second.substr(nl + 1);
}

QMenu* Commands::buildMenu(const MenuItem& popup, QWidget* parent) {
  auto* menu = new QMenu(toQt(popup.text), parent);
  std::vector<CommandId> ids;
  std::vector<QString> texts;
  for (const MenuItem& item : popup.popup) {
    if (!item.popup.empty()) {
      menu->addMenu(buildMenu(item, menu));
    } else if (item.id == 0 && item.text.empty()) {
      menu->addSeparator();
    } else {
      QAction* a = action(item.id);
      // Only the first menu built sets the text here; later ones bring their own when they open.
      if (a->text().isEmpty()) a->setText(toQt(item.text));
      // Holds only until the next update of this action, when apply sets the enabled state from
      // the router.
      if (item.grayed) a->setEnabled(false);
      menu->addAction(a);
      ids.push_back(item.id);
      texts.push_back(toQt(item.text));
    }
  }
  // One action per command, whose text is that of the menu now opening: a command shows each
  // menu's own text (a pop-up's "Insert CE &Module..." where the main menu says "CE &Module..."),
  // and an update handler's text still has the last word.
  QObject::connect(menu, &QMenu::aboutToShow, menu, [this, ids, texts] {
    for (std::size_t i = 0; i < ids.size(); ++i)
      if (auto it = actions_.find(ids[i]); it != actions_.end() && it->second->text() != texts[i])
        it->second->setText(texts[i]);
    // Done at once, not through requestUpdate, so that the menu opens with current states.
    // Commands in a submenu are not in ids; they are refreshed when that submenu opens.
    update(ids);
  });
  QObject::connect(menu, &QMenu::aboutToHide, menu, [this] {
    if (onPrompt) onPrompt({});
  });
  return menu;
}

QToolBar* Commands::buildToolBar(const std::vector<ToolBarButton>& buttons, const ImageList& images, QWidget* parent) {
  auto* bar = new QToolBar(parent);
  bar->setObjectName(QStringLiteral("toolBar"));
  bar->setIconSize(QSize(images.imageWidth() > 0 ? images.imageWidth() : 16, images.imageHeight() > 0 ? images.imageHeight() : 16));
  for (const ToolBarButton& b : buttons) {
    if (b.id == 0) {
      bar->addSeparator();
      continue;
    }
    QAction* a = action(b.id);
    // The icon goes on the shared action, so menus with the same command get it too. An image
    // number outside the list leaves the action as it is.
    if (b.image >= 0 && b.image < images.count()) a->setIcon(QIcon(QPixmap::fromImage(images.image(b.image))));
    bar->addAction(a);
    if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a)))
      button->setObjectName(QStringLiteral("button%1").arg(b.id));
  }
  return bar;
}

void Commands::addAccelerators(const std::vector<Accelerator>& keys) {
  for (const Accelerator& k : keys) {
    auto* shortcut = new QShortcut(k.key, owner_);
    shortcut->setContext(Qt::WindowShortcut);
    const CommandId id = k.id;
    // A key runs the command through the router, whose update decides, not the action's state of
    // the last update.
    QObject::connect(shortcut, &QShortcut::activated, owner_, [this, id] {
      router_.execute(id);
      requestUpdate();
    });
  }
}

void Commands::apply(CommandId id, QAction* a) {
  const CmdUI ui = router_.query(id);
  a->setEnabled(ui.enabled());
  // An action becomes checkable the first time it is reported checked and stays so, which lets a
  // later update take the mark off. Qt flips the mark of a checkable action when it is clicked;
  // the update requested after the command puts the true state back.
  if (ui.checked() || a->isCheckable()) {
    a->setCheckable(true);
    a->setChecked(ui.checked() != 0);
  }
  if (ui.text()) a->setText(toQt(*ui.text()));
}

void Commands::updateAll() {
  // Cleared before the handlers run, so a request one of them makes queues a further update
  // instead of being lost.
  updatePending_ = false;
  for (auto& [id, a] : actions_) apply(id, a);
}

void Commands::update(const std::vector<CommandId>& ids) {
  for (CommandId id : ids)
    if (auto it = actions_.find(id); it != actions_.end()) apply(id, it->second);
}

// Many requests within one event lead to a single update, run when control is back in the event
// loop and the command's changes are done. If updateAll has run in the meantime, the flag is clear
// and the queued call does nothing.
void Commands::requestUpdate() {
  if (updatePending_) return;
  updatePending_ = true;
  QTimer::singleShot(0, owner_, [this] {
    if (updatePending_) updateAll();
  });
}

void Commands::startIdleUpdates(int intervalMs) {
  if (!idle_) {
    idle_ = std::make_unique<QTimer>();
    QObject::connect(idle_.get(), &QTimer::timeout, owner_, [this] { updateAll(); });
  }
  idle_->start(intervalMs);
}

void Commands::stopIdleUpdates() {
  if (idle_) idle_->stop();
}

// ---- recent files ------------------------------------------------------------------------------------

RecentFileList::RecentFileList(std::string section, std::string entryFormat, int size, int displayLength, int start)
    : section_(std::move(section)), format_(std::move(entryFormat)), size_(size), displayLength_(displayLength),
      start_(start) {}

// Puts the path first and drops an older entry that differs at most in case, so the newest
// spelling stays: adding "B" to a, b, c gives B, a, c. Beyond size_ the oldest entry falls off.
void RecentFileList::add(const std::string& path) {
  if (path.empty()) return;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (plat::equalsIgnoreCase(*it, path)) {
      entries_.erase(it);
      break;
    }
  }
  entries_.insert(entries_.begin(), path);
  if (static_cast<int>(entries_.size()) > size_) entries_.resize(static_cast<std::size_t>(size_));
}

void RecentFileList::remove(int index) {
  if (index >= 0 && index < count()) entries_.erase(entries_.begin() + index);
}

// Profile entries count from 1: with the format "File%d", index 0 is "File1". The format must take
// exactly one int, and a name longer than 63 characters is cut.
std::string RecentFileList::entryName(int index) const {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format_.c_str(), index + 1);
  return buffer;
}

// Keeps the root and as many trailing names as fit. "C:\work\projects\alpha\main.c" (29
// characters) at length 22: adding alpha makes 3 + 3 + 13 = 19, which fits; adding projects would
// make 28, so the result is "C:\...\alpha\main.c". A length of 0 or less turns shortening off.
std::string abbreviatePath(const std::string& path, int length) {
  if (length <= 0 || static_cast<int>(path.size()) <= length) return path;
  const std::size_t lastSep = path.find_last_of("\\/");
  const std::string file = lastSep == std::string::npos ? path : path.substr(lastSep + 1);
  if (static_cast<int>(file.size()) >= length) return file.substr(0, static_cast<std::size_t>(length));
  // The root: "C:\" or "\\machine\share\" or "/".
  std::size_t rootEnd = 0;
  if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) rootEnd = 3;
  else if (!path.empty() && (path[0] == '\\' || path[0] == '/')) rootEnd = 1;
  const std::string root = path.substr(0, rootEnd);
  const char sep = path.find('\\') != std::string::npos ? '\\' : '/';
  // Trailing names are taken while root + "..." + names fit.
  std::string tail = std::string(1, sep) + file;
  std::size_t end = lastSep;
  while (end != std::string::npos && end > rootEnd) {
    const std::size_t before = path.find_last_of("\\/", end - 1);
    if (before == std::string::npos || before < rootEnd) break;
    const std::string name = path.substr(before + 1, end - before - 1);
    const std::string longer = std::string(1, sep) + name + tail;
    if (static_cast<int>(root.size() + 3 + longer.size()) > length) break;
    tail = longer;
    end = before;
  }
  std::string out = root + "..." + tail;
  // Even root, dots and file name can be too long together: at length 12 the example above would
  // need 13, so just "main.c" is returned.
  if (static_cast<int>(out.size()) > length) return file;
  return out;
}

std::string RecentFileList::displayName(int index, const std::string& currentDirectory) const {
  if (index < 0 || index >= count()) return {};
  std::string name = entries_[static_cast<std::size_t>(index)];
  if (!currentDirectory.empty()) {
    std::string dir = currentDirectory;
    // The separator makes the comparison end at a whole folder name; otherwise "C:\work" would
    // also match "C:\workshop\a.c".
    if (dir.back() != '\\' && dir.back() != '/') dir += '\\';
    if (name.size() > dir.size() && plat::equalsIgnoreCase(name.substr(0, dir.size()), dir)) {
      const std::string rest = name.substr(dir.size());
      // Only a file directly in the current directory is shown by name alone; one in a subfolder
      // keeps its full path.
      if (rest.find_first_of("\\/") == std::string::npos) name = rest;
    }
  }
  return abbreviatePath(name, displayLength_);
}

// Doubles each '&' of the name so that the menu shows it instead of underlining the next letter.
// The mnemonic is the last digit of the position: with start_ 0, "R&D.txt" at index 0 becomes "&1
// R&&D.txt", and index 9 gets "&0".
std::string RecentFileList::menuText(int index, const std::string& currentDirectory) const {
  std::string shown;
  for (char c : displayName(index, currentDirectory)) {
    shown += c;
    if (c == '&') shown += '&';
  }
  return "&" + std::to_string((start_ + index + 1) % 10) + " " + shown;
}

// Empty or absent entries are skipped, so gaps in the profile close up and later files move
// forward.
void RecentFileList::read(const Profile& profile) {
  entries_.clear();
  for (int i = 0; i < size_; ++i) {
    const std::string v = profile.getString(section_, entryName(i));
    if (!v.empty()) entries_.push_back(v);
  }
}

// Names past the end of the list are removed from the profile; otherwise files dropped from a
// shortened list would come back at the next read.
void RecentFileList::write(Profile& profile) const {
  for (int i = 0; i < size_; ++i) {
    if (i < count()) profile.writeString(section_, entryName(i), entries_[static_cast<std::size_t>(i)]);
    else profile.removeEntry(section_, entryName(i));
  }
}

}  // namespace plat::gui
