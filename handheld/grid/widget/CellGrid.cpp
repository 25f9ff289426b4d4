// The grid widget: its child windows, its resources, and what the grid's logic asks of it.
#include "cellgrid/CellGrid.h"

#include <variant>

#include <QFontMetrics>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QTimer>

#include "PainterCanvas.h"
#include "Sections.h"
#include "plat/gui/draw.h"
#include "plat/gui/text.h"
#include "plat/gui/win.h"

namespace pw {

using namespace grid;
using gridwidget::DropList;
using gridwidget::EditBox;
using gridwidget::SectionScrollBar;
using gridwidget::TabBarSection;

// One slot of the resource table. The type held in the variant is the kind of the handle, which
// lets FontOf, PenOf and BitmapOf turn away handles of another kind.
struct CCellGrid::Resource {
  std::variant<QFont, QColor, QImage> value;
};

namespace {

constexpr std::uint32_t kClipChildren = 0x02000000u;
// Stands in for a section number in ScrollBarAction, ScrollBarReleased and Wheel, so it must
// differ from the kSection values those methods handle.
constexpr int kTabBarScrollBar = 100;
// Lines a notch of the wheel scrolls, and the angle of a notch.
constexpr int kWheelLines = 3;
constexpr int kNotch = 120;

// Read once, as a grid is constructed, and handed to its Control base.
Palette SystemPalette() {
  using namespace plat::gui::win;
  Palette p;
  p.windowText = plat::gui::sysColor(COLOR_WINDOWTEXT);
  p.window = plat::gui::sysColor(COLOR_WINDOW);
  p.highlightText = plat::gui::sysColor(COLOR_HIGHLIGHTTEXT);
  p.highlight = plat::gui::sysColor(COLOR_HIGHLIGHT);
  p.buttonFace = plat::gui::sysColor(COLOR_BTNFACE);
  p.buttonShadow = plat::gui::sysColor(COLOR_BTNSHADOW);
  return p;
}

Metrics SystemMetrics() {
  using namespace plat::gui::win;
  Metrics m;
  m.vScrollWidth = plat::gui::systemMetric(SM_CXVSCROLL);
  m.hScrollHeight = plat::gui::systemMetric(SM_CYHSCROLL);
  // The arrows of a horizontal bar are as wide as the bar is high.
  m.hScrollArrowWidth = m.hScrollHeight;
  return m;
}

// Right and bottom of a Rect are exclusive, so its width and height carry over unchanged: {10, 20,
// 50, 36} becomes 40 by 16 pixels at (10, 20).
QRect ToQt(const Rect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

// An empty rectangle hides the widget even when shown is true, so a section the layout gives no
// room disappears.
void Place(QWidget* widget, const Rect& rect, bool shown) {
  widget->setGeometry(ToQt(rect));
  widget->setVisible(shown && !rect.IsEmpty());
}

}  // namespace

// Control receives this object as both its listener and its view, and calls back through them. The
// child windows therefore have to exist before anything here can set off a layout.
CCellGrid::CCellGrid(QWidget* parent)
    : QWidget(parent), Notifications(), View(), Control(*this, *this, SystemPalette(), SystemMetrics()) {
  m_gridFont = font();
  // paintEvent fills all it is asked to paint, so Qt need not erase the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_area = new gridwidget::Section(*this, kSectionArea);
  m_columnHeading = new gridwidget::Section(*this, kSectionColumnHeading);
  m_rowHeading = new gridwidget::Section(*this, kSectionRowHeading);
  m_corner = new gridwidget::Section(*this, kSectionCorner);
  m_vScroll = new SectionScrollBar(*this, kSectionVScroll, Qt::Vertical, this);
  m_hScroll = new SectionScrollBar(*this, kSectionHScroll, Qt::Horizontal, this);
  m_tabBarSection = new TabBarSection(*this);
  m_tip = new gridwidget::Section(*this, kSectionTip);
  // Focus given to the grid as a whole ends up in the cell area, which takes the keys.
  setFocusProxy(m_area);
  m_autoScroll = new QTimer(this);
  connect(m_autoScroll, &QTimer::timeout, this, [this] {
    if (!m_destroying) AutoScrollTick();
  });
  GetTabBar().SetFont(AddFont(gridwidget::InstalledFont(QStringLiteral("Arial"), 14, 500)));
  // Comes last because the layout it leads to may call LayoutChanged, which uses each of the
  // sections and bars made above.
  SetClientSize({width(), height()});
}

// The flag is set first: deleting children can move the focus or cause other callbacks, and the
// view methods that touch child windows return early once it is set.
CCellGrid::~CCellGrid() {
  m_destroying = true;
  m_autoScroll->stop();
  // The children go while the logic they report to is still there.
  delete m_dropList.data();
  // The list and the edit are children of the area, so they go before it. Either pointer may be
  // null, which delete accepts. An edit already given to deleteLater is no longer in m_edit and
  // goes with the area.
  delete m_edit.data();
  for (QWidget* child : std::initializer_list<QWidget*>{m_tip, m_tabBarSection, m_hScroll, m_vScroll, m_corner,
                                                        m_rowHeading, m_columnHeading, m_area})
    delete child;
}

// Attaches the grid to its window and shows it. Changing the parent hides a widget, so show must
// follow setParent. Created runs last, when font, name and geometry are in place. Without a parent
// the grid keeps its own font.
bool CCellGrid::CreateGrid(std::uint32_t style, const Rect& rect, QWidget* parent, int id) {
  m_style = style | kClipChildren;
  if (parent != parentWidget()) setParent(parent);
  m_gridFont = parent ? parent->font() : font();
  setObjectName(QStringLiteral("id%1").arg(id));
  setGeometry(ToQt(rect));
  show();
  Created();
  return true;
}

// ---- Resources

Handle CCellGrid::AddFont(const QFont& font) {
  m_resources.push_back({font});
  // A handle is the slot's index plus one: the first resource gets 1, and 0 stays free to mean
  // none.
  return m_resources.size();
}

Handle CCellGrid::AddPen(Colour colour) {
  m_resources.push_back({QColor(RedOf(colour), GreenOf(colour), BlueOf(colour))});
  return m_resources.size();
}

Handle CCellGrid::AddBitmap(const QImage& bitmap) {
  m_resources.push_back({bitmap});
  return m_resources.size();
}

const QFont& CCellGrid::FontOf(Handle handle) const {
  // The range is tested before 1 is taken off, so handle 0 never becomes an index. With three
  // resources, handle 99 fails the range and a pen's handle fails get_if; both end at the grid's
  // font. The reference returned may point into the table, so do not hold it while adding
  // resources.
  if (handle >= 1 && handle <= m_resources.size())
    if (const auto* f = std::get_if<QFont>(&m_resources[handle - 1].value)) return *f;
  return m_gridFont;
}

QColor CCellGrid::PenOf(Handle handle) const {
  if (handle >= 1 && handle <= m_resources.size())
    if (const auto* c = std::get_if<QColor>(&m_resources[handle - 1].value)) return *c;
  return QColor(0, 0, 0);
}

const QImage* CCellGrid::BitmapOf(Handle handle) const {
  // A null image counts as no bitmap, so a caller who gets a pointer can rely on there being
  // pixels to draw.
  if (handle >= 1 && handle <= m_resources.size())
    if (const auto* b = std::get_if<QImage>(&m_resources[handle - 1].value); b && !b->isNull()) return b;
  return nullptr;
}

// ---- Popup menu and edit commands

QMenu& CCellGrid::PopupMenu() {
  // Made on first use and then kept, so the triggered signal is connected just once and commands
  // can be appended before the menu is ever shown.
  if (!m_menu) {
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("popup"));
    // The action carries its command number as data, set by AppendMenuCommand; the section is the
    // one ShowPopupMenu stored last.
    connect(m_menu, &QMenu::triggered, this, [this](QAction* action) {
      if (!m_destroying) MenuCommand(m_menuSection, action->data().toInt());
    });
  }
  return *m_menu;
}

void CCellGrid::AppendMenuCommand(int commandId, const std::string& text) {
  PopupMenu().addAction(plat::gui::toQt(text))->setData(commandId);
}

// Returns 1 when the command reached an editor and 0 when no cell is being edited. The result does
// not tell whether the text changed.
int CCellGrid::SendToEdit(void (*command)(QLineEdit&)) {
  if (!m_edit || !m_edit->Attached()) return 0;
  command(*m_edit);
  return 1;
}

int CCellGrid::EditCut() { return SendToEdit([](QLineEdit& e) { e.cut(); }); }
int CCellGrid::EditCopy() { return SendToEdit([](QLineEdit& e) { e.copy(); }); }
int CCellGrid::EditPaste() { return SendToEdit([](QLineEdit& e) { e.paste(); }); }
int CCellGrid::EditUndo() { return SendToEdit([](QLineEdit& e) { e.undo(); }); }

// ---- Child windows

QWidget* CCellGrid::SectionWidget(int section) const {
  switch (section) {
    case kSectionArea: return m_area;
    case kSectionColumnHeading: return m_columnHeading;
    case kSectionRowHeading: return m_rowHeading;
    case kSectionCorner: return m_corner;
    case kSectionVScroll: return m_vScroll;
    case kSectionHScroll: return m_hScroll;
    case kSectionTip: return m_tip;
    case kSectionTabBar: return m_tabBarSection;
    default: return nullptr;
  }
}

QScrollBar* CCellGrid::TabBarScrollBar() const { return m_tabBarSection->ScrollBar(); }

// An edit box that has been detached is on its way out and is not reported.
QLineEdit* CCellGrid::EditWindow() const { return m_edit && m_edit->Attached() ? m_edit.data() : nullptr; }

// The list window can exist without being open, so its visibility decides.
QListWidget* CCellGrid::DropListWindow() const { return m_dropList && m_dropList->isVisible() ? m_dropList.data() : nullptr; }

void CCellGrid::paintEvent(QPaintEvent* event) {
  // Only the gaps between the children show.
  QPainter painter(this);
  painter.fillRect(event->rect(), plat::gui::toQColor(GetPalette().buttonFace));
}

// The children are not moved here: the logic works out the new layout and LayoutChanged places
// them.
void CCellGrid::resizeEvent(QResizeEvent*) { SetClientSize({width(), height()}); }

// ---- View

void CCellGrid::LayoutChanged() {
  if (m_destroying) return;
  const Layout& l = GetLayout();
  Place(m_corner, l.corner, true);
  Place(m_columnHeading, l.columnHeading, true);
  Place(m_rowHeading, l.rowHeading, true);
  Place(m_area, l.area, true);
  // The bars have flags of their own in the layout; the other sections are hidden only by an empty
  // rectangle.
  Place(m_vScroll, l.vScroll, l.vScrollShown);
  Place(m_hScroll, l.hScroll, l.hScrollShown);
  Place(m_tabBarSection, l.tabBar, true);
  ScrollBarsChanged();
  // The gaps between the children may have moved, and the grid itself paints those.
  update();
}

void CCellGrid::InvalidateArea(const Rect& rect) {
  // This only queues a repaint. Qt joins the rectangles asked for and paints them together later.
  if (!m_destroying) m_area->update(ToQt(rect));
}

void CCellGrid::ScrollArea(int dx, int dy) {
  // The rectangle form keeps the edit and the list where they are.
  if (!m_destroying) m_area->scroll(dx, dy, m_area->rect());
}

void CCellGrid::InvalidateSection(int section) {
  if (m_destroying) return;
  // For a scroll bar a change means a new range or position, so it is brought up to date and then
  // repaints itself if needed.
  if (section == kSectionVScroll || section == kSectionHScroll) {
    SyncScrollBar(section);
    return;
  }
  if (QWidget* widget = SectionWidget(section)) widget->update();
}

void CCellGrid::ScrollBarsChanged() {
  if (m_destroying) return;
  SyncScrollBar(kSectionVScroll);
  SyncScrollBar(kSectionHScroll);
  SyncTabBarScrollBar();
}

// Copies the logic's range to the Qt bar. The logic's maximum includes the last page and Qt's does
// not: a range up to 99 with a page of 10 gives a slider maximum of 99 - 10 + 1 = 90.
void CCellGrid::SyncScrollBar(int section) {
  SectionScrollBar* bar = section == kSectionVScroll ? m_vScroll : m_hScroll;
  const SliderRange s = ToSlider(section == kSectionVScroll ? VScrollBar().range : HScrollBar());
  // Setting the bar is no user action: nothing of it comes back to the grid.
  const QSignalBlocker block(bar);
  // The range goes in before the value, because setValue clamps to the range in force.
  bar->setRange(s.minimum, s.maximum);
  bar->setPageStep(s.pageStep);
  bar->setSingleStep(1);
  // A thumb being dragged stays under the stylus.
  if (!bar->isSliderDown()) bar->setValue(s.value);
}

void CCellGrid::SyncTabBarScrollBar() {
  QScrollBar* bar = m_tabBarSection->ScrollBar();
  const SliderRange s = ToSlider(GetTabBar().ScrollBarRange());
  const QSignalBlocker block(bar);
  bar->setRange(s.minimum, s.maximum);
  bar->setPageStep(s.pageStep);
  bar->setSingleStep(1);
  // Set without asking whether the thumb is held: this bar obeys only its arrows, so a dragged
  // thumb returns to the logic's position.
  bar->setValue(s.value);
}

// Turns a Qt slider action into a call on the logic. Qt has already moved the slider position when
// it reports an action, but the logic decides where the grid really goes, so the bar is set from
// the logic afterwards.
void CCellGrid::ScrollBarAction(int section, int sliderAction) {
  const ScrollAction action = FromSliderAction(static_cast<SliderAction>(sliderAction));
  if (section == kTabBarScrollBar) {
    // Pages and thumb moves are ignored here. Two steps down take the strip 10 pixels on and leave
    // the bar at 2.
    if (action == ScrollAction::kLineUp || action == ScrollAction::kLineDown)
      TabBarScroll(action == ScrollAction::kLineUp ? -1 : 1);
    SyncTabBarScrollBar();
    return;
  }
  SectionScrollBar* bar = section == kSectionVScroll ? m_vScroll : m_hScroll;
  // A thumb moves only under the stylus; any other move of it is put back.
  if (action == ScrollAction::kNone || (action == ScrollAction::kThumbTrack && !bar->isSliderDown())) {
    SyncScrollBar(section);
    return;
  }
  const QPoint stylus = bar->Stylus();
  if (section == kSectionVScroll)
    VScroll(action, bar->sliderPosition(), {stylus.x(), stylus.y()});
  else
    HScroll(action, bar->sliderPosition(), {stylus.x(), stylus.y()});
  // An arrow or page step may be cut short at an end, so the bar takes the position the logic
  // reached. While the thumb is tracked it is left alone.
  if (action != ScrollAction::kThumbTrack) SyncScrollBar(section);
}

// Letting go of the thumb is what scrolls the grid to the slider's position; while it is dragged,
// the action is kThumbTrack. The tab bar's thumb has no say, so its release is dropped.
void CCellGrid::ScrollBarReleased(int section) {
  if (section == kTabBarScrollBar) return;
  SectionScrollBar* bar = section == kSectionVScroll ? m_vScroll : m_hScroll;
  const QPoint stylus = bar->Stylus();
  if (section == kSectionVScroll)
    VScroll(ScrollAction::kThumbPosition, bar->sliderPosition(), {stylus.x(), stylus.y()});
  else
    HScroll(ScrollAction::kThumbPosition, bar->sliderPosition(), {stylus.x(), stylus.y()});
  SyncScrollBar(section);
}

void CCellGrid::Wheel(int section, QPoint angle) {
  // The wheel acts as the scroll bars' arrows do.
  m_wheel += angle;
  // Division truncates toward zero and the remainder stays in m_wheel, so fine-grained wheels add
  // up. Two turns of 80 give 80 / 120 = 0, keeping 80, then 160 / 120 = 1, keeping 40. Negative
  // angles work the same way.
  const int rows = m_wheel.y() / kNotch, columns = m_wheel.x() / kNotch;
  m_wheel -= QPoint(columns * kNotch, rows * kNotch);
  // Over a horizontal bar an upright notch moves columns instead of rows.
  const bool horizontal = section == kSectionHScroll || section == kTabBarScrollBar;
  // A notch away from the user is +120, one row notch, and becomes three kLineUp actions.
  for (int i = 0; i < std::abs(rows) * kWheelLines; ++i) {
    const ScrollAction a = rows > 0 ? ScrollAction::kLineUp : ScrollAction::kLineDown;
    horizontal ? HScroll(a, 0, {}) : VScroll(a, 0, {});
  }
  // A sideways notch moves a single column; the three lines a notch apply only to the upright
  // wheel.
  for (int i = 0; i < std::abs(columns); ++i)
    HScroll(columns > 0 ? ScrollAction::kLineUp : ScrollAction::kLineDown, 0, {});
}

void CCellGrid::FocusToArea() {
  if (!m_destroying) m_area->setFocus(Qt::OtherFocusReason);
}

void CCellGrid::FocusToEditor() {
  if (m_edit && m_edit->Attached() && !m_destroying) m_edit->setFocus(Qt::OtherFocusReason);
}

// Only a flag is kept, since Qt itself sends the moves to the pressed widget until the button is
// released.
void CCellGrid::CaptureStylus(bool capture) { m_captured = capture; }

void CCellGrid::ShowPopupMenu(int section, Point point) {
  QWidget* owner = SectionWidget(section);
  if (!owner || m_destroying) return;
  // popup returns at once and the choice comes later, so the section is stored for the triggered
  // handler.
  m_menuSection = section;
  PopupMenu().popup(owner->mapToGlobal(QPoint(point.x, point.y)));
}

// The box stays hidden until ShowEditor. It belongs to the area, and the caller ends it with
// DestroyEditor, never with delete. An earlier editor must be destroyed first, as m_edit is
// overwritten.
TextBox* CCellGrid::CreateEditor(const EditorSpec& spec) {
  if (m_destroying) return nullptr;
  auto* box = new EditBox(*this, m_area);
  box->setFont(FontOf(spec.font));
  box->setGeometry(ToQt(spec.rect));
  box->SetLimit(spec.limit);
  m_edit = box;
  return box;
}

void CCellGrid::ShowEditor() {
  if (!m_edit) return;
  m_edit->show();
  m_edit->raise();
  m_edit->setFocus(Qt::OtherFocusReason);
  // With the whole text selected, the first key typed replaces it.
  m_edit->selectAll();
}

void CCellGrid::DestroyEditor() {
  EditBox* box = m_edit.data();
  // Cleared before anything else, so a call that comes back in through the focus change or the
  // hiding finds no editor.
  m_edit = nullptr;
  if (!box) return;
  // It may be running one of its own handlers now.
  box->Detach();
  // The focus moves before the box is hidden; otherwise Qt would choose the next widget itself.
  if (box->hasFocus() && !m_destroying) m_area->setFocus(Qt::OtherFocusReason);
  box->hide();
  box->deleteLater();
}

void CCellGrid::OpenDropList(const Rect& rect, const std::vector<std::string>& items, Handle font) {
  if (m_destroying) return;
  if (!m_dropList) m_dropList = new DropList(*this, m_area);
  DropList* list = m_dropList.data();
  // The same list serves one opening after another, so the old entries have to go.
  list->clear();
  list->setFont(FontOf(font));
  const int itemHeight = FontHeight(font);
  for (const std::string& item : items) {
    auto* entry = new QListWidgetItem(plat::gui::toQt(item), list);
    entry->setSizeHint(QSize(0, itemHeight));
  }
  list->setGeometry(ToQt(rect));
  list->show();
  list->raise();
  list->setFocus(Qt::OtherFocusReason);
}

void CCellGrid::CloseDropList() {
  if (m_dropList) m_dropList->Close();
}

// Uses the same font lookup as PainterCanvas, so sizes measured for the layout agree with what is
// painted, including the fallback for unknown handles.
int CCellGrid::FontHeight(Handle font) { return QFontMetrics(FontOf(font)).height(); }

int CCellGrid::TextWidth(Handle font, std::string_view text) {
  return QFontMetrics(FontOf(font)).horizontalAdvance(plat::gui::toQt(text));
}

void CCellGrid::ShowTip(const Rect& rect) {
  if (m_destroying) return;
  m_tip->setGeometry(ToQt(rect));
  m_tip->raise();
  m_tip->show();
  // The tip's text may differ although its rectangle does not, so a repaint is asked for
  // explicitly.
  m_tip->update();
}

void CCellGrid::HideTip() {
  if (!m_destroying) m_tip->hide();
}

void CCellGrid::StartAutoScroll(int intervalMs) {
  // A negative interval becomes 0, which fires on each turn of the event loop. Starting a running
  // timer restarts it with the new interval.
  if (!m_destroying) m_autoScroll->start(std::max(intervalMs, 0));
}

void CCellGrid::StopAutoScroll() { m_autoScroll->stop(); }

// Puts work off until control is back in the event loop, for instance after a paint pass. Three
// requests in one pass lead to a single FlushDeferred. The grid is the context of the queued call,
// so Qt drops the call if the grid is destroyed first.
void CCellGrid::FlushLater() {
  if (m_flushQueued || m_destroying) return;
  m_flushQueued = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the flush, so a request made during it queues another round instead of
        // being lost.
        m_flushQueued = false;
        if (!m_destroying) FlushDeferred();
      },
      Qt::QueuedConnection);
}

}  // namespace pw
