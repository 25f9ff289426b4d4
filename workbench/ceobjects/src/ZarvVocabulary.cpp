// The exported names and keys. Every constant is initialised at compile time; its text or key is
// built on first use, so no static initialiser anywhere depends on the order in which libraries
// or translation units are initialised.
#include "zarvobjects/ZarvVocabulary.h"

#include "quvstore/QuvObjectDatabase.h"

// clang-format off
#define ZARV_NAME(identifier, text)                      \
  static const CString& identifier##Text() {             \
    static const CString value(text);                    \
    return value;                                        \
  }                                                      \
  constinit const CZarvName identifier(&identifier##Text);
// clang-format on

ZARV_NAME(g_cContains, "Contains")
ZARV_NAME(g_cReferences, "References")
ZARV_NAME(g_cDependencies, "Dependencies")

ZARV_NAME(g_cCZarvWorkspace, "CZarvWorkspace")
ZARV_NAME(g_cCZarvGallery, "CZarvGallery")
ZARV_NAME(g_cCZarvEtkGallery, "CZarvEtkGallery")
ZARV_NAME(g_cCZarvLocalGallery, "CZarvLocalGallery")
ZARV_NAME(g_cCZarvRemoteGallery, "CZarvRemoteGallery")
ZARV_NAME(g_cCZarvCePlatforms, "CZarvCePlatforms")
ZARV_NAME(g_cCZarvCeModules, "CZarvCeModules")
ZARV_NAME(g_cCZarvCeComponents, "CZarvCeComponents")
ZARV_NAME(g_cCZarvPlatform, "CZarvPlatform")
ZARV_NAME(g_cCZarvCeModule, "CZarvCeModule")
ZARV_NAME(g_cCZarvCeComponent, "CZarvCeComponent")
ZARV_NAME(g_cCZarvEnvironmentVar, "CZarvEnvironmentVar")
ZARV_NAME(g_cCZarvEnvironmentVars, "CZarvEnvironmentVars")
ZARV_NAME(g_cCZarvProject, "CZarvProject")
ZARV_NAME(g_cCZarvCesysgenbatFile, "CZarvCesysgenbatFile")
ZARV_NAME(g_cCZarvProjectbatFile, "CZarvProjectbatFile")
ZARV_NAME(g_cCZarvBibFile, "CZarvBibFile")
ZARV_NAME(g_cCZarvBibFileFile, "CZarvBibFileFile")
ZARV_NAME(g_cCZarvDatFile, "CZarvDatFile")
ZARV_NAME(g_cCZarvDbFile, "CZarvDbFile")
ZARV_NAME(g_cCZarvRegFile, "CZarvRegFile")
ZARV_NAME(g_cCZarvRegFileKey, "CZarvRegFileKey")
ZARV_NAME(g_cCZarvRegFileValue, "CZarvRegFileValue")
ZARV_NAME(g_cCZarvStrFile, "CZarvStrFile")
ZARV_NAME(g_cCZarvFunction, "CZarvFunction")
ZARV_NAME(g_cCZarvDependency, "CZarvDependency")
ZARV_NAME(g_cCZarvComplexDependency, "CZarvComplexDependency")
ZARV_NAME(g_cCZarvCeApplicationComponent, "CZarvCeApplicationComponent")
ZARV_NAME(g_cCZarvDirectory, "CZarvDirectory")
ZARV_NAME(g_cCZarvCommon, "CZarvCommon")
ZARV_NAME(g_cCZarvProjectItems, "CZarvProjectItems")
ZARV_NAME(g_cCZarvDatFileDirectory, "CZarvDatFileDirectory")
ZARV_NAME(g_cCZarvDatFileFile, "CZarvDatFileFile")
ZARV_NAME(g_cCZarvDbFileDatabase, "CZarvDbFileDatabase")
ZARV_NAME(g_cCZarvDbFileRecord, "CZarvDbFileRecord")
ZARV_NAME(g_cCZarvStrFileString, "CZarvStrFileString")

ZARV_NAME(g_cCZarvWorkspacePropertySheet, "CZarvWorkspacePropertySheet")
ZARV_NAME(g_cCZarvGalleryPropertySheet, "CZarvGalleryPropertySheet")
ZARV_NAME(g_cCZarvEtkGalleryPropertySheet, "CZarvEtkGalleryPropertySheet")
ZARV_NAME(g_cCZarvLocalGalleryPropertySheet, "CZarvLocalGalleryPropertySheet")
ZARV_NAME(g_cCZarvRemoteGalleryPropertySheet, "CZarvRemoteGalleryPropertySheet")
ZARV_NAME(g_cCZarvCePlatformsPropertySheet, "CZarvCePlatformsPropertySheet")
ZARV_NAME(g_cCZarvCeModulesPropertySheet, "CZarvCeModulesPropertySheet")
ZARV_NAME(g_cCZarvCeComponentsPropertySheet, "CZarvCeComponentsPropertySheet")
ZARV_NAME(g_cCZarvPlatformPropertySheet, "CZarvPlatformPropertySheet")
ZARV_NAME(g_cCZarvCeModulePropertySheet, "CZarvCeModulePropertySheet")
ZARV_NAME(g_cCZarvCeComponentPropertySheet, "CZarvCeComponentPropertySheet")
ZARV_NAME(g_cCZarvEnvironmentVarPropertySheet, "CZarvEnvironmentVarPropertySheet")
ZARV_NAME(g_cCZarvEnvironmentVarsPropertySheet, "CZarvEnvironmentVarsPropertySheet")
ZARV_NAME(g_cCZarvProjectPropertySheet, "CZarvProjectPropertySheet")
ZARV_NAME(g_cCZarvCesysgenbatFilePropertySheet, "CZarvCesysgenbatFilePropertySheet")
ZARV_NAME(g_cCZarvProjectbatFilePropertySheet, "CZarvProjectbatFilePropertySheet")
ZARV_NAME(g_cCZarvBibFilePropertySheet, "CZarvBibFilePropertySheet")
ZARV_NAME(g_cCZarvBibFileFilePropertySheet, "CZarvBibFileFilePropertySheet")
ZARV_NAME(g_cCZarvDatFilePropertySheet, "CZarvDatFilePropertySheet")
ZARV_NAME(g_cCZarvDbFilePropertySheet, "CZarvDbFilePropertySheet")
ZARV_NAME(g_cCZarvRegFilePropertySheet, "CZarvRegFilePropertySheet")
ZARV_NAME(g_cCZarvRegFileKeyPropertySheet, "CZarvRegFileKeyPropertySheet")
ZARV_NAME(g_cCZarvRegFileValuePropertySheet, "CZarvRegFileValuePropertySheet")
ZARV_NAME(g_cCZarvStrFilePropertySheet, "CZarvStrFilePropertySheet")
ZARV_NAME(g_cCZarvFunctionPropertySheet, "CZarvFunctionPropertySheet")
ZARV_NAME(g_cCZarvDependencyPropertySheet, "CZarvDependencyPropertySheet")
ZARV_NAME(g_cCZarvComplexDependencyPropertySheet, "CZarvComplexDependencyPropertySheet")
ZARV_NAME(g_cCZarvCeApplicationComponentPropertySheet, "CZarvCeApplicationComponentPropertySheet")
ZARV_NAME(g_cCZarvDirectoryPropertySheet, "CZarvDirectoryPropertySheet")
ZARV_NAME(g_cCZarvCommonPropertySheet, "CZarvCommonPropertySheet")
ZARV_NAME(g_cCZarvProjectItemsPropertySheet, "CZarvProjectItemsPropertySheet")
ZARV_NAME(g_cCZarvDatFileDirectoryPropertySheet, "CZarvDatFileDirectoryPropertySheet")
ZARV_NAME(g_cCZarvDatFileFilePropertySheet, "CZarvDatFileFilePropertySheet")
ZARV_NAME(g_cCZarvDbFileDatabasePropertySheet, "CZarvDbFileDatabasePropertySheet")
ZARV_NAME(g_cCZarvDbFileRecordPropertySheet, "CZarvDbFileRecordPropertySheet")
ZARV_NAME(g_cCZarvStrFileStringPropertySheet, "CZarvStrFileStringPropertySheet")

ZARV_NAME(g_cName, "Name")
ZARV_NAME(g_cValue, "Value")
ZARV_NAME(g_cProjectName, "Project Name")
ZARV_NAME(g_cPath, "Path")
ZARV_NAME(g_cValueName, "Value Name")
ZARV_NAME(g_cValueType, "Value Type")
ZARV_NAME(g_cValueData, "Value Data")
ZARV_NAME(g_cSources, "Sources")
ZARV_NAME(g_cURL, "URL")
ZARV_NAME(g_cSourcePath, "Source Path")
ZARV_NAME(g_cTarget, "Target")
ZARV_NAME(g_cSection, "Section")
ZARV_NAME(g_cMemoryRegion, "Memory Region")
ZARV_NAME(g_cTargetAttributes, "Target Attributes")
ZARV_NAME(g_cSourceFile, "Source File")
ZARV_NAME(g_cCPUType, "CPU Type")
ZARV_NAME(g_cCPU, "CPU")
ZARV_NAME(g_cPlatform, "Platform")
ZARV_NAME(g_cReferenceKey, "Reference Key")
ZARV_NAME(g_cDependencyType, "Dependency Type")
ZARV_NAME(g_cNeeds, "Needs")
ZARV_NAME(g_cImcompatibleWith, "Incompatible With")
ZARV_NAME(g_cLeft, "Left")
ZARV_NAME(g_cRight, "Right")
ZARV_NAME(g_cIsActiveProject, "Is Active Project")
ZARV_NAME(g_cActiveProject, "Active Project")
ZARV_NAME(g_cProjectNames, "Project Names")
ZARV_NAME(g_cProjectsNotLoaded, "Projects Not Loaded")
ZARV_NAME(g_cFileWasWrittenByZwForCe, "File was written by ZW for CE")
ZARV_NAME(g_cLoadIncomplete, "Load Incomplete")

namespace {

// An unnamed property list of String children; a list keeps them ordered by name whatever the
// order in which they are added.
CQuvProperty Key(std::initializer_list<std::pair<const CString*, const CString*>> children) {
  // Builds a key from pairs of attribute name and value, passed as addresses so that the strings
  // are not copied into the list. Both pointers of a pair are dereferenced unchecked, so neither
  // may be null. It runs once for each exported key: ZARV_KEY keeps the result in a local static,
  // made when the key is first asked for.
  CQuvProperty key;
  // Set before the children are added, as EmptyList does for the schema's records, so that the
  // property is a list from the start.
  key.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  // The attribute's name becomes the child's name and the value its text. For g_cCeCeModulesKey
  // this adds two children: the class name "CZarvCeModules" and "Project Name" with "ETK".
  for (const auto& [name, value] : children) key.AddProperty(CQuvProperty(*name, *value));
  return key;
}

// The key of a class that has no key attributes, made of the class name alone. It suits the
// gallery root and the workspace, whose rows in the schema's class table have an empty key array;
// if a row were given a key attribute, its key here would have to carry that attribute too.
CQuvProperty ObjectKey(const CString& className) { return Key({{&g_cClassName, &className}}); }

// The key of an object whose class has exactly one key attribute. The attribute passed must be the
// one named in the class's row in ZarvSchema.cpp: the project name for the modules, components and
// environment variables, the path for the platforms. Classes with longer keys, such as an
// environment variable with its name and project name, cannot be expressed with this overload.
CQuvProperty ObjectKey(const CString& className, const CString& attribute, const CString& value) {
  return Key({{&g_cClassName, &className}, {&attribute, &value}});
}

// The key of a relationship record. All three relationships share the class name
// g_cCQuvRelationship, so the relationship's name is what tells them apart. The names of the
// parent and child sides, which the schema's records also hold, are not part of the key. For
// "Contains" the children are that shared class name and the relationship name "Contains".
CQuvProperty RelationshipKey(const CString& relationship) {
  return Key({{&g_cClassName, &g_cCQuvRelationship}, {&g_cRelationshipName, &relationship}});
}

// The project name shared by the keys of the modules, components and environment variables, which
// therefore differ from one another only in their class name. It is a function with a local
// static, not a global constant, so that a key asked for during static initialisation finds the
// string already built.
const CString& Etk() {
  static const CString etk("ETK");
  return etk;
}

// Gives the platforms key the value of its path child, in the same built-on-first-use form as Etk.
// The child is added like any other, so this key has two children, a class name and a path, and
// keeps the shape that the platforms' row in the class table asks for. Using the overload with the
// class name alone would leave the path out and make a different key.
const CString& Empty() {
  static const CString empty;
  return empty;
}

}  // namespace

// clang-format off
#define ZARV_KEY(identifier, ...)                        \
  static const CQuvProperty& identifier##Value() {       \
    static const CQuvProperty key = __VA_ARGS__;         \
    return key;                                          \
  }                                                      \
  constinit const CZarvKey identifier(&identifier##Value);
// clang-format on

ZARV_KEY(g_cGalleryKey, ObjectKey(g_cCZarvGallery))
ZARV_KEY(g_cWorkspaceKey, ObjectKey(g_cCZarvWorkspace))
ZARV_KEY(g_cCeCeModulesKey, ObjectKey(g_cCZarvCeModules, g_cProjectName, Etk()))
ZARV_KEY(g_cCeCeComponentsKey, ObjectKey(g_cCZarvCeComponents, g_cProjectName, Etk()))
ZARV_KEY(g_cCeEnvironmentVarsKey, ObjectKey(g_cCZarvEnvironmentVars, g_cProjectName, Etk()))
ZARV_KEY(g_cCeCePlatformsKey, ObjectKey(g_cCZarvCePlatforms, g_cPath, Empty()))
ZARV_KEY(g_cContainsRelationshipKey, RelationshipKey(g_cContains))
ZARV_KEY(g_cReferencesRelationshipKey, RelationshipKey(g_cReferences))
ZARV_KEY(g_cDependenciesRelationshipKey, RelationshipKey(g_cDependencies))
