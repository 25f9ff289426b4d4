// Pages through a grid of 100,000 rows and 20 columns with the grid's logic alone: each page is a
// page-down scroll and the paint passes of the cell area and both headings on a canvas that only
// counts. The owner supplies every cell's text as it is painted, as the query client does. The
// figure is set beside the bare work of a page in the same run: formatting the same texts and
// handing them to the same canvas, with no grid in between.
#include <charconv>
#include <cstdio>
#include <string>

#include "cellgrid/Control.h"
#include "pwbench/timing.h"

namespace {

using namespace pw::grid;

constexpr int kRows = 100000;
constexpr int kColumns = 20;
constexpr Size kClient{800, 600};
constexpr int kRounds = 3;  // the best round counts

class Counting : public Canvas {
 public:
  std::size_t calls = 0, bytes = 0;
  void FillRect(const Rect&, Colour) override { ++calls; }
  void Line(Point, Point, Colour) override { ++calls; }
  void Polygon(const std::vector<Point>&, Colour, Colour) override { ++calls; }
  void FocusRect(const Rect&) override { ++calls; }
  void SelectFont(Handle) override {}
  int TextWidth(std::string_view t) override { return 7 * static_cast<int>(t.size()); }
  int TextHeight() override { return 14; }
  void Text(int, int, std::string_view t, Colour, const Rect&, Colour) override {
    ++calls;
    bytes += t.size();
  }
  void TextWrapped(const Rect&, std::string_view t, Colour) override { bytes += t.size(); }
  Size BitmapSize(Handle) override { return {}; }
  void Bitmap(Handle, const Rect&, const Rect&) override {}
};

void CellText(int column, int row, std::string& out) {
  char buffer[32];
  char* end = std::to_chars(buffer, buffer + 16, row + 1).ptr;
  *end++ = '.';
  end = std::to_chars(end, buffer + sizeof buffer, column).ptr;
  out.assign(buffer, end);
}

class Owner : public Notifications {
 public:
  void OnFetchCell(int column, int row, pw::CCellGridCell* cell) override {
    if (row >= 0 && column >= 0) CellText(column, row, cell->text);
  }
};

}  // namespace

int main() {
  Owner owner;
  View view;
  Control grid(owner, view);
  grid.SetColumnCount(kColumns);
  grid.SetRowCount(kRows);
  grid.SetClientSize(kClient);
  const Layout& layout = grid.GetLayout();
  const Rect area{0, 0, layout.area.Width(), layout.area.Height()};
  const Rect rowHeading{0, 0, layout.rowHeading.Width(), layout.rowHeading.Height()};
  const Rect columnHeading{0, 0, layout.columnHeading.Width(), layout.columnHeading.Height()};

  Counting canvas;
  int pages = 0;
  double gridSeconds = pwbench::bestSeconds(kRounds, [&] {
    grid.ScrollRows(kFirst);
    pages = 0;
    do {
      grid.PaintArea(canvas, area);
      grid.PaintRowHeading(canvas, rowHeading);
      grid.PaintColumnHeading(canvas, columnHeading);
      ++pages;
    } while (grid.ScrollRows(kPageForward) == kDone);
  });

  // The same texts, formatted and drawn without the grid.
  const int rowsPerPage = area.Height() / grid.GetDefaultRowHeight() + 1;
  const int columnsPerPage = area.Width() / grid.GetDefaultColumnWidth() + 1;
  Counting bare;
  std::string text;
  double bareSeconds = pwbench::bestSeconds(kRounds, [&] {
    for (int page = 0; page < pages; ++page)
      for (int r = 0; r < rowsPerPage; ++r)
        for (int c = 0; c < columnsPerPage; ++c) {
          CellText(c, page * rowsPerPage + r, text);
          bare.Text(3, 1, text, 0, area, 0xFFFFFF);
        }
  });

  double rate = pages / gridSeconds, baseline = pages / bareSeconds;
  std::printf("  %-34s %10.0f pages/s   bare texts %10.0f pages/s   (%.4f of bare)\n",
              "page down and paint, 100000 x 20", rate, baseline, rate / baseline);
  std::printf("  %d pages of %d x %d cells, %zu canvas calls a page\n", pages, rowsPerPage, columnsPerPage,
              canvas.calls / (static_cast<std::size_t>(pages) * kRounds));
  return rate >= 60 ? 0 : 1;
}
