/*
 * Runs a tabbed property sheet whose pages are dialogs created only when first shown. doModal
 * resets the state and goes through runModal; the run itself uses either a real window or, in
 * runInMemory, controls without widgets driven by a callback. Both share the same page logic:
 * setActivePage asks the old page to let go before the new one shows, and applyPages collects the
 * pages' consent before OK may end the sheet. The flags running_ and ended_ decide whether a
 * button press still counts, and finish is where a press or Escape records the result.
 */
#include "plat/gui/propsheet.h"

#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include "controls_internal.h"
#include "plat/gui/app.h"
#include "plat/gui/draw.h"
#include "plat/gui/text.h"
#include "plat/gui/win.h"

namespace plat::gui {

using namespace win;

// ---- pages -------------------------------------------------------------------------------------------

PropertyPage::PropertyPage(DialogTemplate t, std::string caption) : DialogBase(std::move(t)), caption_(std::move(caption)) {
  // The base has already taken over the template, so its caption has to be read back through
  // dialogTemplate().
  if (caption_.empty()) caption_ = dialogTemplate().caption;
}
PropertyPage::~PropertyPage() = default;

void PropertyPage::cancelToClose() {
  if (sheet_) sheet_->setCancelToClose();
}
bool PropertyPage::onSetActive() { return true; }
// Pulls the control values into the page's data; false keeps the user on this page and also stops
// OK and Apply.
bool PropertyPage::onKillActive() { return updateData(true); }
bool PropertyPage::onApply() { return true; }
void PropertyPage::onReset() {}

// ---- the sheet's window ------------------------------------------------------------------------------

class SheetWindow final : public QDialog {
 public:
  SheetWindow(PropertySheet& sheet, QWidget* parent) : QDialog(parent), sheet_(sheet) {}
  void reject() override {
    // Escape and the close box end the sheet as cancelled, also after CancelToClose.
    for (PropertyPage* p : sheet_.pages_)
      if (p->created()) p->onReset();
    sheet_.finish(IDCANCEL);
  }
  // Sends Qt's own accept through the pages' checks, so that it cannot close the sheet without
  // applying.
  void accept() override { sheet_.pressOK(); }
  void closeEvent(QCloseEvent* event) override {
    // finish sets ended_ before closing, so a close event that follows it does not reset the pages
    // a second time.
    if (!sheet_.ended_) reject();
    event->accept();
  }

 private:
  PropertySheet& sheet_;
};

// ---- the sheet ---------------------------------------------------------------------------------------

PropertySheet::PropertySheet(std::string caption, QWidget* owner) : title_(std::move(caption)), owner_(owner) {}
// Pages are often members of a derived sheet and are gone by now: they are not touched.
PropertySheet::~PropertySheet() = default;

// The sheet keeps only the pointer, so the page must stay alive for as long as the sheet runs. The
// order of the calls is the order of the tabs.
void PropertySheet::addPage(PropertyPage* page) {
  if (!page) return;
  page->sheet_ = this;
  pages_.push_back(page);
}

// Gives null for an index out of range, which the other methods use as their range test.
PropertyPage* PropertySheet::page(int index) const {
  return index >= 0 && index < pageCount() ? pages_[static_cast<std::size_t>(index)] : nullptr;
}

int PropertySheet::pageIndex(const PropertyPage* p) const {
  for (int i = 0; i < pageCount(); ++i)
    if (pages_[static_cast<std::size_t>(i)] == p) return i;
  return -1;
}

void PropertySheet::setTitle(const std::string& title) {
  title_ = title;
  if (window_) window_->setWindowTitle(toQt(title));
}

bool PropertySheet::createPage(int index) {
  PropertyPage* p = page(index);
  if (!p) return false;
  // Makes repeated calls harmless: onInitDialog runs once for each creation of the controls.
  if (p->created()) return true;
  QWidget* holder = window_ && index < static_cast<int>(holders_.size()) ? holders_[static_cast<std::size_t>(index)] : nullptr;
  if (holder) {
    auto* surface = new PageWidget(*p, holder);
    surface->setObjectName(toQt(p->dialogTemplate().name.empty() ? "page" + std::to_string(index) : p->dialogTemplate().name));
    surface->resize(holder->size());
    p->createControls(surface);
    surface->show();
  } else {
    p->createControls(nullptr);
  }
  bool focusFirst = true;
  // A throwing onInitDialog is logged and the page stays in use, with focusFirst still true.
  try {
    focusFirst = p->onInitDialog();
  } catch (...) {
    DialogBase::reportException();
  }
  if (focusFirst && holder && index == active_) {
    if (int first = nextTabItem(p->controls(), 0)) p->controls().setFocus(first);
  }
  return true;
}

void PropertySheet::showPage(int index) {
  active_ = index;
  if (tabs_) {
    // Without the block, the tab change would run setActivePage again from its signal handler.
    QSignalBlocker block(tabs_);
    tabs_->setCurrentIndex(index);
  }
}

bool PropertySheet::setActivePage(int index) {
  if (!page(index)) return false;
  // Before the run there is nothing to ask or create; the index is only remembered as the starting
  // page.
  if (!running_) {
    active_ = index;
    return true;
  }
  if (index == active_) return true;
  PropertyPage* current = activePage();
  if (current && current->created() && !current->onKillActive()) {
    // A click has already moved the tab widget, so a refusal must move it back to the page that is
    // still active.
    showPage(active_);
    return false;
  }
  // Comes before onSetActive, so that the page's controls exist when it is called.
  createPage(index);
  showPage(index);
  page(index)->onSetActive();
  return true;
}

bool PropertySheet::setActivePage(PropertyPage* p) { return setActivePage(pageIndex(p)); }

void PropertySheet::setCancelToClose() {
  cancelToClose_ = true;
  if (!window_) return;
  // The names id1 and id2 are those addButton makes from IDOK (1) and IDCANCEL (2); changing them
  // there breaks this lookup.
  if (auto* ok = window_->findChild<QPushButton*>(QStringLiteral("id1"))) ok->setText(QStringLiteral("Close"));
  if (auto* cancel = window_->findChild<QPushButton*>(QStringLiteral("id2"))) cancel->setEnabled(false);
}

// Lets a page's onApply say where the wrong value is. applyPages clears both fields when it
// starts, so an earlier call has no effect.
void PropertySheet::refuseOn(int pageIndex, int controlId) {
  refusedPage_ = pageIndex;
  refusedControl_ = controlId;
}

// The active page must first give up its values, then the created pages apply in tab order up to
// the first refusal. Pages before that one stay applied. A page never shown is skipped, as it has
// no controls to take values from.
bool PropertySheet::applyPages() {
  refusedPage_ = -1;
  refusedControl_ = 0;
  PropertyPage* current = activePage();
  if (current && current->created() && !current->onKillActive()) return false;
  for (int i = 0; i < pageCount(); ++i) {
    PropertyPage* p = page(i);
    if (!p->created()) continue;
    // Stays false if onApply throws, so an exception counts as a refusal and the sheet remains
    // open.
    bool ok = false;
    try {
      ok = p->onApply();
    } catch (...) {
      DialogBase::reportException();
    }
    if (!ok) {
      // The user corrects the value where it is, whichever page's apply found it wrong.
      const int shown = page(refusedPage_) ? refusedPage_ : i;
      if (setActivePage(shown) && refusedControl_ && page(shown)->created() &&
          page(shown)->controls().exists(refusedControl_))
        page(shown)->controls().setFocus(refusedControl_);
      return false;
    }
  }
  return true;
}

void PropertySheet::finish(int result) {
  // Set before done, because closing the window can lead back into closeEvent, which tests it.
  ended_ = true;
  result_ = result;
  if (auto* d = qobject_cast<QDialog*>(window_)) d->done(result);
}

// With tabs it takes the same path as a user's click; in memory there is no signal, so the page is
// switched directly.
void PropertySheet::chooseTab(int index) {
  if (tabs_) tabs_->setCurrentIndex(index);  // the tab change runs setActivePage
  else setActivePage(index);
}

void PropertySheet::pressOK() {
  if (!running_ || ended_) return;
  if (applyPages()) finish(IDOK);
}

void PropertySheet::pressCancel() {
  // After setCancelToClose this does nothing, matching the disabled button.
  if (!running_ || ended_ || cancelToClose_) return;
  for (PropertyPage* p : pages_)
    if (p->created()) p->onReset();
  finish(IDCANCEL);
}

void PropertySheet::pressApply() {
  if (!running_ || ended_ || (flags_ & PSH_NOAPPLYNOW)) return;
  applyPages();
}

int PropertySheet::runWithWidgets() {
  SheetWindow window(*this, owner_);
  window.setObjectName(QStringLiteral("propertySheet"));
  window.setWindowTitle(toQt(title_));
  window.setFont(uiFont());
  const DialogUnits du = DialogUnits::of(window.font());
  // Each holder gets the largest width and the largest height: pages of 200 by 100 and 180 by 140
  // units share 200 by 140, so the sheet keeps its size when tabs change.
  int w = 0, h = 0;
  for (PropertyPage* p : pages_) {
    w = std::max(w, du.x(p->dialogTemplate().cx));
    h = std::max(h, du.y(p->dialogTemplate().cy));
  }
  auto* layout = new QVBoxLayout(&window);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->setContentsMargins(du.x(4), du.y(4), du.x(4), du.y(4));
  layout->setSpacing(du.y(4));
  auto* tabs = new QTabWidget(&window);
  tabs->setObjectName(QStringLiteral("tabs"));
  holders_.clear();
  for (PropertyPage* p : pages_) {
    auto* holder = new QWidget(tabs);
    holder->setFixedSize(w, h);
    holders_.push_back(holder);
    tabs->addTab(holder, toQt(p->caption()));
  }
  layout->addWidget(tabs);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto addButton = [&](int id, const char* text) {
    auto* b = new QPushButton(QString::fromLatin1(text), &window);
    b->setObjectName(QStringLiteral("id%1").arg(id));
    // Keeps OK the default button even when another button has the focus.
    b->setAutoDefault(false);
    b->setMinimumWidth(du.x(50));
    buttons->addWidget(b);
    return b;
  };
  QPushButton* ok = addButton(IDOK, "OK");
  ok->setDefault(true);
  QPushButton* cancel = addButton(IDCANCEL, "Cancel");
  QObject::connect(ok, &QPushButton::clicked, [this] { pressOK(); });
  QObject::connect(cancel, &QPushButton::clicked, [this] { pressCancel(); });
  if (!(flags_ & PSH_NOAPPLYNOW)) {
    QPushButton* apply = addButton(ID_APPLY_NOW, "&Apply");
    QObject::connect(apply, &QPushButton::clicked, [this] { pressApply(); });
  }
  layout->addLayout(buttons);

  // These must be set before createPage, which looks for the window and holders, and before page
  // code runs that may press a button.
  window_ = &window;
  tabs_ = tabs;
  running_ = true;
  if (!page(active_)) active_ = 0;
  {
    QSignalBlocker block(tabs);
    tabs->setCurrentIndex(active_);
  }
  QObject::connect(tabs, &QTabWidget::currentChanged, [this](int index) {
    if (index != active_ && !setActivePage(index)) showPage(active_);
  });
  if (page(active_)) {
    createPage(active_);
    page(active_)->onSetActive();
  }
  if (cancelToClose_) setCancelToClose();
  int code = IDCANCEL;
  // A page's start-up code may already have ended the sheet, and then the modal loop must not
  // start.
  if (!ended_) code = execModal(window, IDCANCEL);
  // Covers a modal loop that returned without finish having been called.
  if (!ended_) {
    ended_ = true;
    result_ = code;
  }
  // Done while the window still exists, since it is a local that takes its child widgets with it
  // on return.
  for (PropertyPage* p : pages_) p->destroyControls();
  running_ = false;
  window_ = nullptr;
  tabs_ = nullptr;
  holders_.clear();
  return result_;
}

int PropertySheet::doModal() {
  ended_ = false;
  result_ = -1;
  cancelToClose_ = false;
  return runModal(*this, [this] { return runWithWidgets(); }, "a property sheet");
}

// Plays the sheet without a window: act stands in for the user and may call the press and choose
// methods. ended_ must be false on entry, or those presses are ignored.
int PropertySheet::runInMemory(const std::function<void(PropertySheet&)>& act) {
  running_ = true;
  if (!page(active_)) active_ = 0;
  if (page(active_)) {
    createPage(active_);
    page(active_)->onSetActive();
  }
  act(*this);
  if (!ended_) {
    // Left open: it ends as Escape ends it.
    for (PropertyPage* p : pages_)
      if (p->created()) p->onReset();
    ended_ = true;
    result_ = IDCANCEL;
  }
  for (PropertyPage* p : pages_) p->destroyControls();
  running_ = false;
  return result_;
}

}  // namespace plat::gui
