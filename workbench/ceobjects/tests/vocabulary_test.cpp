// The exported names, keys and string table of the library.
#include <gtest/gtest.h>

#include <filesystem>

#include "ZarvObjectsInternal.h"
#include "pwtest/support.h"
#include "zarv_test_support.h"
#include "zarvobjects/ZarvVocabulary.h"

namespace {

// The names that files outside the program hold: a changed spelling would no longer read the
// workspaces and project files written before. Each is checked against a
// file of that kind, as the workbench writes it.
TEST(Vocabulary, NamesStoredInFilesAreSpelledAsTheFilesHaveThem) {
  const std::filesystem::path source = pwtest::sourceDir() / "workbench";
  const std::filesystem::path workspace = source / "tools" / "tests" / "golden" / "demo.zvw";
  const std::filesystem::path project = source / "sampletree" / "WINCE" / "PUBLIC" / "SAMPLE" / "SAMPLE.zvp";
  const std::filesystem::path platform = source / "sampletree" / "WINCE" / "PLATFORM" / "CEPC" / "CEPC.zvp";
  // Both members are references, so the names and the paths above have to outlive the table.
  struct Case {
    const CZarvName& name;
    const std::filesystem::path& file;
  };
  const Case cases[] = {
      {g_cActiveProject, workspace}, {g_cProjectNames, workspace}, {g_cCPU, project},
      {g_cCPUType, project},         {g_cPlatform, project},       {g_cName, platform},
  };
  for (const Case& c : cases) {
    const std::string text = pwtest::readFile(c.file);
    // The search text includes both quotation marks, so a name that is only the beginning of a
    // longer one in the file does not count as found.
    EXPECT_NE(text.find("Name = \"" + c.name.str() + "\""), std::string::npos) << c.name.str() << " in " << c.file;
  }
}

TEST(Vocabulary, NamesReadAsTheirText) {
  const CString& asText = g_cCZarvProject;
  // Addresses are compared, not texts: a conversion that returned a copy would bind the reference
  // to a temporary with an address of its own, and the check would fail.
  EXPECT_EQ(&asText, &g_cCZarvProject.str()) << "one text, built once";
  EXPECT_EQ(CString("CZarvProject"), g_cCZarvProject);
  // A name can be joined with a literal like a string, and the result must equal the separately
  // defined name of the sheet class.
  EXPECT_EQ(g_cCZarvProject + "PropertySheet", g_cCZarvProjectPropertySheet.str());
  EXPECT_NE(g_cNeeds, g_cImcompatibleWith);
  // The same kind of name serves here both as the property's name and as its string value.
  CQuvProperty property(g_cPath, g_cCZarvBibFile);
  EXPECT_EQ(Brief(property), "Path=CZarvBibFile");
}

TEST(Vocabulary, KeysHoldTheirStringChildrenInNameOrder) {
  struct Case {
    const CZarvKey& key;
    const char* brief;
  };
  // Children are listed in the order of their names, so Class comes before Path, Project Name and
  // Relationship Name. An empty value still leaves its name in the text, as in "Path=".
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
    // Binding to the property type uses the key's implicit conversion; the check on the empty path
    // below goes through Get instead.
    const CQuvProperty& key = c.key;
    EXPECT_EQ(Brief(key), c.brief);
    // The key is an unnamed list; only its children carry names.
    EXPECT_TRUE(key.GetName().empty());
    for (unsigned i = 0; i < key.GetCount(); ++i)
      EXPECT_EQ(key.GetProperty(i).GetType(), QUV_PROPERTY_TYPE_STRING) << c.brief;
  }
  // The empty path is a String child, not a missing one.
  const CQuvProperty* path = g_cCeCePlatformsKey.Get().GetPropertyPointer("Path");
  // Ends the test when the child is missing, since the next line dereferences it.
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->GetType(), QUV_PROPERTY_TYPE_STRING);
}

TEST(Vocabulary, StringTableServesItsTexts) {
  struct Case {
    UINT id;
    const char* text;
  };
  // The rows are samples from across the id range, not the whole table. Texts that contain
  // quotation marks or runs of spaces are compared exactly, so even a lost space fails.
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
  // The id is added to the message so that a failure tells which text differs.
  for (const Case& c : cases) EXPECT_EQ(ZarvObjectsLoadString(c.id), c.text) << c.id;
  // The module must also report a handle, apart from serving its texts.
  EXPECT_NE(g_ZarvObjectsModuleInformation.GetModuleHandle(), nullptr);
}

}  // namespace
