// PwComC's window offscreen: every page and the Agent Alias dialog grabbed.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>

#include "ComC.h"
#include "cfgtest/fixture.h"
#include "cfgtest/screens.h"

namespace {

class ComWindow : public cfgtest::ConfigFixture {};

// Nothing here is saved: the dialog is cancelled, and the list must hold as many aliases
// afterwards as before.
TEST_F(ComWindow, ShowsEveryPageAndTheAliasDialog) {
  plat::gui::testkit::ensureApp();
  TConfigComForm form;
  // The settings file is found from this path, so it has to be set before the window opens the
  // form.
  form.ProgramFile = file("PwComC").string();
  cfg::TConfigWindow window(form);
  ASSERT_TRUE(window.Opened());
  EXPECT_EQ(cfgtest::grabEveryPage(window, "PwComC"),
            (std::vector<std::string>{"Listen", "Buffers", "NT Service", "About", "Agents", "Reconnect"}));
  auto* list = window.findChild<QListWidget*>("lstAgents");
  ASSERT_TRUE(list);
  // No aliases were written, so these are the seven defaults.
  EXPECT_EQ(list->count(), 7);
  bool shown = false;
  // Registered before the click on Edit, because the modal dialog holds that click until something
  // closes it.
  plat::gui::testkit::whenModal([&](QWidget& modal) {
    shown = modal.windowTitle() == "Agent Alias";
    plat::gui::testkit::saveScreen(modal, "PwComC", "AgentForm");
    plat::gui::testkit::click(modal, "btnCancel");
  });
  // Tabs count from 0: Listen, Buffers, NT Service and About come before Agents.
  window.Tabs()->setCurrentIndex(4);
  plat::gui::testkit::click(window, "btnEdit");
  EXPECT_TRUE(plat::gui::testkit::modalActionsDone());
  EXPECT_TRUE(shown);
  EXPECT_EQ(list->count(), 7);
}

// An agent alias whose NetBIOS name the file holds too long shows it whole in the dialog, and the
// dialog's OK refuses it.
TEST_F(ComWindow, AnOverLongNetbiosNameOfAnAliasShowsWholeAndIsRefused) {
  plat::gui::testkit::ensureApp();
  const std::string longName = "ThisNameIsWayTooLongForNetbios";
  // The name has 30 characters against the limit of 16.
  write("PwCom.INI", "[Agent Aliases]\nLONG=l\n[LONG]\nProtocol=NetBIOS\nNetbiosName=" + longName + "\n");
  TConfigComForm form;
  form.ProgramFile = file("PwComC").string();
  cfg::TConfigWindow window(form);
  ASSERT_TRUE(window.Opened());
  std::string shown;
  bool open = false;
  plat::gui::testkit::whenModal([&](QWidget& modal) {
    auto* name = modal.findChild<QLineEdit*>("edtNetbiosName");
    ASSERT_TRUE(name);
    shown = name->text().toStdString();
    plat::gui::testkit::saveScreen(modal, "PwComC", "AgentForm-long-netbios-name");
    plat::gui::testkit::click(modal, "btnOK");
    // Read between OK and Cancel: a refused OK leaves the dialog on the screen, and Cancel is then
    // needed to end it.
    open = modal.isVisible();
    plat::gui::testkit::click(modal, "btnCancel");
  });
  window.Tabs()->setCurrentIndex(4);
  plat::gui::testkit::click(window, "btnEdit");
  EXPECT_TRUE(plat::gui::testkit::modalActionsDone());
  EXPECT_EQ(shown, longName);
  EXPECT_TRUE(open);
  EXPECT_EQ(boxes(), std::vector<std::string>{"A one to sixteen character NetBIOS name is required."});
}

}  // namespace
