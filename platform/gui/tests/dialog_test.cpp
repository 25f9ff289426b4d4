// Dialogs from templates: the box rules and data exchange without a display, the same dialog with
// real widgets offscreen, and the handlers that only the user's actions reach.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "plat/gui/app.h"
#include "plat/gui/dialog.h"
#include "plat/gui/fakes.h"
#include "plat/gui/testing.h"
#include "plat/gui/text.h"
#include "plat/gui/win.h"

namespace {

using namespace plat::gui;
using namespace plat::gui::win;
using Strings = std::vector<std::string>;

TEST(BoxRules, PrefixAndExactSearchIgnoreCaseAndWrapFromTheStartGiven) {
  const Strings items{"FILES", "MODULES", "modem", "NK"};
  EXPECT_EQ(findStringPrefix(items, "modules"), 1);
  EXPECT_EQ(findStringPrefix(items, "mod"), 1);
  EXPECT_EQ(findStringPrefix(items, "mod", 1), 2);  // after entry 1
  EXPECT_EQ(findStringPrefix(items, "mod", 2), 1);  // wraps
  EXPECT_EQ(findStringPrefix(items, ""), 0);        // every entry begins with nothing
  EXPECT_EQ(findStringPrefix(items, "X"), -1);
  EXPECT_EQ(findStringPrefix({}, "a"), -1);
  EXPECT_EQ(findStringExact(items, "MODEM"), 2);
  EXPECT_EQ(findStringExact(items, "mod"), -1);
}

TEST(BoxRules, ASortedBoxInsertsInOrderIgnoringCaseAfterEqualEntries) {
  struct Case {
    Strings items;
    std::string text;
    int index;
  } cases[] = {
      {{}, "a", 0},
      {{"b", "d"}, "C", 1},
      {{"b", "d"}, "a", 0},
      {{"b", "d"}, "z", 2},
      {{"B", "d"}, "b", 1},  // equal ignoring case: after the existing one
  };
  for (const Case& c : cases) EXPECT_EQ(sortedInsertIndex(c.items, c.text), c.index) << c.text;
}

// A small dialog with one of each control.
const DialogTemplate kSample{"Sample",
                             200,
                             120,
                             {
                                 {-1, ControlKind::Static, "&Name:", 5, 7, 40, 8},
                                 {1001, ControlKind::Edit, "", 50, 5, 100, 12, kAutoHScroll},
                                 {-1, ControlKind::Static, "Section:", 5, 24, 40, 8},
                                 {1003, ControlKind::ComboBox, "", 50, 22, 100, 60, kDropDownList | kSorted, {"MODULES", "FILES"}},
                                 {-1, ControlKind::Static, "Memory:", 5, 41, 40, 8},
                                 {1006, ControlKind::ComboBox, "", 50, 39, 100, 60, kSorted, {"NK"}},
                                 {1004, ControlKind::CheckBox, "System", 5, 58, 60, 10},
                                 {1010, ControlKind::RadioButton, "One", 5, 72, 40, 10, kGroup | kTabStop},
                                 {1011, ControlKind::RadioButton, "Two", 50, 72, 40, 10},
                                 {1020, ControlKind::Edit, "", 100, 58, 50, 12},
                                 {1030, ControlKind::Static, "note", 100, 72, 90, 8},
                                 {IDOK, ControlKind::PushButton, "OK", 90, 98, 50, 14, kDefault},
                                 {IDCANCEL, ControlKind::PushButton, "Cancel", 145, 98, 50, 14},
                             }};

class SampleDialog : public Dialog {
 public:
  SampleDialog() : Dialog(kSample) {
    onSelChange(1003, [this] { ++sectionChanges; });
    onEditChange(1001, [this] { ++nameEdits; });
    onClicked(1004, [this] { ++systemClicks; });
  }
  std::string name, section, memory;
  int system = 0, radio = -1, number = 0;
  int sectionChanges = 0, nameEdits = 0, systemClicks = 0;
  std::function<void(SampleDialog&)> init;

 protected:
  bool onInitDialog() override {
    bool focus = Dialog::onInitDialog();
    if (init) init(*this);
    return focus;
  }
  void doDataExchange(DataExchange& dx) override {
    dx.text(1001, name);
    dx.cbString(1003, section);
    dx.cbString(1006, memory);
    dx.check(1004, system);
    dx.radio(1010, radio);
    dx.text(1020, number);
  }
};

// Runs the sample dialog either without a display (scripted) or with widgets offscreen, with the
// same script, so that both kinds of controls keep the same rules.
class DialogModes : public ::testing::TestWithParam<bool> {
 protected:
  bool widgets() const { return GetParam(); }
  int run(SampleDialog& dialog, std::function<void(Dialog&)> script) {
    if (!widgets()) {
      ScriptedDialogs driver;
      driver.next(std::move(script));
      return dialog.doModal();
    }
    testkit::ensureApp();
    testkit::whenModal([&dialog, script](QWidget&) {
      script(dialog);
      // As the scripted driver does: a dialog the script leaves open ends cancelled.
      if (!dialog.ended()) dialog.endDialog(IDCANCEL);
    });
    return dialog.doModal();
  }
};

TEST_P(DialogModes, DataExchangeKeepsTheComboRules) {
  SampleDialog d;
  d.name = "nk.exe";
  d.section = "modules";  // selects the entry that begins with it: "MODULES"
  d.memory = "RAM";       // not an entry of the editable combo: shown as typed
  d.system = 1;
  d.radio = 1;
  d.number = 42;
  Strings seen;
  const int result = run(d, [&](Dialog& dialog) {
    Controls& c = dialog.controls();
    seen = {c.text(1001), c.text(1003), std::to_string(c.curSel(1003)), c.text(1006), std::to_string(c.check(1004)),
            std::to_string(c.check(1010)), std::to_string(c.check(1011)), c.text(1020), c.itemText(1003, 0)};
    // A drop-down list ignores a text that is no entry and keeps its selection.
    std::string unknown = "DATA";
    DataExchange load(dialog, false);
    load.cbString(1003, unknown);
    seen.push_back(c.text(1003));
    dialog.click(IDOK);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(seen, (Strings{"nk.exe", "MODULES", "1", "RAM", "1", "0", "1", "42", "FILES", "MODULES"}));
  // Saved back: the drop-down list gives its entry in the entry's case.
  EXPECT_EQ(d.section, "MODULES");
  EXPECT_EQ(d.memory, "RAM");
  EXPECT_EQ(d.radio, 1);
}

TEST_P(DialogModes, AnEmptyValueSelectsNoEntry) {
  SampleDialog d;
  d.section = "FILES";
  Strings seen;
  run(d, [&](Dialog& dialog) {
    std::string empty;
    DataExchange load(dialog, false);
    load.cbString(1003, empty);
    load.cbString(1006, empty);
    seen = {std::to_string(dialog.controls().curSel(1003)), dialog.controls().text(1006)};
  });
  EXPECT_EQ(seen, (Strings{"-1", ""}));
}

TEST_P(DialogModes, HandlersRunForTheUsersActionsOnly) {
  SampleDialog d;
  d.init = [](SampleDialog& self) {
    // What the program sets fires nothing.
    self.controls().setText(1001, "set by the program");
    self.controls().setCurSel(1003, 0);
    self.controls().setCheck(1004, 1);
  };
  const int result = run(d, [&](Dialog& dialog) {
    EXPECT_EQ(d.nameEdits + d.sectionChanges + d.systemClicks, 0);
    dialog.type(1001, "typed");
    dialog.choose(1003, 1);
    dialog.click(1004);
    dialog.click(1011);
    dialog.controls().enable(1004, false);
    dialog.click(1004);  // disabled: nothing happens
    dialog.pressEscape();
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(d.nameEdits, 1);
  EXPECT_EQ(d.sectionChanges, 1);
  EXPECT_EQ(d.systemClicks, 1);
  // Cancel takes nothing back from the controls.
  EXPECT_EQ(d.name, "");
  EXPECT_EQ(d.system, 0);
}

TEST_P(DialogModes, AFailedCheckWarnsFocusesTheControlAndKeepsTheDialogOpen) {
  ScriptedPrompts prompts;
  SeamScope scope(prompts);
  SampleDialog d;
  int focusAfterFailure = 0;
  bool endedAfterFailure = true;
  const int result = run(d, [&](Dialog& dialog) {
    dialog.type(1020, "4x");
    dialog.click(IDOK);
    endedAfterFailure = dialog.ended();
    focusAfterFailure = dialog.controls().focus();
    dialog.type(1020, " 17 ");
    dialog.click(IDOK);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_FALSE(endedAfterFailure);
  EXPECT_EQ(focusAfterFailure, 1020);
  EXPECT_EQ(prompts.texts(), Strings{"Please enter an integer."});
  EXPECT_EQ(prompts.boxes().at(0).style, MB_ICONEXCLAMATION);
  EXPECT_EQ(d.number, 17);
}

TEST_P(DialogModes, TabStopsFollowTheTemplateAndSkipDisabledControls) {
  SampleDialog d;
  Strings order;
  run(d, [&](Dialog& dialog) {
    Controls& c = dialog.controls();
    c.enable(1006, false);
    int id = nextTabItem(c, 0);
    for (int k = 0; k < 8; ++k) {
      order.push_back(std::to_string(id));
      id = nextTabItem(c, id);
    }
    EXPECT_EQ(nextTabItem(c, 1001, /*previous=*/true), IDCANCEL);
  });
  // The radio group has one stop (its first button); statics have none.
  EXPECT_EQ(order, (Strings{"1001", "1003", "1004", "1010", "1020", "1", "2", "1001"}));
}

INSTANTIATE_TEST_SUITE_P(Controls, DialogModes, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Widgets" : "InMemory"; });

// The IDOK button of a dialog whose own handler takes it over, as a message map entry does.
class YesAllDialog : public Dialog {
 public:
  YesAllDialog() : Dialog(kSample) {
    onClicked(IDOK, [this] {
      answer = 3;
      endDialog(IDOK);
    });
  }
  int answer = 0;
};

TEST(DialogHandlers, AHandlerOfIdOkReplacesTheStandardOk) {
  ScriptedDialogs driver;
  driver.next([](Dialog& d) { d.click(IDOK); });
  YesAllDialog d;
  d.setWindowText("Caption");
  EXPECT_EQ(d.doModal(), IDOK);
  EXPECT_EQ(d.answer, 3);
  EXPECT_EQ(driver.captions(), Strings{"Caption"});
  // Without a script the dialog ends cancelled; without a driver and a display it cannot run.
  EXPECT_EQ(d.doModal(), IDCANCEL);
}

TEST(DialogWithoutDisplay, CannotRunWithoutADriver) {
  if (hasUi()) GTEST_SKIP() << "needs a process without a GUI (ctest runs each test in a process of its own)";
  SampleDialog d;
  EXPECT_EQ(d.doModal(), -1);
}

TEST(DialogWidgets, AreLaidOutInDialogUnitsAndNamedByTheirIds) {
  testkit::ensureApp();
  SampleDialog d;
  d.section = "FILES";
  QSize size;
  QRect nameGeometry;
  QString title;
  bool hasBuddy = false;
  testkit::whenModal([&](QWidget& window) {
    testkit::saveScreen(window, "platgui", "sample-dialog");
    size = window.size();
    title = window.windowTitle();
    nameGeometry = window.findChild<QLineEdit*>("id1001")->geometry();
    for (auto* label : window.findChildren<QLabel*>())
      if (label->text() == "&Name:") hasBuddy = label->buddy() == window.findChild<QLineEdit*>("id1001");
    // Real typing reaches the handler; Return presses the default button.
    QTest::keyClicks(window.findChild<QLineEdit*>("id1001"), "abc");
    QTest::keyClick(window.findChild<QLineEdit*>("id1001"), Qt::Key_Return);
  });
  EXPECT_EQ(d.doModal(), IDOK);
  const DialogUnits du = DialogUnits::standard();
  EXPECT_EQ(size, QSize(du.x(200), du.y(120)));
  EXPECT_EQ(nameGeometry, QRect(du.x(50), du.y(5), du.x(100), du.y(12)));
  EXPECT_EQ(title, "Sample");
  EXPECT_TRUE(hasBuddy);
  EXPECT_EQ(d.nameEdits, 3);
  EXPECT_EQ(d.name, "abc");
  EXPECT_EQ(d.section, "FILES");
}

TEST(DialogWidgets, AToolThreadsDialogRunsOnTheGuiThread) {
  testkit::ensureApp();
  SampleDialog d;
  bool onGuiThread = false;
  testkit::whenModal([&](QWidget& window) {
    onGuiThread = isUiThread();
    testkit::click(window, "id2");
  });
  std::atomic<int> result{-2};
  std::thread tool([&] { result = d.doModal(); });
  EXPECT_TRUE(testkit::pumpUntil([&] { return result != -2; }));
  tool.join();
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(onGuiThread);
}

// The lines of a text shown with kPathWrap, one character a unit wide.
Strings PathLines(const std::string& text, int width) {
  const QString q = toQt(text);
  Strings lines;
  int from = 0;
  for (int at : pathWrapBreaks(q, width, [](const QString& piece) { return static_cast<int>(piece.size()); })) {
    lines.push_back(fromQt(q.mid(from, at - from)));
    from = at;
  }
  lines.push_back(fromQt(q.mid(from)));
  return lines;
}

TEST(PathWrap, BreaksAfterSeparatorsAndBlanksOnlyAndInsideANameOnlyWhenItIsLongerThanALine) {
  struct Case {
    const char* text;
    int width;
    Strings lines;
  } cases[] = {
      // Never "W:" alone, "product-" / "line" or "CESYSGEN.BA" / "T".
      {"W:\\WINCE\\PUBLIC\\product-line\\OAK\\MISC\\CESYSGEN.BAT", 20,
       {"W:\\WINCE\\PUBLIC\\", "product-line\\OAK\\", "MISC\\CESYSGEN.BAT"}},
      {"/home/user/a b/c.txt", 12, {"/home/user/", "a b/c.txt"}},
      {"Save the file now", 9, {"Save the ", "file now"}},
      // A name wider than a line, cut where each line is full.
      {"KIOSK_TOUCHSCREEN_WITH", 10, {"KIOSK_TOUC", "HSCREEN_WI", "TH"}},
      {"W:\\KIOSK_TOUCHSCREEN\\x", 10, {"W:\\", "KIOSK_TOUC", "HSCREEN\\x"}},
      // The text's own line ends stay; every line is laid out on its own.
      {"ab\ncd ef gh", 6, {"ab\ncd ef ", "gh"}},
      {"fits whole", 10, {"fits whole"}},
      {"", 5, {""}},
      {"abc", 0, {"a", "b", "c"}},
  };
  for (const Case& c : cases) EXPECT_EQ(PathLines(c.text, c.width), c.lines) << c.text << " in " << c.width;
}

// A dialog with the two kinds of controls of paths, and a static that grows to its text with a
// button below it and one beside it.
class PathsDialog : public Dialog {
 public:
  PathsDialog()
      : Dialog({"Paths",
                200,
                80,
                {
                    {10, ControlKind::Static, "", 5, 5, 120, 8, kPathWrap | kNoPrefix},
                    {11, ControlKind::Edit, "", 5, 20, 120, 30, kMultiLine | kReadOnly | kVScroll | kPathWrap},
                    {-1, ControlKind::Static, "Below", 60, 62, 40, 8},
                    {IDOK, ControlKind::PushButton, "OK", 5, 60, 50, 14, kDefault},
                    {IDCANCEL, ControlKind::PushButton, "Cancel", 140, 5, 50, 14},
                }}) {}
  std::string path;

 protected:
  bool onInitDialog() override {
    const bool focus = Dialog::onInitDialog();
    controls().setText(10, path);
    controls().setText(11, path);
    growToText(10);
    return focus;
  }
};

TEST(DialogWidgets, PathsBreakAfterTheirSeparatorsReadBackWholeAndAStaticGrowsToThem) {
  testkit::ensureApp();
  PathsDialog d;
  d.path = "W:\\WINCE\\PUBLIC\\product-line\\OAK\\FILES\\INTERMEDIATE\\RETAIL\\X86\\CESYSGEN.BAT";
  std::string staticText, editText, copied;
  QStringList staticLines, editLines;
  QRect staticGeometry, editGeometry, okGeometry, cancelGeometry, belowGeometry;
  QSize size;
  testkit::whenModal([&](QWidget& window) {
    testkit::saveScreen(window, "platgui", "path-wrap");
    auto* label = window.findChild<QLabel*>("id10");
    auto* edit = window.findChild<QPlainTextEdit*>("id11");
    staticText = d.controls().text(10);
    editText = d.controls().text(11);
    staticLines = label->text().split(u'\n');
    editLines = edit->toPlainText().split(u'\n');
    edit->selectAll();
    edit->copy();
    copied = fromQt(QApplication::clipboard()->text());
    staticGeometry = label->geometry();
    editGeometry = edit->geometry();
    okGeometry = window.findChild<QWidget*>("id1")->geometry();
    for (auto* other : window.findChildren<QLabel*>())
      if (other->text() == "Below") belowGeometry = other->geometry();
    cancelGeometry = window.findChild<QWidget*>("id2")->geometry();
    size = window.size();
    testkit::click(window, "id2");
  });
  EXPECT_EQ(d.doModal(), IDCANCEL);
  EXPECT_EQ(staticText, d.path);
  EXPECT_EQ(editText, d.path);
  EXPECT_EQ(copied, d.path);
  for (const QStringList& lines : {staticLines, editLines}) {
    ASSERT_GT(lines.size(), 1) << "the path is wider than its control";
    for (int k = 0; k + 1 < lines.size(); ++k) EXPECT_TRUE(lines[k].endsWith(u'\\')) << lines[k].toStdString();
    EXPECT_EQ(lines.join(QString()), toQt(d.path));
  }
  // The static has a line for each of its lines; what is below it moved down as far, what is
  // beside it stayed, and the window grew.
  const DialogUnits du = DialogUnits::standard();
  const int grown = staticGeometry.height() - du.y(8);
  EXPECT_GE(staticGeometry.height(), staticLines.size() * QFontMetrics(uiFont()).lineSpacing());
  EXPECT_GT(grown, 0);
  EXPECT_EQ(editGeometry.top(), du.y(20) + grown);
  EXPECT_EQ(okGeometry.top(), du.y(60) + grown);
  EXPECT_EQ(belowGeometry.top(), du.y(62) + grown) << "a label without an id moves too";
  EXPECT_EQ(cancelGeometry.top(), du.y(5));
  EXPECT_EQ(size, QSize(du.x(200), du.y(80) + grown));
}

}  // namespace
