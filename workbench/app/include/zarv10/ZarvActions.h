// The workbench's application object with its actions: the application object of ZarvApp.h, with
// the project actions on the selection (build, clean, console, set active, dependency check),
// cut, paste and delete, saving with its prompt, inserting objects under the selection, and the
// application's own commands with the rule that enables each of them. Each of those is a part of
// its own, in a header of its own:
//   CZarvProjectActions  the project actions;
//   CZarvEditActions     cut, paste and delete;
//   CZarvSaving          saving;
//   CZarvInsertActions   inserting;
//   CZarvCommands        the commands and their enabling rules.
// The operations below, those the rest of the program knows the application by, hand over to
// them; everything else is asked of the part itself (Saving(), Commands()).
//
// Like the application object, the actions reach the world only through seams: the tools they
// start and the writers they call come from IZarvActionTools, message boxes and the save question
// from the utility library's user-interface seam, dialogs and property sheets through virtual
// members that the Qt program supplies and tests replace.
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "quvstore/QuvObjectReference.h"
#include "zarv10/ZarvApp.h"
#include "zarv10/ZarvCommands.h"
#include "zarv10/ZarvEditActions.h"
#include "zarv10/ZarvInsertActions.h"
#include "zarv10/ZarvProjectActions.h"
#include "zarv10/ZarvSaving.h"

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
  // The remote gallery's load, each page and file of it given at most pageTimeLimit.
  virtual std::unique_ptr<CQuvTool> CreateLoadHttpGallery(std::chrono::seconds pageTimeLimit) = 0;
  // Whether a writer exists for files of the class, and the write itself (key and path).
  virtual bool HasWriter(const CString& className) = 0;
  virtual CQuvError WriteFile(const CString& className, CQuvProperty& key, const CString& path) = 0;
};

// Text of the program's string table (the actions' texts included), and with a period.
CString ZarvActionString(UINT id);
CString ZarvActionText(UINT id);
// The text of the id and a period, chained with the error's message when it carries one.
CString ZarvActionTextChained(UINT id, const CQuvError& error);
// The ids the actions' table holds, in its order.
std::vector<UINT> ZarvActionTableIds();

// The application object with its actions.
class CZarvWorkbenchApp : public CZarvApp {
 public:
  CZarvWorkbenchApp();
  explicit CZarvWorkbenchApp(Options options);

  void SetActionTools(IZarvActionTools* tools) { m_actionTools = tools; }
  IZarvActionTools* ActionTools() const { return m_actionTools; }
  CZarvSaving& Saving() { return m_saving; }

  // ---- project actions; queryOnly asks, otherwise the action is done
  CQuvError SetActiveProjectSelection(const CQuvProperty& selection, bool queryOnly) {
    return m_projectActions.SetActiveProjectSelection(selection, queryOnly);
  }
  CQuvError SetActiveProjectItem(const CQuvProperty& item, bool queryOnly) {
    return m_projectActions.SetActiveProjectItem(item, queryOnly);
  }
  CQuvError BuildSelection(const CQuvProperty& selection, bool queryOnly) {
    return m_projectActions.BuildSelection(selection, queryOnly);
  }
  CQuvError BuildProjects(const CQuvProperty& projects, bool queryOnly) {
    return m_projectActions.BuildProjects(projects, queryOnly);
  }
  CQuvError BuildProject(const CQuvProperty& project, bool queryOnly) {
    return m_projectActions.BuildProject(project, queryOnly);
  }
  CQuvError CleanSelection(const CQuvProperty& selection, bool queryOnly) {
    return m_projectActions.CleanSelection(selection, queryOnly);
  }
  CQuvError CleanProjects(const CQuvProperty& projects, bool queryOnly) {
    return m_projectActions.CleanProjects(projects, queryOnly);
  }
  CQuvError CleanProject(const CQuvProperty& project, bool queryOnly) {
    return m_projectActions.CleanProject(project, queryOnly);
  }
  CQuvError OpenConsoleSelection(const CQuvProperty& selection, bool queryOnly) {
    return m_projectActions.OpenConsoleSelection(selection, queryOnly);
  }
  CQuvError OpenProjectConsoles(const CQuvProperty& projects, bool queryOnly) {
    return m_projectActions.OpenProjectConsoles(projects, queryOnly);
  }
  CQuvError CheckDependenciesSelection(const CQuvProperty& selection, bool queryOnly) {
    return m_projectActions.CheckDependenciesSelection(selection, queryOnly);
  }
  CQuvError CheckDependenciesOfProjects(const CQuvProperty& projects, bool queryOnly) {
    return m_projectActions.CheckDependenciesOfProjects(projects, queryOnly);
  }
  CQuvError CheckProjectDependencies(const CQuvProperty& project, bool queryOnly) {
    return m_projectActions.CheckProjectDependencies(project, queryOnly);
  }

  // ---- editing
  CQuvError PasteSelectionItem(const CQuvProperty& pasted, const CQuvProperty& target, bool queryOnly,
                               bool* madeNewObject = nullptr) {
    return m_editActions.PasteSelectionItem(pasted, target, queryOnly, madeNewObject);
  }
  CQuvError DeleteSelectionItem(const CQuvProperty& item, bool queryOnly) {
    return m_editActions.DeleteSelectionItem(item, queryOnly);
  }

  // ---- saving
  CQuvError SaveObject(const CQuvProperty& object, bool queryOnly) { return m_saving.SaveObject(object, queryOnly); }
  // saveFailed, when given, is set when the save of an object failed (its box was shown and the
  // pass went on).
  CQuvError SaveObjectsWithPrompt(const CQuvProperty& keys, bool* saveFailed = nullptr) {
    return m_saving.SaveObjectsWithPrompt(keys, saveFailed);
  }
  CQuvError SaveSelection(const CQuvProperty& selection, bool queryOnly) {
    return m_saving.SaveSelection(selection, queryOnly);
  }
  CQuvError SaveSelectionItem(const CQuvProperty& item, bool queryOnly) {
    return m_saving.SaveSelectionItem(item, queryOnly);
  }

  // ---- inserting
  CQuvError InsertObject(const CString& className, const CQuvProperty& selection, bool queryOnly) {
    return m_insertActions.InsertObject(className, selection, queryOnly);
  }
  CQuvError InsertObjectForItem(const CString& className, const CQuvProperty& item, bool queryOnly) {
    return m_insertActions.InsertObjectForItem(className, item, queryOnly);
  }

  // ---- the application commands
  CZarvCommands& Commands() { return m_commands; }
  void OnFileOpenWorkspace() { m_commands.OnOpenWorkspace(); }
  void OnFileSaveWorkspace() { m_commands.OnFileSaveWorkspace(); }
  void OnFileSaveAll() { SaveModifiedFiles(); }
  void OnInsertProjectIntoWorkspace() { m_commands.OnInsertProjectIntoWorkspace(); }
  void OnBuildActiveProject() { m_commands.OnBuildActiveProject(); }
  void OnCleanActiveProject() { m_commands.OnCleanActiveProject(); }
  void OnCheckActiveProjectDependencies() { m_commands.OnCheckActiveProjectDependencies(); }
  void OnCleanAll() { m_commands.OnCleanAll(); }
  void OnCheckAllDependencies() { m_commands.OnCheckAllDependencies(); }
  void OnStopBuildClean() { m_commands.OnStopBuildClean(); }
  void OnEtkImport() { m_commands.OnEtkImport(); }
  void OnStopTool() { m_commands.OnStopTool(); }
  void OnDumpDatabase() { m_commands.OnDumpDatabase(); }
  void OnLoadHttpGallery() { m_commands.OnLoadHttpGallery(); }
  void OnOptions() { m_commands.OnOptions(); }
  virtual void RunNewSheet();
  bool OnOpenRecentWorkspace(unsigned id) { return m_commands.OnOpenRecentWorkspace(id); }

  // ---- overrides of the application's selection actions
  CQuvError CanSaveSelection(const CQuvProperty& selection) override { return SaveSelection(selection, true); }
  CQuvError SaveSelection(const CQuvProperty& selection) override { return SaveSelection(selection, false); }
  CQuvError CanCutSelection(const CQuvProperty& selection) override { return m_editActions.CanCutSelection(selection); }
  CQuvError CutSelection(const CQuvProperty& selection) override { return m_editActions.CutSelection(selection); }
  CQuvError CanPasteSelection(const CQuvProperty& pasted, const CQuvProperty& target) override {
    return m_editActions.CanPasteSelection(pasted, target);
  }
  CQuvError PasteSelection(const CQuvProperty& pasted, const CQuvProperty& target, bool& madeNewObject) override {
    return m_editActions.PasteSelection(pasted, target, madeNewObject);
  }
  CQuvError CanDeleteSelection(const CQuvProperty& selection) override {
    return m_editActions.CanDeleteSelection(selection);
  }
  CQuvError DeleteSelection(const CQuvProperty& selection) override { return m_editActions.DeleteSelection(selection); }
  CQuvError CanInsertObject(const CString& className, const CQuvProperty& selection) override {
    return InsertObject(className, selection, true);
  }
  CQuvError InsertObject(const CString& className, const CQuvProperty& selection) override {
    return InsertObject(className, selection, false);
  }
  // The tree's own entries: queries first, then the perform forms.
  CQuvError CanSetActiveProject(const CQuvProperty& selection) override {
    return SetActiveProjectSelection(selection, true);
  }
  CQuvError SetActiveProjectSelection(const CQuvProperty& selection) override {
    return SetActiveProjectSelection(selection, false);
  }
  CQuvError CanBuildSelection(const CQuvProperty& selection) override { return BuildSelection(selection, true); }
  CQuvError BuildSelection(const CQuvProperty& selection) override { return BuildSelection(selection, false); }
  CQuvError CleanSelection(const CQuvProperty& selection) override { return CleanSelection(selection, false); }
  CQuvError CheckDependenciesSelection(const CQuvProperty& selection) override {
    return m_projectActions.CheckDependenciesSelectionAfterFullLoad(selection);
  }
  CQuvError CanOpenConsoleSelection(const CQuvProperty& selection) override {
    return OpenConsoleSelection(selection, true);
  }
  CQuvError OpenConsoleSelection(const CQuvProperty& selection) override {
    return OpenConsoleSelection(selection, false);
  }
  CQuvError SaveModifiedFiles() override { return m_saving.SaveModifiedFiles(); }
  CQuvError ClearWorkspace() override;

  // ---- what the Qt program supplies (tests replace them)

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
  IZarvActionTools* m_actionTools = nullptr;
  CZarvProjectActions m_projectActions{*this};
  CZarvEditActions m_editActions{*this};
  CZarvSaving m_saving{*this};
  CZarvInsertActions m_insertActions{*this};
  CZarvCommands m_commands{*this};
};
