// Cell types: how a cell is drawn and how it reacts to the stylus and keys while it is current.
// A cell names its type by its type id; the control looks the id up among its registered types
// and falls back to the text type.
//
// The control embeds the six built-in types and registers them; an owner may register more. The
// widget never calls a type: the control calls Draw from its paint passes (on the widget's Canvas)
// and the input operations from its own input handling. A type answers -1 when it does not handle
// an event and -2 when it handled a press and wants the stylus drag that follows.
#pragma once

#include <string>
#include <vector>

#include "cellgrid/Canvas.h"
#include "cellgrid/Cell.h"
#include "cellgrid/Types.h"

namespace pw {

namespace grid {
class Control;
}

class CCellGridCellType {
 public:
  static constexpr int kNotHandled = -1;
  static constexpr int kWantsDrag = -2;

  // Type options interpreted by the text drawing.
  static constexpr int kOptionWrap = 0x2;
  static constexpr int kOptionEllipsis = 0x4;
  static constexpr int kOptionAltText = 0x8;

  explicit CCellGridCellType(int typeId = 0, bool editable = true) : m_typeId(typeId), m_editable(editable) {}
  virtual ~CCellGridCellType() = default;
  CCellGridCellType(const CCellGridCellType&) = delete;
  CCellGridCellType& operator=(const CCellGridCellType&) = delete;

  int GetTypeId() const { return m_typeId; }
  bool IsEditable() const { return m_editable; }
  void SetDrawAltText(bool on) { m_drawAltText = on; }

  // Registration gives the type its control and calls OnRegistered.
  void Attach(grid::Control* control) {
    m_control = control;
    OnRegistered();
  }

  // Shrinks the in-place edit's rectangle for parts the type draws beside the text; answers 1.
  virtual int AdjustEditRect(grid::Rect* rect) { return 1; }
  // Stylus press (buttonDown 1) and release (0) on the current cell; rectangles and points in
  // cell-area coordinates.
  virtual int OnPress(int column, int row, int buttonDown, const grid::Rect& cell, const grid::Point& point) {
    return kNotHandled;
  }
  virtual int OnDoubleClick(int column, int row, const grid::Rect& cell, const grid::Point& point) {
    return kNotHandled;
  }
  // Sees every key before the grid navigates; may set *key to 0 to consume it.
  virtual int OnKeyDown(int* key) { return kNotHandled; }
  virtual int OnChar(char32_t* character) { return kNotHandled; }
  // Hover (button up) over a cell of this type, and every move of a drag this type captured.
  virtual int OnMouseMove(const grid::Point& point, int buttonDown) { return kNotHandled; }
  // Draws the content into the rectangle left inside the cell's border.
  virtual void Draw(grid::Canvas& canvas, const grid::Rect& rect, const CCellGridCell& cell, bool selected,
                    bool current);
  virtual void OnEnterCell(int column, int row, const CCellGridCell& cell);
  virtual void OnLeaveCell(int column, int row, const CCellGridCell& cell);

  bool IsEntered() const { return m_entered; }

 protected:
  virtual void OnRegistered() {}
  // The text drawing every type ends with for its text part.
  void DrawText(grid::Canvas& canvas, const grid::Rect& rect, const CCellGridCell& cell, bool selected,
                bool current);
  // The text colour and background a cell is drawn in.
  void Colours(const CCellGridCell& cell, bool selected, bool current, grid::Colour* text,
               grid::Colour* background) const;
  // The buttons of the drop-down list and the spin buttons: a vertical scroll bar's width at the
  // right of the cell; the in-place edit leaves room for them.
  grid::Rect ButtonStrip(const grid::Rect& cell) const;
  int LeaveRoomForButtons(grid::Rect* rect) const;
  // The part of a current cell's rectangle inside its border, where the type draws.
  grid::Rect ContentRect(const grid::Rect& cell) const;
  // Where a text of that size goes in the rectangle by the cell's alignment.
  static grid::Point Align(const grid::Rect& rect, int alignment, int textWidth, int textHeight);

  grid::Control* m_control = nullptr;
  int m_typeId;
  bool m_editable;
  bool m_drawAltText = false;
  bool m_entered = false;
  int m_enteredColumn = -1;
  int m_enteredRow = -1;
};

// Text holds the value, the alternate text the label; a tap in the box or the space bar flips it.
class CCellGridCheckType : public CCellGridCellType {
 public:
  static constexpr int kTypeId = 1;
  static constexpr int kOption3D = 0x100;
  static constexpr int kOptionFlat = 0x200;
  static constexpr int kOptionTick = 0x1000;

  CCellGridCheckType() : CCellGridCellType(kTypeId, false) {}
  int OnPress(int column, int row, int buttonDown, const grid::Rect& cell, const grid::Point& point) override;
  int OnDoubleClick(int column, int row, const grid::Rect& cell, const grid::Point& point) override {
    return OnPress(column, row, 1, cell, point);
  }
  int OnKeyDown(int* key) override;
  void Draw(grid::Canvas& canvas, const grid::Rect& rect, const CCellGridCell& cell, bool selected,
            bool current) override;

  // The box inside a cell's content rectangle.
  static grid::Rect BoxRect(const grid::Rect& rect);
  static bool IsChecked(const CCellGridCell& cell);

 private:
  void Toggle(int column, int row);
};

// A button at the cell's right opens a list of the alternate text's lines; the chosen line
// becomes the cell's text.
class CCellGridDropListType : public CCellGridCellType {
 public:
  static constexpr int kTypeId = 2;
  static constexpr int kOptionButtonWhenCurrent = 0x10;
  static constexpr int kEventOpening = 100;
  static constexpr int kEventChosen = 101;
  static constexpr int kListId = 123;

  CCellGridDropListType() : CCellGridCellType(kTypeId, true) {}
  int AdjustEditRect(grid::Rect* rect) override { return LeaveRoomForButtons(rect); }
  int OnPress(int column, int row, int buttonDown, const grid::Rect& cell, const grid::Point& point) override;
  int OnDoubleClick(int column, int row, const grid::Rect& cell, const grid::Point& point) override;
  int OnKeyDown(int* key) override;
  int OnMouseMove(const grid::Point& point, int buttonDown) override;
  void Draw(grid::Canvas& canvas, const grid::Rect& rect, const CCellGridCell& cell, bool selected,
            bool current) override;
  void OnLeaveCell(int column, int row, const CCellGridCell& cell) override;

  // The items of an alternate text: each line ended by a line feed.
  static std::vector<std::string> Items(const std::string& altText);
  // Where a list of that many items of that height goes below a cell, inside the area.
  static grid::Rect ListRect(const grid::Rect& cell, int items, int itemHeight, grid::Size area);

  bool IsOpen() const { return m_openColumn >= 0; }
  // From the list window: an item was chosen, the list was closed without a choice, or it lost
  // the focus (to the press that may follow on the button).
  void Choose(std::string text);
  void Cancel();
  void FocusLost();

 private:
  void Open(int column, int row, const grid::Rect& cell);
  void Close();
  void SetPressed(bool pressed);

  static constexpr int kJustClosed = -2;
  int m_openColumn = -1;  // kJustClosed after a focus loss closed it
  int m_openRow = -1;
  bool m_pressed = false;
  grid::Rect m_pressedButton;
  int m_pressColumn = -1;
  int m_pressRow = -1;
};

// A small triangle or two, chosen by the type options; no text.
class CCellGridArrowType : public CCellGridCellType {
 public:
  static constexpr int kTypeId = 8;
  CCellGridArrowType() : CCellGridCellType(kTypeId, false) {}
  void Draw(grid::Canvas& canvas, const grid::Rect& rect, const CCellGridCell& cell, bool selected,
            bool current) override;
};

// A bar over the share the text gives (0 .. 100), labelled with the value.
class CCellGridProgressType : public CCellGridCellType {
 public:
  static constexpr int kTypeId = 5;
  CCellGridProgressType() : CCellGridCellType(kTypeId, false) {}
  void Draw(grid::Canvas& canvas, const grid::Rect& rect, const CCellGridCell& cell, bool selected,
            bool current) override;
  static int Value(const CCellGridCell& cell);
  static std::string Label(const CCellGridCell& cell);
};

// Two half-height buttons at the cell's right; pressing one tells the owner (events 16 and 17).
class CCellGridSpinType : public CCellGridCellType {
 public:
  static constexpr int kTypeId = 6;
  static constexpr int kEventUp = 16;
  static constexpr int kEventDown = 17;

  CCellGridSpinType() : CCellGridCellType(kTypeId, true) {}
  int AdjustEditRect(grid::Rect* rect) override { return LeaveRoomForButtons(rect); }
  int OnPress(int column, int row, int buttonDown, const grid::Rect& cell, const grid::Point& point) override;
  int OnDoubleClick(int column, int row, const grid::Rect& cell, const grid::Point& point) override {
    return OnPress(column, row, 1, cell, point);
  }
  void Draw(grid::Canvas& canvas, const grid::Rect& rect, const CCellGridCell& cell, bool selected,
            bool current) override;

 private:
  int m_pressed = 0;  // 0 none, 1 upper, 2 lower
  int m_pressColumn = -1;
  int m_pressRow = -1;
};

}  // namespace pw
