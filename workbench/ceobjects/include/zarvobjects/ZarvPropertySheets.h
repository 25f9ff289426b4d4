// The property sheets of the CE object model, one per object class and one each for the
// database's thread and relationship classes. A class record binds a sheet class by the exported
// name of its factory; the database's object reference creates a sheet, has it keep and show the
// object's properties, and takes over the properties the sheet leaves.
#pragma once

#include <memory>

#include "quvstore/QuvSheetInterface.h"
#include "zarvobjects/ZarvSheetLogic.h"

class CZarvObjectPropertySheet : public IQuvObjectPropertySheet {
 public:
  CZarvObjectPropertySheet(const CZarvObjectPropertySheet&) = delete;
  CZarvObjectPropertySheet& operator=(const CZarvObjectPropertySheet&) = delete;
  ~CZarvObjectPropertySheet() override;

  void AddHeaderFlags(DWORD flags) override { m_headerFlags |= flags; }
  // Keeps the properties as the old and the new ones and fills the pages.
  CQuvError Create(CQuvProperty& properties, bool readOnly) override;
  // The sheet's widgets are not built yet: the sheet cannot be shown and answers -1, as a dialog
  // that cannot be created does.
  INT_PTR DoModal() override;
  void GetNewObjectProperties(CQuvProperty& properties) override { properties = m_newProperties; }

  DWORD GetHeaderFlags() const { return m_headerFlags; }
  bool IsReadOnly() const { return m_readOnly; }
  const CQuvProperty& GetOldObjectProperties() const { return m_oldProperties; }
  CZarvSheetLogic& GetLogic() const { return *m_logic; }

 protected:
  explicit CZarvObjectPropertySheet(std::unique_ptr<CZarvSheetLogic> logic);
  virtual CQuvError AddAndInitializePropertyPages(CQuvProperty& properties);
  virtual CQuvError ExtractPropertiesFromPropertyPages(CQuvProperty& newProperties);

 private:
  std::unique_ptr<CZarvSheetLogic> m_logic;
  DWORD m_headerFlags = 0;
  bool m_readOnly = false;
  CQuvProperty m_oldProperties;
  CQuvProperty m_newProperties;
};

#define ZARV_DECLARE_SHEET_CLASS(C)           \
  class C : public CZarvObjectPropertySheet { \
   public:                                    \
    static C* CreateInstance();               \
    C();                                      \
    ~C() override;                            \
  };

ZARV_DECLARE_SHEET_CLASS(CZarvBibFilePropertySheet)
ZARV_DECLARE_SHEET_CLASS(CZarvBibFileFilePropertySheet)
ZARV_DECLARE_SHEET_CLASS(CZarvCeApplicationComponentPropertySheet)
ZARV_DECLARE_SHEET_CLASS(CZarvCeComponentPropertySheet)
ZARV_DECLARE_SHEET_CLASS(CZarvCeComponentsPropertySheet)
ZARV_DECLARE_SHEET_CLASS(CZarvCeModulePropertySheet)
ZARV_DECLARE_SHEET_CLASS(CZarvCeModulesPropertySheet)
ZARV_DECLARE_SHEET_CLASS(CZarvCePlatformsPropertySheet)
ZARV_DECLARE_SHEET_CLASS(CZarvCesysgenbatFilePropertySheet)
ZARV_DECLARE_SHEET_CLASS(CZarvCommonPropertySheet)
ZARV_DECLARE_SHEET_CLASS(CZarvComplexDependencyPropertySheet)
ZARV_DECLARE_SHEET_CLASS(CZarvDatFilePropertySheet)
ZARV_DECLARE_SHEET_CLASS(CZarvDbFilePropertySheet)
ZARV_DECLARE_SHEET_CLASS(CZarvDependencyPropertySheet)
ZARV_DECLARE_SHEET_CLASS(CZarvDirectoryPropertySheet)
ZARV_DECLARE_SHEET_CLASS(CZarvEnvironmentVarPropertySheet)
ZARV_DECLARE_SHEET_CLASS(CZarvEnvironmentVarsPropertySheet)
ZARV_DECLARE_SHEET_CLASS(CZarvEtkGalleryPropertySheet)
ZARV_DECLARE_SHEET_CLASS(CZarvFunctionPropertySheet)
ZARV_DECLARE_SHEET_CLASS(CZarvGalleryPropertySheet)
ZARV_DECLARE_SHEET_CLASS(CZarvLocalGalleryPropertySheet)
ZARV_DECLARE_SHEET_CLASS(CZarvPlatformPropertySheet)
ZARV_DECLARE_SHEET_CLASS(CZarvProjectbatFilePropertySheet)
ZARV_DECLARE_SHEET_CLASS(CZarvProjectItemsPropertySheet)
ZARV_DECLARE_SHEET_CLASS(CZarvProjectPropertySheet)
ZARV_DECLARE_SHEET_CLASS(CZarvRegFileKeyPropertySheet)
ZARV_DECLARE_SHEET_CLASS(CZarvRegFilePropertySheet)
ZARV_DECLARE_SHEET_CLASS(CZarvRegFileValuePropertySheet)
ZARV_DECLARE_SHEET_CLASS(CZarvRelationshipPropertySheet)
ZARV_DECLARE_SHEET_CLASS(CZarvRemoteGalleryPropertySheet)
ZARV_DECLARE_SHEET_CLASS(CZarvStrFilePropertySheet)
ZARV_DECLARE_SHEET_CLASS(CZarvThreadPropertySheet)
ZARV_DECLARE_SHEET_CLASS(CZarvWorkspacePropertySheet)
