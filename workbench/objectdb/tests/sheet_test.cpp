// Property sheets of objects, run without a display by the dialog driver: one extraction and one
// update per confirmation, the after-apply steps, the refusals that keep the sheet open, read-only
// sheets and pages without a sheet.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "database_fixture.h"
#include "plat/gui/fakes.h"
#include "quvstore/QuvObjectReference.h"
#include "quvstore/QuvPropertySheet.h"
#include "quvutil/QuvUserInterface.h"

namespace {

using namespace plat::gui;
using Strings = std::vector<std::string>;

CQuvProperty Gadget(const CString& name, std::initializer_list<CQuvProperty> more = {}) {
  CQuvProperty g = List({CQuvProperty(g_cClassName, CString("CTestGadget")), CQuvProperty("Name", name)});
  for (const CQuvProperty& p : more) g.AddProperty(p);
  return g;
}

class ObjectSheetTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    CQuvProperty gadgets =
        ClassRecord("CTestGadget", {{"Name"}}, {CQuvProperty(g_cPropertySheetClassName, CString("CTestWidgetSheet"))});
    ASSERT_FALSE(db.InsertClass(gadgets).IsError());
    Insert(Gadget("a", {CQuvProperty("Colour", CString("red"))}));
    Insert(Gadget("b"));
    void* handle = ::dlopen(QUV_TEST_PLUGIN, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    setJournal = reinterpret_cast<void (*)(Strings*)>(::dlsym(handle, "QuvTestPluginSheetJournal"));
    ::dlclose(handle);
    ASSERT_NE(setJournal, nullptr);
    setJournal(&journal);
    listener.Take();
  }
  void TearDown() override {
    if (setJournal) setJournal(nullptr);
  }
  CString Get(const CString& name, const CString& attribute) {
    CQuvProperty p;
    db.GetObjectProperties(Gadget(name), p);
    return p.GetString(attribute);
  }

  void (*setJournal)(Strings*) = nullptr;
  Strings journal;
  ScriptedPrompts prompts;
  SeamScope promptsScope{prompts};
  ScriptedDialogs dialogs;
};

// The widget page is page 1, the notes page page 2; the sheet opens on the widget page.
PropertyPage& PageOf(PropertySheet& s, int index) { return *s.page(index); }

TEST_F(ObjectSheetTest, AConfirmationExtractsAllPagesOnceAndUpdatesOnceAlsoWhenTheKeyChanges) {
  bool genericMadeAtFirst = true;
  dialogs.nextSheet([&](PropertySheet& s) {
    genericMadeAtFirst = PageOf(s, 0).created();
    EXPECT_EQ(PageOf(s, 1).controls().text(100), "a");
    EXPECT_EQ(PageOf(s, 1).controls().text(101), "red");
    PageOf(s, 1).type(100, "renamed");  // a key attribute
    PageOf(s, 1).click(102);
    s.chooseTab(2);
    PageOf(s, 2).type(110, "two pages");
    s.pressOK();
  });
  CQuvObjectReference reference(Gadget("a"));
  CQuvError result = reference.ShowPropertySheet(false);
  ASSERT_FALSE(result.IsError()) << Message(result);
  EXPECT_FALSE(genericMadeAtFirst);
  EXPECT_EQ(dialogs.captions(), Strings{"Widget Properties"});
  // One extraction; the notes page's own step sees the key before and after.
  EXPECT_EQ(journal, (Strings{"extract", "after apply: a -> renamed"}));
  EXPECT_FALSE(db.ObjectExists(Gadget("a")));
  EXPECT_EQ(Get("renamed", "Notes"), "two pages");
  EXPECT_EQ(Get("renamed", "Colour"), "red");
  CQuvProperty heavy;
  CQuvProperty props;
  db.GetObjectProperties(Gadget("renamed"), props);
  ASSERT_TRUE(props.GetProperty("Heavy", heavy));
  EXPECT_EQ(heavy.GetInt32(), 1);
  // The listeners hear of the one update (a new key: the object under it, the old one gone), and
  // the reference follows the new key.
  EXPECT_EQ(listener.Take(),
            (Strings{"inserted [Class=CTestGadget Name=renamed]", "deleted [Class=CTestGadget Name=a]"}));
  EXPECT_EQ(Brief(reference.GetObjectKey()), "[Class=CTestGadget Name=renamed]");
  EXPECT_TRUE(prompts.boxes().empty());
}

TEST_F(ObjectSheetTest, ASimilarObjectIsNamedAndTheSheetStaysOpenWithNothingWritten) {
  bool openAfterRefusal = false;
  dialogs.nextSheet([&](PropertySheet& s) {
    PageOf(s, 1).type(100, "B");  // the key of the other gadget, ignoring case
    s.pressOK();
    openAfterRefusal = s.running();
    s.pressCancel();
  });
  CQuvError result = CQuvObjectReference(Gadget("a")).ShowPropertySheet(false);
  EXPECT_EQ(result.GetErrorCode(), QUV_CANCELLED);
  EXPECT_EQ(Message(result), "User cancelled operation.");
  EXPECT_TRUE(openAfterRefusal);
  EXPECT_EQ(prompts.texts(), Strings{"A similar object, \"Widget 'b'\", Already exists. Select different key "
                                     "attributes or delete or modify the other object."});
  EXPECT_EQ(prompts.boxes().at(0).style, MB_ICONEXCLAMATION);
  EXPECT_TRUE(db.ObjectExists(Gadget("a")));
  EXPECT_TRUE(listener.Take().empty());
}

TEST_F(ObjectSheetTest, ARefusedExtractionIsShownAndASecondTryGoesThrough) {
  dialogs.nextSheet([&](PropertySheet& s) {
    PageOf(s, 1).type(101, "refuse");
    s.pressOK();
    PageOf(s, 1).type(101, "blue");
    PageOf(s, 1).type(100, "c");
    s.pressOK();
  });
  ASSERT_FALSE(CQuvObjectReference(Gadget("a")).ShowPropertySheet(false).IsError());
  EXPECT_EQ(prompts.texts(), Strings{"Colour refused"});
  // Two extractions; no after-apply step: the notes page was never shown, so it never applies.
  EXPECT_EQ(journal, (Strings{"extract", "extract"}));
  EXPECT_EQ(Get("c", "Colour"), "blue");

  // An edit that keeps the key is one change.
  dialogs.nextSheet([&](PropertySheet& s) {
    PageOf(s, 1).type(101, "green");
    s.pressOK();
  });
  listener.Take();
  ASSERT_FALSE(CQuvObjectReference(Gadget("c")).ShowPropertySheet(false).IsError());
  EXPECT_EQ(listener.Take(), Strings{"changed [Class=CTestGadget Name=c]"});
}

TEST_F(ObjectSheetTest, AReadOnlySheetDisablesTheTabStopsShowsCloseAndWritesNothing) {
  std::vector<bool> enabled;
  bool closeOnly = false;
  dialogs.nextSheet([&](PropertySheet& s) {
    Controls& c = PageOf(s, 1).controls();
    for (int id : {100, 101, 102}) enabled.push_back(c.enabled(id));
    closeOnly = s.cancelToCloseInForce();
    s.chooseTab(0);
    // The generic page has no tab stops: it looks as it does when editable.
    EXPECT_TRUE(PageOf(s, 0).controls().enabled(1010));
    EXPECT_EQ(PageOf(s, 0).controls().text(1010), "Widget 'a'");
    s.pressOK();
  });
  ASSERT_FALSE(CQuvObjectReference(Gadget("a")).ShowPropertySheet(true).IsError());
  EXPECT_EQ(enabled, (std::vector<bool>{false, false, false}));
  EXPECT_TRUE(closeOnly);
  EXPECT_TRUE(journal.empty());
  EXPECT_TRUE(listener.Take().empty());
}

// Adds one page and keeps the base extraction.
class CPagesOnlySheet : public CQuvObjectPropertySheet {
 protected:
  CQuvError AddAndInitializePropertyPages(CQuvProperty&) override {
    addPage(&m_page);
    return CQuvError();
  }

 public:
  CQuvObjectPropertyPage m_page;
};

TEST_F(ObjectSheetTest, TheBaseSheetRefusesToCreateAndToExtract) {
  CQuvObjectPropertySheet bare;
  CQuvProperty props = Gadget("a");
  CQuvError created = bare.Create(props, false);
  EXPECT_EQ(created.GetErrorCode(), QUV_FAILURE);
  EXPECT_FALSE(created.HasErrorMsg());

  CPagesOnlySheet pagesOnly;
  ASSERT_FALSE(pagesOnly.Create(props, false).IsError());
  EXPECT_EQ(pagesOnly.m_page.GetSheet(), &pagesOnly);
  bool open = false;
  dialogs.nextSheet([&](PropertySheet& s) {
    s.pressOK();
    open = s.running();
  });
  EXPECT_EQ(pagesOnly.doModal(), IDCANCEL);
  EXPECT_TRUE(open);
  EXPECT_EQ(prompts.boxes().size(), 1u);  // the extraction's failure, shown
  EXPECT_TRUE(listener.Take().empty());
}

TEST_F(ObjectSheetTest, APageThatNoSheetLinkedRefusesEveryApply) {
  CQuvObjectPropertyPage page;
  PropertySheet plain("Plain");
  plain.addPage(&page);
  BOOL applied = TRUE;
  bool closeOnly = true;
  dialogs.nextSheet([&](PropertySheet& s) {
    closeOnly = s.cancelToCloseInForce();
    applied = page.OnApply();
    s.pressOK();
  });
  EXPECT_EQ(plain.doModal(), IDCANCEL);  // OK was refused; the script left it open
  EXPECT_FALSE(applied);
  EXPECT_FALSE(closeOnly);
  EXPECT_EQ(page.GetSheet(), nullptr);
}

}  // namespace
