// Object and property-sheet classes that the tests bind at run time, module "QUVTESTPLUGIN.DLL".
#include <atomic>
#include <string>
#include <vector>

#include "quvstore/QuvObject.h"
#include "quvstore/QuvObjectDatabase.h"
#include "quvstore/QuvObjectReference.h"
#include "quvstore/QuvPlugin.h"
#include "quvstore/QuvPropertySheet.h"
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
const CQuvBitmapTable kBitmapTable(kBitmaps, 3);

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

// A real sheet of three pages over the GUI layer: a generic page without tab stops, the widget's
// own values (its name is its key) and notes whose page has a step of its own after the apply.
// Where the pages' after-apply steps write what they saw; the journal belongs to the test.
std::vector<std::string>* g_sheetJournal = nullptr;

namespace {
using plat::gui::ControlKind;
using plat::gui::DialogTemplate;

const DialogTemplate kGenericPage{"Generic",
                                  180,
                                  70,
                                  {{-1, ControlKind::Static, "Description:", 7, 10, 50, 8},
                                   {1010, ControlKind::Static, "", 60, 10, 110, 8}},
                                  "genericPage"};
const DialogTemplate kWidgetPage{"Widget",
                                 180,
                                 70,
                                 {{-1, ControlKind::Static, "&Name:", 7, 9, 45, 8},
                                  {100, ControlKind::Edit, "", 55, 7, 115, 12, plat::gui::kAutoHScroll},
                                  {-1, ControlKind::Static, "&Colour:", 7, 27, 45, 8},
                                  {101, ControlKind::Edit, "", 55, 25, 115, 12, plat::gui::kAutoHScroll},
                                  {102, ControlKind::CheckBox, "&Heavy", 55, 45, 60, 10}},
                                 "widgetPage"};
const DialogTemplate kNotesPage{"Notes",
                                180,
                                70,
                                {{-1, ControlKind::Static, "N&otes:", 7, 9, 45, 8},
                                 {110, ControlKind::Edit, "", 55, 7, 115, 12, plat::gui::kAutoHScroll}},
                                "notesPage"};

class CTestGenericPage : public CQuvObjectPropertyPage {
 public:
  CTestGenericPage() : CQuvObjectPropertyPage(kGenericPage) {}
  CString m_description;

 protected:
  void DoDataExchange(plat::gui::DataExchange& dx) override {
    CQuvObjectPropertyPage::DoDataExchange(dx);
    dx.text(1010, m_description);
  }
};

class CTestValuesPage : public CQuvObjectPropertyPage {
 public:
  CTestValuesPage() : CQuvObjectPropertyPage(kWidgetPage) {}
  CString m_name, m_colour;
  int m_heavy = 0;

 protected:
  void DoDataExchange(plat::gui::DataExchange& dx) override {
    CQuvObjectPropertyPage::DoDataExchange(dx);
    dx.text(100, m_name);
    dx.text(101, m_colour);
    dx.check(102, m_heavy);
  }
};

class CTestNotesPage : public CQuvObjectPropertyPage {
 public:
  CTestNotesPage() : CQuvObjectPropertyPage(kNotesPage) {}
  CString m_notes;
  BOOL OnApply() override {
    if (!CQuvObjectPropertyPage::OnApply()) return FALSE;
    if (g_sheetJournal)
      g_sheetJournal->push_back("after apply: " + GetOldObjectProperties().GetString("Name") + " -> " +
                                GetNewObjectProperties().GetString("Name"));
    return TRUE;
  }

 protected:
  void DoDataExchange(plat::gui::DataExchange& dx) override {
    CQuvObjectPropertyPage::DoDataExchange(dx);
    dx.text(110, m_notes);
  }
};
}  // namespace

class CTestWidgetSheet : public CQuvObjectPropertySheet {
 public:
  static CTestWidgetSheet* CreateInstance() { return new (std::nothrow) CTestWidgetSheet; }

 protected:
  CQuvError AddAndInitializePropertyPages(CQuvProperty& properties) override {
    setTitle("Widget Properties");
    addPage(&m_generic);
    addPage(&m_values);
    addPage(&m_notes);
    setActivePage(&m_values);
    m_generic.m_description = CQuvObjectReference(properties).GetShortUserDescription();
    m_values.m_name = properties.GetString("Name");
    m_values.m_colour = properties.GetString("Colour");
    CQuvProperty heavy;
    m_values.m_heavy = properties.GetProperty("Heavy", heavy) ? heavy.GetInt32() : 0;
    m_notes.m_notes = properties.GetString("Notes");
    return CQuvError();
  }
  CQuvError ExtractPropertiesFromPropertyPages(CQuvProperty& properties) override {
    if (g_sheetJournal) g_sheetJournal->push_back("extract");
    if (m_values.m_colour == "refuse") return CQuvError(QUV_FAILURE, "Colour refused");
    properties.AddProperty(CQuvProperty("Name", m_values.m_name));
    properties.AddProperty(CQuvProperty("Colour", m_values.m_colour));
    properties.AddProperty(CQuvProperty("Heavy", m_values.m_heavy));
    properties.AddProperty(CQuvProperty("Notes", m_notes.m_notes));
    return CQuvError();
  }

 private:
  CTestGenericPage m_generic;
  CTestValuesPage m_values;
  CTestNotesPage m_notes;
};

extern "C" __attribute__((visibility("default"))) void QuvTestPluginSheetJournal(std::vector<std::string>* journal) {
  g_sheetJournal = journal;
}

// A widget whose class comes after the class records when the database walks its tables.
class CTestGadget : public CTestWidget {
  QUV_DECLARE_OBJECT_STATICS(CTestGadget)
};
QUV_IMPLEMENT_OBJECT_STATICS(CTestGadget, 9001, 9002, 9003)

// Compares as any object does, then writes into the criteria it was handed, which no other
// object may see.
class CTestScribbler : public CQuvObject {
  QUV_DECLARE_OBJECT_STATICS(CTestScribbler)

 public:
  int Compare(CQuvProperty& criteria) override {
    const int result = CQuvObject::Compare(criteria);
    criteria.AddProperty(CQuvProperty("Scribbled", 1));
    return result;
  }
};
QUV_IMPLEMENT_OBJECT_STATICS(CTestScribbler, 9001, 9002, 9003)

// Asks the database after its own "Contained By" list whenever it takes properties, as the CE
// entries ask after their containers, and keeps what it heard: the names in "Heard" and the
// answer's code in "Answer". Properties with a String "Asks As" have it ask under that name, and
// then take their own name back.
class CTestAsker : public CQuvObject {
  QUV_DECLARE_OBJECT_STATICS(CTestAsker)

 protected:
  // Asks as properties are set in place of its own, as an insert sets them.
  CQuvError OnChange(Change& change) override {
    CQuvError error = StoreChange(change);
    if (error.IsError() || change.Merges() || !change.Takes()) return error;
    const CString own = m_properties.GetString("Name");
    const CString asksAs = m_properties.GetString("Asks As");
    if (!asksAs.empty()) m_properties.AddProperty(CQuvProperty("Name", asksAs));
    CString heard;
    CQuvObjectDatabase* database = QuvGetObjectDatabase();
    CQuvError answer = database->ForEachRelatedKey(*this, List({CQuvProperty(g_cClassName, g_cCQuvRelationship),
                                                                CQuvProperty(g_cRelationshipName, CString("contains"))}),
                                                   g_cChildObjectAttributeName,
                                                   [&](const CQuvProperty& key) { heard += key.GetString("Name") + ";"; });
    m_properties.AddProperty(CQuvProperty("Name", own));
    m_properties.AddProperty(CQuvProperty("Heard", heard));
    m_properties.AddProperty(CQuvProperty("Answer", static_cast<unsigned>(answer.GetErrorCode())));
    return CQuvError();
  }

 private:
  static CQuvProperty List(std::initializer_list<CQuvProperty> children) {
    CQuvProperty list;
    for (const CQuvProperty& child : children) list.AddProperty(child);
    return list;
  }
};
QUV_IMPLEMENT_OBJECT_STATICS(CTestAsker, 9001, 9002, 9003)

extern "C" __attribute__((visibility("default"))) void QuvTestPluginCountDestructions(std::atomic<int>* counter) {
  g_destroyed = counter;
}

QUV_BEGIN_MODULE_EXPORTS
QUV_EXPORT_OBJECT_CLASS(CTestWidget)
QUV_EXPORT_OBJECT_CLASS(CTestNoPicture)
QUV_EXPORT_OBJECT_CLASS(CTestGadget)
QUV_EXPORT_OBJECT_CLASS(CTestScribbler)
QUV_EXPORT_OBJECT_CLASS(CTestAsker)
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
QUV_EXPORT_SHEET_CLASS(CTestWidgetSheet)
QUV_END_MODULE_EXPORTS
