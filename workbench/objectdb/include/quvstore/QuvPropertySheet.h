// The base classes of the property sheets and pages that edit one object of the database.
//
// How to use
// ----------
//   class CMyPage : public CQuvObjectPropertyPage {
//    public:
//     CMyPage() : CQuvObjectPropertyPage(kMyPageTemplate) {}
//     CString m_name;
//    protected:
//     void DoDataExchange(plat::gui::DataExchange& dx) override {
//       CQuvObjectPropertyPage::DoDataExchange(dx);
//       dx.text(1021, m_name);
//     }
//   };
//   class CMySheet : public CQuvObjectPropertySheet {
//    public:
//     static CMySheet* CreateInstance() { return new (std::nothrow) CMySheet; }
//    protected:
//     CQuvError AddAndInitializePropertyPages(CQuvProperty& properties) override {
//       setTitle("My Properties");
//       addPage(&m_page);
//       setActivePage(&m_page);
//       m_page.m_name = properties.GetString("Name");
//       return CQuvError();
//     }
//     CQuvError ExtractPropertiesFromPropertyPages(CQuvProperty& properties) override {
//       properties.AddProperty(CQuvProperty("Name", m_page.m_name));
//       return CQuvError();
//     }
//    private:
//     CMyPage m_page;
//   };
//   (exported with QUV_EXPORT_SHEET_CLASS(CMySheet), shown by CQuvObjectReference::ShowPropertySheet)
//
// When the user confirms, every page whose window exists first takes its controls into its values;
// then each such page's OnApply runs in page order, and the first of them has the sheet extract all
// pages into one set of new properties and update the object once (the later ones get that
// outcome). A page that overrides OnApply calls the base first and then does its own steps with
// GetOldObjectProperties() and GetNewObjectProperties() (the key may have changed). A read-only
// sheet disables every tab-stop control of its pages, shows Close instead of OK and Cancel, and
// writes nothing. The sheet runs on the GUI thread (ShowPropertySheet takes it there).
#pragma once

#include "plat/gui/propsheet.h"
#include "quvstore/QuvProperty.h"
#include "quvstore/QuvSheetInterface.h"

class CQuvObjectPropertyPage;

class CQuvObjectPropertySheet : public plat::gui::PropertySheet, public IQuvObjectPropertySheet {
 public:
  CQuvObjectPropertySheet();
  ~CQuvObjectPropertySheet() override;

  CQuvError Create(CQuvProperty& properties, bool readOnly) override;
  void GetNewObjectProperties(CQuvProperty& properties) override;
  void AddHeaderFlags(DWORD flags) override { addHeaderFlags(flags); }
  INT_PTR DoModal() override { return doModal(); }

  bool IsReadOnly() const { return m_readOnly; }
  const CQuvProperty& OldProperties() const { return m_oldProperties; }
  const CQuvProperty& NewProperties() const { return m_newProperties; }

  // The one extraction and update of a confirmation (the pages' base OnApply calls it): TRUE when
  // the object was written; a failure has been shown to the user.
  BOOL ApplyChanges();

 protected:
  // Adds the pages and fills them; the base does nothing and answers QUV_FAILURE.
  virtual CQuvError AddAndInitializePropertyPages(CQuvProperty& properties);
  // Adds the pages' values to properties; the base does nothing and answers QUV_FAILURE.
  virtual CQuvError ExtractPropertiesFromPropertyPages(CQuvProperty& properties);

  bool applyPages() override;

 private:
  CQuvProperty m_oldProperties;
  CQuvProperty m_newProperties;
  bool m_readOnly = false;
  // The state of the current confirmation.
  bool m_applied = false;
  BOOL m_applyResult = FALSE;
  bool m_written = false;
};

class CQuvObjectPropertyPage : public plat::gui::PropertyPage {
 public:
  // The page of a template (template 2003, "Property Page", for the default constructor); the tab
  // shows caption or, when it is empty, the template's caption.
  CQuvObjectPropertyPage();
  explicit CQuvObjectPropertyPage(plat::gui::DialogTemplate dialogTemplate, std::string caption = {});
  ~CQuvObjectPropertyPage() override;

  virtual BOOL OnApply();
  CQuvObjectPropertySheet* GetSheet() const { return m_sheet; }

  // Template 2003.
  static const plat::gui::DialogTemplate& DefaultTemplate();

 protected:
  // Does nothing; derived pages call it before their own exchange.
  virtual void DoDataExchange(plat::gui::DataExchange& dx);
  virtual BOOL OnInitDialog();
  // Copies of the linked sheet's old and new properties (empty ones without a sheet).
  CQuvProperty GetOldObjectProperties() const;
  CQuvProperty GetNewObjectProperties() const;

 private:
  friend class CQuvObjectPropertySheet;
  bool onInitDialog() final { return OnInitDialog() != FALSE; }
  void doDataExchange(plat::gui::DataExchange& dx) final { DoDataExchange(dx); }
  bool onApply() final { return OnApply() != FALSE; }
  CQuvObjectPropertySheet* m_sheet = nullptr;
};
