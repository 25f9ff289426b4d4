// Pages through a grid of 100,000 rows and 20 columns in the grid widget on Qt's offscreen
// platform: each page is a page-down scroll followed by the paint events it causes (the cell
// area's pixels move and the strip that came into view is painted, the row heading and the scroll
// bar follow). The owner supplies every cell's text as it is painted, as the query client does.
// The figure is set beside the bare painting of a whole page in the same run: the same fills,
// grid lines and texts drawn with a QPainter into an image of the cell area's size.
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include "cellgrid/CellGrid.h"
#include "plat/gui/app.h"
#include "pwbench/timing.h"

namespace {

using namespace pw::grid;

constexpr int kRows = 100000;
constexpr int kColumns = 20;
constexpr int kPages = 400;
constexpr int kRounds = 3;  // the best round counts
constexpr double kGoal = 60;

void CellText(int column, int row, std::string& out) {
  char buffer[32];
  char* end = std::to_chars(buffer, buffer + 16, row + 1).ptr;
  *end++ = '.';
  end = std::to_chars(end, buffer + sizeof buffer, column).ptr;
  out.assign(buffer, end);
}

class PagedGrid : public pw::CCellGrid {
 public:
  void OnFetchCell(int column, int row, pw::CCellGridCell* cell) override {
    if (row < 0) {
      if (column >= 0) cell->text = "Column " + std::to_string(column);
      return;
    }
    if (column < 0)
      cell->text = std::to_string(row + 1);
    else
      CellText(column, row, cell->text);
  }
};

// Counts the paint events of the cell area.
struct Paints : QObject {
  int count = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

// Pages per second in a window of that size, and the bare painting's; false when a page was
// not painted.
bool Measure(QSize size, double* rate, double* bare) {
  QWidget window;
  window.resize(size);
  PagedGrid grid;
  grid.CreateGrid(0, {0, 0, size.width(), size.height()}, &window, 100);
  grid.SetColumnCount(kColumns);
  grid.SetRowCount(kRows);
  window.show();
  QApplication::processEvents();
  QWidget* area = grid.SectionWidget(kSectionArea);
  Paints paints;
  area->installEventFilter(&paints);

  bool painted = true;
  *rate = kPages / pwbench::bestSeconds(kRounds, [&] {
    grid.SetTopRow(0);
    QApplication::processEvents();
    for (int page = 0; page < kPages; ++page) {
      const int before = paints.count;
      grid.ScrollRows(kPageForward);
      QApplication::processEvents();
      painted = painted && paints.count > before;
    }
  });

  // The whole page, drawn as the grid draws a text cell, without the grid.
  QImage image(area->size(), QImage::Format_RGB32);
  const QFont font = grid.GridFont();
  const QFontMetrics metrics(font);
  const int width = grid.GetDefaultColumnWidth(), height = grid.GetDefaultRowHeight();
  const int rows = area->height() / height + 1, columns = area->width() / width + 1;
  std::string text;
  *bare = kPages / pwbench::bestSeconds(kRounds, [&] {
    for (int page = 0; page < kPages; ++page) {
      QPainter painter(&image);
      painter.setFont(font);
      painter.setPen(Qt::black);
      for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
          const QRect cell(c * width, r * height, width, height);
          painter.fillRect(cell.adjusted(0, 0, -1, -1), Qt::white);
          painter.fillRect(cell.right(), cell.top(), 1, height, Qt::black);
          painter.fillRect(cell.left(), cell.bottom(), width, 1, Qt::black);
          CellText(c, page * rows + r, text);
          painter.setClipRect(cell);
          painter.drawText(cell.left() + 3, cell.top() + 1 + metrics.ascent(), QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
          painter.setClipping(false);
        }
      }
    }
  });
  return painted;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!std::getenv("XDG_RUNTIME_DIR")) {
    static std::string dir = "/tmp/pw-bench-runtime-" + std::to_string(::getuid());
    ::mkdir(dir.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  plat::gui::Application app(argc, argv, "bench_gridwidget");
  bool ok = true;
  for (QSize size : {QSize(240, 320), QSize(800, 600)}) {
    double rate = 0, bare = 0;
    const bool painted = Measure(size, &rate, &bare);
    const std::string label = "page down and paint " + std::to_string(size.width()) + "x" + std::to_string(size.height());
    std::printf("  %-34s %10.0f pages/s   bare page %10.0f pages/s   (%.4f of bare)%s\n", label.c_str(), rate, bare,
                rate / bare, painted ? "" : "   NOT PAINTED");
    ok = ok && painted && rate >= kGoal;
  }
  std::printf("  %d pages of a grid of %d x %d cells a round; goal at least %.0f pages/s\n", kPages, kRows, kColumns, kGoal);
  return ok ? 0 : 1;
}
