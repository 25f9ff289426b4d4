// The program's own boxes and dialogs as the user meets them: each opens over the window, fits
// the handheld's 240 by 320 screen, wraps its text, and is grabbed into build/screens. And the
// window while the server stalls: it goes on painting, Escape ends the wait, one notice says what
// failed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QPointer>
#include <QTimer>

#include "ScriptedAgent.h"
#include "ShellHarness.h"
#include "SuitePrograms.h"
#include "plat/gui/win.h"
#include "pwtest/require.h"

namespace {

using namespace pw::palmsift;
using Strings = std::vector<std::string>;
using ::testing::EndsWith;
using ::testing::StartsWith;
namespace testkit = plat::gui::testkit;
namespace win = plat::gui::win;

std::string Describe(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
 public:
  // The widget is held by reference and used again in the destructor, so it must outlive the
  // counter.
  explicit PaintCounter(QWidget& widget) : m_widget(widget) { widget.installEventFilter(this); }
  ~PaintCounter() override { m_widget.removeEventFilter(this); }
  int paints = 0;
  // When set, only the paints done while it holds are counted.
  std::function<bool()> countWhile;

 protected:
  // The filter sees the event before the widget does; returning false lets the widget still paint,
  // so counting changes nothing on the screen.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && (!countWhile || countWhile())) ++paints;
    return false;
  }

 private:
  QWidget& m_widget;
};

// The window with the program's own boxes.
class ShellBoxes : public palmtest::ShellWindow {
 protected:
  void SetUp() override {
    palmtest::ShellWindow::SetUp();
    // A box nobody expects would keep the test waiting for ever: it fails the test and is closed.
    QObject::connect(&unexpected_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      // A tick finds nothing wrong when no box is open, when an awaited answer has not run yet, or
      // while an answer is at work on its box. Each of these also clears seen_, so the two
      // sightings needed below must come on consecutive ticks.
      if (!modal || !testkit::modalActionsDone() || answering_) {
        seen_ = nullptr;
        return;
      }
      // The same box at two ticks in a row has been open for at least a second with nobody to
      // answer it. Closing it ends its modal loop, so the test goes on and reports the failure.
      if (seen_ == modal) {
        const auto* text = modal->findChild<QLabel*>("text");
        ADD_FAILURE() << "unexpected box: " << (text ? text->text().toStdString() : modal->windowTitle().toStdString());
        modal->close();
      }
      seen_ = modal;
    });
    unexpected_.start(1000);
  }

  // The next box or dialog: it is checked and grabbed as "box-<name>", its text kept, and the
  // press made.
  void Answer(const std::string& name, std::function<void(QWidget&)> press) {
    // The handler runs later, from inside the box's own loop, so name and press are captured by
    // value. Answers must be registered before the command that opens the box, since such a
    // command comes back only when the box is closed.
    testkit::whenModal([this, name, press = std::move(press)](QWidget& box) {
      // Grabbing and pressing may take a while or let timers run; the flag keeps the watch timer
      // from taking this box for an unexpected one.
      answering_ = true;
      testkit::saveScreen(box, "Palmsift", "box-" + name);
      CheckFits(box, name);
      const auto* text = box.findChild<QLabel*>("text");
      // The text is read before the press, which may close the box. A dialog without a "text"
      // label adds an empty string, so texts_ keeps one entry for each answered box, in order.
      texts_.push_back(text ? text->text().toStdString() : std::string());
      press(box);
      answering_ = false;
    });
  }
  // The button is pressed as a program presses it: a synthesized click can miss a box that has
  // just been placed.
  void Expect(const std::string& name, const QString& button) {
    // The button is looked up by its object name, not its label: "id1" and the like carry the
    // number of the answer, so a change of wording does not break the tests.
    Answer(name, [button](QWidget& box) { Press(box, button); });
  }
  static void Press(QWidget& box, const QString& button) {
    auto* target = box.findChild<QAbstractButton*>(button);
    // The assertion leaves only this function. The box then stays open, and the watch timer closes
    // it once no answer is pending.
    ASSERT_NE(target, nullptr) << button.toStdString();
    target->click();
  }
  // The file type shows its whole text, as do the buttons, which are within the dialog.
  static void ExpectWholeType(QFileDialog& files) {
    auto* type = files.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(type, nullptr);
    // The style computes the part of the combo box left for text, without the arrow and the frame.
    // It needs an option filled in by hand, as the widget's own is not public.
    QStyleOptionComboBox option;
    option.initFrom(type);
    option.editable = type->isEditable();
    option.currentText = type->currentText();
    const QRect field = type->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, type);
    EXPECT_LE(type->fontMetrics().horizontalAdvance(type->currentText()), field.width())
        << type->currentText().toStdString() << " in " << field.width() << " pixels";
    for (auto* button : files.findChildren<QPushButton*>()) {
      // A hidden button may never have been laid out, so its place and size say nothing.
      if (!button->isVisible()) continue;
      // The button may sit inside a nested container, so its corner is mapped to the dialog's
      // coordinates before the two rectangles are compared.
      EXPECT_TRUE(files.rect().contains(QRect(button->mapTo(&files, QPoint(0, 0)), button->size())))
          << button->text().toStdString();
      EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()))
          << button->text().toStdString();
    }
  }
  void CheckFits(QWidget& box, const std::string& name) {
    // Both are frame geometries in screen coordinates, so a title bar or border of the box that
    // sticks out of the window counts as well. The size checks below take the box without its
    // frame.
    const QRect window = app_.Frame().frameGeometry(), r = box.frameGeometry();
    EXPECT_LE(box.width(), kHandheldWidth) << name;
    EXPECT_LE(box.height(), kHandheldHeight) << name;
    EXPECT_TRUE(window.contains(r)) << name << ": " << Describe(r) << " is not over the window at " << Describe(window);
    for (QWidget* part : box.findChildren<QWidget*>()) {
      // Only visible push buttons must lie wholly inside. Other parts may rightly be larger than
      // the box, such as a long text within a scroll area.
      if (!part->isVisible() || !qobject_cast<QPushButton*>(part)) continue;
      const QRect at(part->mapTo(&box, QPoint(0, 0)), part->size());
      EXPECT_TRUE(box.rect().contains(at)) << name << ": " << part->objectName().toStdString() << " is cut off";
    }
  }
  // Waits until the registered answers have run, which also covers a box opened from queued work.
  // On a time-out the assertion leaves only this helper, and the test itself goes on.
  void Done() { ASSERT_TRUE(testkit::pumpUntil([] { return testkit::modalActionsDone(); }, std::chrono::seconds(30))); }
  // Runs what is queued now, then tells whether a box is open.
  bool BoxOpenAfterQueuedWork() {
    bool ran = false, open = false;
    // The zero timer fires after the events already queued. If one of them opens a box, the timer
    // fires inside that box's loop, finds it and closes it, so the wait below can end.
    QTimer::singleShot(0, [&] {
      ran = true;
      if (QWidget* modal = QApplication::activeModalWidget()) {
        open = true;
        modal->close();
      }
    });
    EXPECT_TRUE(testkit::pumpUntil([&] { return ran; }));
    return open;
  }
  // The query on the agent's rows, its first page fetched.
  void Query(palmtest::ScriptedAgent& agent) {
    StartWith(agent.server.port());
    Run(ID_QUERY_CONNECT);
    ASSERT_TRUE(Session().IsConnected());
    // The editor is emptied first so that only the query typed here is executed, whatever the page
    // held before.
    Tabs().Editor().clear();
    TypeSql("select * from t");
    Run(ID_QUERY_EXECUTE);
    // A value in column 1 of row 0 shows that the rows have arrived. Without this wait a test
    // could start editing cells that are not there yet.
    ASSERT_TRUE(testkit::pumpUntil([&] { return Session().CachedCell(1, 0).has_value(); }));
  }
  // Row editing of the cell, as a double tap starts it.
  QLineEdit* EditCell(int column, int row) {
    CQueryGrid& grid = Tabs().Grid();
    // The cell is made current before the double click is reported for it. The result is null when
    // the grid opens no edit, so callers check it before typing.
    grid.GotoCell(column, row);
    grid.OnCellDoubleClicked(column, row, {}, {}, 0);
    return grid.EditWindow();
  }

  // The texts of the answered boxes in the order they opened; the tests compare the whole list, so
  // an extra or missing box shows too.
  Strings texts_;
  QTimer unexpected_;
  // A guarded pointer: it turns null when the box is destroyed, so a new box at the same address
  // is not taken for the old one.
  QPointer<QWidget> seen_;
  bool answering_ = false;
};

TEST_F(ShellBoxes, NoticesOpenOverTheWindowAndWrapTheirText) {
  // The server lives only inside the lambda. What remains is the number of a port that was just
  // free and that nobody listens on any more, so connecting is refused at once.
  const int nobody = [] {
    palmtest::ScriptServer gone([](const std::string&, int) {});
    return gone.port();
  }();
  StartWith(nobody);
  Expect("connect-failed", "id1");
  Run(ID_QUERY_CONNECT);
  Done();
  Expect("not-connected", "id1");
  Run(ID_QUERY_EXECUTE);
  Done();

  palmtest::ScriptedAgent agent;
  // The agent answers this exact request with the error. The four characters "140 " at its start
  // are not shown to the user, which is why the expected texts begin at "ODBC error".
  agent.special["Odbc.Pubs.OpenQuery Query1 selec title"] =
      "140 ODBC error > [unixODBC][SQLite]near \"selec\": syntax error (1)";
  // The start has 17 characters and each round adds 27, so the loop stops after 70 rounds at 1907
  // characters, far more than the small screen shows at once.
  std::string longReply = "140 ODBC error > ";
  while (longReply.size() < 1900) longReply += "a long reason that goes on ";
  agent.special["Odbc.Pubs.OpenQuery Query1 selec more"] = longReply;
  StartWith(agent.server.port());
  Run(ID_QUERY_CONNECT);
  ASSERT_TRUE(Session().IsConnected());
  Expect("already-connected", "id1");
  Run(ID_QUERY_CONNECT);
  Done();
  Expect("empty-sql", "id1");
  Run(ID_QUERY_EXECUTE);
  Done();
  TypeSql("selec title");
  Expect("agent-error", "id1");
  Run(ID_QUERY_EXECUTE);
  Done();
  Tabs().Editor().clear();
  TypeSql("selec more");
  bool scrolls = false;
  Answer("long-text", [&scrolls](QWidget& box) {
    scrolls = box.findChild<QScrollArea*>("textScroll") != nullptr;
    Press(box, "id1");
  });
  Run(ID_QUERY_EXECUTE);
  Done();
  // No row is highlighted here, so the delete command gives its hint instead of asking whether to
  // delete.
  Tabs().ShowPage(1);
  Expect("delete-hint", "id1");
  Run(ID_QUERY_DELETEROW);
  Done();

  const std::string port = std::to_string(nobody);
  EXPECT_EQ(texts_, (Strings{"Connection attempt failed\n\n127.0.0.1 port " + port + ": Connection refused.",
                             "Not connected to server.", "Already connected to server.", "Sql statement is empty.",
                             "ODBC error > [unixODBC][SQLite]near \"selec\": syntax error (1)", longReply.substr(4),
                             "Click a row number to highlight a row, and then execute the delete command again."}));
  EXPECT_TRUE(scrolls);
}

TEST_F(ShellBoxes, QuestionsOpenOverTheWindow) {
  palmtest::ScriptedAgent agent;
  Query(agent);
  CQueryGrid& grid = Tabs().Grid();
  QLineEdit* edit = EditCell(1, 0);
  ASSERT_NE(edit, nullptr);
  QTest::keyClicks(edit, "x");
  Expect("save-row", "id7");  // No
  // A tap on row 2 leaves row 0 with a changed value, and that brings up the question. No lets the
  // move go on without saving.
  QTest::mouseClick(&Area(), Qt::LeftButton, {}, CellPoint(1, 2));
  Done();

  QWidget* headings = grid.SectionWidget(pw::grid::kSectionRowHeading);
  pw::grid::Rect r;
  // The heading is hit halfway down row 1: the cell's rectangle gives the height, the heading's
  // own width the middle across.
  grid.CellRect(0, 1, &r);
  QTest::mouseClick(headings, Qt::LeftButton, {}, QPoint(headings->width() / 2, (r.top + r.bottom) / 2));
  ASSERT_TRUE(Session().IsRowHighlighted());
  Expect("delete-row", "id7");  // No
  Run(ID_QUERY_DELETEROW);
  Done();

  // The document's own question, from New and from Exit; Cancel keeps everything.
  Expect("save-document", "id2");
  // The query typed into the editor has changed the document, so both New and Exit must ask before
  // it is lost.
  Run(win::ID_FILE_NEW);
  Done();
  Expect("save-document-exit", "id2");
  Run(win::ID_APP_EXIT);
  Done();
  EXPECT_TRUE(app_.Frame().isVisible());
  EXPECT_EQ(texts_, (Strings{"Save changes to row?", "Delete selected row?", "Save changes to Untitled?",
                             "Save changes to Untitled?"}));
}

TEST_F(ShellBoxes, RefusalsAndNoticesOfTheRowsOpenOverTheWindow) {
  palmtest::ScriptedAgent agent;
  // The reply for row 2 carries a | inside a value, the same character that parts the values. The
  // row is read while the first page is fetched, so the answer must be registered before Query
  // runs.
  agent.special["Odbc.Pubs.Query1.FetchAbsolute 2"] = "000 2|a|b|name 2|note 2";
  Expect("unreadable-row", "id1");
  Query(agent);
  Done();
  QLineEdit* edit = EditCell(1, 0);
  ASSERT_NE(edit, nullptr);
  // The | is accepted as it is typed; the refusal comes when Tab tries to leave the edit.
  QTest::keyClicks(edit, "Ledger|Pipe");
  Expect("value-refused", "id1");
  QTest::keyClick(edit, Qt::Key_Tab);
  Done();
  // The refused value is still in the edit. Escape drops it, as otherwise Execute would first ask
  // about saving the row.
  QTest::keyClick(Tabs().Grid().EditWindow(), Qt::Key_Escape);
  agent.rows = 0;
  Expect("no-rows", "id1");
  Run(ID_QUERY_EXECUTE);
  Done();
  ASSERT_EQ(texts_.size(), 3u);
  EXPECT_THAT(texts_[0], StartsWith("Row 2 holds a value with the character |"));
  EXPECT_THAT(texts_[1], StartsWith("A value cannot hold the character |"));
  EXPECT_EQ(texts_[2], "The query returned no rows.");
}

TEST_F(ShellBoxes, DialogsOpenOverTheWindowAndFitIt) {
  Expect("properties", "id2");
  Run(ID_PROPERTIES);
  Done();
  Expect("about", "id1");
  Run(win::ID_APP_ABOUT);
  Done();
  for (unsigned command : {win::ID_FILE_OPEN, win::ID_FILE_SAVE_AS}) {
    Answer(command == win::ID_FILE_OPEN ? "open-file" : "save-file", [](QWidget& dialog) {
      auto* files = qobject_cast<QFileDialog*>(&dialog);
      ASSERT_NE(files, nullptr);
      ExpectWholeType(*files);
      // The dialog is rejected so that no file is opened or written.
      files->reject();
    });
    Run(command);
    Done();
  }
}

TEST_F(ShellBoxes, ARefusedValueIsToldOnceThoughTheBoxTakesTheFocusFromItsEdit) {
  palmtest::ScriptedAgent agent;
  Query(agent);
  // The focus moves between windows here: the box's and the program's.
  app_.Frame().activateWindow();
  // Focus events between windows come only when the window is really active, and without them the
  // case tested here would not arise.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&app_.Frame()));
  QLineEdit* edit = EditCell(1, 0);
  ASSERT_NE(edit, nullptr);
  // 1100 characters are 77 over the limit of 1023 that the notice names.
  const QString tooLong(1100, QLatin1Char('v'));
  QTest::keyClicks(edit, tooLong);
  Expect("value-too-long", "id1");
  QTest::keyClick(edit, Qt::Key_Tab);
  Done();
  // Opening the box takes the focus from the edit, which could make the grid check the value again
  // and queue a second notice. Running the queued work shows that none follows.
  EXPECT_FALSE(BoxOpenAfterQueuedWork());
  EXPECT_EQ(texts_, Strings{"A value can be at most 1023 characters long."});
  // The typed value stays in its edit, which has the window's focus again, so that it can be
  // shortened.
  ASSERT_EQ(Tabs().Grid().EditWindow(), edit);
  EXPECT_EQ(edit->text(), tooLong);
  EXPECT_EQ(edit->window()->focusWidget(), edit);
  QTest::keyClick(edit, Qt::Key_Escape);
}

TEST_F(ShellBoxes, TheWindowGoesOnPaintingWhileTheServerStallsAndEscapeEndsTheWait) {
  palmtest::ScriptedAgent agent;
  agent.rows = 100;
  Query(agent);
  PaintCounter counter(Area());
  // The hold is set after the first page has come, so only the fetches from here on are kept
  // waiting.
  agent.Hold("Odbc.Pubs.Query1.FetchAbsolute");
  // While the fetch waits: ask for a repaint, see it done, then press Escape.
  int paintsAtWait = -1;
  bool escaped = false;
  auto waitLine = [this]() -> QLabel* {
    QLabel* line = Tabs().Grid().WaitLine();
    return line && line->isVisible() ? line : nullptr;
  };
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    // Nothing is done until the session waits and the agent really holds the request. After Escape
    // the ticks do nothing, so the key is pressed once.
    if (escaped || !Session().IsWaiting() || agent.Holding() == 0) return;
    // The first tick notes the count and asks for a repaint, the later ones look for a higher
    // count. With 5 paints noted, a sixth proves that the window painted during the wait.
    if (paintsAtWait < 0) {
      paintsAtWait = counter.paints;
      Area().update();
    } else if (counter.paints > paintsAtWait && waitLine()) {
      // The window's bottom line says what goes on and how to end it.
      testkit::saveScreen(app_.Frame(), "Palmsift", "main-waiting");
      EXPECT_EQ(waitLine()->text(), "Waiting for the server... Esc cancels");
      const QRect line(waitLine()->mapTo(&app_.Frame(), QPoint(0, 0)), waitLine()->size());
      // QRect's bottom is the last row inside it, so a line ending at the window's lower edge has
      // height minus one.
      EXPECT_EQ(line.bottom(), app_.Frame().height() - 1);
      EXPECT_EQ(line.width(), app_.Frame().width());
      escaped = true;
      QTest::keyClick(&Area(), Qt::Key_Escape);
    }
  });
  watch.start(10);
  const int before = Session().RequestsSent();
  Expect("stalled-cancelled", "id1");
  // The page below is not cached yet, so the key starts a fetch that the agent holds. The watch
  // timer runs during that wait and ends it.
  QTest::keyClick(&Area(), Qt::Key_PageDown);
  Done();
  watch.stop();
  EXPECT_TRUE(escaped);
  // The one request is the held fetch: neither the cancelling nor the closing of the connection
  // sends another.
  EXPECT_EQ(Session().RequestsSent() - before, 1);
  ASSERT_EQ(texts_.size(), 1u);
  EXPECT_THAT(texts_[0], ::testing::MatchesRegex("You cancelled the wait for row [0-9]+, so the connection was closed. "
                                                 "Choose Connect to connect again."));
  EXPECT_FALSE(Session().IsConnected());
  EXPECT_EQ(waitLine(), nullptr);
  agent.Release();
}

TEST_F(ShellBoxes, ExecuteOffersAValueNotYetSentForSavingAndCancelKeepsThePage) {
  palmtest::ScriptedAgent agent;
  Query(agent);
  DoubleTap(Area(), CellPoint(1, 0));
  ASSERT_NE(Tabs().Grid().EditWindow(), nullptr);
  QTest::keyClicks(Tabs().Grid().EditWindow(), "77");
  // Marks the end of the requests sent so far; Since(from) then gives only what the Execute
  // commands cause.
  std::size_t from = agent.server.requests().size();
  Expect("save-row-execute", "id2");  // Cancel
  ClickButton(ID_QUERY_EXECUTE);
  Done();
  // Nothing ran, the page and the value stay, and the row is still being edited.
  EXPECT_TRUE(agent.Since(from).empty());
  EXPECT_EQ(Tabs().currentIndex(), 1);
  // The typed value is in the cache although it was never sent, so the cache alone does not tell
  // what the server holds.
  EXPECT_EQ(Session().CachedCell(1, 0).value_or(""), "77");
  EXPECT_TRUE(Session().IsEditing());
  Expect("save-row-execute-yes", "id6");
  ClickButton(ID_QUERY_EXECUTE);
  Done();
  const Strings sent = agent.Since(from);
  ASSERT_GE(sent.size(), 3u);
  // Saving comes before the old query is closed, since the update needs its cursor. The requests
  // count from one: row 0 is fetched as 1, and column 1 is set as 2. What follows belongs to the
  // new query and is not compared.
  EXPECT_EQ(Strings(sent.begin(), sent.begin() + 3),
            (Strings{"Odbc.Pubs.Query1.FetchAbsolute 1", "Odbc.Pubs.Query1.PosUpdate 2='77'", "Odbc.Pubs.CloseQuery Query1"}));
  EXPECT_EQ(texts_, (Strings{"Save changes to row?", "Save changes to row?"}));
}

TEST_F(ShellBoxes, ATapOnARowNumberAfterAnEditThatChangedNothingHighlightsTheRow) {
  palmtest::ScriptedAgent agent;
  Query(agent);
  QWidget& numbers = *Tabs().Grid().SectionWidget(pw::grid::kSectionRowHeading);
  // Two ways to change nothing: text typed and dropped with Escape, and an edit opened and left as
  // it was. In the second the edit is still open at the tap, which must close it without asking to
  // save.
  for (bool escape : {true, false}) {
    DoubleTap(Area(), CellPoint(1, 0));
    ASSERT_NE(Tabs().Grid().EditWindow(), nullptr) << escape;
    // What was typed goes with Escape.
    if (escape) {
      QTest::keyClicks(Tabs().Grid().EditWindow(), "dropped");
      QTest::keyClick(Tabs().Grid().EditWindow(), Qt::Key_Escape);
    }
    QTest::mouseClick(&numbers, Qt::LeftButton, {}, QPoint(numbers.width() / 2, CellPoint(0, 1).y()));
    EXPECT_TRUE(Session().IsRowHighlighted()) << escape;
    EXPECT_EQ(Tabs().Grid().GetCurrentRow(), 1) << escape;
    EXPECT_EQ(Tabs().Grid().EditWindow(), nullptr) << escape;
    Expect(escape ? "delete-row-after-escape" : "delete-row-after-edit", "id7");  // No
    Run(ID_QUERY_DELETEROW);
    Done();
  }
  EXPECT_EQ(texts_, (Strings{"Delete selected row?", "Delete selected row?"}));
}

TEST_F(ShellBoxes, BoxesAnswerToTheirLettersAndEscapeAsToTheirButtons) {
  struct Case {
    unsigned style;
    Qt::Key key;
    int answer;
  } cases[] = {
      {win::MB_YESNO, Qt::Key_Y, win::IDYES},          {win::MB_YESNO, Qt::Key_Return, win::IDYES},
      {win::MB_YESNO, Qt::Key_N, win::IDNO},           {win::MB_YESNO, Qt::Key_Escape, win::IDNO},
      {win::MB_YESNOCANCEL, Qt::Key_N, win::IDNO},     {win::MB_YESNOCANCEL, Qt::Key_Escape, win::IDCANCEL},
      {win::MB_OK, Qt::Key_Escape, win::IDOK},         {win::MB_RETRYCANCEL, Qt::Key_R, win::IDRETRY},
  };
  for (const Case& c : cases) {
    // The key goes to the widget with the focus, as a real one would, or to the box itself when
    // none has it. The case is captured by reference, which holds because the box is answered
    // within the same round.
    testkit::whenModal([&c](QWidget& box) { QTest::keyClick(box.focusWidget() ? box.focusWidget() : &box, c.key); });
    // The call returns only after the key has closed the box. Escape gives Cancel where there is
    // one, No in a plain yes/no box, and OK where that is the only button.
    EXPECT_EQ(plat::gui::prompts().messageBox({nullptr, "Go on?", "Question", c.style | win::MB_ICONQUESTION}), c.answer)
        << c.style << " " << c.key;
    Done();
  }
}

TEST_F(ShellBoxes, ANewQueryShowsFromItsFirstCellWithItsColumnsAndHeadingsAsAtFirst) {
  palmtest::ScriptedAgent agent;
  agent.rows = 100;
  Query(agent);
  CQueryGrid& grid = Tabs().Grid();
  const int width = grid.GetColumnWidth(0), heading = grid.GetColumnHeadingHeight(), numbers = grid.GetRowHeadingWidth();
  // The first column's boundary dragged left, the corner up to the left edge, a page down.
  QWidget& names = *grid.SectionWidget(pw::grid::kSectionColumnHeading);
  // The drag starts on the column's last pixel, so the width changes by the distance moved. At 80
  // wide it goes from 79 to 40, 39 to the left, and leaves 41, which is 80 / 2 + 1.
  Drag(names, QPoint(width - 1, names.height() / 2), QPoint(width / 2, names.height() / 2));
  EXPECT_EQ(grid.GetColumnWidth(0), width / 2 + 1);
  QWidget& corner = *grid.SectionWidget(pw::grid::kSectionCorner);
  // The corner is pulled further in than the headings may shrink, so both must stop at their
  // smallest size.
  Drag(corner, QPoint(corner.width() - 2, corner.height() - 2), QPoint(0, 2));
  // Both headings keep the size a stylus can hit, and a line of text needs.
  const QSize smallest = grid.SmallestHeadings();
  EXPECT_GE(smallest.width(), 16);
  EXPECT_GE(smallest.height(), QFontMetrics(grid.GridFont()).height());
  EXPECT_EQ(grid.GetColumnHeadingHeight(), smallest.height());
  EXPECT_EQ(grid.GetRowHeadingWidth(), smallest.width());
  EXPECT_EQ(grid.SectionWidget(pw::grid::kSectionRowHeading)->width(), smallest.width());
  ASSERT_TRUE(Exposed());
  testkit::saveScreen(app_.Frame(), "Palmsift", "main-headings-smallest");
  // Moves the current cell off the first row and column, so that the checks after Execute can see
  // it return there.
  QTest::keyClick(&Area(), Qt::Key_PageDown);
  QTest::keyClick(&Area(), Qt::Key_Right);
  ASSERT_GT(grid.GetCurrentRow(), 0);

  Run(ID_QUERY_EXECUTE);
  EXPECT_EQ(grid.GetColumnWidth(0), width);
  EXPECT_EQ(grid.GetColumnHeadingHeight(), heading);
  EXPECT_EQ(grid.GetRowHeadingWidth(), numbers);
  EXPECT_EQ(std::make_pair(grid.GetCurrentColumn(), grid.GetCurrentRow()), std::make_pair(0, 0));
  EXPECT_EQ(std::make_pair(grid.GetLeftColumn(), grid.GetTopRow()), std::make_pair(0, 0));
}

class ShellBoxesOnSample : public ShellBoxes {
 protected:
  void SetUp() override {
    // The programs are started before the window is set up, and their port is asked for only after
    // the start.
    std::string why;
    PWTEST_REQUIRE(suite_.Available(&why), why);
    ASSERT_TRUE(suite_.Start("", &why)) << why;
    ShellBoxes::SetUp();
    StartWith(suite_.ComPort());
  }
  palmtest::SuitePrograms suite_;
};

TEST_F(ShellBoxesOnSample, AStoppedServerLeavesTheWindowPaintingAndIsToldOnceWithinTheTimeOut) {
  Run(ID_QUERY_CONNECT);
  ASSERT_TRUE(Session().IsConnected());
  TypeSql("select id, name from big order by id");
  Run(ID_QUERY_EXECUTE);
  ASSERT_TRUE(testkit::pumpUntil([&] { return Session().CachedCell(1, 0).has_value(); }));
  // The last value, 1000 milliseconds, is the time that the notice gives as 1 second.
  Session().SetTimeouts({5000, 5000, 1000});
  // The paints are counted as they are done, so that one asked for late in the wait is not lost to a tick
  // that comes after the wait has ended.
  PaintCounter whileWaiting(Area());
  whileWaiting.countWhile = [&] { return Session().IsWaiting(); };
  QTimer watch;
  // Asks for a repaint on each tick until one has been counted, so it does not matter when exactly
  // the wait begins.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (Session().IsWaiting() && whileWaiting.paints == 0) Area().update();
  });
  watch.start(10);
  const int before = Session().RequestsSent();
  {
    // The server is stalled only while this object lives. The end of the block lets it go on, and
    // connecting again below depends on that.
    palmtest::Stalled com(suite_.Com());
    Expect("stalled-timed-out", "id1");
    QTest::keyClick(&Area(), Qt::Key_PageDown);
    Done();
  }
  watch.stop();
  EXPECT_GT(whileWaiting.paints, 0);
  EXPECT_EQ(Session().RequestsSent() - before, 1);
  ASSERT_EQ(texts_.size(), 1u);
  EXPECT_THAT(texts_[0], EndsWith("No reply came within 1 second, so the connection was closed. Choose Connect to "
                                  "connect again."));
  // The server is back: Connect connects again and the rows come.
  Run(ID_QUERY_CONNECT);
  ASSERT_TRUE(Session().IsConnected());
  Run(ID_QUERY_EXECUTE);
  // A cell that is not cached yet compares unequal to the value, so this waits for the new rows
  // and checks their content at once.
  EXPECT_TRUE(testkit::pumpUntil([&] { return Session().CachedCell(1, 0) == std::optional<std::string>("row 1"); }));
  testkit::saveScreen(app_.Frame(), "Palmsift", "main-after-stall");
}

TEST_F(ShellBoxesOnSample, ARefusedInsertKeepsItsValuesInTheInsertRowToBeFixed) {
  Run(ID_QUERY_CONNECT);
  TypeSql("select title_id, title, kind, price from titles order by title_id");
  Run(ID_QUERY_EXECUTE);
  // The sample has ten rows, numbered 0 to 9, so the row for a new entry is number 10. It is known
  // once the end of the rows has been found.
  ASSERT_TRUE(testkit::pumpUntil([&] { return Session().InsertRow() == 10; }));
  CQueryGrid& grid = Tabs().Grid();
  QTest::keyClick(&Area(), Qt::Key_End, Qt::ControlModifier);
  ASSERT_TRUE(testkit::pumpUntil([&] { return !Session().IsWaiting() && grid.GetCurrentRow() == 10; }));
  // A price alone: the agent refuses the row, which needs a title.
  QTest::keyClick(&Area(), Qt::Key_End);
  DoubleTap(Area(), CellPoint(3, 10));
  ASSERT_NE(grid.EditWindow(), nullptr);
  QTest::keyClicks(grid.EditWindow(), "9.5");
  Expect("save-new-row", "id6");  // Yes
  // Yes sends the row, and the refusal then opens a second box. Both answers are registered
  // beforehand, in the order in which the boxes come.
  Answer("insert-refused", [](QWidget& box) { Press(box, "id1"); });
  QTest::keyClick(grid.EditWindow(), Qt::Key_Up);
  Done();
  ASSERT_EQ(texts_.size(), 2u);
  EXPECT_EQ(texts_[0], "Save new row?");
  EXPECT_THAT(texts_[1], StartsWith("ODBC error > "));
  EXPECT_THAT(texts_[1], ::testing::HasSubstr("NOT NULL constraint failed: titles.title"));
  // The user is back in the new row with the price typed, and goes on with the title.
  ASSERT_TRUE(testkit::pumpUntil([&] { return grid.GetCurrentRow() == 10 && Session().IsEditing(); }));
  EXPECT_EQ(Session().CachedCell(3, 10).value_or(""), "9.5");
  // The database still has its ten rows, so the refused row was kept in the window alone.
  EXPECT_EQ(palmtest::SuitePrograms::Rows("select count(*) from titles"), Strings{"10"});
  testkit::saveScreen(app_.Frame(), "Palmsift", "main-insert-kept");
  // Back to the first column and one to the right, so that the title in column 1 is in view for
  // the click.
  QTest::keyClick(&Area(), Qt::Key_Home);
  QTest::keyClick(&Area(), Qt::Key_Right);
  QTest::mouseClick(&Area(), Qt::LeftButton, {}, CellPoint(1, 10));
  ASSERT_NE(grid.EditWindow(), nullptr);
  QTest::keyClicks(grid.EditWindow(), "Tide Tables");
  Expect("save-new-row-again", "id6");
  QTest::keyClick(grid.EditWindow(), Qt::Key_Up);
  Done();
  // The price typed before the refusal arrives together with the title typed after it. The kind
  // was never typed, so "general" was filled in on the way to the table.
  EXPECT_EQ(palmtest::SuitePrograms::Rows("select title, kind, price from titles where title_id = 11"),
            Strings{"Tide Tables|general|9.5"});
}

}  // namespace
