// Error numbers of the file layer. Callers above the platform speak Windows error numbers, so the
// layer reports failures with the Windows values and translates errno at its edge.
#pragma once

#include <cstdint>

namespace plat::fs {

using Error = std::uint32_t;

inline constexpr Error kOk = 0;
inline constexpr Error kFileNotFound = 2;
inline constexpr Error kPathNotFound = 3;
inline constexpr Error kTooManyOpenFiles = 4;
inline constexpr Error kAccessDenied = 5;
inline constexpr Error kInvalidHandle = 6;
inline constexpr Error kNotEnoughMemory = 8;
inline constexpr Error kInvalidDrive = 15;
inline constexpr Error kNotSameDevice = 17;
inline constexpr Error kNoMoreFiles = 18;
inline constexpr Error kWriteProtect = 19;
inline constexpr Error kGenFailure = 31;
inline constexpr Error kSharingViolation = 32;
inline constexpr Error kLockViolation = 33;
inline constexpr Error kHandleEof = 38;
inline constexpr Error kNotSupported = 50;
inline constexpr Error kBadNetPath = 53;
inline constexpr Error kFileExists = 80;
inline constexpr Error kInvalidParameter = 87;
inline constexpr Error kDiskFull = 112;
inline constexpr Error kInvalidName = 123;
inline constexpr Error kNegativeSeek = 131;
inline constexpr Error kDirNotEmpty = 145;
inline constexpr Error kAlreadyExists = 183;
inline constexpr Error kFilenameTooLong = 206;
inline constexpr Error kDirectory = 267;
inline constexpr Error kFileInvalid = 1006;
inline constexpr Error kIoDevice = 1117;
inline constexpr Error kMappedAlignment = 1132;
inline constexpr Error kUserMappedFile = 1224;
inline constexpr Error kCantResolveFilename = 1921;

// The Windows number for an errno value. `directoryCall` picks the "exists" flavour Windows uses:
// kAlreadyExists for directory creation and moves, kFileExists for files.
Error fromErrno(int err, bool directoryCall = false);

}  // namespace plat::fs
