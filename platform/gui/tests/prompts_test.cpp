// The seams: file filters, the scripted fakes, and the Qt message box, clipboard and launcher.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>

#include "plat/gui/app.h"
#include "plat/gui/fakes.h"
#include "plat/gui/testing.h"
#include "plat/gui/win.h"
#include "pwtest/support.h"

namespace {

using namespace plat::gui;
using namespace plat::gui::win;
using Pairs = std::vector<std::pair<std::string, std::vector<std::string>>>;

// The text is cut at each bar and the pieces are read in pairs, a description and then its
// patterns, which are split again at semicolons: "*.exe;*.dll" gives two patterns under one
// description. The semicolon inside the description's brackets splits nothing.
TEST(FileFilter, ParsesDescriptionsAndPatternsUpToTheDoubleBar) {
  EXPECT_EQ(parseFileFilter("All Files (*.*)|*.*|EXEs and DLLs (*.exe;*.dll)|*.exe;*.dll||"),
            (Pairs{{"All Files (*.*)", {"*.*"}}, {"EXEs and DLLs (*.exe;*.dll)", {"*.exe", "*.dll"}}}));
  EXPECT_EQ(parseFileFilter("SQL Files (*.sql)|*.sql"), (Pairs{{"SQL Files (*.sql)", {"*.sql"}}}));
  // The first double bar ends the list even when more text follows, so the pair for B is dropped.
  EXPECT_EQ(parseFileFilter("A|*.a||B|*.b||"), (Pairs{{"A", {"*.a"}}}));
  EXPECT_EQ(parseFileFilter(""), Pairs{});
  // A description with no pattern piece after it gives no pair at all, not a pair with an empty
  // pattern list.
  EXPECT_EQ(parseFileFilter("Lone"), Pairs{});
}

TEST(ScriptedSeams, AnswerInOrderAndRecordWhatWasAsked) {
  ScriptedPrompts prompts;
  // From here prompts() returns the scripted object, so code that asks through the seam gets the
  // queued answers without a window opening.
  SeamScope scope(prompts);
  // Each kind of question is answered from what was queued for it. One box answer is queued and
  // two boxes are asked, so the second falls back on a default.
  prompts.answer(IDNO);
  prompts.chooseFile(std::vector<std::string>{"C:\\X\\y.dll"});
  prompts.chooseFolder("C:\\WORK");
  EXPECT_EQ(&plat::gui::prompts(), &prompts);
  EXPECT_EQ(plat::gui::prompts().messageBox({nullptr, "First?", "", MB_YESNO}), IDNO);
  EXPECT_EQ(plat::gui::prompts().messageBox({nullptr, "Second?", "T", MB_OK}), IDOK);  // the default answer
  FileDialogRequest open;
  open.initialFile = "C:\\WINCE\\nk.exe";
  EXPECT_EQ(plat::gui::prompts().fileDialog(open), (std::vector<std::string>{"C:\\X\\y.dll"}));
  EXPECT_EQ(plat::gui::prompts().fileDialog(open), std::nullopt);  // nothing queued: cancelled
  EXPECT_EQ(plat::gui::prompts().folderDialog(nullptr, "Workspace Location"), "C:\\WORK");
  LogFont font;
  EXPECT_FALSE(plat::gui::prompts().fontDialog(nullptr, font, CF_SCREENFONTS));
  EXPECT_EQ(prompts.texts(), (std::vector<std::string>{"First?", "Second?"}));
  // Requests are recorded in the order asked, whether their answer was queued or a default. The
  // checked at() turns a missing record into a failed test instead of a read past the end.
  EXPECT_EQ(prompts.boxes().at(0).style, MB_YESNO);
  EXPECT_EQ(prompts.fileRequests().at(1).initialFile, "C:\\WINCE\\nk.exe");
  EXPECT_EQ(prompts.folderRequests().at(0).title, "Workspace Location");

  ScriptedLauncher launcher;
  launcher.fail("no such program");
  std::string error;
  // A scripted failure makes start return false and hands its text back through error. The request
  // is still recorded, as started() shows below, and the openUrl that follows succeeds.
  EXPECT_FALSE(launcher.start({{"PwConsol.cmd", "x"}, "/tmp", true, "Echo [CONSOLE]"}, error));
  EXPECT_EQ(error, "no such program");
  EXPECT_TRUE(launcher.openUrl("http://example.invalid/", error));
  EXPECT_EQ(launcher.started().at(0).consoleTitle, "Echo [CONSOLE]");
}

// The same open-by-one-owner rules for the memory clipboard and Qt's.
void ExpectClipboardRules(Clipboard& clipboard) {
  // Only the addresses of these two variables matter: they stand for two different owners, and
  // their values play no part.
  int me = 0, other = 0;
  // A failed ASSERT leaves only this helper, not the test that called it, so the caller would go
  // on with its own checks.
  ASSERT_TRUE(clipboard.open(&me));
  EXPECT_TRUE(clipboard.open(&me));  // the owner may open it again
  EXPECT_FALSE(clipboard.open(&other));
  EXPECT_TRUE(clipboard.empty());
  // Checked before the empty text is set, so that the true after it can only come from that text.
  EXPECT_FALSE(clipboard.hasText());
  EXPECT_TRUE(clipboard.setText(""));
  EXPECT_TRUE(clipboard.hasText());  // an empty text is a text
  // The line break of two characters and the bytes outside ASCII must come back unchanged.
  EXPECT_TRUE(clipboard.setText("line 1\r\nline \xE2\x82\xAC"));
  EXPECT_EQ(clipboard.text(), "line 1\r\nline \xE2\x82\xAC");
  // One close ends the ownership although the same owner opened twice: opens are not counted, and
  // the second close below returns false.
  EXPECT_TRUE(clipboard.close());
  EXPECT_FALSE(clipboard.setText("closed"));  // only while open
  EXPECT_EQ(clipboard.text(), std::nullopt);
  EXPECT_FALSE(clipboard.close());
  // Another owner gets in once the first has closed. It closes again here because the callers go
  // on using the same clipboard.
  ASSERT_TRUE(clipboard.open(&other));
  EXPECT_TRUE(clipboard.close());
}

TEST(Clipboards, MemoryClipboardKeepsTheRules) {
  MemoryClipboard clipboard;
  ExpectClipboardRules(clipboard);
  clipboard.putPicture();
  // hasText answers without the clipboard being open, unlike text, which gives nothing while it is
  // closed.
  EXPECT_FALSE(clipboard.hasText());
  // Stands for a clipboard that somebody else keeps open, so even a first open by a new owner is
  // refused.
  clipboard.holdOpen();
  int me = 0;
  EXPECT_FALSE(clipboard.open(&me));
}

TEST(Clipboards, QtClipboardKeepsTheRulesAndSeesWhatOthersPut) {
  testkit::ensureApp();
  // qtClipboard() gives the same state on each call, so the helper must leave it closed or the
  // open by a new owner below would fail.
  ExpectClipboardRules(qtClipboard());
  // A picture alone is no text; text put there by someone else is.
  QApplication::clipboard()->setImage(QImage(4, 4, QImage::Format_RGB32));
  EXPECT_FALSE(qtClipboard().hasText());
  // This goes straight to Qt, past the open and close rules, as another program's copy would.
  QApplication::clipboard()->setText(QStringLiteral("from elsewhere"));
  int me = 0;
  ASSERT_TRUE(qtClipboard().open(&me));
  EXPECT_EQ(qtClipboard().text(), "from elsewhere");
  qtClipboard().close();
}

struct BoxCase {
  unsigned style;
  const char* press;  // object name of the button, or "Escape"
  // The Windows id that messageBox must return, which need not be the pressed button's own: Escape
  // on a box with only OK gives IDOK.
  int answer;
};

class QtMessageBox : public ::testing::TestWithParam<BoxCase> {};

TEST_P(QtMessageBox, AnswersWithTheWindowsIdOfTheButtonPressed) {
  testkit::ensureApp();
  const BoxCase c = GetParam();
  std::string title;
  // The action is set up first because messageBox does not return until the box is answered. It
  // runs inside that call, while the locals it refers to are still alive.
  testkit::whenModal([&](QWidget& box) {
    title = box.windowTitle().toStdString();
    // Wrapped in std::string because comparing two const char* with == would compare addresses,
    // not letters.
    if (std::string(c.press) == "Escape") testkit::pressKey(box, Qt::Key_Escape);
    else testkit::click(box, c.press);
  });
  EXPECT_EQ(qtPrompts().messageBox({nullptr, "Question", "", c.style}), c.answer);
  EXPECT_EQ(title, "Test Program");  // no title of its own: the application's
}

// Buttons are found by object name, "id" followed by the Windows id, so "id6" is Yes and "id7" is
// No. Escape gives IDCANCEL where the box has a Cancel button. The icon flags added to some styles
// must not change the answer.
INSTANTIATE_TEST_SUITE_P(
    Buttons, QtMessageBox,
    ::testing::Values(BoxCase{MB_OK, "id1", IDOK}, BoxCase{MB_OK, "Escape", IDOK},
                      BoxCase{MB_OKCANCEL, "Escape", IDCANCEL}, BoxCase{MB_YESNO | MB_ICONQUESTION, "id6", IDYES},
                      BoxCase{MB_YESNO, "id7", IDNO}, BoxCase{MB_YESNOCANCEL, "Escape", IDCANCEL},
                      BoxCase{MB_ABORTRETRYIGNORE | MB_ICONSTOP, "id3", IDABORT},
                      BoxCase{MB_ABORTRETRYIGNORE, "id4", IDRETRY}, BoxCase{MB_ABORTRETRYIGNORE, "id5", IDIGNORE},
                      BoxCase{MB_RETRYCANCEL | MB_ICONEXCLAMATION, "id2", IDCANCEL}),
    [](const auto& info) {
      // Test names must be unique and made of letters, digits and underscores. The style alone
      // would clash, since MB_OK appears twice, so the key is added: Style0_id1 and Style0_Escape.
      return "Style" + std::to_string(info.param.style) + "_" +
             (std::string(info.param.press) == "Escape" ? std::string("Escape") : std::string(info.param.press));
    });

TEST(QtMessageBoxLook, ShowsItsTextIconAndDefaultButton) {
  testkit::ensureApp();
  bool defaultIsNo = false;
  QString text;
  testkit::whenModal([&](QWidget& box) {
    testkit::saveScreen(box, "platgui", "messagebox");
    auto* no = box.findChild<QPushButton*>("id7");
    // The null check makes a missing button fail the test below instead of crashing it.
    defaultIsNo = no && no->isDefault();
    // Labels without text, such as one that holds only an icon, are passed over; of the others the
    // last one found is kept.
    for (auto* label : box.findChildren<QLabel*>())
      if (!label->text().isEmpty()) text = label->text();
    // Return presses the default button. MB_DEFBUTTON2 makes that the second of Yes and No, hence
    // the expected IDNO.
    testkit::pressKey(box, Qt::Key_Return);
  });
  EXPECT_EQ(qtPrompts().messageBox({nullptr, "Replace the existing file?", "Save",
                                    MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2}),
            IDNO);
  EXPECT_TRUE(defaultIsNo);
  EXPECT_EQ(text, "Replace the existing file?");
}

TEST(SystemLauncher, StartsDetachedProgramsAndSaysWhyOneCannotStart) {
  pwtest::TempDir dir("launch");
  std::string error;
  // The file name is relative, so the file turns up in the temporary directory only if the working
  // directory was honoured.
  ASSERT_TRUE(systemLauncher().start({{"touch", "started"}, dir.path().string(), false, ""}, error)) << error;
  // start does not wait for the program to finish, so the file has to be polled for.
  EXPECT_TRUE(pwtest::waitUntil([&] { return std::filesystem::exists(dir / "started"); }));
  EXPECT_FALSE(systemLauncher().start({{"pw-no-such-program-here"}, "", false, ""}, error));
  EXPECT_EQ(error, "Cannot start pw-no-such-program-here: No such file or directory.");
  // The program exists but its working directory does not, and that alone must make the start
  // fail.
  EXPECT_FALSE(systemLauncher().start({{"touch", "x"}, (dir / "missing").string(), false, ""}, error));
  EXPECT_NE(error.find("No such file or directory"), std::string::npos);
  setenv("PW_TERMINAL", "pw-no-such-terminal", 1);
  // With the console flag set, the terminal named in PW_TERMINAL is what gets started, so the
  // error names the terminal and not the program "true".
  EXPECT_FALSE(systemLauncher().start({{"true"}, "", true, "Title"}, error));
  EXPECT_EQ(error, "Cannot start pw-no-such-terminal: No such file or directory.");
  // The environment belongs to the whole process; left set, the variable would reach tests that
  // run later.
  unsetenv("PW_TERMINAL");
}

}  // namespace
