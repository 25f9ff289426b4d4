// Questions about the Windows CE build tree on disk. Its root is the value of the environment
// variable _WINCEROOT, a Windows path (through the drive table a POSIX folder is under Z:); the
// rest are fixed folders below it. Listings are sorted and names are matched ignoring case. No
// state: any thread may ask.
#pragma once

#include "quvutil/QuvError.h"

// The value of _WINCEROOT. Fails with code 1017 and an empty root when it cannot be expanded.
CQuvError ZarvGetWinceRoot(CString& root);
// The root's PUBLIC folder, normalised.
CQuvError ZarvGetProjectRoot(CString& root);
// The project folders under PUBLIC, without the folders of the build tree's own common parts.
CQuvError ZarvGetListOfProjects(CStringList& projects);
// The processor-type folders under PUBLIC\COMMON\OAK\TARGET.
CQuvError ZarvGetListOfCPUTypes(CStringList& cpuTypes);
// The processor folders of one type under PUBLIC\COMMON\SDK\LIB. The type names one folder: a
// type that is empty, "." or "..", or holds a path separator, a drive colon, a wildcard or another
// character no folder name has, is refused with code 7, since it can come from a project file.
CQuvError ZarvGetListOfCPUsForCPUType(const CString& cpuType, CStringList& cpus);
// The platform folders under PLATFORM.
CQuvError ZarvGetListOfPlatforms(CStringList& platforms);
