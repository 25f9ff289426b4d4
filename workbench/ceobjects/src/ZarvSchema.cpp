// The schema of the CE build concepts: the relationship records and the class records.
#include "ZarvObjectsInternal.h"
#include "zarvobjects/ZarvObjectDatabase.h"
#include "zarvobjects/ZarvVocabulary.h"

namespace {

// One row of the relationship table. The name refers to a vocabulary constant instead of copying
// it; the two side names are literals used only for these records.
struct Relationship {
  const CZarvName& name;
  // How the relationship is called when seen from the parent, and below it from the child: a
  // parent "Contains" what is "Contained By" it.
  const char* parentSide;
  const char* childSide;
};

// One row of the class table, which MakeRecord turns into a property list. Null pointers and an
// empty key array mean that the record lacks those properties altogether, not that it has them
// with empty values.
struct ClassRecord {
  const CZarvName& className;
  const CZarvName& sheetClassName;
  const char* userPresentableName;
  unsigned tableSize;
  const char* fileExtension;  // with the file type, only for classes that stand for a file
  const char* fileType;
  // Three places are enough for the longest key, that of a .REG file value: path, value name and
  // source file. A null ends the key, so a used entry after a null would be ignored.
  const CZarvName* keyAttributes[3];  // in key order, the unused ones null
};

// The workspace is the only class given a description here. The generic object page shows "None
// available" for a record that has none.
const char* const kWorkspaceDescription = "Workspaces are used to allow you to open the same set of projects easily.";

// The type is set explicitly so that the property is a list even before it has children. Records
// and their parts use the unnamed form; only the list of key attributes is given a name.
CQuvProperty EmptyList(const CString& name = CString()) {
  CQuvProperty list(name);
  list.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  return list;
}

// Builds the property list of one class. The project's row, for instance, gives its class and
// sheet names, table size 10, "Project", the module's name, ".zvp" with "Project File", and a key
// list with the project name as its single entry.
CQuvProperty MakeRecord(const ClassRecord& entry) {
  CQuvProperty record = EmptyList();
  record.AddProperty(CQuvProperty(g_cClassName, entry.className));
  record.AddProperty(CQuvProperty(g_cPropertySheetClassName, entry.sheetClassName));
  record.AddProperty(CQuvProperty(g_cTableSize, entry.tableSize));
  record.AddProperty(CQuvProperty(g_cUserPresentableName, CString(entry.userPresentableName)));
  record.AddProperty(CQuvProperty(g_cObjectImplementationModuleName, CString(kZarvObjectsModuleName)));
  // The extension alone decides for both properties, so a row that has an extension must have a
  // file type as well.
  if (entry.fileExtension) {
    record.AddProperty(CQuvProperty(g_cFileExtension, CString(entry.fileExtension)));
    record.AddProperty(CQuvProperty(g_cFileType, CString(entry.fileType)));
  }
  // The description has no column in the table, since one class alone uses it.
  if (entry.className == g_cCZarvWorkspace)
    record.AddProperty(CQuvProperty(g_cDescription, CString(kWorkspaceDescription)));
  // The workspace and the gallery root are keyed by their class alone and exist at most once.
  if (entry.keyAttributes[0]) {
    // The keys are a named list of unnamed lists, each holding one attribute's name and its case
    // flag. Their order is that of the row.
    CQuvProperty keys = EmptyList(g_cKeyAttributes);
    for (const CZarvName* attribute : entry.keyAttributes) {
      // Shorter keys end at their first null; a key of three attributes has none and ends with the
      // array.
      if (!attribute) break;
      CQuvProperty key = EmptyList();
      key.AddProperty(CQuvProperty(g_cAttributeName, *attribute));
      // Zero marks the attribute as not case-sensitive. This holds for every key attribute of
      // every class, paths and names alike.
      key.AddProperty(CQuvProperty(g_cIsCaseSensitive, 0));
      keys.AddProperty(key);
    }
    record.AddProperty(keys);
  }
  return record;
}

}  // namespace

CZarvObjectDatabase::CZarvObjectDatabase() = default;

CZarvObjectDatabase::~CZarvObjectDatabase() = default;

namespace {

// Makes one unnamed record per relationship. The class name and relationship name put here are the
// same pair from which the vocabulary builds its relationship keys, so the two must be changed
// together.
CQuvProperty MakeRelationships() {
  static const Relationship kRelationships[] = {
      {g_cContains, "Contains", "Contained By"},
      {g_cReferences, "References", "Referenced By"},
      {g_cDependencies, "Dependencies", "Dependency Parents"},
  };
  CQuvProperty relationships = EmptyList();
  for (const Relationship& entry : kRelationships) {
    CQuvProperty record = EmptyList();
    record.AddProperty(CQuvProperty(g_cClassName, g_cCQuvRelationship));
    record.AddProperty(CQuvProperty(g_cRelationshipName, entry.name));
    record.AddProperty(CQuvProperty(g_cParentObjectAttributeName, CString(entry.parentSide)));
    record.AddProperty(CQuvProperty(g_cChildObjectAttributeName, CString(entry.childSide)));
    relationships.AddProperty(record);
  }
  return relationships;
}

// Makes the class records in the order of the table. Rows ending in {} have all key entries null
// and get no key list. The extension does not identify a class: the CESYSGEN.BAT and PROJ.BAT rows
// both have ".BAT". An environment variable is keyed by name and project name together, so two
// projects can each have a variable of the same name.
CQuvProperty MakeClasses() {
  static const ClassRecord kClasses[] = {
      {g_cCZarvWorkspace, g_cCZarvWorkspacePropertySheet, "Workspace", 2, ".zvw", "Workspace File", {}},
      {g_cCZarvGallery, g_cCZarvGalleryPropertySheet, "Gallery", 2, nullptr, nullptr, {}},
      {g_cCZarvEtkGallery, g_cCZarvEtkGalleryPropertySheet, "ETK", 2, nullptr, nullptr, {&g_cPath}},
      {g_cCZarvLocalGallery, g_cCZarvLocalGalleryPropertySheet, "Local Gallery", 2, nullptr, nullptr, {&g_cPath}},
      {g_cCZarvRemoteGallery, g_cCZarvRemoteGalleryPropertySheet, "Remote Gallery", 2, nullptr, nullptr, {&g_cURL}},
      {g_cCZarvCePlatforms, g_cCZarvCePlatformsPropertySheet, "CE Platforms", 2, nullptr, nullptr, {&g_cPath}},
      {g_cCZarvCeModules, g_cCZarvCeModulesPropertySheet, "CE Modules", 2, nullptr, nullptr, {&g_cProjectName}},
      {g_cCZarvCeComponents,
       g_cCZarvCeComponentsPropertySheet,
       "CE Components",
       2,
       nullptr,
       nullptr,
       {&g_cProjectName}},
      {g_cCZarvEnvironmentVars,
       g_cCZarvEnvironmentVarsPropertySheet,
       "CE Environment Variables",
       2,
       nullptr,
       nullptr,
       {&g_cProjectName}},
      {g_cCZarvProject, g_cCZarvProjectPropertySheet, "Project", 10, ".zvp", "Project File", {&g_cProjectName}},
      {g_cCZarvCesysgenbatFile,
       g_cCZarvCesysgenbatFilePropertySheet,
       "CESYSGEN.BAT File",
       10,
       ".BAT",
       "CESYSGEN.BAT File",
       {&g_cProjectName}},
      {g_cCZarvProjectbatFile,
       g_cCZarvProjectbatFilePropertySheet,
       "PROJ.BAT File",
       10,
       ".BAT",
       "PROJ.BAT File",
       {&g_cProjectName}},
      {g_cCZarvPlatform, g_cCZarvPlatformPropertySheet, "CE Platform", 5, nullptr, nullptr, {&g_cName}},
      {g_cCZarvCeModule, g_cCZarvCeModulePropertySheet, "CE Module", 20, nullptr, nullptr, {&g_cName}},
      {g_cCZarvCeComponent, g_cCZarvCeComponentPropertySheet, "CE Component", 100, nullptr, nullptr, {&g_cName}},
      {g_cCZarvEnvironmentVar,
       g_cCZarvEnvironmentVarPropertySheet,
       "Environment Variable",
       200,
       nullptr,
       nullptr,
       {&g_cName, &g_cProjectName}},
      {g_cCZarvBibFile, g_cCZarvBibFilePropertySheet, ".BIB File", 2, ".BIB", "Binary Image Builder File", {&g_cPath}},
      {g_cCZarvBibFileFile,
       g_cCZarvBibFileFilePropertySheet,
       ".BIB File Entry",
       500,
       nullptr,
       nullptr,
       {&g_cSourcePath, &g_cSourceFile}},
      {g_cCZarvDatFile,
       g_cCZarvDatFilePropertySheet,
       ".DAT File",
       10,
       ".DAT",
       "File System Initialization File",
       {&g_cPath}},
      {g_cCZarvDbFile, g_cCZarvDbFilePropertySheet, ".DB File", 10, ".DB", "Database Initialization File", {&g_cPath}},
      {g_cCZarvRegFile,
       g_cCZarvRegFilePropertySheet,
       ".REG File",
       10,
       ".REG",
       "Registry Initialization File",
       {&g_cPath}},
      {g_cCZarvRegFileKey,
       g_cCZarvRegFileKeyPropertySheet,
       ".REG File Key",
       200,
       nullptr,
       nullptr,
       {&g_cPath, &g_cSourceFile}},
      {g_cCZarvRegFileValue,
       g_cCZarvRegFileValuePropertySheet,
       ".REG File Value",
       1000,
       nullptr,
       nullptr,
       {&g_cPath, &g_cValueName, &g_cSourceFile}},
      {g_cCZarvStrFile, g_cCZarvStrFilePropertySheet, ".STR File", 10, ".STR", "String File", {&g_cPath}},
      {g_cCZarvFunction, g_cCZarvFunctionPropertySheet, "CE Function", 1000, nullptr, nullptr, {&g_cName}},
      {g_cCZarvDependency,
       g_cCZarvDependencyPropertySheet,
       "Dependency",
       200,
       nullptr,
       nullptr,
       {&g_cReferenceKey, &g_cDependencyType}},
      {g_cCZarvComplexDependency,
       g_cCZarvComplexDependencyPropertySheet,
       "Complex dependency",
       50,
       nullptr,
       nullptr,
       {&g_cLeft, &g_cRight}},
      {g_cCZarvCeApplicationComponent,
       g_cCZarvCeApplicationComponentPropertySheet,
       "Application Component",
       100,
       nullptr,
       nullptr,
       {&g_cPath}},
      {g_cCZarvDirectory, g_cCZarvDirectoryPropertySheet, "Directory", 100, nullptr, nullptr, {&g_cPath}},
  };
  CQuvProperty classes = EmptyList();
  for (const ClassRecord& entry : kClasses) classes.AddProperty(MakeRecord(entry));
  return classes;
}

// The schema is made once per process and read by every database that opens: the records as they
// are made, and the class records as registering completes them, which every later registration
// then reads in place. They go with the library, as do the classes they name.
struct Schema {
  CQuvProperty relationships = MakeRelationships();
  // Has to be declared before registered, because members are initialised in the order of their
  // declaration and registered is made from this one.
  CQuvProperty classes = MakeClasses();
  // A second set of records, so that classes keeps them as MakeClasses made them.
  CQuvProperty registered = Completed(classes);

  // Takes its argument by value: the copy is changed in place through the pointers to its children
  // and then returned, while the caller's records stay untouched.
  static CQuvProperty Completed(CQuvProperty records) {
    for (unsigned i = 0; i < records.GetCount(); ++i)
      CQuvObjectDatabase::CompleteClassRecord(*records.GetPropertyPointer(i));
    return records;
  }
};

// The local static is built by the first caller, and the language makes other threads wait until
// it is finished. Building on first use also avoids any dependence on the order of static
// initialisation.
const Schema& TheSchema() {
  static const Schema schema;
  return schema;
}

}  // namespace

// Hands out the shared records themselves, without a copy; the reference is good only as long as
// the schema lives.
const CQuvProperty& ZarvSchemaRelationships() { return TheSchema().relationships; }
// Gives the completed records, unlike GetClassProperties below, which gives them as they were
// first made.
const CQuvProperty& ZarvSchemaClassRecords() { return TheSchema().registered; }

// Assigns the shared records to the caller's property, replacing what it held, and cannot report a
// failure of its own.
CQuvError CZarvObjectDatabase::GetRelationships(CQuvProperty& relationships) {
  relationships = TheSchema().relationships;
  return CQuvError();
}

// Gives the class records before completion. Code that needs the completed form reads
// ZarvSchemaClassRecords instead.
CQuvError CZarvObjectDatabase::GetClassProperties(CQuvProperty& classes) {
  classes = TheSchema().classes;
  return CQuvError();
}
