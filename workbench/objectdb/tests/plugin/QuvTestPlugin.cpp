// Object and property-sheet classes that the tests bind at run time, module "QUVTESTPLUGIN.DLL".
#include <atomic>

#include "quvstore/QuvObject.h"
#include "quvstore/QuvObjectDatabase.h"
#include "quvstore/QuvPlugin.h"
#include "quvutil/QuvUserInterface.h"

namespace {

// Where the widgets count their destructions; the counter belongs to the test and outlives the library.
std::atomic<int>* g_destroyed = nullptr;

const char* const kRed[16] = {"9999999999999999", "9FFFFFFFFFFFFFF9", "9FFFFFFFFFFFFFF9", "9FFFFFFFFFFFFFF9",
                              "9FFFFFFFFFFFFFF9", "9FFFFFFFFFFFFFF9", "9FFFFFFFFFFFFFF9", "9FFFFFFFFFFFFFF9",
                              "9FFFFFFFFFFFFFF9", "9FFFFFFFFFFFFFF9", "9FFFFFFFFFFFFFF9", "9FFFFFFFFFFFFFF9",
                              "9FFFFFFFFFFFFFF9", "9FFFFFFFFFFFFFF9", "9FFFFFFFFFFFFFF9", "9999999999999999"};
const char* const kGreen[16] = {"AAAAAAAAAAAAAAAA", "AAAAAAAAAAAAAAAA", "AAAAAAAAAAAAAAAA", "AAAAAAAAAAAAAAAA",
                                "AAAAAAAAAAAAAAAA", "AAAAAAAAAAAAAAAA", "AAAAAAAAAAAAAAAA", "AAAAAAAAAAAAAAAA",
                                "AAAAAAAAAAAAAAAA", "AAAAAAAAAAAAAAAA", "AAAAAAAAAAAAAAAA", "AAAAAAAAAAAAAAAA",
                                "AAAAAAAAAAAAAAAA", "AAAAAAAAAAAAAAAA", "AAAAAAAAAAAAAAAA", "AAAAAAAAAAAAAAAA"};
const char* const kBlue[16] = {"CCCCCCCCCCCCCCCC", "CCCCCCCCCCCCCCCC", "CCCCCCCCCCCCCCCC", "CCCCCCCCCCCCCCCC",
                               "CCCCCCCCCCCCCCCC", "CCCCCCCCCCCCCCCC", "CCCCCCCCCCCCCCCC", "CCCCCCCCCCCCCCCC",
                               "CCCCCCCCCCCCCCCC", "CCCCCCCCCCCCCCCC", "CCCCCCCCCCCCCCCC", "CCCCCCCCCCCCCCCC",
                               "CCCCCCCCCCCCCCCC", "CCCCCCCCCCCCCCCC", "CCCCCCCCCCCCCCCC", "CCCCCCCCCCCCCCCC"};

const QuvBitmapResource kBitmaps[] = {{9001, 16, 16, kRed}, {9002, 16, 16, kGreen}, {9003, 16, 16, kBlue}};
const CQuvBitmapTable kBitmapTable("QUVTESTPLUGIN.DLL", kBitmaps, 3);

}  // namespace

// An object class with a short description of its own, counting its destructions.
class CTestWidget : public CQuvObject {
  QUV_DECLARE_OBJECT_STATICS(CTestWidget)

 public:
  ~CTestWidget() override {
    if (g_destroyed) ++*g_destroyed;
  }
  CString GetShortUserDescription() override { return "Widget '" + m_properties.GetString("Name") + "'"; }
};
QUV_IMPLEMENT_OBJECT_STATICS(CTestWidget, 9001, 9002, 9003)

// Its normal picture names a bitmap that no module holds.
class CTestNoPicture : public CQuvObject {
  QUV_DECLARE_OBJECT_STATICS(CTestNoPicture)
};
QUV_IMPLEMENT_OBJECT_STATICS(CTestNoPicture, 9999, 9002, 9002)

// Exported without its open-picture getter.
class CTestNoOpenGetter : public CQuvObject {
  QUV_DECLARE_OBJECT_STATICS(CTestNoOpenGetter)
};
QUV_IMPLEMENT_OBJECT_STATICS(CTestNoOpenGetter, 9001, 9001, 9001)

// Stands in for a property sheet: it answers DoModal with the Int32 "Sheet Answer" of the object
// (OK without one) and, when confirmed and editable, merges the object's "Sheet Edit" list into the
// object as a page's apply would, so that the key may change.
class CTestSheet : public IQuvObjectPropertySheet {
 public:
  static CTestSheet* CreateInstance() { return new (std::nothrow) CTestSheet; }
  void AddHeaderFlags(DWORD flags) override { m_flags |= flags; }
  CQuvError Create(CQuvProperty& properties, bool readOnly) override {
    m_old = m_new = properties;
    m_readOnly = readOnly;
    return CQuvError();
  }
  INT_PTR DoModal() override {
    if (!(m_flags & PSH_NOAPPLYNOW)) return -1;
    const CQuvProperty* answer = m_old.GetPropertyPointer("Sheet Answer");
    INT_PTR result = answer ? answer->GetInt32() : IDOK;
    if (result != IDOK || m_readOnly) return result;
    CQuvProperty edit;
    if (m_old.GetProperty("Sheet Edit", edit)) {
      edit.SetName(CString());
      m_new.Merge(edit);
      m_new.RemoveProperty("Sheet Edit");
      CQuvProperty newKey;
      QuvGetObjectDatabase()->UpdateObject(m_old, m_new, newKey, true);
    }
    return result;
  }
  void GetNewObjectProperties(CQuvProperty& properties) override { properties = m_new; }

 private:
  DWORD m_flags = 0;
  bool m_readOnly = false;
  CQuvProperty m_old, m_new;
};

// A widget whose class comes after the class records when the database walks its tables.
class CTestGadget : public CTestWidget {
  QUV_DECLARE_OBJECT_STATICS(CTestGadget)
};
QUV_IMPLEMENT_OBJECT_STATICS(CTestGadget, 9001, 9002, 9003)

extern "C" __attribute__((visibility("default"))) void QuvTestPluginCountDestructions(std::atomic<int>* counter) {
  g_destroyed = counter;
}

QUV_BEGIN_MODULE_EXPORTS
QUV_EXPORT_OBJECT_CLASS(CTestWidget)
QUV_EXPORT_OBJECT_CLASS(CTestNoPicture)
QUV_EXPORT_OBJECT_CLASS(CTestGadget)
QUV_EXPORT_OBJECT_FACTORY(CTestNoOpenGetter)
QUV_EXPORT_FUNCTION(QUV_NORMAL_PICTURE_EXPORT_NAME("CTestNoOpenGetter"),
                    static_cast<QuvPictureGetter>(&CTestNoOpenGetter::GetNormal16x16Bitmap))
QUV_EXPORT_FUNCTION(QUV_SELECTED_PICTURE_EXPORT_NAME("CTestNoOpenGetter"),
                    static_cast<QuvPictureGetter>(&CTestNoOpenGetter::GetSelected16x16Bitmap))
QUV_EXPORT_FUNCTION(QUV_FACTORY_EXPORT_NAME("CTestNullObject"),
                    static_cast<QuvObjectFactory>([]() -> CQuvObject* { return nullptr; }))
QUV_EXPORT_FUNCTION(QUV_NORMAL_PICTURE_EXPORT_NAME("CTestNullObject"),
                    static_cast<QuvPictureGetter>(&CTestWidget::GetNormal16x16Bitmap))
QUV_EXPORT_FUNCTION(QUV_OPEN_PICTURE_EXPORT_NAME("CTestNullObject"),
                    static_cast<QuvPictureGetter>(&CTestWidget::GetOpen16x16Bitmap))
QUV_EXPORT_FUNCTION(QUV_SELECTED_PICTURE_EXPORT_NAME("CTestNullObject"),
                    static_cast<QuvPictureGetter>(&CTestWidget::GetSelected16x16Bitmap))
QUV_EXPORT_SHEET_CLASS(CTestSheet)
QUV_END_MODULE_EXPORTS
