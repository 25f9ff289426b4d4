/*
 * Builds the application's main window, the document frames inside it and the panes of its status
 * bar. A main frame works either with an MDI area of child frames or with one central view, and a
 * null mdi_ marks the second case. Command routing, titles and enabling all start from the active
 * view and reach the document through it. Status panes hide and return as the bar's width changes.
 * A counter on the child frames, arranging_, separates moves made by tiling or cascading from
 * other moves, which are reported to a callback.
 */
#include "plat/gui/frame.h"

#include <algorithm>

#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QSizeGrip>
#include <QStatusBar>
#include <QToolBar>

#include "plat/gui/docview.h"
#include "plat/gui/draw.h"
#include "plat/gui/profile.h"
#include "plat/gui/text.h"
#include "plat/gui/win.h"

namespace plat::gui {

using namespace win;

// ---- child frames ------------------------------------------------------------------------------------

ChildFrame::ChildFrame() {
  // Qt deletes the frame once a close is accepted, so pointers to it must not be kept past that
  // point.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("childFrame"));
}

ChildFrame::~ChildFrame() {
  // The view dies with the frame; it leaves its document first (View's destructor).
}

void ChildFrame::setView(View* view) {
  view_ = view;
  setWidget(view);
}

Document* ChildFrame::activeDocument() const { return view_ ? view_->document() : nullptr; }

// A non-empty fixed title wins over the document's title; with neither, the caption is empty.
void ChildFrame::onUpdateFrameTitle() {
  std::string title = fixedTitle();
  if (title.empty()) {
    if (Document* doc = activeDocument()) title = doc->title();
  }
  setWindowTitle(toQt(title));
}

// Asks about unsaved changes before anything is altered, so a refusal leaves frame and document as
// they were. A document with two views is not asked here, because another view still holds it.
void ChildFrame::closeEvent(QCloseEvent* event) {
  Document* doc = activeDocument();
  if (!doc) {
    QMdiSubWindow::closeEvent(event);
    return;
  }
  // The last frame of a document that goes with its frames closes the document too, after asking.
  const bool last = doc->autoDelete && doc->views().size() <= 1;
  if (last && !doc->saveModified()) {
    event->ignore();
    return;
  }
  doc->preCloseFrame(this);
  // The base class closes the inner widget and ignores the event if that widget refuses, hence the
  // second check of isAccepted below.
  QMdiSubWindow::closeEvent(event);
  if (last && event->isAccepted()) {
    // Qt deletes a closed frame later, from the event loop, so view_ is still valid here. The view
    // is taken off the document before the document closes.
    doc->removeView(view_);
    doc->onCloseDocument();
  }
}

void ChildFrame::moveEvent(QMoveEvent* event) {
  QMdiSubWindow::moveEvent(event);
  // A move counts as the user's when the frame is visible and arranging_ is zero; placement before
  // the first show and moves by placeChild or cascade are left out.
  if (!arranging_ && isVisible() && onUserMoveOrSize) onUserMoveOrSize();
}

void ChildFrame::resizeEvent(QResizeEvent* event) {
  QMdiSubWindow::resizeEvent(event);
  if (!arranging_ && isVisible() && onUserMoveOrSize) onUserMoveOrSize();
}

// ---- status bar panes --------------------------------------------------------------------------------

// Fits the panes to the bar whenever its width changes.
class StatusPanes::Fitter : public QObject {
 public:
  explicit Fitter(StatusPanes& panes) : panes_(panes) { panes.bar_.installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Resize || e->type() == QEvent::Show) panes_.fit();
    // Returning false lets the bar handle the event itself as well.
    return false;
  }

 private:
  StatusPanes& panes_;
};

// Fitter's constructor reads bar_, so bar_ must be initialised before fitter_.
StatusPanes::StatusPanes(QStatusBar& bar) : bar_(bar), fitter_(std::make_unique<Fitter>(*this)) {}

// Defined here because the unique_ptr needs the complete Fitter type to delete it.
StatusPanes::~StatusPanes() = default;

// Lists the panes to hide first when room is short, in that order; fit skips invalid numbers,
// repeats and pane 0.
void StatusPanes::setGiveWay(const std::vector<int>& panes) {
  giveWay_ = panes;
  fit();
}

// Hides panes in giving-way order until the rest fit, and shows them again when there is room.
// Example without a grip: panes 1, 2 and 3 are 60, 40 and 50 wide, so 2 + 66 + 46 + 56 = 170 is
// needed. In a bar of 150 with giveWay_ {2}, pane 2 is hidden, which leaves 124, and panes 3 and 1
// stay.
void StatusPanes::fit() {
  if (labels_.size() < 2) return;
  // QStatusBar lays its widgets out 6 pixels apart, 2 from its left end, and its size grip (with
  // a pixel before it) at the right end.
  constexpr int kSpacing = 6, kLeft = 2;
  int grip = 0;
  if (bar_.isSizeGripEnabled())
    if (auto* g = bar_.findChild<QSizeGrip*>()) grip = g->sizeHint().width() + 1;
  std::vector<int> order;
  for (int p : giveWay_)
    if (p > 0 && p < count() && std::find(order.begin(), order.end(), p) == order.end()) order.push_back(p);
  // Panes not named in giveWay_ follow from the right end, so pane 1 goes last. Pane 0 is left out
  // because it stretches and can shrink by itself.
  for (int p = count() - 1; p > 0; --p)
    if (std::find(order.begin(), order.end(), p) == order.end()) order.push_back(p);
  int needed = kLeft + grip;
  // Hidden panes are counted too. Their fixed width survives hiding, so the sum does not depend on
  // what is shown now.
  for (int p : order) needed += labels_[static_cast<std::size_t>(p)]->width() + kSpacing;
  const int room = bar_.width();
  for (int p : order) {
    QLabel* label = labels_[static_cast<std::size_t>(p)];
    const bool fits = needed <= room;
    // isHidden reflects the pane's own flag, whereas isVisible would also be false while the whole
    // bar is hidden. Acting only on a difference avoids needless layouts.
    if (label->isHidden() == fits) label->setVisible(fits);
    if (!fits) needed -= label->width() + kSpacing;
  }
}

// Replaces all panes. labels_ and ids_ share their indexes, which paneOf relies on to turn an id
// into a pane number. Pane 0 is the message pane and starts with the idle message, whatever textOf
// returns.
void StatusPanes::setIndicators(const std::vector<unsigned>& ids, const std::function<std::string(unsigned)>& textOf) {
  // Deleting a label also takes it out of the status bar's layout.
  for (QLabel* l : labels_) delete l;
  labels_.clear();
  ids_ = ids;
  const QFontMetrics fm(bar_.font());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    auto* label = new QLabel(&bar_);
    label->setObjectName(QStringLiteral("pane%1").arg(i));
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setContentsMargins(2, 0, 2, 0);
    const std::string text = textOf ? textOf(ids[i]) : std::string();
    if (i == 0) {
      // The message gives up its width before the other panes do.
      label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      bar_.addWidget(label, 1);
      label->setText(toQt(idle_));
    } else {
      // The text serves as a sample for the width: one that measures 30 pixels gives a pane of 42.
      // Panes other than the keyboard indicators start empty.
      label->setFixedWidth(fm.horizontalAdvance(toQt(text)) + 12);
      label->setAlignment(Qt::AlignCenter);
      // The keyboard indicators show their names; the lock states are not known here.
      if (ids[i] == ID_INDICATOR_CAPS || ids[i] == ID_INDICATOR_NUM || ids[i] == ID_INDICATOR_SCRL) {
        label->setText(toQt(text));
        label->setEnabled(false);
      }
      bar_.addPermanentWidget(label);
    }
    labels_.push_back(label);
  }
  fit();
}

// With duplicate ids the first pane is returned; -1 means there is none, and the pane methods
// accept that as a pane that does not exist.
int StatusPanes::paneOf(unsigned id) const {
  for (int i = 0; i < count(); ++i)
    if (ids_[static_cast<std::size_t>(i)] == id) return i;
  return -1;
}

QWidget* StatusPanes::paneWidget(int pane) const {
  return pane >= 0 && pane < count() ? labels_[static_cast<std::size_t>(pane)] : nullptr;
}

void StatusPanes::setPaneText(int pane, const std::string& text) {
  if (auto* l = qobject_cast<QLabel*>(paneWidget(pane))) l->setText(toQt(text));
}

std::string StatusPanes::paneText(int pane) const {
  auto* l = qobject_cast<QLabel*>(paneWidget(pane));
  return l ? fromQt(l->text()) : std::string();
}

void StatusPanes::setPaneStyle(int pane, bool noBorders, bool disabled) {
  auto* l = qobject_cast<QLabel*>(paneWidget(pane));
  if (!l) return;
  l->setFrameStyle(noBorders ? QFrame::NoFrame : (QFrame::Panel | QFrame::Sunken));
  l->setEnabled(!disabled);
}

// The rectangle is in the status bar's coordinates, and is empty for an unknown pane or while the
// bar is not visible.
QRect StatusPanes::paneRect(int pane) const {
  QWidget* w = paneWidget(pane);
  if (!w || !bar_.isVisible()) return {};
  return w->geometry();
}

// An empty text brings back the idle message, so a caller can end a prompt without knowing what
// stood there before.
void StatusPanes::setMessage(const std::string& text) { setPaneText(0, text.empty() ? idle_ : text); }

void StatusPanes::setIdleMessage(const std::string& text) {
  idle_ = text;
  setPaneText(0, text);
}

// ---- main frame --------------------------------------------------------------------------------------

MainFrame::MainFrame(bool mdi) {
  setObjectName(QStringLiteral("mainFrame"));
  // The router gets a function rather than a fixed list, because the targets change with the
  // active view.
  router_ = std::make_unique<CommandRouter>([this] { return routeTargets(); });
  commands_ = std::make_unique<Commands>(this, *router_);
  panes_ = std::make_unique<StatusPanes>(*statusBar());
  statusBar()->setObjectName(QStringLiteral("statusBar"));
  commands_->onPrompt = [this](const std::string& prompt) { panes_->setMessage(prompt); };
  if (mdi) {
    mdi_ = new QMdiArea(this);
    mdi_->setObjectName(QStringLiteral("mdiArea"));
    mdi_->setBackground(toQColor(sysColor(COLOR_APPWORKSPACE)));
    setCentralWidget(mdi_);
    // The active document depends on the active child, so command states and the caption must
    // follow each activation.
    QObject::connect(mdi_, &QMdiArea::subWindowActivated, this, [this] {
      commands_->requestUpdate();
      onUpdateFrameTitle();
    });
    onCommand(ID_WINDOW_CASCADE, [this] { cascade(); });
    onCommand(ID_WINDOW_TILE_HORZ, [this] { tileHorizontally(); });
    onCommand(ID_WINDOW_TILE_VERT, [this] { tileVertically(); });
    onUpdate(ID_WINDOW_CASCADE, [this](CmdUI& ui) { ui.enable(!children().empty()); });
    onUpdate(ID_WINDOW_TILE_HORZ, [this](CmdUI& ui) { ui.enable(!children().empty()); });
    onUpdate(ID_WINDOW_TILE_VERT, [this](CmdUI& ui) { ui.enable(!children().empty()); });
  }
  onCommand(ID_VIEW_TOOLBAR, [this] {
    const auto bars = findChildren<QToolBar*>();
    // The first toolbar decides for all: if it is hidden they all appear, otherwise they all
    // disappear, so bars in mixed states end up alike.
    const bool show = !bars.isEmpty() && bars.front()->isHidden();
    for (QToolBar* b : bars) b->setVisible(show);
  });
  onUpdate(ID_VIEW_TOOLBAR, [this](CmdUI& ui) {
    const auto bars = findChildren<QToolBar*>();
    ui.enable(!bars.isEmpty());
    ui.setCheck(!bars.isEmpty() && !bars.front()->isHidden());
  });
  onCommand(ID_VIEW_STATUS_BAR, [this] { statusBar()->setVisible(statusBar()->isHidden()); });
  onUpdate(ID_VIEW_STATUS_BAR, [this](CmdUI& ui) { ui.setCheck(!statusBar()->isHidden()); });
}

// Members are destroyed before the QWidget base deletes its child widgets. Without this loop the
// child frames would outlive commands_, router_ and panes_.
MainFrame::~MainFrame() {
  // The child frames and views go before the commands their handlers may use.
  if (mdi_) {
    for (QMdiSubWindow* w : mdi_->subWindowList()) {
      w->setAttribute(Qt::WA_DeleteOnClose, false);
      delete w;
    }
  }
}

void MainFrame::setAppTitle(const std::string& title) {
  appTitle_ = title;
  onUpdateFrameTitle();
}

void MainFrame::addChild(ChildFrame* child) {
  if (!mdi_ || !child) return;
  // The child already is a QMdiSubWindow, so the area takes it over as it stands instead of
  // wrapping it in another.
  mdi_->addSubWindow(child);
}

ChildFrame* MainFrame::activeChild() const {
  if (!mdi_) return nullptr;
  QMdiSubWindow* w = mdi_->activeSubWindow();
  // No subwindow is active while a window outside the area, such as a dialog, has the activation.
  // The current one then stands in, so the active document is not lost.
  if (!w) w = mdi_->currentSubWindow();
  return dynamic_cast<ChildFrame*>(w);
}

std::vector<ChildFrame*> MainFrame::children() const {
  std::vector<ChildFrame*> out;
  if (!mdi_) return out;
  // Creation order stays the same when another child is activated, so tiling does not reshuffle
  // the frames.
  for (QMdiSubWindow* w : mdi_->subWindowList(QMdiArea::CreationOrder))
    if (auto* c = dynamic_cast<ChildFrame*>(w)) out.push_back(c);
  return out;
}

// For a frame built without an MDI area: setCentralWidget deletes the previous central widget,
// which would otherwise be the one mdi_ points to.
void MainFrame::setView(View* view) {
  sdiView_ = view;
  setCentralWidget(view);
}

View* MainFrame::activeView() const {
  if (mdi_) {
    ChildFrame* child = activeChild();
    return child ? child->activeView() : nullptr;
  }
  return sdiView_;
}

Document* MainFrame::activeDocument() const {
  View* v = activeView();
  return v ? v->document() : nullptr;
}

// Runs from the innermost target to the outermost. Entries can be null, for example when no view
// is open.
std::vector<CommandTarget*> MainFrame::routeTargets() const {
  View* view = activeView();
  Document* doc = view ? view->document() : nullptr;
  return {view, doc, activeChild(), app_, const_cast<MainFrame*>(this)};
}

void MainFrame::onUpdateFrameTitle() {
  std::string title = appTitle_;
  if (Document* doc = activeDocument(); doc && !doc->title().empty()) title += " - " + doc->title();
  setWindowTitle(toQt(title));
}

void MainFrame::placeChild(ChildFrame* child, const QRect& geometry) {
  ++child->arranging_;
  // Restoring also moves and resizes the frame, so it happens while arranging_ is raised, and
  // before setGeometry so that the given rectangle is the final one.
  if (child->isMinimized() || child->isMaximized()) child->showNormal();
  child->setGeometry(geometry);
  --child->arranging_;
}

void MainFrame::cascade() {
  if (!mdi_) return;
  const auto list = children();
  // One call moves all the children, so every counter is raised before it and lowered after it.
  for (ChildFrame* c : list) ++c->arranging_;
  mdi_->cascadeSubWindows();
  for (ChildFrame* c : list) --c->arranging_;
}

void MainFrame::tile(bool horizontally) {
  if (!mdi_) return;
  std::vector<ChildFrame*> list;
  for (ChildFrame* c : children())
    if (!c->isHidden() && !c->isMinimized()) list.push_back(c);
  if (list.empty()) return;
  const QRect area = mdi_->viewport()->rect();
  const int n = static_cast<int>(list.size());
  for (int i = 0; i < n; ++i) {
    QRect r;
    if (horizontally) {
      // One above the other, each the full width.
      const int top = area.height() * i / n, bottom = area.height() * (i + 1) / n;
      r = QRect(0, top, area.width(), bottom - top);
    } else {
      const int left = area.width() * i / n, right = area.width() * (i + 1) / n;
      r = QRect(left, 0, right - left, area.height());
    }
    placeChild(list[static_cast<std::size_t>(i)], r);
  }
}

void MainFrame::tileHorizontally() { tile(true); }
void MainFrame::tileVertically() { tile(false); }

void MainFrame::saveBarState(Profile& profile, const std::string& section) const {
  // Qt identifies toolbars in this state by objectName, so each needs a unique and stable name.
  const QByteArray state = saveState();
  profile.writeBinary(section, "State", std::string(state.constData(), static_cast<std::size_t>(state.size())));
  profile.writeInt(section, "StatusBar", statusBar()->isHidden() ? 0 : 1);
}

// Call it after the toolbars exist, since restoreState places only bars it can find. The status
// bar setting is applied even without a stored state, and defaults to shown. False means the state
// was missing or Qt rejected it.
bool MainFrame::loadBarState(const Profile& profile, const std::string& section) {
  const std::optional<std::string> state = profile.getBinary(section, "State");
  const int statusShown = profile.getInt(section, "StatusBar", 1);
  statusBar()->setVisible(statusShown != 0);
  if (!state) return false;
  return restoreState(QByteArray(state->data(), static_cast<qsizetype>(state->size())));
}

void MainFrame::closeEvent(QCloseEvent* event) {
  bool ok = true;
  // Exceptions must not leave a Qt event handler. One thrown by canClose counts as consent, as
  // does an unset canClose.
  try {
    ok = !canClose || canClose();
  } catch (...) {
    ok = true;
  }
  if (ok) event->accept();
  else event->ignore();
}

}  // namespace plat::gui
