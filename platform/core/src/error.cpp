/*
 * Keeps one error number per thread and translates errno values into such numbers. The describing
 * texts sit apart from that, in a single table shared by the whole process and guarded by a
 * reader-writer lock. Setting or reading a number therefore takes no lock and never checks that a
 * text exists for it; only finding or registering a text touches the table.
 */
#include "plat/error.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <shared_mutex>

namespace plat {

namespace {

thread_local std::uint32_t tLastError = 0;

struct TextTable {
  std::shared_mutex mutex;
  std::map<std::uint32_t, std::string> texts{
      {kErrorSuccess, "The operation succeeded."},
      {kErrorFileNotFound, "The file was not found."},
      {kErrorPathNotFound, "The path was not found."},
      {kErrorAccessDenied, "Access was denied."},
      {kErrorInvalidHandle, "The handle is not valid."},
      {kErrorNotEnoughMemory, "There is not enough memory to complete the operation."},
      {kErrorGenFailure, "The device or resource did not work as expected."},
      {kErrorInvalidParameter, "A parameter is not valid."},
      {kErrorBrokenPipe, "The other end of the pipe has been closed."},
      {kErrorDiskFull, "There is no space left on the disk."},
      {kErrorTooManyPosts, "The semaphore cannot be released beyond its maximum count."},
      {kErrorServiceAlreadyRunning, "The service is already running."},
      {kErrorServiceDoesNotExist, "No service of that name is installed."},
      {kErrorServiceCannotAcceptCtrl, "The service cannot take control requests at this time."},
      {kErrorServiceNotActive, "The service is not running."},
      {kErrorServiceExists, "A service of that name is already installed."},
      {kErrorInvalidWindowHandle, "The window handle is not valid."},
      {kErrorRpcServerUnavailable, "The remote computer cannot be reached."},
  };
};

// Never destroyed: threads may still report errors while the process ends.
TextTable& table() {
  // Initialisation of a local static runs once even when several threads arrive together, and on
  // first use, so a caller running before main finds the table filled.
  static TextTable* t = new TextTable;
  return *t;
}

}  // namespace

std::uint32_t lastError() { return tLastError; }

void setLastError(std::uint32_t code) { tLastError = code; }

std::uint32_t errorFromErrno(int err) {
  switch (err) {
    case 0:
      return kErrorSuccess;
    // POSIX also gives ENOENT when a folder along the path is missing, so that case yields 2
    // rather than 3.
    case ENOENT:
      return kErrorFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return kErrorAccessDenied;
    case EBADF:
      return kErrorInvalidHandle;
    case ENOMEM:
      return kErrorNotEnoughMemory;
    case EINVAL:
    case EFAULT:
      return kErrorInvalidParameter;
    case EPIPE:
      return kErrorBrokenPipe;
    case ENOSPC:
    case EDQUOT:
      return kErrorDiskFull;
    // EIO, for one, ends up here as 31.
    default:
      return kErrorGenFailure;
  }
}

std::uint32_t setLastErrorFromErrno(int err) {
  // With EPIPE, both the thread's number and the answer become 109.
  std::uint32_t code = errorFromErrno(err);
  setLastError(code);
  return code;
}

std::optional<std::string> findErrorText(std::uint32_t code) {
  TextTable& t = table();
  std::shared_lock lock(t.mutex);
  auto it = t.texts.find(code);
  if (it == t.texts.end()) return std::nullopt;
  // The text is copied while the shared lock is still held, because a registration may replace the
  // stored string right afterwards.
  return it->second;
}

void registerErrorText(std::uint32_t code, std::string_view text) {
  TextTable& t = table();
  std::unique_lock lock(t.mutex);
  // The table keeps its own copy, so the caller's buffer may go; the latest registration of a
  // number wins, built-in texts included.
  t.texts[code] = std::string(text);
}

}  // namespace plat
