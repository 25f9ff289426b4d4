// The exported names, keys and string table of the library.
#include <gtest/gtest.h>

#include <set>

#include "ZarvObjectsInternal.h"
#include "zarv_test_support.h"
#include "zarvobjects/ZarvVocabulary.h"

namespace {

struct NamedConstant {
  const CZarvName& name;
  const char* text;
};

// Every name the tools and the application rely on, spelled as they expect it.
const NamedConstant kNames[] = {
    {g_cContains, "Contains"},
    {g_cReferences, "References"},
    {g_cDependencies, "Dependencies"},
    {g_cCZarvWorkspace, "CZarvWorkspace"},
    {g_cCZarvGallery, "CZarvGallery"},
    {g_cCZarvEtkGallery, "CZarvEtkGallery"},
    {g_cCZarvLocalGallery, "CZarvLocalGallery"},
    {g_cCZarvRemoteGallery, "CZarvRemoteGallery"},
    {g_cCZarvCePlatforms, "CZarvCePlatforms"},
    {g_cCZarvCeModules, "CZarvCeModules"},
    {g_cCZarvCeComponents, "CZarvCeComponents"},
    {g_cCZarvPlatform, "CZarvPlatform"},
    {g_cCZarvCeModule, "CZarvCeModule"},
    {g_cCZarvCeComponent, "CZarvCeComponent"},
    {g_cCZarvEnvironmentVar, "CZarvEnvironmentVar"},
    {g_cCZarvEnvironmentVars, "CZarvEnvironmentVars"},
    {g_cCZarvProject, "CZarvProject"},
    {g_cCZarvCesysgenbatFile, "CZarvCesysgenbatFile"},
    {g_cCZarvProjectbatFile, "CZarvProjectbatFile"},
    {g_cCZarvBibFile, "CZarvBibFile"},
    {g_cCZarvBibFileFile, "CZarvBibFileFile"},
    {g_cCZarvDatFile, "CZarvDatFile"},
    {g_cCZarvDbFile, "CZarvDbFile"},
    {g_cCZarvRegFile, "CZarvRegFile"},
    {g_cCZarvRegFileKey, "CZarvRegFileKey"},
    {g_cCZarvRegFileValue, "CZarvRegFileValue"},
    {g_cCZarvStrFile, "CZarvStrFile"},
    {g_cCZarvFunction, "CZarvFunction"},
    {g_cCZarvDependency, "CZarvDependency"},
    {g_cCZarvComplexDependency, "CZarvComplexDependency"},
    {g_cCZarvCeApplicationComponent, "CZarvCeApplicationComponent"},
    {g_cCZarvDirectory, "CZarvDirectory"},
    {g_cCZarvCommon, "CZarvCommon"},
    {g_cCZarvProjectItems, "CZarvProjectItems"},
    {g_cCZarvDatFileDirectory, "CZarvDatFileDirectory"},
    {g_cCZarvDatFileFile, "CZarvDatFileFile"},
    {g_cCZarvDbFileDatabase, "CZarvDbFileDatabase"},
    {g_cCZarvDbFileRecord, "CZarvDbFileRecord"},
    {g_cCZarvStrFileString, "CZarvStrFileString"},
    {g_cCZarvWorkspacePropertySheet, "CZarvWorkspacePropertySheet"},
    {g_cCZarvGalleryPropertySheet, "CZarvGalleryPropertySheet"},
    {g_cCZarvEtkGalleryPropertySheet, "CZarvEtkGalleryPropertySheet"},
    {g_cCZarvLocalGalleryPropertySheet, "CZarvLocalGalleryPropertySheet"},
    {g_cCZarvRemoteGalleryPropertySheet, "CZarvRemoteGalleryPropertySheet"},
    {g_cCZarvCePlatformsPropertySheet, "CZarvCePlatformsPropertySheet"},
    {g_cCZarvCeModulesPropertySheet, "CZarvCeModulesPropertySheet"},
    {g_cCZarvCeComponentsPropertySheet, "CZarvCeComponentsPropertySheet"},
    {g_cCZarvPlatformPropertySheet, "CZarvPlatformPropertySheet"},
    {g_cCZarvCeModulePropertySheet, "CZarvCeModulePropertySheet"},
    {g_cCZarvCeComponentPropertySheet, "CZarvCeComponentPropertySheet"},
    {g_cCZarvEnvironmentVarPropertySheet, "CZarvEnvironmentVarPropertySheet"},
    {g_cCZarvEnvironmentVarsPropertySheet, "CZarvEnvironmentVarsPropertySheet"},
    {g_cCZarvProjectPropertySheet, "CZarvProjectPropertySheet"},
    {g_cCZarvCesysgenbatFilePropertySheet, "CZarvCesysgenbatFilePropertySheet"},
    {g_cCZarvProjectbatFilePropertySheet, "CZarvProjectbatFilePropertySheet"},
    {g_cCZarvBibFilePropertySheet, "CZarvBibFilePropertySheet"},
    {g_cCZarvBibFileFilePropertySheet, "CZarvBibFileFilePropertySheet"},
    {g_cCZarvDatFilePropertySheet, "CZarvDatFilePropertySheet"},
    {g_cCZarvDbFilePropertySheet, "CZarvDbFilePropertySheet"},
    {g_cCZarvRegFilePropertySheet, "CZarvRegFilePropertySheet"},
    {g_cCZarvRegFileKeyPropertySheet, "CZarvRegFileKeyPropertySheet"},
    {g_cCZarvRegFileValuePropertySheet, "CZarvRegFileValuePropertySheet"},
    {g_cCZarvStrFilePropertySheet, "CZarvStrFilePropertySheet"},
    {g_cCZarvFunctionPropertySheet, "CZarvFunctionPropertySheet"},
    {g_cCZarvDependencyPropertySheet, "CZarvDependencyPropertySheet"},
    {g_cCZarvComplexDependencyPropertySheet, "CZarvComplexDependencyPropertySheet"},
    {g_cCZarvCeApplicationComponentPropertySheet, "CZarvCeApplicationComponentPropertySheet"},
    {g_cCZarvDirectoryPropertySheet, "CZarvDirectoryPropertySheet"},
    {g_cCZarvCommonPropertySheet, "CZarvCommonPropertySheet"},
    {g_cCZarvProjectItemsPropertySheet, "CZarvProjectItemsPropertySheet"},
    {g_cCZarvDatFileDirectoryPropertySheet, "CZarvDatFileDirectoryPropertySheet"},
    {g_cCZarvDatFileFilePropertySheet, "CZarvDatFileFilePropertySheet"},
    {g_cCZarvDbFileDatabasePropertySheet, "CZarvDbFileDatabasePropertySheet"},
    {g_cCZarvDbFileRecordPropertySheet, "CZarvDbFileRecordPropertySheet"},
    {g_cCZarvStrFileStringPropertySheet, "CZarvStrFileStringPropertySheet"},
    {g_cName, "Name"},
    {g_cValue, "Value"},
    {g_cProjectName, "Project Name"},
    {g_cPath, "Path"},
    {g_cValueName, "Value Name"},
    {g_cValueType, "Value Type"},
    {g_cValueData, "Value Data"},
    {g_cSources, "Sources"},
    {g_cURL, "URL"},
    {g_cSourcePath, "Source Path"},
    {g_cTarget, "Target"},
    {g_cSection, "Section"},
    {g_cMemoryRegion, "Memory Region"},
    {g_cTargetAttributes, "Target Attributes"},
    {g_cSourceFile, "Source File"},
    {g_cCPUType, "CPU Type"},
    {g_cCPU, "CPU"},
    {g_cPlatform, "Platform"},
    {g_cReferenceKey, "Reference Key"},
    {g_cDependencyType, "Dependency Type"},
    {g_cNeeds, "Needs"},
    {g_cImcompatibleWith, "Incompatible With"},
    {g_cLeft, "Left"},
    {g_cRight, "Right"},
    {g_cIsActiveProject, "Is Active Project"},
    {g_cActiveProject, "Active Project"},
    {g_cProjectNames, "Project Names"},
    {g_cProjectsNotLoaded, "Projects Not Loaded"},
    {g_cFileWasWrittenByZwForCe, "File was written by ZW for CE"},
};

TEST(Vocabulary, EveryNameHoldsItsText) {
  EXPECT_EQ(std::size(kNames), 104u);
  std::set<const CZarvName*> distinct;
  for (const NamedConstant& entry : kNames) {
    EXPECT_EQ(entry.name.str(), entry.text);
    distinct.insert(&entry.name);
  }
  EXPECT_EQ(distinct.size(), std::size(kNames));
}

TEST(Vocabulary, NamesReadAsTheirText) {
  const CString& asText = g_cCZarvProject;
  EXPECT_EQ(&asText, &g_cCZarvProject.str()) << "one text, built once";
  EXPECT_EQ(CString("CZarvProject"), g_cCZarvProject);
  EXPECT_EQ(g_cCZarvProject + "PropertySheet", g_cCZarvProjectPropertySheet.str());
  EXPECT_NE(g_cNeeds, g_cImcompatibleWith);
  CQuvProperty property(g_cPath, g_cCZarvBibFile);
  EXPECT_EQ(Brief(property), "Path=CZarvBibFile");
}

TEST(Vocabulary, KeysHoldTheirStringChildrenInNameOrder) {
  struct Case {
    const CZarvKey& key;
    const char* brief;
  };
  const Case cases[] = {
      {g_cWorkspaceKey, "[Class=CZarvWorkspace]"},
      {g_cGalleryKey, "[Class=CZarvGallery]"},
      {g_cCeCePlatformsKey, "[Class=CZarvCePlatforms Path=]"},
      {g_cCeCeModulesKey, "[Class=CZarvCeModules Project Name=ETK]"},
      {g_cCeCeComponentsKey, "[Class=CZarvCeComponents Project Name=ETK]"},
      {g_cCeEnvironmentVarsKey, "[Class=CZarvEnvironmentVars Project Name=ETK]"},
      {g_cContainsRelationshipKey, "[Class=CQuvRelationship Relationship Name=Contains]"},
      {g_cReferencesRelationshipKey, "[Class=CQuvRelationship Relationship Name=References]"},
      {g_cDependenciesRelationshipKey, "[Class=CQuvRelationship Relationship Name=Dependencies]"},
  };
  for (const Case& c : cases) {
    const CQuvProperty& key = c.key;
    EXPECT_EQ(Brief(key), c.brief);
    EXPECT_TRUE(key.GetName().empty());
    for (unsigned i = 0; i < key.GetCount(); ++i)
      EXPECT_EQ(key.GetProperty(i).GetType(), QUV_PROPERTY_TYPE_STRING) << c.brief;
  }
  // The empty path is a String child, not a missing one.
  const CQuvProperty* path = g_cCeCePlatformsKey.Get().GetPropertyPointer("Path");
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->GetType(), QUV_PROPERTY_TYPE_STRING);
}

TEST(Vocabulary, StringTableServesItsTexts) {
  struct Case {
    UINT id;
    const char* text;
  };
  const Case cases[] = {
      {1, "Edit Object Propertes"},
      {35, ".BIB File Properties"},
      {38, "None available"},
      {200, ".BIB File Entry Properties"},
      {213, "ETK Gallery Properties"},
      {226, "Thread Properties"},
      {229, "String data must be enclosed in quotes, e.g. \"my string\""},
      {231,
       "Invalid binary data. Binary data can only contain the following characters: \"ABCDEFabcdef0123456789 ,\". "
       "An example of valid binary data is \"00,00,00,00,  78,00,00,00,10,01,00,00, 00,4B\""},
      {234, "Project.BAT File Properties"},
      {238, "ZW for CE currently does not allow changing the platform, CPU type or CPU"},
      {239, "-INTERNAL ERROR- Could not load string 239 from module ZARVOBJECTS.DLL."},
  };
  for (const Case& c : cases) EXPECT_EQ(ZarvObjectsLoadString(c.id), c.text) << c.id;
  EXPECT_NE(g_ZarvObjectsModuleInformation.GetModuleHandle(), nullptr);
}

}  // namespace
