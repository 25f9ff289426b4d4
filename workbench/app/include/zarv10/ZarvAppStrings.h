// The workbench program's own texts, module "ZARV10.EXE".
#pragma once

#include "quvutil/QuvError.h"
#include "quvutil/QuvTypes.h"

// The text of the id from the program's string table.
CString ZarvLoadAppString(UINT id);
// The program's module handle (none: the program's texts are compiled in).
HINSTANCE ZarvGetAppInstance();
// The text of the id and a period.
CString ZarvAppText(UINT id);
// The text of the id and a period, chained with the error's message when it carries one.
CString ZarvAppTextChained(UINT id, const CQuvError& error);

// Ids of the string table that more than one source uses.
namespace zarv::app {
inline constexpr UINT kSelectedObjectInvalid = 203;
inline constexpr UINT kObjectPropertiesMustIncludeClass = 204;
inline constexpr UINT kFailedToAddModuleToModules = 207;
inline constexpr UINT kFailedToAddComponentToComponents = 208;
inline constexpr UINT kFailedToGetMainApplicationWindow = 358;
inline constexpr UINT kInternalError = 402;
inline constexpr UINT kFailedToGetCurrentSelection = 506;
inline constexpr UINT kFailedToDeleteSelection = 512;
inline constexpr UINT kFailedToSave = 516;
inline constexpr UINT kFailedToDetermineWhichObjectsNeed = 524;
inline constexpr UINT kFailedToSaveAllModifiedFiles = 529;
inline constexpr UINT kFailedToLocateWINCEDirectory = 533;
inline constexpr UINT kProject = 534;
inline constexpr UINT kFailedToCreateBibFileEntry = 560;
inline constexpr UINT kFailedToAddBibFileEntry = 561;
inline constexpr UINT kFailedToDetermineIfSelectionCanBePasted = 565;
inline constexpr UINT kFailedToPasteSelection = 566;
inline constexpr UINT kNotAllObjectsWerePastedBecause = 567;
inline constexpr UINT kFailedToCreateRegFileKey = 569;
inline constexpr UINT kFailedToAddRegFileKey = 570;
inline constexpr UINT kFailedToViewPropertiesForSelection = 580;
inline constexpr UINT kFailedToCreateRegFileValue = 583;
inline constexpr UINT kFailedToAddRegFileValue = 584;
inline constexpr UINT kFailedToQueryDatabaseForProjects = 594;
inline constexpr UINT kFailedToCleanSelections = 604;
inline constexpr UINT kFailedToCheckDependencies = 610;
inline constexpr UINT kOutOfMemory = 615;
inline constexpr UINT kFailedToRunTool = 617;
inline constexpr UINT kFullETKLoadMustBePerformed = 618;
inline constexpr UINT kFailedToCreateEnvironmentVariable = 622;
inline constexpr UINT kFailedToAddEnvironmentVariable = 623;
}  // namespace zarv::app
