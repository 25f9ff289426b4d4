// Files of the build tree that the workbench writes: a one-time ".ori" copy and a fresh ".bak"
// copy of what they replace, and new content that takes the file's place only when it was
// written whole.
#include <memory>

#include "ZarvToolsInternal.h"
#include "plat/fs/atomic.h"
#include "quvutil/QuvFile.h"
#include "quvutil/QuvPath.h"
#include "zarvtools/ZarvTools.h"

using namespace zarv::tools;

namespace {

struct CZarvOutputFile {
  CString path;
  plat::fs::AtomicFile file;
  bool failed = false;
};

CZarvOutputFile* OutputFile(HANDLE file) {
  return file == INVALID_HANDLE_VALUE ? nullptr : static_cast<CZarvOutputFile*>(file);
}

CQuvError SystemFailure(plat::fs::Error e, UINT textId, const CString& path) {
  return QuvChainError(QuvErrorFromWin32Error(e, QUV_SYSTEM_ERROR),
                       ZarvLoadToolString(textId) + " " + ZarvQuoted(path));
}

}  // namespace

CQuvError ZarvOpenFileWithBackup(const CString& path, HANDLE& file) {
  file = INVALID_HANDLE_VALUE;
  CString drive, directory, name, extension;
  QuvSplitPath(QuvNormalizePath(path, false, true), drive, directory, name, extension);
  if (CQuvError error = QuvCreateDirectory(drive + directory); error.IsError()) return error;

  // The first copy keeps the file as it was before the workbench ever wrote it; a failure there
  // loses nothing the ".bak" copy does not hold as well.
  (void)QuvMakeFileBackup(path, ".ori", false);
  // Without the ".bak" copy the version being replaced would be gone.
  if (CQuvError error = QuvMakeFileBackup(path, ".bak", true); error.IsError())
    return QuvChainError(error, ZarvLoadToolString(kFailedToOpen) + " " + ZarvQuoted(path));

  auto output = std::make_unique<CZarvOutputFile>();
  output->path = path;
  if (plat::fs::Error e = output->file.create(path); e != plat::fs::kOk) return SystemFailure(e, kFailedToOpen, path);
  file = output.release();
  return CQuvError();
}

CQuvError ZarvWriteFile(HANDLE file, const void* data, DWORD size) {
  CZarvOutputFile* output = OutputFile(file);
  // After a failed write the file is incomplete: nothing more goes into it.
  if (!output || output->failed) return QuvErrorFromWin32Error(plat::fs::kInvalidHandle, QUV_SYSTEM_ERROR);
  if (plat::fs::Error e = output->file.write(data, size); e != plat::fs::kOk) {
    output->failed = true;
    return QuvErrorFromWin32Error(e, QUV_SYSTEM_ERROR);
  }
  return CQuvError();
}

CQuvError ZarvWriteFile(HANDLE file, const CString& text) {
  return ZarvWriteFile(file, text.data(), static_cast<DWORD>(text.size()));
}

CQuvError ZarvCloseFile(HANDLE file) {
  std::unique_ptr<CZarvOutputFile> output(OutputFile(file));
  if (!output) return QuvErrorFromWin32Error(plat::fs::kInvalidHandle, QUV_SYSTEM_ERROR);
  if (output->failed) return CQuvError();  // the old file stays; the temporary one goes
  if (plat::fs::Error e = output->file.commit(); e != plat::fs::kOk) return SystemFailure(e, kFailedToWriteTo, output->path);
  return CQuvError();
}
