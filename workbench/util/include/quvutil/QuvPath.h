// Windows path and registry path text helpers; they never touch the disk.
#pragma once

#include "quvutil/QuvTypes.h"

// Both flags are plain bools, so a call with them swapped still compiles.
CString QuvNormalizePath(const CString& path, bool lowerCase, bool slashToBackslash);
CString QuvGetDriveOrMachineFromPath(const CString& path, bool lowerCase);
void QuvSplitOffDriveOrMachine(const CString& path, CString& prefix, CString& rest);
// The four parts come back through references in the order QuvMakePath takes them.
void QuvSplitPath(const CString& path, CString& drive, CString& directory, CString& name, CString& extension);
void QuvSplitFileName(const CString& path, CString& name, CString& extension);
CString QuvGetFilenameAndExtensionFromPath(const CString& path);
CString QuvMakePath(const CString& drive, const CString& directory, const CString& name, const CString& extension);
CString QuvGetOneDirectoryUp(const CString& path);
// Judged from the text alone, so true does not mean the path exists; QuvDoesFileExist answers
// that.
bool QuvIsFullPath(const CString& path, bool nameRequired);
CString QuvMakeAbsolutePath(const CString& path, const CString& base);
CString QuvChangeExtension(const CString& path, const CString& newExtension);
// With no look at the disk, two different names that reach one file through a link cannot be
// recognised as equal.
bool QuvIsEqualPaths(const CString& path1, const CString& path2);
bool QuvIsEqualRegistryPaths(const CString& path1, const CString& path2);
bool QuvPath1ContainsPath2(const CString& path1, const CString& path2);
bool QuvRegistryPath1ContainsPath2(const CString& path1, const CString& path2);
CString QuvNormalizeRegistryPath(const CString& path);
void QuvSplitRegFilePath(const CString& path, CString& first, CString& rest);
void QuvSplitIntoPathList(const CString& list, CStringList& out, char separator);
// Here the separator comes before the flags; char and bool convert silently, so ';' passed as a
// flag would read as true.
CString QuvNormalizePathList(const CString& list, char separator, bool lowerCase, bool slashToBackslash);
