/*
 * Converts between grid positions and scroll bar values. The set-up functions turn the last
 * reachable top row or left column into a range with a page, and ToSlider rewrites such a range
 * for a slider whose maximum is the last position itself. The functions keep no state, so the
 * setup given to VThumbPosition must come from SetUpVScroll with the same mode.
 */
#include "cellgrid/ScrollBars.h"

#include <algorithm>
#include <cmath>

namespace pw::grid {

namespace {

constexpr int kRowPositions = 1000;

// Whole rows (or columns) a page shows; at least 1, so that the thumb can reach the last
// position even when the area is smaller than one row.
int PageOf(int extent, int defaultSize) { return std::max(1, extent / std::max(defaultSize, 1)); }

}  // namespace

VScrollSetup SetUpVScroll(int lastTopRow, int mode, int areaHeight, int defaultRowHeight) {
  VScrollSetup s;
  if (mode == kThumbThreePositions) {
    s.range = {0, 2, 0, 1};
    return s;
  }
  if (lastTopRow > kRowPositions) {
    s.range = {0, kRowPositions, 1, 0};
    // Long grids are scaled to a fixed number of positions. With a last top row of 4000, a row is
    // 0.25 units and a unit 4 rows, so top row 1000 puts the thumb at 250.
    s.unitsPerRow = static_cast<double>(kRowPositions) / lastTopRow;
    s.rowsPerUnit = lastTopRow * 0.001;
    return s;
  }
  int page = PageOf(areaHeight, defaultRowHeight);
  // The range reaches a page beyond the last position: last top row 5 and page 10 give a maximum
  // of 14, from which ToSlider gets 14 - 10 + 1 = 5.
  s.range = {0, page + lastTopRow - 1, page, 0};
  return s;
}

int VThumbPosition(const VScrollSetup& setup, int mode, int topRow) {
  if (mode == kThumbThreePositions) return 1;
  return static_cast<int>(topRow * setup.unitsPerRow);
}

ScrollRange SetUpHScroll(int lastLeftColumn, int areaWidth, int defaultColumnWidth) {
  int page = PageOf(areaWidth, defaultColumnWidth);
  return {0, page + lastLeftColumn - 1, page, 0};
}

int TipPercent(int position, double positions) {
  // Written as a negation so that NaN is turned away too.
  if (!(positions > 0)) return 0;
  double percent = position * 100.0 / positions;
  return static_cast<int>(std::clamp(percent, 0.0, 100.0));
}

SliderRange ToSlider(const ScrollRange& r) {
  SliderRange s;
  s.minimum = r.min;
  s.maximum = std::max(r.min, r.page > 0 ? r.max - r.page + 1 : r.max);
  s.pageStep = std::max(r.page, 1);
  s.value = std::clamp(r.position, s.minimum, s.maximum);
  return s;
}

ScrollAction FromSliderAction(SliderAction action) {
  switch (action) {
    case SliderAction::kSingleStepAdd: return ScrollAction::kLineDown;
    case SliderAction::kSingleStepSub: return ScrollAction::kLineUp;
    case SliderAction::kPageStepAdd: return ScrollAction::kPageDown;
    case SliderAction::kPageStepSub: return ScrollAction::kPageUp;
    case SliderAction::kToMinimum: return ScrollAction::kTop;
    case SliderAction::kToMaximum: return ScrollAction::kBottom;
    case SliderAction::kMove: return ScrollAction::kThumbTrack;
    case SliderAction::kNoAction: break;
  }
  return ScrollAction::kNone;
}

}  // namespace pw::grid
