// The string table of the workbench program, module "ZARV10.EXE". Texts carry no final period
// unless they are whole sentences; callers add "." or further words.
#include "zarv10/ZarvAppStrings.h"

#include "quvutil/QuvMessages.h"

// Holds the program's own texts and looks them up by id. kTable hands the array to the message
// library under the module name, and ZarvLoadAppString asks for a text by that same name; the
// functions that add a period or an error build on it. kTable is a global object, so a lookup made
// while other source files' globals are still being constructed may come before it exists.
CQuvModuleInformation g_ZarvAppModuleInformation;

namespace {

// The table and both lookups share this constant; if one used another name, the texts would not be
// found under it.
const char kModuleName[] = "ZARV10.EXE";

// ZarvActionString looks in the actions' table first, so an id added here must not be in use
// there, or actions would show the other text. Entries with %s need one argument for each, in
// order: 513 takes one, 514 two, the second being the error.
const QuvStringResource kAppStrings[] = {
    {200, "Failed to create database"},
    {202, "The clipboard object is invalid"},
    {203, "This selected object is invalid"},
    {204, "Object properties must include a class"},
    {358, "Failed to get main application window"},
    {359, "Internal error. The selection is invalid"},
    {400, "Failed to open"},
    {401, "Invalid key"},
    {402, "Internal error"},
    {502, "Failed to get image list from database"},
    {503, "Failed to insert item into CTreeCtrl"},
    {506, "Failed to get current selection"},
    {507, "Failed to cut selection to clipboard"},
    {508, "Failed to determine if selection can be cut to clipboard"},
    {509, "Failed to get relationships to display for object"},
    {511, "Failed to determine if selection can be deleted"},
    {512, "Failed to delete selection"},
    {513, "%s completed."},
    {514, "%s reported the following error: %s"},
    {518, "Failed to determine if selection can be saved"},
    {519, "Failed to save selection"},
    {522, "%s started."},
    {529, "Failed to save all modified files"},
    {530, "Workspace load aborted"},
    {531, "Failed to clear workspace"},
    {532, "Continuing"},
    {533, "Failed to locate WINCE directory"},
    {563, "Failed to determine if the selection can be copied to the clipboard"},
    {564, "Failed to copy the selection to the clipboard"},
    {565, "Failed to determine if the selection can be pasted"},
    {566, "Failed to paste selection"},
    {567, "Not all objects were pasted because there were similar objects in the target"},
    {579, "Failed to determine if properties can be viewed for selection"},
    {580, "Failed to view properties for selection"},
    {585, "Failed to determine if object of class"},
    {586, "can be inserted"},
    {587, "Failed to insert object(s) of class"},
    {600, "Multiple Selection"},
    {601, "Failed to determine if object can be built"},
    {602, "Failed to build selections"},
    {604, "Failed to clean selections"},
    {610, "Failed to check dependencies"},
    {611, "Failed to determine if project consoles can be opened for the selection"},
    {612, "Failed to create project console"},
    {613, "Zarv Workbench for Windows CE requires installation of the Windows CE Embedded Toolkit"},
    {614, "Options"},
    {615, "Out of memory"},
    {617, "Failed to run tool"},
    {618, "A full ETK load must be performed for the dependency check results to be useful"},
    {619, "Failed to determine if the active project can be set"},
    {620, "Failed to set active project"},
    {624, "Stopping %s."},
    {625, "Projects Not Loaded"},
    {626, "Failed to remove the project from the workspace"},
    {627, "Exit waits for the tools still running to stop: %s"},
    {57344, "ZW for CE"},
    {57345, "For Help, press F1"},
    {57346, "Select an object on which to get Help"},
};

// The count is computed from the array, so a new entry needs no other change. The object must stay
// below the array, whose size it needs.
const CQuvStringTable kTable(kModuleName, kAppStrings, sizeof kAppStrings / sizeof kAppStrings[0]);

}  // namespace

// g_ZarvAppModuleInformation is shared with ZarvGetAppInstance, so both work on the same module
// record.
CString ZarvLoadAppString(UINT id) { return QuvStringFromResourceID(kModuleName, g_ZarvAppModuleInformation, id); }

HINSTANCE ZarvGetAppInstance() { return QuvInstanceFrom(kModuleName, g_ZarvAppModuleInformation); }

// For texts stored without a period: 402 becomes "Internal error.". Texts such as 513 and 624
// bring their own and belong with ZarvLoadAppString.
CString ZarvAppText(UINT id) { return ZarvLoadAppString(id) + "."; }

// Unlike ZarvActionTextChained, this looks only in the program's table, so ids of the actions'
// texts do not belong here.
CString ZarvAppTextChained(UINT id, const CQuvError& error) {
  return QuvChainErrorMessageNormal(ZarvAppText(id), error.GetErrorMsg());
}

// Returns the ids in the order of the array, read directly from it and not through the message
// library.
std::vector<UINT> ZarvAppTableIds() {
  std::vector<UINT> ids;
  for (const QuvStringResource& s : kAppStrings) ids.push_back(s.id);
  return ids;
}
