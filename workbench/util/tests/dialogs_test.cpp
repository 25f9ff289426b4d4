// The error box, the question with "all" answers, the login, the folder picker, filling boxes and
// the picture over a child window: the rules without a display, the dialogs offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "QuvInternal.h"
#include "QuvLoginDlg.h"
#include "plat/fs/path.h"
#include "plat/gui/app.h"
#include "plat/gui/fakes.h"
#include "plat/gui/testing.h"
#include "pwtest/support.h"
#include "quvutil/QuvDialogs.h"
#include "quvutil/QuvMessages.h"
#include "quvutil/QuvPath.h"

namespace {

using namespace plat::gui;
namespace testkit = plat::gui::testkit;
using Strings = std::vector<std::string>;

// As a CString the message is compared by its characters.
CString Msg(const CQuvError& e) { return e.GetErrorMsg(); }

TEST(QuvShowAppError, TurnsTheButtonIntoTheAnswer) {
  struct Case {
    UINT style;
    int button;
    DWORD code;
  } cases[] = {
      {MB_ICONSTOP, IDOK, QUV_ANSWER_YES},
      {MB_YESNO | MB_ICONQUESTION, IDYES, QUV_ANSWER_YES},
      {MB_YESNO | MB_ICONQUESTION, IDNO, QUV_ANSWER_NO},
      {MB_ABORTRETRYIGNORE, IDABORT, QUV_ABORTED},
      {MB_ABORTRETRYIGNORE, IDRETRY, QUV_ANSWER_RETRY},
      {MB_ABORTRETRYIGNORE, IDIGNORE, QUV_SKIPPED},
      {MB_OKCANCEL, IDCANCEL, QUV_CANCELLED},
      {MB_OK, 42, QUV_CANCELLED},
  };
  // The last case returns 42, an id none of the other cases use, and expects QUV_CANCELLED: an
  // unknown button must never count as consent.
  for (const Case& c : cases) {
    // Each case has its own prompts and scope, so exactly one box is recorded and boxes()[0]
    // belongs to this case.
    ScriptedPrompts prompts;
    SeamScope scope(prompts);
    prompts.answer(c.button);
    CQuvError answer = QuvShowAppError("Text", c.style, nullptr, 0);
    EXPECT_EQ(answer.GetErrorCode(), c.code) << c.button;
    EXPECT_FALSE(answer.HasErrorMsg());
    ASSERT_EQ(prompts.boxes().size(), 1u);
    EXPECT_EQ(prompts.boxes()[0].style, c.style);
    EXPECT_EQ(prompts.boxes()[0].title, "");  // the application's
  }
  // Answers are not errors; the box that could not be shown is one.
  EXPECT_FALSE(CQuvError(QUV_ANSWER_YES).IsError());
  // The 0 plays a message box that could not be opened, as MessageBox returns 0 on failure. It
  // must become an error with a text, not one of the answers.
  ScriptedPrompts none(0);
  SeamScope scope(none);
  CQuvError failed = QuvShowAppError("Text", MB_OK, nullptr, 0);
  EXPECT_EQ(failed.GetErrorCode(), QUV_NO_MESSAGE_BOX);
  EXPECT_EQ(Msg(failed), "Not enough system memory left to display a message box.");
}

TEST(QuvShowAppError, ShowsTheSourceFileAndLineWhenGiven) {
  ScriptedPrompts prompts;
  SeamScope scope(prompts);
  QuvShowAppError("Something failed", MB_ICONSTOP, "QuvTool.cpp", 42);
  QuvShowAppError("Plain", MB_ICONSTOP, nullptr, 42);
  EXPECT_EQ(prompts.texts(), (Strings{"Something failed\nFILE: QuvTool.cpp\nLINE:42", "Plain"}));
}

TEST(DisplayErrorMessage, ShowsTheLastSystemErrorsText) {
  ScriptedPrompts prompts;
  SeamScope scope(prompts);
  // DisplayErrorMessage takes no argument, so the code has to be stored as the last system error
  // before the call.
  quv::SetLastSystemError(2);
  DisplayErrorMessage();
  ASSERT_EQ(prompts.boxes().size(), 1u);
  EXPECT_EQ(prompts.boxes()[0].title, "GetLastError");
  EXPECT_EQ(prompts.boxes()[0].style, MB_ICONINFORMATION);
  CString systemText;
  // The expected text is looked up for the same code instead of being written out, which keeps the
  // test free of the system's wording.
  ASSERT_TRUE(quv::SystemMessageText(2, systemText));
  EXPECT_EQ(prompts.boxes()[0].text, systemText);
}

// One way to leave the question and the answer it must give. The button id is kept as text so that
// the same field can also name the Escape key.
struct QuestionCase {
  const char* press;  // a button id, or "Escape"
  DWORD answer;
};

class YesNoAllQuestion : public ::testing::TestWithParam<QuestionCase> {};

// doModal() gives IDOK even for button 2 and Escape. A caller that looked only at that result
// would take a cancel for a yes, so m_answer is what has to be read.
TEST_P(YesNoAllQuestion, EveryButtonEndsTheDialogAsOkAndOnlyTheAnswerTellsThemApart) {
  const QuestionCase c = GetParam();
  ScriptedDialogs dialogs;
  std::string question;
  // The script is queued first and runs inside doModal() below; it carries the question's text out
  // through the captured variable.
  dialogs.next([&](Dialog& d) {
    question = d.controls().text(1000);
    if (std::string(c.press) == "Escape") d.pressEscape();
    else d.click(std::stoi(c.press));
  });
  CQuvYesNoAllPromptDlg dialog;
  dialog.m_question = "Save \"x.bib\"?";
  dialog.m_caption = "Saving";
  EXPECT_EQ(dialog.doModal(), IDOK);
  EXPECT_EQ(dialog.m_answer.GetErrorCode(), c.answer);
  EXPECT_EQ(question, "Save \"x.bib\"?");
  EXPECT_EQ(dialogs.captions(), Strings{"Saving"});
}

INSTANTIATE_TEST_SUITE_P(Buttons, YesNoAllQuestion,
                         ::testing::Values(QuestionCase{"1", QUV_ANSWER_YES}, QuestionCase{"4", QUV_ANSWER_YES_ALL},
                                           QuestionCase{"5", QUV_ANSWER_NO}, QuestionCase{"6", QUV_ANSWER_NO_ALL},
                                           QuestionCase{"2", QUV_CANCELLED}, QuestionCase{"Escape", QUV_CANCELLED}),
                         [](const auto& info) {
                           // googletest allows only letters, digits and underscores in these
                           // names, so the id "4" becomes "Button4". Both branches have to be
                           // std::string for the conditional to compile.
                           return std::string(info.param.press) == "Escape" ? std::string("Escape")
                                                                            : "Button" + std::string(info.param.press);
                         });

TEST(QuvShowQuestionYesNoAll, AsksThroughTheInterfaceWithTheApplicationsTitleForAnEmptyCaption) {
  CQuvNoUserInterface ui;
  // The library keeps using this local object until another one is set, so it has to be taken out
  // again before the test ends.
  QuvSetUserInterface(&ui);
  // One answer is queued for two questions; the second finds the queue empty and gets QUV_FAILURE.
  ui.AddQuestionAnswer(QUV_ANSWER_NO_ALL);
  EXPECT_EQ(QuvShowQuestionYesNoAll("Q1", "Own caption", 0).GetErrorCode(), QUV_ANSWER_NO_ALL);
  EXPECT_EQ(QuvShowQuestionYesNoAll("Q2", "", 0).GetErrorCode(), QUV_FAILURE);  // nothing queued
  // Null brings back the library's own interface, which the last question in this test relies on.
  QuvSetUserInterface(nullptr);
  using Pairs = std::vector<std::pair<CString, CString>>;
  // The unanswered question is recorded too, with the application's name already in place of the
  // empty caption.
  EXPECT_EQ(ui.Questions(), (Pairs{{"Q1", "Own caption"}, {"Q2", appName()}}));

  // The library's own question: a dialog that cannot run leaves the answer QUV_FAILURE.
  if (!hasUi()) {
    // Asked only without a GUI: with one, the dialog could really open and wait for a click.
    EXPECT_EQ(QuvShowQuestionYesNoAll("Q3", "", 0).GetErrorCode(), QUV_FAILURE);
  }
}

TEST(QuvLoginDialog, HandsBackWhatWasTypedOnOkOnly) {
  // The two scripts are used up in order, one for each Login call: the first ends with OK, the
  // second with Cancel.
  ScriptedDialogs dialogs;
  dialogs.next([](Dialog& d) {
    EXPECT_EQ(d.controls().text(1002), "");  // both fields start empty
    d.type(1002, "builder");
    d.type(1003, "s3cret");
    d.click(IDOK);
  });
  dialogs.next([](Dialog& d) {
    d.type(1002, "other");
    d.click(IDCANCEL);
  });
  // Both start with a text, which shows that the caller's values are not offered in the fields and
  // that OK replaces them.
  CString user = "before", password = "before";
  EXPECT_TRUE(QuvGetUserInterface().Login(user, password));
  EXPECT_EQ(user, "builder");
  EXPECT_EQ(password, "s3cret");
  // "other" was typed before Cancel, so the user name must still be the one from the first login.
  EXPECT_FALSE(QuvGetUserInterface().Login(user, password));
  EXPECT_EQ(user, "builder");
  EXPECT_EQ(dialogs.captions(), (Strings{"Login Dialog", "Login Dialog"}));
}

TEST(QuvSelectDirectoryDlg, NormalizesTheChoiceAndLeavesThePathOnCancel) {
  ScriptedPrompts prompts;
  SeamScope scope(prompts);
  // Each call takes the next choice, and nullopt is a cancel. The first choice has forward slashes
  // and a trailing one, so both the conversion and the trimming are exercised.
  prompts.chooseFolder("C:/Work/Sub/");
  prompts.chooseFolder("D:\\");
  prompts.chooseFolder(std::nullopt);
  CString path = "C:\\before";
  ASSERT_FALSE(QuvSelectDirectoryDlg(nullptr, "Workspace Location", path).IsError());
  EXPECT_EQ(path, "C:\\Work\\Sub");
  ASSERT_FALSE(QuvSelectDirectoryDlg(nullptr, "Workspace Location", path).IsError());
  EXPECT_EQ(path, "D:\\");  // a drive root keeps its backslash
  CQuvError cancelled = QuvSelectDirectoryDlg(nullptr, "Workspace Location", path);
  EXPECT_EQ(cancelled.GetErrorCode(), QUV_CANCELLED);
  EXPECT_EQ(path, "D:\\");
  EXPECT_EQ(prompts.folderRequests().at(0).title, "Workspace Location");
}

TEST(QuvSelectDirectoryDlg, SaysSoWhenNoBrowserCanBeShown) {
  // In a shared process an earlier test may already have created the application, and then the
  // picker would be available.
  if (hasUi()) GTEST_SKIP() << "needs a process without a GUI (ctest runs each test in a process of its own)";
  CString path = "C:\\before";
  CQuvError e = QuvSelectDirectoryDlg(nullptr, "T", path);
  EXPECT_EQ(e.GetErrorCode(), QUV_NO_SHELL_BROWSER);
  EXPECT_EQ(Msg(e), "Shell directory browser was not available.");
  EXPECT_EQ(path, "C:\\before");
}

// A dialog with a sorted combo box and an unsorted list box bound as members.
class BoxesDialog : public Dialog {
 public:
  // Each box starts with one entry of its own, so appending can be told from replacing, and an
  // entry added later from one already there.
  BoxesDialog()
      : Dialog(DialogTemplate{"Boxes",
                              160,
                              90,
                              {{1005, ControlKind::ComboBox, "", 5, 5, 70, 60, kDropDownList | kSorted, {"X86"}},
                               {1006, ControlKind::ListBox, "", 80, 5, 70, 60, 0, {"first"}},
                               {IDOK, ControlKind::PushButton, "OK", 55, 70, 50, 14, kDefault}}}) {}
  CComboBox cpuTypes;
  CListBox cpus;

 protected:
  // Ties the members to the controls by id. The test's script fills the boxes through these
  // members, so the binding has to be in place when it runs.
  void doDataExchange(DataExchange& dx) override {
    dx.control(1005, cpuTypes);
    dx.control(1006, cpus);
  }
};

TEST(QuvFillBoxes, AddInListOrderAndClearOnlyWhenAsked) {
  ScriptedDialogs dialogs;
  Strings combo, list;
  dialogs.next([&](Dialog& base) {
    // The cast holds because the only dialog run in this test is the BoxesDialog below.
    auto& d = static_cast<BoxesDialog&>(base);
    CStringList types{"SHx", "ARM", "mips"};
    QuvFillComboBox(d.cpuTypes, types, false);
    CStringList cpus{"SH4", "SH3"};
    QuvFillListBox(d.cpus, cpus, false);  // appended after the entry the box had
    // The entries are read back from the controls by id, not through the members that filled them.
    for (int i = 0; i < d.controls().count(1005); ++i) combo.push_back(d.controls().itemText(1005, i));
    for (int i = 0; i < d.controls().count(1006); ++i) list.push_back(d.controls().itemText(1006, i));
    CStringList again{"only"};
    QuvFillListBox(d.cpus, again, true);
    // This adds a count, not an entry. The box held three entries; clearing first leaves 1, while
    // appending would have given 4.
    list.push_back(std::to_string(d.controls().count(1006)));
  });
  BoxesDialog d;
  d.doModal();
  EXPECT_EQ(combo, (Strings{"ARM", "mips", "SHx", "X86"}));  // the box sorts, ignoring case
  EXPECT_EQ(list, (Strings{"first", "SH4", "SH3", "1"}));
}

// ---- offscreen ---------------------------------------------------------------------------------------

class QuvDialogsOffscreen : public ::testing::Test {
 protected:
  void SetUp() override { testkit::ensureApp(); }
};

// Every line of the label's text fits the label's width.
bool FitsItsLabel(QWidget& window, const QString& objectName) {
  auto* label = window.findChild<QLabel*>(objectName);
  // A missing label counts as not fitting, so a renamed control fails the test.
  if (!label) return false;
  const QFontMetrics fm(label->font());
  // The height of 10000 leaves the wrapped text free to run downwards, so the result is the height
  // it really needs at the label's width.
  const QRect needed = fm.boundingRect(QRect(0, 0, label->width(), 10000), Qt::TextWordWrap, label->text());
  return needed.height() <= label->height();
}

TEST_F(QuvDialogsOffscreen, TheQuestionBoxShowsItsTextAndButtonsAndAnswers) {
  bool fits = false;
  QString title;
  int buttons = 0;
  // The handler has to be registered before the question is asked, because that call returns only
  // after the box is closed. What it sees is stored and checked afterwards.
  testkit::whenModal([&](QWidget& box) {
    testkit::saveScreen(box, "Quvutil", "yes-no-all-prompt");
    fits = FitsItsLabel(box, "id1000");
    title = box.windowTitle();
    buttons = static_cast<int>(box.findChildren<QPushButton*>().size());
    // Controls are found by "id" and their number; 6 is the button that answers no to all.
    testkit::click(box, "id6");
  });
  CQuvError answer = QuvShowQuestionYesNoAll("The file \"C:\\WINCE\\PLATFORM\\CEPC\\FILES\\platform.bib\" has been modified. Save it?",
                                             "", 0);
  EXPECT_EQ(answer.GetErrorCode(), QUV_ANSWER_NO_ALL);
  EXPECT_TRUE(fits);
  EXPECT_EQ(title, "Test Program");
  // The five are the ids 1, 2, 4, 5 and 6 that the scripted question test presses.
  EXPECT_EQ(buttons, 5);

  testkit::whenModal([](QWidget& box) { testkit::pressKey(box, Qt::Key_Escape); });
  EXPECT_EQ(QuvShowQuestionYesNoAll("Again?", "Caption", 0).GetErrorCode(), QUV_CANCELLED);
}

TEST_F(QuvDialogsOffscreen, TheQuestionBoxGrowsToALongQuestionAndBreaksItsPathAfterSeparators) {
  // Save All's question about a file deep in a tree: 187 characters of path.
  std::string path = "W:\\WINCE\\PUBLIC\\KIOSK_TOUCHSCREEN_WITH_BARCODE_READER\\OAK\\FILES\\INTERMEDIATE";
  while (path.size() < 175) path += "\\product-line";
  // The loop adds 13 characters at a time, taking the path from 76 to 180; the cut brings it back
  // to 175, and the 12 of "\PROJECT.BIB" make 187.
  path = path.substr(0, 175) + "\\PROJECT.BIB";
  ASSERT_EQ(path.size(), 187u);
  const std::string question = "Save \"" + path + "\"?";
  bool fits = false, inside = true, belowTheText = true;
  QStringList lines;
  testkit::whenModal([&](QWidget& box) {
    testkit::saveScreen(box, "Quvutil", "yes-no-all-long-question");
    auto* label = box.findChild<QLabel*>("id1000");
    fits = FitsItsLabel(box, "id1000");
    // The line breaks are part of the label's text, so splitting at them gives the lines as the
    // dialog broke them.
    lines = label->text().split(u'\n');
    for (QPushButton* button : box.findChildren<QPushButton*>()) {
      inside = inside && box.rect().contains(button->geometry());
      // bottom() is the label's last pixel row, so a button that starts right under it still
      // passes.
      belowTheText = belowTheText && button->geometry().top() > label->geometry().bottom();
    }
    // Besides holding its label, the grown box must be no taller than the usable part of the
    // screen.
    inside = inside && box.rect().contains(label->geometry()) && box.screen() &&
             box.screen()->availableGeometry().height() >= box.height();
    testkit::click(box, "id5");
  });
  EXPECT_EQ(QuvShowQuestionYesNoAll(question, "", 0).GetErrorCode(), QUV_ANSWER_NO);
  EXPECT_TRUE(fits);
  EXPECT_TRUE(inside);
  EXPECT_TRUE(belowTheText);
  // All of it, and each line but the last ends at a blank or a separator.
  EXPECT_EQ(lines.join(QString()).toStdString(), question);
  // With fewer lines the loop below would have next to nothing to check. It stops before the last
  // line, which ends with the question mark.
  ASSERT_GT(lines.size(), 2);
  for (int k = 0; k + 1 < lines.size(); ++k)
    EXPECT_TRUE(lines[k].endsWith(u'\\') || lines[k].endsWith(u' ')) << lines[k].toStdString();
}

TEST_F(QuvDialogsOffscreen, TheLoginDialogHidesThePassword) {
  bool hidden = false;
  testkit::whenModal([&](QWidget& dialog) {
    testkit::typeInto(dialog, "id1002", "builder");
    testkit::typeInto(dialog, "id1003", "s3cret");
    // Read while the dialog is still open; only the result leaves the handler.
    hidden = dialog.findChild<QLineEdit*>("id1003")->echoMode() == QLineEdit::Password;
    testkit::saveScreen(dialog, "Quvutil", "login");
    testkit::click(dialog, "id1");
  });
  CString user, password;
  EXPECT_TRUE(QuvGetUserInterface().Login(user, password));
  EXPECT_EQ(user, "builder");
  EXPECT_EQ(password, "s3cret");
  EXPECT_TRUE(hidden);
}

TEST_F(QuvDialogsOffscreen, TheErrorBoxIsTheLayersMessageBox) {
  QString text;
  testkit::whenModal([&](QWidget& box) {
    // The box may hold other labels, so the message is recognised by its "FILE" line.
    for (auto* l : box.findChildren<QLabel*>())
      if (l->text().contains("FILE")) text = l->text();
    testkit::saveScreen(box, "Quvutil", "error-box");
    // 7 is the value of IDNO.
    testkit::click(box, "id7");
  });
  CQuvError answer = QuvShowAppError("Failed to save \"C:\\WORK\\project.zvp\".", MB_YESNO | MB_ICONQUESTION,
                                     "QuvSave.cpp", 117);
  EXPECT_EQ(answer.GetErrorCode(), QUV_ANSWER_NO);
  EXPECT_EQ(text, "Failed to save \"C:\\WORK\\project.zvp\".\nFILE: QuvSave.cpp\nLINE:117");
}

TEST_F(QuvDialogsOffscreen, TheFolderPickerHandsBackTheFolderInWindowsForm) {
  pwtest::TempDir dir("picker");
  std::filesystem::create_directories(dir / "Chosen");
  testkit::whenModal([&](QWidget& modal) {
    // The cast relies on the picker being Qt's own QFileDialog, which is also what lets the test
    // drive it.
    auto& picker = static_cast<QFileDialog&>(modal);
    picker.setDirectory(QString::fromStdString((dir / "Chosen").string()));
    testkit::saveScreen(modal, "Quvutil", "select-directory");
    // accept() is protected in QFileDialog, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(&picker, "accept");
  });
  CString path;
  ASSERT_FALSE(QuvSelectDirectoryDlg(nullptr, "Workspace Location", path).IsError());
  EXPECT_EQ(path, QuvNormalizePath(plat::fs::toWindows((dir / "Chosen").string()), false, true));
  // The expected path comes from the same normalizing function, so this checks separately that it
  // ends with the "n" of "Chosen" and not with a separator.
  EXPECT_EQ(path.back(), 'n');
}

// An outer window that draws a picture over its child while it paints, as an about box does.
class PictureFrame : public QWidget {
 public:
  // The child covers x from 20 and y from 10, 40 wide and 30 high, which puts its right and bottom
  // edges at 60 and 40. The pixel tests below count from these numbers.
  PictureFrame() : inner(this), picture(8, 8, QImage::Format_RGB32) {
    resize(100, 80);
    inner.setGeometry(20, 10, 40, 30);
    inner.setAttribute(Qt::WA_TransparentForMouseEvents);
    picture.fill(QColor(255, 0, 0));
  }
  // A member that also has a parent: it is destroyed before the QWidget base and leaves the
  // parent's list then, so it is not deleted twice.
  QWidget inner;
  QImage picture;
  RECT margins{};
  // Null means no margins. The pointer is read at each paint, so a change takes effect with the
  // next one.
  RECT* useMargins = nullptr;
  bool drew = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    // White goes down first, so a red pixel can only come from the picture.
    QPainter(this).fillRect(rect(), Qt::white);
    drew = QuvDrawBitmapOnInnerWindow(&picture, *this, inner, useMargins);
  }
};

TEST_F(QuvDialogsOffscreen, APictureCoversTheChildLessTheMarginsThatFit) {
  PictureFrame frame;
  frame.inner.hide();  // only the outer window paints
  auto red = [&](int x, int y) { return testkit::pixelAt(frame, QPoint(x, y)) == QColor(255, 0, 0); };
  EXPECT_TRUE(red(20, 10));
  // The picture reaches one pixel past the child's last one at (59, 39).
  EXPECT_TRUE(red(60, 40));   // right and bottom edges included
  EXPECT_FALSE(red(61, 41));
  EXPECT_FALSE(red(19, 10));
  EXPECT_TRUE(frame.drew);

  // The edges move to 20 + 5 = 25, 10 + 2 = 12, 60 - 5 = 55 and 40 - 2 = 38, and all four are
  // still painted.
  frame.margins = {5, 2, 5, 2};
  frame.useMargins = &frame.margins;
  EXPECT_FALSE(red(24, 11));
  EXPECT_TRUE(red(25, 12));
  EXPECT_TRUE(red(55, 38));
  EXPECT_FALSE(red(56, 39));

  // Margins larger than the window leave those edges where they were.
  frame.margins = {50, 0, 50, 0};
  // 20 + 50 = 70 lies past the right edge at 60, so the left margin is dropped whole, not
  // shortened.
  EXPECT_TRUE(red(20, 10));  // left did not pass the right edge: it stays
  // The child stayed hidden throughout: its position is enough for the drawing.
  EXPECT_FALSE(frame.inner.isVisible());

  QImage none;
  EXPECT_FALSE(QuvDrawBitmapOnInnerWindow(nullptr, frame, frame.inner, nullptr));
  // An empty QImage is refused just like a null pointer.
  EXPECT_FALSE(QuvDrawBitmapOnInnerWindow(&none, frame, frame.inner, nullptr));
  // Outside the window's painting nothing can be drawn.
  EXPECT_FALSE(QuvDrawBitmapOnInnerWindow(&frame.picture, frame, frame.inner, nullptr));
}

}  // namespace
