// The workbench's actions on top of the application object: the project actions on the selection
// (build, clean, console, set active, dependency check), cut, copy, paste and delete, saving with
// its prompt, inserting objects under the selection, and the application's own commands with the
// rule that enables each of them.
//
// Like the application object, the actions reach the world only through seams: the tools they
// start and the writers they call come from IZarvActionTools, message boxes and the save question
// from the utility library's user-interface seam, dialogs and property sheets through virtual
// members that the Qt program supplies and tests replace.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "quvstore/QuvObjectReference.h"
#include "zarv10/ZarvApp.h"

// The tools and writers the actions need from the build tools library.
class IZarvActionTools {
 public:
  virtual ~IZarvActionTools() = default;
  // A tool working on a list of projects: CZarvBuildProject, CZarvBuildCleanProject,
  // CZarvCreateProjectConsole or CZarvCheckProjectDependencies, its project list assigned. Null
  // when the tool cannot be made.
  virtual std::unique_ptr<CQuvTool> CreateProjectTool(const CString& className, const CQuvProperty& projectList) = 0;
  virtual std::unique_ptr<CQuvTool> CreateLoadProject(const CString& projectName, const CString& winceRoot) = 0;
  virtual std::unique_ptr<CQuvTool> CreateEtkImport(bool includeMakefile) = 0;
  virtual std::unique_ptr<CQuvTool> CreateLoadHttpGallery() = 0;
  // Whether a writer exists for files of the class, and the write itself (key and path).
  virtual bool HasWriter(const CString& className) = 0;
  virtual CQuvError WriteFile(const CString& className, CQuvProperty& key, const CString& path) = 0;
};

// Text of the program's string table (the actions' texts included), and with a period.
CString ZarvActionString(UINT id);
CString ZarvActionText(UINT id);
// The text of the id and a period, chained with the error's message when it carries one.
CString ZarvActionTextChained(UINT id, const CQuvError& error);

// A list of unnamed copies of the selected objects' properties, in selection order; empty for a
// selection that fails the check.
CQuvProperty ZarvGetSelectedObjects(const CQuvProperty& selection);

// ---- the application commands and their enabling rules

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

// The application object with its actions.
class CZarvWorkbenchApp : public CZarvApp {
 public:
  CZarvWorkbenchApp();
  explicit CZarvWorkbenchApp(Options options);

  void SetActionTools(IZarvActionTools* tools) { m_actionTools = tools; }
  IZarvActionTools* ActionTools() const { return m_actionTools; }

  // ---- project actions; queryOnly asks, otherwise the action is done
  CQuvError SetActiveProjectSelection(const CQuvProperty& selection, bool queryOnly);
  CQuvError SetActiveProjectItem(const CQuvProperty& item, bool queryOnly);
  CQuvError BuildSelection(const CQuvProperty& selection, bool queryOnly);
  CQuvError BuildProjects(const CQuvProperty& projects, bool queryOnly);
  CQuvError BuildProject(const CQuvProperty& project, bool queryOnly);
  CQuvError CleanSelection(const CQuvProperty& selection, bool queryOnly);
  CQuvError CleanProjects(const CQuvProperty& projects, bool queryOnly);
  CQuvError CleanProject(const CQuvProperty& project, bool queryOnly);
  CQuvError OpenConsoleSelection(const CQuvProperty& selection, bool queryOnly);
  CQuvError OpenProjectConsoles(const CQuvProperty& projects, bool queryOnly);
  CQuvError CheckDependenciesSelection(const CQuvProperty& selection, bool queryOnly);
  CQuvError CheckDependenciesOfProjects(const CQuvProperty& projects, bool queryOnly);
  CQuvError CheckProjectDependencies(const CQuvProperty& project, bool queryOnly);
  CQuvError ShowSelectionProperties(const CQuvProperty& selection, bool readOnly, bool queryOnly);
  CQuvError ShowSelectionItemProperties(const CQuvProperty& item, bool readOnly, bool queryOnly);

  // ---- editing
  CQuvError CopySelectionItem(const CQuvProperty& item, bool queryOnly);
  CQuvError PasteSelectionItem(const CQuvProperty& pasted, const CQuvProperty& target, bool queryOnly,
                               bool* madeNewObject = nullptr);
  CQuvError DeleteSelectionItem(const CQuvProperty& item, bool queryOnly);

  // ---- saving
  CQuvError SaveObject(const CQuvProperty& object, bool queryOnly);
  // saveFailed, when given, is set when the save of an object failed (its box was shown and the
  // pass went on).
  CQuvError SaveObjectsWithPrompt(const CQuvProperty& keys, bool* saveFailed = nullptr);
  // The text of the box of a failed save of the object: it names the file's project and path.
  CString SaveFailureText(const CQuvProperty& key);
  CQuvError SaveSelection(const CQuvProperty& selection, bool queryOnly);
  CQuvError SaveSelectionItem(const CQuvProperty& item, bool queryOnly);

  // ---- inserting
  CQuvError InsertObject(const CString& className, const CQuvProperty& selection, bool queryOnly);
  CQuvError InsertObjectForItem(const CString& className, const CQuvProperty& item, bool queryOnly);

  // ---- the application commands
  ZarvCommandState CommandState();
  // The command's rule on the current state (an update handler). Rules that need the database
  // never show a box: a failed query disables the command and is logged once to the output.
  bool IsCommandEnabled(unsigned id);
  // Runs the command; false when it is none of the application's.
  bool RunCommand(unsigned id);
  void OnFileSaveWorkspace();
  void OnFileSaveAll();
  void OnInsertProjectIntoWorkspace();
  void OnBuildActiveProject();
  void OnCleanActiveProject();
  void OnCheckActiveProjectDependencies();
  void OnCleanAll();
  void OnCheckAllDependencies();
  void OnStopBuildClean();
  void OnEtkImport();
  void OnStopTool();
  void OnDumpDatabase();
  void OnLoadHttpGallery();
  void OnOpenWorkspace();
  void OnOptions();
  virtual void RunNewSheet();
  bool OnOpenRecentWorkspace(unsigned id);

  // ---- overrides of the application's selection actions
  CQuvError CanSaveSelection(const CQuvProperty& selection) override;
  CQuvError SaveSelection(const CQuvProperty& selection) override;
  CQuvError CanCutSelection(const CQuvProperty& selection) override;
  CQuvError CutSelection(const CQuvProperty& selection) override;
  CQuvError CanCopySelection(const CQuvProperty& selection) override;
  CQuvError CanPasteSelection(const CQuvProperty& pasted, const CQuvProperty& target) override;
  CQuvError PasteSelection(const CQuvProperty& pasted, const CQuvProperty& target, bool& madeNewObject) override;
  CQuvError CanDeleteSelection(const CQuvProperty& selection) override;
  CQuvError DeleteSelection(const CQuvProperty& selection) override;
  CQuvError CanShowSelectionProperties(const CQuvProperty& selection) override;
  CQuvError ShowSelectionProperties(const CQuvProperty& selection, bool readOnly) override;
  CQuvError CanInsertObject(const CString& className, const CQuvProperty& selection) override;
  CQuvError InsertObject(const CString& className, const CQuvProperty& selection) override;
  CQuvError CanSetActiveProject(const CQuvProperty& selection) override;
  CQuvError SetActiveProjectSelection(const CQuvProperty& selection) override;
  CQuvError CanBuildSelection(const CQuvProperty& selection) override;
  CQuvError BuildSelection(const CQuvProperty& selection) override;
  CQuvError CleanSelection(const CQuvProperty& selection) override;
  CQuvError CheckDependenciesSelection(const CQuvProperty& selection) override;
  CQuvError CanOpenConsoleSelection(const CQuvProperty& selection) override;
  CQuvError OpenConsoleSelection(const CQuvProperty& selection) override;
  CQuvError SaveModifiedFiles() override;
  CQuvError ClearWorkspace() override;

  // ---- what the Qt program supplies (tests replace them)

  // The object's property sheet, modally: success on OK, 4 on Cancel, another failure when it
  // cannot be shown.
  virtual CQuvError ShowObjectSheet(CQuvObjectReference& object, bool readOnly);
  virtual void ShowMultipleSelectionSheet();
  // The Insert CE Module or Component dialog for the project (the dialog relates what is chosen).
  virtual void RunInsertCeObjectDialog(const CString& className, const CString& projectName);
  virtual void RunSetActiveProjectDialog();
  // The Insert Project dialog: false unless OK, with the chosen or typed name.
  virtual bool RunInsertProjectDialog(const CString& publicDirectory, CString& projectName);
  // A file dialog; false when cancelled.
  virtual bool AskOpenWorkspacePath(CString& path);
  virtual bool AskSaveWorkspacePath(CString& path);
  virtual bool AskDumpPath(CString& path);

  // The keys of every CZarvProject; a failure when the database cannot say.
  virtual CQuvError SelectProjects(CQuvProperty& keys);

 private:
  void RegisterCommands();
  CQuvError ProjectListQuery(const CQuvProperty& projects);
  CQuvError SaveModifiedUnder(const CQuvProperty& project);
  CQuvError SaveThenStart(const CString& className, const CQuvProperty& projects, bool clearOutput);
  CQuvError StartProjectTool(const CString& className, const CQuvProperty& projects, bool clearOutput);
  CQuvError StartMadeTool(std::unique_ptr<CQuvTool> tool);
  void LogOnce(const CString& text);

  IZarvActionTools* m_actionTools = nullptr;
  std::vector<CString> m_logged;
};
