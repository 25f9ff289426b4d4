// The grid control as a Qt widget: the window that shows the grid's logic (Control.h), paints it
// through QPainter and hands it Qt's input.
//
// How to use
// ----------
//   class CQueryGrid : public pw::CCellGrid {           // an owner overrides the notifications
//     void OnGridCreated() override { SetColumnCount(30); SetRowCount(20); }
//     void OnFetchCell(int column, int row, pw::CCellGridCell* cell) override { ... }
//   };
//   CQueryGrid grid;
//   grid.CreateGrid(0, {0, 0, 240, 320}, parentWidget, 100);   // OnGridCreated runs here
//
// The widget is the control's Notifications and View at once, so an owner deriving from it
// overrides the On... operations as it would on the control, and calls the control's operations
// (GotoRow, SetRowCount, SetCell, BeginEdit, ...) on itself. Everything runs on the GUI thread.
//
// Child windows keep their numbers as object names: the cell area "id1", the column heading
// "id2", the row heading "id3", the corner "id4", the vertical and horizontal scroll bars "id5"
// and "id6", the tip "id7", the tab bar "id8" with its scroll bar "id100", the in-place edit
// "id237" and the drop-down list "id123".
//
// Fonts, pens and bitmaps that cells name by handle are registered here first (AddFont, AddPen,
// AddBitmap); handle 0, and a handle of another kind, mean the grid's font, the black pen and no
// bitmap. The tab bar draws in "Arial" when it is installed and in the user-interface font
// otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include "cellgrid/Control.h"

class QLineEdit;
class QListWidget;
class QMenu;
class QScrollBar;
class QTimer;

namespace pw {

namespace gridwidget {
class Section;
class EditBox;
class DropList;
class SectionScrollBar;
class TabBarSection;
}  // namespace gridwidget

class CCellGrid : public QWidget, public grid::Notifications, public grid::View, public grid::Control {
 public:
  explicit CCellGrid(QWidget* parent = nullptr);
  ~CCellGrid() override;
  CCellGrid(const CCellGrid&) = delete;
  CCellGrid& operator=(const CCellGrid&) = delete;

  // Places the window in the parent (object name "id<id>"), shows it and tells the owner
  // (OnGridCreated). The style is kept for the owner; the window always clips its children.
  bool CreateGrid(std::uint32_t style, const grid::Rect& rect, QWidget* parent, int id);
  std::uint32_t GetStyle() const { return m_style; }

  // ---- Resources named by cells
  grid::Handle AddFont(const QFont& font);
  grid::Handle AddPen(grid::Colour colour);
  grid::Handle AddBitmap(const QImage& bitmap);
  // The font of a handle; the grid's font for 0 or a handle that is not a font.
  const QFont& FontOf(grid::Handle handle) const;
  QColor PenOf(grid::Handle handle) const;
  // Null for 0 or a handle that is not a bitmap.
  const QImage* BitmapOf(grid::Handle handle) const;
  // The grid's font: the parent's font when the window was made.
  const QFont& GridFont() const { return m_gridFont; }

  // ---- The popup menu the grid opens on a press with Alt held (EnablePopupMenu); commands
  // below 1000 are not passed on to OnMenuCommand.
  QMenu& PopupMenu();
  void AppendMenuCommand(int commandId, const std::string& text);

  // ---- The in-place edit window's clipboard and undo commands: 0 when no edit is open, else 1.
  int EditCut();
  int EditCopy();
  int EditPaste();
  int EditUndo();

  // ---- The child windows, for owners that place things beside them and for tests.
  QWidget* SectionWidget(int section) const;
  QScrollBar* TabBarScrollBar() const;
  // Null while no edit is open or the list is closed.
  QLineEdit* EditWindow() const;
  QListWidget* DropListWindow() const;

  // ---- View (what the logic asks of the window)
  void LayoutChanged() override;
  void InvalidateArea(const grid::Rect& rect) override;
  void ScrollArea(int dx, int dy) override;
  void InvalidateSection(int section) override;
  void ScrollBarsChanged() override;
  void FocusToArea() override;
  void FocusToEditor() override;
  void CaptureStylus(bool capture) override;
  void ShowPopupMenu(int section, grid::Point point) override;
  grid::TextBox* CreateEditor(const grid::EditorSpec& spec) override;
  void ShowEditor() override;
  void DestroyEditor() override;
  void OpenDropList(const grid::Rect& rect, const std::vector<std::string>& items, grid::Handle font) override;
  void CloseDropList() override;
  int FontHeight(grid::Handle font) override;
  int TextWidth(grid::Handle font, std::string_view text) override;
  void ShowTip(const grid::Rect& rect) override;
  void HideTip() override;
  void StartAutoScroll(int intervalMs) override;
  void StopAutoScroll() override;
  void FlushLater() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class gridwidget::Section;
  friend class gridwidget::EditBox;
  friend class gridwidget::DropList;
  friend class gridwidget::SectionScrollBar;
  friend class gridwidget::TabBarSection;

  struct Resource;
  bool Captured() const { return m_captured; }
  bool Destroying() const { return m_destroying; }
  void SyncScrollBar(int section);
  void SyncTabBarScrollBar();
  void ScrollBarAction(int section, int action);
  void ScrollBarReleased(int section);
  void Wheel(int section, QPoint angleDelta);
  int SendToEdit(void (*command)(QLineEdit&));

  std::uint32_t m_style = 0;
  QFont m_gridFont;
  std::vector<Resource> m_resources;

  gridwidget::Section* m_area = nullptr;
  gridwidget::Section* m_columnHeading = nullptr;
  gridwidget::Section* m_rowHeading = nullptr;
  gridwidget::Section* m_corner = nullptr;
  gridwidget::Section* m_tip = nullptr;
  gridwidget::TabBarSection* m_tabBarSection = nullptr;
  gridwidget::SectionScrollBar* m_vScroll = nullptr;
  gridwidget::SectionScrollBar* m_hScroll = nullptr;
  QPointer<gridwidget::EditBox> m_edit;
  QPointer<gridwidget::DropList> m_dropList;
  QMenu* m_menu = nullptr;
  QTimer* m_autoScroll = nullptr;

  int m_menuSection = 0;
  QPoint m_wheel;  // angle not yet scrolled
  bool m_captured = false;
  bool m_flushQueued = false;
  bool m_destroying = false;
};

}  // namespace pw
