// The application object of the workbench: it owns the object database and every running tool,
// starts the program in its fixed order, decides whether the program may exit, and hears the
// database and the tools. Its work is done by its parts, each in a header of its own. The
// operations the rest of the program knows the application by stay here and hand over to a part;
// everything else is asked of the part itself (Settings(), Workspaces(), Tools(), Selection()):
//   CZarvSettings    the command line, the build tree's root, the settings of the registry profile;
//   CZarvWorkspaces  the object database, opening, closing and clearing a workspace, the exit's
//                    save pass;
//   CZarvToolRunner  the running tools, their reports and the output view;
//   CZarvSelection   the selection's checks, the clipboard with copy and paste, the properties.
//
// It reaches the world only through seams, so its logic runs in tests without a display:
//   IZarvMainWindow   the main frame and the one document with its views (the Qt program's
//                     CZarvMainFrame, or a recording fake);
//   IZarvToolFactory  the tools it starts at start-up and for a workspace;
//   message boxes     QuvShowAppError (the utility library's user-interface seam);
//   dialogs           plat::gui::Dialog, which tests drive with ScriptedDialogs;
//   clipboard         plat::gui::clipboard(), read only after ClipboardChanged().
//
// Threads: every member runs on the user-interface thread except the listener callbacks, which
// copy what they carry and post it to the main window (IZarvMainWindow::Post); the posted work
// runs on the user-interface thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plat/gui/commands.h"
#include "quvstore/QuvObjectDatabase.h"
#include "quvstore/QuvTool.h"
#include "zarv10/ZarvSelection.h"
#include "zarv10/ZarvSettings.h"
#include "zarv10/ZarvToolRunner.h"
#include "zarv10/ZarvWorkspaces.h"
#include "zarvobjects/ZarvObjectDatabase.h"

// View update hints of the workspace document.
inline constexpr long HINT_OBJECT_INSERTED = 1;
inline constexpr long HINT_OBJECT_DELETED = 2;
inline constexpr long HINT_OBJECT_CHANGED = 3;
inline constexpr long HINT_OBJECTS_RELATED = 5;
inline constexpr long HINT_OBJECTS_UNRELATED = 6;
inline constexpr long HINT_TREE_FONT_CHANGED = 8;
bool ZarvIsValidUpdateHint(unsigned hint);

// The object of the related and unrelated hints: copies of the three keys.
struct RELATIONSHIPCHANGE {
  CQuvProperty parentKey;
  CQuvProperty relationshipKey;
  CQuvProperty childKey;
};

// Status-bar panes of the main frame.
inline constexpr int kZarvMessagePane = 0;
inline constexpr int kZarvEtkStatePane = 3;

// The main frame and the document, as the application object reaches them.
class IZarvMainWindow {
 public:
  virtual ~IZarvMainWindow() = default;
  // Queues work for the user-interface thread (the private window messages); any thread. False
  // when it cannot be queued: the work is dropped with what it holds.
  virtual bool Post(std::function<void()> work) = 0;
  // Creates the one workspace document with its workspace, gallery and output frames.
  virtual bool OpenNewDocument() = 0;
  virtual bool HasDocument() const = 0;
  virtual CString GetDocumentTitle() const = 0;
  virtual void SetDocumentTitle(const CString& title) = 0;
  // The document's guarded update of all views.
  virtual void UpdateAllViews(long hint, const void* hintObject) = 0;
  // The document's first output view; nothing without one.
  virtual void AppendOutputText(const CString& text) = 0;
  virtual void ClearOutputView() = 0;
  virtual void MoveOutputCaretToEnd() = 0;
  virtual void AutoArrange() = 0;
  // Centres the main window on the desktop and shows it.
  virtual void ShowMainWindow() = 0;
  virtual void SetPaneText(int pane, const CString& text) = 0;
  // The progress control over pane 1; false while there is none.
  virtual bool SetProgress(unsigned percent) = 0;
  // Asks the main window to close (as a posted close: the close asks SaveAllModified again).
  virtual void PostClose() = 0;
  virtual void Beep() = 0;
};

// The tools the application object starts by itself.
class IZarvToolFactory {
 public:
  virtual ~IZarvToolFactory() = default;
  virtual std::unique_ptr<CQuvTool> CreateMinimumEtkLoad() = 0;
  virtual std::unique_ptr<CQuvTool> CreateFullEtkLoad() = 0;
  virtual std::unique_ptr<CQuvTool> CreateLoadWorkspace(const CString& path) = 0;
};

class CQuvObjectReference;

class CZarvApp : public CQuvObjectDatabaseListener, public CQuvToolListener, public plat::gui::CommandTarget {
 public:
  struct Options {
    // The registry key and profile name of the settings.
    std::string registryKey = "Vantorine";
    std::string profileName = "ZW for CE";
  };
  CZarvApp();
  explicit CZarvApp(Options options);
  ~CZarvApp() override;
  CZarvApp(const CZarvApp&) = delete;
  CZarvApp& operator=(const CZarvApp&) = delete;

  // The application object of the process (the last one made), or null.
  static CZarvApp* Instance();

  void SetToolFactory(IZarvToolFactory* factory) { m_toolFactory = factory; }
  IZarvToolFactory* ToolFactory() const { return m_toolFactory; }

  // ---- start and end

  // Start-up up to the import of the build tree. createMainWindow makes the main frame (null: the
  // program ends); the application does not own it.
  bool InitInstance(const ZarvCommandLineInfo& commandLine, const std::function<IZarvMainWindow*()>& createMainWindow);
  bool ProcessShellCommand(const ZarvCommandLineInfo& commandLine);
  // Whether the main window may close now (asked by the close of the main frame).
  bool SaveAllModified();
  // After the main window has gone: saves the settings; the exit code.
  int ExitInstance();
  // The main window is going away: nothing more is posted to it.
  void DetachMainWindow();
  IZarvMainWindow* MainWindow() const { return m_pMainFrame; }
  // Queues the work for the user-interface thread while there is a main window; any thread.
  void PostToMainWindow(std::function<void()> work);

  // ---- workspaces and the object database

  // Opens the workspace of the path ("" closes the workspace).
  void OpenDocumentFile(const CString& path) { m_workspaces.OpenDocumentFile(path); }
  // A command forwarded by the shell or a second instance; always true.
  bool OnDDECommand(const CString& command);
  CQuvError CreateObjectDatabase();
  CZarvObjectDatabase& Database() { return m_database; }
  CZarvWorkspaces& Workspaces() { return m_workspaces; }

  // The About box and the maker's web page (commands 57664 and 33500, always enabled).
  static void OnAppAbout();
  static void OnMakerWebPage();

  // ---- settings

  CZarvSettings& Settings() { return m_settings; }
  void LoadSettings() { m_settings.Load(); }
  void SaveSettings() { m_settings.Save(); }
  bool IsTreeViewFontSet() const { return m_settings.IsTreeViewFontSet(); }
  LOGFONT* GetTreeViewFont() { return m_settings.GetTreeViewFont(); }
  bool IsOutputViewFontSet() const { return m_settings.IsOutputViewFontSet(); }
  LOGFONT* GetOutputViewFont() { return m_settings.GetOutputViewFont(); }
  void SetOutputViewFontSet() { m_settings.SetOutputViewFontSet(); }

  // ---- state

  bool IsReady() const { return m_bReady; }
  bool IsMinimumEtkLoadComplete() const { return m_tools.IsMinimumEtkLoadComplete(); }
  bool IsFullEtkLoadComplete() const { return m_tools.IsFullEtkLoadComplete(); }
  bool IsClosing() const { return m_bClosing; }
  bool IsExitPending() const { return m_bExitPending; }

  // ---- output view

  // Any thread. The text is whole lines.
  void PostOutputText(const CString& text) { m_tools.PostOutputText(text); }
  void ClearOutputView() { m_tools.ClearOutputView(); }
  void MoveOutputCaretToEnd() { m_tools.MoveOutputCaretToEnd(); }

  // ---- tool runner (user-interface thread)

  CZarvToolRunner& Tools() { return m_tools; }
  // Registers and starts the tool; on failure the tool comes back in tool for the caller.
  CQuvError StartTool(std::unique_ptr<CQuvTool>& tool) { return m_tools.StartTool(tool); }
  void AbortTool(CQuvTool* tool) { m_tools.AbortTool(tool); }
  void AbortAllTools() { m_tools.AbortAllTools(); }
  CQuvTool* FindRunningTool(const CString& className) const { return m_tools.FindRunningTool(className); }
  CQuvTool* FindRunningLoadWorkspace() const { return m_tools.FindRunningLoadWorkspace(); }
  CQuvTool* FindRunningLoadProject() const { return m_tools.FindRunningLoadProject(); }
  CQuvTool* FindRunningLoad() const { return m_tools.FindRunningLoad(); }
  CQuvTool* FindRunningFullEtkImport() const { return m_tools.FindRunningFullEtkImport(); }
  CQuvTool* FindRunningEtkImport() const { return m_tools.FindRunningEtkImport(); }
  CQuvTool* FindRunningBuildOrClean() const { return m_tools.FindRunningBuildOrClean(); }
  CQuvTool* FindRunningBuild() const { return m_tools.FindRunningBuild(); }
  CQuvTool* FindRunningClean() const { return m_tools.FindRunningClean(); }
  CQuvTool* FindRunningDependencyCheck() const { return m_tools.FindRunningDependencyCheck(); }
  // The finish message of a tool: reports, removes and deletes it (after its thread has ended).
  void OnToolFinished(CQuvTool* tool) { m_tools.OnToolFinished(tool); }

  // ---- listener callbacks (any thread)

  void OnObjectInserted(const CQuvProperty& key) override;
  void OnObjectDeleted(const CQuvProperty& key) override;
  void OnObjectChanged(const CQuvProperty& key) override;
  void OnObjectsRelated(const CQuvProperty& parentKey, const CQuvProperty& relationshipKey,
                        const CQuvProperty& childKey) override;
  void OnObjectsUnrelated(const CQuvProperty& parentKey, const CQuvProperty& relationshipKey,
                          const CQuvProperty& childKey) override;
  void OnToolMessage(CQuvTool* tool, const CString& text) override;
  void OnToolOutput(CQuvTool* tool, const CString& chunk) override;
  void OnToolPercentComplete(CQuvTool* tool, unsigned percent) override;
  void OnToolPercentComplete(CQuvTool* tool, const CString& text, unsigned percent) override;
  void OnInlineToolStart(CQuvTool* inlineTool) override;
  void OnInlineToolCompletion(CQuvTool* inlineTool) override;
  void OnToolCompletion(CQuvTool* tool) override;

  // ---- actions on the selection (the tree views' command and update handlers call them)
  //
  // Queries answer QUV_ANSWER_YES or QUV_SKIPPED (not for this selection); perform forms success
  // or a failure. Copy, the clipboard side of paste and the properties are built here; the others
  // answer QUV_SKIPPED (their commands stay disabled) until the program's editing, project and
  // saving actions take their place.

  virtual CQuvError CanSaveSelection(const CQuvProperty& selection);
  virtual CQuvError SaveSelection(const CQuvProperty& selection);
  virtual CQuvError CanCutSelection(const CQuvProperty& selection);
  virtual CQuvError CutSelection(const CQuvProperty& selection);
  CQuvError CopySelectionItem(const CQuvProperty& item, bool queryOnly) {
    return m_selection.CopySelectionItem(item, queryOnly);
  }
  virtual CQuvError CanCopySelection(const CQuvProperty& selection);
  virtual CQuvError CopySelection(const CQuvProperty& selection);
  // The clipboard's selection onto the target selection.
  CQuvError CanPaste(const CQuvProperty& target) { return m_selection.CanPaste(target); }
  CQuvError Paste(const CQuvProperty& target) { return m_selection.Paste(target); }
  virtual CQuvError CanPasteSelection(const CQuvProperty& pasted, const CQuvProperty& target);
  // madeNewObject tells whether the paste put anything new into the target (a reference that
  // was there already is nothing new); a move deletes its source only then.
  virtual CQuvError PasteSelection(const CQuvProperty& pasted, const CQuvProperty& target, bool& madeNewObject);
  virtual CQuvError CanDeleteSelection(const CQuvProperty& selection);
  virtual CQuvError DeleteSelection(const CQuvProperty& selection);
  virtual CQuvError CanShowSelectionProperties(const CQuvProperty& selection);
  virtual CQuvError ShowSelectionProperties(const CQuvProperty& selection, bool readOnly);
  CQuvError ShowSelectionProperties(const CQuvProperty& selection, bool readOnly, bool queryOnly) {
    return m_selection.ShowSelectionProperties(selection, readOnly, queryOnly);
  }
  CQuvError ShowSelectionItemProperties(const CQuvProperty& item, bool readOnly, bool queryOnly) {
    return m_selection.ShowSelectionItemProperties(item, readOnly, queryOnly);
  }
  virtual CQuvError CanInsertObject(const CString& className, const CQuvProperty& selection);
  virtual CQuvError InsertObject(const CString& className, const CQuvProperty& selection);
  virtual CQuvError CanSetActiveProject(const CQuvProperty& selection);
  virtual CQuvError SetActiveProjectSelection(const CQuvProperty& selection);
  virtual CQuvError CanBuildSelection(const CQuvProperty& selection);
  virtual CQuvError BuildSelection(const CQuvProperty& selection);
  virtual CQuvError CleanSelection(const CQuvProperty& selection);
  virtual CQuvError CheckDependenciesSelection(const CQuvProperty& selection);
  virtual CQuvError CanOpenConsoleSelection(const CQuvProperty& selection);
  virtual CQuvError OpenConsoleSelection(const CQuvProperty& selection);

  // The selection's checks and the clipboard with its cache.
  CZarvSelection& Selection() { return m_selection; }

  // ---- saving (the save pass before a workspace changes and before the exit)

  virtual CQuvError SaveModifiedFiles();
  virtual CQuvError ClearWorkspace();

  // ---- what the Qt program supplies (tests replace them)

  // The object's property sheet, modally: success on OK, QUV_CANCELLED on Cancel, another failure
  // when it cannot be shown.
  virtual CQuvError ShowObjectSheet(CQuvObjectReference& object, bool readOnly);
  virtual void ShowMultipleSelectionSheet();

 private:
  Options m_options;
  CZarvObjectDatabase m_database;
  // Tool threads post through it; the mutex keeps it from going away under them.
  mutable std::mutex m_frameMutex;
  IZarvMainWindow* m_pMainFrame = nullptr;
  IZarvToolFactory* m_toolFactory = nullptr;
  bool m_unregistered = false;

  bool m_bReady = false;
  bool m_bClosing = false;
  bool m_bExitPending = false;

  CZarvSettings m_settings;
  CZarvWorkspaces m_workspaces{*this};
  CZarvToolRunner m_tools{*this};
  CZarvSelection m_selection{*this};
};

CZarvApp* ZarvGetApp();
