/*
 * Builds a dialog from its template, runs it and moves values between its controls and the
 * program's variables. doModal reaches runWithWidgets, which creates the controls, calls
 * onInitDialog, runs the window and destroys the controls again; runInMemory takes the same path
 * without a window and lets a callback act as the user. Control events arrive in notify, which
 * runs the registered handlers or else passes OK and Cancel to onCommand. ended_ and result_ carry
 * the outcome, and controls_ exists only between createControls and destroyControls.
 */
#include "plat/gui/dialog.h"

#include <atomic>
#include <charconv>

#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QScreen>

#include "controls_internal.h"
#include "plat/gui/app.h"
#include "plat/gui/draw.h"
#include "plat/gui/prompts.h"
#include "plat/gui/text.h"
#include "plat/gui/win.h"
#include "report.h"

namespace plat::gui {

using namespace win;

DialogUnits DialogUnits::of(const QFont& font) {
  QFontMetrics fm(font);
  const int width = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Average letter width over the 52 letters; adding 26, half of 52, rounds to nearest: 395 pixels
  // give 421 / 52 = 8, and 370 give 7.
  return {(width + 26) / 52, fm.height()};
}

DialogUnits DialogUnits::standard() { return of(uiFont()); }

// ---- data exchange -----------------------------------------------------------------------------------

DataExchange::DataExchange(DialogBase& dialog, bool saving)
    : dialog_(dialog), controls_(dialog.controls()), saving_(saving) {}

// The first failure wins: failed_ makes the later exchanges return early, so the user sees one
// message and the focus stays on the first bad control. An empty message only moves the focus.
void DataExchange::fail(int id, const std::string& message) {
  if (failed_) return;
  failed_ = true;
  if (!message.empty()) prompts().messageBox({dialog_.window(), message, "", MB_ICONEXCLAMATION});
  controls_.setFocus(id);
}

void DataExchange::text(int id, std::string& value) {
  if (failed_) return;
  if (saving_) value = controls_.text(id);
  else controls_.setText(id, value);
}

void DataExchange::text(int id, int& value) {
  if (failed_) return;
  if (!saving_) {
    controls_.setText(id, std::to_string(value));
    return;
  }
  std::string t = controls_.text(id);
  std::size_t a = t.find_first_not_of(" \t"), b = t.find_last_not_of(" \t");
  if (a == std::string::npos) return fail(id, "Please enter an integer.");
  t = t.substr(a, b - a + 1);
  int parsed = 0;
  // from_chars does not take a leading plus sign, so it is skipped here: " +12 " is trimmed to
  // "+12" and parsed from "12".
  const char* first = t.data() + (t[0] == '+' ? 1 : 0);
  auto [end, ec] = std::from_chars(first, t.data() + t.size(), parsed);
  // Trailing characters, as in "12a", and numbers too large for an int are refused as well; value
  // then keeps what it had.
  if (ec != std::errc() || end != t.data() + t.size()) return fail(id, "Please enter an integer.");
  value = parsed;
}

void DataExchange::check(int id, int& value) {
  if (failed_) return;
  if (saving_) value = controls_.check(id);
  else controls_.setCheck(id, value);
}

void DataExchange::check(int id, bool& value) {
  int v = value ? 1 : 0;
  check(id, v);
  value = v != 0;
}

// value is the position within the group, not a control id: with the second of three buttons
// checked it becomes 1. No checked button saves as -1, and loading -1 unchecks the whole group.
void DataExchange::radio(int firstId, int& value) {
  if (failed_) return;
  const std::vector<int> group = radioGroupOf(dialog_.dialogTemplate(), firstId);
  if (saving_) {
    value = -1;
    for (std::size_t i = 0; i < group.size(); ++i)
      if (controls_.check(group[i])) value = static_cast<int>(i);
    return;
  }
  for (std::size_t i = 0; i < group.size(); ++i) controls_.setCheck(group[i], static_cast<int>(i) == value ? 1 : 0);
}

namespace {
std::vector<std::string> entriesOf(Controls& c, int id) {
  std::vector<std::string> out;
  for (int i = 0; i < c.count(id); ++i) out.push_back(c.itemText(id, i));
  return out;
}
}  // namespace

// Saving takes the control's text rather than its selected entry; loading looks for an entry by
// prefix and falls back to setting the text.
void DataExchange::cbString(int id, std::string& value) {
  if (failed_) return;
  if (saving_) {
    value = controls_.text(id);
    return;
  }
  // Every entry begins with the empty text; an empty value selects none rather than the first.
  if (value.empty()) {
    controls_.setCurSel(id, -1);
    return;
  }
  const int found = findStringPrefix(entriesOf(controls_, id), value);
  if (found >= 0) controls_.setCurSel(id, found);
  else controls_.setText(id, value);  // a drop-down list ignores it and keeps its selection
}

// Unlike cbString this works on the selection alone, so saving with nothing selected gives an
// empty string.
void DataExchange::lbString(int id, std::string& value) {
  if (failed_) return;
  if (saving_) {
    const int sel = controls_.curSel(id);
    value = sel >= 0 ? controls_.itemText(id, sel) : std::string();
    return;
  }
  controls_.setCurSel(id, value.empty() ? -1 : findStringPrefix(entriesOf(controls_, id), value));
}

// Ask this before controls(), which dereferences dialog and throws when the dialog has no window
// at the moment.
bool ControlRef::bound() const { return dialog && dialog->hasWindow() && dialog->controls().exists(id); }
Controls& ControlRef::controls() const { return dialog->controls(); }

// Binds the reference whether loading or saving, and even after a failed exchange.
void DataExchange::control(int id, ControlRef& ref) {
  ref.dialog = &dialog_;
  ref.id = id;
}

// ---- dialog base -------------------------------------------------------------------------------------

DialogBase::DialogBase(DialogTemplate t) : template_(std::move(t)) {}
DialogBase::~DialogBase() = default;

Controls& DialogBase::controls() {
  if (!controls_) throw std::logic_error("the dialog has no window");
  return *controls_;
}

// Null while the controls live in memory or do not exist, so callers have to test the result.
QWidget* DialogBase::item(int id) const {
  auto* w = dynamic_cast<WidgetControls*>(controls_.get());
  return w ? w->widget(id) : nullptr;
}

// False means no controls, a failed check or an exception from doDataExchange. Variables exchanged
// before the failure keep their new values.
bool DialogBase::updateData(bool saveAndValidate) {
  if (!controls_) return false;
  DataExchange dx(*this, saveAndValidate);
  try {
    doDataExchange(dx);
  } catch (...) {
    reportException();
    return false;
  }
  return !dx.failed();
}

// Handlers for the same control and event add up and run in the order they were registered. One
// for IDOK or IDCANCEL replaces the default handling in notify.
void DialogBase::onClicked(int id, std::function<void()> h) { handlers_[{id, Notification::Clicked}].push_back(std::move(h)); }
void DialogBase::onSelChange(int id, std::function<void()> h) {
  handlers_[{id, Notification::SelChange}].push_back(std::move(h));
}
void DialogBase::onEditChange(int id, std::function<void()> h) {
  handlers_[{id, Notification::EditChange}].push_back(std::move(h));
}
void DialogBase::onDoubleClick(int id, std::function<void()> h) {
  handlers_[{id, Notification::DoubleClick}].push_back(std::move(h));
}

void DialogBase::click(int id) {
  if (controls_) controls_->userClick(id);
}
void DialogBase::type(int id, const std::string& text) {
  if (controls_) controls_->userType(id, text);
}
void DialogBase::choose(int id, int index) {
  if (controls_) controls_->userChoose(id, index);
}

void DialogBase::setPicture(int id, const QImage& image) {
  // Kept so that createControls can put the picture on its label when this is called before the
  // window exists.
  pictures_[id] = image;
  if (auto* label = qobject_cast<QLabel*>(item(id))) label->setPixmap(QPixmap::fromImage(image));
}

// Exceptions end here instead of travelling up through the caller that raised the event; the
// handlers after the throwing one are skipped.
void DialogBase::notify(int id, Notification what) {
  try {
    auto it = handlers_.find({id, what});
    if (it != handlers_.end()) {
      // Copied: a handler may add handlers or end the dialog.
      std::vector<std::function<void()>> run = it->second;
      for (auto& h : run) h();
      return;
    }
    if (what == Notification::Clicked && (id == IDOK || id == IDCANCEL)) onCommand(id);
  } catch (...) {
    reportException();
  }
}

void DialogBase::reportException() { detail::reportException("a dialog handler"); }

bool DialogBase::onInitDialog() {
  updateData(false);
  return true;
}
void DialogBase::doDataExchange(DataExchange&) {}
QWidget* DialogBase::createCustomControl(const ControlTemplate&, QWidget*) { return nullptr; }
void DialogBase::onPaint(QPainter&) {}
void DialogBase::onCommand(int) {}

void DialogBase::createControls(QWidget* parent) {
  auto notify = [this](int id, Notification what) { this->notify(id, what); };
  window_ = parent;
  if (parent) {
    controls_ = std::make_unique<WidgetControls>(*this, template_, parent, notify);
    for (const auto& [id, image] : pictures_)
      if (auto* label = qobject_cast<QLabel*>(item(id))) label->setPixmap(QPixmap::fromImage(image));
  } else {
    controls_ = std::make_unique<MemoryControls>(template_, notify);
  }
}

void DialogBase::destroyControls() {
  controls_.reset();
  window_ = nullptr;
}

// ---- modal dialogs -----------------------------------------------------------------------------------

namespace {
// Atomic because runModal reads it on the calling thread, which need not be the GUI thread.
std::atomic<DialogDriver*> gDriver{nullptr};
}

// Returns the previous driver so that the caller can put it back.
DialogDriver* setDialogDriver(DialogDriver* driver) { return gDriver.exchange(driver); }
DialogDriver* dialogDriver() { return gDriver.load(); }

DialogWindow::DialogWindow(Dialog& owner, QWidget* parent) : QDialog(parent), owner_(owner) {}

// Does not close the window itself: the cancel handling decides, and the dialog stays open unless
// it calls endDialog.
void DialogWindow::reject() { owner_.pressEscape(); }

void DialogWindow::accept() {
  // Return with no default button: IDOK, as Windows sends it.
  if (owner_.hasWindow() && owner_.controls().exists(IDOK)) owner_.click(IDOK);
}

void DialogWindow::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  QPainter painter(this);
  paintThrough(owner_, painter);
}

void DialogWindow::closeEvent(QCloseEvent* event) {
  // Once the dialog has ended no second cancel is sent; otherwise the window closes only if the
  // cancel handling ended the dialog.
  if (!owner_.ended()) owner_.pressEscape();
  if (owner_.ended()) event->accept();
  else event->ignore();
}

Dialog::Dialog(DialogTemplate t, QWidget* owner) : DialogBase(std::move(t)), owner_(owner) {
  caption_ = dialogTemplate().caption;
}
Dialog::~Dialog() = default;

// The flags are set before done(), so a close event raised by it finds the dialog ended. Without a
// window they alone record the result.
void Dialog::endDialog(int result) {
  ended_ = true;
  result_ = result;
  if (auto* d = qobject_cast<QDialog*>(window())) d->done(result);
}

void Dialog::setWindowText(const std::string& text) {
  caption_ = text;
  if (window()) window()->setWindowTitle(toQt(text));
}
std::string Dialog::windowText() const { return caption_; }

void Dialog::growToText(int id) {
  QWidget* grown = item(id);
  QWidget* frame = window();
  if (!grown || !frame || !grown->hasHeightForWidth()) return;
  const QRect before = grown->geometry();
  // A label 20 high that needs 50 gives 30: the controls beneath move down 30 and the window grows
  // by 30. With only 10 pixels left on the screen, delta is 10.
  int delta = grown->heightForWidth(before.width()) - before.height();
  // The window stays on its screen, whatever the text.
  if (const QScreen* screen = frame->screen())
    delta = std::min(delta, screen->availableGeometry().height() - frame->frameGeometry().height());
  if (delta <= 0) return;
  // Every control, the labels without an id too.
  for (QWidget* w : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (w == grown || w->isWindow()) continue;
    const QRect g = w->geometry();
    // Controls beside the label stay put; only those beneath it that overlap its horizontal span
    // move.
    const bool below = g.top() >= before.bottom(), sharesColumns = g.left() <= before.right() && g.right() >= before.left();
    if (below && sharesColumns) w->move(g.x(), g.y() + delta);
  }
  grown->resize(before.width(), before.height() + delta);
  frame->setFixedSize(frame->width(), frame->height() + delta);
}

void Dialog::pressEscape() { notify(IDCANCEL, Notification::Clicked); }

void Dialog::onOK() {
  // If a value is refused the dialog stays open, with the focus where fail() put it.
  if (updateData(true)) endDialog(IDOK);
}
void Dialog::onCancel() { endDialog(IDCANCEL); }

void Dialog::onCommand(int id) {
  if (id == IDOK) onOK();
  else if (id == IDCANCEL) onCancel();
}

int Dialog::runWithWidgets() {
  DialogWindow window(*this, owner_);
  window.setObjectName(toQt(dialogTemplate().name.empty() ? "dialog" : dialogTemplate().name));
  window.setWindowTitle(toQt(caption_));
  window.setFont(uiFont());
  // The font has to be set first, since the template's size is in units derived from it.
  const DialogUnits du = DialogUnits::of(window.font());
  window.setFixedSize(du.x(dialogTemplate().cx), du.y(dialogTemplate().cy));
  createControls(&window);
  bool focusFirst = true;
  try {
    focusFirst = onInitDialog();
  } catch (...) {
    // A failed initialisation is logged and the dialog still runs, with the focus on the first tab
    // item.
    reportException();
  }
  if (focusFirst) {
    const int first = nextTabItem(controls(), 0);
    if (first) controls().setFocus(first);
  }
  int code = IDCANCEL;
  // onInitDialog may already have ended the dialog; then the window is never run and its result
  // stands.
  if (!ended_) code = execModal(window, IDCANCEL);
  if (!ended_) {
    ended_ = true;
    result_ = code;
  }
  // Goes before the local window is destroyed at the end of this function.
  destroyControls();
  return result_;
}

int Dialog::doModal() {
  // Reset here so that the same object can run again; runInMemory does not reset these itself.
  ended_ = false;
  result_ = -1;
  return runModal(*this, [this] { return runWithWidgets(); }, "a dialog");
}

int Dialog::runInMemory(const std::function<void(Dialog&)>& act) {
  createControls(nullptr);
  bool focusFirst = true;
  try {
    focusFirst = onInitDialog();
  } catch (...) {
    DialogBase::reportException();
  }
  if (focusFirst) {
    const int first = nextTabItem(controls(), 0);
    if (first) controls().setFocus(first);
  }
  // Called even if onInitDialog ended the dialog. If act returns without ending it, the result is
  // IDCANCEL.
  act(*this);
  if (!ended_) {
    ended_ = true;
    result_ = IDCANCEL;
  }
  destroyControls();
  return result_;
}

}  // namespace plat::gui
