// Command routing and update handlers, the recent-file list and the profile; widgets offscreen
// for the actions, menus, keys and the tool bar's timer.
#include <gtest/gtest.h>

#include <optional>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QTest>
#include <QToolBar>

#include "plat/gui/commands.h"
#include "plat/gui/draw.h"
#include "plat/gui/profile.h"
#include "plat/gui/testing.h"
#include "plat/gui/text.h"
#include "pwtest/support.h"

namespace {

using namespace plat::gui;
using Strings = std::vector<std::string>;

// Five targets in the order the frames route them.
struct Route {
  CommandTarget view, doc, child, app, main;
  Strings ran;
  // The lambda captures this and returns pointers into the object, so a Route must not be copied
  // or moved.
  CommandRouter router{[this] { return std::vector<CommandTarget*>{&view, &doc, &child, &app, &main}; }};
  CommandTarget* byName(char c) {
    switch (c) {
      case 'v': return &view;
      case 'd': return &doc;
      case 'c': return &child;
      case 'a': return &app;
      default: return &main;
    }
  }
};

// Each case registers command 7 on the listed targets. With "dm" both doc and main have a handler,
// yet just "d" is recorded; with "" nothing runs and execute returns false.
TEST(CommandRouter, TheFirstTargetOnTheRouteWithAHandlerRunsIt) {
  struct Case {
    const char* handlers;  // targets with a command handler: v d c a m
    const char* runs;
  } cases[] = {{"vdcam", "v"}, {"dcam", "d"}, {"cam", "c"}, {"am", "a"}, {"m", "m"}, {"dm", "d"}, {"", ""}};
  for (const Case& c : cases) {
    Route r;
    for (const char* h = c.handlers; *h; ++h) {
      // The name is copied into the handler, because h moves on before the handler runs.
      const std::string name(1, *h);
      r.byName(*h)->onCommand(7, [&r, name] { r.ran.push_back(name); });
    }
    EXPECT_EQ(r.router.execute(7), *c.handlers != 0) << c.handlers;
    EXPECT_EQ(r.ran, (*c.runs ? Strings{c.runs} : Strings{})) << c.handlers;
  }
}

// The doc's update handler follows the enable flag, while main's would always enable. Were main
// asked as well, the first query could not come out disabled.
TEST(CommandRouter, TheFirstUpdateHandlerDecidesAndADisabledCommandIsRefused) {
  Route r;
  bool enable = false;
  r.app.onCommand(7, [&] { r.ran.push_back("app"); });
  // The document's update handler decides, though the view comes first: it has no update handler.
  r.doc.onUpdate(7, [&](CmdUI& ui) {
    r.ran.push_back("update");
    ui.enable(enable);
  });
  r.main.onUpdate(7, [&](CmdUI& ui) { ui.enable(true); });
  EXPECT_FALSE(r.router.query(7).enabled());
  EXPECT_FALSE(r.router.execute(7));
  enable = true;
  EXPECT_TRUE(r.router.execute(7));
  // Every execution ran the update first; only the enabled one reached the handler.
  EXPECT_EQ(r.ran, (Strings{"update", "update", "update", "app"}));

  // Without any update handler: enabled exactly when some target handles the command.
  EXPECT_TRUE(r.router.query(7 + 0).enabled());
  // Command 8 has a handler but no update handler, so it is enabled. Command 9 has neither, so it
  // is disabled and execute refuses it.
  r.child.onCommand(8, [] {});
  EXPECT_TRUE(r.router.query(8).enabled());
  EXPECT_FALSE(r.router.query(9).enabled());
  EXPECT_FALSE(r.router.execute(9));
}

TEST(CommandRouter, RangesServeEveryIdInThemAndUpdatesKnowTheyAreUpdates) {
  Route r;
  std::vector<CommandId> got;
  bool sawUpdating = false;
  // Both ends of the range belong to it: 100 and 104 run, 105 finds no handler. 102 lies inside
  // but its update disables it, so it never reaches got.
  r.app.onCommandRange(100, 104, [&](CommandId id) { got.push_back(id); });
  r.app.onUpdateRange(100, 104, [&](CmdUI& ui) {
    // Recorded inside the handler, because the flag is expected to be false again once the query
    // has returned.
    sawUpdating = inUpdateHandler();
    ui.enable(ui.id() != 102);
    ui.setCheck(ui.id() == 101);
  });
  EXPECT_TRUE(r.router.execute(100));
  EXPECT_FALSE(r.router.execute(102));
  EXPECT_TRUE(r.router.execute(104));
  EXPECT_FALSE(r.router.execute(105));
  EXPECT_EQ(got, (std::vector<CommandId>{100, 104}));
  EXPECT_EQ(r.router.query(101).checked(), 1);
  EXPECT_TRUE(sawUpdating);
  EXPECT_FALSE(inUpdateHandler());
}

// Whole trailing names are kept while they fit. At 30, "C:\...\Deep\Folder\space.zvw" takes 28
// characters and adding "\Projects" would make 37. At 20, the name alone gives 16 and "\Folder"
// would make 23. At 12, not even root and name fit, so the bare file name is cut to its first 12
// characters.
TEST(AbbreviatePath, KeepsTheRootAndTheTrailingNamesThatFit) {
  struct Case {
    const char* path;
    int length;
    const char* shown;
  } cases[] = {
      {"C:\\short.zvw", 30, "C:\\short.zvw"},
      {"C:\\Work\\Projects\\Deep\\Folder\\space.zvw", 30, "C:\\...\\Deep\\Folder\\space.zvw"},
      {"C:\\Work\\Projects\\Deep\\Folder\\space.zvw", 20, "C:\\...\\space.zvw"},
      {"C:\\Work\\Projects\\a-very-long-file-name.zvw", 12, "a-very-long-"},
  };
  for (const Case& c : cases) EXPECT_EQ(abbreviatePath(c.path, c.length), c.shown) << c.path;
}

TEST(RecentFileList, KeepsTheNewestFirstWithoutDuplicatesAndNamesThemForMenus) {
  // The list holds three entries. After the third add it is ONE, two; R&D and four go in front,
  // which pushes two.sql out at the end.
  RecentFileList list("Recent File List", "File%d", 3, 30);
  list.add("C:\\a\\one.sql");
  list.add("C:\\a\\two.sql");
  list.add("C:\\A\\ONE.SQL");  // the same file: it moves to the front in its new spelling
  list.add("C:\\a\\R&D.sql");
  list.add("C:\\a\\four.sql");
  EXPECT_EQ(list.entries(), (Strings{"C:\\a\\four.sql", "C:\\a\\R&D.sql", "C:\\A\\ONE.SQL"}));
  EXPECT_EQ(list.menuText(1, "C:\\a"), "&2 R&&D.sql");      // relative to the current folder, & doubled
  EXPECT_EQ(list.menuText(0, "C:\\other"), "&1 C:\\a\\four.sql");
  // Indexes count from 0 but the entry names from 1, so index 2 is File3.
  EXPECT_EQ(list.entryName(2), "File3");
  // The last argument starts the numbering at 8. After the three adds the order is f2, f1, f0, so
  // index 1 is f1 and its digit is (8 + 1 + 1) mod 10 = 0.
  RecentFileList numbered("x", "File%d", 12, 30, 8);
  for (int i = 0; i < 3; ++i) numbered.add("f" + std::to_string(i));
  EXPECT_EQ(numbered.menuText(1, ""), "&0 f1");  // (start + index + 1) mod 10
}

TEST(Profile, KeepsSettingsUnderTheApplicationsKeyOfTheUserRoot) {
  pwtest::TempDir dir("profile");
  // Set before the first Profile is made, so that the settings land in the temporary directory and
  // not in the user's own.
  setenv("PW_REGISTRY_USER", (dir / "user.ini").c_str(), 1);
  Profile profile("Vantorine", "ZW for CE");
  EXPECT_EQ(profile.key(), "Software\\Vantorine\\ZW for CE");
  EXPECT_EQ(profile.getInt("Start Up", "Perform Minimum ETK Load", 1), 1);
  EXPECT_TRUE(profile.writeInt("Start Up", "Perform Minimum ETK Load", 0));
  EXPECT_TRUE(profile.writeString("Views", "Tree View Font", "<text>"));
  // A text that is a number only in part must give the caller's default when read as an integer: 5
  // below, not 12.
  EXPECT_TRUE(profile.writeString("Views", "Not a number", "12x"));
  // The length is given because the data begins with a zero byte, at which a plain C string would
  // end.
  EXPECT_TRUE(profile.writeBinary("Control Bars", "State", std::string("\0\1\2", 3)));
  Profile again("Vantorine", "ZW for CE");
  EXPECT_EQ(again.getInt("Start Up", "Perform Minimum ETK Load", 1), 0);
  EXPECT_EQ(again.getString("Views", "Tree View Font"), "<text>");
  EXPECT_EQ(again.getInt("Views", "Not a number", 5), 5);
  EXPECT_EQ(again.getBinary("Control Bars", "State"), std::string("\0\1\2", 3));

  RecentFileList list("Recent Workspace List", "File%d", 5);
  list.add("C:\\w1.zvw");
  list.add("C:\\w2.zvw");
  // Written through one Profile and read through the other, which shows that both work on the same
  // stored settings.
  list.write(again);
  RecentFileList read("Recent Workspace List", "File%d", 5);
  read.read(profile);
  EXPECT_EQ(read.entries(), list.entries());
  EXPECT_EQ(profile.getString("Recent Workspace List", "File1"), "C:\\w2.zvw");
  unsetenv("PW_REGISTRY_USER");
}

class CommandWidgets : public ::testing::Test {
 protected:
  // Qt needs the application object before any widget, and the test bodies create their windows
  // right after this.
  void SetUp() override { testkit::ensureApp(); }
};

TEST_F(CommandWidgets, MenusUpdateAsTheyOpenAndKeysGoThroughTheRouter) {
  QMainWindow window;
  CommandTarget target;
  CommandRouter router([&] { return std::vector<CommandTarget*>{&target}; });
  Commands commands(&window, router);
  bool canCopy = false;
  int copies = 0;
  target.onCommand(57634, [&] { ++copies; });
  target.onUpdate(57634, [&](CmdUI& ui) { ui.enable(canCopy); });
  // The part before the newline is the prompt, the part after it the tool tip.
  commands.setPrompt(57634, "Copies the selection\nCopy");
  QMenu* edit = commands.buildMenu(MenuItem::menu("&Edit", {{57634, "&Copy\tCtrl+C"}, MenuItem::separator(), {57635, "Cu&t"}}), &window);
  commands.addAccelerators({{QKeySequence(Qt::CTRL | Qt::Key_C), 57634}});
  window.show();
  window.activateWindow();
  // Qt matches shortcuts against the active window, so the keys below would be lost without this
  // wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QAction* copy = commands.action(57634);
  EXPECT_EQ(copy->text(), "&Copy\tCtrl+C");
  EXPECT_EQ(copy->toolTip(), "Copy");
  EXPECT_EQ(commands.prompt(57634), "Copies the selection");
  // Emitting the signal by hand runs the menu's updates without opening it.
  emit edit->aboutToShow();
  EXPECT_FALSE(copy->isEnabled());
  EXPECT_FALSE(commands.action(57635)->isEnabled());  // no handler anywhere
  // The key asks the router, not the action's state of the last update.
  QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(copies, 0);
  // The action is still disabled from the menu's last update, yet the next key press works,
  // because the router runs the update handler afresh.
  canCopy = true;
  QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(copies, 1);
  emit edit->aboutToShow();
  EXPECT_TRUE(copy->isEnabled());
  // QAction::trigger does nothing on a disabled action, so the menu update above has to come
  // first.
  copy->trigger();
  EXPECT_EQ(copies, 2);
}

// One command in a main menu and a pop-up: each menu, as it opens, shows its own text for the one
// action, whichever menu was built first or opened last; an update handler's text still wins.
TEST_F(CommandWidgets, EachMenuShowsItsOwnTextForTheOneCommand) {
  QMainWindow window;
  CommandTarget target;
  CommandRouter router([&] { return std::vector<CommandTarget*>{&target}; });
  Commands commands(&window, router);
  target.onCommand(33707, [] {});
  // While this is empty the update handler sets no text, and each menu's own text has to show.
  std::optional<std::string> renamed;
  target.onUpdate(33150, [&](CmdUI& ui) {
    if (renamed) ui.setText(*renamed);
  });
  target.onCommand(33150, [] {});
  QMenu* insert = commands.buildMenu(
      MenuItem::menu("&Insert", {{33707, "CE &Module..."}, {33150, "&Project into Workspace..."}}), &window);
  QMenu* popup = commands.buildMenu(
      MenuItem::menu("", {{33707, "Insert CE &Module..."}, {33150, "&Insert Project Into Workspace..."}}), &window);
  window.resize(300, 200);
  window.show();
  auto shown = [&](QMenu* menu) {
    // popup returns at once, unlike exec, so the texts can be read while the menu is open.
    menu->popup(window.mapToGlobal(QPoint(10, 10)));
    Strings texts;
    for (QAction* a : menu->actions()) texts.push_back(fromQt(a->text()));
    menu->hide();
    return texts;
  };
  // The second round opens the pop-up after the main menu has put its own texts on the shared
  // actions, so the pop-up has to bring its texts back.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(shown(popup), (Strings{"Insert CE &Module...", "&Insert Project Into Workspace..."}));
    EXPECT_EQ(shown(insert), (Strings{"CE &Module...", "&Project into Workspace..."}));
  }
  EXPECT_EQ(popup->actions().at(0), insert->actions().at(0)) << "one action for the command";
  renamed = "Project (&renamed)";
  EXPECT_EQ(shown(popup).at(1), "Project (&renamed)");
}

TEST_F(CommandWidgets, ToolBarButtonsFollowTheIdleUpdates) {
  QMainWindow window;
  CommandTarget target;
  CommandRouter router([&] { return std::vector<CommandTarget*>{&target}; });
  Commands commands(&window, router);
  bool running = false;
  target.onCommand(33330, [] {});
  target.onUpdate(33330, [&](CmdUI& ui) { ui.enable(running); });
  ImageList images(16, 15);
  // One solid image of 16 by 15, that is 240 pixels, for the button below to use as image 0.
  images.add(16, 15, std::vector<Colorref>(16 * 15, rgb(200, 0, 0)), {});
  QToolBar* bar = commands.buildToolBar({{0, -1}, {33330, 0}}, images, &window);
  window.addToolBar(bar);
  window.show();
  commands.startIdleUpdates(5);
  // The updates come from a timer, so the event loop has to run before the action changes. A
  // QAction starts out enabled, so seeing it disabled proves that an update ran.
  EXPECT_TRUE(testkit::pumpUntil([&] { return !commands.action(33330)->isEnabled(); }));
  // Nothing but the flag changes here; the next idle update has to pick it up without a menu
  // opening or a command running.
  running = true;
  EXPECT_TRUE(testkit::pumpUntil([&] { return commands.action(33330)->isEnabled(); }));
  // The button's object name is "button" followed by the command id, which lets a test find it by
  // name.
  EXPECT_NE(bar->findChild<QWidget*>("button33330"), nullptr);
  // The update handler reads running by reference, and that variable is destroyed before commands
  // is, so the updates stop first.
  commands.stopIdleUpdates();
}

}  // namespace
