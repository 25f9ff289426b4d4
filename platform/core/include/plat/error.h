// Last error of the calling thread, with Windows-style error numbers, and the texts that describe
// them. The numbers are the ones the system code compares and reports; the texts are our own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// Error numbers used across the platform layers. Other layers add their own numbers (and texts,
// through registerErrorText) without touching this list.
enum : std::uint32_t {
  kErrorSuccess = 0,
  kErrorFileNotFound = 2,
  kErrorPathNotFound = 3,
  kErrorAccessDenied = 5,
  kErrorInvalidHandle = 6,
  kErrorNotEnoughMemory = 8,
  kErrorGenFailure = 31,
  kErrorBrokenPipe = 109,
  kErrorDiskFull = 112,
  kErrorInvalidParameter = 87,
  kErrorTooManyPosts = 298,
  kErrorServiceAlreadyRunning = 1056,
  kErrorServiceDoesNotExist = 1060,
  kErrorServiceCannotAcceptCtrl = 1061,
  kErrorServiceNotActive = 1062,
  kErrorServiceExists = 1073,
  kErrorInvalidWindowHandle = 1400,
  kErrorRpcServerUnavailable = 1722,
};

// The last error of the calling thread (0 when nothing has failed on it yet).
std::uint32_t lastError();
void setLastError(std::uint32_t code);

// The error number that stands for a POSIX errno value (kErrorGenFailure for one without a match).
std::uint32_t errorFromErrno(int err);
// setLastError(errorFromErrno(err)); returns the number set.
std::uint32_t setLastErrorFromErrno(int err);

// The text of an error number, or nothing when no text is known for it. Texts are full sentences
// ending with a period.
std::optional<std::string> findErrorText(std::uint32_t code);

// Adds or replaces the text of an error number; any thread, any time (layers register their
// numbers when they start).
void registerErrorText(std::uint32_t code, std::string_view text);

}  // namespace plat
