/*
 * Lets gtest programs drive real Qt widgets. ensureApp or ensureAppOnDisplay builds the one
 * Application on first use, after setting the environment that Qt reads while starting. A blocking
 * modal dialog is handled by queueing an action with whenModal beforehand: a polling timer then
 * runs inside the dialog's own event loop and hands the dialog to the action. The other helpers
 * find controls by object name, send them synthetic mouse and key events, and grab windows as
 * images.
 */
#include "plat/gui/testing.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "plat/gui/app.h"

namespace plat::gui::testkit {

namespace {

bool inCi() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

struct ModalQueue {
  struct Entry {
    std::function<void(QWidget&)> act;
    std::chrono::steady_clock::time_point deadline;
  };
  std::deque<Entry> entries;
  // A QPointer turns null when the dialog is deleted, so a later dialog at the same address is not
  // taken for the handled one.
  QPointer<QWidget> lastHandled;
  std::unique_ptr<QTimer> timer;
};

ModalQueue& modalQueue() {
  static auto* q = new ModalQueue;
  return *q;
}

// Serves at most one entry per tick. A dialog that stays open after its action does not use up the
// next entry, because lastHandled still names it.
void serveModalQueue() {
  ModalQueue& q = modalQueue();
  if (q.entries.empty()) {
    q.timer->stop();
    return;
  }
  QWidget* modal = QApplication::activeModalWidget();
  if (modal && modal != q.lastHandled && modal->isVisible()) {
    // The entry leaves the queue before it runs: the action may open a nested dialog, whose event
    // loop fires this timer again, or may queue more entries.
    ModalQueue::Entry entry = std::move(q.entries.front());
    q.entries.pop_front();
    q.lastHandled = modal;
    entry.act(*modal);
    return;
  }
  // Just the front entry's deadline is checked, and it counts from the whenModal call, not from
  // the moment the entry reaches the front.
  if (std::chrono::steady_clock::now() > q.entries.front().deadline) {
    ADD_FAILURE() << "no modal dialog came up";
    q.entries.clear();
    // Whatever is modal now would otherwise keep the test waiting for ever.
    if (modal) modal->close();
  }
}

}  // namespace

namespace {

// Never destroyed: Qt's own globals go before the exit handlers of a static here would run.
Application* g_app = nullptr;

void makeApp() {
  if (!std::getenv("XDG_RUNTIME_DIR")) {
    static std::string dir = (std::filesystem::temp_directory_path() / ("pw-gui-runtime-" + std::to_string(::getuid()))).string();
    std::filesystem::create_directories(dir);
    // The runtime directory has to be private to its user (mode 0700); Qt warns about other
    // permissions.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  // The offscreen platform says so each time a window is shown; it means nothing here.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains(QStringLiteral("propagateSizeHints"))) return;
    std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(type, context, text)));
  });
  // Qt refers to argc and argv for as long as the application lives, so they are static.
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  g_app = new Application(argc, argv, "Test Program");
}

}  // namespace

void ensureApp() {
  if (g_app) return;
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!platform || std::string(platform) != "offscreen") {
    if (inCi()) ADD_FAILURE() << "GUI tests run with QT_QPA_PLATFORM=offscreen (pw_gui_test sets it)";
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  makeApp();
}

void ensureAppOnDisplay(const std::string& display) {
  if (g_app) {
    // An existing Application cannot change its platform, so a late call merely compares the
    // environment. An unset variable is read as "", since a std::string must not be built from
    // null.
    if (std::string(std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "") != "xcb" ||
        std::string(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "") != display)
      ADD_FAILURE() << "the Application of this program is not on display " << display;
    return;
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  setenv("DISPLAY", display.c_str(), 1);
  makeApp();
}

std::filesystem::path screensDir() {
  if (const char* d = std::getenv("PW_SCREENS_DIR"); d && *d) return d;
  return PW_SCREENS_DIR_DEFAULT;
}

std::filesystem::path saveScreen(QWidget& widget, const std::string& program, const std::string& window) {
  std::filesystem::path dir = screensDir();
  std::error_code ec;
  // An error here is not reported on its own; it shows up when the save below fails.
  std::filesystem::create_directories(dir, ec);
  std::filesystem::path file = dir / (program + "-" + window + ".png");
  // A window that was never shown has not been laid out; grab what the user would see.
  if (!widget.isVisible() && widget.isWindow()) {
    widget.show();
    QApplication::processEvents();
  }
  EXPECT_TRUE(widget.grab().save(QString::fromStdString(file.string()))) << "cannot write " << file;
  return file;
}

QColor pixelAt(QWidget& widget, QPoint at) {
  const QImage image = widget.grab().toImage();
  // grab() renders at the device pixel ratio; the offscreen platform's is 1.
  return image.pixelColor(at);
}

void whenModal(std::function<void(QWidget&)> act, std::chrono::milliseconds timeout) {
  ensureApp();
  ModalQueue& q = modalQueue();
  // A dialog that is already up when the queue starts counts as handled, so the action waits for
  // the next one. This also lets an action queue another for a dialog it is about to open.
  if (q.entries.empty()) q.lastHandled = QApplication::activeModalWidget();
  q.entries.push_back({std::move(act), std::chrono::steady_clock::now() + timeout});
  if (!q.timer) {
    q.timer = std::make_unique<QTimer>();
    QObject::connect(q.timer.get(), &QTimer::timeout, [] { serveModalQueue(); });
  }
  if (!q.timer->isActive()) q.timer->start(10);
}

// Already true while the last action is still running, and also after a timeout has cleared the
// queue.
bool modalActionsDone() { return modalQueue().entries.empty(); }

void click(QWidget& parent, const QString& objectName) {
  auto* target = parent.findChild<QWidget*>(objectName);
  if (!target) {
    ADD_FAILURE() << "no control " << objectName.toStdString();
    return;
  }
  if (auto* button = qobject_cast<QAbstractButton*>(target)) {
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    return;
  }
  QTest::mouseClick(target, Qt::LeftButton);
}

void typeInto(QWidget& parent, const QString& objectName, const QString& text) {
  auto* edit = parent.findChild<QLineEdit*>(objectName);
  if (!edit) {
    ADD_FAILURE() << "no edit " << objectName.toStdString();
    return;
  }
  // Keys are used instead of setText so that the edit emits textEdited, as it does for a user.
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
}

void pressKey(QWidget& widget, int qtKey) {
  QWidget* target = widget.focusWidget() ? widget.focusWidget() : &widget;
  QTest::keyClick(target, static_cast<Qt::Key>(qtKey));
}

bool pumpUntil(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
  return waitPumping(cond, timeout);
}

}  // namespace plat::gui::testkit
