// The loaders of the build tree: the whole kit (ETK import) with its platforms, a project with its
// batch files, image and registry files, and a workspace of projects. Each is a tool; the kit's
// and a project's loaders run their steps inline on their own thread, so every step shares their
// listener and abort.
//
// How to use
// ----------
//   CZarvLoadProject* load = new CZarvLoadProject;
//   load->m_winceRoot = root;            // both set: no dialog is shown
//   load->m_projectName = "SAMPLE";
//   load->Create(threadId, &listener);
//   load->Start();                       // the listener hears OnToolCompletion; then delete it
#pragma once

#include <chrono>
#include <vector>

#include "quvstore/QuvObjectReference.h"
#include "quvstore/QuvTool.h"
#include "zarvtools/ZarvFileImportBase.h"

// The full load of the build kit: the CESYSGEN makefile (unless m_includeMakefile is cleared),
// COMMON.BIB, COMMON.REG, the .def files of the first processor, the component description file
// and every platform, in that order.
class CZarvEtkImport : public CQuvTool {
 public:
  CZarvEtkImport();
  ~CZarvEtkImport() override;
  CString GetClassNameA() override;
  CString GetToolName() override;
  CQuvError ImportEtk();

  bool m_includeMakefile = true;

  // The pauses of the makefile step (CZarvCesysgenMakefileImport::SetPauses); tests and the
  // benchmark shorten them.
  void SetMakefilePauses(std::chrono::milliseconds everyHundredTokens, std::chrono::milliseconds afterEntry) {
    m_tokenPause = everyHundredTokens;
    m_entryPause = afterEntry;
  }

 protected:
  CQuvError DoToolAction() override;

 private:
  std::chrono::milliseconds m_tokenPause{50};
  std::chrono::milliseconds m_entryPause{10};
};

// Every folder under R\PLATFORM becomes a CZarvPlatform in the platforms collection, with the
// properties of its own project file when it has one and its FILES\PLATFORM.REG and PLATFORM.BIB.
class CZarvLoadPlatforms : public CQuvTool {
 public:
  CZarvLoadPlatforms();
  ~CZarvLoadPlatforms() override;
  CString GetClassNameA() override;
  CString GetToolName() override;
  CQuvError LoadAllPlatforms();
  CQuvError LoadPlatform(CString& name);

 protected:
  CQuvError DoToolAction() override;
};

// Which modules and components a project selects: its OAK\MISC\CESYSGEN.BAT is run by the command
// interpreter in the project's build environment and the environment it leaves is read back.
class CZarvCesysgenbatFileImport : public CZarvFileImportBase {
 public:
  CZarvCesysgenbatFileImport();
  ~CZarvCesysgenbatFileImport() override;
  CString GetClassNameA() override;
  CString GetToolName() override;
  void ResetMachineData() override;
  // Imports the CESYSGEN.BAT of the project of m_projectKey; the path and the command come from
  // the project's own values.
  CQuvError ProcessFile(const CString& path);

  // The CZarvProject whose CESYSGEN.BAT is read.
  CQuvProperty m_projectKey;

 protected:
  CQuvError DoToolAction() override;
};

// The variables a project's own P.BAT sets: WINCE.BAT's environment is dumped once with the batch
// file set aside and once with it in place (WINCE.BAT runs it), and what the second adds or
// changes is recorded; a value that adds to the variable's earlier value as the reference %NAME%.
// Where the folder cannot be written the file stays in place: the names come from its own "set"
// lines and the values from the environment it gives.
class CZarvLoadProjectbatFile : public CQuvTool {
 public:
  CZarvLoadProjectbatFile();
  ~CZarvLoadProjectbatFile() override;
  CString GetClassNameA() override;
  CString GetToolName() override;
  CQuvError LoadProjectbatFile(const CString& winceRoot, CQuvProperty& projectKey);
};

// Reads an environment dump (NAME=VALUE lines of the interpreter's SET) into a property list.
class CZarvParseEnvironmentVariables : public CQuvTool {
 public:
  CZarvParseEnvironmentVariables();
  ~CZarvParseEnvironmentVariables() override;
  CString GetClassNameA() override;
  CString GetToolName() override;
  // shownAs, when given, is what the progress names: the file whose load reads the dump.
  CQuvError ParseFile(const CString& path, CQuvProperty& variables, const CString& shownAs = CString());
};

// One project of the tree: its P.zvp, the project object with its fixed children, and its batch
// files, PROJECT.BIB and PROJECT.REG. Without both fields set its job asks for the project first.
class CZarvLoadProject : public CQuvTool {
 public:
  CZarvLoadProject();
  ~CZarvLoadProject() override;
  CString GetClassNameA() override;
  CString GetToolName() override;
  CQuvError LoadProject(const CString& winceRoot, const CString& projectName);

  CString m_winceRoot;
  CString m_projectName;

 protected:
  CQuvError DoToolAction() override;

 private:
  // The steps of LoadProject, in their order.
  CQuvError ReadProjectFile(const CString& path, const CString& projectName, CQuvProperty& properties);
  CQuvError CompleteBuildParameters(const CString& path, const CString& projectName, CQuvProperty& properties,
                                    bool& fromDialog);
  CQuvError CreateProject(const CString& projectName, CQuvProperty& properties, CQuvObjectReference& project,
                          CQuvProperty& projectKey);
  CQuvError CreateCesysgenBat(const CString& winceRoot, const CString& projectName, const CString& platformName,
                              CQuvObjectReference& project, CQuvProperty& cesysgenKey);
  CQuvError LoadProjectbatFile(const CString& winceRoot, CQuvProperty& projectKey);
  CQuvError LoadCesysgenbatFile(const CString& winceRoot, const CString& projectName, const CQuvProperty& projectKey,
                                const CQuvProperty& cesysgenKey);
  template <typename Importer>
  CQuvError ImportProjectFile(const CString& file, const CQuvProperty& projectKey);
};

// A workspace file: the workspace object, every project it names, and its active project.
class CZarvLoadWorkspace : public CQuvTool {
 public:
  CZarvLoadWorkspace();
  ~CZarvLoadWorkspace() override;
  CString GetClassNameA() override;
  CString GetToolName() override;
  CQuvError ProcessFile(const CString& path);

  // Empty: the job asks for the file.
  CString m_workspacePath;

 protected:
  CQuvError DoToolAction() override;
};

// The workspace object's "Projects Not Loaded": the projects of its file that did not load, which
// stay in the workspace and are written to its file again. One Int32 entry named by each project:
// 1 while it stays, 0 once it went (a merge of the object's properties, the only update that keeps
// its relationships, can change an entry but not take one away).
std::vector<CString> ZarvProjectsNotLoaded(const CQuvProperty& workspaceProperties);
// Sets the entries of the names (kept: 1, else 0), merged into the workspace object's properties;
// the update marks the object modified, as any update does.
CQuvError ZarvMarkProjectsNotLoaded(CQuvObjectReference& workspace, const std::vector<CString>& names, bool kept);
