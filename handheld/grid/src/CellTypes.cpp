// The built-in cell types: text, check box, drop-down list, arrow marker, progress bar, spin buttons.
#include "cellgrid/CellTypes.h"

#include <algorithm>
#include <charconv>

#include "cellgrid/Control.h"

namespace pw {

using grid::Canvas;
using grid::Colour;
using grid::Point;
using grid::Rect;

namespace {

constexpr Colour kLightGrey = grid::Rgb(225, 225, 225);
constexpr char kEllipsis[] = "...";

Colour Or(Colour colour, Colour fallback) { return colour == grid::kNoColour ? fallback : colour; }

// A small triangle pointing right (direction 1), left (-1) or down (0) with its centre at (x, y).
std::vector<Point> Triangle(int x, int y, int direction, int size) {
  // For direction 0 and size 3 at (10, 10) the corners are (7, 9), (13, 9) and (10, 11): twice the
  // size across, about the size deep.
  if (direction == 0) return {{x - size, y - size / 2}, {x + size, y - size / 2}, {x, y + size / 2}};
  if (direction > 0) return {{x - size / 2, y - size}, {x - size / 2, y + size}, {x + size / 2, y}};
  return {{x + size / 2, y - size}, {x + size / 2, y + size}, {x - size / 2, y}};
}

}  // namespace

// ---- Text

void CCellGridCellType::OnEnterCell(int column, int row, const CCellGridCell&) {
  m_entered = true;
  m_enteredColumn = column;
  m_enteredRow = row;
}

// The column and row keep their last values; they count only while m_entered is true.
void CCellGridCellType::OnLeaveCell(int, int, const CCellGridCell&) { m_entered = false; }

// Colours the cell leaves unset come from the control's palette, or from the default palette when
// the type has no control. The current cell is drawn like a selected one only when the control's
// focus options ask for it.
void CCellGridCellType::Colours(const CCellGridCell& cell, bool selected, bool current, Colour* text,
                                Colour* background) const {
  const grid::Palette palette = m_control ? m_control->GetPalette() : grid::Palette();
  bool focusColours = current && m_control && (m_control->GetFocusOptions() & grid::kFocusSelectedColours);
  if (selected || focusColours) {
    *text = Or(cell.selTextColour, palette.highlightText);
    *background = Or(cell.selBackColour, palette.highlight);
  } else {
    *text = Or(cell.textColour, palette.windowText);
    *background = Or(cell.backColour, palette.window);
  }
}

// Takes off the border of the record the control holds as current, not of a record the caller
// names, so the rectangle passed in has to belong to that cell. Without a control it comes back
// unchanged.
Rect CCellGridCellType::ContentRect(const Rect& cell) const {
  if (!m_control) return cell;
  grid::Insets in = grid::BorderInsets(m_control->GetCurrentCellRecord().borderStyle, m_control->Get3DBorderWidth());
  return cell.Inset(in.left, in.top, in.right, in.bottom);
}

// Keeps 3 pixels free at the sides and 1 at top and bottom. In a rectangle 100 wide, a text of 40
// starts at left + 30 when centred and at left + 57 when right-aligned. Centre wins over right and
// middle over bottom. A text wider than the rectangle may start left of it, so the caller has to
// clip.
Point CCellGridCellType::Align(const Rect& rect, int alignment, int textWidth, int textHeight) {
  // An unset alignment of -1 has all its bits set and would otherwise pass for centred and middle.
  if (alignment < 0) alignment = 0;
  int x = rect.left + 3;
  if (alignment & CCellGridCell::kAlignCentre)
    x = rect.left + (rect.Width() - textWidth) / 2;
  else if (alignment & CCellGridCell::kAlignRight)
    x = rect.right - 3 - textWidth;
  int y = rect.top + 1;
  if (alignment & CCellGridCell::kAlignMiddle)
    y = rect.top + (rect.Height() - textHeight) / 2;
  else if (alignment & CCellGridCell::kAlignBottom)
    y = rect.bottom - 1 - textHeight;
  return {x, y};
}

// The plain type is text alone. Types with graphics of their own call DrawText for the part of the
// cell that is left.
void CCellGridCellType::Draw(Canvas& canvas, const Rect& rect, const CCellGridCell& cell, bool selected,
                             bool current) {
  DrawText(canvas, rect, cell, selected, current);
}

void CCellGridCellType::DrawText(Canvas& canvas, const Rect& rectGiven, const CCellGridCell& cell, bool selected,
                                 bool current) {
  // As with the alignment, -1 would otherwise switch every option on.
  const int options = std::max(cell.typeOptions, 0);
  const std::string& text = (m_drawAltText || (options & kOptionAltText)) ? cell.altText : cell.text;
  if (cell.font) canvas.SelectFont(cell.font);
  Colour foreground, background;
  Colours(cell, selected, current, &foreground, &background);
  Rect rect = rectGiven;
  // The bitmap stands in a strip at the left with 2 pixels around it, and the text gets the rest.
  // One that is too high is scaled down in proportion: 32 by 32 in a cell 20 high becomes 16 by 16
  // in a strip 20 wide.
  if (cell.bitmap) {
    grid::Size size = canvas.BitmapSize(cell.bitmap);
    int width = size.width, height = size.height;
    int top = rect.top + 2;
    if (height > rect.Height() - 4 && height > 0) {
      int scaledHeight = std::max(rect.Height() - 4, 0);
      width = static_cast<int>(static_cast<long long>(size.width) * scaledHeight / height);
      height = scaledHeight;
    } else {
      top = rect.top + (rect.Height() - height) / 2;
    }
    int shown = std::min(width, std::max(rect.Width() - 4, 0));
    int strip = std::min(width + 4, rect.Width());
    canvas.FillRect({rect.left, rect.top, rect.left + strip, rect.bottom}, background);
    if (shown > 0 && height > 0) {
      // A bitmap wider than the room is cropped at the right, not squeezed, so the source is cut
      // in the same ratio: 64 pixels scaled to 32 with 16 showing takes 32 source pixels. The long
      // long keeps the product from overflowing.
      int sourceWidth = width > 0 ? static_cast<int>(static_cast<long long>(size.width) * shown / width) : 0;
      canvas.Bitmap(cell.bitmap, grid::RectAt(rect.left + 2, top, shown, height), {0, 0, sourceWidth, size.height});
    }
    rect.left += strip;
  }
  // Nothing is left for the text when the strip fills the whole cell.
  if (rect.IsEmpty()) return;
  // Wrapping comes before the other layouts, so a wrapped text uses neither the cell's alignment
  // nor the ellipsis.
  if (options & kOptionWrap) {
    canvas.FillRect(rect, background);
    canvas.TextWrapped(rect, text, foreground);
    return;
  }
  const int width = canvas.TextWidth(text), height = canvas.TextHeight();
  Point at = Align(rect, cell.alignment, width, height);
  // The 6 is the 3-pixel margin of Align on both sides. A text that is cut starts at the left
  // margin whatever its horizontal alignment, and its clip ends where the dots begin; in a cell
  // too narrow for the dots that clip is empty and just the dots are drawn.
  if ((options & kOptionEllipsis) && width > rect.Width() - 6) {
    canvas.FillRect(rect, background);
    int ellipsis = canvas.TextWidth(kEllipsis);
    int ellipsisLeft = rect.right - 3 - ellipsis;
    canvas.Text(rect.left + 3, at.y, text, foreground, {rect.left, rect.top, std::max(ellipsisLeft, rect.left), rect.bottom},
                grid::kNoColour);
    canvas.Text(ellipsisLeft, at.y, kEllipsis, foreground, rect, grid::kNoColour);
    return;
  }
  canvas.Text(at.x, at.y, text, foreground, rect, background);
}

// ---- Check box

Rect CCellGridCheckType::BoxRect(const Rect& rect) {
  // 6 less than the row height, up to 12: a row of 16 gives a box of 10, a row of 30 one of 12. At
  // a height of 6 or less the box is empty, so no press can hit it.
  int size = std::max(0, std::min(rect.Height() - 6, 12));
  return grid::RectAt(rect.left + 3, rect.top + (rect.Height() - size) / 2, size, size);
}

bool CCellGridCheckType::IsChecked(const CCellGridCell& cell) {
  // The number and the text agree when the value was set with SetNumber; a text alone counts too.
  double value = cell.kind == CCellGridCell::kKindNumber ? cell.number : cell.GetNumber();
  return value > 0;
}

void CCellGridCheckType::Draw(Canvas& canvas, const Rect& rect, const CCellGridCell& cell, bool selected,
                              bool current) {
  Colour foreground, background;
  Colours(cell, selected, current, &foreground, &background);
  canvas.FillRect(rect, background);
  const grid::Palette palette = m_control ? m_control->GetPalette() : grid::Palette();
  const int options = std::max(cell.typeOptions, 0);
  Rect box = BoxRect(rect);
  const int size = box.Width();
  // Needs a row at least 12 high; below that only the label is drawn.
  if (size > 5) {
    if (options & kOption3D) {
      // Two nested sunken frames, each one pixel wide, then the window colour inside.
      grid::Draw3DFrame(canvas, box, false, 1, kLightGrey, palette.buttonShadow);
      Rect inner = box.Inset(1, 1, 1, 1);
      grid::Draw3DFrame(canvas, inner, false, 1, palette.buttonFace, grid::kBlack);
      canvas.FillRect(inner.Inset(1, 1, 1, 1), palette.window);
    } else {
      canvas.FillRect(box, (options & kOptionFlat) ? palette.buttonShadow : grid::kBlack);
      canvas.FillRect(box.Inset(1, 1, 1, 1), palette.window);
    }
    if (IsChecked(cell)) {
      // A box of 12 leaves a mark of 6 by 6. Rect ends are exclusive, so the last pixel of the
      // mark is at right - 1 and bottom - 1.
      const Rect mark = box.Inset(3, 3, 3, 3);
      const int thickness = size > 9 ? 3 : 1;
      const int left = mark.left, top = mark.top, right = mark.right - 1, bottom = mark.bottom - 1;
      for (int t = 0; t < thickness; ++t) {
        // The tick is thickened by repeating it one pixel higher each time, with lifts of 2, 1 and
        // 0 for a thickness of 3.
        if (options & kOptionTick) {
          int knee = left + mark.Width() / 3, lift = thickness - 1 - t;
          canvas.Line({left, (top + bottom) / 2 - lift}, {knee, bottom - lift}, grid::kBlack);
          canvas.Line({knee, bottom - lift}, {right, top - lift + thickness - 1}, grid::kBlack);
        } else {
          // The shifts run -1, 0, 1 for a thickness of 3, or just 0 for 1. The min and max shorten
          // the outer strokes at one end, so the cross stays within the mark.
          int shift = t - thickness / 2;
          canvas.Line({left + std::max(shift, 0), top - std::min(shift, 0)}, {right + std::min(shift, 0), bottom - std::max(shift, 0)}, grid::kBlack);
          canvas.Line({left + std::max(shift, 0), bottom + std::min(shift, 0)}, {right + std::min(shift, 0), top + std::max(shift, 0)}, grid::kBlack);
        }
      }
    }
  }
  Rect label = rect;
  // 3 pixels before the box and 3 after it.
  label.left = std::min(rect.left + size + 6, rect.right);
  // The cell's text holds the state, so the label comes from the alternative text, put into a copy
  // of the record because DrawText takes the text from there.
  CCellGridCell shown = cell;
  shown.text = cell.altText;
  DrawText(canvas, label, shown, selected, current);
}

// Changes the stored record and writes it back, so its other fields survive. An empty text reads
// as 0 and becomes 1. Callers check m_control first, since it is used here unchecked.
void CCellGridCheckType::Toggle(int column, int row) {
  CCellGridCell stored;
  m_control->GetStoredCell(column, row, &stored);
  stored.SetNumber(stored.GetNumber() == 0 ? 1 : 0);
  m_control->SetCell(column, row, stored);
  m_control->RedrawCell(column, row);
}

// The state changes on the press, not on the release, and only inside the box; a press on the
// label does nothing here.
int CCellGridCheckType::OnPress(int column, int row, int buttonDown, const Rect& cell, const Point& point) {
  if (!buttonDown || !m_control) return 0;
  if (!BoxRect(ContentRect(cell)).Contains(point)) return 0;
  Toggle(column, row);
  return kWantsDrag;
}

int CCellGridCheckType::OnKeyDown(int* key) {
  if (!m_control || *key != grid::vk::kSpace) return kNotHandled;
  Toggle(m_control->GetCurrentColumn(), m_control->GetCurrentRow());
  return kWantsDrag;
}

// ---- Drop-down list

std::vector<std::string> CCellGridDropListType::Items(const std::string& altText) {
  // A newline ends an item rather than separating two, so text after the last newline is no item:
  // "Red\nBlue\n" gives two items, "Red\nBlue" gives Red alone. Empty items are kept.
  std::vector<std::string> items;
  std::size_t start = 0;
  for (std::size_t end; (end = altText.find('\n', start)) != std::string::npos; start = end + 1)
    items.push_back(altText.substr(start, end - start));
  return items;
}

Rect CCellGridDropListType::ListRect(const Rect& cell, int items, int itemHeight, grid::Size area) {
  // One row more than there are items, at most 16 rows, plus 2 pixels: 3 items of 12 pixels give
  // 50, and 40 items give 194.
  int height = itemHeight * std::min(items + 1, 16) + 2;
  int width = cell.Width();
  int x = cell.left + 10, y = cell.bottom;
  // A list that would run over the right or bottom edge is pushed back, though not past 0, and may
  // then cover its own cell. With an area 100 high, a list of 50 below a cell ending at 80 goes to
  // 50.
  if (x + width > area.width) x = std::max(0, area.width - width);
  if (y + height > area.height) y = std::max(0, area.height - height);
  return grid::RectAt(x, y, width, height);
}

// Shared by drawing and hit testing, so the place that reacts is the place that shows the button.
// In a cell narrower than the button the strip shrinks to the cell.
Rect CCellGridCellType::ButtonStrip(const Rect& cell) const {
  int width = m_control ? m_control->ButtonWidth() : 16;
  return {std::max(cell.left, cell.right - width), cell.top, cell.right, cell.bottom};
}

// The extra pixel is the gap Draw leaves between text and button: a rectangle 100 wide with a
// 16-pixel button keeps 83. In a very narrow cell the result can be empty.
int CCellGridCellType::LeaveRoomForButtons(Rect* rect) const {
  rect->right -= ButtonStrip(*rect).Width() + 1;
  return 1;
}

void CCellGridDropListType::SetPressed(bool pressed) {
  // OnMouseMove calls this for each move during a press, so the cell is redrawn only when the
  // state changes.
  if (pressed == m_pressed) return;
  m_pressed = pressed;
  if (m_control && m_pressColumn >= 0) m_control->RedrawCell(m_pressColumn, m_pressRow);
}

// The items come from the assembled record's alternative text. The owner gets a pointer to them
// before the list is measured, so it can still add or remove some. Callers check m_control first.
void CCellGridDropListType::Open(int column, int row, const Rect& cell) {
  CCellGridCell assembled;
  m_control->GetCell(column, row, &assembled);
  std::vector<std::string> items = Items(assembled.altText);
  grid::CellTypeEventData data;
  data.items = &items;
  m_control->Owner().OnCellTypeEvent(kTypeId, column, row, kEventOpening, &data);
  grid::Handle font = assembled.font ? assembled.font : m_control->GetGridFont();
  int itemHeight = m_control->GetView().FontHeight(font);
  // Marks the list as open for this cell; Choose, Close and the next press depend on it.
  m_openColumn = column;
  m_openRow = row;
  m_control->GetView().OpenDropList(ListRect(cell, static_cast<int>(items.size()), itemHeight, m_control->AreaSize()),
                                    items, font);
}

// May be called with no list open: the view is then left alone, but a kJustClosed mark is still
// wiped.
void CCellGridDropListType::Close() {
  if (m_openColumn >= 0 && m_control) m_control->GetView().CloseDropList();
  m_openColumn = m_openRow = -1;
}

// A release just lets the button up. A press on the button closes the list when it is open for
// this same cell, and otherwise opens it, except right after FocusLost. Presses beside the button
// are left to the control.
int CCellGridDropListType::OnPress(int column, int row, int buttonDown, const Rect& cell, const Point& point) {
  if (!m_control) return kNotHandled;
  if (!buttonDown) {
    SetPressed(false);
    return kWantsDrag;
  }
  const Rect content = ContentRect(cell);
  if (!ButtonStrip(content).Contains(point)) return kNotHandled;
  // Set before SetPressed, which redraws the cell named here.
  m_pressColumn = column;
  m_pressRow = row;
  if (m_openColumn == column && m_openRow == row) {
    Close();
    return kWantsDrag;
  }
  if (m_openColumn == kJustClosed) {
    // This press took the focus from the open list and closed it; it does not open it again.
    m_openColumn = m_openRow = -1;
    return kWantsDrag;
  }
  // Kept for OnMouseMove, which is given a point but no cell rectangle.
  m_pressedButton = ButtonStrip(content);
  SetPressed(true);
  Open(column, row, content);
  return kWantsDrag;
}

// The second tap of a quick pair arrives here instead of as a press; passing it on as one lets two
// taps open and close the list.
int CCellGridDropListType::OnDoubleClick(int column, int row, const Rect& cell, const Point& point) {
  if (!ButtonStrip(ContentRect(cell)).Contains(point)) return kNotHandled;
  return OnPress(column, row, 1, cell, point);
}

int CCellGridDropListType::OnMouseMove(const Point& point, int buttonDown) {
  // Sliding off the button lets it up and sliding back presses it again; the list itself is not
  // touched.
  if (buttonDown && m_pressColumn >= 0) SetPressed(m_pressedButton.Contains(point));
  return kNotHandled;
}

int CCellGridDropListType::OnKeyDown(int* key) {
  if (!m_control) return kNotHandled;
  // Return alone, or Down with Control held.
  bool open = *key == grid::vk::kReturn || (*key == grid::vk::kDown && (m_control->GetModifiers() & grid::kControl));
  if (!open) return kNotHandled;
  int column = m_control->GetCurrentColumn(), row = m_control->GetCurrentRow();
  Rect cell;
  // A CellRect answer other than 0 means no rectangle to open at. The key is used up all the same.
  if (m_control->CellRect(column, row, &cell) == 0) Open(column, row, ContentRect(cell));
  *key = 0;
  return kWantsDrag;
}

// The type keeps one set of press and open fields for all its cells, so they must not outlive the
// visit. With m_pressColumn at -1, later moves press nothing, and Close also drops a kJustClosed
// mark.
void CCellGridDropListType::OnLeaveCell(int column, int row, const CCellGridCell& cell) {
  CCellGridCellType::OnLeaveCell(column, row, cell);
  Close();
  m_pressColumn = m_pressRow = -1;
  m_pressed = false;
}

void CCellGridDropListType::Choose(std::string text) {
  if (m_openColumn < 0 || !m_control) return;
  // Copied because the owner's handler below may lead to Close, which resets the members.
  int column = m_openColumn, row = m_openRow;
  grid::CellTypeEventData data;
  // The owner gets a pointer to the text, so what it writes there is what gets stored.
  data.text = &text;
  m_control->Owner().OnCellTypeEvent(kTypeId, column, row, kEventChosen, &data);
  CCellGridCell stored;
  // Only the text of the stored record changes; its other fields are written back as they were.
  m_control->GetStoredCell(column, row, &stored);
  stored.SetText(text);
  m_control->SetCell(column, row, stored);
  m_control->RedrawCell(column, row);
  Close();
}

void CCellGridDropListType::Cancel() { Close(); }

void CCellGridDropListType::FocusLost() {
  if (m_openColumn < 0) return;
  Close();
  // Has to follow Close, which sets both to -1. The next press on a button finds the mark and
  // clears it instead of opening the list.
  m_openColumn = m_openRow = kJustClosed;
  if (m_control) m_control->RedrawAll();
}

void CCellGridDropListType::Draw(Canvas& canvas, const Rect& rect, const CCellGridCell& cell, bool selected,
                                 bool current) {
  const int options = std::max(cell.typeOptions, 0);
  // Without the button the text gets the full width of the cell.
  if ((options & kOptionButtonWhenCurrent) && !current) {
    DrawText(canvas, rect, cell, selected, current);
    return;
  }
  const grid::Palette palette = m_control ? m_control->GetPalette() : grid::Palette();
  Rect button = ButtonStrip(rect);
  canvas.FillRect(button, palette.buttonFace);
  // m_pressed belongs to the type, not to a cell; without the test for current, the buttons of
  // other cells would be drawn sunken too.
  grid::Draw3DFrame(canvas, button, !(m_pressed && current), 1, grid::kWhite, palette.buttonShadow);
  canvas.Polygon(Triangle((button.left + button.right) / 2, (button.top + button.bottom) / 2, 0, 3), grid::kBlack,
                 grid::kBlack);
  Rect text = rect;
  // One pixel between text and button, filled with the button colour on the next line.
  text.right = std::max(rect.left, button.left - 1);
  canvas.FillRect({text.right, rect.top, button.left, rect.bottom}, palette.buttonFace);
  DrawText(canvas, text, cell, selected, current);
}

// ---- Arrow marker

void CCellGridArrowType::Draw(Canvas& canvas, const Rect& rect, const CCellGridCell& cell, bool selected,
                              bool current) {
  Colour foreground, background;
  const grid::Palette palette = m_control ? m_control->GetPalette() : grid::Palette();
  foreground = Or(cell.textColour, palette.windowText);
  // The current cell is highlighted here whatever the focus options say, unlike in Colours.
  background = (selected || current) ? Or(cell.selBackColour, palette.highlight) : Or(cell.backColour, palette.window);
  canvas.FillRect(rect, background);
  if (rect.Width() <= 3) return;
  const int options = cell.typeOptions;
  int direction, count;
  // The options are compared as a whole value, not bit by bit. Up to 16, unset included, gives one
  // arrow to the right; 32 one to the left; the other values up to 64 two to the right; 128 two to
  // the left. Anything else leaves only the background.
  if (options <= 16) {
    direction = 1, count = 1;
  } else if (options == 32) {
    direction = -1, count = 1;
  } else if (options <= 64) {
    direction = 1, count = 2;
  } else if (options == 128) {
    direction = -1, count = 2;
  } else {
    return;
  }
  // A quarter of the shorter side: a cell of 20 by 16 gets a size of 4.
  int size = std::max(1, std::min(rect.Height(), rect.Width()) / 4);
  int cx = (rect.left + rect.right) / 2, cy = (rect.top + rect.bottom) / 2;
  for (int i = 0; i < count; ++i) {
    // Two arrows stand at equal distances from the centre. At size 4 their centres are 3 pixels to
    // either side and each reaches 2 pixels from its own, so they do not touch.
    int x = count == 1 ? cx : cx + (i == 0 ? -size / 2 - 1 : size / 2 + 1);
    canvas.Polygon(Triangle(x, cy, direction, size), foreground, foreground);
  }
}

// ---- Progress bar

int CCellGridProgressType::Value(const CCellGridCell& cell) {
  // Takes the whole number at the start of the text: "42.7" gives 42, "-5" gives 0 and "150" gives
  // 100. A text without a number leaves value at 0. The plus sign is skipped by hand because
  // from_chars rejects it.
  const char* p = cell.text.data();
  const char* end = p + cell.text.size();
  while (p != end && *p == ' ') ++p;
  if (p != end && *p == '+') ++p;
  long long value = 0;
  std::from_chars(p, end, value);
  // Clamped while still a long long, so the cast to int cannot lose anything.
  return static_cast<int>(std::clamp<long long>(value, 0, 100));
}

std::string CCellGridProgressType::Label(const CCellGridCell& cell) {
  if (cell.typeOptions == 1) return cell.altText;
  // The sign comes first, as in "% 42".
  return "% " + std::to_string(Value(cell));
}

void CCellGridProgressType::Draw(Canvas& canvas, const Rect& rect, const CCellGridCell& cell, bool selected,
                                 bool current) {
  const grid::Palette palette = m_control ? m_control->GetPalette() : grid::Palette();
  const Colour text = Or(cell.textColour, palette.windowText), back = Or(cell.backColour, palette.window);
  const Colour barText = Or(cell.selTextColour, palette.highlightText), bar = Or(cell.selBackColour, palette.highlight);
  canvas.FillRect(rect, back);
  std::string label = Label(cell);
  if (cell.font) canvas.SelectFont(cell.font);
  Point at = Align(rect, cell.alignment, canvas.TextWidth(label), canvas.TextHeight());
  // At 25 percent of a width of 200 the bar ends 50 pixels from the left. It stays a pixel clear
  // of the top and bottom edges, where the background shows.
  const int split = rect.left + rect.Width() * Value(cell) / 100;
  Rect done{rect.left, rect.top + 1, split, rect.bottom - 1};
  Rect rest{split, rect.top + 1, rect.right, rect.bottom - 1};
  // The label is drawn twice at the same place, clipped to either side of the split, so its colour
  // changes exactly there, even in the middle of a letter.
  if (!done.IsEmpty()) canvas.Text(at.x, at.y, label, barText, done, bar);
  if (!rest.IsEmpty()) canvas.Text(at.x, at.y, label, text, rest, back);
}

// ---- Spin buttons


int CCellGridSpinType::OnPress(int column, int row, int buttonDown, const Rect& cell, const Point& point) {
  if (!m_control) return kNotHandled;
  // A release counts only when a button was down, and it redraws the cell that was pressed, which
  // need not be the one under the stylus now.
  if (!buttonDown) {
    bool was = m_pressed != 0;
    m_pressed = 0;
    if (was) m_control->RedrawCell(m_pressColumn, m_pressRow);
    return was ? kWantsDrag : 0;
  }
  Rect buttons = ButtonStrip(ContentRect(cell));
  if (!buttons.Contains(point)) return kNotHandled;
  // The same division as in Draw; with an odd height the lower button gets the extra pixel, so 15
  // splits into 7 and 8.
  bool upper = point.y < buttons.top + buttons.Height() / 2;
  m_pressed = upper ? 1 : 2;
  m_pressColumn = column;
  m_pressRow = row;
  // The type changes no value itself; that is up to the owner. The event comes before the redraw,
  // so a new value shows at once. A press sends a single event.
  m_control->Owner().OnCellTypeEvent(kTypeId, column, row, upper ? kEventUp : kEventDown, nullptr);
  m_control->RedrawCell(column, row);
  return kWantsDrag;
}

void CCellGridSpinType::Draw(Canvas& canvas, const Rect& rect, const CCellGridCell& cell, bool selected,
                             bool current) {
  const grid::Palette palette = m_control ? m_control->GetPalette() : grid::Palette();
  Rect buttons = ButtonStrip(rect);
  int middle = buttons.top + buttons.Height() / 2;
  Rect halves[2] = {{buttons.left, buttons.top, buttons.right, middle}, {buttons.left, middle, buttons.right, buttons.bottom}};
  for (int i = 0; i < 2; ++i) {
    canvas.FillRect(halves[i], palette.buttonFace);
    // m_pressed is 1 for the upper button and 2 for the lower, hence i + 1.
    bool sunken = current && m_pressed == i + 1;
    grid::Draw3DFrame(canvas, halves[i], !sunken, 1, grid::kWhite, palette.buttonShadow);
    // In a row of 9 pixels or less the buttons are drawn without arrows.
    if (rect.Height() > 9) {
      int cx = (halves[i].left + halves[i].right) / 2, cy = (halves[i].top + halves[i].bottom) / 2;
      std::vector<Point> t = i == 0 ? std::vector<Point>{{cx - 3, cy + 1}, {cx + 3, cy + 1}, {cx, cy - 2}}
                                    : std::vector<Point>{{cx - 3, cy - 1}, {cx + 3, cy - 1}, {cx, cy + 2}};
      canvas.Polygon(t, grid::kBlack, grid::kBlack);
    }
  }
  Rect text = rect;
  // The same one-pixel gap as beside the drop-down button.
  text.right = std::max(rect.left, buttons.left - 1);
  canvas.FillRect({text.right, rect.top, buttons.left, rect.bottom}, palette.buttonFace);
  DrawText(canvas, text, cell, selected, current);
}

}  // namespace pw
