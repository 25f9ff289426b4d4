// The tip shown beside a scroll bar's thumb while it is dragged.
//
// The owner sets its text in OnVScrollTip / OnHScrollTip; the control places it and tells the view
// to show it at GetRect() (control coordinates) or to hide it. The widget paints it with Paint on a
// canvas of the tip's size.
#pragma once

#include <string>
#include <string_view>

#include "cellgrid/Canvas.h"
#include "cellgrid/Types.h"

namespace pw::grid {

class Tip {
 public:
  // Placement flags.
  static constexpr int kRightAtX = 0x2;
  static constexpr int kCentreX = 0x4;
  static constexpr int kBottomAtY = 0x10;
  static constexpr int kCentreY = 0x20;

  void SetText(std::string_view text) { m_text = text; }
  const std::string& GetText() const { return m_text; }
  void SetColours(Colour text, Colour background) {
    m_textColour = text;
    m_background = background;
  }
  void SetFont(Handle font) { m_font = font; }
  Handle GetFont() const { return m_font; }
  void SetFlags(int flags) { m_flags = flags; }
  int GetFlags() const { return m_flags; }

  // Where a tip of that text width and line height goes for a point, kept inside the client
  // area (pushed back from its right and bottom edges, never past its left or top edge).
  static Rect Place(Point at, int flags, int minWidth, int textWidth, int lineHeight, Size client);

  void SetRect(const Rect& rect) { m_rect = rect; }
  const Rect& GetRect() const { return m_rect; }
  bool IsVisible() const { return m_visible; }
  void SetVisible(bool visible) { m_visible = visible; }

  // A one-pixel black frame, the background, the text 3 pixels in and 2 down.
  void Paint(Canvas& canvas) const;

 private:
  std::string m_text;
  Colour m_textColour = kBlack;
  Colour m_background = Rgb(255, 255, 0);
  Handle m_font = 0;
  int m_flags = 0;
  Rect m_rect;
  bool m_visible = false;
};

}  // namespace pw::grid
