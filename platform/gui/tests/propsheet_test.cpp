// Property sheets: lazy pages, the start page, the order of the confirmation, Cancel and
// CancelToClose, without a display and with widgets.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTabWidget>

#include "plat/gui/propsheet.h"
#include "plat/gui/fakes.h"
#include "plat/gui/testing.h"
#include "plat/gui/win.h"

namespace {

using namespace plat::gui;
using namespace plat::gui::win;
using Strings = std::vector<std::string>;

// A page that writes what happens to it into a shared journal.
class JournalPage : public PropertyPage {
 public:
  // The base class is initialised before name_, so the template has used name before it is moved
  // from. Swapping that use to after the move would give empty captions.
  JournalPage(std::string name, Strings& journal, int cx = 180, int cy = 60)
      : PropertyPage(DialogTemplate{name, cx, cy,
                                    {{-1, ControlKind::Static, name + " value:", 5, 7, 60, 8},
                                     {100, ControlKind::Edit, "", 70, 5, 100, 12},
                                     {101, ControlKind::CheckBox, "Flag", 5, 25, 60, 10}}}),
        name_(std::move(name)),
        journal_(journal) {}
  // Tied to edit control 100 by doDataExchange. The check box 101 is not exchanged at all.
  std::string value;
  // Read at the moment each hook runs, so a test may set them any time before that step.
  bool refuseApply = false, refuseLeave = false, closeOnInit = false;

 protected:
  bool onInitDialog() override {
    // Each hook writes its entry before it decides anything, so refused steps show up in the
    // journal too.
    journal_.push_back(name_ + " init");
    if (closeOnInit) cancelToClose();
    return PropertyPage::onInitDialog();
  }
  void doDataExchange(DataExchange& dx) override { dx.text(100, value); }
  bool onKillActive() override {
    journal_.push_back(name_ + " leave");
    // When refuseLeave is set the base class is not called at all.
    return !refuseLeave && PropertyPage::onKillActive();
  }
  bool onApply() override {
    // What was typed has already reached value by now, giving "A apply a1". A page nobody typed
    // into gives "A apply " with a trailing blank, which the expected lists must keep.
    journal_.push_back(name_ + " apply " + value);
    return !refuseApply;
  }
  void onReset() override { journal_.push_back(name_ + " reset"); }

 private:
  std::string name_;
  Strings& journal_;
};

struct ThreePages {
  // The order of members matters: the journal comes first because the pages keep a reference to
  // it, and the sheet comes last so that it is destroyed before the pages it points to.
  Strings journal;
  JournalPage a{"A", journal}, b{"B", journal}, c{"C", journal};
  PropertySheet sheet{"Sheet"};
  ThreePages() {
    sheet.addPage(&a);
    sheet.addPage(&b);
    sheet.addPage(&c);
  }
};

TEST(PropertySheetLogic, PagesAreMadeWhenFirstShownAndOnlyThoseAreApplied) {
  ThreePages t;
  t.sheet.setActivePage(2);
  ScriptedDialogs driver;
  bool onlyStartPageAtFirst = false;
  // The script is queued here and runs inside doModal, where it plays the user on the open sheet.
  driver.nextSheet([&](PropertySheet& s) {
    // Must be read before chooseTab(0), which makes page A.
    onlyStartPageAtFirst = !t.a.created() && !t.b.created() && t.c.created();
    t.c.type(100, "c1");
    s.chooseTab(0);
    t.a.type(100, "a1");
    s.pressOK();
  });
  EXPECT_EQ(t.sheet.doModal(), IDOK);
  EXPECT_TRUE(onlyStartPageAtFirst);
  // C is checked when left, A when OK is pressed; the pages made apply in page order (B never was).
  EXPECT_EQ(t.journal, (Strings{"C init", "C leave", "A init", "A leave", "A apply a1", "C apply c1"}));
  EXPECT_EQ(t.c.value, "c1");
  EXPECT_FALSE(t.a.created());  // the page windows go with the sheet
}

TEST(PropertySheetLogic, APageThatRefusesToApplyBecomesActiveAndTheSheetStaysOpen) {
  ThreePages t;
  t.b.refuseApply = true;
  ScriptedDialogs driver;
  int activeAfterRefusal = -1;
  bool openAfterRefusal = false;
  driver.nextSheet([&](PropertySheet& s) {
    s.chooseTab(1);
    s.chooseTab(2);
    s.pressOK();
    // Read inside the script, because Cancel closes the sheet before doModal returns.
    activeAfterRefusal = s.activeIndex();
    // A has applied by now, yet a refused OK must not turn Cancel into Close.
    openAfterRefusal = s.running() && !s.cancelToCloseInForce();
    t.journal.push_back("--");
    // Cancel resets the pages that were made, including A, which had already applied.
    s.pressCancel();
  });
  EXPECT_EQ(t.sheet.doModal(), IDCANCEL);
  EXPECT_EQ(activeAfterRefusal, 1);
  EXPECT_TRUE(openAfterRefusal);
  // C applies no more once B refused; going back to B checks C as any tab change does.
  EXPECT_EQ(t.journal, (Strings{"A init", "A leave", "B init", "B leave", "C init", "C leave", "A apply ",
                                "B apply ", "C leave", "--", "A reset", "B reset", "C reset"}));
}

TEST(PropertySheetLogic, APageThatWillNotBeLeftKeepsItsTab) {
  ThreePages t;
  t.a.refuseLeave = true;
  ScriptedDialogs driver;
  int active = -1;
  driver.nextSheet([&](PropertySheet& s) {
    s.chooseTab(1);
    active = s.activeIndex();
    // OK asks the active page for leave first, hence the second "A leave" and no apply. The script
    // then ends with the sheet still open, which doModal reports as IDCANCEL after resetting A.
    s.pressOK();  // refused by A's check as well
  });
  EXPECT_EQ(t.sheet.doModal(), IDCANCEL);
  EXPECT_EQ(active, 0);
  EXPECT_FALSE(t.b.created());
  EXPECT_EQ(t.journal, (Strings{"A init", "A leave", "A leave", "A reset"}));
}

TEST(PropertySheetLogic, CancelToCloseLeavesOnlyClose) {
  ThreePages t;
  // A is the start page, so its init hook runs, and Cancel is out of force, before the script
  // begins.
  t.a.closeOnInit = true;
  ScriptedDialogs driver;
  bool inForce = false;
  driver.nextSheet([&](PropertySheet& s) {
    inForce = s.cancelToCloseInForce();
    s.pressCancel();  // disabled
    // The disabled Cancel has no effect, so the sheet must still be running for the OK that
    // follows.
    EXPECT_TRUE(s.running());
    s.pressOK();
  });
  EXPECT_EQ(t.sheet.doModal(), IDOK);
  EXPECT_TRUE(inForce);
  EXPECT_EQ(driver.captions(), Strings{"Sheet"});
}

class PropertySheetWidgets : public ::testing::Test {
 protected:
  // Qt needs its application object before any widget is made.
  void SetUp() override { testkit::ensureApp(); }
};

TEST_F(PropertySheetWidgets, ShowTheStartPageAndTheButtonsTheFlagsAsk) {
  struct Seen {
    // The tab and bCreated start at values the first run does not expect, so a callback that never
    // ran cannot pass.
    int tab = -1;
    bool apply = false, bCreated = true;
    QString okText;
    bool cancelEnabled = true;
  };
  auto runOnce = [](bool noApply, bool closeOnInit, const char* screen) {
    // Pages and sheet are new for each run, since the flags set on them would otherwise carry over
    // into the second.
    ThreePages t;
    // Set on C because it is the start page here; the init hook of a page not yet shown would not
    // have run when the buttons are looked at.
    t.c.closeOnInit = closeOnInit;
    t.sheet.setActivePage(2);
    if (noApply) t.sheet.addHeaderFlags(PSH_NOAPPLYNOW);
    Seen seen;
    testkit::whenModal([&](QWidget& w) {
      if (screen) testkit::saveScreen(w, "platgui", screen);
      seen.tab = w.findChild<QTabWidget*>("tabs")->currentIndex();
      // findChild returns null when there is no such button, which is how PSH_NOAPPLYNOW shows.
      seen.apply = w.findChild<QPushButton*>(QStringLiteral("id%1").arg(ID_APPLY_NOW)) != nullptr;
      // Has to come before the tab change below, which makes page B.
      seen.bCreated = t.b.created();
      seen.okText = w.findChild<QPushButton*>("id1")->text();
      seen.cancelEnabled = w.findChild<QPushButton*>("id2")->isEnabled();
      // A click on a tab makes its page.
      w.findChild<QTabWidget*>("tabs")->setCurrentIndex(1);
      EXPECT_TRUE(t.b.created());
      // The button keeps its object name "id1" when its text changes to "Close", so the same click
      // ends both runs.
      testkit::click(w, "id1");
    });
    EXPECT_EQ(t.sheet.doModal(), IDOK);
    return seen;
  };
  Seen plain = runOnce(true, false, "property-sheet");
  EXPECT_EQ(plain.tab, 2);
  EXPECT_FALSE(plain.apply);
  EXPECT_FALSE(plain.bCreated);
  EXPECT_EQ(plain.okText, "OK");
  EXPECT_TRUE(plain.cancelEnabled);
  Seen withApply = runOnce(false, true, nullptr);
  EXPECT_TRUE(withApply.apply);
  EXPECT_EQ(withApply.okText, "Close");
  EXPECT_FALSE(withApply.cancelEnabled);
}

TEST_F(PropertySheetWidgets, EscapeCancelsEvenAfterCancelToClose) {
  ThreePages t;
  t.a.closeOnInit = true;
  // The Cancel button is disabled here, but Escape still closes the sheet with IDCANCEL. The
  // journal has no "A leave": cancelling resets the page without asking whether it may be left.
  testkit::whenModal([](QWidget& w) { testkit::pressKey(w, Qt::Key_Escape); });
  EXPECT_EQ(t.sheet.doModal(), IDCANCEL);
  EXPECT_EQ(t.journal, (Strings{"A init", "A reset"}));
}

}  // namespace
