// Questions about the Windows CE build tree on disk. Its root is the value of the environment
// variable _WINCEROOT, a Windows path (through the drive table a POSIX folder is under Z:); the
// rest are fixed folders below it. Listings are sorted and names are matched ignoring case. No
// state: any thread may ask.
#pragma once

#include "quvutil/QuvError.h"

// The value of _WINCEROOT. Fails with QUV_SYSTEM_ERROR and an empty root when it cannot be expanded.
CQuvError ZarvGetWinceRoot(CString& root);
// The root's PUBLIC folder, normalised.
CQuvError ZarvGetProjectRoot(CString& root);
// The project folders under PUBLIC, without the folders of the build tree's own common parts.
CQuvError ZarvGetListOfProjects(CStringList& projects);
// The processor-type folders under PUBLIC\COMMON\OAK\TARGET.
CQuvError ZarvGetListOfCPUTypes(CStringList& cpuTypes);
// The processor folders of one type under PUBLIC\COMMON\SDK\LIB. The type names one folder: a
// type that is empty, "." or "..", or holds a path separator, a drive colon, a wildcard or another
// character no folder name has, is refused with QUV_FAILURE, since it can come from a project file.
CQuvError ZarvGetListOfCPUsForCPUType(const CString& cpuType, CStringList& cpus);
// The platform folders under PLATFORM.
CQuvError ZarvGetListOfPlatforms(CStringList& platforms);

// ---- the layout of the tree
//
// Every path below the root is made here. The root is joined to the rest with one backslash
// whatever it ends with, so a bare drive root ("W:\") and a folder root ("W:\WINCE", with or
// without a final backslash) give the same form of path ("W:\PUBLIC\...", "W:\WINCE\PUBLIC\...").
// The results are not normalised: names keep the case the tree's tools spell them in.

// The root and a path below it ("PUBLIC\COMMON", without a leading backslash).
CString ZarvBuildTreePath(const CString& root, const CString& below);
// R\PUBLIC, the folder of the projects.
CString ZarvPublicFolder(const CString& root);
// R\PUBLIC\P, a project's folder, and the project's files in it: P.zvp, P.BAT.
CString ZarvProjectFolder(const CString& root, const CString& project);
CString ZarvProjectFilePath(const CString& root, const CString& project);
CString ZarvProjectBatPath(const CString& root, const CString& project);
// R\PUBLIC\P\OAK\MISC and its CESYSGEN.BAT.
CString ZarvProjectMiscFolder(const CString& root, const CString& project);
CString ZarvCesysgenBatPath(const CString& root, const CString& project);
// R\PUBLIC\P\OAK\FILES, the folder of a project's own files, with its PROJECT.BIB and PROJECT.REG.
CString ZarvProjectFilesFolder(const CString& root, const CString& project);
CString ZarvProjectBibPath(const CString& root, const CString& project);
CString ZarvProjectRegPath(const CString& root, const CString& project);
// R\PLATFORM and one platform's folder R\PLATFORM\Q.
CString ZarvPlatformsFolder(const CString& root);
CString ZarvPlatformFolder(const CString& root, const CString& platform);
// R\PLATFORM\Q\FILES\PLATFORM.BIB and PLATFORM.REG.
CString ZarvPlatformBibPath(const CString& root, const CString& platform);
CString ZarvPlatformRegPath(const CString& root, const CString& platform);
// The kit's own files: R\PUBLIC\COMMON\OAK\MISC\WINCE.BAT, R\PUBLIC\COMMON\CESYSGEN\MAKEFILE,
// R\PUBLIC\COMMON\OAK\FILES\COMMON.BIB and COMMON.REG, R\PUBLIC\COMMON\OAK\BIN\I386\COFFUP.EXE.
CString ZarvWinceBatPath(const CString& root);
CString ZarvCommonMakefilePath(const CString& root);
CString ZarvCommonBibPath(const CString& root);
CString ZarvCommonRegPath(const CString& root);
CString ZarvCoffupPath(const CString& root);
// The kit's folders: R\PUBLIC\COMMON\OAK\LIB (the libraries by CPU type), R\PUBLIC\COMMON\OAK\TARGET
// (the CPU types) and R\PUBLIC\COMMON\SDK\LIB\T (the CPUs of type T).
CString ZarvOakLibFolder(const CString& root);
CString ZarvCpuTypesFolder(const CString& root);
CString ZarvCpusFolder(const CString& root, const CString& cpuType);

// The variables a project's batch file may set that its loader never records (exact names, case
// counts): CE_MODULES and the names ending in _COMPONENTS, which are CESYSGEN.BAT's selection, and
// the build environment's own project variables (names beginning with _PROJECT, _TGTPROJ,
// _CURSLMTREE).
bool ZarvIsVariableNeverRecorded(const CString& name);
