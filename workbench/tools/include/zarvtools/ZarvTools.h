// What the build tools library offers the workbench besides its tool classes: the class-name
// constants by which running tools are recognised, the active-project pair, the backed-up file the
// writers write through, and the splitter of .REG value data.
#pragma once

#include "quvstore/QuvProperty.h"
#include "quvstore/QuvWin32.h"
#include "zarvobjects/ZarvVocabulary.h"

// ---- class names of the tools; each holds its own identifier without "g_c"

extern const CZarvName g_cCZarvBibFileImport;
extern const CZarvName g_cCZarvBuildCleanProject;
extern const CZarvName g_cCZarvBuildProject;
extern const CZarvName g_cCZarvCesysgenbatFileImport;
extern const CZarvName g_cCZarvCesysgenMakefileImport;
extern const CZarvName g_cCZarvCheckProjectDependencies;
extern const CZarvName g_cCZarvComptxtFileImport;
extern const CZarvName g_cCZarvCreateProjectConsole;
extern const CZarvName g_cCZarvDefFileImport;
extern const CZarvName g_cCZarvEtkImport;
extern const CZarvName g_cCZarvLibsToDependencies;
extern const CZarvName g_cCZarvLoadHttpGallery;
extern const CZarvName g_cCZarvLoadPlatforms;
extern const CZarvName g_cCZarvLoadProject;
extern const CZarvName g_cCZarvLoadWorkspace;
extern const CZarvName g_cCZarvPersistBibFile;
extern const CZarvName g_cCZarvPersistCesysgenbatFile;
extern const CZarvName g_cCZarvPersistProject;
extern const CZarvName g_cCZarvPersistRegFile;
extern const CZarvName g_cCZarvPersistWorkspace;
extern const CZarvName g_cCZarvRegFileImport;

// ---- the active project

// Makes the project of the key the one active project. With askOnly set nothing changes: a
// project key answers QUV_ANSWER_YES, a key of another class QUV_SKIPPED.
CQuvError ZarvSetActiveProject(CQuvProperty& projectKey, bool askOnly);
// The key of the active project; QUV_NOT_FOUND when there is none, or more than one.
CQuvError ZarvGetActiveProject(CQuvProperty& projectKey);

// ---- files of the build tree that the workbench writes

// The handle of a file that is not open.
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

// Opens a file of the build tree for writing anew: creates its folder, keeps a first ".ori" copy
// of the file it replaces (never renewed) and a fresh ".bak" copy (the open fails when that copy
// cannot be made). The new content goes to a temporary file beside the target and takes its place
// only when ZarvCloseFile is called after writes that all succeeded. The handle is
// INVALID_HANDLE_VALUE after a failure; otherwise the caller closes it with ZarvCloseFile.
CQuvError ZarvOpenFileWithBackup(const CString& path, HANDLE& file);
// Writes all the bytes, or fails with QUV_SYSTEM_ERROR and the system's text. After a failure the handle
// writes nothing more, and closing it leaves the old file in place.
CQuvError ZarvWriteFile(HANDLE file, const void* data, DWORD size);
CQuvError ZarvWriteFile(HANDLE file, const CString& text);
// Releases the handle. After writes that all succeeded the new content replaces the file (code
// QUV_SYSTEM_ERROR when it cannot); otherwise the file stays as it was and the result is success.
CQuvError ZarvCloseFile(HANDLE file);

// ---- .REG value data

// Splits the data part of a value line (the text after "=") into its type word with its colon
// ("dword:", "hex:", "multi_sz:", or "" for a string) and the data after it.
void ZarvSplitValueTypeAndData(const CString& value, CString& type, CString& data);
