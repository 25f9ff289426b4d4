// A user's session with the workbench on a real X display (a private X server), driven by a
// synthetic pointer as a person drives it: a component dragged from the gallery onto a project's
// list in the workspace, the pointer entering the workspace over an item that takes no drop; a
// move within the workspace, the drag starting over its own item; a right-click on the workspace
// while the output view is the active one. Offscreen Qt cannot show these: a real drag returns at
// once there, and a click does not move the focus between frames.
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QDragMoveEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QPointer>
#include <QTimer>

#include <fstream>
#include <optional>

#include "plat/gui/filedialog.h"
#include "plat/gui/profile.h"
#include "plat/gui/testing.h"
#include "plat/gui/text.h"
#include "plat/gui/xdisplay.h"
#include "pwtest/http_server.h"
#include "pwtest/require.h"
#include "zarv10/ZarvActionTools.h"
#include "zarv10/ZarvDialogs.h"
#include "zarv10/ZarvWindows.h"
#include "zarv10_session.h"

namespace testkit = plat::gui::testkit;
using plat::gui::TVIS_SELECTED;

namespace {

// Steps of a person at the display: each puts its pointer or key events into the X server, then
// waits for what the program shows in answer before the next step goes. A timer of the GUI thread
// runs them, so that they go on inside the program's own loops (a drag, a pop-up menu).
class PersonAtDisplay {
 public:
  struct Step {
    std::string what;
    std::vector<std::string> xdotool;  // empty: nothing to do, only wait
    std::function<bool()> done;
    // The xdotool arguments made when the step goes, from what the program shows then.
    std::function<std::vector<std::string>()> at = {};
  };
  explicit PersonAtDisplay(const testkit::PrivateDisplay& display) : m_display(display) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
  }
  // Runs the steps; false (and the failure) when one of them did not come to pass.
  bool Run(std::vector<Step> steps) {
    m_steps = std::move(steps);
    m_next = 0;
    m_waiting = false;
    failure.clear();
    m_timer.start(10);
    const bool ended = testkit::pumpUntil([this] { return m_next >= m_steps.size() || !failure.empty(); },
                                          std::chrono::seconds(120));
    m_timer.stop();
    if (!ended && failure.empty()) Fail("the steps did not end");
    return failure.empty();
  }
  static std::vector<std::string> MoveTo(QPoint global) {
    return {"mousemove", std::to_string(global.x()), std::to_string(global.y())};
  }
  std::string failure;

 private:
  // Whatever is held or open goes at once, so that the program's drag or menu loop ends and the
  // test gets back its turn.
  void Fail(const std::string& why) {
    failure = why;
    m_display.xdotool({"mouseup", "1"});
    m_display.xdotool({"key", "Escape"});
  }
  void Tick() {
    if (m_next >= m_steps.size() || !failure.empty()) return;
    Step& step = m_steps[m_next];
    if (!m_waiting) {
      if (step.at) step.xdotool = step.at();
      if (!step.xdotool.empty() && !m_display.xdotool(step.xdotool)) {
        Fail(step.what + ": xdotool failed");
        return;
      }
      m_waiting = true;
      m_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      return;
    }
    if (!step.done || step.done()) {
      ++m_next;
      m_waiting = false;
    } else if (std::chrono::steady_clock::now() > m_deadline) {
      Fail(step.what + ": the program did not answer");
    }
  }
  const testkit::PrivateDisplay& m_display;
  QTimer m_timer;
  std::vector<Step> m_steps;
  std::size_t m_next = 0;
  bool m_waiting = false;
  std::chrono::steady_clock::time_point m_deadline;
};

// The drag events that reach a widget, in order.
class DragEvents : public QObject {
 public:
  explicit DragEvents(QWidget* widget) { widget->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove)
      seen.push_back({e->type(), static_cast<QDragMoveEvent*>(e)->position().toPoint()});
    return false;
  }
  bool SawMoveNear(QPoint local) const {
    for (const auto& [type, at] : seen)
      if (type == QEvent::DragMove && (at - local).manhattanLength() <= 6) return true;
    return false;
  }
  std::vector<std::pair<QEvent::Type, QPoint>> seen;
};

class X11SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::PrivateDisplay& display = testkit::privateDisplay();
    PWTEST_REQUIRE(display.running(), display.why());
    testkit::ensureAppOnDisplay(display.name());
    copy = std::make_unique<ZarvSampleTreeCopy>(tmp.path());
    root = copy->root;
    setenv("_WINCEROOT", root.c_str(), 1);
    QuvSetUserInterface(&ui);
    app.SetToolFactory(&startTools);
    app.SetActionTools(&tools);
    person = std::make_unique<PersonAtDisplay>(display);
  }
  void TearDown() override {
    app.AbortAllTools();
    WaitForTools();
    app.DetachMainWindow();
    frame.reset();
    QuvSetUserInterface(nullptr);
    copy.reset();
  }
  bool WaitForTools() {
    return testkit::pumpUntil([&] { return app.Tools().RunningToolCount() == 0; }, std::chrono::seconds(120));
  }
  // The program started as a person starts it: the minimum load of the kit taken, the main window
  // of the size given shown with the focus, and no tool left running.
  void StartMainWindow(int width, int height) {
    dialogs.next([](plat::gui::Dialog& d) { d.click(IDOK); });
    ASSERT_TRUE(app.InitInstance({}, [this]() -> IZarvMainWindow* {
      frame = std::make_unique<CZarvMainFrame>(app);
      return frame.get();
    }));
    frame->move(0, 0);
    frame->resize(width, height);
    frame->show();
    frame->activateWindow();
    ASSERT_TRUE(testkit::pumpUntil([&] { return frame->isActiveWindow(); })) << "the main window has the focus";
    ASSERT_TRUE(WaitForTools());
  }
  CZarvRelationshipView& Workspace() { return *frame->ViewsOf<CZarvWorkspaceView>().at(0); }
  CZarvRelationshipView& Gallery() { return *frame->ViewsOf<CZarvGalleryView>().at(0); }
  // The first item in visible order whose text holds the part, below the item when one is given.
  ZarvTreeItem Item(CZarvRelationshipView& view, const std::string& part, ZarvTreeItem below = 0) {
    CZarvQtTreeCtrl& tree = view.Control();
    for (ZarvTreeItem i = below ? tree.GetChildItem(below) : tree.GetRootItem(); i; i = tree.GetNextVisibleItem(i)) {
      if (below) {
        ZarvTreeItem up = i;
        while (up && up != below) up = tree.GetParentItem(up);
        if (!up) return 0;
      }
      if (tree.GetItemText(i).find(part) != std::string::npos) return i;
    }
    return 0;
  }
  void Expand(CZarvRelationshipView& view, ZarvTreeItem item) {
    ASSERT_NE(item, 0u);
    view.Control().Expand(item, plat::gui::TVE_EXPAND);
  }
  // The middle of the item's label on the screen.
  QPoint OnScreen(CZarvRelationshipView& view, ZarvTreeItem item) {
    view.Tree().scrollToItem(view.Control().ItemOf(item));
    const plat::gui::Rect r = view.Tree().getItemRect(view.Control().ItemOf(item), true);
    return view.Tree().viewport()->mapToGlobal(QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  }
  QPoint Local(CZarvRelationshipView& view, QPoint global) { return view.Tree().viewport()->mapFromGlobal(global); }
  // A drag from the view runs (its drag object goes later, with the deferred deletions).
  static bool Dragging(CZarvRelationshipView& view) { return view.Tree().findChild<QDrag*>() != nullptr; }
  std::vector<std::string> ChildTexts(const CQuvProperty& key, const CZarvKey& relationship) {
    CQuvProperty children;
    CQuvObjectReference(key).GetChildObjects(relationship, children);
    std::vector<std::string> texts;
    for (unsigned i = 0; i < children.GetCount(); ++i)
      texts.push_back(CQuvObjectReference(*children.GetPropertyPointer(i)).GetShortUserDescription());
    return texts;
  }
  static bool Holds(const std::vector<std::string>& texts, const std::string& part) {
    for (const std::string& t : texts)
      if (t.find(part) != std::string::npos) return true;
    return false;
  }
  // The states of the open pop-up's entries, by text.
  static std::vector<std::pair<std::string, bool>> States(QMenu& menu) {
    std::vector<std::pair<std::string, bool>> states;
    for (QAction* a : menu.actions())
      if (!a->isSeparator()) states.push_back({plat::gui::fromQt(a->text()), a->isEnabled()});
    return states;
  }

  pwtest::TempDir tmp{"zarv10x11"};
  std::unique_ptr<ZarvSampleTreeCopy> copy;
  CString root;
  SaveAllUi ui;
  plat::gui::ScriptedDialogs dialogs;
  CZarvToolFactory startTools;
  CZarvActionTools tools;
  CZarvWorkbenchApp app;
  std::unique_ptr<CZarvMainFrame> frame;
  std::unique_ptr<PersonAtDisplay> person;
  ZarvSessionSteps steps{app, dialogs, [this] { return WaitForTools(); }};
};

TEST_F(X11SessionTest, DragsBetweenAndWithinTheViewsAndRightClicksAViewThatIsNotActive) {
  ASSERT_NO_FATAL_FAILURE(StartMainWindow(1100, 760));
  ASSERT_TRUE(app.IsMinimumEtkLoadComplete());
  std::filesystem::copy_file(pwtest::sourceDir() / "workbench" / "app" / "tests" / "golden" / "session-before.zvw",
                             tmp / "WINCE" / "session.zvw");
  ASSERT_NO_FATAL_FAILURE(steps.OpenWorkspace(root + "\\session.zvw"));
  ASSERT_NO_FATAL_FAILURE(steps.InsertSample());
  dialogs.next([](plat::gui::Dialog& d) {
    d.type(1001, "WRITTEN");
    d.click(IDOK);
  });
  ASSERT_TRUE(app.Commands().RunCommand(ID_ZARV_INSERT_PROJECT));
  ASSERT_TRUE(WaitForTools());
  for (const auto& box : ui.shown) ADD_FAILURE() << "box: " << box.first;
  ui.shown.clear();

  CZarvRelationshipView& workspace = Workspace();
  CZarvRelationshipView& gallery = Gallery();
  const ZarvTreeItem sample = Item(workspace, "SAMPLE");
  const ZarvTreeItem written = Item(workspace, "WRITTEN");
  ASSERT_NO_FATAL_FAILURE(Expand(workspace, sample));
  ASSERT_NO_FATAL_FAILURE(Expand(workspace, Item(workspace, "CESYSGEN.BAT", sample)));
  ASSERT_NO_FATAL_FAILURE(Expand(workspace, written));
  ASSERT_NO_FATAL_FAILURE(Expand(workspace, Item(workspace, "WRITTEN.BAT", written)));
  for (ZarvTreeItem i = gallery.Control().GetChildItem(gallery.Control().GetRootItem()); i;
       i = gallery.Control().GetNextSiblingItem(i))
    gallery.Control().Expand(i, plat::gui::TVE_EXPAND);
  ASSERT_NO_FATAL_FAILURE(Expand(gallery, Item(gallery, "CE Components")));
  const ZarvTreeItem heap = Item(gallery, "CE Com. 'HEAP'");
  const ZarvTreeItem components = Item(workspace, "CE Components", sample);
  const ZarvTreeItem variable = Item(workspace, "IMGPROFILER", written);
  const ZarvTreeItem sampleBat = Item(workspace, "SAMPLE.BAT", sample);
  auto texts = [](CZarvRelationshipView& view) {
    std::string all;
    for (ZarvTreeItem i = view.Control().GetRootItem(); i; i = view.Control().GetNextVisibleItem(i))
      all += view.Control().GetItemText(i) + " | ";
    return all;
  };
  ASSERT_TRUE(heap && components && variable && sampleBat) << texts(workspace) << "\n" << texts(gallery);
  QApplication::processEvents();
  DragEvents workspaceDrags(workspace.Tree().viewport());

  // From the gallery onto the project's CE Components; the pointer enters the workspace over its
  // root, which takes no component, and moves on to the list, which shows it takes the drop.
  {
    const QPoint from = OnScreen(gallery, heap), over = OnScreen(workspace, workspace.Control().GetRootItem()),
                 onto = OnScreen(workspace, components);
    const CQuvProperty list = steps.Find(g_cCZarvCeComponents.str(), g_cProjectName, "SAMPLE");
    ASSERT_FALSE(Holds(ChildTexts(list, g_cReferencesRelationshipKey), "HEAP"));
    std::optional<unsigned> highlightOverRoot;
    const bool done = person->Run({
        {"press on the component", {"mousemove", std::to_string(from.x()), std::to_string(from.y()), "mousedown", "1"},
         [&] { return gallery.Control().GetItemState(heap, TVIS_SELECTED) != 0; }},
        {"the drag starts", PersonAtDisplay::MoveTo(from + QPoint(6, 2)), [&] { return Dragging(gallery); }},
        {"into the workspace over its root", PersonAtDisplay::MoveTo(over), [&] { return !workspaceDrags.seen.empty(); }},
        {"moving over the root", PersonAtDisplay::MoveTo(over + QPoint(4, 0)),
         [&] {
           if (!workspaceDrags.SawMoveNear(Local(workspace, over + QPoint(4, 0)))) return false;
           highlightOverRoot = workspace.Logic().DropHighlightItem();
           return true;
         }},
        {"onto the project's CE Components", PersonAtDisplay::MoveTo(onto),
         [&] { return workspace.Logic().DropHighlightItem() == components; }},
        {"the drop", {"mouseup", "1"}, [&] { return Holds(ChildTexts(list, g_cReferencesRelationshipKey), "HEAP"); }},
    });
    ASSERT_TRUE(done) << person->failure;
    EXPECT_EQ(highlightOverRoot, std::optional<unsigned>(0u)) << "the root takes no drop and is not highlighted";
    EXPECT_EQ(workspace.Logic().DropHighlightItem(), 0u);
  }

  // Within the workspace: the variable of WRITTEN.BAT moves onto SAMPLE.BAT. The drag starts over
  // the variable itself, which takes no drop.
  {
    workspaceDrags.seen.clear();
    const QPoint from = OnScreen(workspace, variable), onto = OnScreen(workspace, sampleBat);
    const CQuvProperty sampleFile = steps.Find(g_cCZarvProjectbatFile.str(), g_cProjectName, "SAMPLE");
    const CQuvProperty writtenFile = steps.Find(g_cCZarvProjectbatFile.str(), g_cProjectName, "WRITTEN");
    const bool done = person->Run({
        {"press on the variable", {"mousemove", std::to_string(from.x()), std::to_string(from.y()), "mousedown", "1"},
         [&] { return workspace.Control().GetItemState(variable, TVIS_SELECTED) != 0; }},
        {"the drag starts", PersonAtDisplay::MoveTo(from + QPoint(6, 2)), [&] { return Dragging(workspace); }},
        {"moving over its own item", PersonAtDisplay::MoveTo(from + QPoint(10, 3)),
         [&] { return workspaceDrags.SawMoveNear(Local(workspace, from + QPoint(10, 3))); }},
        {"onto SAMPLE.BAT", PersonAtDisplay::MoveTo(onto), [&] { return workspace.Logic().DropHighlightItem() == sampleBat; }},
        {"the drop", {"mouseup", "1"},
         [&] {
           return Holds(ChildTexts(sampleFile, g_cContainsRelationshipKey), "IMGPROFILER") &&
                  !Holds(ChildTexts(writtenFile, g_cContainsRelationshipKey), "IMGPROFILER");
         }},
    });
    ASSERT_TRUE(done) << person->failure;
  }
  for (const auto& box : ui.shown) ADD_FAILURE() << "box: " << box.first;
  testkit::saveScreen(*frame, "Zarv10", "x11-after-drags");

  // The dropped component cut with Ctrl+X, then the Delete key: the cut leaves nothing selected,
  // so that the Delete right after it deletes no neighbour.
  {
    const CQuvProperty list = steps.Find(g_cCZarvCeComponents.str(), g_cProjectName, "SAMPLE");
    ASSERT_NO_FATAL_FAILURE(Expand(workspace, components));
    const ZarvTreeItem dropped = Item(workspace, "HEAP", components);
    ASSERT_NE(dropped, 0u);
    ASSERT_NE(workspace.Control().GetNextSiblingItem(dropped), 0u) << "a neighbour below the cut one";
    const QPoint on = OnScreen(workspace, dropped);
    std::vector<std::string> left;
    auto selected = [&] {
      std::vector<std::string> texts;
      for (ZarvTreeItem i = workspace.Control().GetRootItem(); i; i = workspace.Control().GetNextVisibleItem(i))
        if (workspace.Control().GetItemState(i, TVIS_SELECTED)) texts.push_back(workspace.Control().GetItemText(i));
      return texts;
    };
    std::chrono::steady_clock::time_point pressed{};
    const bool done = person->Run({
        {"a click on the dropped component", {"mousemove", std::to_string(on.x()), std::to_string(on.y()), "click", "1"},
         [&] { return workspace.Control().GetCaretItem() == dropped; }},
        {"Ctrl+X", {"key", "ctrl+x"},
         [&] {
           if (Holds(ChildTexts(list, g_cReferencesRelationshipKey), "HEAP")) return false;
           left = ChildTexts(list, g_cReferencesRelationshipKey);
           return true;
         }},
        {"Delete", {"key", "Delete"},
         [&] {
           // Nothing to wait for when nothing is selected: a person's pause.
           if (pressed == std::chrono::steady_clock::time_point{}) pressed = std::chrono::steady_clock::now();
           return std::chrono::steady_clock::now() - pressed > std::chrono::milliseconds(500);
         }},
    });
    ASSERT_TRUE(done) << person->failure;
    EXPECT_EQ(ChildTexts(list, g_cReferencesRelationshipKey), left) << "the Delete after the Cut deleted nothing";
    EXPECT_EQ(selected(), std::vector<std::string>{}) << "nothing is selected after the Cut";
    EXPECT_EQ(workspace.Control().GetCaretItem(), 0u);
  }

  // A right-click on the project while the output view is the active one and the focus is in
  // another window: the pop-up's entries have the states they have at a second right-click, when
  // the workspace is active already, and an entry chosen with the pointer does its work.
  {
    CZarvOutputView& output = *frame->ViewsOf<CZarvOutputView>().at(0);
    const QPoint inOutput = output.Edit()->viewport()->mapToGlobal(output.Edit()->viewport()->rect().center());
    const QPoint onProject = OnScreen(workspace, sample);
    // Another window beside the workbench, which the user works in meanwhile.
    QWidget other;
    other.setWindowTitle("Another window");
    other.setGeometry(frame->frameGeometry().right() + 20, 40, 140, 120);
    other.show();
    ASSERT_TRUE(testkit::pumpUntil([&] { return other.isVisible(); }));
    const QPoint inOther = other.mapToGlobal(other.rect().center());
    std::vector<std::vector<std::pair<std::string, bool>>> shown;
    QPointer<QMenu> menu;
    std::vector<std::string> names;
    auto popupOpen = [&](const char* screen) {
      return [&, screen] {
        auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!open || !open->isVisible()) return false;
        menu = open;
        names.push_back(plat::gui::fromQt(open->objectName()));
        shown.push_back(States(*open));
        testkit::saveScreen(*open, "Zarv10", screen);
        return true;
      };
    };
    auto closed = [&] { return QApplication::activePopupWidget() == nullptr; };
    // Properties, chosen with the pointer from the second pop-up, opens the project's sheet.
    auto properties = [&]() -> std::vector<std::string> {
      if (!menu) return {};
      for (QAction* a : menu->actions())
        if (a->text() == "&Properties...")
          return {"mousemove", std::to_string(menu->mapToGlobal(menu->actionGeometry(a).center()).x()),
                  std::to_string(menu->mapToGlobal(menu->actionGeometry(a).center()).y()), "click", "1"};
      return {};
    };
    bool sheetShown = false;
    dialogs.nextSheet([&](plat::gui::PropertySheet& sheet) {
      sheetShown = true;
      sheet.pressCancel();
    });
    const bool done = person->Run({
        {"a click into the output", {"mousemove", std::to_string(inOutput.x()), std::to_string(inOutput.y()), "click", "1"},
         [&] { return frame->activeChild() == output.frame(); }},
        {"a click into another window", {"mousemove", std::to_string(inOther.x()), std::to_string(inOther.y()), "click", "1"},
         [&] { return other.isActiveWindow() && !frame->isActiveWindow(); }},
        {"a right-click on the project", {"mousemove", std::to_string(onProject.x()), std::to_string(onProject.y()), "click", "3"},
         popupOpen("popup-project-first-right-click")},
        {"the pop-up closes", {"key", "Escape"}, closed},
        // At a person's pace: a click in the same instant as the Escape that closed the pop-up is
        // not what a person does.
        {"a second right-click", {"sleep", "0.3", "click", "3"}, popupOpen("popup-project")},
        {"Properties chosen", {}, [&] { return sheetShown && closed(); }, properties},
    });
    ASSERT_TRUE(done) << person->failure;
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], shown[1]) << "the first right-click shows the states of the second";
    EXPECT_EQ(names, (std::vector<std::string>{"popup1207", "popup1207"}));
    const std::vector<std::string> expected = {"&Save", "Cu&t", "&Copy", "&Paste", "&Delete", "Insert CE &Module...",
                                               "Insert CE &Component...", "Set as Acti&ve Project", "Build &Project",
                                               "Clean Project", "Check Project Dependencies...", "Project Console",
                                               "&Properties..."};
    std::vector<std::string> texts;
    for (const auto& [text, enabled] : shown[0]) texts.push_back(text);
    EXPECT_EQ(texts, expected) << "the pop-up's own texts";
    for (const auto& [text, enabled] : shown[0]) {
      if (text == "Insert CE &Module..." || text == "Build &Project" || text == "&Properties...") {
        EXPECT_TRUE(enabled) << text;
      }
    }
  }
  for (const auto& box : ui.shown) ADD_FAILURE() << "box: " << box.first;
}

// A project load in a 640 by 500 window whose output font is a 16-point one: the output pane
// shows the load's newest lines down to its bottom, with no empty lines under them but the one the
// caret stands on. A click into the output and typing there change nothing of what the tools wrote.
TEST_F(X11SessionTest, TheOutputShowsTheNewestLinesOfAProjectLoadAndTakesNoTypedText) {
  // The output font a 16-point one, chosen in an earlier session.
  LOGFONT& font = *app.GetOutputViewFont();
  font = LOGFONT{};
  font.lfHeight = -21;  // 16 points at 96 dots an inch
  std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", "DejaVu Sans Mono");
  app.SetOutputViewFontSet();
  app.SaveSettings();
  ASSERT_NO_FATAL_FAILURE(StartMainWindow(640, 500));
  std::filesystem::copy_file(pwtest::sourceDir() / "workbench" / "app" / "tests" / "golden" / "session-before.zvw",
                             tmp / "WINCE" / "session.zvw");
  ASSERT_NO_FATAL_FAILURE(steps.OpenWorkspace(root + "\\session.zvw"));
  ASSERT_NO_FATAL_FAILURE(steps.InsertSample());
  QPlainTextEdit& edit = *frame->ViewsOf<CZarvOutputView>().at(0)->Edit();
  const std::string last = "Load project completed.";
  ASSERT_TRUE(testkit::pumpUntil([&] { return plat::gui::fromQt(edit.toPlainText()).find(last) != std::string::npos; }))
      << plat::gui::fromQt(edit.toPlainText());
  testkit::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
  testkit::saveScreen(*frame, "Zarv10", "x11-output-after-project-load-16pt");
  QTextBlock block = edit.document()->lastBlock();
  ASSERT_TRUE(block.text().isEmpty()) << "the caret's empty last line";
  const QRect caretLine = edit.cursorRect(QTextCursor(block));
  const QRect textLine = edit.cursorRect(QTextCursor(block.previous()));
  EXPECT_EQ(plat::gui::fromQt(block.previous().text()), last);
  const int height = edit.viewport()->height();
  EXPECT_GE(textLine.top(), 0) << "the newest text line is in view";
  EXPECT_LE(caretLine.bottom(), height) << "the caret's line is in view";
  EXPECT_LT(height - caretLine.bottom(), caretLine.height()) << "no empty line under the caret's";

  const QString before = edit.toPlainText();
  const QPoint onText = edit.viewport()->mapToGlobal(edit.cursorRect(QTextCursor(block.previous())).center());
  std::chrono::steady_clock::time_point typed{};
  const bool done = person->Run({
      {"a click on the newest line", {"mousemove", std::to_string(onText.x()), std::to_string(onText.y()), "click", "1"},
       [&] { return edit.hasFocus(); }},
      {"typing", {"type", "xyz"},
       [&] {
         if (typed == std::chrono::steady_clock::time_point{}) typed = std::chrono::steady_clock::now();
         return std::chrono::steady_clock::now() - typed > std::chrono::milliseconds(500);
       }},
      {"Delete and BackSpace", {"key", "Delete", "BackSpace", "Return"},
       [&] {
         if (typed + std::chrono::milliseconds(500) > std::chrono::steady_clock::now()) return false;
         return std::chrono::steady_clock::now() - typed > std::chrono::milliseconds(1000);
       }},
  });
  ASSERT_TRUE(done) << person->failure;
  EXPECT_EQ(plat::gui::fromQt(edit.toPlainText()), plat::gui::fromQt(before)) << "typing changed the output";
  for (const auto& box : ui.shown) ADD_FAILURE() << "box: " << box.first;
}

// A workspace whose second project does not load (its folder is gone, a box says so): the project
// shows greyed below "Projects Not Loaded", the output
// counts it, and Remove from Workspace, chosen with the pointer from its pop-up, takes it out of
// the workspace file at the next save.
TEST_F(X11SessionTest, AProjectThatDidNotLoadShowsGreyedAndGoesWithRemoveFromWorkspace) {
  ASSERT_NO_FATAL_FAILURE(StartMainWindow(900, 640));
  {
    std::ofstream file(tmp / "WINCE" / "old.zvw", std::ios::binary);
    file << "<PropertyList>\r\n <PropertyList Name = \"Project Names\">\r\n  <String Value = \"SAMPLE\"/>\r\n"
            "  <String Value = \"OLDBOARD\"/>\r\n </>\r\n</>\r\n";
  }
  ASSERT_NO_FATAL_FAILURE(steps.OpenWorkspace(root + "\\old.zvw"));
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].first.rfind("Failed to load project \"OLDBOARD\" from ", 0), 0u) << ui.shown[0].first;
  ui.shown.clear();
  CZarvRelationshipView& workspace = Workspace();
  CZarvQtTreeCtrl& tree = workspace.Control();
  ASSERT_TRUE(testkit::pumpUntil([&] { return workspace.Logic().ProjectsNotLoadedFolder() != 0; }));
  const ZarvTreeItem folder = workspace.Logic().ProjectsNotLoadedFolder();
  EXPECT_EQ(tree.GetItemText(folder), "Projects Not Loaded");
  EXPECT_EQ(tree.GetParentItem(folder), tree.GetRootItem());
  const ZarvTreeItem oldBoard = tree.GetChildItem(folder);
  ASSERT_NE(oldBoard, 0u);
  EXPECT_EQ(tree.GetItemText(oldBoard), "OLDBOARD");
  EXPECT_TRUE(tree.GetItemState(oldBoard, plat::gui::TVIS_CUT)) << "greyed";
  QPlainTextEdit& output = *frame->ViewsOf<CZarvOutputView>().at(0)->Edit();
  EXPECT_TRUE(testkit::pumpUntil([&] {
    return plat::gui::fromQt(output.toPlainText()).find("1 of the workspace's 2 projects was not loaded.") !=
           std::string::npos;
  })) << plat::gui::fromQt(output.toPlainText());
  testkit::pumpUntil([] { return false; }, std::chrono::milliseconds(200));
  testkit::saveScreen(*frame, "Zarv10", "x11-projects-not-loaded");

  QPointer<QMenu> menu;
  auto removeEntry = [&]() -> std::vector<std::string> {
    if (!menu) return {};
    for (QAction* a : menu->actions())
      if (a->text() == "&Remove from Workspace") {
        const QPoint at = menu->mapToGlobal(menu->actionGeometry(a).center());
        return {"mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1"};
      }
    return {};
  };
  const QPoint on = OnScreen(workspace, oldBoard);
  std::vector<std::pair<std::string, bool>> states;
  const bool done = person->Run({
      {"a right-click on the project not loaded", {"mousemove", std::to_string(on.x()), std::to_string(on.y()), "click", "3"},
       [&] {
         auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
         if (!open || !open->isVisible()) return false;
         menu = open;
         states = States(*open);
         testkit::saveScreen(*open, "Zarv10", "x11-popup-project-not-loaded");
         return true;
       }},
      {"Remove from Workspace", {}, [&] { return workspace.Logic().ProjectsNotLoadedFolder() == 0; }, removeEntry},
  });
  ASSERT_TRUE(done) << person->failure;
  EXPECT_EQ(states, (std::vector<std::pair<std::string, bool>>{{"&Remove from Workspace", true}}));
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].first, "Remove \"OLDBOARD\" from this workspace? (Project will not be deleted from disk)");
  ui.shown.clear();
  // Saved, the workspace file names only the project that is loaded.
  ASSERT_TRUE(app.Commands().RunCommand(ID_ZARV_SAVE_WORKSPACE));
  CQuvProperty written;
  ASSERT_FALSE(written.FromXmlFile(root + "\\old.zvw", 0).IsError());

  CQuvProperty names;
  ASSERT_TRUE(written.GetProperty(g_cProjectNames, names));
  ASSERT_EQ(names.GetCount(), 1u);
  EXPECT_EQ(names.GetPropertyPointer(0u)->GetString(), "SAMPLE");
  for (const auto& box : ui.shown) ADD_FAILURE() << "box: " << box.first;
}

// Save Workspace of the untitled workspace, chosen with the keys from the File menu: its file
// dialog, in the Windows form, starts in the build tree with the name the program proposes. The
// person types the whole path of a file in a folder that takes no file: a box says the save failed, and the
// workspace stays untitled. The next Save Workspace asks again; a name without extension there
// is written, with .zvw, and is the workspace's.
TEST_F(X11SessionTest, AFailedSaveAsLeavesTheWorkspaceUntitledAndTheNextOneAsksAgain) {
  CZarvPrompts prompts;
  ASSERT_NO_FATAL_FAILURE(StartMainWindow(900, 640));
  ASSERT_EQ(frame->GetDocumentTitle(), "Untitled.zvw") << "a new workspace";
  // A folder no file can be made in, even by root.
  std::filesystem::create_directory_symlink("/proc", tmp / "WINCE" / "ReadOnly");
  ui.shown.clear();

  auto fileDialog = []() -> plat::gui::WindowsFileDialog* {
    QWidget* modal = QApplication::activeModalWidget();
    return modal && modal->isVisible() ? dynamic_cast<plat::gui::WindowsFileDialog*>(modal) : nullptr;
  };
  auto nameField = [&]() -> QLineEdit* {
    plat::gui::WindowsFileDialog* d = fileDialog();
    return d ? d->findChild<QLineEdit*>("fileName") : nullptr;
  };
  auto clickName = [&]() -> std::vector<std::string> {
    QLineEdit* field = nameField();
    if (!field) return {};
    const QPoint at = field->mapToGlobal(field->rect().center());
    return {"mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1"};
  };
  std::string folderShown, nameShown, lookInShown;
  auto saveAs = [&](const std::string& typed, std::function<bool()> after,
                    const std::string& screen) -> std::vector<PersonAtDisplay::Step> {
    return {
        {"File > Save Workspace", {"key", "alt+f", "v"},
         [&] {
           plat::gui::WindowsFileDialog* d = fileDialog();
           if (!d || !nameField()) return false;
           folderShown = d->folder();
           nameShown = plat::gui::fromQt(nameField()->text());
           lookInShown = plat::gui::fromQt(d->findChild<QComboBox*>("lookIn")->currentText());
           return true;
         }},
        {"a click into the file name", {}, [&] { return nameField() && nameField()->hasFocus(); }, clickName},
        {"the name selected", {"key", "ctrl+a"}, [&] { return nameField() && nameField()->hasSelectedText(); }},
        {"the name typed", {"type", typed},
         [&, typed, screen] {
           if (!nameField() || plat::gui::fromQt(nameField()->text()) != typed) return false;
           testkit::saveScreen(*fileDialog(), "Zarv10", screen);
           return true;
         }},
        {"Return", {"key", "Return"}, [&, after] { return !fileDialog() && after(); }},
    };
  };
  // The whole path in the drive-letter form the program shows everywhere.
  bool done = person->Run(saveAs(root + "\\ReadOnly\\Session.zvw", [&] { return !ui.shown.empty(); },
                                 "x11-save-as-dialog-whole-path"));
  ASSERT_TRUE(done) << person->failure;
  EXPECT_EQ(folderShown, root) << "the dialog starts in the build tree";
  EXPECT_EQ(lookInShown, root);
  EXPECT_EQ(nameShown, "My Workspace.zvw");
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].first.rfind("Failed to save ", 0), 0u) << ui.shown[0].first;
  EXPECT_NE(ui.shown[0].first.find("\"" + root + "\\ReadOnly\\Session.zvw\""), std::string::npos)
      << "the path as typed: " << ui.shown[0].first;
  ui.shown.clear();
  CQuvProperty properties;
  ASSERT_FALSE(CQuvObjectReference(CQuvProperty(g_cWorkspaceKey)).GetProperties(properties).IsError());
  EXPECT_EQ(properties.GetString(g_cPath), "") << "the name that failed is not the workspace's";
  EXPECT_EQ(frame->GetDocumentTitle(), "Untitled.zvw");

  // With no window manager the focus does not come back to the main window by itself.
  frame->activateWindow();
  ASSERT_TRUE(testkit::pumpUntil([&] { return frame->isActiveWindow(); }));
  done = person->Run(
      saveAs("Session", [&] { return frame->GetDocumentTitle() != "Untitled.zvw"; }, "x11-save-as-dialog"));
  ASSERT_TRUE(done) << person->failure;
  EXPECT_EQ(nameShown, "My Workspace.zvw") << "asked again";
  const CString saved = root + "\\Session.zvw";
  EXPECT_EQ(frame->GetDocumentTitle(), saved);
  ASSERT_FALSE(CQuvObjectReference(CQuvProperty(g_cWorkspaceKey)).GetProperties(properties).IsError());
  EXPECT_EQ(properties.GetString(g_cPath), saved);
  EXPECT_TRUE(std::filesystem::exists(tmp / "WINCE" / "Session.zvw"));
  for (const auto& box : ui.shown) ADD_FAILURE() << "box: " << box.first;
}

// Insert > Project into Workspace of a project whose batch file never ends: the load sits at
// "Load PROJECT.BAT started.", the toolbar's Stop Tool is there, and a click on it ends the load
// and says what it stopped.
TEST_F(X11SessionTest, StopToolClickedDuringAHangingProjectLoadEndsIt) {
  const std::filesystem::path hang = tmp / "WINCE" / "PUBLIC" / "HANG";
  std::filesystem::create_directories(hang);
  std::filesystem::copy_file(tmp / "WINCE" / "PUBLIC" / "SAMPLE" / "SAMPLE.zvp", hang / "HANG.zvp");
  std::ofstream(hang / "HANG.BAT") << "@echo off\r\n:loop\r\ngoto loop\r\n";
  ASSERT_NO_FATAL_FAILURE(StartMainWindow(900, 640));
  QWidget* stop = frame->findChild<QWidget*>(QString("button%1").arg(ID_ZARV_STOP_TOOL));
  ASSERT_NE(stop, nullptr);
  EXPECT_FALSE(stop->isEnabled()) << "no tool runs";
  dialogs.next([](plat::gui::Dialog& d) {
    d.type(1001, "HANG");
    d.click(IDOK);
  });
  ASSERT_TRUE(app.Commands().RunCommand(ID_ZARV_INSERT_PROJECT));
  QPlainTextEdit& output = *frame->ViewsOf<CZarvOutputView>().at(0)->Edit();
  auto shows = [&](const std::string& text) {
    return plat::gui::fromQt(output.toPlainText()).find(text) != std::string::npos;
  };
  ASSERT_TRUE(testkit::pumpUntil([&] { return shows("Load PROJECT.BAT started.") && stop->isEnabled(); },
                                 std::chrono::seconds(60)))
      << plat::gui::fromQt(output.toPlainText());
  // It hangs: still running a while later.
  testkit::pumpUntil([] { return false; }, std::chrono::milliseconds(500));
  ASSERT_EQ(app.Tools().RunningToolCount(), 1u);
  const QPoint on = stop->mapToGlobal(stop->rect().center());
  const bool done = person->Run({
      {"a click on Stop Tool", {"mousemove", std::to_string(on.x()), std::to_string(on.y()), "click", "1"},
       [&] { return app.Tools().RunningToolCount() == 0 && shows("Stopping Load project."); }},
  });
  ASSERT_TRUE(done) << person->failure << "\n" << plat::gui::fromQt(output.toPlainText());
  testkit::pumpUntil([] { return false; }, std::chrono::milliseconds(200));
  testkit::saveScreen(*frame, "Zarv10", "x11-stop-tool-during-project-load");
  EXPECT_TRUE(shows("Load project reported the following error: User abort.")) << plat::gui::fromQt(output.toPlainText());
  EXPECT_FALSE(shows("CMD.EXE")) << "a stop names no command line";
  EXPECT_TRUE(testkit::pumpUntil([&] { return !stop->isEnabled(); })) << "nothing left to stop";
  for (const auto& shown : ui.shown) ADD_FAILURE() << "a stop is no failure to box: " << shown.first;
}

// Tools > Load HTTP Gallery (Ctrl+H) of a gallery whose listed component answers 404: the
// person types the URL into the Remote Gallery dialog, whose local folder follows it with a
// folder of the gallery's own, and presses Return. The load fails saying why: the server's
// answer and the path, in the output and in a box the person closes.
TEST_F(X11SessionTest, AGalleryWhoseComponentAnswers404SaysWhy) {
  pwtest::HttpServer server;
  server.onBody("/gone", "<HTML><BODY><A HREF=\"/gone/missing.zvc\">missing.zvc</A><BR></BODY></HTML>\r\n");
  const std::filesystem::path cache = tmp / "cache";
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  ASSERT_NO_FATAL_FAILURE(StartMainWindow(900, 640));
  ui.shown.clear();
  // The dialog and the boxes on the screen, for the person.
  plat::gui::DialogDriver* driver = plat::gui::setDialogDriver(nullptr);
  QuvSetUserInterface(nullptr);
  auto box = []() -> QMessageBox* {
    auto* modal = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    return modal && modal->isVisible() ? modal : nullptr;
  };
  std::string boxText;
  auto gallery = []() -> QDialog* {
    QWidget* modal = QApplication::activeModalWidget();
    return modal && modal->isVisible() && modal->windowTitle() == "Remote Gallery" ? qobject_cast<QDialog*>(modal)
                                                                                   : nullptr;
  };
  auto field = [&](int id) -> QLineEdit* {
    QDialog* d = gallery();
    return d ? d->findChild<QLineEdit*>(QString("id%1").arg(id)) : nullptr;
  };
  const std::string url = server.url("/gone");
  std::string folderShown;
  QPlainTextEdit& output = *frame->ViewsOf<CZarvOutputView>().at(0)->Edit();
  auto shows = [&](const std::string& text) {
    return plat::gui::fromQt(output.toPlainText()).find(text) != std::string::npos;
  };
  const bool done = person->Run({
      {"Ctrl+H", {"key", "ctrl+h"}, [&] { return field(1017) && field(1018); }},
      {"a click into the URL", {}, [&] { return field(1017) && field(1017)->hasFocus(); },
       [&]() -> std::vector<std::string> {
         if (!field(1017)) return {};
         std::vector<std::string> click = PersonAtDisplay::MoveTo(field(1017)->mapToGlobal(field(1017)->rect().center()));
         click.insert(click.end(), {"click", "1"});
         return click;
       }},
      {"the URL selected", {"key", "ctrl+a"},
       [&] { return field(1017) && (field(1017)->text().isEmpty() || field(1017)->hasSelectedText()); }},
      {"the URL typed", {"type", url},
       [&] {
         if (!field(1017) || plat::gui::fromQt(field(1017)->text()) != url) return false;
         folderShown = plat::gui::fromQt(field(1018)->text());
         testkit::saveScreen(*gallery(), "Zarv10", "x11-remote-gallery-dialog");
         return true;
       }},
      {"Return", {"key", "Return"},
       [&] {
         if (gallery() || !box()) return false;
         boxText = plat::gui::fromQt(box()->text());
         testkit::saveScreen(*box(), "Zarv10", "x11-remote-gallery-404-box");
         return true;
       }},
      {"OK on the box", {"key", "Return"}, [&] { return !box() && app.Tools().RunningToolCount() == 0; }},
  });
  plat::gui::setDialogDriver(driver);
  QuvSetUserInterface(&ui);
  unsetenv("XDG_CACHE_HOME");
  ASSERT_TRUE(done) << person->failure << "\n" << plat::gui::fromQt(output.toPlainText());
  testkit::pumpUntil([] { return false; }, std::chrono::milliseconds(200));
  testkit::saveScreen(*frame, "Zarv10", "x11-remote-gallery-404");
  const CString folder = plat::fs::toWindows((cache / "zarv10" / "galleries").string());
  EXPECT_EQ(folderShown.rfind(folder + "\\", 0), 0u) << "a folder of the gallery's own: " << folderShown;
  EXPECT_TRUE(shows("Can not get the remote gallery. The error was: The server answered 404 for /gone/missing.zvc."))
      << plat::gui::fromQt(output.toPlainText());
  EXPECT_EQ(boxText,
            "Load HTTP gallery reported the following error: Can not get the remote gallery. The error was: The server "
            "answered 404 for /gone/missing.zvc.");
  for (const auto& shown : ui.shown) ADD_FAILURE() << "box: " << shown.first;
}

// Two displays of one user: a start on the second display that names a workspace does not hand it
// to the workbench running on the first (which would open it with its own drive mapping), it runs
// its own window on its own display. A start on the first display still hands its workspace over.
TEST_F(X11SessionTest, AStartOnAnotherDisplayRunsItsOwnWindowThere) {
  testkit::PrivateDisplay other(800, 600);
  PWTEST_REQUIRE(other.running(), other.why());
  testkit::PrivateDisplay& display = testkit::privateDisplay();
  const std::filesystem::path runtime = tmp / "runtime";
  std::filesystem::create_directory(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  plat::gui::Profile("Vantorine", "ZW for CE").writeInt("Start Up", "Show ETK Load Options Dialog", 0);
  const std::filesystem::path workspace = tmp / "WINCE" / "Other.zvw";
  std::ofstream(workspace) << "<PropertyList>\n <PropertyList Name = \"Project Names\">\n </>\n</>\n";
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, workspace.c_str(), IN_OPEN), 0);
  auto opened = [watch] {
    alignas(inotify_event) char events[4096];
    return ::read(watch, events, sizeof events) > 0;
  };
  pwtest::Process::Options options;
  options.env = {{"QT_QPA_PLATFORM", "xcb"},
                 {"DISPLAY", display.name()},
                 {"XDG_RUNTIME_DIR", runtime.string()},
                 {"PW_REGISTRY_USER", (tmp / "user.ini").string()},
                 {"PW_DRIVES", "W=" + tmp.path().string()},
                 {"_WINCEROOT", "W:\\WINCE"}};
  const std::string program = (pwtest::binDir() / "Zarv10").string();
  auto windowOn = [](const testkit::PrivateDisplay& d) { return d.xdotool({"search", "--name", "Zarv Workbench"}); };
  pwtest::Process first({program}, options);
  ASSERT_TRUE(pwtest::waitUntil(
      [&] {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(runtime / "zarv10", error))
          if (entry.path().filename().string().rfind("instance", 0) == 0) return true;
        return false;
      },
      std::chrono::seconds(60)))
      << first.output();
  ASSERT_TRUE(pwtest::waitUntil([&] { return windowOn(display); }, std::chrono::seconds(30))) << first.output();
  EXPECT_FALSE(windowOn(other)) << "nothing on the second display yet";

  // On the second display, with another drive mapping.
  pwtest::Process::Options elsewhere = options;
  elsewhere.env["DISPLAY"] = other.name();
  elsewhere.env["PW_DRIVES"] = "W=" + (tmp / "nonexistent").string();
  pwtest::Process second({program, "W:\\WINCE\\Other.zvw"}, elsewhere);
  EXPECT_TRUE(pwtest::waitUntil([&] { return windowOn(other); }, std::chrono::seconds(30)))
      << "its own window on its own display; " << second.output();
  EXPECT_TRUE(second.running()) << second.output();
  EXPECT_FALSE(opened()) << "the first did not open the workspace";
  second.signal(SIGKILL);
  second.wait();

  // On the first display with its mapping: handed over, and the first opens it.
  pwtest::Process third({program, "W:\\WINCE\\Other.zvw"}, options);
  EXPECT_EQ(third.wait(std::chrono::seconds(30)), 0) << third.output();
  EXPECT_TRUE(pwtest::waitUntil(opened, std::chrono::seconds(60))) << first.output();
  EXPECT_TRUE(first.running());
  ::close(watch);
  first.signal(SIGKILL);
  first.wait();
}

}  // namespace
