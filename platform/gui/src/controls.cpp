/*
 * Holds dialog controls twice behind the same set of calls: MemoryControls keeps them as plain
 * data, and WidgetControls builds a Qt widget for each entry of a DialogTemplate. The string
 * search, sorted insertion, tab stop and radio group helpers at the top work on templates and
 * strings alone, and several of them serve both forms. In both, program calls such as setText,
 * setCurSel and setCheck change state without notifying, while userClick, userType and userChoose
 * first check that the control is enabled and not hidden, then change it and let the Notify
 * callback hear of it. A few private widget classes add what Qt lacks here, such as path wrapping
 * that reads back unbroken. PageWidget hands its painting on to the owning dialog.
 */
#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>

#include "controls_internal.h"

#include "plat/gui/draw.h"
#include "plat/gui/text.h"
#include "plat/gui/win.h"
#include "plat/text.h"

namespace plat::gui {

namespace {

// Orders two strings with ASCII letters folded to one case. A string that is a prefix of the other
// comes first, so "ab" sorts before "ABC".
int compareIgnoringCase(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char x = plat::toLowerAscii(a[i]), y = plat::toLowerAscii(b[i]);
    // Bytes compare as unsigned, because plain char may be signed and would then put bytes from
    // 0x80 up before the ASCII characters.
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Searches the whole list once, circularly, beginning just after the given index, so that the
// entry at that index is tried last. With 3 items and after = 1 the order is 2, 0, 1. Returns -1
// for an empty list or no match.
template <class Match>
int findFrom(const std::vector<std::string>& items, int after, Match match) {
  const int n = static_cast<int>(items.size());
  if (n == 0) return -1;
  // An after of -1 starts at 0, and so does one out of range. The last index gives start = n,
  // which the modulo below turns into 0.
  const int start = (after < -1 || after >= n) ? 0 : after + 1;
  for (int k = 0; k < n; ++k) {
    const int i = (start + k) % n;
    if (match(items[static_cast<std::size_t>(i)])) return i;
  }
  return -1;
}

bool isDropList(const ControlTemplate& t) { return t.kind == ControlKind::ComboBox && (t.style & kDropDownList); }

}  // namespace

// Passing the previous hit as after steps through the entries that share a prefix and wraps round
// at the end. If only one entry matches, it is found again.
int findStringPrefix(const std::vector<std::string>& items, const std::string& text, int after) {
  return findFrom(items, after, [&](const std::string& s) { return plat::startsWithIgnoreCase(s, text); });
}

int findStringExact(const std::vector<std::string>& items, const std::string& text, int after) {
  return findFrom(items, after, [&](const std::string& s) { return compareIgnoringCase(s, text) == 0; });
}

// Expects items to be sorted already by the same comparison. The <= puts a new entry after those
// equal to it, so equal entries keep the order in which they were added: "A" into {"a", "c"} gives
// 1.
int sortedInsertIndex(const std::vector<std::string>& items, const std::string& text) {
  int i = 0;
  while (i < static_cast<int>(items.size()) && compareIgnoringCase(items[static_cast<std::size_t>(i)], text) <= 0) ++i;
  return i;
}

// An explicit kNoTabStop wins over kTabStop, and with neither flag the kind decides. Radio
// buttons, statics, pictures, group boxes and custom controls are stops only when kTabStop asks
// for it.
bool hasTabStop(const ControlTemplate& c) {
  if (c.style & kNoTabStop) return false;
  if (c.style & kTabStop) return true;
  switch (c.kind) {
    case ControlKind::Edit:
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
    case ControlKind::ComboBox:
    case ControlKind::ListBox:
      return true;
    default:
      return false;
  }
}

// Collects the run of neighbouring radio buttons, in template order, that contains id. A run ends
// at a radio button with kGroup or at a control of another kind. For radios 1 (kGroup), 2, 3
// (kGroup), 4, asking for 2 gathers 1 and 2, then stops at 3 and returns {1, 2}. An id not in the
// template gives an empty list.
std::vector<int> radioGroupOf(const DialogTemplate& t, int id) {
  std::vector<int> group;
  bool found = false;
  for (const ControlTemplate& c : t.controls) {
    const bool radio = c.kind == ControlKind::RadioButton;
    if (!radio || (c.style & kGroup)) {
      // Once id has been seen, the next boundary closes its run. Before that, a boundary only
      // throws away the run gathered so far.
      if (found) break;
      group.clear();
    }
    if (radio) group.push_back(c.id);
    if (c.id == id) found = true;
  }
  return found ? group : std::vector<int>{};
}

// Moves through the enabled, visible tab stops in the order of ids(), wrapping at both ends.
// Returns 0 when there is no stop at all. An id that is not itself a stop leads to the first stop,
// or to the last one when going backwards.
int nextTabItem(const Controls& controls, int id, bool previous) {
  std::vector<int> stops;
  for (int i : controls.ids()) {
    const ControlTemplate* t = controls.templateOf(i);
    if (t && hasTabStop(*t) && controls.enabled(i) && controls.visible(i)) stops.push_back(i);
  }
  if (stops.empty()) return 0;
  auto it = std::find(stops.begin(), stops.end(), id);
  if (it == stops.end()) return previous ? stops.back() : stops.front();
  const auto n = static_cast<long>(stops.size());
  long pos = it - stops.begin();
  // Adding n before subtracting keeps the left side of % from going negative: with 3 stops,
  // stepping back from position 0 gives (0 + 3 - 1) % 3 = 2.
  pos = previous ? (pos + n - 1) % n : (pos + 1) % n;
  return stops[static_cast<std::size_t>(pos)];
}

// ---- controls in memory -------------------------------------------------------------------------------

MemoryControls::MemoryControls(const DialogTemplate& t, Notify notify) : template_(t), notify_(std::move(notify)) {
  for (const ControlTemplate& c : t.controls) {
    // Controls with id -1 cannot be addressed and are left out. Of several controls with the same
    // id the first one is kept.
    if (c.id == -1 || items_.count(c.id)) continue;
    Item item;
    item.t = c;
    // Combo and list boxes start with empty text whatever the template says, since their content
    // comes from c.items.
    item.text = (c.kind == ControlKind::ComboBox || c.kind == ControlKind::ListBox) ? std::string() : c.text;
    item.enabled = !(c.style & kDisabled);
    item.visible = !(c.style & kHidden);
    for (const std::string& e : c.items) {
      // Sorted boxes are filled one entry at a time, which keeps entries ordered throughout, as
      // sortedInsertIndex requires.
      const int at = (c.style & kSorted) ? sortedInsertIndex(item.entries, e) : static_cast<int>(item.entries.size());
      item.entries.insert(item.entries.begin() + at, e);
    }
    items_.emplace(c.id, std::move(item));
    order_.push_back(c.id);
  }
}

MemoryControls::Item* MemoryControls::find(int id) {
  auto it = items_.find(id);
  return it == items_.end() ? nullptr : &it->second;
}
const MemoryControls::Item* MemoryControls::find(int id) const {
  auto it = items_.find(id);
  return it == items_.end() ? nullptr : &it->second;
}

// The pointer refers to the copy of the template entry held in this object, so it is good only as
// long as the object lives. Null for an unknown id.
const ControlTemplate* MemoryControls::templateOf(int id) const {
  const Item* i = find(id);
  return i ? &i->t : nullptr;
}

std::string MemoryControls::text(int id) const {
  const Item* i = find(id);
  if (!i) return {};
  // These two kinds have no text of their own and answer with the selected entry. Indexing with
  // sel is sound because setCurSel stores only valid indices or -1, addString shifts it and
  // resetContent sets it back to -1.
  if (isDropList(i->t) || i->t.kind == ControlKind::ListBox)
    return i->sel >= 0 ? i->entries[static_cast<std::size_t>(i->sel)] : std::string();
  return i->text;
}

void MemoryControls::setText(int id, const std::string& text) {
  Item* i = find(id);
  if (!i || isDropList(i->t) || i->t.kind == ControlKind::ListBox) return;
  // A program may set a text longer than the limit; the limit binds typing.
  i->text = text;
}

int MemoryControls::count(int id) const {
  const Item* i = find(id);
  return i ? static_cast<int>(i->entries.size()) : 0;
}

std::string MemoryControls::itemText(int id, int index) const {
  const Item* i = find(id);
  if (!i || index < 0 || index >= static_cast<int>(i->entries.size())) return {};
  return i->entries[static_cast<std::size_t>(index)];
}

// Returns the index at which the entry ended up, which in a sorted box need not be the end, or -1
// for an unknown id.
int MemoryControls::addString(int id, const std::string& text) {
  Item* i = find(id);
  if (!i) return -1;
  const int at = (i->t.style & kSorted) ? sortedInsertIndex(i->entries, text) : static_cast<int>(i->entries.size());
  i->entries.insert(i->entries.begin() + at, text);
  // Keeps the selection on the same entry when the new one goes in at or before it: sel = 2 with
  // an insertion at 1 becomes 3. A sel of -1 is below every insertion index and stays.
  if (i->sel >= at) ++i->sel;
  return at;
}

void MemoryControls::resetContent(int id) {
  Item* i = find(id);
  if (!i) return;
  i->entries.clear();
  i->sel = -1;
  i->text.clear();
}

int MemoryControls::curSel(int id) const {
  const Item* i = find(id);
  return i ? i->sel : -1;
}

void MemoryControls::setCurSel(int id, int index) {
  Item* i = find(id);
  if (!i) return;
  // An index out of range clears the selection instead of being refused.
  i->sel = (index >= 0 && index < static_cast<int>(i->entries.size())) ? index : -1;
  // An editable combo box keeps its text apart from its selection, so choosing an entry copies it
  // into the text, and clearing the selection empties the text.
  if (i->t.kind == ControlKind::ComboBox && !isDropList(i->t))
    i->text = i->sel >= 0 ? i->entries[static_cast<std::size_t>(i->sel)] : std::string();
}

int MemoryControls::check(int id) const {
  const Item* i = find(id);
  return i ? i->check : 0;
}
// Stores the state for this control alone. Other radio buttons of its group are not cleared here;
// userClick does that.
void MemoryControls::setCheck(int id, int state) {
  if (Item* i = find(id)) i->check = state;
}
bool MemoryControls::enabled(int id) const {
  const Item* i = find(id);
  return i && i->enabled;
}
void MemoryControls::enable(int id, bool on) {
  if (Item* i = find(id)) i->enabled = on;
}
bool MemoryControls::visible(int id) const {
  const Item* i = find(id);
  return i && i->visible;
}
void MemoryControls::show(int id, bool on) {
  if (Item* i = find(id)) i->visible = on;
}
void MemoryControls::setFocus(int id) {
  if (find(id)) focus_ = id;
}
void MemoryControls::limitText(int id, int maxChars) {
  if (Item* i = find(id)) i->limit = maxChars;
}
int MemoryControls::textLimit(int id) const {
  const Item* i = find(id);
  return i ? i->limit : 0;
}

// State and focus are updated before the notification, so that a handler reading the controls sees
// the result of the click. Disabled, hidden and unknown controls ignore it.
void MemoryControls::userClick(int id) {
  Item* i = find(id);
  if (!i || !i->enabled || !i->visible) return;
  // Every state other than 0 goes back to 0, the indeterminate 2 included.
  if (i->t.kind == ControlKind::CheckBox) i->check = i->check ? 0 : 1;
  if (i->t.kind == ControlKind::RadioButton) {
    // Clears the whole group, the clicked button too, and then sets the clicked one, which leaves
    // one button checked. Group members without an entry of their own, such as those with id -1,
    // are skipped.
    for (int other : radioGroupOf(template_, id))
      if (Item* o = find(other)) o->check = 0;
    i->check = 1;
  }
  focus_ = id;
  notify_(id, Notification::Clicked);
}

void MemoryControls::userType(int id, const std::string& text) {
  Item* i = find(id);
  if (!i || !i->enabled || !i->visible || isDropList(i->t)) return;
  if (i->t.style & kReadOnly) return;
  // Typing is cut to the limit: with a limit of 5, "abcdefg" becomes "abcde". A limit of 0 or less
  // means none.
  i->text = (i->limit > 0 && static_cast<int>(text.size()) > i->limit) ? text.substr(0, static_cast<std::size_t>(i->limit))
                                                                       : text;
  // Typed text is no longer a chosen entry, so the selection goes even when the text equals one of
  // the entries.
  if (i->t.kind == ControlKind::ComboBox) i->sel = -1;
  focus_ = id;
  notify_(id, Notification::EditChange);
}

// The notification is sent even if index is out of range; the handler then finds curSel at -1.
void MemoryControls::userChoose(int id, int index) {
  Item* i = find(id);
  if (!i || !i->enabled || !i->visible) return;
  setCurSel(id, index);
  focus_ = id;
  notify_(id, Notification::SelChange);
}

// ---- controls as widgets -------------------------------------------------------------------------------

namespace {

// A name outside these four gives a null image, and the Picture control then shows nothing.
QImage standardIcon(const std::string& name, QWidget* w) {
  QStyle::StandardPixmap which;
  if (name == "question") which = QStyle::SP_MessageBoxQuestion;
  else if (name == "information") which = QStyle::SP_MessageBoxInformation;
  else if (name == "warning") which = QStyle::SP_MessageBoxWarning;
  else if (name == "error") which = QStyle::SP_MessageBoxCritical;
  else return {};
  return w->style()->standardIcon(which).pixmap(32, 32).toImage();
}

// A check box of several lines (BS_MULTILINE): its text wraps at blanks within its width, beside
// the box, and a click anywhere on it counts. Its text stays the template's, unbroken.
class MultiLineCheckBox : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  // Makes the whole widget clickable, as the wrapped lines can lie outside the area Qt works out
  // for a one-line label.
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString text = option.text;
    // The style draws only the box, since its text has been taken out of the option. The text is
    // drawn separately below with word wrap, in the area to the right of the box.
    option.text.clear();
    style()->drawControl(QStyle::CE_CheckBox, &option, &painter, this);
    const int indent = style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, this) +
                       style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, this);
    const QRect area = rect().adjusted(indent, 0, 0, 0);
    style()->drawItemText(&painter, area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, palette(), isEnabled(),
                          text, QPalette::WindowText);
    if (hasFocus()) {
      QStyleOptionFocusRect focus;
      focus.initFrom(this);
      // The focus frame is measured with the same flags and area as the drawn text, so it encloses
      // the wrapped lines. Change both calls together.
      focus.rect = style()->itemTextRect(fontMetrics(), area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                                         isEnabled(), text);
      style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
  }
};

// The text with a line end at each of the breaks.
QString withBreaks(const QString& text, const std::vector<int>& breaks) {
  QString out;
  int from = 0;
  // The breaks are ascending offsets into the unbroken text, and no character is dropped at them:
  // "abcdef" with breaks {2, 4} becomes "ab\ncd\nef".
  for (int at : breaks) {
    out += text.mid(from, at - from) + u'\n';
    from = at;
  }
  return out + text.mid(from);
}

std::vector<int> breaksFor(const QString& text, const QFontMetrics& metrics, int width) {
  // The width is raised to at least 1, as margins can take more than a narrow widget has.
  return pathWrapBreaks(text, std::max(width, 1), [&](const QString& piece) { return metrics.horizontalAdvance(piece); });
}

// A static of paths (kPathWrap): shown broken at blanks and separators within its width, read
// back as set.
class PathWrapLabel : public QLabel {
 public:
  using QLabel::QLabel;
  void setOriginal(const QString& text) {
    original_ = text;
    relayout();
  }
  const QString& original() const { return original_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    const QMargins m = contentsMargins();
    const int inner = width - m.left() - m.right() - 2 * margin();
    // The lines are one, plus one for each wrap break, plus one for each line end already in the
    // text. Two breaks and one line end make 4 lines.
    const int lines = static_cast<int>(breaksFor(original_, fontMetrics(), inner).size()) + 1 +
                      static_cast<int>(original_.count(u'\n'));
    return lines * fontMetrics().lineSpacing() + m.top() + m.bottom() + 2 * margin();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    relayout();
  }

 private:
  void relayout() {
    const int width = contentsRect().width() - 2 * margin();
    // Before it has its size it shows the text as set.
    const QString shown = width > 0 ? withBreaks(original_, breaksFor(original_, fontMetrics(), width)) : original_;
    // The text is set only when it differs, which spares a needless new layout on resizes that do
    // not move a break.
    if (shown != text()) QLabel::setText(shown);
  }
  QString original_;
};

// A multi-line edit of paths (kPathWrap): the same breaks within the width its lines have, the
// scroll bar's taken off once the lines need it; read back and copied as set.
class PathWrapEdit : public QPlainTextEdit {
 public:
  // Qt's own wrapping is off because relayout puts in the line ends itself. With both at work the
  // lines could break twice.
  explicit PathWrapEdit(QWidget* parent) : QPlainTextEdit(parent) { setLineWrapMode(QPlainTextEdit::NoWrap); }
  void setOriginal(const QString& text) {
    original_ = text;
    relayout();
  }
  const QString& original() const { return original_; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QPlainTextEdit::resizeEvent(event);
    relayout();
  }
  // Copying takes the selected range from the original text, so the line ends added for display do
  // not reach the clipboard.
  QMimeData* createMimeDataFromSelection() const override {
    auto* data = new QMimeData;
    const QTextCursor cursor = textCursor();
    const int from = OriginalPosition(cursor.selectionStart()), to = OriginalPosition(cursor.selectionEnd());
    data->setText(original_.mid(from, to - from));
    return data;
  }

 private:
  // Laid out from the edit's own size, so that the scroll bar coming or going does not lay it out
  // again.
  void relayout() {
    // The document margin lies inside the contents rectangle on every side, hence twice off the
    // width here and twice off the height below.
    const int margin = static_cast<int>(document()->documentMargin());
    int width = contentsRect().width() - 2 * margin;
    // Before it has its size it shows the text as set.
    breaks_ = width > 0 ? breaksFor(original_, fontMetrics(), width) : std::vector<int>();
    const int lines = static_cast<int>(breaks_.size()) + 1 + static_cast<int>(original_.count(u'\n'));
    // Second pass: if the lines are too high for the edit and a scroll bar is allowed, the breaks
    // are worked out again for the width that remains beside the bar.
    if (verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff &&
        lines * fontMetrics().lineSpacing() > contentsRect().height() - 2 * margin) {
      width -= verticalScrollBar()->sizeHint().width();
      if (width > 0) breaks_ = breaksFor(original_, fontMetrics(), width);
    }
    const QString shown = withBreaks(original_, breaks_);
    if (shown == toPlainText()) return;
    // Without the block, setPlainText would emit textChanged, and a mere resize would reach the
    // dialog as an EditChange by the user.
    QSignalBlocker block(this);
    setPlainText(shown);
  }
  // Where a position of the text shown is in the text set: less the breaks before it.
  int OriginalPosition(int shown) const {
    int before = 0;
    // Break k has k earlier line ends before it, so in the shown text it stands at breaks_[k] + k.
    // For "ab\ncd\nef" with breaks {2, 4}, shown position 6 lies past the breaks at 2 and 5,
    // giving 6 - 2 = 4, the "e".
    for (std::size_t k = 0; k < breaks_.size() && breaks_[k] + static_cast<int>(k) < shown; ++k) ++before;
    return shown - before;
  }
  QString original_;
  std::vector<int> breaks_;
};

}  // namespace

// Builds the widgets in template order, which also settles tab order, label buddies and radio
// groups. The template must outlive this object with its controls unmoved, because templates_
// points into it. The signal handlers capture this without a context object, so Qt does not drop
// them when this object goes; it must stay in place while the widgets can still emit.
WidgetControls::WidgetControls(DialogBase& owner, const DialogTemplate& t, QWidget* parent, Notify notify)
    : template_(t), notify_(std::move(notify)) {
  const DialogUnits du = DialogUnits::of(parent->font());
  std::map<const ControlTemplate*, QButtonGroup*> groups;
  QButtonGroup* group = nullptr;
  QWidget* previousStop = nullptr;
  QLabel* pendingBuddy = nullptr;
  std::vector<QGroupBox*> frames;
  for (const ControlTemplate& c : t.controls) {
    // Template positions are in dialog units, which are scaled by the parent's font. The font must
    // therefore be set on the parent before the controls are built.
    const QRect geometry(du.x(c.x), du.y(c.y), du.x(c.cx), du.y(c.cy));
    QWidget* w = nullptr;
    const QString text = toQt(c.text);
    const int id = c.id;
    switch (c.kind) {
      case ControlKind::Static: {
        QLabel* label;
        if (c.style & kPathWrap) {
          auto* paths = new PathWrapLabel(parent);
          paths->setTextFormat(Qt::PlainText);
          paths->setOriginal(text);
          label = paths;
        } else {
          label = new QLabel(parent);
          label->setTextFormat(Qt::PlainText);
          label->setWordWrap(true);
          label->setText(text);
        }
        Qt::Alignment a = (c.style & kCenter) ? Qt::AlignHCenter : (c.style & kRight) ? Qt::AlignRight : Qt::AlignLeft;
        label->setAlignment(a | Qt::AlignTop);
        if (c.style & kSunken) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // A label with a mnemonic waits for the next control that is a tab stop and becomes its
        // label, so that the shortcut moves the focus there. A later such label replaces one still
        // waiting.
        if (!(c.style & kNoPrefix) && c.text.find('&') != std::string::npos) pendingBuddy = label;
        w = label;
        break;
      }
      case ControlKind::Edit:
        if (c.style & kMultiLine) {
          QPlainTextEdit* edit;
          if (c.style & kPathWrap) {
            auto* paths = new PathWrapEdit(parent);
            paths->setOriginal(text);
            edit = paths;
          } else {
            edit = new QPlainTextEdit(parent);
            edit->setPlainText(text);
            edit->setLineWrapMode((c.style & (kHScroll | kAutoHScroll)) ? QPlainTextEdit::NoWrap
                                                                        : QPlainTextEdit::WidgetWidth);
          }
          edit->setReadOnly(c.style & kReadOnly);
          edit->setVerticalScrollBarPolicy((c.style & kVScroll) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
          edit->setHorizontalScrollBarPolicy((c.style & kHScroll) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
          // Programmatic changes block signals (setText), so this one is the user's.
          QObject::connect(edit, &QPlainTextEdit::textChanged, [this, id] { notify_(id, Notification::EditChange); });
          w = edit;
        } else {
          auto* edit = new QLineEdit(parent);
          edit->setText(text);
          edit->setReadOnly(c.style & kReadOnly);
          if (c.style & kPassword) edit->setEchoMode(QLineEdit::Password);
          edit->setAlignment((c.style & kCenter) ? Qt::AlignHCenter : (c.style & kRight) ? Qt::AlignRight : Qt::AlignLeft);
          // textEdited is emitted for user edits but not for setText, so program changes stay
          // silent here even without blocked signals.
          QObject::connect(edit, &QLineEdit::textEdited, [this, id] { notify_(id, Notification::EditChange); });
          w = edit;
        }
        break;
      case ControlKind::PushButton: {
        auto* button = new QPushButton(text, parent);
        // With auto default on, a QDialog makes whichever push button has the focus its default.
        // Turned off, the default stays with the button marked kDefault.
        button->setAutoDefault(false);
        button->setDefault(c.style & kDefault);
        QObject::connect(button, &QPushButton::clicked, [this, id] { notify_(id, Notification::Clicked); });
        w = button;
        break;
      }
      case ControlKind::CheckBox: {
        auto* box = (c.style & kMultiLine) ? new MultiLineCheckBox(text, parent) : new QCheckBox(text, parent);
        QObject::connect(box, &QCheckBox::clicked, [this, id] { notify_(id, Notification::Clicked); });
        w = box;
        break;
      }
      case ControlKind::RadioButton: {
        // A radio button joins the group opened by the latest kGroup radio button, or by the first
        // radio button if none has that flag.
        if (!group || (c.style & kGroup)) {
          group = new QButtonGroup(parent);
          group->setExclusive(true);
        }
        auto* radio = new QRadioButton(text, parent);
        // Exclusion comes from the button group instead of from sharing a parent, since all groups
        // of the dialog have the same parent.
        radio->setAutoExclusive(false);
        group->addButton(radio);
        QObject::connect(radio, &QRadioButton::clicked, [this, id] { notify_(id, Notification::Clicked); });
        w = radio;
        break;
      }
      case ControlKind::GroupBox: {
        auto* frame = new QGroupBox(text, parent);
        frames.push_back(frame);
        w = frame;
        break;
      }
      case ControlKind::ComboBox: {
        auto* combo = new QComboBox(parent);
        combo->setEditable(!(c.style & kDropDownList));
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setMaxVisibleItems(16);
        // The entries are ordered in a plain vector first, because sortedInsertIndex works on
        // strings and not on the widget.
        std::vector<std::string> sorted;
        for (const std::string& e : c.items) {
          const int at = (c.style & kSorted) ? sortedInsertIndex(sorted, e) : static_cast<int>(sorted.size());
          sorted.insert(sorted.begin() + at, e);
        }
        for (const std::string& e : sorted) combo->addItem(toQt(e));
        // Qt selects the first entry when an empty combo box is filled; this returns it to no
        // selection. It comes before the connections, and activated is emitted only for user
        // choices anyway.
        combo->setCurrentIndex(-1);
        QObject::connect(combo, qOverload<int>(&QComboBox::activated),
                         [this, id] { notify_(id, Notification::SelChange); });
        if (combo->lineEdit())
          QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, [this, id] { notify_(id, Notification::EditChange); });
        w = combo;
        break;
      }
      case ControlKind::ListBox: {
        auto* list = new QListWidget(parent);
        list->setSelectionMode((c.style & kMultiSelect) ? QAbstractItemView::ExtendedSelection
                                                        : QAbstractItemView::SingleSelection);
        std::vector<std::string> sorted;
        for (const std::string& e : c.items) {
          const int at = (c.style & kSorted) ? sortedInsertIndex(sorted, e) : static_cast<int>(sorted.size());
          sorted.insert(sorted.begin() + at, e);
        }
        for (const std::string& e : sorted) list->addItem(toQt(e));
        QObject::connect(list, &QListWidget::itemClicked, [this, id] { notify_(id, Notification::SelChange); });
        QObject::connect(list, &QListWidget::itemDoubleClicked, [this, id] { notify_(id, Notification::DoubleClick); });
        w = list;
        break;
      }
      case ControlKind::Picture: {
        auto* picture = new QLabel(parent);
        const QImage icon = standardIcon(c.text, parent);
        if (!icon.isNull()) picture->setPixmap(QPixmap::fromImage(icon));
        w = picture;
        break;
      }
      case ControlKind::Custom:
        w = owner.createCustomControl(c, parent);
        // The owner may decline to make a widget. An empty frame takes its place, since the code
        // below uses w without a test.
        if (!w) w = new QFrame(parent);
        break;
    }
    // A combo box's height in the template includes its drop-down list.
    QRect g = geometry;
    if (c.kind == ControlKind::ComboBox) g.setHeight(w->sizeHint().height());
    w->setGeometry(g);
    if (id != -1) w->setObjectName(c.name.empty() ? QStringLiteral("id%1").arg(id) : toQt(c.name));
    else if (!c.name.empty()) w->setObjectName(toQt(c.name));
    w->setEnabled(!(c.style & kDisabled));
    // An explicit hide lasts when the parent is shown later, and it is what visible() looks at.
    if (c.style & kHidden) w->hide();
    if (hasTabStop(c)) {
      w->setFocusPolicy(Qt::StrongFocus);
      // Links each stop to the one before it, so Tab follows the order of the template.
      if (previousStop) QWidget::setTabOrder(previousStop, w);
      previousStop = w;
      if (pendingBuddy && pendingBuddy != w) {
        pendingBuddy->setBuddy(w);
        pendingBuddy = nullptr;
      }
    } else if (c.kind == ControlKind::Edit || c.kind == ControlKind::ComboBox || c.kind == ControlKind::ListBox ||
               c.kind == ControlKind::Custom) {
      // Input controls that are not tab stops can still get the focus by a click. Buttons and the
      // like without a tab stop take no focus at all.
      w->setFocusPolicy(Qt::ClickFocus);
    } else if (c.kind != ControlKind::Static) {
      w->setFocusPolicy(Qt::NoFocus);
    }
    // The first control with an id is the one reached by it. Later duplicates and controls with id
    // -1 still have their widget but cannot be looked up.
    if (id != -1 && !widgets_.count(id)) {
      widgets_[id] = w;
      templates_[id] = &c;
      order_.push_back(id);
    }
  }
  // Frames stand behind the controls drawn over them.
  for (QGroupBox* frame : frames) frame->lower();
}

const ControlTemplate* WidgetControls::templateOf(int id) const {
  auto it = templates_.find(id);
  return it == templates_.end() ? nullptr : it->second;
}

QWidget* WidgetControls::widget(int id) const {
  auto it = widgets_.find(id);
  return it == widgets_.end() ? nullptr : it->second.data();
}

std::vector<std::string> WidgetControls::entries(int id) const {
  std::vector<std::string> out;
  const int n = count(id);
  for (int i = 0; i < n; ++i) out.push_back(itemText(id, i));
  return out;
}

std::string WidgetControls::text(int id) const {
  QWidget* w = widget(id);
  if (!w) return {};
  // The path classes must be tried before their Qt bases, or the text would come back with the
  // display breaks in it. They have no Q_OBJECT of their own, hence dynamic_cast and not
  // qobject_cast.
  if (auto* p = dynamic_cast<PathWrapEdit*>(w)) return fromQt(p->original());
  if (auto* p = dynamic_cast<PathWrapLabel*>(w)) return fromQt(p->original());
  if (auto* e = qobject_cast<QLineEdit*>(w)) return fromQt(e->text());
  if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return fromQt(e->toPlainText());
  if (auto* c = qobject_cast<QComboBox*>(w)) {
    if (c->isEditable()) return fromQt(c->currentText());
    return c->currentIndex() >= 0 ? fromQt(c->itemText(c->currentIndex())) : std::string();
  }
  if (auto* l = qobject_cast<QListWidget*>(w)) return l->currentRow() >= 0 ? fromQt(l->item(l->currentRow())->text()) : std::string();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return fromQt(b->text());
  if (auto* g = qobject_cast<QGroupBox*>(w)) return fromQt(g->title());
  if (auto* l = qobject_cast<QLabel*>(w)) return fromQt(l->text());
  return {};
}

namespace {

// Equal to the default maximum length of a QLineEdit, so an edit that was never limited also reads
// as unlimited in textLimit.
constexpr int kNoLimit = 32767;
constexpr char kLimitProperty[] = "pwTextLimit";

// The limit binds typing only, as the edit controls of the system have it: a text the program
// sets may be longer, and shows whole (a line edit would cut it to its length).
int limitOf(const QLineEdit& e) {
  // The property holds the limit asked for, while maxLength may be raised above it for a longer
  // text. Without the property, maxLength is itself the limit.
  const QVariant v = e.property(kLimitProperty);
  return v.isValid() ? v.toInt() : e.maxLength();
}
// The maximum length is the larger of the limit and the current length. With a limit of 5 and a
// text of 8 set by the program it is 8; after the user cuts the text to 6 it is 6, and at 3 it is
// back to 5.
void fitLimit(QLineEdit& e, int length) { e.setMaxLength(std::max(limitOf(e), length)); }

}  // namespace

void WidgetControls::setText(int id, const std::string& text) {
  QWidget* w = widget(id);
  if (!w) return;
  // Blocks the widget's signals so that a program change does not come back as a notification; for
  // multi-line edits textChanged would be emitted otherwise.
  QSignalBlocker block(w);
  if (auto* p = dynamic_cast<PathWrapEdit*>(w)) p->setOriginal(toQt(text));
  else if (auto* p = dynamic_cast<PathWrapLabel*>(w)) p->setOriginal(toQt(text));
  else if (auto* e = qobject_cast<QLineEdit*>(w)) {
    const QString q = toQt(text);
    // Must come before setText, which cuts the text to the maximum length in force at that moment.
    fitLimit(*e, static_cast<int>(q.size()));
    e->setText(q);
    // A text set by the program shows from its start.
    e->setCursorPosition(0);
  } else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) e->setPlainText(toQt(text));
  else if (auto* c = qobject_cast<QComboBox*>(w)) {
    if (c->isEditable()) {
      // The handler for typing is connected to the inner line edit, a separate object that the
      // block on the combo box does not cover.
      QSignalBlocker blockEdit(c->lineEdit());
      c->setEditText(toQt(text));
    }
  } else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(toQt(text));
  else if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(toQt(text));
  else if (auto* l = qobject_cast<QLabel*>(w)) l->setText(toQt(text));
}

int WidgetControls::count(int id) const {
  QWidget* w = widget(id);
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->count();
  if (auto* l = qobject_cast<QListWidget*>(w)) return l->count();
  return 0;
}

std::string WidgetControls::itemText(int id, int index) const {
  QWidget* w = widget(id);
  if (auto* c = qobject_cast<QComboBox*>(w)) return index >= 0 && index < c->count() ? fromQt(c->itemText(index)) : std::string();
  if (auto* l = qobject_cast<QListWidget*>(w))
    return index >= 0 && index < l->count() ? fromQt(l->item(index)->text()) : std::string();
  return {};
}

int WidgetControls::addString(int id, const std::string& text) {
  const ControlTemplate* t = templateOf(id);
  if (!t) return -1;
  // The position in a sorted box is found from the entries as shown now, so it relies on every
  // insertion having gone through the same ordering.
  const int at = (t->style & kSorted) ? sortedInsertIndex(entries(id), text) : count(id);
  QWidget* w = widget(id);
  QSignalBlocker block(w);
  if (auto* c = qobject_cast<QComboBox*>(w)) {
    // The typed text and the selection are saved before the insertion, which can change both when
    // the box was empty.
    const QString editText = c->isEditable() ? c->currentText() : QString();
    const int sel = c->currentIndex();
    c->insertItem(at, toQt(text));
    // Qt selects the first entry added to an empty box; Windows does not.
    c->setCurrentIndex(sel >= 0 && sel >= at ? sel + 1 : sel);
    // Setting the index to -1 empties the edit field, so text typed without a chosen entry is put
    // back.
    if (c->isEditable() && sel < 0) c->setEditText(editText);
    return at;
  }
  if (auto* l = qobject_cast<QListWidget*>(w)) {
    l->insertItem(at, toQt(text));
    return at;
  }
  return -1;
}

void WidgetControls::resetContent(int id) {
  QWidget* w = widget(id);
  QSignalBlocker block(w);
  if (auto* c = qobject_cast<QComboBox*>(w)) {
    c->clear();
    if (c->isEditable()) c->setEditText(QString());
  }
  if (auto* l = qobject_cast<QListWidget*>(w)) l->clear();
}

int WidgetControls::curSel(int id) const {
  QWidget* w = widget(id);
  if (auto* c = qobject_cast<QComboBox*>(w)) {
    // Typing in an editable combo leaves no entry selected unless the text is that entry's.
    if (c->isEditable() && c->currentIndex() >= 0 && c->currentText() != c->itemText(c->currentIndex())) return -1;
    return c->currentIndex();
  }
  // In a list the current item and the selected item are separate, and an item can stay current
  // after it is deselected. Only one that is both counts.
  if (auto* l = qobject_cast<QListWidget*>(w)) return l->currentItem() && l->currentItem()->isSelected() ? l->currentRow() : -1;
  return -1;
}

void WidgetControls::setCurSel(int id, int index) {
  QWidget* w = widget(id);
  QSignalBlocker block(w);
  if (auto* c = qobject_cast<QComboBox*>(w)) {
    c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
    // Clears text that was typed without an entry chosen: if the index was already -1, setting it
    // again might leave that text standing.
    if (c->isEditable() && c->currentIndex() < 0) c->setEditText(QString());
  }
  if (auto* l = qobject_cast<QListWidget*>(w)) {
    if (index >= 0 && index < l->count()) {
      l->setCurrentRow(index);
    } else {
      l->clearSelection();
      l->setCurrentRow(-1);
    }
  }
}

int WidgetControls::check(int id) const {
  if (auto* b = qobject_cast<QAbstractButton*>(widget(id))) {
    // 2 is the indeterminate state, which only check boxes have; isChecked alone cannot tell it
    // from checked.
    if (auto* box = qobject_cast<QCheckBox*>(b); box && box->checkState() == Qt::PartiallyChecked) return 2;
    return b->isChecked() ? 1 : 0;
  }
  return 0;
}

void WidgetControls::setCheck(int id, int state) {
  QWidget* w = widget(id);
  QSignalBlocker block(w);
  if (auto* box = qobject_cast<QCheckBox*>(w)) {
    // A box once put in the indeterminate state stays tristate, even after a later call sets it to
    // 0 or 1.
    box->setTristate(state == 2 || box->isTristate());
    box->setCheckState(state == 2 ? Qt::PartiallyChecked : state ? Qt::Checked : Qt::Unchecked);
  } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    if (b->group()) {
      QSignalBlocker blockGroup(b->group());
      // An exclusive group refuses to uncheck its checked button, so exclusion is lifted for the
      // change. The other buttons therefore keep their state, and the caller has to clear them, as
      // in MemoryControls::setCheck.
      b->group()->setExclusive(false);
      b->setChecked(state != 0);
      b->group()->setExclusive(true);
    } else {
      b->setChecked(state != 0);
    }
  }
}

bool WidgetControls::enabled(int id) const {
  QWidget* w = widget(id);
  return w && w->isEnabled();
}
void WidgetControls::enable(int id, bool on) {
  if (QWidget* w = widget(id)) w->setEnabled(on);
}
bool WidgetControls::visible(int id) const {
  QWidget* w = widget(id);
  // isVisible would be false for every control until the window is shown. isHidden tells whether
  // this control itself is hidden.
  return w && !w->isHidden();
}
void WidgetControls::show(int id, bool on) {
  if (QWidget* w = widget(id)) w->setVisible(on);
}
void WidgetControls::setFocus(int id) {
  if (QWidget* w = widget(id)) w->setFocus(Qt::OtherFocusReason);
}
int WidgetControls::focus() const {
  for (const auto& [id, w] : widgets_)
    if (w && (w->hasFocus() || (w->window() && w->window()->focusWidget() == w))) return id;
  return 0;
}
// Applies to single-line edits only; other controls ignore it. A maxChars of 0 or less removes the
// limit.
void WidgetControls::limitText(int id, int maxChars) {
  auto* e = qobject_cast<QLineEdit*>(widget(id));
  if (!e) return;
  // Read before the property is set below, so that the handler is connected on the first call only
  // and repeated calls do not pile up connections.
  const bool hooked = e->property(kLimitProperty).isValid();
  e->setProperty(kLimitProperty, maxChars > 0 ? maxChars : kNoLimit);
  fitLimit(*e, static_cast<int>(e->text().size()));
  // A longer text that the user shortens gives the limit back as far as it goes.
  if (!hooked)
    QObject::connect(e, &QLineEdit::textEdited, e, [e] { fitLimit(*e, static_cast<int>(e->text().size())); });
}
int WidgetControls::textLimit(int id) const {
  auto* e = qobject_cast<QLineEdit*>(widget(id));
  const int limit = e ? limitOf(*e) : kNoLimit;
  return limit != kNoLimit ? limit : 0;
}

void WidgetControls::userClick(int id) {
  QWidget* w = widget(id);
  if (!w || !w->isEnabled() || w->isHidden()) return;
  if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    b->setFocus(Qt::MouseFocusReason);
    b->click();  // toggles check boxes and radio buttons, emits clicked
  }
}

void WidgetControls::userType(int id, const std::string& text) {
  QWidget* w = widget(id);
  if (!w || !w->isEnabled() || w->isHidden()) return;
  // The focus moves even if the control then turns out to be read-only.
  w->setFocus(Qt::OtherFocusReason);
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    if (e->isReadOnly()) return;
    e->setText(toQt(text));
    // setText does not emit textEdited, so it is emitted by hand, with the text read back from the
    // edit because the maximum length may have cut it.
    emit e->textEdited(e->text());
  } else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
    if (e->isReadOnly()) return;
    e->setPlainText(toQt(text));  // textChanged is the notification
  } else if (auto* c = qobject_cast<QComboBox*>(w); c && c->lineEdit()) {
    // The selection is cleared before the text is set, since clearing it also empties the edit
    // field.
    c->setCurrentIndex(-1);
    c->lineEdit()->setText(toQt(text));
    emit c->lineEdit()->textEdited(c->lineEdit()->text());
  }
}

void WidgetControls::userChoose(int id, int index) {
  QWidget* w = widget(id);
  if (!w || !w->isEnabled() || w->isHidden()) return;
  w->setFocus(Qt::OtherFocusReason);
  setCurSel(id, index);
  // setCurSel works with signals blocked, so the signal of a user's choice is emitted here. A
  // combo box reports an index out of range as -1, while a list box left without a current item
  // sends nothing.
  if (auto* c = qobject_cast<QComboBox*>(w)) emit c->activated(c->currentIndex());
  if (auto* l = qobject_cast<QListWidget*>(w); l && l->currentItem()) emit l->itemClicked(l->currentItem());
}

// ---- windows -----------------------------------------------------------------------------------------

void paintThrough(DialogBase& owner, QPainter& painter) {
  try {
    owner.onPaint(painter);
  } catch (...) {
    DialogBase::reportException();
  }
}

PageWidget::PageWidget(DialogBase& owner, QWidget* parent) : QWidget(parent), owner_(owner) {}

// The base class paints first, so what the owner draws lies on top of it. The painter must be made
// here, as a widget may be painted only during its own paint event.
void PageWidget::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  paintThrough(owner_, painter);
}

}  // namespace plat::gui
