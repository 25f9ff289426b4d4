/*
 * Serves reads and writes on memory-mapped files, with one TMapViewOfFile for each open alias of a
 * connection. The first view to attach opens the alias's file and mapping, Settings.UserCount
 * counts the views under Settings.Lock, and the last release closes both. Read and Write resolve
 * the offset, let MapViewWindow bring the bytes into view and clip the length, then work relative
 * to the start of the view. FPosition carries the place for "current" from one request to the
 * next.
 */
#include <climits>
#include <cstring>

#include "plat/error.h"
#include "pw/Encode.h"
#include "pw/FileAgent.h"
#include "pw/FileReplies.h"
#include "pw/Strings.h"

namespace pw {

using namespace plat::fs;
using namespace fileagent;

TMemMapAlias::TMemMapAlias(const TMemMapFileAlias& Alias) : Settings(Alias) {
  // Requests look aliases up by LowerCaseWord, so the stored name must have the same form.
  Settings.Name = LowerCaseWord(Alias.Name);
}

TMapViewOfFile::TMapViewOfFile(std::shared_ptr<TMemMapAlias> Alias, std::uint32_t Granularity)
    : FAlias(std::move(Alias)), FGranularity(Granularity) {}

TMapViewOfFile::~TMapViewOfFile() { Release(); }

std::string TMapViewOfFile::Attach(const HomeFolder& Home) {
  TMemMapAlias& a = *FAlias;
  TMemMapFileAlias& s = a.Settings;
  // Held to the end: a second view waits here until the first has finished opening and MappedSize
  // is set.
  std::lock_guard lock(s.Lock);
  if (s.UserCount == 0) {
    // With no users both handles should be closed; one still open is reported, not overwritten.
    if (a.File.isOpen()) return kReplyFileHandleInUse;
    if (a.Mapping.isOpen()) return kReplyMappingHandleInUse;
    // Puts the alias back to its unused state. UserCount is raised only after the last check, so a
    // failed attach leaves it at 0 and the next one starts afresh.
    auto undo = [&] {
      a.Mapping.close();
      (void)a.File.close();
      s.MappedSize = 0;
    };
    Protection protection = s.ReadOnly ? Protection::ReadOnly : Protection::ReadWrite;
    // A negative size from the settings can be no size of a mapping: it is refused as one too big.
    std::uint64_t size = s.FileSize < 0 ? UINT64_MAX : static_cast<std::uint64_t>(s.FileSize);
    Error e = kOk;
    if (s.MemoryFile) {
      e = a.Mapping.createMemory(s.Name, protection, size);
    } else {
      e = a.File.openPath(Home.configuredPath(s.FileName), s.ReadOnly ? Access::Read : Access::ReadWrite,
                          Disposition::OpenAlways, kShareRead | kShareWrite);
      if (e != kOk) {
        undo();
        return kReplyOpenFailed + ErrorText(e);
      }
      e = a.Mapping.create(a.File, protection, size);
    }
    if (e != kOk) {
      undo();
      return kReplyCreateMappingFailed + ErrorText(e);
    }
    std::uint64_t actual = size;
    // A configured size of 0 takes the file's own size, as MapViewWindow needs a real end to clip
    // against.
    if (size == 0) {
      if (e = a.File.size(actual); e != kOk) {
        undo();
        return kReplyFileSizeFailed + ErrorText(e);
      }
    }
    if (actual > static_cast<std::uint64_t>(INT_MAX)) {
      undo();
      return kReplyFileTooLarge;
    }
    s.MappedSize = static_cast<std::int64_t>(actual);
  }
  ++s.UserCount;
  FAttached = true;
  return {};
}

void TMapViewOfFile::Release() {
  // Makes a second call harmless: mmclose releases the view, and the destructor calls this again.
  if (!FAttached) return;
  FAttached = false;
  if (Error e = FView.unmap(); e != kOk) LogError(e, "UnMapViewOfFile1");
  TMemMapAlias& a = *FAlias;
  std::lock_guard lock(a.Settings.Lock);
  if (--a.Settings.UserCount > 0) return;
  // The mapping goes first: it holds the file's memory.
  a.Mapping.close();
  if (Error e = a.File.close(); e != kOk) LogError(e, "CloseHandle2");
  a.Settings.MappedSize = 0;
}

std::string TMapViewOfFile::MapViewWindow(std::int64_t Offset, std::int64_t& Length) {
  const TMemMapFileAlias& s = FAlias->Settings;
  // Fixed while this view is a user of the alias.
  const std::int64_t size = s.MappedSize;
  // Clips to the end of the mapping: with size 1000, offset 900 and length 300, Length becomes
  // 100. Comparing with size - Offset avoids the overflow that Offset + Length could run into with
  // a huge offset.
  if (Offset < size && Length > size - Offset) Length = size - Offset;
  if (FView.isMapped()) {
    auto first = static_cast<std::int64_t>(FView.offset());
    auto end = first + static_cast<std::int64_t>(FView.length());
    // The present view is kept when it holds the whole range, which spares successive small
    // requests a new mapping.
    if (Offset >= first && Offset < end && Length <= end - Offset) return {};
    if (Error e = FView.unmap(); e != kOk) LogError(e, "UnMapViewOfFile2");
  }
  if (Offset >= size) return kReplyEndOfFile;
  Protection access = s.ReadOnly ? Protection::ReadOnly : Protection::ReadWrite;
  Error e = kOk;
  if (s.MapAll) {
    e = FView.map(FAlias->Mapping, access, 0, 0);
  } else {
    // A view must start on a multiple of the granularity. With 65536 and offset 70000 the start is
    // 65536 and the window 131072 bytes, or less at the end of the file. Two units leave room for
    // a range that crosses the first boundary.
    std::int64_t start = Offset / FGranularity * FGranularity;
    std::int64_t length = std::min<std::int64_t>(2 * static_cast<std::int64_t>(FGranularity), size - start);
    e = FView.map(FAlias->Mapping, access, static_cast<std::uint64_t>(start), static_cast<std::size_t>(length));
  }
  if (e != kOk) return kReplyMapViewFailed + ErrorText(e);
  return {};
}

std::string TMapViewOfFile::Read(std::string_view OffsetWord, std::string_view LengthWord, bool Binary) {
  std::int64_t offset = 0;
  bool current = false;
  if (!ParseViewOffset(OffsetWord, offset, current)) return SyntaxError(kInvalidOffset);
  if (current) offset = FPosition;
  std::int64_t length = 0;
  try {
    length = ParseReadLength(LengthWord, Binary ? kMaxBinaryReadLength : kMaxReadLength);
  } catch (const EFileArgument& e) {
    return SyntaxError(e.Message());
  }
  if (std::string failure = MapViewWindow(offset, length); !failure.empty()) return failure;
  std::string_view bytes(
      reinterpret_cast<const char*>(FView.data()) + (offset - static_cast<std::int64_t>(FView.offset())),
      static_cast<std::size_t>(length));
  if (Binary) {
    FPosition = offset + length;
    return BinaryReadReply(bytes);
  }
  std::size_t ctrlZ = 0;
  std::string_view text = ReadText(bytes, ctrlZ);
  // The position stays on a Ctrl-Z: one found 5 bytes into a read at 100 leaves 105, and the next
  // "current" read there answers end of file.
  FPosition = offset + (ctrlZ != std::string_view::npos ? static_cast<std::int64_t>(ctrlZ) : length);
  if (text.empty()) return kReplyEndOfFile;
  return kReplyOkWith + EscapeControlChars(text);
}

std::string TMapViewOfFile::Write(std::string_view OffsetWord, std::string_view Data, bool Binary) {
  // The mapping was made without write access, so the copy below must not be reached.
  if (FAlias->Settings.ReadOnly) return kReplyReadOnly;
  std::int64_t offset = 0;
  bool current = false;
  if (!ParseViewOffset(OffsetWord, offset, current)) return SyntaxError(kInvalidOffset);
  if (current) offset = FPosition;
  std::string bytes;
  if (Binary) {
    int n = UUDecode(Data, bytes, kMaxViewBinaryWrite);
    if (n == kUUInvalid) return SyntaxError(kNeedUUEncoded);
    if (n == kUUTooLong) return SyntaxError(UUEncodedOver(kMaxViewBinaryWrite));
  } else {
    bytes = StripQuotes(Data);
  }
  auto n = static_cast<std::int64_t>(bytes.size());
  // The mapping does not grow: 30 bytes at offset 990 of 1000 leave n at 10, and the reply is "270
  // 10". A write that starts at the end or past it gets the end of file reply.
  if (std::string failure = MapViewWindow(offset, n); !failure.empty()) return failure;
  std::memcpy(FView.data() + (offset - static_cast<std::int64_t>(FView.offset())), bytes.data(),
              static_cast<std::size_t>(n));
  FPosition = offset + n;
  if (n == static_cast<std::int64_t>(bytes.size())) return kReplyOk;
  return kReplyPartlyWritten + std::to_string(n);
}

}  // namespace pw
