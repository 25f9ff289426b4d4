// Frames: the main window (QMainWindow) with its commands, tool bars and status bar, the MDI area
// with child frames, window arrangement, and the bars' state kept in the profile.
//
// How to use
// ----------
//   plat::gui::MainFrame frame(/*mdi=*/true);
//   frame.setAppTitle("Zarv Workbench");
//   frame.setApplicationTarget(&app);               // the application's handlers on the route
//   frame.menuBar()->addMenu(frame.commands().buildMenu(kFileMenu, frame.menuBar()));
//   frame.addToolBar(frame.commands().buildToolBar(kButtons, images, &frame));
//   frame.statusPanes().setIndicators({ID_SEPARATOR, 150, 151, 152, ID_INDICATOR_CAPS, ID_INDICATOR_NUM,
//                                      ID_INDICATOR_SCRL}, paneTexts);
//   frame.loadBarState(profile, "Control Bars");
//   frame.show();
//
// Commands go the route active view, its document, the active child frame, the application, the
// main frame (routeTargets(); a program may override it). The frame serves ID_VIEW_TOOLBAR,
// ID_VIEW_STATUS_BAR and, in MDI, ID_WINDOW_CASCADE, ID_WINDOW_TILE_HORZ and ID_WINDOW_TILE_VERT
// (a program may replace them with handlers of its own). Closing the main window asks
// canClose (the application's SaveAllModified).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QMdiSubWindow>
#include <QStatusBar>

#include "plat/gui/commands.h"

class QMdiArea;
class QLabel;

namespace plat::gui {

class Document;
class Profile;
class View;

class ChildFrame : public QMdiSubWindow, public CommandTarget {
 public:
  ChildFrame();
  ~ChildFrame() override;
  View* activeView() const { return view_; }
  void setView(View* view);
  Document* activeDocument() const;

  // A title of the frame's own; empty: the document's title.
  virtual std::string fixedTitle() const { return {}; }
  virtual void onUpdateFrameTitle();
  // The user moved or sized the frame (not the program's own arrangement).
  std::function<void()> onUserMoveOrSize;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class MainFrame;
  View* view_ = nullptr;
  int arranging_ = 0;  // the main frame moves it
};

// The panes of the status bar: pane 0 takes the free width and the messages, each other pane is
// as wide as the text its id stands for. Pane 0 gives up its width first (its message is cut at
// the right); when the bar is too narrow for the other panes, they give way whole, one after the
// other in the order of giveWay, so that no pane lies over another or is cut.
class StatusPanes {
 public:
  explicit StatusPanes(QStatusBar& bar);
  ~StatusPanes();
  // ids: ID_SEPARATOR for pane 0, then indicators; textOf gives each id's sizing text.
  void setIndicators(const std::vector<unsigned>& ids, const std::function<std::string(unsigned)>& textOf);
  int count() const { return static_cast<int>(ids_.size()); }
  int paneOf(unsigned id) const;
  void setPaneText(int pane, const std::string& text);
  std::string paneText(int pane) const;
  void setPaneStyle(int pane, bool noBorders, bool disabled);
  // The pane's rectangle in the status bar's coordinates (empty before the first layout).
  QRect paneRect(int pane) const;
  QWidget* paneWidget(int pane) const;
  // Pane 0: a prompt, or the idle message when empty.
  void setMessage(const std::string& text);
  void setIdleMessage(const std::string& text);
  // The panes in the order they give way to a narrow bar; by default from the right end. Panes
  // not named go last, from the right end.
  void setGiveWay(const std::vector<int>& panes);

 private:
  class Fitter;
  void fit();

  QStatusBar& bar_;
  std::vector<unsigned> ids_;
  std::vector<QLabel*> labels_;
  std::string idle_;
  std::vector<int> giveWay_;
  std::unique_ptr<Fitter> fitter_;
};

class MainFrame : public QMainWindow, public CommandTarget {
 public:
  explicit MainFrame(bool mdi);
  ~MainFrame() override;

  Commands& commands() { return *commands_; }
  CommandRouter& router() { return *router_; }
  StatusPanes& statusPanes() { return *panes_; }
  bool isMdi() const { return mdi_ != nullptr; }
  QMdiArea* mdiArea() const { return mdi_; }

  void setApplicationTarget(CommandTarget* app) { app_ = app; }
  void setAppTitle(const std::string& title);

  // MDI: the child frames and the active one.
  void addChild(ChildFrame* child);
  ChildFrame* activeChild() const;
  std::vector<ChildFrame*> children() const;
  // SDI: the one view, the frame's central widget.
  void setView(View* view);
  // The active view: the active child's in MDI, the central one in SDI.
  View* activeView() const;
  Document* activeDocument() const;

  virtual std::vector<CommandTarget*> routeTargets() const;
  // "<app title> - <document title>", or the app title alone.
  virtual void onUpdateFrameTitle();

  void cascade();
  void tileHorizontally();
  void tileVertically();
  // Moves and sizes a child as the program arranges it (not counted as the user's move).
  void placeChild(ChildFrame* child, const QRect& geometry);

  // The positions and visibility of the bars, kept as one binary value of the profile.
  void saveBarState(Profile& profile, const std::string& section) const;
  bool loadBarState(const Profile& profile, const std::string& section);

  // Asked when the window is to close; false keeps it open.
  std::function<bool()> canClose;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void tile(bool horizontally);
  QMdiArea* mdi_ = nullptr;
  View* sdiView_ = nullptr;
  CommandTarget* app_ = nullptr;
  std::string appTitle_;
  std::unique_ptr<CommandRouter> router_;
  std::unique_ptr<Commands> commands_;
  std::unique_ptr<StatusPanes> panes_;
};

}  // namespace plat::gui
