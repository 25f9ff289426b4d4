// The application's workspaces: the object database that holds them (its creation and its change
// reports on their way to the views), opening one (through the load-workspace tool) or closing
// it after the save pass, a workspace that a second start or the shell hands over, clearing the
// workspace, and the save pass before the program exits.
#pragma once

#include "quvstore/QuvProperty.h"
#include "quvutil/QuvError.h"

class CZarvApp;

// The document's title while the workspace has no file.
inline constexpr char kZarvUntitledWorkspace[] = "Untitled.zvw";

class CZarvWorkspaces {
 public:
  explicit CZarvWorkspaces(CZarvApp& app);

  // Creates the application's database with the application as its listener; a failure is shown.
  void CreateObjectDatabase();

  // Opens the workspace of the path ("" closes the workspace) after the application's save pass.
  void OpenDocumentFile(const CString& path);
  // A command forwarded by the shell or a second instance.
  void OnDDECommand(const CString& command);
  // OnDDECommand would open the command's workspace now: an open command, while Open Workspace
  // would be enabled.
  bool TakesDDECommand(const CString& command) const;
  // The save pass of an exit; true when the program may close.
  bool SaveBeforeExit();
  // Empties the workspace object and names the document as an untitled workspace.
  void ClearWorkspace();

  // ---- the database's change reports (any thread, inside the database's lock): copies posted
  // to the main window, which turns them into view hints
  void OnObjectChanged(const CQuvProperty& key);
  void OnObjectsRelated(const CQuvProperty& parentKey, const CQuvProperty& relationshipKey,
                        const CQuvProperty& childKey);
  void OnObjectsUnrelated(const CQuvProperty& parentKey, const CQuvProperty& relationshipKey,
                          const CQuvProperty& childKey);

 private:
  void PostHint(long hint, const CQuvProperty& parentKey, const CQuvProperty& relationshipKey,
                const CQuvProperty& childKey);

  CZarvApp& m_app;
};
