/*
 * Translates errno values into the Windows-style codes the library returns, folding several causes
 * into one code where needed. It sees only the number, so a caller that knows a folder was missing
 * must turn kFileNotFound into kPathNotFound itself.
 */
#include "plat/fs/error.h"

#include <cerrno>

namespace plat::fs {

Error fromErrno(int err, bool directoryCall) {
  switch (err) {
    case 0:
      return kOk;
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return kAccessDenied;
    case EEXIST:
      // The same errno has two Windows codes: one for making folders, one for files.
      return directoryCall ? kAlreadyExists : kFileExists;
    case ENOTEMPTY:
      return kDirNotEmpty;
    case ENOSPC:
    case EDQUOT:
      return kDiskFull;
    case ENAMETOOLONG:
      return kFilenameTooLong;
    case EROFS:
      return kWriteProtect;
    case EXDEV:
      return kNotSameDevice;
    case ELOOP:
      return kCantResolveFilename;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case ENOMEM:
      return kNotEnoughMemory;
    case EINVAL:
      return kInvalidParameter;
    case EBADF:
      return kInvalidHandle;
    case EBUSY:
    case ETXTBSY:
      return kSharingViolation;
    case EIO:
      return kIoDevice;
    case ENOTSUP:
      return kNotSupported;
    default:
      return kGenFailure;
  }
}

}  // namespace plat::fs
