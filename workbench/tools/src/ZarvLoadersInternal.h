// What the loaders and the build tools share inside the library: their string ids, the check of
// names that become paths or command words, and the private temporary file of an environment dump.
#pragma once

#include "ZarvToolsInternal.h"

namespace zarv::tools {
inline constexpr UINT kFailedToExecuteCesysgenBat = 67;
inline constexpr UINT kLibDirectoryIsEmpty = 70;
inline constexpr UINT kFailedToLocateWinceDirectory = 74;
inline constexpr UINT kUserCancelledLoadForProject = 75;
inline constexpr UINT kFailedToLoadProject = 76;
inline constexpr UINT kFrom = 77;
inline constexpr UINT kFailedToCreateProcess = 87;
inline constexpr UINT kFailedToGenerateImportFiles = 94;
inline constexpr UINT kFailedToGenerateExportFiles = 95;
inline constexpr UINT kCreatingTemporaryImportFiles = 96;
inline constexpr UINT kCreatingTemporaryExportFiles = 97;
inline constexpr UINT kCleaningProject = 106;
inline constexpr UINT kCleaningPlatform = 107;
inline constexpr UINT kCleaningFlatReleaseDir = 108;
inline constexpr UINT kFailedToGetProjectProperties = 113;
inline constexpr UINT kFailedToSetActiveProject = 115;
inline constexpr UINT kFailedToImportEtk = 117;
inline constexpr UINT kFailedToImportPlatform = 118;
inline constexpr UINT kFailedToLoad = 120;
inline constexpr UINT kContinuing = 121;
inline constexpr UINT kFailedToCreateTemporaryFile = 124;
inline constexpr UINT kFailedToCreateProcessWithCommandLine = 125;
inline constexpr UINT kFailedToParseEnvironmentVariablesFor = 126;
inline constexpr UINT kFailedToReadFrom = 132;
inline constexpr UINT kFailedToSet = 133;
inline constexpr UINT kAsTheActiveProject = 134;
inline constexpr UINT kFailedToMoveProjectBat = 135;
inline constexpr UINT kFailedToRestoreProjectBat = 136;
inline constexpr UINT kWinceBatEndedWith = 334;
inline constexpr UINT kBatchFilesEndedWith = 335;
inline constexpr UINT kLoadEndedBeforeFile = 336;
inline constexpr UINT kProjectsNotLoaded = 340;
inline constexpr UINT kProjectNotLoaded = 352;
inline constexpr UINT kOnlyProjectNotLoaded = 353;

// Tool names.
inline constexpr UINT kLoadCesysgenBat = 31;
inline constexpr UINT kProjectBuild = 32;
inline constexpr UINT kLoadProject = 48;
inline constexpr UINT kBuildClean = 72;
inline constexpr UINT kLoadWorkspace = 82;
inline constexpr UINT kCreateProjectConsole = 86;
inline constexpr UINT kLibsToDependencies = 93;
inline constexpr UINT kLoadPlatforms = 119;

// Texts of this library beyond the inherited table.
inline constexpr UINT kProjectNameText = 300;
inline constexpr UINT kCpuTypeText = 301;
inline constexpr UINT kCpuText = 302;
inline constexpr UINT kPlatformText = 303;
}  // namespace zarv::tools

// One plain folder name: letters, digits, '_', '.' and '-', not "." or "..".
bool ZarvIsPlainFolderName(const CString& name);
// Code 7 unless the value is one plain folder name: names of projects, CPU types, CPUs and
// platforms become paths and command words. what is the text naming the value (kProjectNameText
// ... kPlatformText); the message names the project too.
CQuvError ZarvCheckFolderName(UINT what, const CString& value, const CString& projectName);

// An empty file of a name no one else has, readable and writable by its owner only, in the
// temporary folder: the interpreter's SET writes the environment into it. Code 7 with text 124
// chained when it cannot be made.
CQuvError ZarvCreatePrivateTemporaryFile(CString& path);
// Why a run of the build tree's batch files failed: the text ended (kWinceBatEndedWith ...,
// formatted with the error level) and what they wrote to their error output, kept in the file at
// saidPath, so that the user reads the batch file's own message and not the command line.
CString ZarvRunFailure(UINT ended, DWORD exitCode, const CString& saidPath);

// The folder of the kit's libraries of its first processor: R\PUBLIC\COMMON\OAK\LIB, its first
// processor type, its first processor, each the first the listing gives. Code 7 with text 70
// naming the folder that has no subfolder.
CQuvError ZarvFirstCpuDirectory(const CString& winceRoot, CString& directory);

// The user aborted while a dialog was open: code 10 "User abort.".
CQuvError ZarvUserAbort();

// An unnamed property list of the children, as object properties and keys are written.
inline CQuvProperty ZarvPropertyList(std::initializer_list<CQuvProperty> children) {
  CQuvProperty list;
  list.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  for (const CQuvProperty& child : children) list.AddProperty(child);
  return list;
}
