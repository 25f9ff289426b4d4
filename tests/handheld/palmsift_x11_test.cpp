// Palmsift in a person's hands, end to end: the program as it starts (a statement file and
// /connect), through PwCom to PwOdbc on the sample database, on a real X display (a private X
// server) with a synthetic pointer and keyboard. Offscreen Qt cannot show these: where the keys go
// at start and after Execute, a double tap whose first tap scrolls the grid before the second
// comes, a drag of the grid's corner, the menu's Exit with an edit not yet saved.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QToolBar>

#include "PersonAtDisplay.h"
#include "SessionHarness.h"
#include "SuitePrograms.h"
#include "palmsift/Shell.h"
#include "plat/fs/path.h"
#include "plat/gui/testing.h"
#include "plat/gui/xdisplay.h"
#include "pwtest/require.h"

namespace {

using namespace pw::palmsift;
using palmtest::PersonAtDisplay;
namespace testkit = plat::gui::testkit;
using Strings = std::vector<std::string>;

// Two aliases on the agent, both on the sample database.
const char* const kTwoAliases =
    "[ODBC Aliases]\nPubs=The sample database.\nOther=The sample database again.\n"
    "[Pubs]\nDSN=Pelliwen Pubs\n[Other]\nDSN=Pelliwen Pubs\n";
const char* const kStatement = "select title_id, title, kind, price, pubdate from titles order by title_id";

// Counts the stylus releases a widget gets, so that a step waits for the end of its gesture.
class Releases : public QObject {
 public:
  explicit Releases(QWidget& widget) { widget.installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease) ++count;
    return false;
  }
};

class PalmsiftAtDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::PrivateDisplay& display = testkit::privateDisplay();
    PWTEST_REQUIRE(display.running(), display.why());
    testkit::ensureAppOnDisplay(display.name());
    std::string why;
    PWTEST_REQUIRE(suite_.Available(&why), why);
    ASSERT_TRUE(suite_.Start(kTwoAliases, &why)) << why;
    profile_ = std::make_unique<palmtest::ServerProfile>(suite_.ComPort());
    QApplication::setQuitOnLastWindowClosed(false);
    person_ = std::make_unique<PersonAtDisplay>(display, [this] { return Settled(); });
  }

  CQueryTabCtrl& Tabs() { return app_.View()->Tabs(); }
  CQueryGrid& Grid() { return Tabs().Grid(); }
  pw::CQuerySession& Session() { return Grid().Session(); }
  QWidget& Area() { return *Grid().SectionWidget(pw::grid::kSectionArea); }
  QWidget* Focus() const { return QApplication::focusWidget(); }
  // No request is out and none is due: the rows shown are all fetched. Input that comes while a
  // request waits is not taken, as the wait cursor shows.
  bool Settled() {
    if (!app_.View() || Session().IsWaiting()) return false;
    if (!Session().IsConnected() || Tabs().currentIndex() != 1 || Box()) return true;
    for (int r = Grid().GetTopRow(); r < Grid().GetRowCount() && r < Grid().GetTopRow() + 10; ++r) {
      if (!Session().CachedCell(0, r)) return false;
    }
    return true;
  }
  static std::string Name(const QWidget* w) { return w ? w->objectName().toStdString() : "nothing"; }

  // The middle of the part of the cell that shows, on the screen.
  QPoint OnScreen(int column, int row) {
    pw::grid::Rect r;
    Grid().CellRect(column, row, &r);
    const int right = std::min(r.right, Area().width()), bottom = std::min(r.bottom, Area().height());
    return Area().mapToGlobal(QPoint((r.left + right) / 2, (r.top + bottom) / 2));
  }
  bool PartlyShown(int column, int row) {
    pw::grid::Rect r;
    Grid().CellRect(column, row, &r);
    return r.left >= 0 && r.top >= 0 && r.left < Area().width() && r.top < Area().height() &&
           (r.right > Area().width() || r.bottom > Area().height());
  }
  QPoint Middle(QWidget& w) { return w.mapToGlobal(w.rect().center()); }
  QPoint ExecuteButton() { return Middle(*app_.Frame().CommandBar()->findChild<QWidget*>("button32774")); }
  bool EditingAt(int column, int row) {
    return Grid().EditWindow() && Grid().GetEditColumn() == column && Grid().GetEditRow() == row;
  }
  // The box now open and its text.
  static QWidget* Box() { return QApplication::activeModalWidget(); }
  static std::string BoxText() {
    QWidget* box = Box();
    const QLabel* text = box ? box->findChild<QLabel*>("text") : nullptr;
    return text ? text->text().toStdString() : std::string();
  }
  bool Shown(const std::string& text, const std::string& screen) {
    if (BoxText() != text) return false;
    testkit::saveScreen(*Box(), "Palmsift", screen);
    return true;
  }
  // File, Exit with the pointer.
  std::vector<PersonAtDisplay::Step> Exit(const std::string& what) {
    QMenuBar* bar = app_.Frame().menuBar();
    auto file = [bar]() -> QAction* {
      for (QAction* a : bar->actions())
        if (a->text() == "&File") return a;
      return nullptr;
    };
    auto menu = [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); };
    return {
        {what + ": File", [=] { return PersonAtDisplay::Tap(bar->mapToGlobal(bar->actionGeometry(file()).center())); },
         [=] { return menu() != nullptr; }},
        {what + ": Exit",
         [=]() -> std::vector<std::string> {
           for (QAction* a : menu()->actions())
             if (a->text() == "E&xit") return PersonAtDisplay::Tap(menu()->mapToGlobal(menu()->actionGeometry(a).center()));
           return {};
         },
         [=] { return menu() == nullptr; }},
    };
  }
  std::vector<std::string> Titles() { return palmtest::SuitePrograms::Rows("select title, kind, price from titles where title_id = 3"); }

  palmtest::SuitePrograms suite_;
  std::unique_ptr<palmtest::ServerProfile> profile_;
  pwtest::TempDir dir_{"palmsift-x11"};
  CPalmsiftApp app_;
  std::unique_ptr<PersonAtDisplay> person_;
};

TEST_F(PalmsiftAtDisplay, ASessionAsAPersonWorksIt) {
  const std::filesystem::path file = dir_ / "titles.sql";
  pwtest::writeFile(file, kStatement);
  ASSERT_TRUE(app_.InitInstance({"/connect", plat::fs::toWindows(file.string())}));
  CMainFrame& frame = app_.Frame();
  frame.move(0, 0);
  frame.activateWindow();
  ASSERT_TRUE(testkit::pumpUntil([&] { return frame.isActiveWindow() && Session().IsConnected(); }));
  QComboBox& aliases = *frame.AliasCombo();
  ASSERT_EQ(aliases.count(), 2);
  Releases areaReleases(Area());

  // At start the keys go to the statement: a blank typed lands in it, and the alias list stays.
  EXPECT_EQ(Focus(), &Tabs().Editor()) << Name(Focus());
  std::string failure;
  auto run = [&](std::vector<PersonAtDisplay::Step> steps) {
    const bool done = person_->Run(std::move(steps));
    if (!done) failure = person_->failure;
    return done;
  };
  ASSERT_TRUE(run({{"a blank typed at the end", [] { return PersonAtDisplay::Keys({"ctrl+End", "space"}); },
                    [&] { return g_strSqlText == std::string(kStatement) + " "; }}}))
      << failure;
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_EQ(aliases.currentText(), "Pubs");

  // Execute: the grid has the keys; Down moves a row and Page Down a page, the alias stays.
  ASSERT_TRUE(run({{"Execute", [&] { return PersonAtDisplay::Tap(ExecuteButton()); },
                    [&] { return Tabs().currentIndex() == 1 && Session().CachedCell(1, 0).has_value(); }}}))
      << failure;
  EXPECT_EQ(Focus(), &Area()) << Name(Focus());
  ASSERT_TRUE(run({{"Down", [] { return PersonAtDisplay::Keys({"Down"}); }, [&] { return Grid().GetCurrentRow() == 1; }},
                   {"Page Down", [] { return PersonAtDisplay::Keys({"Next"}); },
                    [&] { return Grid().GetCurrentRow() > 2 && Grid().GetTopRow() > 0; }}}))
      << failure;
  EXPECT_EQ(aliases.currentText(), "Pubs");
  testkit::saveScreen(frame, "Palmsift", "x11-paged");

  // Execute again: the same database, and the grid from its first row and column.
  int sent = Session().RequestsSent();
  ASSERT_TRUE(run({{"Execute again", [&] { return PersonAtDisplay::Tap(ExecuteButton()); },
                    [&] { return Session().RequestsSent() > sent && !Session().IsWaiting() && Session().CachedCell(1, 0); }}}))
      << failure;
  EXPECT_EQ(Session().OpenDatabaseName(), "Pubs");
  EXPECT_EQ(Grid().GetCurrentRow(), 0);
  EXPECT_EQ(Grid().GetCurrentColumn(), 0);
  EXPECT_EQ(Grid().GetTopRow(), 0);
  EXPECT_EQ(Focus(), &Area()) << Name(Focus());

  // A double tap on row 3's title, which shows only in part: the first tap brings it into view,
  // the edit opens on it, and the new title goes to the title column.
  ASSERT_TRUE(PartlyShown(1, 2));
  int releases = areaReleases.count;
  ASSERT_TRUE(run({{"double tap on a title shown in part", [&] { return PersonAtDisplay::DoubleTap(OnScreen(1, 2)); },
                    [&] { return areaReleases.count >= releases + 2; }}}))
      << failure;
  EXPECT_TRUE(EditingAt(1, 2)) << Grid().GetEditColumn() << "," << Grid().GetEditRow();
  ASSERT_TRUE(run({{"a new title", [] { return PersonAtDisplay::Type("Small Motors"); },
                    [&] { return Grid().EditWindow() && Grid().EditWindow()->text() == "Small Motors"; }},
                   {"Down", [] { return PersonAtDisplay::Keys({"Down"}); },
                    [&] { return BoxText() == "Save changes to row?"; }},
                   {"Y", [] { return PersonAtDisplay::Keys({"y"}); },
                    [&] { return !Box() && Titles() == Strings{"Small Motors|technical|34"}; }}}))
      << failure << " " << ::testing::PrintToString(Titles());

  // A double tap on the bottom row, which shows only in part, edits that row; after Escape a tap
  // on a row number highlights its row.
  const int left = Grid().GetLeftColumn();
  int bottom = Grid().GetTopRow();
  while (!PartlyShown(left, bottom) && bottom < Grid().GetRowCount() - 1) ++bottom;
  ASSERT_TRUE(PartlyShown(left, bottom));
  releases = areaReleases.count;
  ASSERT_TRUE(run({{"double tap on the bottom row", [&] { return PersonAtDisplay::DoubleTap(OnScreen(left, bottom)); },
                    [&] { return areaReleases.count >= releases + 2; }}}))
      << failure;
  EXPECT_TRUE(EditingAt(left, bottom)) << Grid().GetEditColumn() << "," << Grid().GetEditRow();
  QWidget& rowNumbers = *Grid().SectionWidget(pw::grid::kSectionRowHeading);
  ASSERT_TRUE(run({{"Escape", [] { return PersonAtDisplay::Keys({"Escape"}); }, [&] { return !Grid().EditWindow(); }},
                   {"a tap on row number 2",
                    [&] {
                      pw::grid::Rect r;
                      Grid().CellRect(0, 1, &r);
                      return PersonAtDisplay::Tap(rowNumbers.mapToGlobal(QPoint(rowNumbers.width() / 2, (r.top + r.bottom) / 2)));
                    },
                    [&] { return Session().IsRowHighlighted(); }}}))
      << failure;

  // The corner dragged up and left: the heading row and the row numbers keep a size a stylus can
  // hit, and the next query shows them as they were.
  QWidget& corner = *Grid().SectionWidget(pw::grid::kSectionCorner);
  const int headingHeight = Grid().GetColumnHeadingHeight(), numbersWidth = Grid().GetRowHeadingWidth();
  ASSERT_TRUE(run({{"a drag of the corner",
                    [&] {
                      return PersonAtDisplay::Drag(corner.mapToGlobal(QPoint(corner.width() - 2, corner.height() - 2)),
                                                   corner.mapToGlobal(QPoint(-corner.x(), 4)));
                    },
                    [&] {
                      return QApplication::mouseButtons() == Qt::NoButton &&
                             Grid().GetColumnHeadingHeight() < headingHeight && Grid().GetRowHeadingWidth() < numbersWidth;
                    }}}))
      << failure;
  testkit::saveScreen(frame, "Palmsift", "x11-corner-dragged");
  const QSize smallest = Grid().SmallestHeadings();
  EXPECT_GE(Grid().GetColumnHeadingHeight(), smallest.height());
  EXPECT_GE(Grid().GetRowHeadingWidth(), smallest.width());
  EXPECT_GE(rowNumbers.width(), smallest.width());
  sent = Session().RequestsSent();
  ASSERT_TRUE(run({{"Execute", [&] { return PersonAtDisplay::Tap(ExecuteButton()); },
                    [&] { return Session().RequestsSent() > sent && !Session().IsWaiting() && Session().CachedCell(1, 0); }}}))
      << failure;
  EXPECT_EQ(Grid().GetColumnHeadingHeight(), headingHeight);
  EXPECT_EQ(Grid().GetRowHeadingWidth(), numbersWidth);

  // Exit with a price typed and not yet sent: the row's question comes first; Cancel keeps the
  // window and the value, Yes sends it, and the document's own question follows.
  std::vector<PersonAtDisplay::Step> steps = {
      {"to the price", [] { return PersonAtDisplay::Keys({"Right", "Right", "Right"}); },
       [&] { return Grid().GetCurrentColumn() == 3 && !PartlyShown(3, 2); }},
      {"down to row 3", [] { return PersonAtDisplay::Keys({"Down", "Down"}); }, [&] { return Grid().GetCurrentRow() == 2; }},
      {"double tap on the price", [&] { return PersonAtDisplay::DoubleTap(OnScreen(3, 2)); },
       [&] { return EditingAt(3, 2); }},
      {"333", [] { return PersonAtDisplay::Type("333"); },
       [&] { return Grid().EditWindow() && Grid().EditWindow()->text() == "333"; }},
  };
  for (auto& s : Exit("exit")) steps.push_back(std::move(s));
  steps.push_back({"the row's question", {}, [&] { return Shown("Save changes to row?", "box-save-row-exit"); }});
  steps.push_back({"Escape", [] { return PersonAtDisplay::Keys({"Escape"}); }, [&] { return !Box(); }});
  ASSERT_TRUE(run(std::move(steps))) << failure;
  EXPECT_TRUE(frame.isVisible());
  EXPECT_EQ(Session().CachedCell(3, 2).value_or(""), "333");
  EXPECT_EQ(Titles(), Strings{"Small Motors|technical|34"});

  steps = Exit("exit again");
  steps.push_back({"the row's question again", {}, [&] { return BoxText() == "Save changes to row?"; }});
  steps.push_back({"Y", [] { return PersonAtDisplay::Keys({"y"}); },
                   [&] { return BoxText() == "Save changes to " + file.string() + "?"; }});
  steps.push_back({"N", [] { return PersonAtDisplay::Keys({"n"}); }, [&] { return !frame.isVisible(); }});
  ASSERT_TRUE(run(std::move(steps))) << failure << " " << BoxText();
  EXPECT_EQ(Titles(), Strings{"Small Motors|technical|333"});
  EXPECT_EQ(pwtest::readFile(file), kStatement);
}

}  // namespace
