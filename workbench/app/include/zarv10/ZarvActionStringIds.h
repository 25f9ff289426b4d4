// The ids of the actions' string table (module "ZARV10.EXE" as the program's, its texts in
// ZarvActionStrings.cpp), read by ZarvActionString before the program's table: each id a source
// of the program loads, under one name. The ids of the two tables are apart (ZarvAppStringIds.h).
#pragma once

#include "quvutil/QuvTypes.h"

namespace zarv::app {
// The number is what ZarvActionString receives, so changing a value makes its users load another
// text or none, while a rename touches only the sources. Being inline, each constant is one entity
// across all sources that include the header and needs no definition elsewhere.
inline constexpr UINT kFailedToSaveDatabase = 201;
// The numbering has holes, here 202 to 204, so the ids cannot be walked from the first constant to
// the last; ZarvActionTableIds gives those the table holds.
inline constexpr UINT kObjectPropertiesMustInclude = 205;
inline constexpr UINT kAttribute = 206;
inline constexpr UINT kFailedToAddModuleToModules = 207;
inline constexpr UINT kFailedToAddComponentToComponents = 208;
inline constexpr UINT kParentOfSelectedObjectInvalid = 209;
inline constexpr UINT kComponentsMustInclude = 210;
inline constexpr UINT kFailedToRemoveComponent = 211;
inline constexpr UINT kModulesMustInclude = 212;
inline constexpr UINT kFailedToRemoveModule = 213;
// The numbers jump from 213 to 515. A new id must be free in the program's table as well: the
// actions' table is read first, so a shared number would hide the program's text.
inline constexpr UINT kNew = 515;
inline constexpr UINT kFailedToSave = 516;
inline constexpr UINT kObjectInvalid = 523;
inline constexpr UINT kFailedToDetermineWhichObjectsNeed = 524;
inline constexpr UINT kFailedToGetObjectProperties = 525;
inline constexpr UINT kFailedToUpdateObjectPropertiesWith = 526;
inline constexpr UINT kFailedToMarkObjectAsUnmodified = 527;
inline constexpr UINT kSave = 528;
// ZarvActionText ends the text with a period, so a text that further words are to follow has to be
// loaded with ZarvActionString.
inline constexpr UINT kProject = 534;
inline constexpr UINT kAlreadyInCurrentWorkspace = 535;
inline constexpr UINT kFailedToLocateProjectRootDirectory = 536;
inline constexpr UINT kFailedToGetListOfProjects = 537;
inline constexpr UINT kAlreadyExists = 538;
inline constexpr UINT kPleasePickAnotherProjectName = 539;
inline constexpr UINT kDirectory = 540;
inline constexpr UINT kProjectNameMustNotBeBlank = 541;
inline constexpr UINT kProjectNameMustNotContainAny = 542;
inline constexpr UINT kCharacters = 543;
inline constexpr UINT kSelectExistingProjectOrConfigurationOn = 544;
inline constexpr UINT kFailedToCreateProject = 545;
inline constexpr UINT kSomeEnvironmentVariablesMayNotBe = 547;
inline constexpr UINT kWorkspaceNameMustNotBeBlank = 548;
inline constexpr UINT kWorkspaceLocationMustNotBeBlank = 549;
inline constexpr UINT kWorkspaceExtensionMustBe = 550;
inline constexpr UINT kPickAnotherWorkspaceNameOrLocation = 551;
inline constexpr UINT kProjectMustBeSelected = 552;
inline constexpr UINT kFailedToQueryDatabase = 553;
inline constexpr UINT kFileAlreadyExistsInProject = 554;
inline constexpr UINT kFailedToCreateFile = 556;
inline constexpr UINT kFailedToAddFileAsChild = 557;
inline constexpr UINT kWorkspaceLocation = 558;
inline constexpr UINT kFailedToCreateBibFileEntry = 560;
inline constexpr UINT kFailedToAddBibFileEntry = 561;
inline constexpr UINT kSimilarBibFileEntryExists = 562;
inline constexpr UINT kSimilarRegFileKeyExists = 568;
inline constexpr UINT kFailedToCreateRegFileKey = 569;
inline constexpr UINT kFailedToAddRegFileKey = 570;
inline constexpr UINT kSimilarRegFileValueExists = 571;
inline constexpr UINT kUserCancelledOperation = 572;
inline constexpr UINT kRemove = 573;
inline constexpr UINT kFromProjectAndDeleteFromDisk = 574;
inline constexpr UINT kFailedToBackup = 575;
inline constexpr UINT kContinue = 576;
inline constexpr UINT kFromWorkspace = 577;
inline constexpr UINT kProjectWillNotBeDeletedFrom = 578;
inline constexpr UINT kSpace = 582;
inline constexpr UINT kFailedToCreateRegFileValue = 583;
inline constexpr UINT kFailedToAddRegFileValue = 584;
inline constexpr UINT kFailedToDeleteObject = 588;
inline constexpr UINT kFailedToShowPropertyPagesFor = 589;
// The ids for modules, components and projects are 590, 592 and 594, with nothing named between
// them, so one cannot be reached from another by adding 1.
inline constexpr UINT kFailedToQueryDatabaseForModules = 590;
inline constexpr UINT kFailedToQueryDatabaseForComponents = 592;
inline constexpr UINT kFailedToQueryDatabaseForProjects = 594;
inline constexpr UINT kSelectProject = 595;
inline constexpr UINT kFailedToSet = 596;
inline constexpr UINT kAsActiveProject = 597;
inline constexpr UINT kFailedToDetermineWhichProjectActive = 605;
inline constexpr UINT kFailedToBuildObject = 606;
inline constexpr UINT kFailedToCleanAllProjects = 608;
// Keep the list ascending, as it is up to 623: the compiler accepts two names with the same value,
// and both would then load one text, so the order is what makes a duplicate easy to see.
inline constexpr UINT kSimilarEnvironmentVariableExists = 621;
inline constexpr UINT kFailedToCreateEnvironmentVariable = 622;
inline constexpr UINT kFailedToAddEnvironmentVariable = 623;
}  // namespace zarv::app
