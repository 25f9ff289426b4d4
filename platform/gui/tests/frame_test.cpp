// Frames, documents and views: the route through the active child, window arrangement, status
// panes, the bars' state in the profile, and the single-document commands with archived files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include "plat/fs/path.h"
#include "plat/gui/docview.h"
#include "plat/gui/fakes.h"
#include "plat/gui/frame.h"
#include "plat/gui/profile.h"
#include "plat/gui/testing.h"
#include "plat/gui/win.h"
#include "pwtest/support.h"

namespace {

using namespace plat::gui;
using namespace plat::gui::win;
using Strings = std::vector<std::string>;

// Lengths below 255 take one byte; 255 to 65533 take FF and two bytes, low byte first; from 65534
// on, FF FF FF and four bytes. The rows sit on both sides of each switch.
TEST(ArchiveStrings, UseTheFrameworksLengthPrefixes) {
  struct Case {
    std::size_t length;
    std::string prefix;
  } cases[] = {
      {0, std::string("\x00", 1)},
      {254, "\xFE"},
      {255, std::string("\xFF\xFF\x00", 3)},
      {65533, "\xFF\xFD\xFF"},
      {65534, std::string("\xFF\xFF\xFF\xFE\xFF\x00\x00", 7)},
  };
  for (const Case& c : cases) {
    Archive store;
    store << std::string(c.length, 'q');
    EXPECT_EQ(store.bytes().substr(0, c.prefix.size()), c.prefix) << c.length;
    EXPECT_EQ(store.bytes().size(), c.prefix.size() + c.length);
    // An archive built from bytes loads, a default-constructed one stores.
    Archive load(store.bytes());
    std::string back;
    load >> back;
    EXPECT_EQ(back, std::string(c.length, 'q'));
    EXPECT_TRUE(load.atEnd());
  }
  // The literal is in two parts because the letters a, b and c would otherwise be read as further
  // hex digits. Five bytes are promised and three follow, so the load must throw instead of
  // handing back a short string.
  Archive cut(std::string("\x05" "abc", 4));
  std::string s;
  EXPECT_THROW(cut >> s, ArchiveError);
}

TEST(ArchiveBytes, GoOutAndComeBackAsTheyAre) {
  // The explicit length carries the text past its inner zero byte; 20 also takes in the literal's
  // terminating zero.
  const std::string bytes("select 1\r\n\x00\xFF from t", 20);
  Archive store;
  store.writeBytes(bytes);
  EXPECT_EQ(store.bytes(), bytes);
  Archive load(bytes);
  std::uint8_t first = 0;
  load >> first;
  // One byte has been read, so 19 remain. They come back without a length prefix, and a further
  // call at the end gives an empty string.
  EXPECT_EQ(load.readRemaining(), bytes.substr(1));
  EXPECT_TRUE(load.atEnd());
  EXPECT_EQ(load.readRemaining(), "");
}

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override { testkit::ensureApp(); }
};

class TextView : public View {
 public:
  TextView() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    edit = new QPlainTextEdit(this);
    layout->addWidget(edit);
  }
  void onUpdate(View*, long hint, void*) override { hints.push_back(hint); }
  QPlainTextEdit* edit;
  std::vector<long> hints;
};

// onUpdateFrameTitle uses the text from fixedTitle, so the window is called B whatever its
// document's title is.
class NamedChild : public ChildFrame {
 public:
  explicit NamedChild(std::string title) : title_(std::move(title)) {}
  std::string fixedTitle() const override { return title_; }

 private:
  std::string title_;
};

TEST_F(FrameTest, TheRouteGoesThroughTheActiveChildsViewAndDocument) {
  MainFrame frame(true);
  CommandTarget app;
  frame.setApplicationTarget(&app);
  frame.resize(600, 400);
  frame.show();
  Document docA, docB;
  // The documents are locals, so nothing may delete them when their views go.
  docA.autoDelete = docB.autoDelete = false;
  Strings ran;
  auto child = [&](const std::string& title, Document& doc) {
    auto* c = new NamedChild(title);
    auto* v = new TextView;
    c->setView(v);
    doc.addView(v);
    frame.addChild(c);
    c->onUpdateFrameTitle();
    c->show();
    // title is copied because the handler runs after this helper has returned.
    v->onCommand(1, [&ran, title] { ran.push_back("view " + title); });
    return c;
  };
  NamedChild* a = child("A", docA);
  NamedChild* b = child("B", docB);
  docB.onCommand(2, [&] { ran.push_back("doc B"); });
  docA.onCommand(2, [&] { ran.push_back("doc A"); });
  // The application handles command 2 as well, yet "app" is not expected in ran: the active
  // document comes first and its handler ends the route.
  app.onCommand(2, [&] { ran.push_back("app"); });
  frame.mdiArea()->setActiveSubWindow(a);
  frame.router().execute(1);
  frame.router().execute(2);
  frame.mdiArea()->setActiveSubWindow(b);
  frame.router().execute(1);
  frame.router().execute(2);
  EXPECT_EQ(ran, (Strings{"view A", "doc A", "view B", "doc B"}));
  EXPECT_EQ(b->windowTitle(), "B");
  // Hints reach every view but the sender.
  docA.updateAllViews(nullptr, 3);
  EXPECT_EQ(static_cast<TextView*>(a->activeView())->hints, std::vector<long>{3});
}

TEST_F(FrameTest, TilingPlacesTheChildrenAndOnlyTheUsersMovesAreReported) {
  MainFrame frame(true);
  frame.resize(640, 480);
  frame.show();
  int userMoves = 0;
  std::vector<ChildFrame*> kids;
  for (int i = 0; i < 3; ++i) {
    auto* c = new ChildFrame;
    c->setView(new View);
    frame.addChild(c);
    c->show();
    c->onUserMoveOrSize = [&] { ++userMoves; };
    kids.push_back(c);
  }
  QApplication::processEvents();
  // Showing the children may have counted as moves; the count starts again once the pending events
  // have run.
  userMoves = 0;
  const QRect area = frame.mdiArea()->viewport()->rect();
  frame.tileHorizontally();
  EXPECT_EQ(kids[0]->geometry(), QRect(0, 0, area.width(), area.height() / 3));
  // QRect's bottom() is the last row inside. With 400 rows, thirds of 133 leave one over, and the
  // last child must still end at row 399.
  EXPECT_EQ(kids[2]->geometry().bottom(), area.height() - 1);
  frame.tileVertically();
  // The width is the difference of two rounded edges: for 641 they are 213 and 427, giving 214
  // where 641 / 3 is 213, so no gap opens before the third child.
  EXPECT_EQ(kids[1]->geometry(), QRect(area.width() / 3, 0, area.width() * 2 / 3 - area.width() / 3, area.height()));
  frame.cascade();
  EXPECT_EQ(userMoves, 0);
  // A move from outside the arranging methods counts as the user's, so code that places a child
  // itself is reported through onUserMoveOrSize.
  kids[0]->move(5, 5);
  EXPECT_GT(userMoves, 0);
}

TEST_F(FrameTest, StatusPanesAndTheBarsStateKeptInTheProfile) {
  pwtest::TempDir dir("bars");
  // Keeps the profile's values in the temporary folder; the variable is cleared at the end so that
  // later tests do not see it.
  setenv("PW_REGISTRY_USER", (dir / "user.ini").c_str(), 1);
  Profile profile("Vantorine", "ZW for CE");
  auto texts = [](unsigned id) -> std::string {
    switch (id) {
      case 150: return "PROGRESS CONTROL";
      case 151: return "ETK Load Status:";
      case 152: return "xFull completex";
      case ID_INDICATOR_CAPS: return "CAP";
      case ID_INDICATOR_NUM: return "NUM";
      case ID_INDICATOR_SCRL: return "SCRL";
      default: return {};
    }
  };
  {
    MainFrame frame(true);
    frame.setAppTitle("Zarv Workbench");
    auto* bar = new QToolBar(&frame);
    // Qt identifies toolbars in a saved window state by object name, so the second frame's bar
    // carries the same one.
    bar->setObjectName("toolBar");
    frame.addToolBar(bar);
    frame.statusPanes().setIdleMessage("For Help, press F1");
    // Panes are numbered by position: the separator is 0 and shows the idle message, 150 is 1, 152
    // is 3 and the CAPS indicator is 4.
    frame.statusPanes().setIndicators({ID_SEPARATOR, 150, 151, 152, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL},
                                      texts);
    frame.statusPanes().setPaneText(3, "Not loaded");
    frame.statusPanes().setPaneStyle(1, true, true);
    frame.resize(700, 300);
    frame.show();
    QApplication::processEvents();
    testkit::saveScreen(frame, "platgui", "mdi-frame");
    EXPECT_EQ(frame.windowTitle(), "Zarv Workbench");
    EXPECT_EQ(frame.statusPanes().paneText(0), "For Help, press F1");
    EXPECT_EQ(frame.statusPanes().paneOf(152), 3);
    const QRect progress = frame.statusPanes().paneRect(1);
    EXPECT_GT(progress.width(), frame.statusPanes().paneRect(4).width());  // sized by its text
    EXPECT_GT(progress.height(), 0);
    // Toggling the bars through their commands, then keeping the state.
    EXPECT_EQ(frame.router().query(ID_VIEW_TOOLBAR).checked(), 1);
    frame.router().execute(ID_VIEW_TOOLBAR);
    frame.router().execute(ID_VIEW_STATUS_BAR);
    EXPECT_EQ(frame.router().query(ID_VIEW_TOOLBAR).checked(), 0);
    frame.saveBarState(profile, "Control Bars");
  }
  // This frame starts with its bars shown, so finding them hidden after the load shows that the
  // state came from the profile.
  MainFrame again(true);
  auto* bar = new QToolBar(&again);
  bar->setObjectName("toolBar");
  again.addToolBar(bar);
  again.show();
  EXPECT_TRUE(again.loadBarState(profile, "Control Bars"));
  EXPECT_TRUE(bar->isHidden());
  EXPECT_TRUE(again.statusBar()->isHidden());
  unsetenv("PW_REGISTRY_USER");
}

// A single-document program: one SQL text as its document.
class SqlDoc : public Document {
 public:
  std::string text;
  // New reuses the one document object, so the text of the previous document has to be cleared
  // here.
  void deleteContents() override { text.clear(); }
  void serialize(Archive& ar) override {
    if (ar.isStoring()) ar << text;
    else ar >> text;
  }
};

TEST_F(FrameTest, SingleDocumentCommandsSaveAskAndOpenArchivedFiles) {
  pwtest::TempDir dir("sdi");
  const std::string file = plat::fs::toWindows((dir / "query.sql").string());
  ScriptedPrompts prompts;
  // The commands run their dialogs before execute returns, so each scripted answer below is queued
  // ahead of the command that asks for it.
  SeamScope scope(prompts);
  MainFrame frame(false);
  DocumentApp app(frame, "Palmsift");
  app.setRecentFileList(std::make_unique<RecentFileList>("Recent File List", "File%d", 4));
  // The string's fields are split at the line breaks: the second becomes the new document's title,
  // the fourth and fifth the file filter and the extension.
  app.addDocTemplate(std::make_unique<SingleDocTemplate>(
      "Palmsift\nUntitled\nQuery\nSQL Files (*.sql)\n.sql\nPalmsift.Document\nPalmsift Document",
      [] { return std::make_unique<SqlDoc>(); }, [] { return new TextView; }));
  frame.router().execute(ID_FILE_NEW);
  // The later New and Open commands refill this same object, so the pointer is used to the end of
  // the test.
  auto* doc = static_cast<SqlDoc*>(frame.activeDocument());
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->title(), "Untitled");
  EXPECT_EQ(frame.windowTitle(), "Palmsift - Untitled");
  EXPECT_EQ(static_cast<TextView*>(frame.activeView())->hints, std::vector<long>{0});  // initial update

  // Save on a new document asks for a name; the file holds the archived string.
  doc->text = "SELECT * FROM authors WHERE au_lname = '\xC3\xA9'";
  doc->setModifiedFlag();
  prompts.chooseFile(Strings{file});
  EXPECT_TRUE(frame.router().execute(ID_FILE_SAVE));
  EXPECT_EQ(prompts.fileRequests().at(0).filter, "SQL Files (*.sql)|*.sql||");
  EXPECT_EQ(prompts.fileRequests().at(0).initialFile, "Untitled.sql");
  EXPECT_EQ(doc->title(), "query.sql");
  EXPECT_FALSE(doc->isModified());
  // The text is 43 bytes long, the accented letter counting as two, so its prefix is the single
  // byte 43.
  EXPECT_EQ(pwtest::readFile(dir / "query.sql"), std::string(1, static_cast<char>(doc->text.size())) + doc->text);

  // New on a modified document asks; Cancel keeps it, No drops it.
  doc->text = "changed";
  doc->setModifiedFlag();
  prompts.answer(IDCANCEL);
  frame.router().execute(ID_FILE_NEW);
  EXPECT_EQ(doc->text, "changed");
  prompts.answer(IDNO);
  frame.router().execute(ID_FILE_NEW);
  EXPECT_EQ(doc->text, "");
  EXPECT_EQ(prompts.texts(), (Strings{"Save changes to " + file + "?", "Save changes to " + file + "?"}));

  // The recent file opens the statement again exactly.
  EXPECT_EQ(app.recentFileList()->entries(), Strings{file});
  EXPECT_TRUE(frame.router().execute(ID_FILE_MRU_FILE1));
  // New had emptied the text, so it must have come from the file.
  EXPECT_EQ(doc->text, "SELECT * FROM authors WHERE au_lname = '\xC3\xA9'");
  EXPECT_EQ(doc->pathName(), file);
  // The list holds one file, so the second entry's command has nothing to open.
  EXPECT_FALSE(frame.router().query(ID_FILE_MRU_FILE1 + 1).enabled());

  // A file that is not an archive is refused and leaves a new document.
  pwtest::writeFile(dir / "bad.sql", "\x50short");
  prompts.chooseFile(Strings{plat::fs::toWindows((dir / "bad.sql").string())});
  // The file's first byte, 0x50, promises 80 bytes and five follow, so the load fails like the cut
  // archive above and the command reports it through the prompts.
  frame.router().execute(ID_FILE_OPEN);
  EXPECT_EQ(prompts.texts().back(), "Unexpected file format.");
  EXPECT_EQ(doc->title(), "Untitled");
  // Open adds an entry for all files, where the save above offered the template's type alone.
  EXPECT_EQ(prompts.fileRequests().back().filter, "SQL Files (*.sql)|*.sql|All Files (*.*)|*.*||");
}

}  // namespace
