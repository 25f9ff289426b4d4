// The child windows of the grid widget: each paints its section through the grid's logic and
// hands it its input in its own coordinates.
#pragma once

#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QWidget>

#include "cellgrid/CellGrid.h"

namespace pw::gridwidget {

// Qt's key and modifiers in the terms the grid's logic uses: virtual-key values (0 for keys
// it has none for) and modifier bits.
int VirtualKey(int qtKey);
unsigned ModifierBits(Qt::KeyboardModifiers modifiers);

// The font of that family and weight whose lines are at most cellHeight pixels high, when the
// family is installed; else the user-interface font so.
QFont InstalledFont(const QString& family, int cellHeight, int weight);

// The cell area, the headings, the corner and the tip.
class Section : public QWidget {
 public:
  Section(CCellGrid& grid, int section);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  // Whether a stylus event at the point belongs here: inside, or anywhere while captured.
  bool Takes(const QPoint& point) const;
  void UpdateCursor();

  CCellGrid& m_grid;
  int m_section;
};

// A scroll bar of the grid (the vertical, the horizontal, or the tab bar's own): its actions go
// to the grid, which sets it up again afterwards.
class SectionScrollBar : public QScrollBar {
 public:
  SectionScrollBar(CCellGrid& grid, int section, Qt::Orientation orientation, QWidget* parent);
  // Where the stylus was last seen on the bar, in grid coordinates.
  QPoint Stylus() const { return m_stylus; }
  // Where the thumb is, in the bar's coordinates.
  QRect ThumbRect() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  CCellGrid& m_grid;
  int m_section;
  QPoint m_stylus;
};

// The sheet-tab bar with its scroll bar at its left.
class TabBarSection : public QWidget {
 public:
  explicit TabBarSection(CCellGrid& grid);
  SectionScrollBar* ScrollBar() const { return m_scrollBar; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  CCellGrid& m_grid;
  SectionScrollBar* m_scrollBar;
};

// The in-place edit: a line edit whose typed characters and edits go through the edit's logic.
class EditBox : public QLineEdit, public grid::TextBox {
 public:
  EditBox(CCellGrid& grid, QWidget* parent);
  // From now on the box tells the edit's logic nothing more; it is deleted later.
  void Detach() { m_attached = false; }
  bool Attached() const { return m_attached; }

  std::u16string GetText() const override;
  void SetText(std::u16string_view text) override;
  void GetSelection(int* start, int* end) const override;
  void SetSelection(int start, int end) override;
  void Insert(std::u16string_view text) override;
  void SetLimit(int limit) override;
  void ScrollCaretIntoView() override;

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  CCellGridMaskEdit& Logic() const;

  CCellGrid& m_grid;
  bool m_attached = true;
  bool m_programmatic = false;  // a change the logic makes is no user edit
  int m_limit = 0;
};

// The drop-down list of a list cell.
class DropList : public QListWidget {
 public:
  DropList(CCellGrid& grid, QWidget* parent);
  // Hides it without reporting the focus it loses.
  void Close();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  CCellGrid& m_grid;
  bool m_closing = false;
};

}  // namespace pw::gridwidget
