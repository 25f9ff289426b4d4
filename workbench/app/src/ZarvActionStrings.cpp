// The texts of the workbench's actions, module "ZARV10.EXE" as the program's own table; an id this
// table lacks is the program's.
#include <map>

#include "quvutil/QuvMessages.h"
#include "zarv10/ZarvActions.h"
#include "zarv10/ZarvAppStrings.h"

namespace {

// Keeps the texts of the actions under numeric ids and builds messages from them. Lookups go
// through Texts(), a map made once from this array; an id the map lacks is passed to
// ZarvLoadAppString, so an action can use the same functions for ids of either table.
// ZarvActionText and ZarvActionTextChained add the period and an error's own message to the text
// found. The entries are fragments without a final period, because callers also join them with
// names and other words.
const QuvStringResource kActionStrings[] = {
    {201, "Failed to save database"},
    {205, "Object properties must include a"},
    {206, "attribute"},
    {207, "Failed to add CE Module as child of CE Modules"},
    {208, "Failed to add CE Component as child of CE Components"},
    {209, "The parent of the selected object is invalid"},
    {210, "CE Components objects must include a"},
    {211, "Failed to remove component from CE Components object"},
    {212, "CE Modules objects must include a"},
    {213, "Failed to remove module from CE Modules object"},
    {515, "New"},
    {516, "Failed to save"},
    {523, "The object is invalid"},
    {524, "Failed to determine which objects need saving"},
    {525, "Failed to get object properties"},
    {526, "Failed to update object properties with new path"},
    {527, "Failed to mark object as unmodified"},
    {528, "Save"},
    {534, "Project"},
    {535, "is already in the current workspace"},
    {536, "Failed to locate project root directory"},
    {537, "Failed to get a list of projects"},
    {538, "already exists"},
    {539, "Please pick another project name"},
    {540, "The directory"},
    {541, "The project name must not be blank"},
    {542, "The project name must not contain any"},
    {543, "characters"},
    {544, "Select an existing project or configuration on which the new project will be based"},
    {545, "Failed to create project"},
    {547, "Some environment variables may not be set properly in builds of the new project"},
    {548, "The workspace name must not be blank"},
    {549, "The workspace location must not be blank"},
    {550, "The workspace extension must be"},
    {551, "Pick another workspace name or location"},
    {552, "A project must be selected"},
    {553, "Failed to query database"},
    {554, "This file already exists in project"},
    {556, "Failed to create file"},
    {557, "Failed to add file as child of project"},
    {558, "Workspace Location"},
    {560, "Failed to create .BIB File Entry"},
    {561, "Failed to add .BIB File Entry as child of .BIB File"},
    {562, "A similar .BIB File Entry already exists in this .BIB File"},
    {568, "A similar key already exists in this .REG File"},
    {569, "Failed to create .REG File Key"},
    {570, "Failed to add .REG File Key object as child of .REG File object"},
    {571, "A similar value already exists in this .REG File"},
    {572, "User cancelled operation"},
    {573, "Remove"},
    {574, "from this project and delete from disk"},
    {575, "Failed to backup"},
    {576, "Continue"},
    {577, "from this workspace"},
    {578, "Project will not be deleted from disk"},
    {582, "space"},
    {583, "Failed to create .REG File Value object"},
    {584, "Failed to add .REG File Value as child of .REG File Key"},
    {588, "Failed to delete object"},
    {589, "Failed to show property pages for object"},
    {590, "Failed to query database for CE Modules"},
    {592, "Failed to query database for CE Components"},
    {594, "Failed to query database for projects"},
    {595, "Select a project"},
    {596, "Failed to set"},
    {597, "as the active project"},
    {605, "Failed to determine which project is active"},
    {606, "Failed to build object"},
    {608, "Failed to clean all projects"},
    {621, "A similar environment variable already exists in this PROJECT.BAT file"},
    {622, "Failed to create environment variable"},
    {623, "Failed to add environment variable as child of PROJECT.BAT file"},
};

// The lambda fills the map on the first call, and C++ lets just one thread run that initialisation
// while others wait. Afterwards the map is only read, so it needs no lock. It holds the array's
// pointers, not copies of the texts.
const std::map<UINT, const char*>& Texts() {
  static const std::map<UINT, const char*> texts = [] {
    std::map<UINT, const char*> byId;
    // emplace leaves an existing entry alone, so for an id listed twice the first text in the
    // array would win.
    for (const QuvStringResource& s : kActionStrings) byId.emplace(s.id, s.text);
    return byId;
  }();
  return texts;
}

}  // namespace

CString ZarvActionString(UINT id) {
  const auto found = Texts().find(id);
  // This table is asked first: 515 gives "New" from the map, while 402 is not in it and comes from
  // the program's table as "Internal error". An id put into both tables would therefore show the
  // text of this one.
  return found != Texts().end() ? CString(found->second) : ZarvLoadAppString(id);
}

// Meant for texts stored without a period: 588 becomes "Failed to delete object.". To put more
// words after a text, use ZarvActionString and add the period last.
CString ZarvActionText(UINT id) { return ZarvActionString(id) + "."; }

// The action's text is already a closed sentence when it is joined, and the error's message is
// handed over unchanged.
CString ZarvActionTextChained(UINT id, const CQuvError& error) {
  return QuvChainErrorMessageNormal(ZarvActionText(id), error.GetErrorMsg());
}

// Reads the array and not the map, so the ids come in table order and a repeated id would show up
// twice. Ids answered by the fallback are not included.
std::vector<UINT> ZarvActionTableIds() {
  std::vector<UINT> ids;
  for (const QuvStringResource& s : kActionStrings) ids.push_back(s.id);
  return ids;
}
