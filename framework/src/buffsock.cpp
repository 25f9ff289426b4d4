/*
 * Puts a receive and a send buffer between a stream socket and its user, and on top of that splits
 * received data into lines. A read notification runs RecvBuffer, which appends to FRecv; Read,
 * ReadBlock and ReadLine copy from the front, and PullUpRecvBuffer moves the rest down. Write and
 * WriteBlock append to FSend, and Flush sends from its front, keeping whatever the socket did not
 * take. Held bytes thus start at index zero in both buffers, with FRecvCount and FSendCount giving
 * their number.
 */
#include "pw/buffsock.h"

#include <algorithm>
#include <cstring>

namespace pw {

namespace {
constexpr char kBufferSizeLoss[] = "Cannot change buffer size - data will be lost.";
constexpr char kPullUpTooLarge[] = "Cannot pull up buffer - amount to pull up larger than total buffer.";
}  // namespace

TBufferedSocketBase::TBufferedSocketBase(TSockCtrl* AOwner) : TStreamSocket(AOwner) {
  FRecv.assign(1024, 0);
  FSend.assign(1024, 0);
}

TBufferedSocketBase::~TBufferedSocketBase() = default;

void TBufferedSocketBase::Resize(std::vector<char>& Buffer, int Held, int Size, const std::function<void()>& Changed) {
  // A buffer may shrink only down to the bytes it holds: with 300 held, 300 is accepted and 299
  // throws. Zero is refused even for an empty buffer.
  if (Size < Held || Size <= 0) throw EBufferedSocketException(kBufferSizeLoss);
  if (Size == static_cast<int>(Buffer.size())) return;
  std::vector<char> fresh(static_cast<std::size_t>(Size), 0);
  std::memcpy(fresh.data(), Buffer.data(), static_cast<std::size_t>(Held));
  Buffer.swap(fresh);
  Changed();
}

void TBufferedSocketBase::SetRecvBufferSize(int Size) {
  Resize(FRecv, FRecvCount, Size, [this] { DoRecvBufferChange(); });
}

void TBufferedSocketBase::SetSendBufferSize(int Size) {
  Resize(FSend, FSendCount, Size, [this] { DoSendBufferChange(); });
}

void TBufferedSocketBase::DoRead() {
  RecvBuffer();
  TSocketBase::DoRead();
}

void TBufferedSocketBase::DoWrite() {
  Flush();
  TSocketBase::DoWrite();
}

int TBufferedSocketBase::Send(const void*, int) {
  // Direct calls would bypass the buffers and mix up the byte order, so they are refused; Flush
  // and RecvBuffer name TStreamSocket explicitly to reach the real calls.
  throw EBufferedSocketException("Recv or Send cannot be called on a buffered socket.");
}
int TBufferedSocketBase::Recv(void*, int) {
  throw EBufferedSocketException("Recv or Send cannot be called on a buffered socket.");
}

void TBufferedSocketBase::DoRecvBufferEmpty() {
  if (OnRecvBufferEmpty) OnRecvBufferEmpty(this);
}
void TBufferedSocketBase::DoRecvBufferFull() {
  if (OnRecvBufferFull) OnRecvBufferFull(this);
  // The handler has one chance to make room by reading. If the buffer is still full afterwards, or
  // no handler is set, this throws.
  if (RecvBufferFree() == 0) throw EBufferedSocketException("Read buffer full, user did not flush");
}
void TBufferedSocketBase::DoSendBufferEmpty() {
  if (OnSendBufferEmpty) OnSendBufferEmpty(this);
}
void TBufferedSocketBase::DoSendBufferFull() {
  if (OnSendBufferFull) OnSendBufferFull(this);
}
void TBufferedSocketBase::DoSendBufferChange() {
  if (OnSendBufferChange) OnSendBufferChange(this);
}
void TBufferedSocketBase::DoRecvBufferChange() {
  if (OnRecvBufferChange) OnRecvBufferChange(this);
}

int TBufferedSocketBase::Read(void* Buffer, int Length) {
  int n = std::min(Length, FRecvCount);
  if (n <= 0) return 0;
  std::memcpy(Buffer, FRecv.data(), static_cast<std::size_t>(n));
  PullUpRecvBuffer(n);
  return n;
}

bool TBufferedSocketBase::ReadBlock(void* Buffer, int Size) {
  if (Size == 0) throw EBufferedSocketException("Cannot read block/record - size is zero.");
  // All or nothing: with too few bytes held, nothing is copied or removed, and the caller can ask
  // again after more has arrived.
  if (Size < 0 || FRecvCount < Size) return false;
  std::memcpy(Buffer, FRecv.data(), static_cast<std::size_t>(Size));
  PullUpRecvBuffer(Size);
  return true;
}

bool TBufferedSocketBase::ReadRecord(void* Buffer) { return ReadBlock(Buffer, BlockSize); }

int TBufferedSocketBase::Write(const void* Buffer, int Length) {
  if (Length > SendBufferSize()) throw EBufferedSocketException("Write buffer full, user did not flush");
  // A length that could fit an empty buffer is cut to the room left. With 1000 of 1024 bytes used,
  // writing 100 stores 24 and returns 24; the caller has to offer the other 76 again.
  int n = std::min(Length, SendBufferFree());
  if (n <= 0) return 0;
  std::memcpy(FSend.data() + FSendCount, Buffer, static_cast<std::size_t>(n));
  FSendCount += n;
  DoSendBufferChange();
  if (FSendCount == SendBufferSize()) DoSendBufferFull();
  return n;
}

bool TBufferedSocketBase::WriteBlock(const void* Buffer, int Length) {
  // Unlike Write, this never stores a part: a block beyond the free room throws before a byte is
  // copied.
  if (Length > SendBufferFree()) throw EBufferedSocketException("Block size is larger than buffer size.");
  if (Length <= 0) return true;
  std::memcpy(FSend.data() + FSendCount, Buffer, static_cast<std::size_t>(Length));
  FSendCount += Length;
  DoSendBufferChange();
  if (FSendCount == SendBufferSize()) DoSendBufferFull();
  return true;
}

bool TBufferedSocketBase::WriteRecord(const void* Buffer) { return WriteBlock(Buffer, BlockSize); }

void TBufferedSocketBase::Flush() {
  if (FSendCount == 0) return;
  int sent = TStreamSocket::Send(FSend.data(), FSendCount);
  // Only the bytes the socket accepted are removed. The rest stays in front for the next Flush,
  // which DoWrite makes on a write notification; a result below 1 leaves the buffer as it was.
  if (sent >= 1) PullUpSendBuffer(sent);
}

void TBufferedSocketBase::RecvBuffer() {
  int free = RecvBufferFree();
  FLastRecvFilled = false;
  int n = free > 0 ? TStreamSocket::Recv(FRecv.data() + FRecvCount, free) : 0;
  if (n < 1) return;
  // Compared with the room asked for, not the buffer size: a full answer means more may be
  // waiting, which TLineSocketBase::RecvBuffer uses to decide on another round.
  FLastRecvFilled = n == free;
  FRecvCount += n;
  DoRecvBufferChange();
  if (FRecvCount == RecvBufferSize()) DoRecvBufferFull();
}

// Removing more than is held would leave the counts wrong: refused like a count beyond the buffer.
void TBufferedSocketBase::PullUpRecvBuffer(int Count) {
  if (Count > RecvBufferSize() || Count > FRecvCount || Count < 0) throw EBufferedSocketException(kPullUpTooLarge);
  std::memmove(FRecv.data(), FRecv.data() + Count, static_cast<std::size_t>(FRecvCount - Count));
  FRecvCount -= Count;
  // Removal shifts the offsets of the remaining bytes, so this count tells LineLength that its
  // remembered search position no longer holds.
  ++FRecvPullUps;
  DoRecvBufferChange();
  if (FRecvCount == 0) DoRecvBufferEmpty();
}

void TBufferedSocketBase::PullUpSendBuffer(int Count) {
  if (Count > SendBufferSize() || Count > FSendCount || Count < 0) throw EBufferedSocketException(kPullUpTooLarge);
  std::memmove(FSend.data(), FSend.data() + Count, static_cast<std::size_t>(FSendCount - Count));
  FSendCount -= Count;
  DoSendBufferChange();
  if (FSendCount == 0) DoSendBufferEmpty();
}

// ---- TLineSocketBase -----------------------------------------------------------------------------

TLineSocketBase::TLineSocketBase(TSockCtrl* AOwner) : TBufferedSocketBase(AOwner) {}

std::string TLineSocketBase::GetLineEnd() const {
  if (!(LineFlags & lfAppendLineEnd)) return "";
  switch (LineEnd) {
    case leCr: return "\r";
    case leLf: return "\n";
    default: return "\r\n";
  }
}

// Returns the line's length counted from the start of the buffer, terminator included, wherever
// the search began. For "ab\r\ncd" with leCrLf that is 4.
int TLineSocketBase::FindLineEnd(int Start) const {
  const char* data = RecvData();
  int count = RecvCount();
  if (Start < 0 || Start >= count) return kNoLine;
  const char look = LineEnd == leLf ? '\n' : '\r';
  for (const char* at = data + Start;;) {
    at = static_cast<const char*>(std::memchr(at, look, static_cast<std::size_t>(data + count - at)));
    if (!at) return kNoLine;
    int i = static_cast<int>(at - data);
    if (LineEnd != leCrLf) return i + 1;
    if (i + 1 == count) return i + 1;  // a CR that is the last byte held ends the line at once
    if (data[i + 1] == '\n') return i + 2;
    // A CR followed by another byte is part of the text, so the search resumes behind it. This
    // cannot run past the data, since a CR in last place has returned above.
    ++at;
  }
}

// Bytes looked at before hold no line end; nor does the last of them end one with a byte that
// comes later (a CR there would have ended a line at once), so the search goes on behind them.
int TLineSocketBase::LineLength() const {
  int from = 0;
  // If 10 bytes were searched in vain and 5 more arrive, the search resumes at 10. A pull-up or
  // another LineEnd makes it start over.
  if (FScannedPullUps == RecvPullUps() && FScannedLineEnd == LineEnd && FScanned <= RecvCount()) from = FScanned;
  int end = from < RecvCount() ? FindLineEnd(from) : kNoLine;
  // A hit resets the position to zero, so asking again without reading finds the same line.
  FScanned = end == kNoLine ? RecvCount() : 0;
  FScannedPullUps = RecvPullUps();
  FScannedLineEnd = LineEnd;
  return end;
}

bool TLineSocketBase::ReadLine(std::string& Text) {
  int n = LineLength();
  if (n == kNoLine) return false;
  int length = n;
  if (!(LineFlags & lfKeepLineEnd)) {
    const char* data = RecvData();
    // With leCrLf a line may end in CR LF or in a lone CR that was the last byte held: "ab\r\n"
    // loses two bytes, "ab\r" loses one.
    length -= LineEnd == leCrLf && n >= 2 && data[n - 1] == '\n' && data[n - 2] == '\r' ? 2 : 1;
  }
  // One copy per line, straight from the buffer into storage the caller may reuse.
  Text.assign(RecvData(), static_cast<std::size_t>(length));
  PullUpRecvBuffer(n);
  return true;
}

bool TLineSocketBase::ProcessLine() {
  std::string line;
  // ReadLine has removed the line before DoLine runs, so each true result uses up at least one
  // byte and the loops calling this come to an end.
  if ((LineFlags & lfDeliverLines) && ReadLine(line)) {
    DoLine(line, true);
    return true;
  }
  return false;
}

void TLineSocketBase::DoLine(const std::string& Line, bool Complete) {
  if (OnLine) OnLine(this, Line, Complete);
}

void TLineSocketBase::DoRecvBufferFull() {
  while (ProcessLine()) {
  }
  if (RecvBufferFree() == 0) TBufferedSocketBase::DoRecvBufferFull();
}

void TLineSocketBase::RecvBuffer() {
  do {
    // Without free room the base class would receive nothing, so lines are delivered first, or the
    // full-buffer handler is asked to make room.
    if (RecvBufferFree() == 0) DoRecvBufferFull();
    TBufferedSocketBase::RecvBuffer();
    while (ProcessLine()) {
    }
    // A stream receive that left room took everything there was: asking how much is waiting
    // would cost a system call per read for nothing (what arrives later brings its own
    // notification).
  } while ((LineFlags & lfDeliverLines) && LastRecvFilledBuffer() && Connected() && BytesAvailable() > 0);
}

bool TLineSocketBase::WriteLine(std::string_view Text) {
  std::string end = GetLineEnd();
  // Text and line end are checked together, so a lack of room gives false instead of a line stored
  // without its end.
  if (SendBufferFree() < static_cast<int>(Text.size() + end.size())) return false;
  bool ok = WriteBlock(Text.data(), static_cast<int>(Text.size()));
  if (ok) {
    ok = WriteBlock(end.data(), static_cast<int>(end.size()));
    if (LineFlags & lfFlushOnWrite) Flush();
  }
  return ok;
}

}  // namespace pw
