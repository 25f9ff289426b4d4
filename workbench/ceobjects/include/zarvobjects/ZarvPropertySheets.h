// The property sheets of the CE object model, one per object class and one each for the
// database's thread and relationship classes. A class record binds a sheet class by the exported
// name of its factory; the database's object reference creates a sheet, has it keep and show the
// object's properties, and takes over the properties the sheet leaves.
#pragma once

#include <memory>
#include <vector>

#include "quvstore/QuvPropertySheet.h"
#include "zarvobjects/ZarvSheetLogic.h"

class CZarvObjectPropertySheet : public CQuvObjectPropertySheet {
 public:
  ~CZarvObjectPropertySheet() override;

  // What the pages show and decide, apart from their windows.
  CZarvSheetLogic& GetLogic() const { return *m_logic; }

 protected:
  explicit CZarvObjectPropertySheet(std::unique_ptr<CZarvSheetLogic> logic);
  // Sets the caption, adds the pages, opens on the last one and fills them from the properties.
  CQuvError AddAndInitializePropertyPages(CQuvProperty& properties) override;
  // Every page in order; the first refusal is answered and nothing is added.
  CQuvError ExtractPropertiesFromPropertyPages(CQuvProperty& newProperties) override;

 private:
  std::unique_ptr<CZarvSheetLogic> m_logic;
  // One window page over each page of the logic, in page order.
  std::vector<std::unique_ptr<CQuvObjectPropertyPage>> m_pages;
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
