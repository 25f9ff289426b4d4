// What the grid's logic asks of the widget that shows it.
//
// The widget implements View (every operation has a do-nothing default, so tests implement only
// what they watch) and TextBox (over the line edit it creates for in-place editing). The control
// never paints: it says which pixels to repaint or scroll, and paints only when the widget calls
// its Paint* operations from a paint event. Rectangles are in the coordinates of the section they
// name (the cell area's own for InvalidateArea), points in control coordinates unless said.
//
// Requests made while a paint pass runs (an owner that adds rows from OnFetchCell, say) are held
// back: the control calls FlushLater once, and the widget calls Control::FlushDeferred from its
// event loop (a queued call), never from inside the paint event.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cellgrid/Types.h"

namespace pw::grid {

// The text box under the in-place edit: a single-line editor with a selection and a length
// limit, as the widget's line edit offers them. Positions are UTF-16 code units.
class TextBox {
 public:
  virtual ~TextBox() = default;
  virtual std::u16string GetText() const = 0;
  // Sets the text as a program does: no user edit is reported for it.
  virtual void SetText(std::u16string_view text) = 0;
  // start .. end, the caret at end.
  virtual void GetSelection(int* start, int* end) const = 0;
  virtual void SetSelection(int start, int end) = 0;
  // Replaces the selection with the text at the caret, as typing does, within the length limit
  // (a text that does not fit is not inserted). No user edit is reported for it.
  virtual void Insert(std::u16string_view text) = 0;
  // 0: no limit.
  virtual void SetLimit(int limit) = 0;
  virtual void ScrollCaretIntoView() {}
};

// How the in-place edit is to be created.
struct EditorSpec {
  Rect rect;  // in cell-area coordinates
  std::uint32_t style = 0;
  Handle font = 0;
  int limit = 0;  // 0: none
};

class View {
 public:
  virtual ~View() = default;

  // The sections have new places or sizes: move the child windows to Control::GetLayout().
  virtual void LayoutChanged() {}
  // Repaint these pixels of the cell area.
  virtual void InvalidateArea(const Rect& rect) {}
  // The cell area's content moved by dx, dy pixels: keep what stays visible, repaint the rest.
  virtual void ScrollArea(int dx, int dy) {}
  // Repaint a whole section (a Section value: headings, corner, tab bar).
  virtual void InvalidateSection(int section) {}
  // Scroll-bar set-up or thumb positions changed: read Control::VScrollBar / HScrollBar.
  virtual void ScrollBarsChanged() {}
  // Give the keyboard focus to the cell area.
  virtual void FocusToArea() {}
  // Give it back to the open in-place edit, its text and caret as they are.
  virtual void FocusToEditor() {}
  // Keep (or stop keeping) stylus input at the section that got the press.
  virtual void CaptureStylus(bool capture) {}
  // The popup menu at a point of the section that asked for it.
  virtual void ShowPopupMenu(int section, Point point) {}

  // Creates the in-place edit (hidden) and answers its text box, or null when it cannot.
  virtual TextBox* CreateEditor(const EditorSpec& spec) { return nullptr; }
  // Shows it, gives it the focus and selects all its text.
  virtual void ShowEditor() {}
  // Destroys it. It may be inside one of its own handlers: delete it later, not at once, and let
  // it call the edit logic no more from now on.
  virtual void DestroyEditor() {}

  // The drop-down list of a cell at a rectangle of the cell area, with its items and font.
  virtual void OpenDropList(const Rect& rect, const std::vector<std::string>& items, Handle font) {}
  virtual void CloseDropList() {}
  // Height of a line of text in the font (0: the grid's), and the width of a text in it.
  virtual int FontHeight(Handle font) { return 12; }
  virtual int TextWidth(Handle font, std::string_view text) { return 6 * static_cast<int>(text.size()); }

  // The tip at a rectangle of the control, or hidden.
  virtual void ShowTip(const Rect& rect) {}
  virtual void HideTip() {}

  // Call Control::AutoScrollTick after the interval (ms), again and again until stopped.
  virtual void StartAutoScroll(int intervalMs) {}
  virtual void StopAutoScroll() {}

  // Call Control::FlushDeferred from the event loop soon.
  virtual void FlushLater() {}
};

}  // namespace pw::grid
