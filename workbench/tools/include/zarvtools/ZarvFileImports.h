// The importers of the build tree's files. Each is a tool: run on its own thread, its job asks the
// user for files (or, for the makefile and the component description file, finds its file
// itself); run inline in another tool (Create with the parent tool), the parent calls ProcessFile
// for each file. Every object an importer makes carries "Sources" with the importer's tool name
// and merges into an object of the same key that is already there.
#pragma once

#include <chrono>

#include "zarvtools/ZarvFileImportBase.h"

// .bib files: one CZarvBibFile per file and one CZarvBibFileFile per entry line of the MODULES
// and FILES sections; plain IF blocks and "@CESYSGEN IF" comments are conditions.
class CZarvBibFileImport : public CZarvFileImportBase {
 public:
  CZarvBibFileImport();
  ~CZarvBibFileImport() override;
  CString GetClassNameA() override;
  CString GetToolName() override;
  void ResetMachineData() override;
  CQuvError ProcessFile(const CString& path);

 protected:
  CQuvError DoToolAction() override;

 private:
  CQuvError Parse(CQuvFileTokenizer& tokenizer, const CString& path);
  CQuvError CreateCeBibFile(const CString& path);
  CQuvError CreateCeBibFileFile(CString& section, CString& target, CString& sourcePath, CString& memoryRegion,
                                CString& targetAttributes);

  CQuvProperty m_fileKey;
  CString m_filePath;
  // What every entry of a file, or of a section, holds alike.
  SharedChild m_entryClass, m_entrySourceFile, m_entrySection, m_entryMemoryRegion, m_entryAttributes;
};

// .reg files: one CZarvRegFile per file, one CZarvRegFileKey per key section and one
// CZarvRegFileValue per value line; "@CESYSGEN IF" comments are conditions, plain IF and ENDIF
// lines are passed over.
class CZarvRegFileImport : public CZarvFileImportBase {
 public:
  CZarvRegFileImport();
  ~CZarvRegFileImport() override;
  CString GetClassNameA() override;
  CString GetToolName() override;
  void ResetMachineData() override;
  CQuvError ProcessFile(const CString& path);

 protected:
  CQuvError DoToolAction() override;

 private:
  struct Parser;
  CQuvError CreateCeRegFile(const CString& path);
  CQuvError CreateCeRegFileKey(CString& keyPath);
  CQuvError CreateCeRegFileValue(const CString& keyPath, const CString& valueName, const CString& valueData);

  CString m_keyPath;
  CString m_valueName;
  CString m_valueData;
  CQuvProperty m_fileKey;
  CQuvProperty m_currentKey;
  CString m_sourceFile;
  // What the keys and values of a file, and the values of a key, hold alike.
  SharedChild m_keyClass, m_valueClass, m_entryPath, m_entrySourceFile, m_valueType;
};

// Module-definition files: every name of the EXPORTS section becomes a CZarvFunction contained in
// the module the file is named after and in the modules and components of the conditions that
// guard it.
class CZarvDefFileImport : public CZarvFileImportBase {
 public:
  CZarvDefFileImport();
  ~CZarvDefFileImport() override;
  CString GetClassNameA() override;
  CString GetToolName() override;
  CQuvError ProcessFile(const CString& path);

 protected:
  CQuvError DoToolAction() override;

 private:
  struct Parser;
  CQuvError CreateCeFunction(CString& name);

  // What every function holds alike.
  SharedChild m_functionClass;
};

// The CESYSGEN makefile of the build tree: the catalogue of CE modules and their components. Run
// on its own thread it reads R\PUBLIC\COMMON\CESYSGEN\MAKEFILE of the WINCE root R.
class CZarvCesysgenMakefileImport : public CZarvFileImportBase {
 public:
  CZarvCesysgenMakefileImport();
  ~CZarvCesysgenMakefileImport() override;
  CString GetClassNameA() override;
  CString GetToolName() override;
  void ResetMachineData() override;
  CQuvError ProcessFile(const CString& path);

  // The parser pauses now and then so that the rest of the program gets at the database: after
  // every hundredth token and after every catalogue entry. Tests shorten the pauses.
  void SetPauses(std::chrono::milliseconds everyHundredTokens, std::chrono::milliseconds afterEntry) {
    m_tokenPause = everyHundredTokens;
    m_entryPause = afterEntry;
  }

 protected:
  CQuvError DoToolAction() override;

 private:
  struct Parser;
  std::chrono::milliseconds m_tokenPause{50};
  std::chrono::milliseconds m_entryPause{10};
};

// The component description file ZARVCOMP.TXT beside the program: the Needs, Incompatible With
// and alternative dependencies between the catalogue's modules and components.
class CZarvComptxtFileImport : public CZarvFileImportBase {
 public:
  CZarvComptxtFileImport();
  ~CZarvComptxtFileImport() override;
  CString GetClassNameA() override;
  CString GetToolName() override;
  void ResetMachineData() override;
  // The path is not used: the file is always ZARVCOMP.TXT in the program's folder.
  CQuvError ProcessFile(const CString& path);

 protected:
  CQuvError DoToolAction() override;

 private:
  struct Parser;
  CQuvError CreateDependencies(CString& name, CStringList& requirements);
  CQuvError CreateComplexDependencies(CQuvProperty& ownerKey, CStringList& requirements,
                                      CStringList::iterator position);
  CQuvError GetObjectKey(CString& name, CQuvProperty& keyOut);
};
