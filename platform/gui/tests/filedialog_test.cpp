// The file dialog in the Windows form, driven as a person drives it: it starts where it is told in
// drive-letter form, takes a drive-letter path, a relative one, a rooted one and a folder typed
// into its file name, walks up and into folders, filters, says why a name is no file, and asks
// before a save replaces a file.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "plat/fs/drives.h"
#include "plat/gui/filedialog.h"
#include "plat/gui/prompts.h"
#include "plat/gui/testing.h"
#include "plat/gui/text.h"
#include "plat/gui/win.h"
#include "pwtest/support.h"

namespace testkit = plat::gui::testkit;
using plat::gui::WindowsFileDialog;
using namespace plat::gui::win;

namespace {

class WindowsFileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::ensureApp();
    for (const char* folder : {"WINCE", "WINCE/PUBLIC", "WINCE/PUBLIC/SAMPLE", "WINCE/platform"})
      std::filesystem::create_directories(dir / folder);
    for (const char* file : {"WINCE/Session.zvw", "WINCE/other.ZVW", "WINCE/notes.txt", "WINCE/PUBLIC/SAMPLE/SAMPLE.zvp"})
      std::ofstream(dir / file) << "x";
    ASSERT_TRUE(plat::fs::setDrive('W', dir.path().string()));
  }
  void TearDown() override { plat::fs::setDrive('W', ""); }
  static std::vector<std::string> Listed(WindowsFileDialog& d) {
    std::vector<std::string> names;
    auto* list = d.findChild<QListWidget*>("fileList");
    for (int i = 0; i < list->count(); ++i) names.push_back(plat::gui::fromQt(list->item(i)->text()));
    return names;
  }
  static std::vector<std::string> LookIn(WindowsFileDialog& d) {
    std::vector<std::string> texts;
    auto* combo = d.findChild<QComboBox*>("lookIn");
    for (int i = 0; i < combo->count(); ++i) texts.push_back(plat::gui::fromQt(combo->itemText(i)));
    return texts;
  }
  // Types into the file name and presses Enter, as a person does.
  static void Type(WindowsFileDialog& d, const std::string& text) {
    auto* name = d.findChild<QLineEdit*>("fileName");
    name->clear();
    QTest::keyClicks(name, plat::gui::toQt(text));
    QTest::keyClick(name, Qt::Key_Return);
  }
  // A double click on the row, as the mouse gives it: a click, then the second press.
  static void DoubleClick(QListWidget& list, int row) {
    QApplication::processEvents();
    const QPoint at = list.visualItemRect(list.item(row)).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
  }
  // The next box: its text, answered with the button.
  void AnswerBox(QMessageBox::StandardButton button) {
    testkit::whenModal([this, button](QWidget& modal) {
      auto* box = qobject_cast<QMessageBox*>(&modal);
      if (!box) return;
      boxes.push_back(plat::gui::fromQt(box->text()));
      box->button(button)->click();
    });
  }
  static plat::gui::FileDialogRequest Open() {
    plat::gui::FileDialogRequest r;
    r.filter = "Workspace (*.zvw)|*.zvw|All Files (*.*)|*.*||";
    r.initialFile = "W:\\WINCE\\";
    r.flags = OFN_PATHMUSTEXIST;
    r.windowsForm = true;
    return r;
  }

  pwtest::TempDir dir{"filedialog"};
  std::vector<std::string> boxes;
};

TEST_F(WindowsFileDialogTest, StartsInTheGivenFolderNamedWithItsDriveLetter) {
  WindowsFileDialog d(Open());
  d.show();
  EXPECT_EQ(d.folder(), "W:\\WINCE");
  const std::vector<std::string> lookIn = LookIn(d);
  // The drives, and the folders down to the current one below its drive.
  const auto w = std::find(lookIn.begin(), lookIn.end(), "W:\\");
  ASSERT_NE(w, lookIn.end());
  ASSERT_NE(w + 1, lookIn.end());
  EXPECT_EQ(*(w + 1), "W:\\WINCE");
  EXPECT_NE(std::find(lookIn.begin(), lookIn.end(), "Z:\\"), lookIn.end());
  EXPECT_EQ(plat::gui::fromQt(d.findChild<QComboBox*>("lookIn")->currentText()), "W:\\WINCE");
  // Folders first, then the files of the type, both ignoring case.
  EXPECT_EQ(Listed(d), (std::vector<std::string>{"platform", "PUBLIC", "other.ZVW", "Session.zvw"}));
  testkit::saveScreen(d, "platgui", "file-dialog-windows-form");
  d.findChild<QComboBox*>("fileType")->setCurrentIndex(1);
  EXPECT_EQ(Listed(d), (std::vector<std::string>{"platform", "PUBLIC", "notes.txt", "other.ZVW", "Session.zvw"}));
}

TEST_F(WindowsFileDialogTest, TakesTheDriveLetterFormAndRelativeAndRootedNames) {
  struct Case {
    const char* typed;
    const char* chosen;
  } cases[] = {
      {"W:\\WINCE\\Session.zvw", "W:\\WINCE\\Session.zvw"},
      {"w:/wince/session.zvw", "W:\\wince\\session.zvw"},
      {"Session.zvw", "W:\\WINCE\\Session.zvw"},
      {"\"Session.zvw\"", "W:\\WINCE\\Session.zvw"},
      {"PUBLIC\\SAMPLE\\SAMPLE.zvp", "W:\\WINCE\\PUBLIC\\SAMPLE\\SAMPLE.zvp"},
      {"\\WINCE\\other.ZVW", "W:\\WINCE\\other.ZVW"},
      {"PUBLIC\\..\\other", "W:\\WINCE\\other.ZVW"},  // no extension: the default one, as it is there
  };
  for (const Case& c : cases) {
    plat::gui::FileDialogRequest r = Open();
    r.defaultExt = "ZVW";
    WindowsFileDialog d(r);
    d.show();
    Type(d, c.typed);
    EXPECT_EQ(d.result(), QDialog::Accepted) << c.typed;
    EXPECT_EQ(d.chosen(), std::vector<std::string>{c.chosen}) << c.typed;
  }
}

TEST_F(WindowsFileDialogTest, AFolderTypedOrDoubleClickedIsEnteredAndUpGoesBack) {
  WindowsFileDialog d(Open());
  d.show();
  Type(d, "PUBLIC");
  EXPECT_EQ(d.result(), 0) << "still open";
  EXPECT_EQ(d.folder(), "W:\\WINCE\\PUBLIC");
  EXPECT_EQ(plat::gui::fromQt(d.findChild<QLineEdit*>("fileName")->text()), "");
  auto* list = d.findChild<QListWidget*>("fileList");
  ASSERT_EQ(Listed(d), std::vector<std::string>{"SAMPLE"});
  DoubleClick(*list, 0);
  EXPECT_EQ(d.folder(), "W:\\WINCE\\PUBLIC\\SAMPLE");
  QTest::mouseClick(d.findChild<QToolButton*>("upButton"), Qt::LeftButton);
  QTest::mouseClick(d.findChild<QToolButton*>("upButton"), Qt::LeftButton);
  EXPECT_EQ(d.folder(), "W:\\WINCE");
  Type(d, "W:\\");
  EXPECT_EQ(d.folder(), "W:\\");
  EXPECT_FALSE(d.findChild<QToolButton*>("upButton")->isEnabled()) << "the drive's root";
  // A pattern filters the list.
  Type(d, "WINCE");
  Type(d, "*.txt");
  EXPECT_EQ(Listed(d), (std::vector<std::string>{"platform", "PUBLIC", "notes.txt"}));
  // A click on a file puts its name into the file name; a double click chooses it.
  DoubleClick(*list, 2);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(d.chosen(), std::vector<std::string>{"W:\\WINCE\\notes.txt"});
}

TEST_F(WindowsFileDialogTest, AnOpenSaysWhyANameIsNoFileAndStaysOpen) {
  WindowsFileDialog d(Open());
  d.show();
  AnswerBox(QMessageBox::Ok);
  Type(d, "W:\\WINCE\\Gone.zvw");
  AnswerBox(QMessageBox::Ok);
  Type(d, "W:\\NOWHERE\\Gone.zvw");
  AnswerBox(QMessageBox::Ok);
  Type(d, "Q:\\x.zvw");
  EXPECT_TRUE(testkit::modalActionsDone());
  EXPECT_EQ(d.result(), 0) << "still open";
  EXPECT_EQ(boxes, (std::vector<std::string>{
                       "W:\\WINCE\\Gone.zvw\nFile not found.\nPlease verify the correct file name was given.",
                       "W:\\NOWHERE\\Gone.zvw\nPath does not exist.\nPlease verify the correct path was given.",
                       "Q:\\x.zvw\nThe file name is not valid.",
                   }));
}

TEST_F(WindowsFileDialogTest, ASaveAddsTheExtensionAndAsksBeforeItReplacesAFile) {
  plat::gui::FileDialogRequest r = Open();
  r.save = true;
  r.defaultExt = "zvw";
  r.initialFile = "W:\\WINCE\\My Workspace.zvw";
  r.flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
  {
    WindowsFileDialog d(r);
    d.show();
    EXPECT_EQ(plat::gui::fromQt(d.findChild<QLineEdit*>("fileName")->text()), "My Workspace.zvw");
    Type(d, "New");
    EXPECT_EQ(d.chosen(), std::vector<std::string>{"W:\\WINCE\\New.zvw"});
  }
  {
    WindowsFileDialog d(r);
    d.show();
    AnswerBox(QMessageBox::No);
    Type(d, "Session");
    EXPECT_EQ(d.result(), 0) << "No keeps it open";
    AnswerBox(QMessageBox::Yes);
    Type(d, "Session");
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.chosen(), std::vector<std::string>{"W:\\WINCE\\Session.zvw"});
    EXPECT_EQ(boxes, (std::vector<std::string>(2, "W:\\WINCE\\Session.zvw already exists.\nDo you want to replace it?")));
  }
  {
    WindowsFileDialog d(r);
    d.show();
    AnswerBox(QMessageBox::Ok);
    Type(d, "W:\\NOWHERE\\x");
    EXPECT_EQ(boxes.back(), "W:\\NOWHERE\\x.zvw\nPath does not exist.\nPlease verify the correct path was given.");
  }
}

// Through the prompts seam, from the request's flag.
TEST_F(WindowsFileDialogTest, ThePromptsShowItForARequestInTheWindowsForm) {
  std::string title;
  testkit::whenModal([&](QWidget& modal) {
    title = plat::gui::fromQt(modal.windowTitle());
    auto& d = dynamic_cast<WindowsFileDialog&>(modal);
    Type(d, "Session.zvw");
  });
  EXPECT_EQ(plat::gui::prompts().fileDialog(Open()), std::vector<std::string>{"W:\\WINCE\\Session.zvw"});
  EXPECT_EQ(title, "Open");
}

}  // namespace
