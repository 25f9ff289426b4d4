// The question a save asks before it replaces a batch file whose lines the workbench does not
// write back, in the real message box, offscreen: it names the lines and why the load was
// incomplete, and No, the default, keeps the file. Pictured into
// build/screens/Zarvtools-save-question-*.png.
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "ZarvToolsInternal.h"
#include "loaders_test_support.h"
#include "plat/gui/testing.h"
#include "plat/gui/text.h"
#include "zarvtools/ZarvLoaders.h"
#include "zarvtools/ZarvWriters.h"

namespace {

namespace testkit = plat::gui::testkit;

// Loads a project whose load fails, finds the objects of its two batch files and tries to save
// each over its file on disk. Every save opens a message box, which a callback registered
// beforehand examines and answers with Enter. The save must then come back as cancelled with the
// file's content unchanged.
class WriterQuestionsWindowTest : public SampleTreeTest {
 protected:
  void SetUp() override {
    testkit::ensureApp();
    SampleTreeTest::SetUp();
  }
};

TEST_F(WriterQuestionsWindowTest, TheBoxNamesWhatWouldBeLostAndEnterKeepsTheFile) {
  MakeProjectOfAnUnknownPlatform();
  CZarvLoadProject load;
  load.Create(&listener);
  // The load has to fail and yet leave the project and its file objects behind, since the lookups
  // below depend on them.
  ASSERT_TRUE(load.LoadProject(root, "BADPLAT").IsError());
  CQuvProperty project = CQuvObjectReference(Key(g_cCZarvProject, g_cProjectName, "BADPLAT")).GetObjectKey();
  CQuvProperty batch, cesysgen;
  ASSERT_FALSE(ZarvGetChildObject(project, g_cContainsRelationshipKey, g_cCZarvProjectbatFile, batch).IsError());
  ASSERT_FALSE(ZarvGetChildObject(project, g_cContainsRelationshipKey, g_cCZarvCesysgenbatFile, cesysgen).IsError());
  const CString batchPath = Properties(batch).GetString(g_cPath);
  const CString cesysgenPath = Properties(cesysgen).GetString(g_cPath);

  struct Case {
    const char* screen;
    // Held as a callable so that the save starts only after the loop has registered its callback
    // for the box.
    std::function<CQuvError()> save;
    std::filesystem::path file;
    // Indentation and line end are part of the text searched for, so the box must quote the line
    // whole.
    std::string named;  // a line the box names
  } cases[] = {
      {"save-question-project-bat",
       [&] { return CZarvSaveProjectbatFile().SaveProjectbatFile(batch, batchPath); },
       OnDisk("PUBLIC/BADPLAT/BADPLAT.BAT"), "    set BADPLAT_OPTION=keep me\n"},
      {"save-question-cesysgen-bat",
       [&] { return CZarvPersistCesysgenbatFile().PersistCesysgenbatFile(cesysgen, cesysgenPath); },
       OnDisk("PUBLIC/BADPLAT/OAK/MISC/CESYSGEN.BAT"), "    set GWES_COMPONENTS=gwe1 gwe2 wmbase msgque\n"},
  };
  QuvSetUserInterface(nullptr);  // the real message box
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    const std::string original = pwtest::readFile(c.file);
    std::string text;
    // Both start false, so a box that never appears fails the test.
    bool noIsDefault = false, fits = false;
    testkit::whenModal([&](QWidget& box) {
      testkit::saveScreen(box, "Zarvtools", c.screen);
      // This is the name Qt itself gives to the text label of a message box.
      if (auto* label = box.findChild<QLabel*>("qt_msgbox_label")) text = plat::gui::fromQt(label->text());
      auto* no = box.findChild<QPushButton*>("id7");
      noIsDefault = no && no->isDefault();
      fits = box.screen() && box.screen()->availableGeometry().contains(box.frameGeometry());
      // Enter presses the default button, so the answer No is reached without clicking it.
      testkit::pressKey(box, Qt::Key_Return);
    });
    const CQuvError error = c.save();
    EXPECT_TRUE(testkit::modalActionsDone());
    EXPECT_EQ(error.GetErrorCode(), QUV_CANCELLED);
    // Searching backwards from position 0 can match only at the start, so this tests the opening
    // words.
    EXPECT_EQ(text.rfind("The workbench could not read the whole of \"", 0), 0u) << text;
    EXPECT_NE(text.find(c.named), std::string::npos) << text;
    EXPECT_TRUE(noIsDefault);
    EXPECT_TRUE(fits);
    EXPECT_EQ(pwtest::readFile(c.file), original);
  }
}

}  // namespace
