/*
 * Finds the folders the library treats as system, Windows, current and program directory, and
 * searches for a DLL in them. POSIX paths are turned into backslash form first, so the rest of the
 * code handles one style only. QuvLocateDLL builds on the directory functions: it turns each
 * folder into a candidate path through Probe and stops at the first file that exists, so the order
 * of the probes decides which copy wins.
 */
#include "quvutil/QuvSysDir.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "QuvInternal.h"
#include "QuvStringIds.h"
#include "plat/fs/path.h"
#include "plat/program.h"
#include "quvutil/QuvConvert.h"
#include "quvutil/QuvFile.h"
#include "quvutil/QuvPath.h"
#include "plat/fs/error.h"

using namespace quv::strings;

namespace {

// An empty win is how the callers signal that the folder could not be determined; it becomes a
// path-not-found error carrying the text textId, and out is left alone.
CQuvError Folder(const CString& win, UINT textId, CString& out) {
  if (win.empty())
    return QuvChainError(QuvErrorFromWin32Error(plat::fs::kPathNotFound, QUV_SYSTEM_ERROR), QuvLoadUtilString(textId));
  out = QuvNormalizePath(win, false, true);
  return CQuvError();
}

bool Probe(const CString& file, const CString& directory, CString& outPath) {
  CString candidate = QuvMakeAbsolutePath(file, QuvNormalizePath(directory, false, true));
  if (!QuvDoesFileExist(candidate, true)) return false;
  outPath = candidate;
  return true;
}

}  // namespace

CQuvError QuvGetSystemDirectory(CString& out) {
  // The folder of the C library is where the system keeps its shared libraries.
  Dl_info info{};
  CString win;
  // Only an absolute library name is usable; otherwise win stays empty and Folder reports the
  // failure.
  if (::dladdr(reinterpret_cast<void*>(&std::printf), &info) && info.dli_fname && info.dli_fname[0] == '/') {
    CString lib = info.dli_fname;
    win = plat::fs::toWindows(lib.substr(0, lib.rfind('/')));
  }
  return Folder(win, 522, out);
}

CQuvError QuvGetWindowsDirectory(CString& out) { return Folder(plat::fs::toWindows("/"), 523, out); }

CQuvError QuvGetCurrentDirectory(CString& out) { return Folder(plat::fs::currentDirectory(), 524, out); }

CQuvError QuvGetExeDirectory(CString& out) {
  out.clear();
  CString program = plat::fs::toWindows(plat::programFile());
  if (program.empty()) return QuvChainError(QuvErrorFromWin32Error(plat::fs::kPathNotFound, QUV_SYSTEM_ERROR), "");
  // Adding 1 keeps the closing backslash, so a file name can be appended directly: "C:\a\b.exe"
  // gives "C:\a\".
  out = program.substr(0, program.rfind('\\') + 1);
  return CQuvError();
}

CQuvError QuvLocateDLL(const CString& name, const CString& firstDirectory, CString& outPath,
                       const CStringList* directories, bool searchByFileName) {
  CString n = QuvNormalizePath(name, false, true);
  // Set at once, because Probe writes outPath only on a hit: a failed search leaves the normalized
  // name there.
  outPath = n;
  CString drive, directory, base, extension;
  QuvSplitPath(n, drive, directory, base, extension);
  // A name without an extension is searched as a DLL: "foo" becomes "foo.DLL".
  if (extension.empty()) extension = "DLL";
  CString fileName = QuvNormalizePath(base + "." + extension, false, true);

  CString current;
  if (CQuvError e = QuvGetCurrentDirectory(current); e.IsError())
    return QuvChainError(e, QuvFormat(QuvLoadUtilString(kDLLCouldNotBeFound).c_str(), n.c_str()));
  // A name with a drive or directory is first tried as a path. Its bare file name is searched for
  // only if searchByFileName allows it.
  if (!drive.empty() || !directory.empty()) {
    if (Probe(n, current, outPath) || Probe(n, firstDirectory, outPath)) return CQuvError();
    if (!searchByFileName)
      return CQuvError(QUV_DLL_NOT_FOUND,
                       (QuvFormat(QuvLoadUtilString(kDLLCouldNotBeFound).c_str(), n.c_str()) + ".").c_str());
  }
  if (Probe(fileName, firstDirectory, outPath)) return CQuvError();
  CStringList pathList;
  // A list from the caller replaces the system folders and PATH altogether, even when it is empty;
  // only null selects them.
  if (!directories) {
    CString system;
    if (CQuvError e = QuvGetSystemDirectory(system); e.IsError())
      return QuvChainError(e, QuvFormat(QuvLoadUtilString(kDLLCouldNotBeFound).c_str(), fileName.c_str()));
    if (Probe(fileName, system, outPath)) return CQuvError();
    CString windows;
    if (!QuvIsWindows95() && !QuvGetWindowsDirectory(windows).IsError() &&
        Probe(fileName, windows + "\\SYSTEM", outPath))
      return CQuvError();
    // PATH is a POSIX list here: ':' between entries, each a POSIX folder.
    if (const char* path = std::getenv("PATH")) {
      CString text = path;
      size_t pos = 0;
      while (pos <= text.size()) {
        size_t end = text.find(':', pos);
        if (end == CString::npos) end = text.size();
        CString entry = text.substr(pos, end - pos);
        // POSIX reads an empty PATH entry as the current directory; here it is skipped.
        if (!entry.empty()) {
          CString win = plat::fs::toWindows(entry);
          if (!win.empty()) pathList.push_back(QuvNormalizePath(win, false, true));
        }
        pos = end + 1;
      }
    }
    directories = &pathList;
  }
  for (const CString& d : *directories)
    if (Probe(fileName, d, outPath)) return CQuvError();
  outPath = n;
  return CQuvError(QUV_DLL_NOT_FOUND,
                   (QuvFormat(QuvLoadUtilString(kDLLCouldNotBeFound).c_str(), fileName.c_str()) + ".").c_str());
}
