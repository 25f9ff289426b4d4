#include "plat/gui/fakes.h"

namespace plat::gui {

namespace {
// Removes and returns the oldest entry, or returns fallback if the queue is empty. It does not
// lock, so the caller must hold the mutex that guards the queue.
template <class T>
T take(std::deque<T>& queue, T fallback) {
  if (!queue.empty()) {
    fallback = std::move(queue.front());
    queue.pop_front();
  }
  return fallback;
}
}  // namespace

ScriptedPrompts::ScriptedPrompts(int defaultAnswer) : defaultAnswer_(defaultAnswer) {}

void ScriptedPrompts::answer(int id) {
  std::lock_guard lock(mutex_);
  answers_.push_back(id);
}
void ScriptedPrompts::chooseFile(std::optional<std::vector<std::string>> paths) {
  std::lock_guard lock(mutex_);
  files_.push_back(std::move(paths));
}
void ScriptedPrompts::chooseFolder(std::optional<std::string> path) {
  std::lock_guard lock(mutex_);
  folders_.push_back(std::move(path));
}
std::vector<MessageBoxRequest> ScriptedPrompts::boxes() const {
  std::lock_guard lock(mutex_);
  return boxes_;
}
std::vector<FileDialogRequest> ScriptedPrompts::fileRequests() const {
  std::lock_guard lock(mutex_);
  return fileRequests_;
}
std::vector<ScriptedPrompts::FolderRequest> ScriptedPrompts::folderRequests() const {
  std::lock_guard lock(mutex_);
  return folderRequests_;
}
std::vector<std::string> ScriptedPrompts::texts() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& b : boxes_) out.push_back(b.text);
  return out;
}

// The request is recorded even if no answer is queued. With IDNO queued once, the first box gets
// IDNO and the second defaultAnswer_.
int ScriptedPrompts::messageBox(const MessageBoxRequest& request) {
  std::lock_guard lock(mutex_);
  boxes_.push_back(request);
  return take(answers_, defaultAnswer_);
}

std::optional<std::vector<std::string>> ScriptedPrompts::fileDialog(const FileDialogRequest& request) {
  std::lock_guard lock(mutex_);
  fileRequests_.push_back(request);
  // An empty queue and a queued nullopt both come out as a cancel.
  return take(files_, std::optional<std::vector<std::string>>{});
}

std::optional<std::string> ScriptedPrompts::folderDialog(QWidget*, const std::string& title) {
  std::lock_guard lock(mutex_);
  folderRequests_.push_back({title});
  return take(folders_, std::optional<std::string>{});
}

bool ScriptedPrompts::fontDialog(QWidget*, LogFont&, unsigned) { return false; }

// ---- launcher ----------------------------------------------------------------------------------------

void ScriptedLauncher::fail(const std::string& reason) {
  std::lock_guard lock(mutex_);
  failures_.push_back(reason);
}
std::vector<LaunchRequest> ScriptedLauncher::started() const {
  std::lock_guard lock(mutex_);
  return started_;
}
std::vector<std::string> ScriptedLauncher::urls() const {
  std::lock_guard lock(mutex_);
  return urls_;
}
// Called with mutex_ already held; locking it again here would deadlock, as std::mutex is not
// recursive. start and openUrl share the queue, so one fail() hits whichever comes next. On
// success error is left as it was.
bool ScriptedLauncher::next(std::string& error) {
  if (failures_.empty()) return true;
  error = failures_.front();
  failures_.pop_front();
  return false;
}
bool ScriptedLauncher::start(const LaunchRequest& request, std::string& error) {
  std::lock_guard lock(mutex_);
  started_.push_back(request);
  return next(error);
}
bool ScriptedLauncher::openUrl(const std::string& url, std::string& error) {
  std::lock_guard lock(mutex_);
  urls_.push_back(url);
  return next(error);
}

// ---- clipboard ---------------------------------------------------------------------------------------

namespace {
// Only its address matters: it serves as an owner that differs from any the program passes to
// open.
const int kOtherOwner = 0;
}

void MemoryClipboard::holdOpen() {
  std::lock_guard lock(mutex_);
  open_ = true;
  owner_ = &kOtherOwner;
}
void MemoryClipboard::putPicture() {
  std::lock_guard lock(mutex_);
  text_.reset();
  picture_ = true;
}
std::optional<std::string> MemoryClipboard::content() const {
  std::lock_guard lock(mutex_);
  return text_;
}
bool MemoryClipboard::open(const void* owner) {
  std::lock_guard lock(mutex_);
  // The current owner may open it again, but opens are not counted: one close() ends them all.
  if (open_ && owner_ != owner) return false;
  open_ = true;
  owner_ = owner;
  return true;
}
bool MemoryClipboard::close() {
  std::lock_guard lock(mutex_);
  const bool was = open_;
  open_ = false;
  owner_ = nullptr;
  return was;
}
bool MemoryClipboard::empty() {
  std::lock_guard lock(mutex_);
  if (!open_) return false;
  text_.reset();
  picture_ = false;
  return true;
}
// Works without opening the clipboard, unlike text(), which gives nothing until it is open.
bool MemoryClipboard::hasText() {
  std::lock_guard lock(mutex_);
  return text_.has_value();
}
bool MemoryClipboard::setText(const std::string& text) {
  std::lock_guard lock(mutex_);
  if (!open_) return false;
  text_ = text;
  return true;
}
std::optional<std::string> MemoryClipboard::text() {
  std::lock_guard lock(mutex_);
  if (!open_) return std::nullopt;
  return text_;
}

// Runs a dialog or sheet in memory: its caption noted, then the next script of its kind unless it
// ended already.
template <class Window, class Caption>
int ScriptedDialogs::runNext(Window& window, std::vector<std::function<void(Window&)>>& scripts, Caption caption) {
  return window.runInMemory([&](Window& w) {
    captions_.push_back(caption(w));
    if (scripts.empty() || w.ended()) return;
    // Moved out and erased before the call, because a script may queue more or run another dialog.
    // That inner dialog then takes the following script, and the vector can change without
    // touching the one that is running.
    auto script = std::move(scripts.front());
    scripts.erase(scripts.begin());
    script(w);
  });
}

ScriptedDialogs::ScriptedDialogs() : previous_(setDialogDriver(this)) {}
// Puts back the driver found at construction, so nested instances must be destroyed in reverse
// order.
ScriptedDialogs::~ScriptedDialogs() { setDialogDriver(previous_); }

void ScriptedDialogs::next(std::function<void(Dialog&)> script) { scripts_.push_back(std::move(script)); }
void ScriptedDialogs::nextSheet(std::function<void(PropertySheet&)> script) {
  sheetScripts_.push_back(std::move(script));
}

int ScriptedDialogs::run(Dialog& dialog) {
  return runNext(dialog, scripts_, [](const Dialog& d) { return d.windowText(); });
}

int ScriptedDialogs::run(PropertySheet& sheet) {
  return runNext(sheet, sheetScripts_, [](const PropertySheet& s) { return s.title(); });
}

}  // namespace plat::gui
