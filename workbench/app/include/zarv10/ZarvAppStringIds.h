// The ids of the program's string table (module "ZARV10.EXE", its texts in ZarvAppStrings.cpp),
// read by ZarvLoadAppString and, where the actions' table lacks the id, by ZarvActionString:
// each id a source of the program loads, under one name. No id stands in both tables (a test
// checks), so a text reads the same through either lookup.
#pragma once

#include "quvutil/QuvTypes.h"

namespace zarv::app {
// Gives compile-time names to the numbers by which the program looks up its message texts at run
// time. A caller passes one to ZarvLoadAppString for the bare text, to ZarvAppText for the text
// with a period added, or to ZarvAppTextChained to join it with an error's message when there is
// one. The constants hold neither text nor state: the number is the only link to the table, so a
// constant and its table entry have to change together.
inline constexpr UINT kFailedToCreateDatabase = 200;
// The numbers rise down the list but leave gaps (201 has no name here), so code that needs every
// id must take them from ZarvAppTableIds and not count from the first to the last.
inline constexpr UINT kClipboardObjectInvalid = 202;
inline constexpr UINT kSelectedObjectInvalid = 203;
inline constexpr UINT kObjectPropertiesMustIncludeClass = 204;
inline constexpr UINT kFailedToGetMainApplicationWindow = 358;
inline constexpr UINT kInternalErrorSelectionInvalid = 359;
inline constexpr UINT kFailedToOpen = 400;
inline constexpr UINT kInvalidKey = 401;
inline constexpr UINT kInternalError = 402;
inline constexpr UINT kFailedToGetImageListFrom = 502;
inline constexpr UINT kFailedToInsertItemIntoCTreeCtrl = 503;
inline constexpr UINT kFailedToGetCurrentSelection = 506;
inline constexpr UINT kFailedToCutSelectionToClipboard = 507;
// This name is the beginning of four others: 511 (deleted), 518 (saved), 563 (copied) and 565
// (pasted). Picking the wrong one still compiles, as all are plain UINT values, and shows up only
// as a wrong message at run time.
inline constexpr UINT kFailedToDetermineIfSelectionCanBe = 508;
inline constexpr UINT kFailedToGetRelationshipsToDisplay = 509;
inline constexpr UINT kFailedToDetermineIfSelectionCanBeDeleted = 511;
inline constexpr UINT kFailedToDeleteSelection = 512;
inline constexpr UINT kCompleted = 513;
inline constexpr UINT kReportedFollowingError = 514;
inline constexpr UINT kFailedToDetermineIfSelectionCanBeSaved = 518;
inline constexpr UINT kFailedToSaveSelection = 519;
inline constexpr UINT kStarted = 522;
inline constexpr UINT kFailedToSaveAllModifiedFiles = 529;
inline constexpr UINT kWorkspaceLoadAborted = 530;
inline constexpr UINT kFailedToClearWorkspace = 531;
inline constexpr UINT kContinuing = 532;
inline constexpr UINT kFailedToLocateWINCEDirectory = 533;
inline constexpr UINT kFailedToDetermineIfSelectionCanBeCopied = 563;
inline constexpr UINT kFailedToCopySelectionToClipboard = 564;
inline constexpr UINT kFailedToDetermineIfSelectionCanBePasted = 565;
inline constexpr UINT kFailedToPasteSelection = 566;
inline constexpr UINT kNotAllObjectsWerePastedBecause = 567;
inline constexpr UINT kFailedToDetermineIfPropertiesCan = 579;
inline constexpr UINT kFailedToViewPropertiesForSelection = 580;
inline constexpr UINT kFailedToDetermineIfObjectOf = 585;
inline constexpr UINT kCanBeInserted = 586;
inline constexpr UINT kFailedToInsertObjectOfClass = 587;
inline constexpr UINT kMultipleSelection = 600;
inline constexpr UINT kFailedToDetermineIfObjectCan = 601;
inline constexpr UINT kFailedToBuildSelections = 602;
inline constexpr UINT kFailedToCleanSelections = 604;
inline constexpr UINT kFailedToCheckDependencies = 610;
inline constexpr UINT kFailedToDetermineIfProjectConsoles = 611;
inline constexpr UINT kFailedToCreateProjectConsole = 612;
inline constexpr UINT kZarvWorkbenchForWindowsCERequires = 613;
inline constexpr UINT kOptions = 614;
inline constexpr UINT kOutOfMemory = 615;
inline constexpr UINT kFailedToRunTool = 617;
inline constexpr UINT kFullETKLoadMustBePerformed = 618;
inline constexpr UINT kFailedToDetermineIfActiveProject = 619;
inline constexpr UINT kFailedToSetActiveProject = 620;
inline constexpr UINT kStopping = 624;
inline constexpr UINT kProjectsNotLoaded = 625;
inline constexpr UINT kFailedToRemoveProjectFromWorkspace = 626;
inline constexpr UINT kExitWaitsForToolsStillRunning = 627;
// Stands far from the ids above because it is the number MFC gives its idle status bar message,
// AFX_IDS_IDLEMESSAGE (0xE001). Renumbering it into the 600s would break any lookup that uses the
// standard value.
inline constexpr UINT kForHelpPressF1 = 57345;
}  // namespace zarv::app
