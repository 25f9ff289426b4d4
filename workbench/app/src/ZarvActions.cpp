// The application object with its actions: its parts wired together, and the database query of
// the projects that the commands' rules and the Build menu use.
#include "zarv10/ZarvActions.h"

#include "zarv10/ZarvActionsInternal.h"
#include "zarvobjects/ZarvVocabulary.h"

CZarvWorkbenchApp::CZarvWorkbenchApp() { m_commands.RegisterCommands(); }
CZarvWorkbenchApp::CZarvWorkbenchApp(Options options) : CZarvApp(std::move(options)) { m_commands.RegisterCommands(); }

CQuvError CZarvWorkbenchApp::ClearWorkspace() {
  Workspaces().ClearWorkspace();
  return {};
}

CQuvError CZarvWorkbenchApp::SelectProjects(CQuvProperty& keys) {
  CQuvProperty criteria = zarvactions::List();
  criteria.AddProperty(CQuvProperty(g_cClassName, g_cCZarvProject.str()));
  keys.Clear();
  return Database().SelectObjects(criteria, keys, false);
}
