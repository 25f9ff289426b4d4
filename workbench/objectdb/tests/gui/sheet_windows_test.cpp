// The sheets of objects with their windows, offscreen: a tool thread's sheet runs on the GUI
// thread, the read-only look, and the pictures of the classes in the GUI layer's image lists.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <atomic>
#include <thread>

#include "database_fixture.h"
#include "plat/gui/app.h"
#include "plat/gui/testing.h"
#include "quvstore/QuvObjectReference.h"
#include "quvstore/QuvPictures.h"

namespace {

namespace testkit = plat::gui::testkit;
using Strings = std::vector<std::string>;

// Adds a second class to the fixture, CTestGadget, which borrows the widgets' property sheet, and
// one gadget to open it on.
class SheetWindows : public DatabaseTest {
 protected:
  void SetUp() override {
    testkit::ensureApp();
    DatabaseTest::SetUp();
    CQuvProperty gadgets =
        ClassRecord("CTestGadget", {{"Name"}}, {CQuvProperty(g_cPropertySheetClassName, CString("CTestWidgetSheet"))});
    ASSERT_FALSE(db.InsertClass(gadgets).IsError());
    Insert(List({CQuvProperty(g_cClassName, CString("CTestGadget")), CQuvProperty("Name", CString("a")),
                 CQuvProperty("Colour", CString("red"))}));
    // Drops the events of the setup, so that the tests see only what their sheet causes.
    listener.Take();
  }
  // Holds the class and the name but no colour, which is enough to find the gadget whatever its
  // colour has become.
  CQuvProperty GadgetKey(const CString& name) {
    return List({CQuvProperty(g_cClassName, CString("CTestGadget")), CQuvProperty("Name", name)});
  }
};

TEST_F(SheetWindows, ASheetAskedForByAToolThreadRunsOnTheGuiThread) {
  bool onGui = false;
  QString tab;
  // Has to be set up before the sheet is asked for, because ShowPropertySheet returns only once
  // the sheet is closed, and this callback is what closes it.
  testkit::whenModal([&](QWidget& sheet) {
    onGui = plat::gui::isUiThread();
    tab = sheet.findChild<QTabWidget*>("tabs")->tabText(sheet.findChild<QTabWidget*>("tabs")->currentIndex());
    testkit::typeInto(sheet, "id101", "blue");
    testkit::saveScreen(sheet, "Quvstore", "property-sheet");
    testkit::click(sheet, "id1");
  });
  // Atomic because the GUI thread polls it while the tool thread sets it.
  std::atomic<bool> done{false};
  CQuvError result;
  std::thread tool([&] {
    result = CQuvObjectReference(GadgetKey("a")).ShowPropertySheet(false);
    done = true;
  });
  // The GUI thread has to keep handling events here. Joining the tool thread straight away would
  // block both: the tool waits for the sheet, and the sheet needs this thread.
  EXPECT_TRUE(testkit::pumpUntil([&] { return done.load(); }));
  tool.join();
  // The result is a plain object, read only after the join.
  ASSERT_FALSE(result.IsError()) << Message(result);
  EXPECT_TRUE(onGui);
  // The gadget's sheet carries the widgets' tab, as its class record names that sheet class.
  EXPECT_EQ(tab, "Widget");
  CQuvProperty p;
  db.GetObjectProperties(GadgetKey("a"), p);
  EXPECT_EQ(p.GetString("Colour"), "blue");
  EXPECT_EQ(listener.Take(), Strings{"changed [Class=CTestGadget Name=a]"});
}

TEST_F(SheetWindows, AReadOnlySheetShowsDisabledControlsAndClose) {
  // Both start as true, so the test also fails if the callback does not run at all.
  bool nameEnabled = true, cancelEnabled = true;
  QString ok;
  testkit::whenModal([&](QWidget& sheet) {
    nameEnabled = sheet.findChild<QLineEdit*>("id100")->isEnabled();
    ok = sheet.findChild<QPushButton*>("id1")->text();
    cancelEnabled = sheet.findChild<QPushButton*>("id2")->isEnabled();
    testkit::saveScreen(sheet, "Quvstore", "property-sheet-read-only");
    testkit::click(sheet, "id1");
  });
  // Called on the GUI thread itself, so no second thread or pumping is needed.
  ASSERT_FALSE(CQuvObjectReference(GadgetKey("a")).ShowPropertySheet(true).IsError());
  EXPECT_FALSE(nameEnabled);
  EXPECT_EQ(ok, "Close");
  EXPECT_FALSE(cancelEnabled);
  // Closing a read-only sheet with the same button that saves elsewhere stores nothing and raises
  // no event.
  EXPECT_TRUE(listener.Take().empty());
}

TEST_F(SheetWindows, ThePicturesOfTheClassesBecomeTheLayersImageList) {
  CImageList* held = nullptr;
  ASSERT_FALSE(db.Get16x16ImageList(held).IsError());
  ASSERT_NE(held, nullptr);
  const CImageList& images = *held;
  const plat::gui::ImageList list = QuvToGuiImageList(images);
  ASSERT_EQ(list.count(), images.GetImageCount());
  ASSERT_GT(list.count(), 0);
  EXPECT_EQ(list.imageWidth(), 16);
  CImageList::Image first;
  ASSERT_TRUE(images.GetImage(0, first));
  const QColor corner = list.image(0).pixelColor(0, 0);
  // An image without a transparency mask, or with a zero entry for the pixel, is opaque there:
  // alpha 255. A non-zero entry gives 0.
  EXPECT_EQ(corner.alpha(), first.transparent.empty() || !first.transparent[0] ? 255 : 0);
  // The colour is compared only for an opaque pixel; under a transparent one it need not be kept.
  if (corner.alpha() == 255) {
    EXPECT_EQ(plat::gui::toColorref(corner), first.pixels[0]);
  }

  CBitmap bitmap;
  ASSERT_FALSE(QuvLoadBitmapResource(9001, bitmap).IsError());
  const QImage red = QuvImageFromBitmap(bitmap);
  EXPECT_EQ(red.size(), QSize(16, 16));
  // Pixels lie row by row, 16 to a row, so column 5 of row 5 is at index 85.
  EXPECT_EQ(plat::gui::toColorref(red.pixelColor(5, 5)), bitmap.GetPixels()[5 * 16 + 5]);
  // An empty bitmap gives a null image instead of failing.
  EXPECT_TRUE(QuvImageFromBitmap(CBitmap()).isNull());
}

}  // namespace
