// The base form as a window offscreen: the tabs of the visible pages, the caption, OK and Cancel,
// the user's tab change, and a picture of every page (Connect and RS232 shown by a form of the
// tests' own).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>

#include "cfgtest/fixture.h"
#include "cfgtest/screens.h"
#include "pw/KvErrors.h"
#include "pw/KvProgramIni.h"

namespace {

using namespace cfg;

class TEveryPageForm : public TConfigForm {
 protected:
  void FormCreate() override {
    IniFileClass = IniFileClassOf<pw::TPelliwenMtsIniFile>();
    ProgramName = pw::ProductDisplayName + " MtsAgent";
    ServiceName = pw::ProductNamePrefix + "MtsAgent";
    ShowStandardPages(true, true, true);
    TConfigForm::FormCreate();
  }
};

class ConfigWindow : public cfgtest::ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    plat::gui::testkit::ensureApp();
  }
};

TEST_F(ConfigWindow, ShowsEveryPageAndSavesOnOk) {
  TEveryPageForm form;
  form.ProgramFile = file("PwMtsC").string();
  TConfigWindow window(form);
  ASSERT_TRUE(window.Opened());
  EXPECT_EQ(window.windowTitle().toStdString(), "Pelliwen MtsAgent Configuration");
  EXPECT_EQ(cfgtest::grabEveryPage(window, "configbase"),
            (std::vector<std::string>{"Listen", "Connect", "RS232", "Buffers", "NT Service", "About"}));
  // The controls carry their names, and the About grid its cells.
  auto* port = window.findChild<QLineEdit*>("edtTcpPort");
  ASSERT_TRUE(port);
  EXPECT_EQ(port->text().toStdString(), "25257");
  auto* grid = window.findChild<QTableWidget*>("StringGrid1");
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->item(0, 0)->text().toStdString(), "Module");
  EXPECT_EQ(grid->item(2, 1)->text().toStdString(), "0.0.0.0");
  EXPECT_TRUE(window.findChild<QWidget*>("btnConnectTest"));

  // The user's tab change reaches the form; a failing check brings its page back.
  window.Tabs()->setCurrentIndex(5);
  EXPECT_EQ(form.ActivePage(), &form.About());
  plat::gui::testkit::typeInto(window, "edtTcpPort", "70000");
  plat::gui::testkit::click(window, "btnOK");
  EXPECT_EQ(window.Tabs()->currentWidget()->objectName().toStdString(), "tabListen");
  EXPECT_EQ(boxes(), std::vector<std::string>{"TCP/IP Port must be a number between 1 and 65535."});
  EXPECT_TRUE(window.isVisible());

  plat::gui::testkit::typeInto(window, "edtTcpPort", "4321");
  plat::gui::testkit::click(window, "btnOK");
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(pw::TPelliwenMtsIniFile(file("PwMts.INI")).GetTcpListenPort(), "4321");
}

TEST_F(ConfigWindow, EscapeIsCancelAndWritesNothing) {
  TEveryPageForm form;
  form.ProgramFile = file("PwMtsC").string();
  TConfigWindow window(form);
  window.show();
  plat::gui::testkit::typeInto(window, "edtTcpPort", "4321");
  plat::gui::testkit::pressKey(window, Qt::Key_Escape);
  EXPECT_TRUE(form.Closed());
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(read("PwMts.INI"), "<none>");
}

TEST_F(ConfigWindow, EnterIsOkWithItsChecks) {
  TEveryPageForm form;
  form.ProgramFile = file("PwMtsC").string();
  TConfigWindow window(form);
  window.show();
  plat::gui::testkit::typeInto(window, "edtTcpPort", "0");
  plat::gui::testkit::pressKey(window, Qt::Key_Return);
  EXPECT_EQ(boxes(), std::vector<std::string>{"TCP/IP Port must be a number between 1 and 65535."});
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(read("PwMts.INI"), "<none>");
  plat::gui::testkit::typeInto(window, "edtTcpPort", "4322");
  plat::gui::testkit::pressKey(window, Qt::Key_Return);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(pw::TPelliwenMtsIniFile(file("PwMts.INI")).GetTcpListenPort(), "4322");
}

// A name the file holds that no NetBIOS name may be shows whole and is refused at OK: the user
// decides, rather than a cut that OK would write back. Typing still stops at sixteen characters.
TEST_F(ConfigWindow, AnOverLongNetbiosNameOfTheFileShowsWholeAndIsRefused) {
  const std::string longName = "ThisNameIsWayTooLongForNetbios";
  write("PwMts.INI", "[Listen]\nNetbiosListenName=" + longName + "\n");
  const std::string before = read("PwMts.INI");
  TEveryPageForm form;
  form.ProgramFile = file("PwMtsC").string();
  TConfigWindow window(form);
  ASSERT_TRUE(window.Opened());
  window.show();
  auto* name = window.findChild<QLineEdit*>("edtNetbiosName");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->text().toStdString(), longName);
  plat::gui::testkit::saveScreen(window, "configbase", "listen-long-netbios-name");
  plat::gui::testkit::click(window, "btnOK");
  EXPECT_EQ(boxes(), std::vector<std::string>{"A one to sixteen character NetBIOS name is required."});
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(read("PwMts.INI"), before);
  {
    plat::gui::SeamScope real(plat::gui::qtPrompts());
    plat::gui::testkit::whenModal([](QWidget& modal) {
      plat::gui::testkit::saveScreen(modal, "configbase", "netbios-name-refused");
      if (auto* box = qobject_cast<QMessageBox*>(&modal)) box->buttons().front()->click();
    });
    plat::gui::testkit::click(window, "btnOK");
    EXPECT_TRUE(plat::gui::testkit::modalActionsDone());
  }
  plat::gui::testkit::typeInto(window, "edtNetbiosName", "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(name->text().toStdString(), "ABCDEFGHIJKLMNOP");
  plat::gui::testkit::click(window, "btnOK");
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(pw::TPelliwenMtsIniFile(file("PwMts.INI")).GetNetbiosListenName(), "ABCDEFGHIJKLMNOP");
}

TEST_F(ConfigWindow, ASettingsFileThatCannotBeReadEndsTheProgramAfterSayingWhy) {
  // A folder where the settings file belongs: even root cannot read it.
  std::filesystem::create_directory(file("PwMts.INI"));
  const std::string expected =
      "Cannot read the settings file: cannot read " + file("PwMts.INI").string() + ": Is a directory";
  {
    auto form = open<TEveryPageForm>("PwMtsC");
    EXPECT_TRUE(form->Terminated());
    EXPECT_TRUE(form->Closed());
    EXPECT_EQ(boxes(), std::vector<std::string>{expected});
  }
  // The program's own window: the real box, over the middle of the screen where the window
  // would be, and no half-filled window after it.
  plat::gui::SeamScope real(plat::gui::qtPrompts());
  std::string shown;
  QRect where;
  plat::gui::testkit::whenModal([&](QWidget& modal) {
    auto* box = qobject_cast<QMessageBox*>(&modal);
    ASSERT_TRUE(box);
    shown = box->text().toStdString();
    where = box->frameGeometry();
    plat::gui::testkit::saveScreen(modal, "configbase", "unreadable-settings");
    box->buttons().front()->click();
  });
  TEveryPageForm form;
  form.ProgramFile = file("PwMtsC").string();
  TConfigWindow window(form);
  EXPECT_TRUE(plat::gui::testkit::modalActionsDone());
  EXPECT_FALSE(window.Opened());
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(shown, expected);
  const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
  EXPECT_LE((where.center() - centre).manhattanLength(), 4) << where.x() << "," << where.y();
  EXPECT_TRUE(std::filesystem::is_directory(file("PwMts.INI")));
}

}  // namespace
