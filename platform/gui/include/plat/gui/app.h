// The GUI thread of a program: Qt's event loop driving the thread's platform message loop, and the
// ways other threads and nested waits reach it.
//
// How to use
// ----------
//   int main(int argc, char** argv) {
//     plat::gui::Application app(argc, argv, "Pelliwen Service Manager");
//     ... create the main window ...
//     return app.exec();
//   }
//
// The Application makes the QApplication (Fusion style, the layer's font, LC_NUMERIC "C") on the
// thread that constructs it; that thread is the GUI thread from then on. It watches the epoll
// descriptor of that thread's plat::MessageLoop, so windows of the loop (socket notifications,
// plat::post, plat::setTimer) are served while Qt runs, also inside modal dialogs and nested waits.
//
// Other threads never touch widgets. They use
//   runOnUiThread(fn)            queue fn for the GUI thread and go on;
//   runOnUiThreadAndWait(fn)     queue fn and wait until it ran (inline on the GUI thread itself);
//   callOnUiThread(fn, where)    the same, telling a call that failed from one that did not run.
// A tool thread that may be aborted while it waits for the user puts a UiAbort in force on its
// thread (UiAbortScope); abort() then rejects every modal dialog the waiting call has open, and a
// call that has not started yet is not run at all. Rules: never wait for the GUI thread while
// holding a lock the GUI thread may want; the GUI thread never waits for a thread that may be
// waiting for it.
//
// A handler on the GUI thread that must wait for something (a connection test, an answer on a
// socket) calls waitPumping(): it serves Qt's events and the message loop. The window it runs in
// may close meanwhile: guard with QPointer and disable the buttons that start the wait.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "plat/msg.h"

class QDialog;

namespace plat::gui {

// The message loop the GUI thread's Qt loop drives: its descriptor and a call that serves it.
struct LoopHooks {
  int fd = -1;
  std::function<std::size_t(int timeoutMs)> pump;
};

// The calling thread's message loop, taken where the Application is made: the layer is a shared
// library of its own, and the program's message loop is the one its sockets and windows use.
inline LoopHooks currentLoopHooks() {
  return {plat::MessageLoop::current().epollFd(),
          [](int timeoutMs) { return plat::MessageLoop::current().processPending(timeoutMs); }};
}

class Application {
 public:
  // Makes the QApplication when there is none yet (a test may have made one; then it is used as it
  // is). appName is the application's title, used by message boxes without a title of their own.
  Application(int& argc, char** argv, const std::string& appName = {})
      : Application(argc, argv, appName, currentLoopHooks()) {}
  Application(int& argc, char** argv, const std::string& appName, LoopHooks loop);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The Application of the process, or null.
  static Application* instance();

  // Runs Qt's event loop until quit(); the exit code.
  int exec();
  void quit(int exitCode = 0);

  const std::string& appName() const { return appName_; }
  void setAppName(const std::string& name);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string appName_;
};

// The application title ("" without an Application).
std::string appName();

// True on the thread that made the Application (false when there is none).
bool isUiThread();
// True once an Application exists and has not been destroyed.
bool hasUi();

// Queues fn for the GUI thread. False (and fn dropped) when there is no GUI thread any more. Nobody
// waits for fn, so an exception it throws is only logged.
bool runOnUiThread(std::function<void()> fn);

// Cancels what a thread waits for on the GUI thread: abort() rejects the modal dialogs opened by
// the call running for it and keeps calls that have not started from running. Any thread.
class UiAbort {
 public:
  UiAbort();
  ~UiAbort();
  UiAbort(const UiAbort&) = delete;
  UiAbort& operator=(const UiAbort&) = delete;
  void abort();

  struct State;
  const std::shared_ptr<State>& state() const { return state_; }

 private:
  std::shared_ptr<State> state_;
};

// Puts an abort in force for the UI calls the current thread makes while the scope lives.
class UiAbortScope {
 public:
  explicit UiAbortScope(UiAbort& abort);
  ~UiAbortScope();
  UiAbortScope(const UiAbortScope&) = delete;
  UiAbortScope& operator=(const UiAbortScope&) = delete;

 private:
  std::shared_ptr<UiAbort::State> previous_;
};

// What became of a call made on the GUI thread for a waiting caller.
enum class UiCall {
  Ran,     // fn ran to its end
  NotRun,  // aborted before it started, or there is no GUI thread any more
  Failed,  // fn threw: the exception was logged with where and stopped at the GUI thread
};

// Runs fn on the GUI thread and waits for it: inline when called there. An exception of fn never
// passes to the caller, on whichever thread it waits: it is logged on standard error naming where
// ("a property sheet"), and the caller gets Failed to report as its own failure.
UiCall callOnUiThread(const std::function<void()>& fn, std::string_view where = "work run on the GUI thread");

// callOnUiThread for callers to whom any outcome but Ran is the same: true when fn ran to its end.
bool runOnUiThreadAndWait(const std::function<void()>& fn);

// Modal dialogs of the layer register here while they run, so that an abort can reject them.
// Returns the dialog's result; an aborted call gets rejectCode at once without showing anything.
int execModal(QDialog& dialog, int rejectCode);

// Serves events (waiting for them as they come) until done() holds or the time is up; true when
// done() held. A nested loop: call it only on the GUI thread.
bool waitPumping(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// The hourglass cursor for the life of the object (nested ones stack).
class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  bool active_;
};

}  // namespace plat::gui
