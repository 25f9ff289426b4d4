#include <limits>

#include "plat/error.h"
#include "pw/Encode.h"
#include "pw/FileAgent.h"
#include "pw/FileReplies.h"
#include "pw/NTSrvc.h"
#include "pw/Strings.h"

namespace pw {

using namespace plat::fs;
using namespace fileagent;

namespace {

constexpr char kCtrlZ = 26;
// How often a lock from the end is taken again when the end has moved below it meanwhile.
constexpr int kEndLockAttempts = 5;
// The largest offset a lock can reach: a range from the end up to it holds everything that may
// still be appended.
constexpr std::uint64_t kLockLimit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
// readln reads in blocks of this size, up to kReadLnRange.
constexpr std::size_t kReadLnBlock = 4096;

SeekOrigin OriginOf(TOffsetOrigin Origin) {
  switch (Origin) {
    case TOffsetOrigin::Current:
      return SeekOrigin::Current;
    case TOffsetOrigin::End:
      return SeekOrigin::End;
    default:
      return SeekOrigin::Begin;
  }
}

}  // namespace

std::string ErrorText(Error Code) {
  plat::setLastError(Code);
  return LastErrorText();
}

void LogError(Error Code, std::string_view Where) {
  plat::setLastError(Code);
  LogLastError(Where);
}

std::string_view ReadText(std::string_view Bytes, std::size_t& CtrlZ) {
  std::string_view text = Bytes.substr(0, Bytes.find('\0'));
  CtrlZ = text.find(kCtrlZ);
  return text.substr(0, CtrlZ);
}

std::string BinaryReadReply(std::string_view Bytes) {
  std::string reply;
  reply.reserve(32 + (Bytes.size() + 2) / 3 * 4);
  reply = kReplyOkWith;
  UUEncodeTo(reply, Bytes.data(), Bytes.size());
  return reply;
}

TFileAlias::TFileAlias(std::string Name, std::string FileName, bool ReadOnly, bool Shared)
    : FName(std::move(Name)), FFileName(std::move(FileName)), FReadOnly(ReadOnly), FShared(Shared) {}

TFileAlias::~TFileAlias() { Close(); }

Error TFileAlias::Open(const HomeFolder& Home, bool Create) {
  Access access = FReadOnly ? Access::Read : Access::ReadWrite;
  Disposition disposition = FReadOnly ? Disposition::OpenExisting
                            : Create  ? Disposition::CreateAlways
                                      : Disposition::OpenAlways;
  return FFile.open(Home, FFileName, access, disposition, FShared ? kShareRead | kShareWrite : kShareNone);
}

void TFileAlias::Close() {
  if (FClosed) return;
  FClosed = true;
  ClearRest();
  if (Error e = FFile.close(); e != kOk) LogError(e, "FileAlias.Destroy");
}

void TFileAlias::ClearRest() {
  FRest.clear();
  FRestContinues = false;
}

std::string TFileAlias::LockRange(const TFileOffset& Offset, std::uint64_t Length, std::uint64_t& Position) {
  SeekOrigin origin = OriginOf(Offset.Origin);
  for (int attempt = 0; attempt < kEndLockAttempts; ++attempt) {
    if (Error e = FFile.seek(Offset.Offset, origin, &Position); e != kOk)
      return kReplySeekFailed + ErrorText(e);
    if (!FShared) return {};
    // From the end, everything from there on: while it is held no other connection can append,
    // so the end cannot move away from under the transfer.
    std::uint64_t length = Offset.Origin == TOffsetOrigin::End ? kLockLimit - std::min(Position, kLockLimit) : Length;
    if (Error e = FFile.lock(Position, length); e != kOk) return kReplyLockFailed + ErrorText(e);
    FLocked = true;
    FLockStart = Position;
    FLockLength = length;
    if (Offset.Origin != TOffsetOrigin::End) return {};
    // The end may have moved while the lock was awaited: at or past the locked start it still
    // lies inside the locked range.
    std::uint64_t now = 0;
    if (Error e = FFile.seek(Offset.Offset, origin, &now); e != kOk) {
      Unlock(true);
      return kReplySeekFailed + ErrorText(e);
    }
    if (now >= FLockStart) {
      Position = now;
      return {};
    }
    Unlock(true);
  }
  return kReplyEndNotLocked;
}

void TFileAlias::Unlock(bool Quiet) {
  if (!FLocked) return;
  FLocked = false;
  Error e = FFile.unlock(FLockStart, FLockLength);
  if (e != kOk && !Quiet) LogError(e, "FileWorkerThread.Unlock");
}

std::string TFileAlias::Read(const TFileOffset& Offset, int Length, bool Binary) {
  std::uint64_t start = 0;
  if (std::string failure = LockRange(Offset, static_cast<std::uint64_t>(Length), start); !failure.empty())
    return failure;
  std::string bytes(static_cast<std::size_t>(Length), '\0');
  std::size_t got = 0;
  Error e = FFile.read(bytes.data(), bytes.size(), got);
  Unlock();
  if (e != kOk) return kReplyReadFailed + ErrorText(e);
  if (got == 0) return kReplyEndOfFile;
  bytes.resize(got);
  if (Binary) return BinaryReadReply(bytes);
  std::size_t ctrlZ = 0;
  std::string_view text = ReadText(bytes, ctrlZ);
  // The Ctrl-Z ends the text: the next read from the position starts on it again.
  if (ctrlZ != std::string_view::npos) (void)FFile.seek(static_cast<std::int64_t>(start + ctrlZ), SeekOrigin::Begin);
  if (text.empty()) return kReplyEndOfFile;
  return kReplyOkWith + EscapeControlChars(text);
}

std::string TFileAlias::AnswerLine(std::string Text, bool Continues) {
  ClearRest();
  if (Text.size() > kReadLnPiece) {
    FRest = Text.substr(kReadLnPiece);
    FRestContinues = Continues;
    Text.resize(kReadLnPiece);
    return kReplyLinePiece + Text;
  }
  return (Continues ? kReplyLinePiece : kReplyOkWith) + Text;
}

std::string TFileAlias::ReadLn() {
  if (!FRest.empty()) return AnswerLine(std::move(FRest), FRestContinues);
  std::uint64_t start = 0;
  if (std::string failure = LockRange({0, TOffsetOrigin::Current}, kReadLnRange, start); !failure.empty())
    return failure;
  enum class End { None, LineEnd, CtrlZ, FileEnd } end = End::None;
  std::string bytes;
  std::size_t scanned = 0;
  while (end == End::None && bytes.size() < kReadLnRange) {
    std::size_t have = bytes.size();
    std::size_t want = std::min<std::size_t>(kReadLnBlock, kReadLnRange - have);
    bytes.resize(have + want);
    std::size_t got = 0;
    if (Error e = FFile.read(bytes.data() + have, want, got); e != kOk) {
      (void)FFile.seek(static_cast<std::int64_t>(start), SeekOrigin::Begin);
      Unlock();
      return kReplyReadFailed + ErrorText(e);
    }
    bytes.resize(have + got);
    for (; scanned < bytes.size() && end == End::None; ++scanned) {
      if (bytes[scanned] == kCtrlZ) {
        end = End::CtrlZ;
      } else if (bytes[scanned] == '\n' && scanned > 0 && bytes[scanned - 1] == '\r') {
        end = End::LineEnd;
      }
    }
    if (end == End::None && got < want) end = End::FileEnd;
  }
  // What the line takes of the file, and its text.
  std::size_t taken = bytes.size();
  std::size_t length = bytes.size();
  switch (end) {
    case End::LineEnd:
      taken = scanned;
      length = scanned - 2;
      break;
    case End::CtrlZ:
      taken = length = scanned - 1;  // the position stays on the Ctrl-Z
      break;
    case End::FileEnd:
      break;
    case End::None:
      // The range is full and the line goes on. A CR at its very end may begin the line end: it
      // is left for the next readln.
      if (bytes.back() == '\r') taken = length = bytes.size() - 1;
      break;
  }
  Error e = FFile.seek(static_cast<std::int64_t>(start + taken), SeekOrigin::Begin);
  Unlock();
  if (e != kOk) return kReplySeekFailed + ErrorText(e);
  if (taken == 0 && (end == End::FileEnd || end == End::CtrlZ)) return kReplyEndOfFile;
  bytes.resize(length);
  return AnswerLine(EscapeControlChars(bytes), end == End::None);
}

std::string TFileAlias::Write(const TFileOffset& Offset, std::string_view Bytes) {
  std::uint64_t start = 0;
  if (std::string failure = LockRange(Offset, Bytes.size(), start); !failure.empty()) return failure;
  std::size_t written = 0;
  Error e = FFile.write(Bytes.data(), Bytes.size(), written);
  Unlock();
  if (e != kOk) return kReplyWriteFailed + ErrorText(e);
  if (written < Bytes.size()) return kReplyPartlyWritten + std::to_string(written);
  return kReplyOk;
}

}  // namespace pw
