// The tree views' configurations, pop-up menus and command handlers.
#include "quvstore/QuvObjectDatabase.h"
#include "quvutil/QuvDialogs.h"
#include "quvutil/QuvMessages.h"
#include "zarv10/ZarvApp.h"
#include "zarv10/ZarvAppStringIds.h"
#include "zarv10/ZarvAppStrings.h"
#include "zarv10/ZarvCommandIds.h"
#include "zarv10/ZarvTree.h"
#include "zarv10/ZarvTreeInternal.h"
#include "zarvobjects/ZarvVocabulary.h"

using namespace zarv::app;
using plat::gui::CmdUI;
using plat::gui::MenuItem;
using plat::gui::TVIS_SELECTED;

namespace {

// Sets up what the two tree views display, which pop-up menu fits a selection, and how each
// command is enabled and carried out. The view configurations are property lists built by
// Configuration from tables of class rows. ChooseWorkspacePopup picks a menu id from the
// selection, and ZarvPopupMenu builds the menu for such an id. WireCommands registers an update
// and a command handler for each entry of one table; both read the selection afresh, and update
// failures go to the output view through LogUpdateFailure instead of a box.
enum Rel { C = 1, R = 2, D = 4 };

// One class of a view: what is shown below its objects. The name is held by pointer, so it must
// refer to an object that outlives the row, as the global names do.
struct ClassRow {
  const CZarvName* name;
  int relationships;  // in the order Contains, References, Dependencies; 0: none
  // With 1 the relationships appear as folders between an object and its children, with 0 the
  // children hang directly below the object. GetSelectionItem handles both layouts.
  int folder;
};

// Copies the key because the shared global must keep its name; the copy loses it so that it can
// stand as an unnamed list child.
CQuvProperty Unnamed(const CQuvProperty& key) {
  CQuvProperty copy(key);
  copy.SetName("");
  return copy;
}

// Builds a list of three parts: the anchor key, the read-only flag and the classes with their
// display rules. The anchor is the object the view starts from.
CQuvProperty Configuration(const CQuvProperty& anchor, int readOnly, std::initializer_list<ClassRow> rows) {
  CQuvProperty configuration;
  configuration.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  CQuvProperty anchorList("Anchor Key");
  anchorList.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  CQuvProperty anchorKey(anchor);
  anchorKey.SetName("");
  anchorList.AddProperty(anchorKey);
  configuration.AddProperty(anchorList);
  configuration.AddProperty(CQuvProperty(g_cIsReadOnly, readOnly));
  CQuvProperty classes("Classes to Display");
  classes.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  for (const ClassRow& row : rows) {
    CQuvProperty entry(row.name->str());
    entry.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
    CQuvProperty relationships("Relationships to Display For Class");
    // For C | D, which is 5, the tests below give 1, 0 and 4, so Contains and Dependencies are
    // added in that order. For 0 the property is still added, but untyped and without children.
    if (row.relationships) {
      relationships.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
      // Unnamed children of a list keep the order they were added in.
      if (row.relationships & C) relationships.AddProperty(Unnamed(g_cContainsRelationshipKey));
      if (row.relationships & R) relationships.AddProperty(Unnamed(g_cReferencesRelationshipKey));
      if (row.relationships & D) relationships.AddProperty(Unnamed(g_cDependenciesRelationshipKey));
    }
    entry.AddProperty(relationships);
    entry.AddProperty(CQuvProperty("Display Relationships as Folder", row.folder));
    classes.AddProperty(entry);
  }
  configuration.AddProperty(classes);
  return configuration;
}

}  // namespace

// The editable view. Every class with two relationships is shown with folders here, which keeps
// contained objects and dependencies apart and lets GetSelectionItem take the relationship from
// the folder.
CQuvProperty ZarvWorkspaceViewConfiguration() {
  return Configuration(g_cWorkspaceKey, 0,
                       {{&g_cCZarvWorkspace, C, 0},
                        {&g_cCZarvProject, C, 0},
                        {&g_cCZarvProjectbatFile, C, 0},
                        {&g_cCZarvCesysgenbatFile, C, 0},
                        {&g_cCZarvEnvironmentVar, C, 0},
                        {&g_cCZarvCeModules, R, 0},
                        {&g_cCZarvCeComponents, R, 0},
                        {&g_cCZarvCeModule, C | D, 1},
                        {&g_cCZarvCeComponent, C | D, 1},
                        {&g_cCZarvBibFile, C, 0},
                        {&g_cCZarvBibFileFile, 0, 0},
                        {&g_cCZarvDatFile, C, 0},
                        {&g_cCZarvDatFileDirectory, C | D, 1},
                        {&g_cCZarvDatFileFile, C | D, 1},
                        {&g_cCZarvDbFile, C, 0},
                        {&g_cCZarvDbFileDatabase, C | D, 1},
                        {&g_cCZarvDbFileRecord, C | D, 1},
                        {&g_cCZarvRegFile, C, 0},
                        {&g_cCZarvRegFileKey, C, 0},
                        {&g_cCZarvRegFileValue, 0, 0},
                        {&g_cCZarvStrFile, C | D, 1},
                        {&g_cCZarvStrFileString, C | D, 1},
                        {&g_cCZarvFunction, D, 1},
                        {&g_cCZarvDependency, 0, 1},
                        {&g_cCZarvComplexDependency, 0, 1}});
}

// The read-only view, marked by the 1. Modules and components keep their folders, while the files
// and their entries show both relationships without one. The module and component collections
// contain their members here, where the workspace only refers to them.
CQuvProperty ZarvGalleryViewConfiguration() {
  return Configuration(g_cGalleryKey, 1,
                       {{&g_cCZarvGallery, C, 0},
                        {&g_cCZarvEtkGallery, C, 0},
                        {&g_cCZarvLocalGallery, C, 0},
                        {&g_cCZarvRemoteGallery, C, 0},
                        {&g_cCZarvCePlatforms, C, 0},
                        {&g_cCZarvPlatform, C, 0},
                        {&g_cCZarvCeModules, C, 0},
                        {&g_cCZarvCeModule, C | D, 1},
                        {&g_cCZarvCeComponents, C, 0},
                        {&g_cCZarvEnvironmentVars, C, 0},
                        {&g_cCZarvCeComponent, C | D, 1},
                        {&g_cCZarvFunction, D, 0},
                        {&g_cCZarvBibFile, C, 0},
                        {&g_cCZarvBibFileFile, C | D, 0},
                        {&g_cCZarvDatFile, C | D, 0},
                        {&g_cCZarvDatFileDirectory, C | D, 0},
                        {&g_cCZarvDatFileFile, C | D, 0},
                        {&g_cCZarvDbFile, C | D, 0},
                        {&g_cCZarvDbFileDatabase, C | D, 0},
                        {&g_cCZarvDbFileRecord, C | D, 0},
                        {&g_cCZarvRegFile, C | D, 0},
                        {&g_cCZarvRegFileKey, C | D, 0},
                        {&g_cCZarvRegFileValue, C | D, 0},
                        {&g_cCZarvStrFile, C | D, 0},
                        {&g_cCZarvStrFileString, C | D, 0},
                        {&g_cCZarvEnvironmentVar, C | D, 0},
                        {&g_cCZarvDependency, 0, 0},
                        {&g_cCZarvComplexDependency, 0, 0},
                        {&g_cCZarvCeApplicationComponent, C, 0},
                        {&g_cCZarvDirectory, C, 0}});
}

// ---- pop-up menus

MenuItem ZarvPopupMenu(unsigned id) {
  // The shared items are made once and reused by the cases, so a command has the same id and label
  // in every menu. What can really be used is decided by the update handlers, not here.
  const MenuItem sep = MenuItem::separator();
  const MenuItem save{ID_ZARV_SAVE, "&Save"};
  const MenuItem cut{ID_EDIT_CUT, "Cu&t"}, copy{ID_EDIT_COPY, "&Copy"}, paste{ID_EDIT_PASTE, "&Paste", {}, true},
      del{ID_ZARV_DELETE, "&Delete"}, props{ID_ZARV_PROPERTIES, "&Properties..."};
  const MenuItem module{ID_ZARV_INSERT_MODULE, "Insert CE &Module..."},
      component{ID_ZARV_INSERT_COMPONENT, "Insert CE &Component..."};
  std::vector<MenuItem> items;
  switch (id) {
    case IDR_POPUP_BIB_FILE:
      items = {save, sep,  cut, copy, paste, del, sep, {ID_ZARV_INSERT_BIB_ENTRY, "Insert .BIB File &Entry..."},
               sep,  props};
      break;
    case IDR_POPUP_CESYSGENBAT_FILE:
      items = {save, sep, cut, copy, paste, del, sep, module, component, sep, props};
      break;
    case IDR_POPUP_CE_COMPONENTS:
      items = {cut, copy, paste, del, sep, component, sep, props};
      break;
    case IDR_POPUP_GALLERY:
      // Just the two commands that WireCommands registers even without allCommands.
      items = {copy, sep, props};
      break;
    case IDR_POPUP_ANY_OTHER:
      items = {cut, copy, paste, del, sep, props};
      break;
    case IDR_POPUP_CE_MODULES:
      items = {cut, copy, paste, del, sep, module, sep, props};
      break;
    case IDR_POPUP_OUTPUT:
      items = {copy, sep, {ID_ZARV_CLEAR_OUTPUT, "Clea&r"}, sep, {ID_ZARV_OUTPUT_FONT, "Set &Font..."}};
      break;
    case IDR_POPUP_PROJECT:
      // Build, clean and the dependency check are all enabled by CanBuildSelection and the same
      // disabling states, so these three turn grey together.
      items = {save,
               sep,
               cut,
               copy,
               paste,
               del,
               sep,
               module,
               component,
               sep,
               {ID_ZARV_SET_AS_ACTIVE, "Set as Acti&ve Project"},
               sep,
               {ID_ZARV_BUILD_PROJECT, "Build &Project"},
               {ID_ZARV_CLEAN_PROJECT, "Clean Project"},
               {ID_ZARV_CHECK_PROJECT_DEPENDENCIES, "Check Project Dependencies..."},
               sep,
               {ID_ZARV_PROJECT_CONSOLE, "Project Console"},
               sep,
               props};
      break;
    case IDR_POPUP_PROJECTBAT_FILE:
      items = {save,  sep,  cut, copy,
               paste, del,  sep, {ID_ZARV_INSERT_ENVIRONMENT_VAR, "Insert &Environment Variable..."},
               sep,   props};
      break;
    case IDR_POPUP_REG_FILE_KEY:
      items = {cut, copy, paste, del, sep, {ID_ZARV_INSERT_REG_VALUE, "Insert .REG File &Value..."}, sep, props};
      break;
    case IDR_POPUP_REG_FILE:
      items = {save, sep, cut, copy, paste, del, sep, {ID_ZARV_INSERT_REG_KEY, "Insert .REG File &Key..."}, sep, props};
      break;
    case IDR_POPUP_WORKSPACE:
      items = {save, sep,  cut, copy, paste, del, sep, {ID_ZARV_INSERT_PROJECT, "&Insert Project Into Workspace..."},
               sep,  props};
      break;
    case IDR_POPUP_PROJECTS_NOT_LOADED:
      // Offered on its own, since these items have no object for the other commands to work on.
      items = {{ID_ZARV_REMOVE_FROM_WORKSPACE, "&Remove from Workspace"}};
      break;
    default:
      break;
  }
  // An unknown id, also the 0 that ChooseWorkspacePopup returns after a failure, gives a menu
  // without items.
  return MenuItem::menu("", items);
}

// Returns the menu id for the current selection, or 0 after an error that has already been shown.
unsigned CZarvRelationshipTree::ChooseWorkspacePopup() {
  CQuvProperty selection;
  CQuvError error = GetSelection(selection);
  if (error.IsError()) {
    ShowError(ZarvAppTextChained(kFailedToGetCurrentSelection, error));
    return 0;
  }
  // Only projects not loaded (or their folder), which are in no selection list.
  if (selection.GetCount() == 0)
    for (ZarvTreeItem item = m_tree.GetRootItem(); item; item = m_tree.GetNextVisibleItem(item))
      if ((item == m_notLoadedFolder || m_notLoaded.count(item)) && m_tree.GetItemState(item, TVIS_SELECTED))
        return IDR_POPUP_PROJECTS_NOT_LOADED;
  // The special menus by class. A selection that matches none of the rows, such as one of a class
  // not listed, falls through to the general menu.
  const std::pair<const CZarvName*, unsigned> kChoices[] = {
      {&g_cCZarvWorkspace, IDR_POPUP_WORKSPACE},
      {&g_cCZarvProject, IDR_POPUP_PROJECT},
      {&g_cCZarvProjectbatFile, IDR_POPUP_PROJECTBAT_FILE},
      {&g_cCZarvCesysgenbatFile, IDR_POPUP_CESYSGENBAT_FILE},
      {&g_cCZarvCeModules, IDR_POPUP_CE_MODULES},
      {&g_cCZarvCeComponents, IDR_POPUP_CE_COMPONENTS},
      {&g_cCZarvBibFile, IDR_POPUP_BIB_FILE},
      {&g_cCZarvRegFile, IDR_POPUP_REG_FILE},
      {&g_cCZarvRegFileKey, IDR_POPUP_REG_FILE_KEY}};
  for (const auto& [className, menu] : kChoices)
    if (ZarvIsSelectionOfClass(selection, className->str())) return menu;
  return IDR_POPUP_ANY_OTHER;
}

// ---- command and update handlers

void CZarvRelationshipTree::LogUpdateFailure(const CString& text) {
  // Update handlers may run again and again, so a failure that repeats is written once. Only the
  // last text is remembered: failures A, A, B, A are written as A, B, A.
  if (text == m_lastLoggedFailure) return;
  m_lastLoggedFailure = text;
  m_app.PostOutputText(text + "\n");
}

// On an error the command is already disabled and the failure logged, so the caller only has to
// return. On success the command's state is left for the caller to decide.
CQuvError CZarvRelationshipTree::SelectionForUpdate(CQuvProperty& selection, CmdUI& ui) {
  CQuvError error = GetSelection(selection);
  if (error.IsError()) {
    ui.enable(false);
    LogUpdateFailure(ZarvAppTextChained(kFailedToGetCurrentSelection, error));
  }
  return error;
}

namespace {

using zarvtree::IsYes;

// The states in which a command is greyed, one bit each, so that an entry can combine them and the
// update handler can test them one by one.
enum Disable : unsigned { kReadOnly = 1, kClosing = 2, kNotReady = 4, kLoad = 8, kCheck = 16, kBuild = 32 };

}  // namespace

// Without allCommands only Copy and Properties are registered. The handlers keep this tree's
// pointer, so the target must not call them after the tree is gone.
void CZarvRelationshipTree::WireCommands(plat::gui::CommandTarget& target, bool allCommands) {
  // One command as data. The query answers Yes, No or an error, the perform does the work, and
  // each has its own failure text. The table is local, so the handlers below take a copy of their
  // entry.
  struct Entry {
    unsigned id;
    unsigned disable;
    std::function<CQuvError(const CQuvProperty&)> query;
    std::function<CQuvError(const CQuvProperty&)> perform;
    UINT queryFailure, performFailure;
    // True for commands where the user may back out of a dialog: a cancel then ends without a
    // message.
    bool quietOnCancel;
  };
  CZarvApp& app = m_app;
  // Makes the query for one class. The class name is captured by reference and used long after
  // this method has returned, so only the global names may be passed, never a temporary.
  auto insertQuery = [&app](const CZarvName& className) {
    return [&app, &className](const CQuvProperty& s) { return app.CanInsertObject(className.str(), s); };
  };
  auto insertPerform = [&app](const CZarvName& className) {
    return [&app, &className](const CQuvProperty& s) { return app.InsertObject(className.str(), s); };
  };
  // Changes to the contents: 1 + 2 + 4 + 8 + 16 = 31. They are also blocked while a dependency
  // check runs, which should not see its objects change.
  const unsigned edit = kReadOnly | kClosing | kNotReady | kLoad | kCheck;
  // Work on whole projects: 2 + 4 + 8 + 32 = 46. A running build or clean blocks it, while the
  // read-only bit is left out.
  const unsigned project = kClosing | kNotReady | kLoad | kBuild;
  std::vector<Entry> entries = {
      {ID_EDIT_COPY, kClosing | kNotReady | kLoad | kCheck,
       [&app](const CQuvProperty& s) { return app.CanCopySelection(s); },
       [&app](const CQuvProperty& s) { return app.CopySelection(s); }, kFailedToDetermineIfSelectionCanBeCopied,
       kFailedToCopySelectionToClipboard, false},
      {ID_ZARV_PROPERTIES, kClosing | kNotReady | kLoad | kCheck,
       [&app](const CQuvProperty& s) { return app.CanShowSelectionProperties(s); },
       [&app, this](const CQuvProperty& s) { return app.ShowSelectionProperties(s, m_readOnly); },
       kFailedToDetermineIfPropertiesCan, kFailedToViewPropertiesForSelection, false},
  };
  // The commands that change, save or build something are added only on request.
  if (allCommands) {
    std::vector<Entry> more = {
        {ID_ZARV_SAVE, kClosing | kNotReady | kLoad, [&app](const CQuvProperty& s) { return app.CanSaveSelection(s); },
         [&app](const CQuvProperty& s) { return app.SaveSelection(s); }, kFailedToDetermineIfSelectionCanBeSaved,
         kFailedToSaveSelection, true},
        {ID_EDIT_CUT, edit, [&app](const CQuvProperty& s) { return app.CanCutSelection(s); },
         [&app](const CQuvProperty& s) { return app.CutSelection(s); }, kFailedToDetermineIfSelectionCanBe,
         kFailedToCutSelectionToClipboard, false},
        {ID_EDIT_PASTE, edit, [&app](const CQuvProperty& s) { return app.CanPaste(s); },
         [&app](const CQuvProperty& s) { return app.Paste(s); }, kFailedToDetermineIfSelectionCanBePasted,
         kFailedToPasteSelection, false},
        {ID_ZARV_DELETE, edit, [&app](const CQuvProperty& s) { return app.CanDeleteSelection(s); },
         [&app](const CQuvProperty& s) { return app.DeleteSelection(s); }, kFailedToDetermineIfSelectionCanBeDeleted,
         kFailedToDeleteSelection, false},
        {ID_ZARV_INSERT_ENVIRONMENT_VAR, edit, insertQuery(g_cCZarvEnvironmentVar),
         insertPerform(g_cCZarvEnvironmentVar), kFailedToDetermineIfObjectOf, kFailedToInsertObjectOfClass, true},
        {ID_ZARV_INSERT_MODULE, edit, insertQuery(g_cCZarvCeModule), insertPerform(g_cCZarvCeModule),
         kFailedToDetermineIfObjectOf, kFailedToInsertObjectOfClass, true},
        {ID_ZARV_INSERT_COMPONENT, edit, insertQuery(g_cCZarvCeComponent), insertPerform(g_cCZarvCeComponent),
         kFailedToDetermineIfObjectOf, kFailedToInsertObjectOfClass, true},
        {ID_ZARV_INSERT_BIB_ENTRY, edit, insertQuery(g_cCZarvBibFileFile), insertPerform(g_cCZarvBibFileFile),
         kFailedToDetermineIfObjectOf, kFailedToInsertObjectOfClass, true},
        {ID_ZARV_INSERT_REG_KEY, edit, insertQuery(g_cCZarvRegFileKey), insertPerform(g_cCZarvRegFileKey),
         kFailedToDetermineIfObjectOf, kFailedToInsertObjectOfClass, true},
        {ID_ZARV_INSERT_REG_VALUE, edit, insertQuery(g_cCZarvRegFileValue), insertPerform(g_cCZarvRegFileValue),
         kFailedToDetermineIfObjectOf, kFailedToInsertObjectOfClass, true},
        {ID_ZARV_SET_AS_ACTIVE, kClosing | kNotReady,
         [&app](const CQuvProperty& s) { return app.CanSetActiveProject(s); },
         [&app](const CQuvProperty& s) { return app.SetActiveProjectSelection(s); }, kFailedToDetermineIfActiveProject,
         kFailedToSetActiveProject, false},
        {ID_ZARV_BUILD_PROJECT, project, [&app](const CQuvProperty& s) { return app.CanBuildSelection(s); },
         [&app](const CQuvProperty& s) { return app.BuildSelection(s); }, kFailedToDetermineIfObjectCan,
         kFailedToBuildSelections, false},
        {ID_ZARV_CLEAN_PROJECT, project, [&app](const CQuvProperty& s) { return app.CanBuildSelection(s); },
         [&app](const CQuvProperty& s) { return app.CleanSelection(s); }, kFailedToDetermineIfObjectCan,
         kFailedToCleanSelections, false},
        {ID_ZARV_CHECK_PROJECT_DEPENDENCIES, project,
         [&app](const CQuvProperty& s) { return app.CanBuildSelection(s); },
         [&app](const CQuvProperty& s) { return app.CheckDependenciesSelection(s); }, kFailedToDetermineIfObjectCan,
         kFailedToCheckDependencies, false},
        {ID_ZARV_PROJECT_CONSOLE, kClosing | kNotReady | kLoad,
         [&app](const CQuvProperty& s) { return app.CanOpenConsoleSelection(s); },
         [&app](const CQuvProperty& s) { return app.OpenConsoleSelection(s); }, kFailedToDetermineIfProjectConsoles,
         kFailedToCreateProjectConsole, false},
    };
    entries.insert(entries.end(), more.begin(), more.end());
  }
  for (const Entry& entry : entries) {
    // The insert commands are recognised by their shared query failure text. A new one must use
    // the same text and also get a case in the switch below, or its messages would name an empty
    // class.
    const bool isInsert = entry.queryFailure == kFailedToDetermineIfObjectOf;
    const CString insertClass = [&]() -> CString {
      switch (entry.id) {
        case ID_ZARV_INSERT_ENVIRONMENT_VAR:
          return g_cCZarvEnvironmentVar;
        case ID_ZARV_INSERT_MODULE:
          return g_cCZarvCeModule;
        case ID_ZARV_INSERT_COMPONENT:
          return g_cCZarvCeComponent;
        case ID_ZARV_INSERT_BIB_ENTRY:
          return g_cCZarvBibFileFile;
        case ID_ZARV_INSERT_REG_KEY:
          return g_cCZarvRegFileKey;
        case ID_ZARV_INSERT_REG_VALUE:
          return g_cCZarvRegFileValue;
        default:
          return {};
      }
    }();
    target.onUpdate(entry.id, [this, entry, isInsert, insertClass](CmdUI& ui) {
      // Delete of projects not loaded is their Remove from Workspace.
      if (entry.id == ID_ZARV_DELETE && !SelectedProjectsNotLoaded().empty())
        return ui.enable(CanRemoveProjectsNotLoaded());
      // The cheap state tests come before the selection is read and queried. Cut during a
      // dependency check: 31 & 16 is not zero, so it is greyed at once. Build has 46 & 16 = 0 and
      // goes on to its query.
      const bool disabled =
          ((entry.disable & kReadOnly) && m_readOnly) || ((entry.disable & kClosing) && m_app.IsClosing()) ||
          ((entry.disable & kNotReady) && !m_app.IsReady()) || ((entry.disable & kLoad) && m_app.FindRunningLoad()) ||
          ((entry.disable & kCheck) && m_app.FindRunningDependencyCheck()) ||
          ((entry.disable & kBuild) && m_app.FindRunningBuildOrClean());
      if (disabled) return ui.enable(false);
      CQuvProperty selection;
      if (SelectionForUpdate(selection, ui).IsError()) return;
      // An error means that the question could not be answered: the command is greyed and the
      // reason logged. A plain No greys it without a word.
      const CQuvError answer = entry.query(selection);
      if (answer.IsError()) {
        ui.enable(false);
        CString text =
            isInsert ? QuvChainErrorMessageNormal(ZarvLoadAppString(kFailedToDetermineIfObjectOf) + " \"" +
                                                      insertClass + "\" " + ZarvLoadAppString(kCanBeInserted) + ".",
                                                  answer.GetErrorMsg())
                     : ZarvAppTextChained(entry.queryFailure, answer);
        return LogUpdateFailure(text);
      }
      ui.enable(IsYes(answer));
    });
    // The gallery's Properties command is its own (read-only sheets); the update is the same.
    target.onCommand(entry.id, [this, entry, isInsert, insertClass] {
      // Matches the update handler: when just projects not loaded are selected, Delete takes them
      // from the workspace, and RemoveProjectsNotLoaded asks before each one.
      if (entry.id == ID_ZARV_DELETE && CanRemoveProjectsNotLoaded()) return RemoveProjectsNotLoaded();
      // The missing load is explained in a box when the command is chosen, as the update handler
      // does not grey the command for it.
      if (entry.id == ID_ZARV_CHECK_PROJECT_DEPENDENCIES && !m_app.IsFullEtkLoadComplete())
        return ShowError(ZarvAppText(kFullETKLoadMustBePerformed), MB_ICONEXCLAMATION);
      // Read again, as the selection may have changed since the last update.
      CQuvProperty selection;
      CQuvError error = GetSelection(selection);
      if (error.IsError()) return ShowError(ZarvAppTextChained(kFailedToGetCurrentSelection, error));
      error = entry.perform(selection);
      if (!error.IsError()) return;
      // The order matters: a cancel and a paste that was only partly possible are sorted out
      // first, since the general messages below would report them as failures.
      if (entry.quietOnCancel && error == QUV_CANCELLED) return;
      // The same warning as for a drop: some objects were already there, but others may have been
      // pasted.
      if (entry.id == ID_EDIT_PASTE && error == QUV_ALREADY_EXISTS)
        return ShowError(ZarvAppText(kNotAllObjectsWerePastedBecause), MB_ICONEXCLAMATION);
      // The insert message names the class, which a fixed text shared by six commands cannot do.
      if (isInsert)
        return ShowError(QuvChainErrorMessageNormal(
            ZarvLoadAppString(kFailedToInsertObjectOfClass) + " \"" + insertClass + "\".", error.GetErrorMsg()));
      ShowError(ZarvAppTextChained(entry.performFailure, error));
    });
  }
  if (allCommands) {
    // Kept out of the table because it does not work on a selection list: projects not loaded are
    // not in one. Update and command use the same check, as RemoveProjectsNotLoaded repeats it
    // before doing anything.
    target.onUpdate(ID_ZARV_REMOVE_FROM_WORKSPACE, [this](CmdUI& ui) { ui.enable(CanRemoveProjectsNotLoaded()); });
    target.onCommand(ID_ZARV_REMOVE_FROM_WORKSPACE, [this] { RemoveProjectsNotLoaded(); });
  }
}
