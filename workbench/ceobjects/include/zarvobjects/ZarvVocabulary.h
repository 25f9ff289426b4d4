// The names of the CE object model that the tools library, the workbench application and this
// library share: relationships, object classes, property-sheet classes, attributes, and the keys
// of the objects and relationships every database holds.
//
// Each name is a constant view: it is initialised at compile time, so it can be read from any
// static initialiser of any library, and it reads as a CString wherever one is taken. The text
// behind it is built once, on first use, in a function-local static. The keys work the same way.
//
// The names of the database's own parameters and properties ("Class", "Table Size", "Modified",
// "File Extension", ...) come from the object database library.
#pragma once

#include <ostream>

#include "quvstore/QuvProperty.h"

class CZarvName {
 public:
  using Text = const CString& (*)();
  constexpr explicit CZarvName(Text text) : m_text(text) {}

  const CString& str() const { return m_text(); }
  operator const CString&() const { return m_text(); }  // NOLINT: reads as the CString it names
  const char* c_str() const { return str().c_str(); }

  friend bool operator==(const CZarvName& a, const CZarvName& b) { return a.str() == b.str(); }
  friend bool operator==(const CZarvName& a, const CString& b) { return a.str() == b; }
  friend bool operator==(const CZarvName& a, const char* b) { return a.str() == b; }
  friend CString operator+(const CZarvName& a, const CString& b) { return a.str() + b; }
  friend CString operator+(const CString& a, const CZarvName& b) { return a + b.str(); }
  friend CString operator+(const CZarvName& a, const char* b) { return a.str() + b; }
  friend CString operator+(const char* a, const CZarvName& b) { return a + b.str(); }
  friend std::ostream& operator<<(std::ostream& out, const CZarvName& name) { return out << name.str(); }

 private:
  Text m_text;
};

// An object or relationship key: an unnamed property list of String properties.
class CZarvKey {
 public:
  using Key = const CQuvProperty& (*)();
  constexpr explicit CZarvKey(Key key) : m_key(key) {}

  const CQuvProperty& Get() const { return m_key(); }
  operator const CQuvProperty&() const { return m_key(); }  // NOLINT: reads as the key it holds

 private:
  Key m_key;
};

// ---- relationships

extern const CZarvName g_cContains;      // "Contains"
extern const CZarvName g_cReferences;    // "References"
extern const CZarvName g_cDependencies;  // "Dependencies"

// ---- object classes; each holds its own identifier without "g_c"

// Classes of the schema.
extern const CZarvName g_cCZarvWorkspace;
extern const CZarvName g_cCZarvGallery;
extern const CZarvName g_cCZarvEtkGallery;
extern const CZarvName g_cCZarvLocalGallery;
extern const CZarvName g_cCZarvRemoteGallery;
extern const CZarvName g_cCZarvCePlatforms;
extern const CZarvName g_cCZarvCeModules;
extern const CZarvName g_cCZarvCeComponents;
extern const CZarvName g_cCZarvPlatform;
extern const CZarvName g_cCZarvCeModule;
extern const CZarvName g_cCZarvCeComponent;
extern const CZarvName g_cCZarvEnvironmentVar;
extern const CZarvName g_cCZarvEnvironmentVars;
extern const CZarvName g_cCZarvProject;
extern const CZarvName g_cCZarvCesysgenbatFile;
extern const CZarvName g_cCZarvProjectbatFile;
extern const CZarvName g_cCZarvBibFile;
extern const CZarvName g_cCZarvBibFileFile;
extern const CZarvName g_cCZarvDatFile;
extern const CZarvName g_cCZarvDbFile;
extern const CZarvName g_cCZarvRegFile;
extern const CZarvName g_cCZarvRegFileKey;
extern const CZarvName g_cCZarvRegFileValue;
extern const CZarvName g_cCZarvStrFile;
extern const CZarvName g_cCZarvFunction;
extern const CZarvName g_cCZarvDependency;
extern const CZarvName g_cCZarvComplexDependency;
extern const CZarvName g_cCZarvCeApplicationComponent;
extern const CZarvName g_cCZarvDirectory;
// Classes of this library that no class record names.
extern const CZarvName g_cCZarvCommon;
extern const CZarvName g_cCZarvProjectItems;
// Names only: no class of this library stands behind them.
extern const CZarvName g_cCZarvDatFileDirectory;
extern const CZarvName g_cCZarvDatFileFile;
extern const CZarvName g_cCZarvDbFileDatabase;
extern const CZarvName g_cCZarvDbFileRecord;
extern const CZarvName g_cCZarvStrFileString;

// ---- property-sheet classes: the class name followed by "PropertySheet"

extern const CZarvName g_cCZarvWorkspacePropertySheet;
extern const CZarvName g_cCZarvGalleryPropertySheet;
extern const CZarvName g_cCZarvEtkGalleryPropertySheet;
extern const CZarvName g_cCZarvLocalGalleryPropertySheet;
extern const CZarvName g_cCZarvRemoteGalleryPropertySheet;
extern const CZarvName g_cCZarvCePlatformsPropertySheet;
extern const CZarvName g_cCZarvCeModulesPropertySheet;
extern const CZarvName g_cCZarvCeComponentsPropertySheet;
extern const CZarvName g_cCZarvPlatformPropertySheet;
extern const CZarvName g_cCZarvCeModulePropertySheet;
extern const CZarvName g_cCZarvCeComponentPropertySheet;
extern const CZarvName g_cCZarvEnvironmentVarPropertySheet;
extern const CZarvName g_cCZarvEnvironmentVarsPropertySheet;
extern const CZarvName g_cCZarvProjectPropertySheet;
extern const CZarvName g_cCZarvCesysgenbatFilePropertySheet;
extern const CZarvName g_cCZarvProjectbatFilePropertySheet;
extern const CZarvName g_cCZarvBibFilePropertySheet;
extern const CZarvName g_cCZarvBibFileFilePropertySheet;
extern const CZarvName g_cCZarvDatFilePropertySheet;
extern const CZarvName g_cCZarvDbFilePropertySheet;
extern const CZarvName g_cCZarvRegFilePropertySheet;
extern const CZarvName g_cCZarvRegFileKeyPropertySheet;
extern const CZarvName g_cCZarvRegFileValuePropertySheet;
extern const CZarvName g_cCZarvStrFilePropertySheet;
extern const CZarvName g_cCZarvFunctionPropertySheet;
extern const CZarvName g_cCZarvDependencyPropertySheet;
extern const CZarvName g_cCZarvComplexDependencyPropertySheet;
extern const CZarvName g_cCZarvCeApplicationComponentPropertySheet;
extern const CZarvName g_cCZarvDirectoryPropertySheet;
extern const CZarvName g_cCZarvCommonPropertySheet;
extern const CZarvName g_cCZarvProjectItemsPropertySheet;
extern const CZarvName g_cCZarvDatFileDirectoryPropertySheet;
extern const CZarvName g_cCZarvDatFileFilePropertySheet;
extern const CZarvName g_cCZarvDbFileDatabasePropertySheet;
extern const CZarvName g_cCZarvDbFileRecordPropertySheet;
extern const CZarvName g_cCZarvStrFileStringPropertySheet;

// ---- attributes and properties

extern const CZarvName g_cName;                     // "Name"
extern const CZarvName g_cValue;                    // "Value"
extern const CZarvName g_cProjectName;              // "Project Name"
extern const CZarvName g_cPath;                     // "Path"
extern const CZarvName g_cValueName;                // "Value Name"
extern const CZarvName g_cValueType;                // "Value Type"
extern const CZarvName g_cValueData;                // "Value Data"
extern const CZarvName g_cSources;                  // "Sources"
extern const CZarvName g_cURL;                      // "URL"
extern const CZarvName g_cSourcePath;               // "Source Path"
extern const CZarvName g_cTarget;                   // "Target"
extern const CZarvName g_cSection;                  // "Section"
extern const CZarvName g_cMemoryRegion;             // "Memory Region"
extern const CZarvName g_cTargetAttributes;         // "Target Attributes"
extern const CZarvName g_cSourceFile;               // "Source File"
extern const CZarvName g_cCPUType;                  // "CPU Type"
extern const CZarvName g_cCPU;                      // "CPU"
extern const CZarvName g_cPlatform;                 // "Platform"
extern const CZarvName g_cReferenceKey;             // "Reference Key"
extern const CZarvName g_cDependencyType;           // "Dependency Type"
extern const CZarvName g_cNeeds;                    // "Needs"
extern const CZarvName g_cImcompatibleWith;         // "Incompatible With"
extern const CZarvName g_cLeft;                     // "Left"
extern const CZarvName g_cRight;                    // "Right"
extern const CZarvName g_cIsActiveProject;          // "Is Active Project"
extern const CZarvName g_cActiveProject;            // "Active Project"
extern const CZarvName g_cProjectNames;             // "Project Names"
extern const CZarvName g_cProjectsNotLoaded;        // "Projects Not Loaded" (a workspace's, kept for its file)
extern const CZarvName g_cFileWasWrittenByZwForCe;  // "File was written by ZW for CE"
// A file object's load that could not read the whole file: why (empty when the load was whole).
extern const CZarvName g_cLoadIncomplete;           // "Load Incomplete"

// ---- keys

extern const CZarvKey g_cWorkspaceKey;                 // Class=CZarvWorkspace
extern const CZarvKey g_cGalleryKey;                   // Class=CZarvGallery
extern const CZarvKey g_cCeCePlatformsKey;             // Class=CZarvCePlatforms, Path=""
extern const CZarvKey g_cCeCeModulesKey;               // Class=CZarvCeModules, Project Name=ETK
extern const CZarvKey g_cCeCeComponentsKey;            // Class=CZarvCeComponents, Project Name=ETK
extern const CZarvKey g_cCeEnvironmentVarsKey;         // Class=CZarvEnvironmentVars, Project Name=ETK
extern const CZarvKey g_cContainsRelationshipKey;      // Class=CQuvRelationship, Relationship Name=Contains
extern const CZarvKey g_cReferencesRelationshipKey;    // ... Relationship Name=References
extern const CZarvKey g_cDependenciesRelationshipKey;  // ... Relationship Name=Dependencies
