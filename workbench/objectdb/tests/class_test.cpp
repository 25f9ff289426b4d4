// Class records bound at run time to the test plug-in.
#include "database_fixture.h"
#include "quvstore/QuvClass.h"

namespace {

// Binds class records to a library loaded by name, and checks what is taken from it: factories for
// objects and property sheets, and pictures for the image list. A test hands Create a record as a
// property list, then reads the picture indexes back with GetProperties or makes objects through
// the record. The image list starts empty for each test, so the expected indexes follow from the
// order in which pictures are added. PluginLoaded, asked after the records are gone, shows whether
// their references to the library were released.
class ClassRecordTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(images.Create(16, 16, ILC_MASK, 30, 15)); }
  PluginFolder plugin;
  CImageList images;
  // Higher than any index the few pictures of these tests reach, so that finding it in a record
  // can only mean the default was used.
  static constexpr int kDefault = 77;
};

TEST_F(ClassRecordTest, BindsFactoriesAndPicturesByTheirExportedNames) {
  {
    // Lives in a block of its own, so that it is destroyed before the last check asks whether the
    // plug-in is still loaded.
    CQuvClass record;
    CQuvError error = record.Create(ClassRecord("CTestWidget"), images, kDefault);
    ASSERT_FALSE(error.IsError()) << Message(error);
    EXPECT_TRUE(PluginLoaded());
    CQuvProperty properties;
    record.GetProperties(properties);
    // The list was empty, so the normal, open and selected pictures take 0, 1 and 2 in the order
    // they are added.
    EXPECT_EQ(properties.GetInt32(g_cNormal16x16BitmapIndex), 0);
    EXPECT_EQ(properties.GetInt32(g_cOpen16x16BitmapIndex), 1);
    EXPECT_EQ(properties.GetInt32(g_cSelected16x16BitmapIndex), 2);
    CImageList::Image red;
    ASSERT_TRUE(images.GetImage(0, red));
    EXPECT_EQ(red.pixels[0], RGB(255, 0, 0));
    // In a picture 16 pixels wide, counted row by row, 17 = 16 + 1 is the second pixel of the
    // second row.
    EXPECT_TRUE(red.transparent[17]);

    CQuvObject* object = nullptr;
    ASSERT_FALSE(record.CreateObject(object).IsError());
    ASSERT_NE(object, nullptr);
    CQuvProperty named = Widget("Gear");
    object->SetProperties(named);
    EXPECT_EQ(object->GetShortUserDescription(), "Widget 'Gear'");
    // The caller owns what the factory made. It is deleted while the record still holds the
    // library, as the destructor's code lies in there.
    delete object;
    // The sheet's library was not named, so the object's library answers for it.
    IQuvObjectPropertySheet* sheet = nullptr;
    ASSERT_FALSE(record.CreateObjectPropertySheet(sheet).IsError());
    ASSERT_NE(sheet, nullptr);
    delete sheet;
  }
  // Both references the record held are gone with it.
  EXPECT_FALSE(PluginLoaded());
}

TEST_F(ClassRecordTest, LibraryNamesIgnoreCase) {
  CQuvClass record;
  CQuvProperty lower = ClassRecord("CTestWidget");
  // Takes the place of the upper-case name that ClassRecord gave.
  lower.AddProperty(CQuvProperty(g_cObjectImplementationModuleName, CString("quvtestplugin.dll")));
  EXPECT_FALSE(record.Create(lower, images, kDefault).IsError());
}

// Each case spoils one thing in a record that would otherwise bind, so the message shows which
// check refused it. A refused record must stay unusable, and must let go of whatever libraries it
// had loaded by then.
TEST_F(ClassRecordTest, RefusedRecords) {
  // Has the name of a library but holds only text, for the case that names BROKEN.DLL. The message
  // expected there stops before the loader's own reason, which is not compared.
  pwtest::writeFile(plugin.path() / "libBroken.so", "not a library");
  const CString widget = "CTestWidget";
  const CString openGetter = "?GetOpen16x16Bitmap@CTestNoOpenGetter@@SA?AVCQuvError@@AAVCBitmap@@@Z";
  struct Case {
    const char* what;
    CQuvProperty record;
    // The cases expect 7 where the record itself is malformed, and 1017 where a library or an
    // exported function cannot be had.
    DWORD code;
    std::string message;  // the start of the message
  } cases[] = {
      {"not a list", CQuvProperty("x", CString("y")), 7, "Object properties not in expected format."},
      {"Class not a String",
       [&] {
         CQuvProperty r = ClassRecord(widget);
         r.AddProperty(CQuvProperty(g_cClassName, 5));
         return r;
       }(),
       7, "Class properties must include a \"Class\" attribute."},
      {"no sheet class",
       [&] {
         CQuvProperty r = ClassRecord(widget);
         r.RemoveProperty(g_cPropertySheetClassName);
         return r;
       }(),
       7, "Class properties must include a \"Property Sheet Class\" attribute."},
      {"no module",
       [&] {
         CQuvProperty r = ClassRecord(widget);
         r.RemoveProperty(g_cObjectImplementationModuleName);
         return r;
       }(),
       7, "Class properties must include a \"Object Implementation Module Name\" attribute."},
      {"unknown library",
       ClassRecord(widget, {{"Name"}}, {CQuvProperty(g_cObjectImplementationModuleName, CString("NOSUCH.DLL"))}), 1017,
       "Failed to load module \"NOSUCH.DLL\". The error was: The specified module could not be found."},
      {"a path is no module name",
       ClassRecord(widget, {{"Name"}},
                   {CQuvProperty(g_cObjectImplementationModuleName, CString("../tests/QUVTESTPLUGIN.DLL"))}),
       1017,
       "Failed to load module \"../tests/QUVTESTPLUGIN.DLL\". The error was: The specified module could not be found."},
      {"not a library",
       ClassRecord(widget, {{"Name"}}, {CQuvProperty(g_cObjectImplementationModuleName, CString("BROKEN.DLL"))}), 1017,
       "Failed to load module \"BROKEN.DLL\". The error was: "},
      {"unknown sheet library",
       ClassRecord(widget, {{"Name"}}, {CQuvProperty(g_cPropertySheetImplementationModuleName, CString("NOSUCH.DLL"))}),
       1017, "Failed to load module \"NOSUCH.DLL\"."},
      {"unknown class", ClassRecord("CNoSuchClass"), 1017,
       "Failed to get pointer to procedure \"?CreateInstance@CNoSuchClass@@SAPAV1@XZ\" in module "
       "\"QUVTESTPLUGIN.DLL\". "
       "The error was: The specified procedure could not be found."},
      {"unknown sheet class",
       ClassRecord(widget, {{"Name"}}, {CQuvProperty(g_cPropertySheetClassName, CString("CNoSheet"))}), 1017,
       "Failed to get pointer to procedure \"?CreateInstance@CNoSheet@@SAPAV1@XZ\" in module \"QUVTESTPLUGIN.DLL\"."},
      {"a library without exports",
       ClassRecord(widget, {{"Name"}}, {CQuvProperty(g_cObjectImplementationModuleName, CString("QUVUTIL.DLL"))}), 1017,
       "Failed to get pointer to procedure \"?CreateInstance@CTestWidget@@SAPAV1@XZ\" in module \"QUVUTIL.DLL\"."},
      {"no open picture", ClassRecord("CTestNoOpenGetter"), 1017,
       "Failed to get pointer to procedure \"" + openGetter + "\" in module \"QUVTESTPLUGIN.DLL\"."},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    CQuvClass record;
    CQuvError error = record.Create(c.record, images, kDefault);
    EXPECT_EQ(error.GetErrorCode(), c.code);
    EXPECT_EQ(Message(error).substr(0, c.message.size()), c.message);
    // Starts as a pointer that is not null, so that the null found below proves that CreateObject
    // cleared it.
    CQuvObject* object = reinterpret_cast<CQuvObject*>(1);
    error = record.CreateObject(object);
    EXPECT_EQ(Message(error), "Class not initialized.");
    EXPECT_EQ(object, nullptr);
    IQuvObjectPropertySheet* sheet = nullptr;
    EXPECT_EQ(Message(record.CreateObjectPropertySheet(sheet)), "Class not initialized.");
  }
  // The class without an open getter left its normal picture in the list.
  EXPECT_EQ(images.GetImageCount(), 1);
  // Some cases fail after the plug-in was loaded, such as the one with an unknown sheet class; the
  // failed records must have released it all the same.
  EXPECT_FALSE(PluginLoaded());
}

// A getter that exists but yields no picture does not refuse the record, unlike a getter that is
// missing. The normal picture gets the default 77, which also replaces the 555 the record came
// with. The open one is then the first in the list, at 0, and the count of 2 leaves room for the
// selected one.
TEST_F(ClassRecordTest, PictureThatCannotBeHadTakesTheDefaultIndex) {
  CQuvClass record;
  CQuvProperty given = ClassRecord("CTestNoPicture", {{"Name"}}, {CQuvProperty(g_cNormal16x16BitmapIndex, 555)});
  ASSERT_FALSE(record.Create(given, images, kDefault).IsError());
  CQuvProperty properties;
  record.GetProperties(properties);
  EXPECT_EQ(properties.GetInt32(g_cNormal16x16BitmapIndex), kDefault);
  EXPECT_EQ(properties.GetInt32(g_cOpen16x16BitmapIndex), 0);
  EXPECT_EQ(images.GetImageCount(), 2);
}

TEST_F(ClassRecordTest, ConstantPropertiesAreRefused) {
  CQuvClass record;
  ASSERT_FALSE(record.Create(ClassRecord("CTestWidget"), images, kDefault).IsError());
  // A copy from before the refused calls, to show that they changed nothing, not merely that they
  // answered with an error.
  CQuvProperty before;
  record.GetProperties(before);
  const CQuvProperty replacement = List({CQuvProperty("Other", 1)});
  EXPECT_EQ(Message(record.SetProperties(replacement)), "Can't set class properties.");
  EXPECT_EQ(Message(record.MergeProperties(replacement)), "Can't merge class properties.");
  CQuvProperty after;
  record.GetProperties(after);
  EXPECT_EQ(after, before);
}

// The names are looked up in the library's exports as they are, so one wrong character means a
// procedure that is not found. In the factory's name the 1 of PAV1@ refers back to the class
// already named, which is why the class appears once although it is also the type returned.
TEST(QuvExportNames, AreBuiltCharacterForCharacter) {
  EXPECT_EQ(QuvExportNameOfFactory("CZarvProject"), "?CreateInstance@CZarvProject@@SAPAV1@XZ");
  EXPECT_EQ(QuvExportNameOfNormalPicture("CZarvProject"),
            "?GetNormal16x16Bitmap@CZarvProject@@SA?AVCQuvError@@AAVCBitmap@@@Z");
  EXPECT_EQ(QuvExportNameOfOpenPicture("CZarvProject"),
            "?GetOpen16x16Bitmap@CZarvProject@@SA?AVCQuvError@@AAVCBitmap@@@Z");
  EXPECT_EQ(QuvExportNameOfSelectedPicture("CZarvProject"),
            "?GetSelected16x16Bitmap@CZarvProject@@SA?AVCQuvError@@AAVCBitmap@@@Z");
}

}  // namespace
