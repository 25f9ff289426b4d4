// Support for tests of widgets and GUI programs (library plat_gui_testing, linked by tests only).
//
// How to use
// ----------
//   TEST(MyDialog, Looks) {
//     plat::gui::testkit::ensureApp();             // the offscreen Application of the test program
//     MyDialog dialog;
//     plat::gui::testkit::whenModal([](QWidget& modal) {
//       plat::gui::testkit::saveScreen(modal, "Zarv10", "about");   // build/screens/Zarv10-about.png
//       plat::gui::testkit::click(modal, "id1");                    // the OK button
//     });
//     EXPECT_EQ(dialog.doModal(), win::IDOK);
//   }
//
// ctest runs GUI test programs with QT_QPA_PLATFORM=offscreen and a private XDG_RUNTIME_DIR
// (pw_gui_test in cmake/Project.cmake); ensureApp() fails the test when the platform is not
// offscreen under CI, so that nothing ever opens windows on a desktop by accident.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include <QColor>
#include <QPoint>
#include <QString>

class QWidget;

namespace plat::gui::testkit {

// The test program's Application (made on first use, kept until the program ends).
void ensureApp();
// The same on an X display (a PrivateDisplay of the test, xdisplay.h), for what offscreen cannot
// show: a real drag between views, focus moving between windows. A program has one platform: it
// cannot follow an offscreen Application.
void ensureAppOnDisplay(const std::string& display);

// Where screenshots go: PW_SCREENS_DIR, else the build's screens folder.
std::filesystem::path screensDir();
// Grabs the widget into <screensDir>/<program>-<window>.png and returns the path.
std::filesystem::path saveScreen(QWidget& widget, const std::string& program, const std::string& window);

// The colour of one pixel of the widget as it paints itself now.
QColor pixelAt(QWidget& widget, QPoint at);

// Runs act on the next modal widget that becomes active (one that was not active when whenModal
// was called), from a timer of the GUI thread; a modal widget that does not come within the time
// fails the test. Several calls queue up, one per dialog, in order.
void whenModal(std::function<void(QWidget& modal)> act, std::chrono::milliseconds timeout = std::chrono::seconds(20));
// True when every queued whenModal action has run.
bool modalActionsDone();

// Finds the child by object name (the controls' "id<number>") and clicks it with the mouse; fails
// the test when there is none. Types text into an edit after clearing it.
void click(QWidget& parent, const QString& objectName);
void typeInto(QWidget& parent, const QString& objectName, const QString& text);
// Presses a key on the widget (the focus widget of a dialog gets it).
void pressKey(QWidget& widget, int qtKey);

// Serves events until cond holds or the time is up.
bool pumpUntil(const std::function<bool()>& cond, std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace plat::gui::testkit
