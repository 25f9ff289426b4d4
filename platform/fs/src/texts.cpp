// Texts of the error numbers the file layer adds to those of the core layer.
#include "plat/error.h"
#include "plat/fs/error.h"

namespace plat::fs {
namespace {

// Hands the text of each error code in the table to plat::registerErrorText. The constructor of a
// namespace-scope constant does the work during static initialization, so no call from elsewhere
// is needed. The order of such initialization between source files is not fixed, so code that runs
// in it elsewhere cannot count on these texts yet.
const struct Registrar {
  Registrar() {
    // Static storage and string literals last for the whole run, so the pointers handed over stay
    // valid however long they are kept. A new code needs only a row here, as the loop takes its
    // bounds from the array.
    static const struct {
      Error code;
      const char* text;
    } kTexts[] = {
        {kTooManyOpenFiles, "Too many files are open."},
        {kInvalidDrive, "The drive cannot be found."},
        {kNotSameDevice, "The file cannot be moved to another disk drive."},
        {kNoMoreFiles, "There are no more files."},
        {kWriteProtect, "The medium is write-protected."},
        {kSharingViolation, "The file is in use by another process."},
        {kLockViolation, "A part of the file is locked by another user of the file."},
        {kHandleEof, "The end of the file has been reached."},
        {kNotSupported, "The request is not supported."},
        {kBadNetPath, "The network path cannot be found."},
        {kFileExists, "The file exists."},
        {kInvalidName, "The file name, directory name or volume label syntax is incorrect."},
        {kNegativeSeek, "The file position cannot be moved before the start of the file."},
        {kDirNotEmpty, "The directory is not empty."},
        {kAlreadyExists, "A file of that name already exists."},
        {kFilenameTooLong, "The file name or extension is too long."},
        {kDirectory, "The directory name is invalid."},
        {kFileInvalid, "The file is empty or no longer valid."},
        {kIoDevice, "The request failed because of an input/output device error."},
        {kMappedAlignment, "The file offset is not a multiple of the allocation granularity."},
        {kUserMappedFile, "The file cannot be cut short while it is mapped into memory."},
        {kCantResolveFilename, "The name of the file cannot be resolved by the system."},
    };
    for (const auto& t : kTexts) plat::registerErrorText(t.code, t.text);
  }
} kRegistrar;

}  // namespace
}  // namespace plat::fs
