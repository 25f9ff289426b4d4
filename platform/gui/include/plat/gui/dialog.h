// Dialogs made from templates, with data exchange between member values and controls.
//
// How to use
// ----------
//   const plat::gui::DialogTemplate kLogin{"Login Dialog", 154, 60, {
//       {-1, ControlKind::Static, "User Name :", 5, 5, 90, 8},
//       {1002, ControlKind::Edit, "", 5, 15, 90, 12, kAutoHScroll},
//       {-1, ControlKind::Static, "Password :", 5, 30, 90, 8},
//       {1003, ControlKind::Edit, "", 5, 40, 90, 12, kAutoHScroll | kPassword},
//       {IDOK, ControlKind::PushButton, "OK", 100, 5, 50, 14, kDefault},
//       {IDCANCEL, ControlKind::PushButton, "Cancel", 100, 25, 50, 14}}};
//
//   class LoginDialog : public plat::gui::Dialog {
//    public:
//     LoginDialog() : Dialog(kLogin) {}
//     std::string user, password;
//    protected:
//     void doDataExchange(DataExchange& dx) override { dx.text(1002, user); dx.text(1003, password); }
//   };
//   LoginDialog d;
//   if (d.doModal() == win::IDOK) use(d.user, d.password);
//
// A Dialog is a plain object; its window exists only while doModal() runs (hasWindow()). Positions
// and sizes are dialog units, turned into pixels once from the layer's font. Every control gets
// "id<number>" as its object name (or the template's name), so tests and people find it. Handlers
// of notifications (onClicked, onSelChange, onEditChange, onDoubleClick) are set up in the
// constructor and run for what the user does, never for what the program sets.
//
// Tests without a display install a DialogDriver (ScriptedDialogs, in the test kit
// plat_gui_fakes): doModal() then builds the controls in memory, runs onInitDialog() and hands the
// dialog to the script, which acts like the user with click(), type() and choose(); the same calls
// work on a dialog with real widgets.
// doModal() from another thread runs the dialog on the GUI thread and waits (runOnUiThreadAndWait).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QImage>

class QWidget;
class QPainter;
class QFont;

namespace plat::gui {

enum class ControlKind { Static, Edit, PushButton, CheckBox, RadioButton, GroupBox, ComboBox, ListBox, Picture, Custom };

// Style bits of a control template (our own; the Windows styles they stand for in brackets).
enum ControlStyle : unsigned {
  kTabStop = 1u << 0,       // (WS_TABSTOP) forced on; edits, buttons, combos and lists have it anyway
  kNoTabStop = 1u << 1,     // forced off
  kDisabled = 1u << 2,      // (WS_DISABLED)
  kHidden = 1u << 3,        // not (WS_VISIBLE)
  kGroup = 1u << 4,         // (WS_GROUP) starts a new group of radio buttons
  kDefault = 1u << 5,       // (BS_DEFPUSHBUTTON)
  kPassword = 1u << 6,      // (ES_PASSWORD)
  kMultiLine = 1u << 7,     // (ES_MULTILINE, BS_MULTILINE) edits of several lines, check boxes whose text wraps
  kReadOnly = 1u << 8,      // (ES_READONLY)
  kAutoHScroll = 1u << 9,   // (ES_AUTOHSCROLL)
  kVScroll = 1u << 10,      // (WS_VSCROLL)
  kHScroll = 1u << 11,      // (WS_HSCROLL)
  kSorted = 1u << 12,       // (CBS_SORT, LBS_SORT)
  kDropDownList = 1u << 13, // (CBS_DROPDOWNLIST) a combo box without typing
  kCenter = 1u << 14,       // (SS_CENTER, ES_CENTER)
  kRight = 1u << 15,        // (SS_RIGHT, ES_RIGHT)
  kSunken = 1u << 16,       // (SS_SUNKEN) a static with a sunken frame
  kNoPrefix = 1u << 17,     // (SS_NOPREFIX) '&' is shown as it is
  kMultiSelect = 1u << 18,  // (LBS_EXTENDEDSEL)
  // (none) statics and multi-line edits of paths: lines break at blanks and after '\\' and '/'
  // only (pathWrapBreaks), a name longer than a line where the line is full; the text read back
  // is the one set, without the breaks.
  kPathWrap = 1u << 19,
};

struct ControlTemplate {
  ControlTemplate() = default;
  ControlTemplate(int id, ControlKind kind, std::string text, int x, int y, int cx, int cy, unsigned style = 0,
                  std::vector<std::string> items = {}, std::string name = {})
      : id(id), kind(kind), text(std::move(text)), x(x), y(y), cx(cx), cy(cy), style(style), items(std::move(items)),
        name(std::move(name)) {}

  int id = -1;  // -1: a control that is never addressed (labels)
  ControlKind kind = ControlKind::Static;
  std::string text;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  unsigned style = 0;
  std::vector<std::string> items;  // the entries a combo or list box comes with
  std::string name;                // the object name when it is not "id<number>"
};

struct DialogTemplate {
  DialogTemplate() = default;
  DialogTemplate(std::string caption, int cx, int cy, std::vector<ControlTemplate> controls, std::string name = {})
      : caption(std::move(caption)), cx(cx), cy(cy), controls(std::move(controls)), name(std::move(name)) {}

  std::string caption;
  int cx = 0, cy = 0;  // dialog units
  std::vector<ControlTemplate> controls;  // in tab order
  std::string name;                       // the window's object name
};

// Dialog units of a font: x units are a quarter of the average character width, y units an eighth
// of the character height.
struct DialogUnits {
  int baseX = 7, baseY = 14;
  static DialogUnits of(const QFont& font);
  static DialogUnits standard();  // of the layer's font
  int x(int units) const { return (units * baseX + 2) / 4; }
  int y(int units) const { return (units * baseY + 4) / 8; }
};

bool hasTabStop(const ControlTemplate& c);

// What the user did to a control.
enum class Notification { Clicked, SelChange, EditChange, DoubleClick };

// The controls of a dialog's window: real widgets, or (tests without a display) values in memory.
// Both keep the Windows rules: a drop-down list ignores texts set on it, a sorted box inserts in
// order ignoring case, a selection of -1 is none.
class Controls {
 public:
  virtual ~Controls() = default;
  virtual std::vector<int> ids() const = 0;  // in tab order
  virtual bool exists(int id) const = 0;
  virtual const ControlTemplate* templateOf(int id) const = 0;

  virtual std::string text(int id) const = 0;
  virtual void setText(int id, const std::string& text) = 0;
  virtual int count(int id) const = 0;
  virtual std::string itemText(int id, int index) const = 0;
  virtual int addString(int id, const std::string& text) = 0;  // the index it got
  virtual void resetContent(int id) = 0;
  virtual int curSel(int id) const = 0;
  virtual void setCurSel(int id, int index) = 0;
  virtual int check(int id) const = 0;
  virtual void setCheck(int id, int state) = 0;
  virtual bool enabled(int id) const = 0;
  virtual void enable(int id, bool on) = 0;
  virtual bool visible(int id) const = 0;
  virtual void show(int id, bool on) = 0;
  virtual void setFocus(int id) = 0;
  virtual int focus() const = 0;  // the id of the control with the focus, 0 for none
  virtual void limitText(int id, int maxChars) = 0;
  virtual int textLimit(int id) const = 0;  // 0: none

  // What the user does; each ends in the control's notification.
  virtual void userClick(int id) = 0;
  virtual void userType(int id, const std::string& text) = 0;
  virtual void userChoose(int id, int index) = 0;
};

// The rules of the Windows boxes, shared by both kinds of controls.
// The first entry from `after` + 1 on (wrapping) that begins with text, ignoring case; -1 for none.
int findStringPrefix(const std::vector<std::string>& items, const std::string& text, int after = -1);
int findStringExact(const std::vector<std::string>& items, const std::string& text, int after = -1);
// Where a sorted box inserts text: after the entries that do not sort after it, ignoring case.
int sortedInsertIndex(const std::vector<std::string>& items, const std::string& text);
// The next (or previous) enabled, visible tab-stop control after id, wrapping; id itself when it is
// the only one, 0 when there is none.
int nextTabItem(const Controls& controls, int id, bool previous = false);

class DialogBase;

// A control bound as a member by data exchange (DDX_Control): the dialog and the control's id.
// Valid while the dialog's window exists.
struct ControlRef {
  DialogBase* dialog = nullptr;
  int id = 0;
  bool bound() const;
  Controls& controls() const;
};

// Moves values between a dialog's members and its controls (DDX). Loading puts the values into
// the controls; saving takes them back. A failed check shows its message, focuses the control and
// makes updateData answer false.
class DataExchange {
 public:
  DataExchange(DialogBase& dialog, bool saving);
  bool saving() const { return saving_; }
  bool failed() const { return failed_; }

  void text(int id, std::string& value);
  // An integer typed in an edit; saving anything else fails with "Please enter an integer.".
  void text(int id, int& value);
  void check(int id, int& value);  // 0 unchecked, 1 checked, 2 indeterminate
  void check(int id, bool& value);
  // The radio group that starts at firstId: the index of the checked button, -1 for none.
  void radio(int firstId, int& value);
  // Loading selects the first entry that begins with the value, ignoring case; when there is none,
  // an editable combo shows the value as typed and a drop-down list keeps its selection; an empty
  // value selects no entry (it would begin every one). Saving
  // takes the edit text, or the selected entry of a drop-down list ("" without one).
  void cbString(int id, std::string& value);
  void lbString(int id, std::string& value);
  // Binds ref to the control (both directions).
  void control(int id, ControlRef& ref);
  // Fails the exchange on control id: shows message (when given), focuses the control.
  void fail(int id, const std::string& message = {});

 private:
  DialogBase& dialog_;
  Controls& controls_;
  bool saving_;
  bool failed_ = false;
};

// What Dialog and PropertyPage share: a template, the controls while the window exists, the
// handlers, the data exchange and the user's actions.
class DialogBase {
 public:
  explicit DialogBase(DialogTemplate t);
  virtual ~DialogBase();
  DialogBase(const DialogBase&) = delete;
  DialogBase& operator=(const DialogBase&) = delete;

  const DialogTemplate& dialogTemplate() const { return template_; }
  bool hasWindow() const { return controls_ != nullptr; }
  // The controls; only while the window exists.
  Controls& controls();
  // The window and the widget of a control (null without a display or a window).
  QWidget* window() const { return window_; }
  QWidget* item(int id) const;

  // DDX in one direction; false when a check failed.
  bool updateData(bool saveAndValidate = true);

  // Handlers of what the user does to a control.
  void onClicked(int id, std::function<void()> handler);
  void onSelChange(int id, std::function<void()> handler);
  void onEditChange(int id, std::function<void()> handler);
  void onDoubleClick(int id, std::function<void()> handler);

  // Acting as the user: a click (check boxes toggle, radio buttons check), typing a whole new text,
  // choosing an entry. Nothing happens on a control that is disabled or hidden.
  void click(int id);
  void type(int id, const std::string& text);
  void choose(int id, int index);

  // The picture of a Picture control (a pixmap or one of the standard icons "question",
  // "information", "warning", "error" named in its template text).
  void setPicture(int id, const QImage& image);

  // Notifications come here from the controls.
  void notify(int id, Notification what);

  // Hands a thrown exception on: handlers never let one reach Qt.
  static void reportException();

 protected:
  // The window was made and the controls are there: load the values (the base runs
  // updateData(false)). True lets the first tab-stop control take the focus.
  virtual bool onInitDialog();
  virtual void doDataExchange(DataExchange& dx);
  // A control of kind Custom: the widget to put there (null: an empty frame).
  virtual QWidget* createCustomControl(const ControlTemplate& c, QWidget* parent);
  // Painting of the window after its own (the controls paint themselves on top).
  virtual void onPaint(QPainter& painter);
  // A click on IDOK or IDCANCEL, and Escape; Dialog and PropertySheet give them their meaning.
  virtual void onCommand(int id);

  // Builds the controls in `parent` (widgets), or in memory when parent is null.
  void createControls(QWidget* parent);
  void destroyControls();

 private:
  friend class DataExchange;
  friend class WidgetControls;
  friend class DialogWindow;
  friend class PropertySheet;
  friend void paintThrough(DialogBase& owner, QPainter& painter);
  DialogTemplate template_;
  std::unique_ptr<Controls> controls_;
  QWidget* window_ = nullptr;
  std::map<std::pair<int, Notification>, std::vector<std::function<void()>>> handlers_;
  std::map<int, QImage> pictures_;
};

class Dialog : public DialogBase {
 public:
  explicit Dialog(DialogTemplate t, QWidget* owner = nullptr);
  ~Dialog() override;

  // Runs the dialog; the code it ended with (IDOK, IDCANCEL or endDialog's), -1 when it could not
  // run (no display and no driver).
  int doModal();
  void endDialog(int result);
  bool ended() const { return ended_; }
  int result() const { return result_; }
  // For a DialogDriver: runs the dialog without a window. Its controls are built in memory and
  // initialised, then act acts as the user; a dialog still open after it ends with IDCANCEL.
  int runInMemory(const std::function<void(Dialog&)>& act);

  void setWindowText(const std::string& text);
  std::string windowText() const;
  QWidget* owner() const { return owner_; }
  // Grows the static id (from onInitDialog, once its text is set) to the height its text needs at
  // its width, and the window with it: the controls below it that share some of its columns move
  // down as far. It never shrinks, and the window stays within the screen. Nothing happens
  // without widgets.
  void growToText(int id);

  // The user closes the dialog: Escape or the close box.
  void pressEscape();

 protected:
  // OK: updateData(true), and when it succeeds endDialog(IDOK). Cancel: endDialog(IDCANCEL).
  virtual void onOK();
  virtual void onCancel();
  void onCommand(int id) override;

 private:
  friend class DialogWindow;
  int runWithWidgets();
  QWidget* owner_;
  std::string caption_;
  bool ended_ = false;
  int result_ = -1;
};

class PropertySheet;

// Runs modal dialogs and property sheets in place of their windows (tests).
class DialogDriver {
 public:
  virtual ~DialogDriver() = default;
  virtual int run(Dialog& dialog) = 0;
  virtual int run(PropertySheet& sheet) = 0;
};
// Installs a driver (null: windows again); returns the one it replaces. Not owned.
DialogDriver* setDialogDriver(DialogDriver* driver);
DialogDriver* dialogDriver();

}  // namespace plat::gui
