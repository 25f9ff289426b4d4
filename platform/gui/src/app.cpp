#include "plat/gui/app.h"

#include <clocale>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>
#include <QStyleFactory>
#include <QThread>
#include <QTimer>

#include "plat/gui/draw.h"
#include "plat/sync.h"
#include "report.h"

namespace plat::gui {

// ---- calls waiting for the GUI thread -------------------------------------------------------------

namespace {

enum class CallState { Queued, Running, Done };

struct Call {
  std::function<void()> fn;
  std::shared_ptr<UiAbort::State> abort;
  CallState state = CallState::Queued;  // guarded by gCalls.mutex
  bool ran = false;
  bool failed = false;
  std::string where;  // names the call in the log when fn throws
  Event done{true, false};
};

}  // namespace

struct UiAbort::State {
  std::mutex mutex;
  bool aborted = false;
  std::vector<std::weak_ptr<Call>> calls;           // calls made under this abort
  std::vector<std::pair<QPointer<QDialog>, int>> dialogs;  // modal dialogs open for them (GUI thread)
};

namespace {

struct Calls {
  std::mutex mutex;
  QObject* invoker = nullptr;  // lives on the GUI thread; null once the GUI has gone
  std::thread::id uiThread;
  std::unordered_set<std::shared_ptr<Call>> pending;
};

Calls& calls() {
  static auto* c = new Calls;  // outlives every thread
  return *c;
}

Application* gApplication = nullptr;

// The abort that the current thread's UI calls come under (UiAbortScope).
thread_local std::shared_ptr<UiAbort::State> tAbort;
// On the GUI thread: the abort of the call now running there (null for the GUI's own work).
thread_local std::shared_ptr<UiAbort::State> tRunningAbort;

// Ends a call that will not run: its waiter goes on with false.
void cancel(const std::shared_ptr<Call>& call) {
  call->state = CallState::Done;
  call->done.set();
}

void rejectDialogs(const std::shared_ptr<UiAbort::State>& state) {
  std::vector<std::pair<QPointer<QDialog>, int>> open;
  {
    std::lock_guard lock(state->mutex);
    open = state->dialogs;
  }
  for (auto& [dialog, code] : open)
    if (dialog) dialog->done(code);
}

}  // namespace

UiAbort::UiAbort() : state_(std::make_shared<State>()) {}
UiAbort::~UiAbort() = default;

void UiAbort::abort() {
  std::vector<std::shared_ptr<Call>> queued;
  {
    std::lock_guard lock(state_->mutex);
    state_->aborted = true;
    for (auto& weak : state_->calls)
      if (auto call = weak.lock()) queued.push_back(call);
    state_->calls.clear();
  }
  {
    Calls& c = calls();
    std::lock_guard lock(c.mutex);
    for (auto& call : queued) {
      if (call->state == CallState::Queued) {
        c.pending.erase(call);
        cancel(call);
      }
    }
  }
  if (isUiThread()) {
    rejectDialogs(state_);
  } else {
    auto state = state_;
    runOnUiThread([state] { rejectDialogs(state); });
  }
}

UiAbortScope::UiAbortScope(UiAbort& abort) : previous_(tAbort) { tAbort = abort.state(); }
UiAbortScope::~UiAbortScope() { tAbort = previous_; }

bool isUiThread() {
  Calls& c = calls();
  std::lock_guard lock(c.mutex);
  return c.invoker && c.uiThread == std::this_thread::get_id();
}

bool hasUi() {
  Calls& c = calls();
  std::lock_guard lock(c.mutex);
  return c.invoker != nullptr;
}

bool runOnUiThread(std::function<void()> fn) {
  Calls& c = calls();
  std::lock_guard lock(c.mutex);
  if (!c.invoker) return false;
  // Exceptions never cross into Qt's event handling.
  return QMetaObject::invokeMethod(
      c.invoker,
      [fn = std::move(fn)] {
        try {
          fn();
        } catch (...) {
          detail::reportException("work queued for the GUI thread");
        }
      },
      Qt::QueuedConnection);
}

namespace {

bool aborted(const std::shared_ptr<UiAbort::State>& state) {
  if (!state) return false;
  std::lock_guard lock(state->mutex);
  return state->aborted;
}

// Runs fn on the GUI thread with abort in force for the dialogs it opens; false (the exception
// logged as where's) when fn threw.
bool runUnder(const std::shared_ptr<UiAbort::State>& abort, const std::function<void()>& fn,
              std::string_view where) {
  std::shared_ptr<UiAbort::State> outer = tRunningAbort;
  if (abort) tRunningAbort = abort;
  bool ok = true;
  try {
    fn();
  } catch (...) {
    detail::reportException(where);
    ok = false;
  }
  tRunningAbort = outer;
  return ok;
}

}  // namespace

bool runOnUiThreadAndWait(const std::function<void()>& fn) { return callOnUiThread(fn) == UiCall::Ran; }

UiCall callOnUiThread(const std::function<void()>& fn, std::string_view where) {
  std::shared_ptr<UiAbort::State> abort = tAbort;
  if (aborted(abort)) return UiCall::NotRun;
  if (isUiThread()) return runUnder(abort, fn, where) ? UiCall::Ran : UiCall::Failed;
  auto call = std::make_shared<Call>();
  call->fn = fn;
  call->abort = abort;
  call->where = where;
  if (abort) {
    std::lock_guard lock(abort->mutex);
    if (abort->aborted) return UiCall::NotRun;
    abort->calls.push_back(call);
  }
  {
    Calls& c = calls();
    std::lock_guard lock(c.mutex);
    if (!c.invoker) return UiCall::NotRun;
    c.pending.insert(call);
    QMetaObject::invokeMethod(
        c.invoker,
        [call] {
          {
            Calls& c = calls();
            std::lock_guard lock(c.mutex);
            if (call->state != CallState::Queued) return;
            call->state = CallState::Running;
            c.pending.erase(call);
          }
          call->ran = true;
          call->failed = !runUnder(call->abort, call->fn, call->where);
          {
            std::lock_guard lock(calls().mutex);
            call->state = CallState::Done;
          }
          call->done.set();
        },
        Qt::QueuedConnection);
  }
  call->done.wait();
  if (!call->ran) return UiCall::NotRun;
  return call->failed ? UiCall::Failed : UiCall::Ran;
}

int execModal(QDialog& dialog, int rejectCode) {
  std::shared_ptr<UiAbort::State> abort = tRunningAbort;
  if (!abort) return dialog.exec();
  {
    std::lock_guard lock(abort->mutex);
    if (abort->aborted) return rejectCode;
    abort->dialogs.emplace_back(&dialog, rejectCode);
  }
  int result = dialog.exec();
  std::lock_guard lock(abort->mutex);
  std::erase_if(abort->dialogs, [&](const auto& d) { return d.first == &dialog || !d.first; });
  return result;
}

// ---- the application ---------------------------------------------------------------------------------

struct Application::Impl {
  LoopHooks loop;
  std::unique_ptr<QApplication> ownApp;
  std::unique_ptr<QObject> invoker;
  std::unique_ptr<QSocketNotifier> loopNotifier;
};

namespace {
// The GUI thread's message loop (set while an Application lives).
std::function<std::size_t(int)> gPump;

std::size_t pumpLoop(int timeoutMs) { return (gPump && isUiThread()) ? gPump(timeoutMs) : 0; }
}  // namespace

Application::Application(int& argc, char** argv, const std::string& appName, LoopHooks loop)
    : impl_(std::make_unique<Impl>()), appName_(appName) {
  impl_->loop = std::move(loop);
  gPump = impl_->loop.pump;
  if (!QApplication::instance()) impl_->ownApp = std::make_unique<QApplication>(argc, argv);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  QApplication::setPalette(systemPalette());
  QApplication::setFont(uiFont());
  std::setlocale(LC_NUMERIC, "C");

  impl_->invoker = std::make_unique<QObject>();
  {
    Calls& c = calls();
    std::lock_guard lock(c.mutex);
    c.invoker = impl_->invoker.get();
    c.uiThread = std::this_thread::get_id();
  }
  gApplication = this;

  // Qt's loop drives this thread's message loop: its descriptor is readable whenever the loop has
  // posted messages, due timers or ready sockets.
  if (impl_->loop.fd >= 0 && impl_->loop.pump) {
    impl_->loopNotifier = std::make_unique<QSocketNotifier>(impl_->loop.fd, QSocketNotifier::Read);
    QObject::connect(impl_->loopNotifier.get(), &QSocketNotifier::activated, [pump = impl_->loop.pump] { pump(0); });
  }
}

Application::~Application() {
  impl_->loopNotifier.reset();
  std::unordered_set<std::shared_ptr<Call>> left;
  {
    Calls& c = calls();
    std::lock_guard lock(c.mutex);
    c.invoker = nullptr;
    left.swap(c.pending);
    for (auto& call : left) cancel(call);
  }
  impl_->invoker.reset();
  if (gApplication == this) {
    gApplication = nullptr;
    gPump = nullptr;
  }
  impl_->ownApp.reset();
}

Application* Application::instance() { return gApplication; }

int Application::exec() { return QApplication::exec(); }

void Application::quit(int exitCode) {
  // With no event loop running on the GUI thread there is nothing to leave, and Qt would still end
  // the next loop that starts there (a message box's) at once.
  if (QThread::currentThread() == QCoreApplication::instance()->thread() && QThread::currentThread()->loopLevel() == 0)
    return;
  QApplication::exit(exitCode);
}

void Application::setAppName(const std::string& name) { appName_ = name; }

std::string appName() { return gApplication ? gApplication->appName() : std::string(); }

bool waitPumping(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  if (done()) return true;
  if (!QCoreApplication::instance()) {
    // Without a GUI there is nothing to serve here: only the condition is watched.
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  QElapsedTimer elapsed;
  elapsed.start();
  // A short tick keeps the wait looking at the message loop even where Qt does not hand its
  // descriptor on again (inside that descriptor's own handler), and ends the wait on time.
  QTimer tick;
  tick.start(10);
  QEventLoop loop;
  while (!done()) {
    if (elapsed.elapsed() >= timeout.count()) return false;
    loop.processEvents(QEventLoop::WaitForMoreEvents);
    pumpLoop(0);
  }
  return true;
}

WaitCursor::WaitCursor() : active_(isUiThread()) {
  if (active_) QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor() {
  if (active_) QApplication::restoreOverrideCursor();
}

}  // namespace plat::gui
