// How the grid's scroll bars are set up and what their actions mean, in the terms of a Windows
// scroll bar (a range min .. max, a page, a position), and the conversion to a slider's terms.
//
// The widget reads Control::VScrollBar() / HScrollBar() whenever the view is told that the scroll
// bars changed, converts them once with ToSlider, and sets minimum, maximum, page step and value
// under a signal blocker, so that its own setting never comes back as a user action. A user action
// (QAbstractSlider::actionTriggered) goes through FromSliderAction to Control::VScroll / HScroll;
// the release of a dragged thumb is ScrollAction::kThumbPosition with the slider position. After
// the control has acted the widget puts the slider back to the control's position.
#pragma once

#include "cellgrid/Types.h"

namespace pw::grid {

// A Windows scroll bar: positions min .. max - page + 1 (min .. max with page 0).
struct ScrollRange {
  int min = 0;
  int max = 0;
  int page = 0;
  int position = 0;
  friend bool operator==(const ScrollRange&, const ScrollRange&) = default;
};

struct VScrollSetup {
  ScrollRange range;
  double unitsPerRow = 1;  // thumb units per row
  double rowsPerUnit = 1;
  friend bool operator==(const VScrollSetup&, const VScrollSetup&) = default;
};

// Thumb-track modes: 0 scroll on release, 1 scroll while dragging, 2 (vertical only) three
// positions with the thumb in the middle.
constexpr int kThumbOnRelease = 0;
constexpr int kThumbLive = 1;
constexpr int kThumbThreePositions = 2;

// Up to 1000 possible top rows the bar counts rows; beyond, it counts thousandths of the rows.
VScrollSetup SetUpVScroll(int lastTopRow, int thumbMode, int areaHeight, int defaultRowHeight);
// Where the thumb stands for a top row.
int VThumbPosition(const VScrollSetup& setup, int thumbMode, int topRow);
ScrollRange SetUpHScroll(int lastLeftColumn, int areaWidth, int defaultColumnWidth);

// The share of the way a thumb position has come, 0 .. 100; 0 when there is no way to go.
int TipPercent(int position, double positions);

// A slider's terms: values minimum .. maximum, page step.
struct SliderRange {
  int minimum = 0;
  int maximum = 0;
  int pageStep = 0;
  int value = 0;
  friend bool operator==(const SliderRange&, const SliderRange&) = default;
};
SliderRange ToSlider(const ScrollRange& range);

// What a scroll bar asks of the grid.
enum class ScrollAction {
  kLineUp,         // also line left
  kLineDown,       // also line right
  kPageUp,
  kPageDown,
  kTop,            // also left end
  kBottom,         // also right end
  kThumbTrack,     // the thumb is being dragged
  kThumbPosition,  // the dragged thumb was released
  kNone,
};

// The actions of a slider, numbered as QAbstractSlider::SliderAction numbers them.
enum class SliderAction {
  kNoAction = 0,
  kSingleStepAdd = 1,
  kSingleStepSub = 2,
  kPageStepAdd = 3,
  kPageStepSub = 4,
  kToMinimum = 5,
  kToMaximum = 6,
  kMove = 7,
};
ScrollAction FromSliderAction(SliderAction action);

}  // namespace pw::grid
