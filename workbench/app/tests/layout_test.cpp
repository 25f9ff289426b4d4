// The auto arrangement's geometry and the output view's text, without windows.
#include <gtest/gtest.h>

#include "zarv10/ZarvLayout.h"

namespace {

using G = ZarvViewGroup;

// Gives "left,top widthxheight", so a failed comparison prints both layouts readably: left 400,
// top 0, width 600 and height 200 read "400,0 600x200".
std::string Brief(const plat::gui::Rect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

// The expected rectangles stand in the order of the views. The outputs share the bottom quarter
// (200 of 800) one above the other, the workspaces the left two fifths (400 of 1000) side by side.
TEST(ZarvAutoArrange, PlacesTheGroupsAsTheirShareOfTheClientArea) {
  struct Case {
    const char* name;
    std::vector<G> views;
    std::vector<std::string> placed;
  };
  // A client area of 1004 by 804: the working rectangle is 1000 by 800.
  const Case cases[] = {
      {"the three views", {G::Workspace, G::Gallery, G::Output}, {"0,0 400x600", "400,0 600x600", "0,600 1000x200"}},
      {"two outputs share the bottom quarter",
       {G::Workspace, G::Gallery, G::Output, G::Output},
       {"0,0 400x600", "400,0 600x600", "0,600 1000x100", "0,700 1000x100"}},
      {"two workspaces take a fifth each",
       {G::Workspace, G::Workspace, G::Gallery, G::Output},
       {"0,0 200x600", "200,0 200x600", "400,0 600x600", "0,600 1000x200"}},
      {"no output: the column and the rest take the whole height",
       {G::Workspace, G::Gallery},
       {"0,0 400x800", "400,0 600x800"}},
      {"only an output", {G::Output}, {"0,600 1000x200"}},
      {"no workspace: the rest is as wide as the area",
       {G::Gallery, G::Other, G::Output},
       {"0,0 1000x300", "0,300 1000x300", "0,600 1000x200"}},
      {"nothing to place", {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> placed;
    for (const plat::gui::Rect& r : ZarvAutoArrange(c.views, 1004, 804)) placed.push_back(Brief(r));
    EXPECT_EQ(placed, c.placed) << c.name;
  }
}

TEST(ZarvAutoArrange, GalleriesComeBeforeOtherViewsWhateverTheViewOrder) {
  // The result keeps the caller's order, so placed[1] is the gallery although it lies on top.
  const auto placed = ZarvAutoArrange({G::Other, G::Gallery}, 1004, 804);
  EXPECT_EQ(Brief(placed[1]), "0,0 1000x400");  // the gallery on top
  EXPECT_EQ(Brief(placed[0]), "0,400 1000x400");
}

TEST(ZarvOutputText, SplitsLinesDropsReturnsAndFFAndContinuesAnOpenLine) {
  CZarvOutputText text;
  text.Append("a\r\nb");
  EXPECT_EQ(text.Text(), "a\nb");
  // The literal is split because "\xFFd" would be read as one hex escape. The line "b" is still
  // open, so it becomes "bcd".
  text.Append(
      "c\xFF"
      "d\n");
  EXPECT_EQ(text.Text(), "a\nbcd\n");
  text.Clear();
  EXPECT_EQ(text.Text(), "");
  text.Append("abc");
  text.Append("def");
  EXPECT_EQ(text.Lines().back(), "abcdef");
}

TEST(ZarvOutputText, KeepsOnlyTheNewestLines) {
  CZarvOutputText text(3);
  text.Append("1\n2\n3\n4\n");
  // The open, empty line after the last newline counts towards the limit of three, so only "3" and
  // "4" stay beside it.
  EXPECT_EQ(text.Text(), "3\n4\n");
  // Reading the count resets it, so the second call gives 0.
  EXPECT_EQ(text.TakeDropped(), 2u);
  EXPECT_EQ(text.TakeDropped(), 0u);
  // Bytes that are no UTF-8 stay bytes.
  text.Append("\xE9t\xE9\n");
  EXPECT_EQ(text.Lines()[text.LineCount() - 2], "\xE9t\xE9");
}

}  // namespace
