// Small value types shared by every part of the grid control: rectangles and points in pixels,
// colours as 0x00BBGGRR values, the result codes of moves and scrolls, key codes, modifier bits and
// the section numbers. None of them knows Qt.
//
// The widget converts at its edge: QRect to Rect (right and bottom are exclusive here, as in a
// Windows rectangle), Qt::Key to the virtual-key values below, Qt::KeyboardModifiers to the
// modifier bits, QColor to Colour (Colour is a COLORREF: red in the low byte).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace pw::grid {

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// Right and bottom are one past the last pixel.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  Rect Intersect(const Rect& o) const {
    return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
  }
  bool Intersects(const Rect& o) const { return !Intersect(o).IsEmpty(); }
  Rect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  Rect Inset(int l, int t, int r, int b) const { return {left + l, top + t, right - r, bottom - b}; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

inline Rect RectAt(int x, int y, int width, int height) { return {x, y, x + width, y + height}; }

// A block of cells, both ends included.
struct CellRange {
  int firstColumn = 0;
  int firstRow = 0;
  int lastColumn = 0;
  int lastRow = 0;
  bool Contains(int column, int row) const {
    return column >= firstColumn && column <= lastColumn && row >= firstRow && row <= lastRow;
  }
  friend bool operator==(const CellRange&, const CellRange&) = default;
};

// 0x00BBGGRR; kNoColour marks an unset colour in a cell record.
using Colour = std::uint32_t;
constexpr Colour kNoColour = 0xFFFFFFFFu;
constexpr Colour Rgb(int r, int g, int b) {
  return static_cast<Colour>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int RedOf(Colour c) { return static_cast<int>(c & 0xFF); }
constexpr int GreenOf(Colour c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int BlueOf(Colour c) { return static_cast<int>((c >> 16) & 0xFF); }

// Fonts, pens and bitmaps are the widget's objects; cells carry their handles, 0 meaning none.
using Handle = std::uintptr_t;

// The system colours the grid draws with; the widget fills them from its palette.
struct Palette {
  Colour windowText = Rgb(0, 0, 0);
  Colour window = Rgb(255, 255, 255);
  Colour highlightText = Rgb(255, 255, 255);
  Colour highlight = Rgb(0, 0, 128);
  Colour buttonFace = Rgb(192, 192, 192);
  Colour buttonShadow = Rgb(128, 128, 128);
};
constexpr Colour kWhite = Rgb(255, 255, 255);
constexpr Colour kBlack = Rgb(0, 0, 0);

// Results of the moving and scrolling operations.
constexpr int kDone = 0;
constexpr int kOutOfRange = 1;
constexpr int kRefused = 2;
constexpr int kUnknownKind = 3;

// Sections, as the notifications number them, and the ids of the other child windows.
enum Section : int {
  kSectionArea = 1,
  kSectionColumnHeading = 2,
  kSectionRowHeading = 3,
  kSectionCorner = 4,
  kSectionVScroll = 5,
  kSectionHScroll = 6,
  kSectionTip = 7,
  kSectionTabBar = 8,
};

// Modifier bits held with a key or a stylus event.
enum Modifier : unsigned {
  kShift = 1,
  kControl = 2,
  kAlt = 4,
};

// Virtual-key values of the keys the grid and its edit look at.
namespace vk {
constexpr int kBack = 0x08;
constexpr int kTab = 0x09;
constexpr int kReturn = 0x0D;
constexpr int kEscape = 0x1B;
constexpr int kSpace = 0x20;
constexpr int kPrior = 0x21;  // Page Up
constexpr int kNext = 0x22;   // Page Down
constexpr int kEnd = 0x23;
constexpr int kHome = 0x24;
constexpr int kLeft = 0x25;
constexpr int kUp = 0x26;
constexpr int kRight = 0x27;
constexpr int kDown = 0x28;
}  // namespace vk

// Window styles the in-place edit is created with, as the owner sees them in OnGetEditStyle.
namespace style {
constexpr std::uint32_t kChild = 0x40000000u;
constexpr std::uint32_t kMultiline = 0x0004u;
constexpr std::uint32_t kAutoVScroll = 0x0040u;
constexpr std::uint32_t kAutoHScroll = 0x0080u;
constexpr std::uint32_t kWantReturn = 0x1000u;
}  // namespace style

// Texts are UTF-8 outside the in-place edit, which works on UTF-16 positions as a text box does.
// Bytes that are not valid UTF-8 are taken as Latin-1.
std::u16string Utf16FromUtf8(std::string_view text);
std::string Utf8FromUtf16(std::u16string_view text);

}  // namespace pw::grid
