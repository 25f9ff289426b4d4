// The file agent's replies (without transaction ID), beside those every agent gives
// (pw/LineProtocol.h). A text that ends in ": " is followed by the system's text of the error
// (ErrorText of pw/FileAgent.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "pw/LineProtocol.h"

namespace pw::fileagent {

// Success with a text of its own, beside kReplyOk and kReplyOkWith + what the request asked for.
inline constexpr char kReplyFileExists[] = "000 File exists";
// What an open says after kReplyOkWith: the access, and for open and create the sharing.
inline constexpr char kAccessReadOnly[] = "ReadOnly";
inline constexpr char kAccessReadWrite[] = "ReadWrite";
inline constexpr char kSharingShared[] = "/Shared";
inline constexpr char kSharingExclusive[] = "/Exclusive";

inline constexpr char kReplyBufferTooSmall[] = "053 Buffer size not large enough";
inline constexpr char kReplyAliasAlreadyOpen[] = "260 FileAlias already open";
inline constexpr char kReplyAliasNotOpen[] = "261 FileAlias not open";
inline constexpr char kReplyOpenFailed[] = "262 File open failed: ";
inline constexpr char kReplyReadFailed[] = "263 ReadFile() failed: ";
inline constexpr char kReplyWriteFailed[] = "264 WriteFile() failed: ";
inline constexpr char kReplyEndOfFile[] = "265 End of file";
inline constexpr char kReplySeekFailed[] = "266 SetFilePointer() failed: ";
inline constexpr char kReplyLockFailed[] = "267 LockFileEx() failed: ";
inline constexpr char kReplyEndNotLocked[] = "268 Could not lock end of file";
// Followed by a piece of a line that goes on in the next reply.
inline constexpr char kReplyLinePiece[] = "269 ";
// Followed by the count of the bytes written, when it is less than the data.
inline constexpr char kReplyPartlyWritten[] = "270 ";
inline constexpr char kReplyCreateDirFailed[] = "272 CreateDirectory() failed: ";
inline constexpr char kReplyRemoveDirFailed[] = "273 RemoveDirectory() failed: ";
inline constexpr char kReplyDeleteFailed[] = "274 DeleteFile() failed: ";
inline constexpr char kReplyFileDoesNotExist[] = "275 File does not exist";
inline constexpr char kReplyCopyFailed[] = "276 CopyFile() failed: ";
inline constexpr char kReplyMoveFailed[] = "277 MoveFile() failed: ";
// Memory-mapped aliases.
inline constexpr char kReplyInvalidMemMapAlias[] = "278 Invalid memory mapped file alias";
inline constexpr char kReplyFileHandleInUse[] = "279 Handle error: FileHandle";
inline constexpr char kReplyMappingHandleInUse[] = "279 Handle error: FileMappingHandle";
inline constexpr char kReplyCreateMappingFailed[] = "280 CreateFileMapping() failed: ";
inline constexpr char kReplyFileSizeFailed[] = "281 GetFileSize() failed: ";
inline constexpr char kReplyMapViewFailed[] = "282 MapViewOfFile() failed: ";
inline constexpr char kReplyFileTooLarge[] = "283 File size larger than 2GB not supported";
inline constexpr char kReplyReadOnly[] = "284 File is read only";

// What follows kReplyCommandSyntaxError and " > ".
inline constexpr char kNeedAlias[] = "Need FileAlias";
inline constexpr char kNeedAliasAndFileName[] = "Need FileAlias & FileName";
inline constexpr char kNeedFileName[] = "Need FileName";
inline constexpr char kInvalidFileName[] = "Invalid FileName";
inline constexpr char kNeedTwoNames[] = "Need two file names";
inline constexpr char kNeedSecondName[] = "Need second file name";
inline constexpr char kTooManyArguments[] = "Too many arguments";
inline constexpr char kNeedDirectoryName[] = "Need directory name";
inline constexpr char kNeedName[] = "Need file name";
inline constexpr char kInvalidOffset[] = "Invalid offset value";
inline constexpr char kInvalidReadLength[] = "Invalid read length";
inline constexpr char kReadLengthBelowOne[] = "Read length must be >= 1";
inline constexpr char kNeedUUEncoded[] = "Requires UUEncoded data";
inline std::string ReadLengthOver(int Most) { return "Read length must be <= " + std::to_string(Most); }
inline std::string UUEncodedOver(std::size_t Most) {
  return "UUEncoded data must be <= " + std::to_string(Most) + " bytes";
}

// kReplyCommandSyntaxError, " > " and Detail.
inline std::string SyntaxError(std::string_view Detail) {
  return std::string(kReplyCommandSyntaxError) + " > " + std::string(Detail);
}

}  // namespace pw::fileagent
