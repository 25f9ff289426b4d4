/*
 * Qt events arriving at the grid's child widgets are turned here into calls on the shared
 * CCellGrid, which does the painting and decides what the input means. Each widget converts
 * positions, keys and modifiers to the grid's terms and passes them with its section number or
 * through a method for its section. The handlers test Destroying() before they pass input on. The
 * in-place edit and the drop-down list also carry a flag, m_programmatic or m_closing, that keeps
 * changes made by the program from coming back as the user's. Once detached, an edit box stays
 * silent towards its logic.
 */
#include "Sections.h"

#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

#include "PainterCanvas.h"
#include "plat/gui/draw.h"
#include "plat/gui/text.h"

namespace pw::gridwidget {

using namespace grid;

// ---- Qt's terms to the grid's

int VirtualKey(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Backspace: return vk::kBack;
    case Qt::Key_Tab:
    // Backtab loses its Shift in this mapping, so callers that care about the direction add kShift
    // themselves.
    case Qt::Key_Backtab: return vk::kTab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return vk::kReturn;
    case Qt::Key_Escape: return vk::kEscape;
    case Qt::Key_Space: return vk::kSpace;
    case Qt::Key_PageUp: return vk::kPrior;
    case Qt::Key_PageDown: return vk::kNext;
    case Qt::Key_End: return vk::kEnd;
    case Qt::Key_Home: return vk::kHome;
    case Qt::Key_Left: return vk::kLeft;
    case Qt::Key_Up: return vk::kUp;
    case Qt::Key_Right: return vk::kRight;
    case Qt::Key_Down: return vk::kDown;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    default: break;
  }
  // Digits and letters have the same values in both.
  if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)) return qtKey;
  // The function keys are consecutive in both sets, so an offset is enough: F5 is 4 past F1 and
  // gives 0x74.
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 0x70 + (qtKey - Qt::Key_F1);
  // Zero doubles as "no such key": Section::keyPressEvent then sends no key down, but still sends
  // the characters the key typed.
  return 0;
}

unsigned ModifierBits(Qt::KeyboardModifiers modifiers) {
  unsigned bits = 0;
  if (modifiers & Qt::ShiftModifier) bits |= kShift;
  if (modifiers & Qt::ControlModifier) bits |= kControl;
  if (modifiers & Qt::AltModifier) bits |= kAlt;
  return bits;
}

// The requested height is the first guess for the pixel size, which then shrinks a pixel at a time
// until a whole line fits. If 12 is asked for and the font's line is 14 high at size 12, sizes 11,
// 10 and so on are tried. The size stops at 1, so a height of zero or less still yields a usable
// font, though its line may be higher than asked.
QFont InstalledFont(const QString& family, int cellHeight, int weight) {
  QFont font = QFontDatabase::hasFamily(family) ? QFont(family) : plat::gui::uiFont();
  font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
  // The height is that of a line, leading included, as the device measures a font.
  int size = std::max(cellHeight, 1);
  font.setPixelSize(size);
  while (size > 1 && QFontMetrics(font).height() > cellHeight) font.setPixelSize(--size);
  return font;
}

namespace {

// Rounds to the nearest pixel rather than cutting off: 10.6 becomes 11.
Point ToGrid(const QPointF& p) {
  const QPoint q = p.toPoint();
  return {q.x(), q.y()};
}

// One unprintable character disqualifies the whole text, and so does empty text.
// EditBox::keyPressEvent therefore leaves arrows, Backspace and the like to the line edit.
bool Printable(const QString& text) {
  if (text.isEmpty()) return false;
  for (QChar c : text)
    if (!Mask::IsPrintable(c.unicode())) return false;
  return true;
}

}  // namespace

// ---- Sections

Section::Section(CCellGrid& grid, int section) : QWidget(&grid), m_grid(grid), m_section(section) {
  setObjectName(QStringLiteral("id%1").arg(section));
  // Every pixel is painted by the grid, so that scrolling can move pixels.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Only the cell area accepts the focus, in step with the key and focus handlers below, which
  // serve no other section.
  setFocusPolicy(section == kSectionArea ? Qt::StrongFocus : Qt::NoFocus);
  if (section == kSectionTip) {
    // The tip lies over other sections, so mouse events must pass through it to the widget
    // beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
  } else {
    // Without tracking, Qt reports moves only while a button is held, and the resize cursor could
    // not appear before the press.
    setMouseTracking(true);
  }
}

// Qt keeps sending moves and the release to the widget that was pressed, even when the pointer has
// left it. Those outside count only while the grid has captured the stylus.
bool Section::Takes(const QPoint& point) const { return rect().contains(point) || m_grid.Captured(); }

// Runs after the grid has handled the event, because that handling may change whether a resize is
// armed. The cell area and the tip return early and keep the cursor they have.
void Section::UpdateCursor() {
  bool armed = false;
  Qt::CursorShape shape = Qt::ArrowCursor;
  switch (m_section) {
    case kSectionColumnHeading: armed = m_grid.ColumnHeadingArmed(), shape = Qt::SplitHCursor; break;
    case kSectionRowHeading: armed = m_grid.RowHeadingArmed(), shape = Qt::SplitVCursor; break;
    case kSectionCorner: armed = m_grid.CornerArmed(), shape = Qt::SizeFDiagCursor; break;
    default: return;
  }
  if (armed)
    setCursor(shape);
  else
    unsetCursor();
}

bool Section::event(QEvent* event) {
  // Tab stays with the area only while it asks for it; otherwise it moves the focus on.
  if (m_section == kSectionArea && event->type() == QEvent::KeyPress && !m_grid.Destroying()) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && m_grid.AreaWantsKey(vk::kTab)) {
      // Called directly because QWidget::event would use Tab to move the focus before the key
      // handler could settle it.
      keyPressEvent(key);
      return true;
    }
  }
  return QWidget::event(event);
}

void Section::paintEvent(QPaintEvent* event) {
  if (m_grid.Destroying()) return;
  QPainter painter(this);
  PainterCanvas canvas(painter, m_grid);
  // The tip is painted whole, whatever part of it the event asks for.
  if (m_section == kSectionTip) {
    canvas.SetBounds(rect());
    m_grid.PaintTip(canvas);
    return;
  }
  // One pass over the region's bounding box; the painter keeps to the region itself, where the
  // pass repaints every pixel.
  const QRect r = event->rect();
  canvas.SetBounds(r);
  // The right and bottom edges are one past the last pixel, unlike QRect::right(). With left 10
  // and width 5, QRect::right() is 14 and the clip's right is 15.
  const Rect clip{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  switch (m_section) {
    case kSectionArea: m_grid.PaintArea(canvas, clip); break;
    case kSectionColumnHeading: m_grid.PaintColumnHeading(canvas, clip); break;
    case kSectionRowHeading: m_grid.PaintRowHeading(canvas, clip); break;
    case kSectionCorner: m_grid.PaintCorner(canvas, clip); break;
    default: break;
  }
}

void Section::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || m_grid.Destroying()) return;
  const Point p = ToGrid(event->position());
  const unsigned modifiers = ModifierBits(event->modifiers());
  switch (m_section) {
    case kSectionArea: m_grid.AreaPress(p, modifiers); break;
    case kSectionColumnHeading: m_grid.ColumnHeadingPress(p, modifiers); break;
    case kSectionRowHeading: m_grid.RowHeadingPress(p, modifiers); break;
    case kSectionCorner: m_grid.CornerPress(p, modifiers); break;
    default: break;
  }
  UpdateCursor();
}

void Section::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || m_grid.Destroying()) return;
  // A release outside the section and without capture is dropped: the grid is not told of it.
  if (!Takes(event->position().toPoint())) return;
  const Point p = ToGrid(event->position());
  switch (m_section) {
    case kSectionArea: m_grid.AreaRelease(p, ModifierBits(event->modifiers())); break;
    case kSectionColumnHeading: m_grid.ColumnHeadingRelease(p); break;
    case kSectionRowHeading: m_grid.RowHeadingRelease(p); break;
    case kSectionCorner: m_grid.CornerRelease(p); break;
    default: break;
  }
  UpdateCursor();
}

void Section::mouseDoubleClickEvent(QMouseEvent* event) {
  // Qt has sent the press and release of the first tap already; the second press is this.
  if (event->button() != Qt::LeftButton || m_grid.Destroying()) return;
  const Point p = ToGrid(event->position());
  switch (m_section) {
    case kSectionArea: m_grid.AreaDoubleClick(p, ModifierBits(event->modifiers())); break;
    case kSectionColumnHeading: m_grid.ColumnHeadingDoubleClick(p); break;
    case kSectionRowHeading: m_grid.RowHeadingDoubleClick(p); break;
    case kSectionCorner: m_grid.CornerDoubleClick(p); break;
    default: break;
  }
}

void Section::mouseMoveEvent(QMouseEvent* event) {
  if (m_grid.Destroying()) return;
  // A move event names no button of its own, so the held buttons are read instead. Moves with none
  // held go to the grid without the Takes test.
  const bool down = (event->buttons() & Qt::LeftButton) != 0;
  if (down && !Takes(event->position().toPoint())) return;
  const Point p = ToGrid(event->position());
  switch (m_section) {
    case kSectionArea: m_grid.AreaMove(p, down, ModifierBits(event->modifiers())); break;
    case kSectionColumnHeading: m_grid.ColumnHeadingMove(p, down); break;
    case kSectionRowHeading: m_grid.RowHeadingMove(p, down); break;
    case kSectionCorner: m_grid.CornerMove(p, down); break;
    default: break;
  }
  UpdateCursor();
}

void Section::wheelEvent(QWheelEvent* event) {
  if (!m_grid.Destroying()) m_grid.Wheel(m_section, event->angleDelta());
  // An event left unaccepted would travel on to the parent widget, so it is accepted even when the
  // grid is being destroyed.
  event->accept();
}

void Section::keyPressEvent(QKeyEvent* event) {
  if (m_section != kSectionArea || m_grid.Destroying()) {
    QWidget::keyPressEvent(event);
    return;
  }
  unsigned modifiers = ModifierBits(event->modifiers());
  if (event->key() == Qt::Key_Backtab) modifiers |= kShift;
  if (const int key = VirtualKey(event->key())) m_grid.AreaKeyDown(key, modifiers);
  // The characters a key types follow its key down, as on the device.
  for (char32_t c : event->text().toUcs4()) m_grid.AreaChar(c);
  event->accept();
}

void Section::keyReleaseEvent(QKeyEvent* event) {
  // A held key repeats as releases and presses; only the last release ends the repeats.
  if (m_section == kSectionArea && !event->isAutoRepeat() && !m_grid.Destroying()) m_grid.AreaKeyUp();
  event->accept();
}

void Section::focusInEvent(QFocusEvent* event) {
  // A popup menu takes no focus on the device; the grid does not see it here either.
  if (m_section == kSectionArea && event->reason() != Qt::PopupFocusReason && !m_grid.Destroying())
    m_grid.AreaFocusIn();
}

void Section::focusOutEvent(QFocusEvent* event) {
  if (m_section == kSectionArea && event->reason() != Qt::PopupFocusReason && !m_grid.Destroying())
    m_grid.AreaFocusOut();
}

// ---- Scroll bars

SectionScrollBar::SectionScrollBar(CCellGrid& grid, int section, Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent), m_grid(grid), m_section(section) {
  setObjectName(QStringLiteral("id%1").arg(section));
  setFocusPolicy(Qt::NoFocus);
  // Qt emits this signal with the slider position already moved but the value not yet changed, so
  // the grid hears of the action before any change of value.
  connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
    if (!m_grid.Destroying()) m_grid.ScrollBarAction(m_section, action);
  });
  connect(this, &QAbstractSlider::sliderReleased, this, [this] {
    if (!m_grid.Destroying()) m_grid.ScrollBarReleased(m_section);
  });
}

// Worked out from the style at each call, so it follows the bar's present range, value and size.
QRect SectionScrollBar::ThumbRect() const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}

void SectionScrollBar::mousePressEvent(QMouseEvent* event) {
  // Stored before the base class runs, since its handling can emit actionTriggered at once and
  // Stylus() must already give this point. mapTo needs the grid to be an ancestor of the bar,
  // which the parent given to the constructor must ensure.
  m_stylus = mapTo(&m_grid, event->position().toPoint());
  QScrollBar::mousePressEvent(event);
}

void SectionScrollBar::mouseMoveEvent(QMouseEvent* event) {
  m_stylus = mapTo(&m_grid, event->position().toPoint());
  QScrollBar::mouseMoveEvent(event);
}

void SectionScrollBar::wheelEvent(QWheelEvent* event) {
  if (!m_grid.Destroying()) m_grid.Wheel(m_section, event->angleDelta());
  event->accept();
}

// ---- Tab bar

TabBarSection::TabBarSection(CCellGrid& grid)
    : QWidget(&grid), m_grid(grid), m_scrollBar(new SectionScrollBar(grid, 100, Qt::Horizontal, this)) {
  setObjectName(QStringLiteral("id%1").arg(kSectionTabBar));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
}

void TabBarSection::paintEvent(QPaintEvent*) {
  if (m_grid.Destroying()) return;
  QPainter painter(this);
  PainterCanvas canvas(painter, m_grid);
  canvas.SetBounds(rect());
  m_grid.PaintTabBar(canvas);
  // The owner may have added tabs since the bar's range was set.
  m_grid.SyncTabBarScrollBar();
}

void TabBarSection::resizeEvent(QResizeEvent*) {
  // The scroll bar never exceeds the tab bar: a wanted width of 120 in a bar 80 wide becomes 80.
  m_scrollBar->setGeometry(0, 0, std::min(m_grid.GetTabBar().ScrollBarWidth(), width()), height());
}

void TabBarSection::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && !m_grid.Destroying()) m_grid.TabBarPress(ToGrid(event->position()));
}

void TabBarSection::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && !m_grid.Destroying()) m_grid.TabBarRelease(ToGrid(event->position()));
}

void TabBarSection::mouseMoveEvent(QMouseEvent* event) {
  if (m_grid.Destroying()) return;
  m_grid.TabBarMove(ToGrid(event->position()), (event->buttons() & Qt::LeftButton) != 0);
  if (m_grid.TabBarArmed())
    setCursor(Qt::SplitHCursor);
  else
    unsetCursor();
}

// ---- In-place edit

EditBox::EditBox(CCellGrid& grid, QWidget* parent) : QLineEdit(parent), m_grid(grid) {
  setObjectName(QStringLiteral("id237"));
  // Without a frame and aligned to the top, the line edit starts its text 2 pixels right of
  // its left edge and 1 below its top.
  setFrame(false);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setTextMargins(0, 0, 0, 0);
  hide();
  connect(this, &QLineEdit::textEdited, this, [this] {
    if (m_attached && !m_programmatic && !m_grid.Destroying()) Logic().TextEdited();
  });
}

// Callers check m_attached first; a detached box must not reach the grid's edit logic.
CCellGridMaskEdit& EditBox::Logic() const { return m_grid.GetEdit(); }

std::u16string EditBox::GetText() const {
  // The named string keeps the buffer alive while it is copied. Passing the size keeps the copy
  // from depending on a terminator.
  const QString t = text();
  return std::u16string(reinterpret_cast<const char16_t*>(t.utf16()), static_cast<std::size_t>(t.size()));
}

void EditBox::SetText(std::u16string_view t) {
  m_programmatic = true;
  setText(QString::fromUtf16(t.data(), static_cast<qsizetype>(t.size())));
  m_programmatic = false;
}

// The end is one past the last selected character: "bc" selected in "abcd" gives 1 and 3. With no
// selection both are the cursor position.
void EditBox::GetSelection(int* start, int* end) const {
  if (hasSelectedText()) {
    *start = selectionStart();
    *end = selectionEnd();
  } else {
    *start = *end = cursorPosition();
  }
}

// Qt wants a length where the interface has an end, so 1 and 3 become start 1, length 2. Equal
// ends only place the cursor.
void EditBox::SetSelection(int start, int end) {
  m_programmatic = true;
  if (start == end)
    setCursorPosition(start);
  else
    setSelection(start, end - start);
  m_programmatic = false;
}

void EditBox::Insert(std::u16string_view t) {
  // The insertion replaces the selection, so the selected characters do not count. With a limit of
  // 10, text of 9 and 2 selected, inserting 3 gives 10 and passes; inserting 4 gives 11 and is
  // refused whole, not cut to fit.
  const qsizetype after = text().size() - selectedText().size() + static_cast<qsizetype>(t.size());
  if (m_limit > 0 && after > m_limit) return;
  m_programmatic = true;
  insert(QString::fromUtf16(t.data(), static_cast<qsizetype>(t.size())));
  m_programmatic = false;
}

void EditBox::SetLimit(int limit) {
  // Zero or less means no limit of the grid's own, and Insert then skips its check. The line edit
  // gets Qt's default maximum instead. Lowering the limit below the present length makes Qt
  // truncate the text.
  m_limit = std::max(limit, 0);
  setMaxLength(m_limit > 0 ? m_limit : 32767);
}

void EditBox::ScrollCaretIntoView() { update(); }

bool EditBox::event(QEvent* event) {
  // Tab, Shift+Tab, Return and Escape end or move the edit before focus handling and shortcuts
  // see them.
  if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) && m_attached &&
      !m_grid.Destroying()) {
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    const int key = VirtualKey(keyEvent->key());
    if ((key == vk::kTab || key == vk::kReturn || key == vk::kEscape) && Logic().WantsKey(key)) {
      keyEvent->accept();
      // Qt asks with ShortcutOverride first; accepting that brings the key back as a KeyPress
      // instead of firing a shortcut. Only the second is acted on, so the logic gets the key once.
      if (event->type() == QEvent::KeyPress) {
        unsigned modifiers = ModifierBits(keyEvent->modifiers());
        if (keyEvent->key() == Qt::Key_Backtab) modifiers |= kShift;
        Logic().KeyDown(key, modifiers);
      }
      return true;
    }
  }
  return QLineEdit::event(event);
}

void EditBox::keyPressEvent(QKeyEvent* event) {
  if (!m_attached || m_grid.Destroying()) return;
  const int key = VirtualKey(event->key());
  // Up and Down go to the logic first; when it declines them, the line edit handles them.
  if ((key == vk::kUp || key == vk::kDown) && Logic().KeyDown(key, ModifierBits(event->modifiers()))) return;
  // Typed characters pass the mask and the owner before they are inserted; editing keys and
  // the clipboard are the line edit's own, and it reports their changes (textEdited).
  const QString typed = event->text();
  // Control with a letter is a command (the clipboard, undo), whatever text the key carries.
  const Qt::KeyboardModifiers held = event->modifiers();
  // Control with Alt is how AltGr arrives on some keyboards, and it types characters, so that pair
  // is not taken as a command.
  const bool command = (held & (Qt::ControlModifier | Qt::MetaModifier)) && !(held & Qt::AltModifier);
  if (!command && Printable(typed)) {
    for (QChar c : typed) {
      // Char may end the edit and detach the box, so the flag is tested again before each
      // character.
      if (!m_attached) break;
      Logic().Char(c.unicode());
    }
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
  // Keys the line edit has no use for stay with it, as they do with an edit on the device;
  // passed on, they would move the grid under the edit.
  event->accept();
}

void EditBox::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // Opening a popup, such as the context menu, must not look to the logic like leaving and
  // re-entering the edit.
  if (m_attached && event->reason() != Qt::PopupFocusReason && !m_grid.Destroying()) Logic().FocusIn();
}

void EditBox::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (m_attached && event->reason() != Qt::PopupFocusReason && !m_grid.Destroying()) Logic().FocusOut();
}

// ---- Drop-down list

DropList::DropList(CCellGrid& grid, QWidget* parent) : QListWidget(parent), m_grid(grid) {
  setObjectName(QStringLiteral("id%1").arg(CCellGridDropListType::kListId));
  setFrameShape(QFrame::Box);
  setLineWidth(1);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setUniformItemSizes(true);
  setFocusPolicy(Qt::StrongFocus);
  hide();
  connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (item && !m_closing && !m_grid.Destroying()) m_grid.DropListChoose(plat::gui::fromQt(item->text()));
  });
}

void DropList::Close() {
  m_closing = true;
  // Hiding a focused widget makes Qt pick another for the focus, so the area gets it first.
  // m_closing is already set, which keeps focusOutEvent from reporting the loss as the user's.
  if (hasFocus() && !m_grid.Destroying()) m_grid.FocusToArea();
  hide();
  m_closing = false;
}

void DropList::keyPressEvent(QKeyEvent* event) {
  if (m_grid.Destroying()) return;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // An item can be current without being selected; Return then cancels instead of choosing it.
      if (QListWidgetItem* item = currentItem(); item && item->isSelected())
        m_grid.DropListChoose(plat::gui::fromQt(item->text()));
      else
        m_grid.DropListCancel();
      return;
    case Qt::Key_Escape: m_grid.DropListCancel(); return;
    default: QListWidget::keyPressEvent(event);
  }
}

void DropList::focusOutEvent(QFocusEvent* event) {
  QListWidget::focusOutEvent(event);
  if (!m_closing && event->reason() != Qt::PopupFocusReason && !m_grid.Destroying()) m_grid.DropListFocusLost();
}

}  // namespace pw::gridwidget
