/*
 * File and folder helpers over the plat::fs layer: existence tests, create, delete, copy, move,
 * touch, backup, temporary names and folder listing. Platform failures come back as a CQuvError
 * built by SystemFailure or PlainFailure, which also record the number as the last system error.
 * Deleting something already gone counts as success, and so does copying a missing source folder.
 * Tree work recurses entry by entry and stops at the first error, so a failed call can leave part
 * of the work done. Copies rely on QuvCreateDirectory for missing target folders and on
 * QuvDeleteFile for replacing a target.
 */
#include "quvutil/QuvFile.h"

#include <vector>

#include "QuvInternal.h"
#include "QuvStringIds.h"
#include "plat/fs/dir.h"
#include "plat/fs/file.h"
#include "plat/fs/ops.h"
#include "plat/fs/path.h"
#include "quvutil/QuvPath.h"

using namespace quv::strings;

namespace fs = plat::fs;
using quv::Quoted;

namespace {

constexpr DWORD ERROR_FILE_NOT_FOUND = fs::kFileNotFound;
constexpr DWORD ERROR_PATH_NOT_FOUND = fs::kPathNotFound;
constexpr DWORD ERROR_ACCESS_DENIED = fs::kAccessDenied;
constexpr DWORD ERROR_FILE_EXISTS = fs::kFileExists;
constexpr DWORD ERROR_ALREADY_EXISTS = fs::kAlreadyExists;

// Without relativeAllowed a path must contain a colon: "docs" is refused at once, "C:\docs" goes
// on to the lookup. A lookup that fails for whatever reason counts as absent, so false does not
// prove that the name is free.
bool HasEntry(const CString& path, bool relativeAllowed, bool directory) {
  if (!relativeAllowed && path.find(':') == CString::npos) return false;
  fs::Attributes a;
  if (fs::getAttributes(QuvNormalizePath(path, false, true), a) != fs::kOk) return false;
  return a.directory == directory;
}

CString CopyText(const CString& source, const CString& target) {
  return QuvLoadUtilString(kFailedToCopy) + " " + Quoted(source) + " " + QuvLoadUtilString(kTo) + " " + Quoted(target) +
         ".";
}

// Lists a folder for the tree walks: a missing or empty folder is an empty list.
CQuvError ListForWalk(const CString& normalized, std::vector<fs::DirEntry>& entries, bool& exists) {
  CString search = normalized + "\\*.*";
  fs::Error e = fs::findFiles(search, entries);
  // Only a missing path means there is no folder; "file not found" means the folder is there but
  // holds nothing. CopyTree needs the difference: it creates a target for an empty source and none
  // for a missing one.
  exists = e != ERROR_PATH_NOT_FOUND;
  if (e == fs::kOk || e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return CQuvError();
  return quv::SystemFailure(e, QuvLoadUtilString(kFailedToFindFilesWithSearch) + " " + search + ".");
}

// The target folder is made before the entries are visited, because a linked folder is copied
// straight into it. The first error ends the whole copy, and whatever was copied by then stays.
CQuvError CopyTree(const CString& source, const CString& target, bool overwrite, DWORD* outcome) {
  CString from = QuvNormalizePath(source, false, true);
  CString to = QuvNormalizePath(target, false, true);
  if (from.empty()) return CQuvError();
  std::vector<fs::DirEntry> entries;
  bool exists = false;
  if (CQuvError e = ListForWalk(from, entries, exists); e.IsError()) return e;
  if (!exists) return CQuvError();
  if (CQuvError e = QuvCreateDirectory(to); e.IsError()) return e;
  for (const fs::DirEntry& entry : entries) {
    CString src = from + "\\" + entry.name, dst = to + "\\" + entry.name;
    CQuvError e;
    if (entry.link && entry.directory) {
      // A linked folder is copied as the link: never followed into.
      fs::Error err = fs::copyLink(src, dst);
      // With overwrite the entry in the way is deleted and the link copied once more; without it
      // the refusal becomes the error. err is looked at only when the delete worked, so a delete
      // error keeps its own text.
      if (err == ERROR_FILE_EXISTS && overwrite) {
        e = QuvDeleteFile(dst);
        if (!e.IsError()) err = fs::copyLink(src, dst);
      }
      if (!e.IsError() && err != fs::kOk) e = quv::SystemFailure(err, CopyText(src, dst));
    } else if (entry.directory) {
      e = CopyTree(src, dst, overwrite, outcome);
    } else {
      e = QuvCopyFile(src, dst, overwrite, outcome);
    }
    if (e.IsError()) return e;
  }
  return CQuvError();
}

}  // namespace

bool QuvDoesFileExist(const CString& path, bool relativeAllowed) { return HasEntry(path, relativeAllowed, false); }

bool QuvDoesDirectoryExist(CString path, bool relativeAllowed) { return HasEntry(path, relativeAllowed, true); }

// True for an empty list. The first path that is missing or not a folder ends the search.
bool QuvDoDirectoriesExist(const CStringList& paths, bool relativeAllowed) {
  for (const CString& p : paths)
    if (!QuvDoesDirectoryExist(QuvNormalizePath(p, false, true), relativeAllowed)) return false;
  return true;
}

// Creates missing parents by recursion. With only C:\a present, C:\a\b\c first fails with path not
// found, the inner call makes C:\a\b, and the second attempt makes c. A folder that already exists
// is success, so callers need no test beforehand.
CQuvError QuvCreateDirectory(const CString& path, DWORD*) {
  CString text = QuvLoadUtilString(kFailedToCreateDirectory) + " " + Quoted(path) + ".";
  fs::Error e = fs::createDirectory(path);
  if (e == fs::kOk || e == ERROR_ALREADY_EXISTS) return CQuvError();
  if (e == ERROR_PATH_NOT_FOUND) {
    CString parent = QuvGetOneDirectoryUp(path);
    // The parent of a single relative name is the current folder, which exists.
    if (parent != path && !parent.empty()) {
      if (CQuvError inner = QuvCreateDirectory(parent); inner.IsError()) return inner;
    }
    e = fs::createDirectory(path);
    // The folder may have appeared since the first attempt, which is as good as having made it
    // here.
    if (e == fs::kOk || e == ERROR_ALREADY_EXISTS) return CQuvError();
  }
  return quv::SystemFailure(e, text);
}

// An empty path or a file already gone is success, so cleanup code can call this without looking
// first.
CQuvError QuvDeleteFile(const CString& path) {
  if (path.empty()) return CQuvError();
  fs::Error e = fs::deleteFile(path);
  if (e == fs::kOk || e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return CQuvError();
  CString text = QuvLoadUtilString(kFailedToDeleteFile) + " " + path + ".";
  // Access may be denied because of the read-only attribute, so it is cleared and the delete tried
  // once more. If clearing fails, that error is reported behind the delete text.
  if (e == ERROR_ACCESS_DENIED) {
    if (fs::Error a = fs::setReadOnly(path, false); a != fs::kOk)
      return quv::SystemFailure(a,
                                QuvChainErrorMessageNormal(text, QuvLoadUtilString(kFailedToSetFileAttributes) + "."));
    e = fs::deleteFile(path);
    if (e == fs::kOk) return CQuvError();
  }
  return quv::PlainFailure(e, text);
}

// Entries go first, because the folder itself is removed only once it has been emptied. A missing
// folder passes through as an empty list followed by a not-found from the removal, and ends as
// success.
CQuvError QuvDeleteDirectory(const CString& path) {
  CString n = QuvNormalizePath(path, false, true);
  if (n.empty()) return CQuvError();
  std::vector<fs::DirEntry> entries;
  bool exists = false;
  if (CQuvError e = ListForWalk(n, entries, exists); e.IsError()) return e;
  for (const fs::DirEntry& entry : entries) {
    CString child = n + "\\" + entry.name;
    // A link goes as the link, whatever it names: the walk never enters it.
    CQuvError e = entry.directory && !entry.link ? QuvDeleteDirectory(child) : QuvDeleteFile(child);
    if (e.IsError()) return e;
  }
  fs::Error e = fs::removeDirectory(n);
  if (e == fs::kOk || e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return CQuvError();
  return quv::PlainFailure(e, QuvLoadUtilString(kFailedToRemoveDirectory) + " " + n + ".");
}

// outcome, when given, ends as 0 for nothing copied, 1 for a new file and 2 for a replaced one.
// The first attempt refuses an existing target, and its error number decides which recovery
// follows.
CQuvError QuvCopyFile(const CString& source, const CString& target, bool overwrite, DWORD* outcome) {
  if (outcome) *outcome = 0;
  CString text = CopyText(source, target);
  fs::Error e = fs::copyFile(source, target, true);
  if (e == fs::kOk) {
    if (outcome) *outcome = 1;
    return CQuvError();
  }
  // The target's folder may be missing. It is built from the drive and directory parts of target,
  // then the copy is tried again, still refusing an existing file.
  if (e == ERROR_PATH_NOT_FOUND) {
    CString drive, directory, name, extension;
    QuvSplitPath(target, drive, directory, name, extension);
    if (CQuvError inner = QuvCreateDirectory(QuvMakePath(drive, directory, "", "")); inner.IsError()) return inner;
    e = fs::copyFile(source, target, true);
    if (e == fs::kOk && outcome) *outcome = 1;
  } else if (e == ERROR_FILE_EXISTS && overwrite) {
    // Removing the old target through QuvDeleteFile also deals with a read-only one.
    if (CQuvError inner = QuvDeleteFile(target); inner.IsError()) return inner;
    e = fs::copyFile(source, target, false);
    if (e == fs::kOk && outcome) *outcome = 2;
  }
  if (e == fs::kOk) return CQuvError();
  return quv::SystemFailure(e, text);
}

// outcome is zeroed here because a tree without files never sets it. After that each QuvCopyFile
// call writes it, so it ends with the result of the last file tried.
CQuvError QuvCopyDirectory(const CString& source, const CString& target, bool overwrite, DWORD* outcome) {
  if (outcome) *outcome = 0;
  CString from = QuvNormalizePath(source, false, true);
  CString to = QuvNormalizePath(target, false, true);
  if (from.empty()) return CQuvError();
  // A target inside the source would be copied into itself without end.
  std::string fromPosix, toPosix;
  if (fs::canonicalPosix(from, fromPosix) == fs::kOk && fs::canonicalPosix(to, toPosix) == fs::kOk) {
    // A bare prefix match is not enough; the next character must be a slash. For source /a/b, the
    // target /a/b/c is inside, while /a/bc is not, having a c at position 4. The root is named
    // separately because its own slash already is the separator.
    bool inside = toPosix == fromPosix || fromPosix == "/" ||
                  (toPosix.size() > fromPosix.size() && toPosix.compare(0, fromPosix.size(), fromPosix) == 0 &&
                   toPosix[fromPosix.size()] == '/');
    // A source that does not exist is let through, so that CopyTree can treat it as nothing to
    // copy.
    if (inside && QuvDoesDirectoryExist(from, true))
      return CQuvError(QUV_FAILURE, (CopyText(source, target) + " " +
                                     QuvLoadUtilString(kTargetDirectoryLiesInsideSourceDirectory) + ".")
                                        .c_str());
  }
  return CopyTree(from, to, overwrite, outcome);
}

// One attempt only: unlike QuvCopyFile it neither creates a missing target folder nor deals with
// an existing target, but reports what moveFile returned.
CQuvError QuvMoveFile(const CString& oldPath, const CString& newPath) {
  fs::Error e = fs::moveFile(oldPath, newPath);
  if (e == fs::kOk) return CQuvError();
  return quv::SystemFailure(e, QuvLoadUtilString(kFailedToMove) + " " + Quoted(oldPath) + " " + QuvLoadUtilString(kTo) +
                                   " " + Quoted(newPath) + ".");
}

// Makes sure the file exists, creating its folder if needed. The existing file is tried first and
// CreateNew follows only when there is none.
CQuvError QuvTouchFile(const CString& path) {
  CString drive, directory, name, extension;
  QuvSplitPath(path, drive, directory, name, extension);
  CString folder = QuvMakePath(drive, directory, "", "");
  if (!folder.empty()) {
    if (CQuvError e = QuvCreateDirectory(folder); e.IsError()) return e;
  }
  fs::File file;
  fs::Error e = file.open(path, fs::Access::Write, fs::Disposition::OpenExisting);
  if (e == ERROR_FILE_NOT_FOUND) e = file.open(path, fs::Access::Write, fs::Disposition::CreateNew);
  if (e == fs::kOk) return CQuvError();
  return quv::SystemFailure(e, QuvLoadUtilString(kFailedToOpen) + " " + Quoted(path) + ".");
}

// The last argument of copyFile makes it refuse an existing target, hence the negated overwrite.
CQuvError QuvMakeFileBackup(const CString& path, const CString& suffix, bool overwrite) {
  CString backup = path + suffix;
  fs::Error e = fs::copyFile(path, backup, !overwrite);
  // Nothing to back up yet, or an older copy that is to be kept: nothing to report.
  if (e == fs::kOk || e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND || (e == ERROR_FILE_EXISTS && !overwrite))
    return CQuvError();
  return quv::SystemFailure(e, CopyText(path, backup));
}

// directory is cleared first, so it is empty after a failure and never keeps an old value.
CQuvError QuvGetTemporaryDirectory(CString& directory) {
  directory.clear();
  std::string win;
  if (fs::Error e = fs::tempPath(win); e != fs::kOk)
    return quv::PlainFailure(e, QuvLoadUtilString(kFailedGetTemporaryDirectoryFromOperating));
  directory = QuvNormalizePath(win, false, true);
  return CQuvError();
}

CQuvError QuvCreateTemporaryFile(const CString& directory, const CString& prefix, UINT unique, CString& path) {
  path.clear();
  std::string name;
  if (fs::Error e = fs::tempFileName(directory, prefix, unique, name); e != fs::kOk)
    return quv::PlainFailure(e, QuvLoadUtilString(kFailedToCreateTemporaryFile) + ".");
  path = QuvNormalizePath(name, false, true);
  return CQuvError();
}

// Joins the two steps above; a failure to find the folder is chained behind the text about
// creating the file.
CQuvError QuvCreateTemporaryFile(CString& path) {
  path.clear();
  CString directory;
  if (CQuvError e = QuvGetTemporaryDirectory(directory); e.IsError())
    return QuvChainError(e, QuvLoadUtilString(kFailedToCreateTemporaryFile));
  return QuvCreateTemporaryFile(directory, "", 0, path);
}

// Unlike the tree walks, a missing folder is an error here. Linked folders are listed too, as only
// the directory flag is tested. Names come back bare, or joined to directory as it was passed when
// fullPaths is set.
CQuvError QuvGetListOfDirectories(const CString& directory, bool fullPaths, CStringList& out) {
  out.clear();
  CString search = directory + "\\*";
  std::vector<fs::DirEntry> entries;
  fs::Error e = fs::findFiles(search, entries);
  // An existing folder without entries lists nothing (a Windows search would still show "." and "..").
  if (e == ERROR_FILE_NOT_FOUND) return CQuvError();
  if (e != fs::kOk) return quv::SystemFailure(e, search);
  for (const fs::DirEntry& entry : entries)
    if (entry.directory) out.push_back(fullPaths ? directory + "\\" + entry.name : entry.name);
  return CQuvError();
}
