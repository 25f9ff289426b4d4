// File and directory operations on Windows paths.
#pragma once

#include "quvutil/QuvError.h"

bool QuvDoesFileExist(const CString& path, bool relativeAllowed);
bool QuvDoesDirectoryExist(CString path, bool relativeAllowed);
bool QuvDoDirectoriesExist(const CStringList& paths, bool relativeAllowed);
CQuvError QuvCreateDirectory(const CString& path, DWORD* unused = nullptr);
CQuvError QuvDeleteFile(const CString& path);
CQuvError QuvDeleteDirectory(const CString& path);
// outcome: 0, then 1 for a new copy, 2 for a replaced target.
CQuvError QuvCopyFile(const CString& source, const CString& target, bool overwrite, DWORD* outcome = nullptr);
// Creates the target with every folder of the source, empty ones included. Refuses a target
// inside the source. Links are copied as links, never followed into.
CQuvError QuvCopyDirectory(const CString& source, const CString& target, bool overwrite, DWORD* outcome = nullptr);
CQuvError QuvMoveFile(const CString& oldPath, const CString& newPath);
CQuvError QuvTouchFile(const CString& path);
// A missing file and a kept older copy are success; any other failed copy is reported.
CQuvError QuvMakeFileBackup(const CString& path, const CString& suffix, bool overwrite);
CQuvError QuvGetTemporaryDirectory(CString& directory);
CQuvError QuvCreateTemporaryFile(CString& path);
CQuvError QuvCreateTemporaryFile(const CString& directory, const CString& prefix, UINT unique, CString& path);
CQuvError QuvGetListOfDirectories(const CString& directory, bool fullPaths, CStringList& out);
// True when a file matching the pattern contains the text (case-sensitive, within a line).
bool QuvGrep(const char* directory, const char* filePattern, const char* text, CStringList& out);
// Replaces every occurrence of the search text, found ignoring ASCII case; the output is written
// to a temporary file and renamed into place, so input and output may be the same file.
CQuvError QuvSearchAndReplace(const char* inputPath, const char* searchText, const char* replacement,
                              const char* outputPath);
