/*
 * Exercises the way key presses move the current cell of a grid, from single navigation keys to a
 * key held down for thousands of repeats. The tests feed AreaKeyDown and AreaKeyUp to the control,
 * then read back the current cell or the calls the owner recorded. The control keeps a repeat
 * count between key downs and drops it on a key up or a new focus, so the order of these calls
 * decides how far a key moves.
 */
#include <gtest/gtest.h>

#include <climits>

#include "GridHarness.h"

namespace {

using namespace gridtest;

TEST(GridKeys, NavigationKeys) {
  struct Case {
    const char* name;
    int key;
    unsigned modifiers;
    std::pair<int, int> from, to;
  };
  // A page is the 14 whole rows in view, so page down from row 5 lands on 19 and page up from row
  // 30 on 16. Control turns Home and End from column moves into row moves.
  const Case cases[] = {
      {"down", vk::kDown, 0, {2, 5}, {2, 6}},
      {"up", vk::kUp, 0, {2, 5}, {2, 4}},
      {"up from the first row", vk::kUp, 0, {2, 0}, {2, 0}},
      {"right", vk::kRight, 0, {2, 5}, {3, 5}},
      {"left", vk::kLeft, 0, {2, 5}, {1, 5}},
      {"right from the last column", vk::kRight, 0, {9, 5}, {9, 5}},
      {"page down", vk::kNext, 0, {2, 5}, {2, 19}},
      {"page up", vk::kPrior, 0, {2, 30}, {2, 16}},
      {"page down with Control is still a page", vk::kNext, kControl, {2, 5}, {2, 19}},
      {"home: first column", vk::kHome, 0, {4, 5}, {0, 5}},
      {"end: last column", vk::kEnd, 0, {4, 5}, {9, 5}},
      {"Control+Home: first row", vk::kHome, kControl, {4, 50}, {4, 0}},
      {"Control+End: last row", vk::kEnd, kControl, {4, 5}, {4, 99}},
      {"arrows ignore Control", vk::kDown, kControl, {4, 5}, {4, 6}},
      {"other keys do nothing", 'A', 0, {4, 5}, {4, 5}},
  };
  for (const Case& c : cases) {
    Grid g;
    g.control.GotoCell(c.from.first, c.from.second);
    g.control.AreaKeyDown(c.key, c.modifiers);
    g.control.AreaKeyUp();
    EXPECT_EQ(g.Current(), c.to) << c.name;
  }
}

TEST(GridKeys, TheOwnerSeesKeysFirstAndMayClearThem) {
  class Swallow : public Owner {
   public:
    // The key arrives by pointer, so the owner can change what the grid acts on: 0 cancels it,
    // another code replaces it. The base call comes first so that the log holds the key as
    // pressed, 40, and not the 0 left behind.
    void OnGridKeyDown(int* key, int answer) override {
      Owner::OnGridKeyDown(key, answer);
      if (*key == vk::kDown) *key = 0;
      if (*key == vk::kUp) *key = vk::kEnd;
    }
  };
  GridWith<Swallow> g(5, 50);
  g.control.GotoCell(1, 3);
  g.owner.Clear();
  g.control.AreaKeyDown(vk::kDown, 0);
  EXPECT_EQ(g.control.GetCurrentRow(), 3);
  EXPECT_EQ(g.owner.calls, std::vector<std::string>{"OnGridKeyDown(40,-1)"});
  g.control.AreaKeyDown(vk::kUp, 0);
  EXPECT_EQ(g.control.GetCurrentColumn(), 4) << "the owner turned Up into End";
  EXPECT_EQ(g.control.GetMoveOrigin(), kMoveProgram) << "keyboard only while the key is handled";
}

TEST(GridKeys, HeldKeysAccelerate) {
  // With a divisor d, the n-th key down of a held key moves (n / d)^3 + 1 cells.
  struct Case {
    int divisor;
    int downs;
    std::vector<int> rows;  // the current row after each key down, from row 0
  };
  // With divisor 2 the steps are 1, 2, 2, 9 and 9: the third key down gives 3 / 2 = 1 in whole
  // numbers, so 1 + 1 = 2 cells, from row 3 to row 5. Divisor 0 leaves each step at one row.
  const Case cases[] = {
      {0, 5, {1, 2, 3, 4, 5}},
      {2, 5, {1, 3, 5, 14, 23}},
      {1, 4, {2, 11, 39, 99}},  // 2, 9, 28 rows, then 65 clamps at the last row
      {3, 4, {1, 2, 4, 6}},
  };
  for (const Case& c : cases) {
    Grid g;
    g.control.SetKeyAcceleration(c.divisor);
    std::vector<int> rows;
    for (int i = 0; i < c.downs; ++i) {
      g.control.AreaKeyDown(vk::kDown, 0);
      rows.push_back(g.control.GetCurrentRow());
    }
    EXPECT_EQ(rows, c.rows) << "divisor " << c.divisor;
  }
  // Letting go starts again at one step, and so does a new focus.
  Grid g;
  // With divisor 1 the first key down already moves 2 rows and the second 9, which makes 11. Each
  // reset below shows as a step of 2 upwards, 11 to 9 to 7; a count that ran on would reach row 0.
  g.control.SetKeyAcceleration(1);
  g.control.AreaKeyDown(vk::kDown, 0);
  g.control.AreaKeyDown(vk::kDown, 0);
  EXPECT_EQ(g.control.GetCurrentRow(), 11);
  g.control.AreaKeyUp();
  g.control.AreaKeyDown(vk::kUp, 0);
  EXPECT_EQ(g.control.GetCurrentRow(), 9);
  g.control.AreaFocusIn();
  g.control.AreaKeyDown(vk::kUp, 0);
  EXPECT_EQ(g.control.GetCurrentRow(), 7);
}

TEST(GridKeys, AccelerationIsComputedIn64BitsAndClamped) {
  struct Case {
    std::uint64_t repeats;
    int divisor, limit, step;
  };
  // The limit caps the step, yet the step never falls below 1 here, even for a limit of 0 or a
  // negative divisor.
  const Case cases[] = {
      {4, 2, 1000, 9},
      {7, 0, 1000, 1},
      {7, -3, 1000, 1},
      {1, 2, 1000, 1},
      {3000, 1, 100000, 100000},                        // 3000^3 overflows 32 bits
      {2000000, 1, INT_MAX, INT_MAX},                   // and 2,000,000^3 nearly 64
      {std::uint64_t(1) << 40, 1, 50, 50},              // far beyond 64 bits
      {std::numeric_limits<std::uint64_t>::max(), 7, 3, 3},
      {10, 1, 0, 1},                                    // no rows: one step
  };
  for (const Case& c : cases)
    EXPECT_EQ(KeyRepeatStep(c.repeats, c.divisor, c.limit), c.step) << c.repeats << " / " << c.divisor;

  // A key held long enough never moves past the rows there are, nor asks for more than those.
  Grid g;
  g.control.SetKeyAcceleration(1);
  for (int i = 0; i < 3000; ++i) g.control.AreaKeyDown(vk::kDown, 0);
  EXPECT_EQ(g.control.GetCurrentRow(), 99);
  int biggest = 0;
  g.owner.needMoreRows = [&](int, int missing, int) { biggest = std::max(biggest, missing); };
  g.control.AreaKeyDown(vk::kDown, 0);
  EXPECT_LE(biggest, 100);
  // No key up came in between, so the count is still running and a single Up crosses all 99 rows;
  // a fresh press would move only 2.
  g.control.AreaKeyDown(vk::kUp, 0);
  EXPECT_EQ(g.control.GetCurrentRow(), 0);
}

TEST(GridKeys, TheAreaLeavesTabAndReturnToFocusHandlingUnlessEditing) {
  Grid g;
  EXPECT_FALSE(g.control.AreaWantsKey(vk::kTab));
  EXPECT_FALSE(g.control.AreaWantsKey(vk::kReturn));
  EXPECT_TRUE(g.control.AreaWantsKey(vk::kDown));
  // The two keys below are claimed only once editing has begun, which a result of 0 confirms.
  ASSERT_EQ(g.control.BeginEdit(), 0);
  EXPECT_TRUE(g.control.AreaWantsKey(vk::kTab));
  EXPECT_TRUE(g.control.AreaWantsKey(vk::kReturn));
}

}  // namespace
