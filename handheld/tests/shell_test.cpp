// The application shell offscreen: the command bar, the two pages, the enabling rules, the
// document's ".sql" files, the dialogs, and the main window with rows of the sample database.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "ScriptedAgent.h"
#include "SessionHarness.h"
#include "ShellHarness.h"
#include "SuitePrograms.h"
#include "palmsift/Shell.h"
#include "plat/fs/path.h"
#include "plat/gui/fakes.h"
#include "plat/gui/testing.h"
#include "plat/gui/win.h"
#include "pwtest/require.h"

namespace {

using namespace pw::palmsift;
using Strings = std::vector<std::string>;
namespace testkit = plat::gui::testkit;
namespace win = plat::gui::win;

// The window with scripted message boxes: the logic's boxes are read, not shown.
class Shell : public palmtest::ShellWindow {
 protected:
  // Declared before scope_, which is built on it: members are destroyed in reverse order, so the
  // scope ends while the prompts still exist.
  plat::gui::ScriptedPrompts prompts_;
  plat::gui::SeamScope scope_{prompts_};
};

TEST_F(Shell, HasTheCommandBarWithTheAliasListAndBothPages) {
  CMainFrame& frame = app_.Frame();
  EXPECT_EQ(frame.size(), QSize(240, 320));
  EXPECT_EQ(frame.windowTitle(), "Palmsift - Untitled");
  Strings menus;
  for (QAction* a : frame.menuBar()->actions()) menus.push_back(a->text().toStdString());
  EXPECT_EQ(menus, (Strings{"&File", "&Edit", "&Query", "&Help"}));

  // The buttons in order, the alias list just before Execute SQL.
  Strings bar;
  // Separators become "|" and other actions give the object name of their widget. An action
  // without a widget is left out of the list.
  for (QAction* a : frame.CommandBar()->actions()) {
    if (a->isSeparator()) bar.push_back("|");
    else if (QWidget* w = frame.CommandBar()->widgetForAction(a)) bar.push_back(w->objectName().toStdString());
  }
  // The comparison fixes the order as well as the set, so moving a button or a separator fails
  // here just as a missing one does. The two "|" in a row are two separator actions.
  EXPECT_EQ(bar, (Strings{"|", "button57600", "button57601", "button57603", "|", "button57635", "button57634",
                          "button57637", "|", "|", "id10005", "button32774"}));
  EXPECT_EQ(frame.commands().toolTip(ID_QUERY_EXECUTE), "Execute SQL");
  auto* combo = frame.findChild<QComboBox*>("id10005");
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->width(), 70);
  EXPECT_FALSE(combo->isEditable());

  // Every control of the bar shows inside the window, none is pushed behind the bar's extension,
  // once the window has laid the bar out.
  auto barControls = [&] {
    std::vector<QWidget*> controls;
    // A separator has a widget of its own in a QToolBar, so it has to be filtered out by its
    // action.
    for (QAction* a : frame.CommandBar()->actions())
      if (QWidget* w = frame.CommandBar()->widgetForAction(a); w && !a->isSeparator()) controls.push_back(w);
    return controls;
  };
  // The right edge is mapped into frame coordinates. In the 240 wide frame a control 20 wide at x
  // 220 ends at 240 and passes, while at 221 it does not.
  auto inside = [&](QWidget* w) { return w->isVisible() && w->mapTo(&frame, QPoint(w->width(), 0)).x() <= frame.width(); };
  EXPECT_TRUE(testkit::pumpUntil([&] {
    auto controls = barControls();
    return std::all_of(controls.begin(), controls.end(), inside);
  }));
  // Checks the same conditions again, one control at a time, so that a failure names the control.
  // The wait above would also succeed on an empty list; the comparison of names rules that out.
  for (QWidget* w : barControls()) {
    EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
    EXPECT_LE(w->mapTo(&frame, QPoint(w->width(), 0)).x(), frame.width()) << w->objectName().toStdString();
  }
  auto* tabs = frame.findChild<QTabWidget*>("id10001");
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->tabText(0), "SQL");
  EXPECT_EQ(tabs->tabText(1), "View");
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_NE(frame.findChild<QWidget*>("id10002"), nullptr);
  EXPECT_NE(frame.findChild<QWidget*>("id10003"), nullptr);
  EXPECT_TRUE(Tabs().Editor().isVisible());
  EXPECT_FALSE(Tabs().Grid().isVisible());
  Tabs().tabBar()->setCurrentIndex(1);
  EXPECT_TRUE(testkit::pumpUntil([&] { return Tabs().Grid().isVisible() && !Tabs().Editor().isVisible(); }));
  // The wait tests both conditions together; these two lines tell which half failed.
  EXPECT_TRUE(Tabs().Grid().isVisible());
  EXPECT_FALSE(Tabs().Editor().isVisible());
}

// One connected session serves all the cases, so the state that one case leaves in the grid is
// carried into the next.
TEST_F(Shell, EnablesTheEditCommandsAndDeleteRowByPageAndEdit) {
  palmtest::ScriptedAgent agent;
  StartWith(agent.server.port());
  Run(ID_QUERY_CONNECT);
  ASSERT_TRUE(Session().IsConnected());
  TypeSql("select * from t");
  Run(ID_QUERY_EXECUTE);
  ASSERT_EQ(Tabs().currentIndex(), 1);
  // The grid has painted its rows: it fetched them all, up to the first one the agent lacks.
  ASSERT_TRUE(testkit::pumpUntil([&] { return Session().InsertRow() == agent.rows; }));

  enum Page { kSql, kView };
  struct Case {
    const char* name;
    Page page;
    bool editing;    // View: a row is being edited, its in-place edit open
    bool selection;  // the target has selected text
    bool clipboard;  // the clipboard holds text
    // The expected states. Cut and Copy follow the selection of the page's target. Paste needs
    // clipboard text and a target: "view, no edit" has the text but no open edit, so it expects
    // false. Undo is expected on the SQL page only, Delete Row on the View page only, whether or
    // not an edit is open.
    bool cutCopy, paste, undo, deleteRow;
  } cases[] = {
      {"sql, nothing selected", kSql, false, false, false, false, false, true, false},
      {"sql, selection and clipboard", kSql, false, true, true, true, true, true, false},
      {"view, no edit", kView, false, false, true, false, false, false, true},
      {"view, edit without selection", kView, true, false, false, false, false, false, true},
      {"view, edit with selection", kView, true, true, true, true, true, false, true},
  };
  // The order of the cases matters: nothing in the loop ends an edit, so "view, no edit" has to
  // run before the two cases that need one, and the last case takes over the edit opened by the
  // one before.
  for (const Case& c : cases) {
    QApplication::clipboard()->setText(c.clipboard ? "text" : "");
    // Setting an empty text still puts a text entry on the clipboard; clearing removes the entry
    // itself.
    if (!c.clipboard) QApplication::clipboard()->clear();
    Tabs().ShowPage(c.page == kSql ? 0 : 1);
    if (c.page == kSql) {
      QTextCursor cursor = Tabs().Editor().textCursor();
      // Moving without KeepAnchor collapses whatever selection there was, so an unselected case
      // starts clean. With a selection, the next move keeps the anchor at the end: for the 15
      // characters typed above, anchor 15 and position 0.
      cursor.movePosition(QTextCursor::End);
      if (c.selection) cursor.movePosition(QTextCursor::Start, QTextCursor::KeepAnchor);
      // textCursor() returned a copy, so the editor's selection changes only when the cursor is
      // set back.
      Tabs().Editor().setTextCursor(cursor);
    } else if (c.editing) {
      CQueryGrid& grid = Tabs().Grid();
      // Three situations: no row edit yet, so a double click on the cell starts one; a row edit
      // whose in-place window is gone, so only the window is opened again; or both present, and
      // nothing is done.
      if (!Session().IsEditing()) {
        grid.GotoCell(1, 0);
        grid.OnCellDoubleClicked(1, 0, {}, {}, 0);
      } else if (!grid.EditWindow()) {
        grid.BeginEdit();
      }
      ASSERT_NE(grid.EditWindow(), nullptr) << c.name;
      // The selection is set either way, so the case does not depend on how the edit opened or on
      // what an earlier case selected.
      if (c.selection) grid.EditWindow()->selectAll();
      else grid.EditWindow()->deselect();
    }
    EXPECT_EQ(Enabled(win::ID_EDIT_CUT), c.cutCopy) << c.name;
    EXPECT_EQ(Enabled(win::ID_EDIT_COPY), c.cutCopy) << c.name;
    EXPECT_EQ(Enabled(win::ID_EDIT_PASTE), c.paste) << c.name;
    EXPECT_EQ(Enabled(win::ID_EDIT_UNDO), c.undo) << c.name;
    EXPECT_EQ(Enabled(ID_QUERY_DELETEROW), c.deleteRow) << c.name;
  }
  // Copy on the View page takes the open edit's selection.
  Run(win::ID_EDIT_COPY);
  // The last case left "text" on the clipboard, so finding the cell's value proves that the
  // command replaced it.
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "name 1");
  testkit::saveScreen(app_.Frame(), "Palmsift", "main-edit");
  Tabs().Grid().CancelEdit();
}

TEST_F(Shell, SavesAndOpensTheStatementAsPlainBytes) {
  pwtest::TempDir dir("palmsift-files");
  // The program is given the path in Windows form, while the test reads the same file through its
  // own path in dir.
  const std::string file = plat::fs::toWindows((dir / "titles.sql").string());
  TypeSql("select title\nfrom titles");
  EXPECT_TRUE(app_.Doc()->isModified());
  EXPECT_EQ(g_strSqlText, "select title\nfrom titles");
  // The answer is queued before the command runs, because saving an untitled document asks for a
  // file name.
  prompts_.chooseFile(Strings{file});
  ASSERT_TRUE(Run(win::ID_FILE_SAVE));
  EXPECT_EQ(pwtest::readFile(dir / "titles.sql"), "select title\nfrom titles");
  EXPECT_FALSE(app_.Doc()->isModified());
  EXPECT_EQ(app_.Frame().windowTitle(), "Palmsift - titles.sql");

  // New empties the statement and goes back to the SQL page.
  Tabs().ShowPage(1);
  // The View page was shown first, so that the index 0 expected below is the work of New and not
  // left from before.
  ASSERT_TRUE(Run(win::ID_FILE_NEW));
  EXPECT_EQ(g_strSqlText, "");
  EXPECT_EQ(Tabs().Editor().toPlainText(), "");
  EXPECT_EQ(Tabs().currentIndex(), 0);
  EXPECT_FALSE(app_.Doc()->isModified());

  // A file written elsewhere, with CR LF line ends and a name outside ASCII, comes back unchanged.
  const std::string bytes = "select *\r\nfrom authors where au_lname = 'Dup\xC3\xA9'\r\n";
  pwtest::writeFile(dir / "other.sql", bytes);
  Tabs().ShowPage(1);
  prompts_.chooseFile(Strings{plat::fs::toWindows((dir / "other.sql").string())});
  ASSERT_TRUE(Run(win::ID_FILE_OPEN));
  EXPECT_EQ(g_strSqlText, bytes);
  EXPECT_EQ(Tabs().currentIndex(), 0);
  // Only a part is compared, because the editor's plain text has "\n" line ends while g_strSqlText
  // keeps the CR LF of the file.
  EXPECT_THAT(Tabs().Editor().toPlainText().toStdString(), ::testing::HasSubstr("Dup\xC3\xA9"));
  EXPECT_FALSE(app_.Doc()->isModified());
  prompts_.chooseFile(Strings{plat::fs::toWindows((dir / "copy.sql").string())});
  ASSERT_TRUE(Run(win::ID_FILE_SAVE_AS));
  EXPECT_EQ(pwtest::readFile(dir / "copy.sql"), bytes);
  // The recent list reopens the first file.
  ASSERT_TRUE(Run(win::ID_FILE_MRU_FILE1 + 2));
  // Offset 2 in the recent list is titles.sql: copy.sql and other.sql were used after it and take
  // offsets 0 and 1.
  EXPECT_EQ(g_strSqlText, "select title\nfrom titles");
  // No step may have raised a message box. The streamed front() is evaluated only when the check
  // fails, hence never on an empty list.
  EXPECT_TRUE(prompts_.texts().empty()) << prompts_.texts().front();
}

TEST_F(Shell, PropertiesDialogWritesOnOkOnlyAndCancelChangesNothing) {
  StartWith(25250);
  ServerSettings stored{"10.1.2.3", "4000"};
  SaveServerSettings(stored);
  // The action is registered before the command, because the modal dialog holds Run until a button
  // closes it.
  testkit::whenModal([](QWidget& dialog) {
    testkit::saveScreen(dialog, "Palmsift", "properties");
    EXPECT_EQ(dialog.windowTitle(), "Palm Sift Properties");
    auto* address = dialog.findChild<QLineEdit*>("id1003");
    auto* port = dialog.findChild<QLineEdit*>("id1004");
    ASSERT_NE(address, nullptr);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(address->text(), "10.1.2.3");
    EXPECT_EQ(port->text(), "4000");
    // The address is really changed before Cancel; otherwise the unchanged settings below would
    // prove nothing.
    testkit::typeInto(dialog, "id1003", "192.168.7.7");
    testkit::click(dialog, "id2");  // Cancel
  });
  Run(ID_PROPERTIES);
  // Without this check a dialog that never appeared would pass unnoticed, as the expectations
  // inside the action would not have run.
  ASSERT_TRUE(testkit::modalActionsDone());
  EXPECT_EQ(LoadServerSettings().address, "10.1.2.3");
  EXPECT_EQ(LoadServerSettings().port, "4000");

  testkit::whenModal([](QWidget& dialog) {
    testkit::typeInto(dialog, "id1003", "127.0.0.1");
    testkit::typeInto(dialog, "id1004", "25300");
    testkit::click(dialog, "id1");  // OK
  });
  Run(ID_PROPERTIES);
  ASSERT_TRUE(testkit::modalActionsDone());
  EXPECT_EQ(LoadServerSettings().address, "127.0.0.1");
  EXPECT_EQ(LoadServerSettings().port, "25300");
}

TEST_F(Shell, AboutBoxComesFromTheMenuAndFromF1) {
  for (int way = 0; way < 2; ++way) {
    // way is captured by value, as the action runs later, when the dialog is up.
    testkit::whenModal([way](QWidget& dialog) {
      if (way == 0) testkit::saveScreen(dialog, "Palmsift", "about");
      EXPECT_EQ(dialog.windowTitle(), "About Palmsift");
      testkit::click(dialog, "id1");
    });
    if (way == 0) {
      Run(win::ID_APP_ABOUT);
    } else {
      app_.Frame().activateWindow();
      // Qt delivers a shortcut only in the active window, so the key is sent after the activation
      // has taken effect.
      ASSERT_TRUE(QTest::qWaitForWindowActive(&app_.Frame()));
      QTest::keyClick(&app_.Frame(), Qt::Key_F1);
    }
    EXPECT_TRUE(testkit::pumpUntil([] { return testkit::modalActionsDone(); }));
  }
}

class ShellOnSample : public Shell {
 protected:
  // The programs have to run before the window is pointed at them, since the port comes from
  // suite_. A failed Start leaves SetUp at once, and the test body is then not run.
  void SetUp() override {
    std::string why;
    PWTEST_REQUIRE(suite_.Available(&why), why);
    ASSERT_TRUE(suite_.Start("", &why)) << why;
    Shell::SetUp();
    StartWith(suite_.ComPort());
  }
  // As a member of the derived class it is destroyed before the members of Shell and its base.
  palmtest::SuitePrograms suite_;
};

TEST_F(ShellOnSample, ShowsTheRowsOnTheViewPageAndAFailedQueryOnTheSqlPage) {
  Run(ID_QUERY_CONNECT);
  auto* combo = app_.Frame().AliasCombo();
  ASSERT_EQ(combo->count(), 1);
  EXPECT_EQ(combo->currentText(), "Pubs");
  TypeSql("select title_id, title, kind, price\nfrom titles\norder by title_id");
  ASSERT_TRUE(Exposed());
  testkit::saveScreen(app_.Frame(), "Palmsift", "main-sql");

  Run(ID_QUERY_EXECUTE);
  EXPECT_EQ(Tabs().currentIndex(), 1);
  // Rows count from 0, so with ten rows fetched, 0 to 9, the insert row is number 10.
  ASSERT_TRUE(testkit::pumpUntil([&] { return Session().InsertRow() == 10; }));
  // The column comes first: column 1 of row 0 is title, the second column selected. A cell that is
  // not cached gives "" and fails the comparison instead of throwing.
  EXPECT_EQ(Session().CachedCell(1, 0).value_or(""), "Bread Without Hurry");
  testkit::saveScreen(app_.Frame(), "Palmsift", "main-view");
  EXPECT_TRUE(Enabled(ID_QUERY_DELETEROW));

  // A failed statement shows the agent's message and the SQL page.
  Tabs().Editor().selectAll();
  // The whole statement was selected just before, so the typed text replaces it instead of being
  // added to it.
  TypeSql("select nothing from nowhere");
  Run(ID_QUERY_EXECUTE);
  EXPECT_EQ(Tabs().currentIndex(), 0);
  // Stops the test when no message came, because back() on an empty list is undefined.
  ASSERT_FALSE(prompts_.texts().empty());
  EXPECT_THAT(prompts_.texts().back(), ::testing::StartsWith("ODBC error > "));
  // The same command was enabled on the View page above, so this shows that it went off with the
  // return to the SQL page.
  EXPECT_FALSE(Enabled(ID_QUERY_DELETEROW));
}

}  // namespace
