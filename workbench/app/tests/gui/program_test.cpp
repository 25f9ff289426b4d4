// The whole workbench offscreen on the sample build tree: it starts, imports the ETK on a tool
// thread while the window goes on serving events, shows and expands the trees, copies and pastes
// an object, takes a drop, and shows its dialogs. Every window is grabbed into build/screens.
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QStatusBar>
#include <QToolBar>

#include <cstdlib>

#include "plat/fs/drives.h"
#include "plat/program.h"
#include "plat/gui/fakes.h"
#include "plat/gui/testing.h"
#include "plat/gui/text.h"
#include "quvstore/QuvObjectReference.h"
#include "zarv10/ZarvCommandIds.h"
#include "zarv10/ZarvDialogs.h"
#include "zarv10/ZarvWindows.h"
#include "zarv10_test_support.h"
#include "program_fixture.h"
#include "zarvobjects/ZarvVocabulary.h"
#include "zarvtools/ZarvTools.h"

namespace testkit = plat::gui::testkit;
using plat::gui::TVIS_SELECTED;

namespace {

// The program's application object with the paste and delete of a selection written down (the
// editing actions are the next layer's); copy and the clipboard are the real ones.
class RecordingApp : public CZarvApp {
 public:
  // Looks only at what is pasted and ignores the target: one entry is enough for a yes, an empty
  // property is answered with QUV_SKIPPED. So whether Paste is enabled or a drop is taken in these
  // tests does not depend on the kind of object under it.
  CQuvError CanPasteSelection(const CQuvProperty& pasted, const CQuvProperty&) override {
    return pasted.GetCount() ? CQuvError(QUV_ANSWER_YES) : CQuvError(QUV_SKIPPED);
  }
  // Changes nothing in the object store; it only notes the call, reports that something new was
  // made and returns a default CQuvError. The tests therefore look for a paste in `pastes`, not in
  // the tree.
  CQuvError PasteSelection(const CQuvProperty& pasted, const CQuvProperty& target, bool& madeNew) override {
    pastes.push_back({pasted, target});
    madeNew = true;
    return {};
  }
  // In call order, what was pasted first and its target second. In the copy test entry 0 comes
  // from the Paste command and entry 1 from the drop.
  std::vector<std::pair<CQuvProperty, CQuvProperty>> pastes;
};

class ProgramTest : public WorkbenchProgramTest<RecordingApp> {
 protected:
  // Only opens the program. Each test calls Start() itself, because profile values and environment
  // variables that steer the start-up have to be set between the two.
  void SetUp() override {
    Open(pwtest::sourceDir() / "workbench" / "sampletree" / "WINCE", pwtest::binDir() / "Zarv10");
  }
  // Looks the view up anew at each call, so it needs the frame that Start() makes and must not be
  // used before it.
  CZarvRelationshipView& View(bool workspace) {
    if (workspace) return *frame->ViewsOf<CZarvWorkspaceView>().at(0);
    return *frame->ViewsOf<CZarvGalleryView>().at(0);
  }
  // The first item whose text begins with the prefix, in visible order.
  ZarvTreeItem Item(CZarvRelationshipView& view, const std::string& prefix) {
    // Walks only the visible items, so an entry under a collapsed parent is not found and its
    // parent has to be expanded first. Returns 0 when nothing matches, which the callers assert
    // against.
    CZarvQtTreeCtrl& tree = view.Control();
    // `rfind(prefix, 0)` can match only at position 0, which makes it a test for "begins with".
    // The prefix "CE Mod. " finds a single module but not the "CE Modules" list, since the two
    // differ at the seventh character.
    for (ZarvTreeItem i = tree.GetRootItem(); i; i = tree.GetNextVisibleItem(i))
      if (tree.GetItemText(i).rfind(prefix, 0) == 0) return i;
    return 0;
  }
  // Expands the children of the root (the gallery's ETK part), so that the lists below show.
  void ExpandTopLevel(CZarvRelationshipView& view) {
    // Goes along the siblings of one level only; what lies below the expanded items stays
    // collapsed until a test expands it.
    CZarvQtTreeCtrl& tree = view.Control();
    for (ZarvTreeItem i = tree.GetChildItem(tree.GetRootItem()); i; i = tree.GetNextSiblingItem(i))
      tree.Expand(i, plat::gui::TVE_EXPAND);
  }
  // The result is in the coordinates of the tree's viewport, which is where the callers send their
  // clicks and drag events. An edge pair of 20 and 61 gives 40, the half being dropped. The item
  // has to be scrolled into view beforehand, or the point lies outside the viewport.
  QPoint Center(CZarvRelationshipView& view, ZarvTreeItem item) {
    plat::gui::Rect r = view.Tree().getItemRect(view.Control().ItemOf(item), true);
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }

};

TEST_F(ProgramTest, StartsImportsWhileServingEventsAndShowsTheTrees) {
  // The start-up question first, as a person sees it.
  testkit::whenModal([](QWidget& dialog) {
    testkit::saveScreen(dialog, "Zarv10", "etk-load-options");
    EXPECT_TRUE(dialog.findChild<QWidget*>("id2")->isHidden());  // no Cancel button
    // The dialogs' controls are found by the name "id" and their number: here 1022 is the full
    // load and 1 is OK. The choice has to be made before OK ends the dialog.
    testkit::click(dialog, "id1022");                             // the full load
    testkit::click(dialog, "id1");
  });
  // The question comes up inside this call, so the action that answers it is registered before.
  // The check after it makes sure that the dialog did appear and was answered.
  Start();
  ASSERT_TRUE(testkit::modalActionsDone());
  ASSERT_TRUE(app->FindRunningFullEtkImport()) << "the ETK import runs as a tool on its own thread";

  // Events are served while the tool runs.
  int ticksWhileRunning = 0;
  // The slot runs on the window's thread, from its event loop. Were the import to block that
  // thread, no tick could fall into the time it runs and the count would stay 0.
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (app->FindRunningEtkImport()) ++ticksWhileRunning;
  });
  timer.start(5);
  // The tool was seen running just before, so a count of zero here means that it ended and not
  // that it had yet to begin.
  ASSERT_TRUE(testkit::pumpUntil([&] { return !app->Tools().RunningToolCount(); }, std::chrono::seconds(120)));
  EXPECT_TRUE(app->IsMinimumEtkLoadComplete());
  EXPECT_TRUE(app->IsFullEtkLoadComplete());
  timer.stop();
  EXPECT_GT(ticksWhileRunning, 0);
  auto outputText = [&] { return plat::gui::fromQt(frame->ViewsOf<CZarvOutputView>().at(0)->Edit()->toPlainText()); };
  // The last lines may reach the view after the tool has ended, hence a second wait. Its result is
  // not tested here: if the line never comes, the check further down fails and prints the whole
  // output.
  testkit::pumpUntil([&] { return outputText().find("Load ETK completed.") != CString::npos; });
  EXPECT_EQ(frame->statusPanes().paneText(3), "Full complete");
  ASSERT_TRUE(frame->ProgressControl()) << "laid over status pane 1 once the bar was laid out";
  EXPECT_EQ(frame->ProgressControl()->value(), 0);
  const CString output = outputText();
  // The full import's own lines, with its inline steps, the makefile first.
  EXPECT_EQ(output.find("Load ETK started.\n"), 0u) << output;
  // Both lines are searched as one string, so the check also fails if another line gets between
  // the start and the end of this step.
  EXPECT_NE(output.find("Load CESYSGEN makefile started.\nLoad CESYSGEN makefile completed."), CString::npos) << output;
  EXPECT_NE(output.find("Load ETK completed."), CString::npos) << output;
  // The scripted interface notes each box instead of showing it. An import without trouble shows
  // none, so any box fails the test with its text.
  for (const auto& box : ui.shown) ADD_FAILURE() << "box: " << box.first;

  // Three views, auto arranged: workspace at the left two fifths, gallery right, output below.
  // The arrangement follows the layout of the frame, a few turns of the event loop later.
  auto twoFifths = [&] { return 2 * (frame->mdiArea()->viewport()->width() - 4) / 5; };
  // The width is computed afresh at each call, so the same test serves after the frame was
  // resized. A viewport of 1104 gives 2 * 1100 / 5 = 440, and widths from 438 to 442 are taken.
  auto workspaceTakesTwoFifths = [&] { return std::abs(View(true).frame()->width() - twoFifths()) <= 2; };
  testkit::pumpUntil(workspaceTakesTwoFifths);
  const QRect workspace = View(true).frame()->geometry(), gallery = View(false).frame()->geometry();
  const QRect out = frame->ViewsOf<CZarvOutputView>().at(0)->frame()->geometry();
  EXPECT_NEAR(workspace.width(), twoFifths(), 2);
  // QRect::right() is the last column inside the rectangle, left + width - 1. A workspace at 0
  // with a width of 440 ends at 439, and the gallery has to start at 440: no gap and no overlap.
  EXPECT_EQ(gallery.left(), workspace.right() + 1);
  EXPECT_GT(out.top(), workspace.bottom());
  EXPECT_EQ(frame->LastArrangement(), ID_ZARV_AUTO_ARRANGE);

  // The gallery shows what the import brought; expanding the modules lists them.
  CZarvRelationshipView& galleryView = View(false);
  ExpandTopLevel(galleryView);
  const ZarvTreeItem modules = Item(galleryView, "CE Modules");
  ASSERT_NE(modules, 0u);
  // The order matters: the single modules become visible, and so can be found by Item(), only once
  // their list is expanded.
  galleryView.Control().Expand(modules, plat::gui::TVE_EXPAND);
  const ZarvTreeItem module = Item(galleryView, "CE Mod. ");
  ASSERT_NE(module, 0u);
  galleryView.Control().Expand(module, plat::gui::TVE_EXPAND);
  frame->ViewsOf<CZarvOutputView>().at(0)->AppendText("An example line of tool output.\n");
  // Brings the item into the viewport before its centre is computed for the click; expanding the
  // lists may have left it outside.
  galleryView.Tree().scrollToItem(galleryView.Control().ItemOf(module));
  QTest::mouseClick(galleryView.Tree().viewport(), Qt::LeftButton, {}, Center(galleryView, module));
  EXPECT_TRUE(galleryView.Control().GetItemState(module, TVIS_SELECTED));
  frame->commands().updateAll();
  EXPECT_TRUE(testkit::pumpUntil([&] { return frame->commands().action(ID_APP_ABOUT)->isEnabled(); }))
      << "always enabled";
  testkit::saveScreen(*frame, "Zarv10", "main-window");

  // Resizing keeps the arrangement.
  frame->resize(900, 640);
  testkit::pumpUntil(workspaceTakesTwoFifths);
  // A resize of the main frame moves the views too, but must not count as the user moving them:
  // the arrangement is still remembered, unlike after the move at the end of this test.
  EXPECT_EQ(frame->LastArrangement(), ID_ZARV_AUTO_ARRANGE);
  EXPECT_NEAR(View(true).frame()->width(), twoFifths(), 2);

  // Closing the output frame closes only the window; Alt+2 brings a new one, arranged again.
  QPointer<plat::gui::ChildFrame> outputFrame = frame->ViewsOf<CZarvOutputView>().at(0)->frame();
  // The QPointer taken before turns null by itself when the frame is destroyed, so it can be asked
  // later without touching a deleted object.
  EXPECT_TRUE(outputFrame->close());
  // The frame goes with the next turn of the event loop (its deferred deletion).
  ASSERT_TRUE(testkit::pumpUntil([&] {
    // Qt holds deferred deletions back until control returns to the outer event loop, which does
    // not happen while a test pumps events itself. Without this call the wait could run out with
    // the frame still there.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return outputFrame.isNull();
  }));
  EXPECT_TRUE(frame->ViewsOf<CZarvOutputView>().empty());
  ASSERT_TRUE(frame->Document());
  // The document is still open, yet the command has no output view left to act on. Opening the
  // view again below must bring exactly one, not revive the old one.
  EXPECT_FALSE(frame->router().query(ID_ZARV_CLEAR_OUTPUT).enabled());
  ASSERT_TRUE(frame->commands().execute(ID_ZARV_VIEW_OUTPUT));
  ASSERT_EQ(frame->ViewsOf<CZarvOutputView>().size(), 1u);
  EXPECT_GT(frame->ViewsOf<CZarvOutputView>().at(0)->frame()->geometry().top(),
            View(true).frame()->geometry().bottom());
  EXPECT_EQ(frame->LastArrangement(), ID_ZARV_AUTO_ARRANGE);
  // A frame the user moves makes the frame forget the arrangement.
  View(false).frame()->move(30, 30);
  // 0 stands for no arrangement. Only a move of a child frame from outside the arranging leads
  // here; the resize and the reopened output view above kept the id.
  EXPECT_EQ(frame->LastArrangement(), 0u);
}

TEST_F(ProgramTest, CopiesPastesAndTakesADropOfAModule) {
  // Written before Start(), so that the start-up question is not asked. No action is registered
  // for it in this test, and a modal dialog would leave Start() waiting.
  app->Settings().Profile().writeInt("Start Up", "Show ETK Load Options Dialog", 0);
  // Declared before the scope that puts it to use, so it is destroyed after it. The copy command's
  // text ends up here, where the test reads it without touching the desktop's clipboard.
  plat::gui::MemoryClipboard clipboard;
  plat::gui::SeamScope scope(clipboard);
  Start();
  ASSERT_TRUE(testkit::pumpUntil([&] { return !app->Tools().RunningToolCount(); }, std::chrono::seconds(60)));
  // Two projects in the workspace, made the way a load makes them.
  for (const char* name : {"alpha", "beta"}) {
    CQuvObjectReference project;
    ASSERT_FALSE(project
                     .Create(List({CQuvProperty("Class", g_cCZarvProject.str()),
                                   CQuvProperty(g_cProjectName.str(), CString(name))}),
                             false, false)
                     .IsError());
    // Joins the project to the workspace in the object store only. Nothing here tells the view
    // about it; the tree gets the item while the events are pumped below.
    ASSERT_FALSE(
        CQuvObjectReference(g_cWorkspaceKey).AddChild(project.GetObjectKey(), g_cContainsRelationshipKey).IsError());
  }
  CZarvRelationshipView& workspace = View(true);
  ASSERT_TRUE(testkit::pumpUntil([&] { return Item(workspace, "alpha") != 0u; })) << "the hints brought the projects";

  CZarvRelationshipView& gallery = View(false);
  ExpandTopLevel(gallery);
  ZarvTreeItem modules = Item(gallery, "CE Modules");
  ASSERT_NE(modules, 0u);
  gallery.Control().Expand(modules, plat::gui::TVE_EXPAND);
  const ZarvTreeItem module = Item(gallery, "CE Mod. ");
  ASSERT_NE(module, 0u);
  gallery.Tree().scrollToItem(gallery.Control().ItemOf(module));
  QTest::mouseClick(gallery.Tree().viewport(), Qt::LeftButton, {}, Center(gallery, module));
  // Selecting the item is not enough: the frame's commands go to the active child window. With the
  // gallery active, Copy takes the module and Cut and Delete are off; later the workspace is made
  // active in the same way for Paste.
  frame->mdiArea()->setActiveSubWindow(gallery.frame());
  ASSERT_TRUE(frame->commands().execute(ID_EDIT_COPY));
  ASSERT_TRUE(clipboard.content());
  EXPECT_NE(clipboard.content()->find("CZarvCeModule"), std::string::npos);
  // Properties opens the module's sheet, read-only in the gallery.
  testkit::whenModal([](QWidget& sheet) {
    testkit::saveScreen(sheet, "Zarv10", "gallery-module-properties");
    // Queued, so that the sheet closes only after this action has returned to the event loop. The
    // Properties command below does not come back until the sheet is gone.
    QMetaObject::invokeMethod(&sheet, "close", Qt::QueuedConnection);
  });
  ASSERT_TRUE(frame->commands().execute(ID_ZARV_PROPERTIES));
  EXPECT_TRUE(testkit::modalActionsDone());
  // Cut, Paste and Delete are not the gallery's.
  EXPECT_FALSE(frame->router().query(ID_EDIT_CUT).enabled());
  EXPECT_FALSE(frame->router().query(ID_ZARV_DELETE).enabled());

  // Paste onto the first project.
  const ZarvTreeItem alpha = Item(workspace, "alpha");
  QTest::mouseClick(workspace.Tree().viewport(), Qt::LeftButton, {}, Center(workspace, alpha));
  frame->mdiArea()->setActiveSubWindow(workspace.frame());
  app->Selection().ClipboardChanged();
  ASSERT_TRUE(frame->router().query(ID_EDIT_PASTE).enabled());
  // The project's pop-up menu, with its states as the update handlers give them.
  EXPECT_EQ(workspace.PopupMenuId(), 1207u);
  {
    QMenu* menu = frame->commands().buildMenu(ZarvPopupMenu(1207), frame.get());
    // popup() returns at once, unlike exec(), so the test can go on to grab the menu after one
    // round of events has let it show.
    menu->popup(frame->mapToGlobal(QPoint(200, 200)));
    QApplication::processEvents();
    testkit::saveScreen(*menu, "Zarv10", "popup-project");
    // The pop-up's own texts, though the main menu holds the same commands with its texts.
    std::vector<std::string> texts;
    // Separators carry no text and are left out; disabled entries are kept, so the list below
    // fixes the texts and their order whatever the state of the commands.
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) texts.push_back(plat::gui::fromQt(a->text()));
    EXPECT_EQ(texts, (std::vector<std::string>{"&Save", "Cu&t", "&Copy", "&Paste", "&Delete", "Insert CE &Module...",
                                               "Insert CE &Component...", "Set as Acti&ve Project", "Build &Project",
                                               "Clean Project", "Check Project Dependencies...", "Project Console",
                                               "&Properties..."}));
    EXPECT_TRUE(frame->commands().action(ID_EDIT_PASTE)->isEnabled());
    EXPECT_FALSE(frame->commands().action(ID_EDIT_CUT)->isEnabled());
    menu->close();
    delete menu;
  }
  ASSERT_TRUE(frame->commands().execute(ID_EDIT_PASTE));
  ASSERT_EQ(app->pastes.size(), 1u);
  // The pasted property holds one entry for each object; entry 0 is the module copied from the
  // gallery. Its class is read from the object properties nested in that entry.
  EXPECT_EQ(
      QuvClassNameFromProperties(*app->pastes[0].first.GetPropertyPointer(0u)->GetPropertyPointer(g_cObjectProperties)),
      g_cCZarvCeModule.str());

  // A drop of the same text onto the second project, as constructed drag events.
  const ZarvTreeItem beta = workspace.Control().GetNextSiblingItem(alpha);
  ASSERT_NE(beta, 0u);
  // Drag events only point to their data and do not own it, so the object has to outlive the
  // enter, move and drop events and is deleted by the test after the last.
  auto* mime = new QMimeData;
  mime->setText(plat::gui::toQt(*clipboard.content()));
  const QPoint at = Center(workspace, beta);
  QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
  // sendEvent() delivers at once, so the result can be checked on the next line. The events keep
  // the order of a real drag: enter, move, drop.
  QApplication::sendEvent(workspace.Tree().viewport(), &enter);
  QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(workspace.Tree().viewport(), &move);
  EXPECT_TRUE(move.isAccepted());
  // The first project is still the selected one, so this shows that the target follows the pointer
  // and not the selection.
  EXPECT_EQ(workspace.Logic().DropHighlightItem(), beta);
  QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(workspace.Tree().viewport(), &drop);
  ASSERT_EQ(app->pastes.size(), 2u);
  // Here the target is looked at, the second of the pair. Its class tells that it is a project;
  // which of the two is settled by the highlight checked before the drop.
  EXPECT_EQ(QuvClassNameFromProperties(
                *app->pastes[1].second.GetPropertyPointer(0u)->GetPropertyPointer(g_cObjectProperties)),
            g_cCZarvProject.str());
  delete mime;
  // The text after << is evaluated only when the check fails, and then there is a first box; on an
  // empty list front() is not reached.
  EXPECT_TRUE(ui.shown.empty()) << ui.shown.front().first;
}

TEST_F(ProgramTest, WithoutABuildTreeItSaysSoAndStaysOpen) {
  // Undoes what SetUp() put into the environment, and has to come before Start(), which looks for
  // the tree.
  unsetenv("_WINCEROOT");
  QuvSetUserInterface(nullptr);  // the real message box
  std::string text;
  testkit::whenModal([&](QWidget& box) {
    testkit::saveScreen(box, "Zarv10", "no-wince-root");
    if (auto* label = box.findChild<QLabel*>("qt_msgbox_label")) text = plat::gui::fromQt(label->text());
    // Ends the modal box; without it Start() would not return. The text is stored first and
    // compared afterwards, as the box is gone by then.
    if (auto* dialog = qobject_cast<QDialog*>(&box)) dialog->accept();
  });
  // Start() itself asserts that InitInstance() gives true, so a start without a tree counts as a
  // start: the window opens, but the application is not ready and no tool runs.
  Start();
  EXPECT_TRUE(testkit::modalActionsDone());
  EXPECT_NE(text.find("Failed to locate WINCE directory."), std::string::npos) << text;
  EXPECT_FALSE(app->IsReady());
  EXPECT_TRUE(frame->isVisible());
  EXPECT_EQ(app->Tools().RunningToolCount(), 0u);
  EXPECT_FALSE(frame->router().query(ID_EDIT_COPY).enabled());
}

TEST_F(ProgramTest, ClosingWhileABuildRunsAsksAbortsAndClosesWhenItEnded) {
  app->Settings().Profile().writeInt("Start Up", "Show ETK Load Options Dialog", 0);
  Start();
  // The import has to be over first, so that the build started next is the only tool running when
  // the window is closed.
  ASSERT_TRUE(testkit::pumpUntil([&] { return !app->Tools().RunningToolCount(); }, std::chrono::seconds(60)));
  std::unique_ptr<CQuvTool> build = std::make_unique<SteeredTool>(g_cCZarvBuildProject, "Project build");
  ASSERT_FALSE(app->StartTool(build).IsError());
  // The answer has to be in place before close(), which asks its question during the call.
  ui.answers = {IDYES};
  // The wait below ends when the window is no longer visible; had it never been shown, that wait
  // would be over at once and prove nothing.
  frame->show();
  EXPECT_FALSE(frame->close()) << "the close waits for the aborted build";
  EXPECT_TRUE(app->IsClosing());
  EXPECT_FALSE(frame->router().query(ID_ZARV_PROPERTIES).enabled());
  // Nobody calls close() a second time: the window goes by itself once the aborted build has
  // ended. The single box counted below shows that the question is not asked again on the way.
  ASSERT_TRUE(testkit::pumpUntil([&] { return !frame->isVisible(); }, std::chrono::seconds(20)));
  EXPECT_EQ(app->Tools().RunningToolCount(), 0u);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].first, "A build is is process. Cancel the build and exit?");
}

TEST_F(ProgramTest, TheRecentWorkspacesShowInTheirPopup) {
  app->Settings().Profile().writeInt("Start Up", "Show ETK Load Options Dialog", 0);
  app->Settings().Profile().writeString("Recent Workspace List", "File1", "C:\\WORK\\B&C.zvw");
  app->Settings().Profile().writeString("Recent Workspace List", "File2", "C:\\WORK\\A.zvw");
  Start();
  auto* menu = frame->findChild<QMenu*>("recentWorkspaces");
  ASSERT_TRUE(menu);
  // Emits the signal without opening the menu, which is enough to have its entries brought up to
  // date.
  QMetaObject::invokeMethod(menu, "aboutToShow");
  std::vector<std::string> texts;
  for (QAction* action : menu->actions())
    if (action->isVisible()) texts.push_back(plat::gui::fromQt(action->text()));
  // In a menu text a single & marks the next character as the access key. The one in the file name
  // is therefore doubled, B&C becoming B&&C, while the one before the number stays single.
  EXPECT_EQ(texts, (std::vector<std::string>{"&1 C:\\WORK\\B&&C.zvw", "&2 C:\\WORK\\A.zvw"}));
  // Nothing above waited for the import begun by Start(); it is let finish before TearDown() takes
  // the frame and the application apart.
  ASSERT_TRUE(testkit::pumpUntil([&] { return !app->Tools().RunningToolCount(); }, std::chrono::seconds(60)));
}

TEST_F(ProgramTest, TheBarsStateIsKeptInTheProfile) {
  app->Settings().Profile().writeInt("Start Up", "Show ETK Load Options Dialog", 0);
  Start();
  ASSERT_TRUE(testkit::pumpUntil([&] { return !app->Tools().RunningToolCount(); }, std::chrono::seconds(60)));
  ASSERT_TRUE(frame->commands().execute(ID_VIEW_TOOLBAR));
  // The same order as in TearDown(): the application lets go of the frame before it is destroyed.
  // With `frame` empty, TearDown() skips that step. The profile is read only afterwards, when the
  // frame has had its chance to write.
  app->DetachMainWindow();
  frame.reset();
  EXPECT_TRUE(app->Settings().Profile().getBinary("Control Bars", "State"));
  CZarvMainFrame again(*app);
  again.show();
  // isHidden() is true only for a widget that was itself hidden, so the check does not pass merely
  // because its window is off the screen. The second frame can know of it only from the profile.
  EXPECT_TRUE(again.findChild<QToolBar*>("toolBar")->isHidden());
}

// Every command of the frame's and the application's tables has its status-bar prompt and tool
// tip as the tables give them; the prompt shows in pane 0 while the pointer is on its entry.
TEST_F(ProgramTest, EveryCommandHasItsPromptAndToolTip) {
  // A frame made directly on the application, without Start(): the tables are there with the
  // frame, and no import has to be waited for.
  CZarvMainFrame main(*app);
  struct Case {
    unsigned id;
    const char* prompt;
    const char* tip;
  } cases[] = {
      {33001, "Activates the Workspace View", "Workspace View"},
      {33003, "Activates the Gallery View", "Gallery View"},
      {33004, "Activates the Output View", "Output View"},
      {57648, "Open another window for the active document", "New Window"},
      {33400, "Closes active window", "Close Window"},
      {57650, "Arrange windows so they overlap", "Cascade Windows"},
      {57651, "Arrange windows as non-overlapping tiles", "Tile Windows"},
      {57652, "Arrange windows as non-overlapping tiles", "Tile Windows"},
      {33401, "Automatically sizes and arranges all active windows", "Auto Arrange Windows"},
      {59392, "Shows or hides the toolbar", "Toggle Toolbar"},
      {59393, "Shows or hides the status bar", "Toggle Status bar"},
      {57665, "Quit the application; prompts to save documents", "Exit"},
      {57666, "Opens Help", "Help Topics"},
      {57667, "List Help topics", "Help Topics"},
      {57669, "Display help for clicked on buttons, menus and windows", "Help"},
      {57670, "Display help for current task or command", "Help"},
      {33724, "Clears the output view", "Clear Output View"},
      {33723, "Sets the font for the output view", "Set Output View Font"},
      {33703, "Creates a new file, project or workspace", "New File, Project or Workspace"},
      {32788, "Opens a workspace", "Open Workspace"},
      {32789, "Saves the workspace", "Save Workspace"},
      {32790, "Closes the workspace", "Close Workspace"},
      {32791, "Saves the workspace and all open files", "Save All"},
      {32802, "Open this workspace", ""},
      {32811, "Open this workspace", ""},
      {32792, "Open this file", ""},
      {32801, "Open this file", ""},
      {33150, "Inserts an existing project into the workspace", "Insert Project into Workspace"},
      {33713, "Builds the active project", "Build Active Project"},
      {33714, "Cleans the active project", "Clean Active Project"},
      {33206, "Cleans all projects in the current workspace", "Clean All"},
      {33717, "Stops the active build or clean", "Stop Build/Clean"},
      {33716, "Checks the dependencies in the active project to see if they are satisfied",
       "Check Active Project Dependencies"},
      {33210, "Checks the dependencies in all projects to see if they are satisfied", "Check All Dependencies"},
      {33711, "Sets a project as the active project for builds", "Set Active Project"},
      {33305, "Imports the entire ETK into the Gallery", "ETK Import"},
      {33330, "Stops execution of the active tool", "Stop Tool"},
      {33309, "Displays the application settings", "Application Settings"},
  };
  // The id is added to each message, as the checks do not stop at a failure and one run can name
  // several commands.
  for (const Case& c : cases) {
    EXPECT_EQ(main.commands().prompt(c.id), c.prompt) << c.id;
    EXPECT_EQ(main.commands().toolTip(c.id), c.tip) << c.id;
  }
  EXPECT_EQ(plat::gui::fromQt(main.commands().action(ID_ZARV_NEW)->toolTip()), "New File, Project or Workspace");
  // hover() acts as the pointer resting on the entry would, so the prompt has to travel from the
  // table into the pane.
  main.commands().action(ID_ZARV_CLEAN_ALL)->hover();
  EXPECT_EQ(main.statusPanes().paneText(0), "Cleans all projects in the current workspace");
}

// A save of the exit's pass failed (its box said why): the exit asks before the change is lost,
// with No, which keeps the program open, as the default.
TEST_F(ProgramTest, AnExitWhoseSaveFailedAsksAndKeepsTheProgramOpenByDefault) {
  class FailedSaveApp : public CZarvApp {
   public:
    // Fails without a box of its own, so the one box the test meets is the question about leaving.
    CQuvError SaveModifiedFiles() override { return CQuvError(QUV_FAILURE); }
  } failing;
  QuvSetUserInterface(nullptr);  // the real message box
  std::string text;
  bool noIsDefault = false;
  testkit::whenModal([&](QWidget& box) {
    testkit::saveScreen(box, "Zarv10", "exit-refused-after-failed-save");
    if (auto* label = box.findChild<QLabel*>("qt_msgbox_label")) text = plat::gui::fromQt(label->text());
    // 7 is the number of the No button, IDNO. If it is missing, the pointer is null and
    // `noIsDefault` stays false, so the test fails without a crash.
    auto* no = box.findChild<QPushButton*>("id7");
    noIsDefault = no && no->isDefault();
    // Presses Return instead of clicking No: this way the default button gives the answer, and the
    // false returned by SaveAllModified() shows that it was No.
    testkit::pressKey(box, Qt::Key_Return);
  });
  EXPECT_FALSE(failing.SaveAllModified());
  EXPECT_TRUE(testkit::modalActionsDone());
  EXPECT_EQ(text, "Exit anyway and lose the change?");
  EXPECT_TRUE(noIsDefault);
}

TEST_F(ProgramTest, TheDialogsLookRight) {
  testkit::ensureApp();
  {
    CZarvAboutDialog about;
    testkit::whenModal([](QWidget& dialog) {
      testkit::saveScreen(dialog, "Zarv10", "about");
      testkit::click(dialog, "id1");
    });
    EXPECT_EQ(about.doModal(), plat::gui::win::IDOK);
  }
  {
    plat::gui::PropertySheet sheet("Options");
    sheet.addHeaderFlags(plat::gui::PSH_NOAPPLYNOW);
    CZarvStartUpPropertyPage startUp;
    // The two flags start out different: the click below has to turn this one to true, while the
    // other is left alone and has to come back unchanged.
    startUp.m_bPerformMinimumEtkLoad = false;
    startUp.m_bShowEtkLoadOptionsDialog = true;
    CZarvFontsPropertyPage fonts;
    sheet.addPage(&startUp);
    sheet.addPage(&fonts);
    testkit::whenModal([&](QWidget& window) {
      testkit::saveScreen(window, "Zarv10", "options-start-up");
      sheet.chooseTab(1);
      QApplication::processEvents();
      testkit::saveScreen(window, "Zarv10", "options-fonts");
      // Back to the first page before the click, as control 1021 belongs to it and the Fonts page
      // was chosen only for its picture.
      sheet.chooseTab(0);
      startUp.click(1021);
      sheet.pressOK();
    });
    sheet.doModal();
    EXPECT_TRUE(startUp.m_bPerformMinimumEtkLoad);
    EXPECT_TRUE(startUp.m_bShowEtkLoadOptionsDialog);
  }
  testkit::whenModal([](QWidget& window) {
    testkit::saveScreen(window, "Zarv10", "multiple-selection");
    // Holds in two cases: there is no Cancel button at all, or there is one and it is disabled.
    EXPECT_EQ(window.findChild<QWidget*>("id2") ? window.findChild<QWidget*>("id2")->isEnabled() : false, false);
    QMetaObject::invokeMethod(&window, "close", Qt::QueuedConnection);
  });
  ZarvShowMultipleSelectionSheet();
}

}  // namespace

// At a narrow width, the status bar's panes each show their whole text and lie beside each other,
// not over each other: "ETK Load Status:" and the state beside it are not cut. The panes that have
// no room give way whole, the keyboard indicators first.
TEST_F(ProgramTest, TheStatusPanesAreNotCutAtANarrowWidth) {
  app->Settings().Profile().writeInt("Start Up", "Show ETK Load Options Dialog", 0);
  Start();
  frame->show();
  ASSERT_TRUE(testkit::pumpUntil([&] { return !app->Tools().RunningToolCount(); }, std::chrono::seconds(60)));
  auto* bar = frame->findChild<QStatusBar*>();
  ASSERT_TRUE(bar);
  plat::gui::StatusPanes& panes = frame->statusPanes();
  for (int width : {1100, 640, 560, 480, 360}) {
    frame->resize(width, 400);
    QApplication::processEvents();
    QApplication::processEvents();
    std::vector<int> shown;
    // The first column still free after the panes seen so far. A pane at 10 with a width of 50
    // ends at 59, so the next may begin at 60 at the earliest.
    int right = 0;
    // Starts at 1: pane 0 holds the prompt and is not measured.
    for (int pane = 1; pane < panes.count(); ++pane) {
      auto* label = qobject_cast<QLabel*>(panes.paneWidget(pane));
      ASSERT_TRUE(label);
      if (!label->isVisible()) continue;
      shown.push_back(pane);
      // Taken in the bar's own coordinates, so that the panes can be compared with each other and
      // with the bar's width.
      const QRect at(label->mapTo(bar, QPoint(0, 0)), label->size());
      EXPECT_GE(at.left(), right) << width << ": pane " << pane << " lies over the pane before it";
      EXPECT_LE(at.right(), bar->width()) << width << ": pane " << pane << " goes past the bar's end";
      right = at.right() + 1;
      // The contents rectangle leaves out the label's frame and margins, so it is the room the
      // text really has.
      EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()))
          << width << ": pane " << pane << " " << plat::gui::fromQt(label->text());
    }
    // Widths 1100 and 640 have room for all six, 480 for the first four; at 360 only the progress
    // pane and the load state remain, and the caption between them gives way.
    const std::vector<int> expected = width >= 640   ? std::vector<int>{1, 2, 3, 4, 5, 6}
                                      : width >= 480 ? std::vector<int>{1, 2, 3, 4}
                                                     : std::vector<int>{1, 3};
    // Which panes fit at 560 is left open; the checks on overlap and cut texts hold there as well.
    if (width != 560) {
      EXPECT_EQ(shown, expected) << width;
    }
    // Also true at 360, where the pane is hidden: it loses its place in the bar but keeps its
    // text.
    EXPECT_EQ(panes.paneText(2), "ETK Load Status:");
    // The progress control lies on its pane, and goes with it.
    QProgressBar* progress = frame->ProgressControl();
    ASSERT_TRUE(progress);
    QWidget* pane1 = panes.paneWidget(1);
    EXPECT_EQ(progress->isVisible(), pane1->isVisible());
    const QRect paneRect(pane1->mapTo(bar, QPoint(0, 0)), pane1->size());
    const QRect progressRect(progress->mapTo(bar, QPoint(0, 0)), progress->size());
    EXPECT_TRUE(paneRect.contains(progressRect)) << width;
    testkit::saveScreen(*frame, "Zarv10", "status-bar-" + std::to_string(width));
  }
}
