// The application's commands that do not depend on the tree selection (the File menu's
// workspace commands, the recent workspaces, the Build menu's commands on the active project and
// on all projects, inserting a project, the ETK import, stopping tools, the Options sheet, the
// database dump and the remote gallery), the rule that enables each of them, and the checks of
// the New command's pages.
#pragma once

#include <vector>

#include "quvutil/QuvError.h"

class CZarvWorkbenchApp;

// What an enabling rule looks at.
struct ZarvCommandState {
  bool closing = false;
  bool ready = false;
  bool loadRuns = false;
  bool buildOrCleanRuns = false;
  bool etkImportRuns = false;
  bool fullEtkImportRuns = false;  // a CZarvEtkImport (Stop Tool stops it)
  bool galleryLoadRuns = false;    // a CZarvLoadHttpGallery (Stop Tool stops it too)
  bool minimumEtkLoadComplete = false;
  bool projectExists = false;
  bool activeProjectKnown = false;
};

enum class ZarvCommandRule {
  Always,
  FileCommand,
  SetActiveProject,
  ActiveProjectCommand,
  AllProjectsCommand,
  StopBuildClean,
  EtkImport,
  StopTool,
  NotClosing,
};

struct ZarvCommandEntry {
  unsigned id;
  ZarvCommandRule rule;
};

// Every command of the application (not the tree views') with its rule.
const std::vector<ZarvCommandEntry>& ZarvApplicationCommands();
bool ZarvRuleEnables(ZarvCommandRule rule, const ZarvCommandState& state);
// The rule of the command; Always for one the table does not hold.
ZarvCommandRule ZarvCommandRuleOf(unsigned id);

// ---- the New pages' checks

// Why the project name cannot be used, or an empty text: it must be one plain folder name.
CString ZarvCheckNewProjectName(const CString& name);
// The workspace path of the page's name and location, or a refusal in message.
bool ZarvMakeWorkspacePath(const CString& location, const CString& name, CString& path, CString& message);

class CZarvCommands {
 public:
  explicit CZarvCommands(CZarvWorkbenchApp& app);

  // Wires every command of the table, and its rule, into the application's command target.
  void RegisterCommands();
  ZarvCommandState CommandState();
  // The command's rule on the current state (an update handler). Rules that need the database
  // never show a box: a failed query disables the command and is logged once to the output.
  bool IsCommandEnabled(unsigned id);
  // Runs the command; false when it is none of the application's.
  bool RunCommand(unsigned id);

  void OnOpenWorkspace();
  void OnFileSaveWorkspace();
  bool OnOpenRecentWorkspace(unsigned id);
  void OnInsertProjectIntoWorkspace();
  void OnBuildActiveProject();
  void OnCleanActiveProject();
  void OnCheckActiveProjectDependencies();
  void OnCleanAll();
  void OnCheckAllDependencies();
  void OnStopBuildClean();
  void OnEtkImport();
  void OnStopTool();
  void OnOptions();
  void OnDumpDatabase();
  void OnLoadHttpGallery();

 private:
  void LogOnce(const CString& text);

  CZarvWorkbenchApp& m_app;
  // What LogOnce wrote already.
  std::vector<CString> m_logged;
};
