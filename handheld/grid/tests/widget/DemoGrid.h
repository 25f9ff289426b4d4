// A small grid that shows everything the grid has: 300 order lines with every cell type, column
// and row headings, sheet tabs and a tip beside the dragged thumb. Its texts come from the owner
// as they are painted, as the query client's do.
#pragma once

#include <string>

#include <QFontMetrics>

#include "cellgrid/CellGrid.h"

namespace gridwidgettest {

// Fills seven columns in two stages. OnGridCreated sets up once what stays fixed: counts, widths,
// cell types, headings and tabs. OnFetchCell then works out a cell's content from its row number,
// so no table of order lines is kept and rows can be asked for in any order. Both stages index
// columns through the Column enum.
class DemoGrid : public pw::CCellGrid {
 public:
  static constexpr int kRows = 300;
  enum Column { kItem, kDone, kColour, kQuantity, kMark, kProgress, kNote, kColumns };

  void OnGridCreated() override {
    using namespace pw;
    SetColumnCount(kColumns, false);
    SetRowCount(kRows, false);
    SetRowHeadingWidth(30);
    struct Spec {
      const char* title;
      int width;
      int type;
    };
    // Indexed by Column, so the lines must keep the enum's order. A column added to the enum
    // without a line here would get a null title and width 0.
    const Spec specs[kColumns] = {
        {"Item", 72, 0},
        {"Done", 40, CCellGridCheckType::kTypeId},
        {"Colour", 72, CCellGridDropListType::kTypeId},
        {"Qty", 48, CCellGridSpinType::kTypeId},
        {"", 18, CCellGridArrowType::kTypeId},
        {"Packed", 64, CCellGridProgressType::kTypeId},
        {"Note", 110, 0},
    };
    for (int c = 0; c < kColumns; ++c) {
      SetColumnWidth(c, specs[c].width);
      HeadingCell(c)->text = specs[c].title;
      ColumnFormat(c)->typeId = specs[c].type;
    }
    // The same words in the same order as kColours in OnFetchCell, so that a fetched colour is one
    // of the list's choices.
    ColumnFormat(kColour)->altText = "Red\nGreen\nBlue\nAmber\n";
    ColumnFormat(kQuantity)->alignment = CCellGridCell::kAlignRight;
    ColumnFormat(kProgress)->alignment = CCellGridCell::kAlignCentre;
    ColumnFormat(kNote)->typeOptions = CCellGridCellType::kOptionEllipsis;
    HeadingCell(-1)->text = "#";

    EnableScrollTips(true, true);
    SetTabBarWidth(150);
    const QFontMetrics tabFont(FontOf(GetTabBar().GetFont()));
    int id = 1;
    for (const char* name : {"Orders", "Stock", "Notes"})
      GetTabBar().AddTab(name, id++, tabFont.horizontalAdvance(QString::fromUtf8(name)) + 12);
    GotoCell(kItem, 2);
  }

  void OnFetchCell(int column, int row, pw::CCellGridCell* cell) override {
    // Column headings keep the titles set in OnGridCreated; without this return, row -1 would turn
    // the first one into "Item 993".
    if (row < 0) return;
    if (column == -1) {
      cell->text = std::to_string(row + 1);
      return;
    }
    static const char* const kColours[] = {"Red", "Green", "Blue", "Amber"};
    static const char* const kNotes[] = {"", "Fragile, keep upright at all times", "Gift wrap", "",
                                         "Call before delivery"};
    switch (column) {
      case kItem: cell->text = "Item " + std::to_string(1000 + row * 7); break;
      case kDone:
        // Only an empty text is filled in, so a box that already holds "1" or "0" keeps it.
        if (cell->text.empty()) cell->text = row % 3 == 0 ? "1" : "0";
        break;
      case kColour:
        if (cell->text.empty()) cell->text = kColours[row % 4];
        break;
      // The remainder is taken before the 1 is added, giving 1 to 40: row 4 has 52 % 40 + 1 = 13.
      case kQuantity: cell->text = std::to_string(1 + row * 13 % 40); break;
      case kMark: cell->typeOptions = row % 5 == 1 ? 0 : row % 5 == 3 ? 32 : 100; break;
      // Stays within 0 to 100, as a percentage must: row 3 gives 111 % 101 = 10.
      case kProgress: cell->text = std::to_string(row * 37 % 101); break;
      case kNote: cell->text = kNotes[row % 5]; break;
      default: break;
    }
  }

  bool OnVScrollTip(int row, int percent, pw::grid::Tip* tip) override {
    // Rows count from 0 in the grid and from 1 for the reader, matching the row headings.
    tip->SetText("Row " + std::to_string(row + 1) + " of " + std::to_string(kRows));
    return true;
  }
  bool OnHScrollTip(int column, int percent, pw::grid::Tip* tip) override {
    tip->SetText("Column " + std::to_string(column + 1));
    return true;
  }
};

}  // namespace gridwidgettest
