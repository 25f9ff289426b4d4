#include "pw/ComThread.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unordered_set>

#include "plat/msg.h"
#include "plat/sync.h"
#include "plat/text.h"
#include "pw/Thread.h"
#include "pw/KvAgentOpen.h"
#include "pw/LineProtocol.h"
#include "pw/NTSrvc.h"
#include "pw/Strings.h"

namespace pw {

namespace {

constexpr char kReplyBadTransactionId[] = "100 Bad transaction ID";
constexpr char kReplyInvalidAlias[] = "101 Invalid agent alias";
constexpr char kReplyCannotOpen[] = "102 Unable to open requested agent";
constexpr char kReplyAlreadyOpen[] = "103 Requested agent is already open";
constexpr char kReplyNotOpen[] = "104 Requested agent is not open";
constexpr char kReplySendError[] = "105 Error sending command to agent";
constexpr char kReplyServerStopping[] = "109 Pelliwen CommunicationsServer is shutting down";
constexpr char kReplyCannotRestore[] = "111 Unable to restore agents";
constexpr char kReplyTooLong[] = "115 Pelliwen command is too long";
constexpr char kReplyOk[] = "000";

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

bool IsBlankLine(std::string_view Line) { return std::all_of(Line.begin(), Line.end(), IsBlank); }

// Whether S begins with the command word Word, in any case.
bool StartsWithWord(std::string_view S, std::string_view Word) { return plat::startsWithIgnoreCase(S, Word); }

std::string_view TrimView(std::string_view S) {
  std::size_t lo = 0, hi = S.size();
  while (lo < hi && IsBlank(S[lo])) ++lo;
  while (hi > lo && IsBlank(S[hi - 1])) --hi;
  return S.substr(lo, hi - lo);
}

// SplitFirst with one delimiter character, on views: every request passes through it twice, and
// the copies SplitFirst makes would cost more than the rest of the relay's own work on a line.
void SplitFirstView(std::string_view& S, char Delim, std::string_view& Head) {
  std::string_view t = TrimView(S);
  std::size_t p = t.find(Delim);
  if (p == std::string_view::npos) {
    Head = t;
    S = {};
    return;
  }
  Head = TrimView(t.substr(0, p));
  S = TrimView(t.substr(p + 1));
}

std::size_t SkipBlanks(std::string_view S, std::size_t Pos) {
  while (Pos < S.size() && IsBlank(S[Pos])) ++Pos;
  return Pos;
}

// A relayed command ("alias.command words") as the console shows it: the alias stands where an
// agent's request has its transaction ID, so the agents' own mask applies.
std::string MaskRelayed(std::string_view Text) { return DebugRequestText(Text); }

int PositiveEnv(const char* Name, int Default) {
  const char* value = std::getenv(Name);
  if (!value) return Default;
  try {
    int n = StrToInt(value);
    return n > 0 ? n : Default;
  } catch (const EConvertError&) {
    return Default;
  }
}

}  // namespace

// ---- pieces without state ----------------------------------------------------------------------

std::string NextConnectionId(int& Last, const std::function<bool(int)>& Taken) {
  int id = Last;
  for (int tries = 0; tries < 9000; ++tries) {
    id = id >= 9999 || id < 1000 ? 1000 : id + 1;
    if (!Taken(id)) {
      Last = id;
      return std::to_string(id);
    }
  }
  return {};
}

bool ValidTransactionId(std::string_view Id) {
  return Id.size() == 2 && Id[0] >= '0' && Id[0] <= '9' && Id[1] >= '0' && Id[1] <= '9' && Id != "00";
}

std::string ComDebugRequestText(std::string_view Line, std::string_view Pending) {
  std::size_t dot = Line.find('.');
  if (dot == std::string_view::npos) return std::string(Line);
  std::size_t start = SkipBlanks(Line, dot + 1);
  std::string_view command = Line.substr(start);
  if (StartsWithWord(command, "CMDAPPEND")) {
    std::string shown(Line.substr(0, start + 9));
    return IsBlankLine(command.substr(9)) ? shown : shown + " ...";
  }
  if (plat::equalsIgnoreCase(Trim(command), "CMDSUBMIT")) {
    std::string shown(Line);
    return Pending.empty() ? shown : shown + " " + MaskRelayed(Pending);
  }
  return std::string(Line.substr(0, start)) + MaskRelayed(command);
}

std::string FormatComTime(std::chrono::system_clock::time_point Time) {
  std::time_t t = std::chrono::system_clock::to_time_t(Time);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char text[80];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

std::string PeerAddressText(const plat::net::SockAddr& Address) {
  char text[64];
  switch (Address.family) {
    case plat::net::kAfInet: {
      plat::net::SockAddrIn in;
      std::memcpy(&in, &Address, sizeof in);
      unsigned char b[4];
      std::memcpy(b, &in.address, 4);  // network order: the first byte is the first number
      std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
      return text;
    }
    case plat::net::kAfIpx: {
      plat::net::SockAddrIpx ipx;
      std::memcpy(&ipx, &Address, sizeof ipx);
      std::string r;
      for (std::uint8_t b : ipx.network) r += (std::snprintf(text, sizeof text, "%02X", b), text);
      r += ".";
      for (std::uint8_t b : ipx.node) r += (std::snprintf(text, sizeof text, "%02X", b), text);
      return r;
    }
    case plat::net::kAfNetbios: {
      plat::net::SockAddrNb nb;
      std::memcpy(&nb, &Address, sizeof nb);
      return Trim(std::string_view(nb.name, sizeof nb.name));
    }
    default:
      return "family " + std::to_string(Address.family);
  }
}

TComTimings DefaultComTimings() {
  TComTimings t;
  t.PurgeIntervalMs = PositiveEnv("PW_COM_TEST_PURGE_MS", t.PurgeIntervalMs);
  t.MinuteMs = PositiveEnv("PW_COM_TEST_MINUTE_MS", t.MinuteMs);
  return t;
}

// ---- the agent lists -----------------------------------------------------------------------------

TOpenAgents::~TOpenAgents() { Clear(); }

TAgentSocket* TOpenAgents::Find(const std::string& Alias) const {
  for (const auto& a : FItems)
    if (a->Alias() == Alias) return a.get();
  return nullptr;
}

std::size_t TOpenAgents::ResultBytes() const {
  std::size_t bytes = 0;
  for (const auto& a : FItems) bytes += a->ResultBytes();
  return bytes;
}

void TOpenAgents::Add(std::shared_ptr<TAgentSocket> Agent) {
  Agent->FOwner = &FOwner;
  FItems.push_back(std::move(Agent));
}

void TOpenAgents::Remove(const TAgentSocket& Agent) {
  auto it = std::find_if(FItems.begin(), FItems.end(), [&](const auto& a) { return a.get() == &Agent; });
  if (it == FItems.end()) return;
  std::shared_ptr<TAgentSocket> agent = std::move(*it);
  FItems.erase(it);
  agent->Detach();
}

void TOpenAgents::MoveTo(TOpenAgents& Other) {
  for (auto& a : FItems) {
    a->FOwner = &Other.FOwner;
    Other.FItems.push_back(std::move(a));
  }
  FItems.clear();
}

void TOpenAgents::Clear() {
  try {
    while (!FItems.empty()) Remove(*FItems.front());
  } catch (...) {
    LogCurrentException("OpenAgents.Destroy");
    // The rest go without their goodbye, but none of them may refer to this list any more.
    for (auto& a : FItems) a->FOwner = nullptr;
    FItems.clear();
  }
}

// ---- agent connections ---------------------------------------------------------------------------

TAgentSocket::TAgentSocket(TComThread& Thread, std::string Alias, std::string TransactionId)
    : FThread(Thread), FAlias(std::move(Alias)), FTransactionId(std::move(TransactionId)) {}

TAgentSocket::~TAgentSocket() {
  if (FOutstanding != 0) FThread.RepliesSettled(FOutstanding);
}

TLineSocket* TAgentSocket::LineSocket() const { return dynamic_cast<TLineSocket*>(Socket()); }

bool TAgentSocket::Gone() {
  TSocketBase* s = Socket();
  return !s || s->Handle == INVALID_SOCKET;
}

void TAgentSocket::CreateWithParent(TReaderSocket& Reader, const std::string& Alias, const std::string& TransactionId) {
  try {
    TComThread& thread = Reader.Thread();
    const TAgentAlias* record = thread.FindAlias(Alias);
    if (!record) return Reader.SendToReader(TransactionId, kReplyInvalidAlias);
    if (Reader.OpenAgents().Find(Alias)) return Reader.SendToReader(TransactionId, kReplyAlreadyOpen);
    auto agent = std::make_shared<TAgentSocket>(thread, Alias, TransactionId);
    // The handlers belong to the control itself, which lives while one of them runs.
    TAgentSocket* a = agent.get();
    agent->OnConnect = [a](TSockCtrl*, TSocketBase*) { a->Connect(); };
    agent->OnDisconnect = [a](TSockCtrl*, TSocketBase*) { a->Disconnect(); };
    Reader.OpenAgents().Add(agent);
    try {
      // A copy: looking up the address may handle other messages meanwhile.
      TAgentAlias alias = *record;
      pw::Open(alias, *agent);
      // Sized now rather than at the connect, so that a command sent before the connect completes
      // meets the same limits.
      TLineSocket* line = agent->LineSocket();
      line->SetRecvBufferSize(thread.MaxResultSize());
      line->SetSendBufferSize(thread.MaxCommandSize());
      // The lines are taken after each receive rather than by the socket, which would ask the
      // kernel for more after every receive: one receive serves one read notification.
      line->LineFlags &= static_cast<std::uint8_t>(~TLineSocketBase::lfDeliverLines);
      agent->OnRead = [a](TSockCtrl*, TSocketBase*) { a->ReadLines(); };
      line->OnRecvBufferFull = [a](TBufferedSocketBase*) { a->RecvBufferFull(); };
    } catch (...) {
      Reader.SendToReader(TransactionId, kReplyCannotOpen);
      agent->Free();
    }
  } catch (...) {
    LogCurrentException("AgentSocket.CreateWithParent");
  }
}

void TAgentSocket::Connect() {
  auto self = shared_from_this();
  try {
    bool sent = false;
    if (Connected()) {
      try {
        sent = SendCommand(FTransactionId + ".NewConnect");
      } catch (const ESockError&) {
      }
    }
    if (!sent) {
      if (TReaderSocket* reader = FOwner ? FOwner->Reader() : nullptr)
        reader->SendToReader(FTransactionId, kReplyCannotOpen);
      Free();
    }
  } catch (...) {
    LogCurrentException("AgentSocket.Connect");
  }
}

bool TAgentSocket::SendCommand(const std::string& Line) {
  TLineSocket* s = LineSocket();
  if (!s || s->Handle == INVALID_SOCKET) throw ESockError("The agent connection is closed");
  if (!s->WriteLine(Line)) {
    s->Flush();
    if (!s->WriteLine(Line)) return false;
  }
  s->Flush();
  ++FOutstanding;
  FThread.CommandSent();
  return true;
}

void TAgentSocket::ProcessLine(const std::string& Line) {
  try {
    if (FDiscarding) {
      FDiscarding = false;
      return;
    }
    if (IsBlankLine(Line)) return;
    if (FOutstanding > 0) {
      --FOutstanding;
      FThread.RepliesSettled(1);
    }
    // A lone CR at the end of what had arrived ended the line before; its LF came with this one.
    if (Line.front() == '\n') return SendToReader(Line.substr(1));
    SendToReader(Line);
  } catch (...) {
    LogCurrentException("AgentSocket.ProcessLine");
  }
}

void TAgentSocket::ReadLines() {
  TLineSocket* s = LineSocket();
  std::string line;
  // The lines of one receive go out to the reader with one send (or as few as its buffer allows).
  FReading = true;
  while (s && s->ReadLine(line)) ProcessLine(line);
  FReading = false;
  FlushReader();
}

// A line longer than the receive buffer cannot be relayed: its start is dropped now, and the rest
// when its line end arrives.
void TAgentSocket::RecvBufferFull() {
  ReadLines();
  TLineSocket* s = LineSocket();
  if (!s || s->RecvBufferFree() != 0) return;
  if (!FDiscarding)
    LogException(EBufferedSocketException("Read buffer full, user did not flush"), "AgentSocket.RecvBuffer");
  s->PullUpRecvBuffer(s->RecvCount());
  FDiscarding = true;
}

void TAgentSocket::SendToReader(const std::string& Line) {
  try {
    TReaderSocket* reader = FOwner ? FOwner->Reader() : nullptr;
    // Straight out when nothing of this agent waits before it.
    if (reader && FResults.empty() && WriteLineToReader(*reader, Line)) {
      if (!FReading) FlushReader();
      return;
    }
    // The write may have closed the reader, and freed or parked this agent with it.
    if (!FOwner) return;
    FResultBytes += Line.size();
    FResults.push_back(Line);
    // A reader gets the rest once its socket takes more (see TReaderSocket::DoWrite).
    if (!FOwner->Reader()) FOwner->ResultQueued(*this);
  } catch (...) {
    LogCurrentException("AgentSocket.SendToReader");
  }
}

void TAgentSocket::FlushToReader() {
  TAgentOwner* owner = FOwner;
  TReaderSocket* reader = owner ? owner->Reader() : nullptr;
  if (!reader || FResults.empty()) return;
  // A failing write may close the reader, which parks or frees this agent: the owner is checked
  // before every line.
  while (!FResults.empty() && FOwner == owner && WriteLineToReader(*reader, FResults.front())) {
    FResultBytes -= FResults.front().size();
    FResults.pop_front();
  }
  if (FOwner == owner && !FReading) FlushReader();
}

bool TAgentSocket::WriteLineToReader(TReaderSocket& Reader, const std::string& Line) {
  try {
    if (!Reader.WriteToReader(Line)) return false;
  } catch (const ESockError&) {
    // The reader's connection failed; its close has dealt with this agent.
    return false;
  }
  if (DebugMode()) ThreadSafeWriteln("<" + Line);
  return true;
}

void TAgentSocket::FlushReader() {
  TReaderSocket* reader = FOwner ? FOwner->Reader() : nullptr;
  if (!reader || reader->Handle == INVALID_SOCKET) return;
  try {
    reader->Flush();
  } catch (const ESockError&) {
  }
}

void TAgentSocket::Disconnect() {
  auto self = shared_from_this();
  try {
    // What the agent sent before it closed still goes to the reader.
    if (TSocketBase* s = Socket(); s && s->Handle != INVALID_SOCKET) s->Close();
    Free();
  } catch (...) {
    LogCurrentException("AgentSocket.Disconnect");
  }
}

void TAgentSocket::Free() {
  auto self = shared_from_this();
  if (FOwner) {
    FOwner->OpenAgents().Remove(*this);
  } else {
    Detach();
  }
}

void TAgentSocket::Detach() {
  FOwner = nullptr;
  FResults.clear();
  FResultBytes = 0;
  if (FOutstanding != 0) {
    FThread.RepliesSettled(FOutstanding);
    FOutstanding = 0;
  }
  // Also ends a receive of this connection that is under way (when one of its lines led here);
  // what is still on its way is not read any more.
  OnRead = nullptr;
  if (TSocketBase* s = Socket(); s && s->Handle != INVALID_SOCKET) s->Close();
}

// ---- readers ------------------------------------------------------------------------------------

TReaderSocket::TReaderSocket(TSockCtrl* AOwner, TComThread& Thread) : TLineSocket(AOwner), FThread(Thread) {}

TReaderSocket::~TReaderSocket() { FOpenAgents.Clear(); }

std::size_t TReaderSocket::Backlog() const { return FWaitingBytes + FOpenAgents.ResultBytes(); }

bool TReaderSocket::WriteToReader(const std::string& Line) {
  if (Handle == INVALID_SOCKET || !Connected()) return false;
  // A line that could never fit (a lone CR ended it where CR LF now goes out) is cut to the buffer.
  int room = SendBufferSize() - static_cast<int>(GetLineEnd().size());
  std::string cut;
  const std::string* text = &Line;
  if (static_cast<int>(Line.size()) > room) {
    cut = Line.substr(0, static_cast<std::size_t>(std::max(room, 0)));
    text = &cut;
  }
  for (;;) {
    if (WriteLine(*text)) return true;
    int before = SendCount();
    Flush();
    // Nothing taken: the next write notification says when there is room.
    if (SendCount() == before) return false;
  }
}

void TReaderSocket::SendToReader(const std::string& TransactionId, const std::string& Text) {
  try {
    std::string line = TransactionId + " " + Text;
    if (FWaiting.empty() && WriteToReader(line)) {
      // The replies to the requests of one receive go out together, at its end.
      if (!FReceiving) Flush();
      if (DebugMode()) ThreadSafeWriteln("<" + line);
      return;
    }
    if (Handle == INVALID_SOCKET) return;
    FWaitingBytes += line.size();
    FWaiting.push_back(std::move(line));
  } catch (...) {
    LogCurrentException("ReaderSocket.SendToReader");
  }
}

void TReaderSocket::DeliverWaiting() {
  try {
    while (!FWaiting.empty() && WriteToReader(FWaiting.front())) {
      if (DebugMode()) ThreadSafeWriteln("<" + FWaiting.front());
      FWaitingBytes -= FWaiting.front().size();
      FWaiting.pop_front();
    }
    for (const auto& agent : FOpenAgents.Items())
      if (agent->Owner() == this && agent->HasResults()) agent->FlushToReader();
    if (Handle == INVALID_SOCKET) return;
    Flush();
    if (FPaused && Backlog() <= kMaxQueuedResultBytes) RecvBuffer();
  } catch (...) {
    LogCurrentException("ReaderSocket.SendToReader");
  }
}

void TReaderSocket::DoWrite() {
  try {
    TLineSocket::DoWrite();
  } catch (...) {
    LogCurrentException("ReaderSocket.SendToReader");
    return;
  }
  DeliverWaiting();
}

void TReaderSocket::SendToAgent(const std::string& TransactionId, const std::string& Alias,
                                std::string_view Command) {
  try {
    if (!FThread.FindAlias(Alias)) return SendToReader(TransactionId, kReplyInvalidAlias);
    TAgentSocket* agent = FOpenAgents.Find(Alias);
    if (!agent) return SendToReader(TransactionId, kReplyNotOpen);
    bool sent = false;
    try {
      std::string line;
      line.reserve(TransactionId.size() + 1 + Command.size());
      line.append(TransactionId).append(1, '.').append(Command);
      sent = agent->SendCommand(line);
    } catch (...) {
    }
    if (sent) return;
    SendToReader(TransactionId, kReplySendError);
    // A connection that failed is given up, so that later requests hear that it is not open.
    if (agent->Gone()) agent->Free();
  } catch (...) {
    LogCurrentException("ReaderSocket.SendToAgent");
  }
}

void TReaderSocket::CloseAgent(const std::string& TransactionId, const std::string& Alias) {
  try {
    if (!FThread.FindAlias(Alias)) return SendToReader(TransactionId, kReplyInvalidAlias);
    TAgentSocket* agent = FOpenAgents.Find(Alias);
    if (!agent) return SendToReader(TransactionId, kReplyNotOpen);
    agent->Free();
    SendToReader(TransactionId, kReplyOk);
  } catch (...) {
    LogCurrentException("ReaderSocket.CloseAgent");
  }
}

void TReaderSocket::RestoreAgents(const std::string& TransactionId, const std::string& ConnectionId) {
  try {
    if (!FOpenAgents.Empty()) return SendToReader(TransactionId, kReplyCannotRestore);
    std::unique_ptr<TLostConnection> lost = FThread.TakeLostConnection(ConnectionId, PeerAddressText(SocketAddress));
    if (!lost) return SendToReader(TransactionId, kReplyCannotRestore);
    LogMessage(lkInformation, "Restoring lost connection " + lost->ConnectionId());
    lost->OpenAgents().MoveTo(FOpenAgents);
    lost.reset();
    bool waited = false;
    for (const auto& agent : FOpenAgents.Items()) {
      if (!agent->HasResults()) continue;
      waited = true;
      agent->FlushToReader();
    }
    if (!waited) SendToReader(TransactionId, kReplyOk);
  } catch (...) {
    LogCurrentException("ReaderSocket.RestoreAgents");
  }
}

void TReaderSocket::Close() {
  try {
    if (Handle != INVALID_SOCKET) {
      FThread.Park(*this);
      // Not parked: the agents go with their reader, at once.
      FOpenAgents.Clear();
    }
  } catch (...) {
    LogCurrentException("ReaderSocket.Close");
  }
  try {
    TLineSocket::Close();
  } catch (...) {
    LogCurrentException("ReaderSocket.Close");
  }
}

void TReaderSocket::RecvBuffer() {
  try {
    // A reader that does not take its replies is not read from until they have gone out.
    if (Backlog() > kMaxQueuedResultBytes) {
      FPaused = true;
      return;
    }
    FPaused = false;
    FReceiving = true;
    if (RecvBufferFree() == 0) DoRecvBufferFull();
    TBufferedSocketBase::RecvBuffer();
    while (Handle != INVALID_SOCKET && ProcessLine()) {
    }
    FReceiving = false;
    if (Handle != INVALID_SOCKET) Flush();
  } catch (...) {
    FReceiving = false;
    LogCurrentException("ReaderSocket.RecvBuffer");
  }
}

// A request longer than the receive buffer cannot be taken whole: its start is logged and
// dropped, and so is the rest of it as it comes, up to its line end.
void TReaderSocket::DoRecvBufferFull() {
  while (ProcessLine()) {
  }
  if (RecvBufferFree() != 0) return;
  if (!FDiscarding)
    LogException(EBufferedSocketException("Read buffer full, user did not flush"), "ReaderSocket.RecvBuffer");
  PullUpRecvBuffer(RecvCount());
  FDiscarding = true;
}

void TReaderSocket::DoLine(const std::string& Line, bool Complete) {
  if (FDiscarding) {
    FDiscarding = false;
    return;
  }
  TLineSocket::DoLine(Line, Complete);
}

// ---- parked connections ----------------------------------------------------------------------------

TLostConnection::TLostConnection(TComThread& Thread, std::string ConnectionId,
                                 std::chrono::steady_clock::time_point LostAt, std::string Peer)
    : FThread(Thread), FConnectionId(std::move(ConnectionId)), FLostAt(LostAt), FPeer(std::move(Peer)) {}

TLostConnection::~TLostConnection() { FOpenAgents.Clear(); }

void TLostConnection::ResultQueued(TAgentSocket&) { FThread.CheckParkedResults(*this); }

// ---- the relay thread ----------------------------------------------------------------------------

// Posts the purge message at its interval until it is stopped.
class TComThread::TTimerThread : public TThread {
 public:
  TTimerThread(TComThread& Thread, int IntervalMs) : FThread(Thread), FIntervalMs(IntervalMs) {}
  void Stop() { FStop.set(); }

 protected:
  void Execute() override {
    while (FStop.wait(FIntervalMs) == plat::WaitResult::Timeout) FThread.PostMessage(WM_PURGE_LOST_CONNECTIONS);
  }

 private:
  TComThread& FThread;
  const int FIntervalMs;
  plat::Event FStop{true, false};
};

TComThread::TComThread(TComOptions Options) : FOptions(std::move(Options)) {
  SetMessageMethod(WM_PURGE_LOST_CONNECTIONS, [this](TMessage& m) { WMPurgeLostConnections(m); });
}

TComThread::~TComThread() {
  if (FTimer) {
    FTimer->Stop();
    FTimer->WaitFor();
  }
}

std::chrono::steady_clock::time_point TComThread::Now() const {
  return FOptions.Clock ? FOptions.Clock() : std::chrono::steady_clock::now();
}

const TAgentAlias* TComThread::FindAlias(const std::string& Alias) const {
  for (const TAgentAlias& a : FAgentAliases)
    if (plat::equalsIgnoreCase(a.Name, Alias)) return &a;
  return nullptr;
}

void TComThread::Initialize() {
  FShuttingDown = false;
  FLastConnectionId = FOptions.LastConnectionId;
  FLostConnections.clear();
  FTimer = std::make_shared<TTimerThread>(*this, FOptions.Timings.PurgeIntervalMs);
  FTimer->Start();
  FIniFile = FOptions.IniFile.empty() ? std::make_unique<TPelliwenComIniFile>()
                                      : std::make_unique<TPelliwenComIniFile>(FOptions.IniFile);
  int minutes = FIniFile->GetReconnectTimeout();
  FReconnectTimeout = std::chrono::milliseconds(minutes > 0 ? std::int64_t{minutes} * FOptions.Timings.MinuteMs : 0);
  FMaxCommandSize = FIniFile->GetMaxCommandSize();
  FMaxResultSize = FIniFile->GetMaxResultSize();
  FAgentAliases = FIniFile->ReadAgentAliases();
  Listen(*FIniFile, [this](TSockCtrl* Owner) { return std::make_unique<TReaderSocket>(Owner, *this); });
}

void TComThread::InitializeFailed() { Teardown(); }

void TComThread::Execute() {
  if (!StartAndRun("ComThread")) return;
  try {
    Shutdown();
  } catch (...) {
    LogCurrentException("ComThread.Shutdown");
    Teardown();
  }
}

void TComThread::PumpFor(int Ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
  plat::MessageLoop& loop = plat::MessageLoop::current();
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) return;
    loop.processPending(static_cast<int>(left));
  }
}

void TComThread::Shutdown() {
  FShuttingDown = true;
  // Replies of the agents keep flowing to the readers meanwhile.
  for (int round = 0; round < FOptions.Timings.ShutdownRounds; ++round) {
    for (int step = 0; step < 10; ++step) PumpFor(FOptions.Timings.ShutdownStepMs);
    if (FOutstanding <= 0) break;
  }
  Teardown();
}

void TComThread::Teardown() {
  if (FTimer) {
    FTimer->Stop();
    FTimer->WaitFor();
    FTimer.reset();
  }
  try {
    FListenSockets.reset();
  } catch (...) {
    LogCurrentException("ComThread.Shutdown");
  }
  FAgentAliases.clear();
  FLostConnections.clear();
  FIniFile.reset();
}

std::string TComThread::NextConnectionId() {
  std::unordered_set<int> taken;
  auto number = [](const std::string& Id) { return plat::parseDecimal<int>(Id).value_or(0); };
  for (const auto& lost : FLostConnections) taken.insert(number(lost->ConnectionId()));
  if (FListenSockets) {
    for (const auto& server : FListenSockets->Items)
      for (TSocketBase* s : server->Clients())
        if (auto* reader = dynamic_cast<TReaderSocket*>(s); reader && !reader->ConnectionId().empty())
          taken.insert(number(reader->ConnectionId()));
  }
  return pw::NextConnectionId(FLastConnectionId, [&](int Id) { return taken.count(Id) > 0; });
}

void TComThread::Accept(TSockCtrl*, TSocketBase* Client) {
  try {
    auto* reader = dynamic_cast<TReaderSocket*>(Client);
    if (!reader) return;
    reader->SetRecvBufferSize(FMaxCommandSize);
    reader->SetSendBufferSize(FMaxResultSize);
    reader->OnLine = [this](TLineSocketBase* Sender, const std::string& Line, bool) {
      ProcessLine(*static_cast<TReaderSocket*>(Sender), Line);
    };
    std::string id = NextConnectionId();
    if (id.empty()) {
      LogMessage(lkWarning, "Connection refused: every connection ID is in use");
      reader->Close();
      return;
    }
    reader->FConnectionId = id;
    reader->SendToReader("00", std::string(kReplyOk) + " " + id);
  } catch (...) {
    LogCurrentException("ComThread.Accept");
  }
}

void TComThread::Disconnect(TSockCtrl*, TSocketBase* Client) {
  try {
    auto* reader = dynamic_cast<TReaderSocket*>(Client);
    if (reader && DebugMode()) ThreadSafeWriteln(">Connection " + reader->ConnectionId() + " closed by peer.");
    Client->Close();
  } catch (...) {
    LogCurrentException("ComThread.Disconnect");
  }
}

void TComThread::ProcessLine(TReaderSocket& Reader, const std::string& Line) {
  try {
    // What a closed reader still had in its buffer is dropped.
    if (Reader.Handle == INVALID_SOCKET) return;
    if (IsBlankLine(Line)) return;
    if (DebugMode()) ThreadSafeWriteln(">" + ComDebugRequestText(Line, Reader.FPendingCommand));
    std::string_view command = Line;
    std::string_view idView;
    SplitFirstView(command, '.', idView);
    if (!ValidTransactionId(idView)) return Reader.SendToReader("00", kReplyBadTransactionId);
    const std::string id(idView);
    if (FShuttingDown) return Reader.SendToReader(id, kReplyServerStopping);
    // Only the server's own commands are upper-cased: a relayed command goes on as it came.
    if (StartsWithWord(command, "OPENAGENT")) {
      TAgentSocket::CreateWithParent(Reader, plat::upperAscii(TrimView(command.substr(9))), id);
    } else if (StartsWithWord(command, "CLOSEAGENT")) {
      Reader.CloseAgent(id, plat::upperAscii(TrimView(command.substr(10))));
    } else if (StartsWithWord(command, "RESTOREAGENTS")) {
      Reader.RestoreAgents(id, Trim(command.substr(13)));
    } else if (plat::equalsIgnoreCase(command, "TIME")) {
      Reader.SendToReader(id, std::string(kReplyOk) + " " + FormatComTime(std::chrono::system_clock::now()));
    } else if (StartsWithWord(command, "CMDAPPEND")) {
      std::string text = StripQuotes(TrimView(command.substr(9)));
      if (Reader.FPendingCommand.size() + text.size() > static_cast<std::size_t>(std::max(FMaxCommandSize, 0)))
        return Reader.SendToReader(id, kReplyTooLong);
      Reader.FPendingCommand += text;
      Reader.SendToReader(id, kReplyOk);
    } else {
      std::string submitted;
      if (plat::equalsIgnoreCase(command, "CMDSUBMIT")) {
        submitted = std::move(Reader.FPendingCommand);
        Reader.FPendingCommand.clear();
        command = submitted;
      }
      std::string_view alias;
      SplitFirstView(command, '.', alias);
      if (static_cast<int>(command.size()) < FMaxCommandSize - 10) {
        Reader.SendToAgent(id, plat::upperAscii(alias), command);
      } else {
        Reader.SendToReader(id, kReplyTooLong);
      }
    }
  } catch (...) {
    LogCurrentException("ComThread.ProcessLine");
  }
}

void TComThread::Park(TReaderSocket& Reader) {
  if (FReconnectTimeout.count() <= 0 || Reader.FConnectionId.empty() || Reader.OpenAgents().Empty()) return;
  auto now = Now();
  LogMessage(lkInformation, "Saving lost connection " + Reader.FConnectionId);
  auto lost = std::make_unique<TLostConnection>(*this, Reader.FConnectionId, now, PeerAddressText(Reader.SocketAddress));
  Reader.OpenAgents().MoveTo(lost->OpenAgents());
  TLostConnection& entry = *lost;
  FLostConnections.push_back(std::move(lost));
  CheckParkedResults(entry);
}

std::unique_ptr<TLostConnection> TComThread::TakeLostConnection(const std::string& ConnectionId,
                                                               const std::string& Peer) {
  for (auto it = FLostConnections.begin(); it != FLostConnections.end(); ++it) {
    if ((*it)->ConnectionId() != ConnectionId) continue;
    if ((*it)->Peer() != Peer) {
      LogMessage(lkWarning, "Refused to restore lost connection " + ConnectionId + " to a connection from " + Peer);
      return nullptr;
    }
    std::unique_ptr<TLostConnection> lost = std::move(*it);
    FLostConnections.erase(it);
    return lost;
  }
  return nullptr;
}

void TComThread::CheckParkedResults(TLostConnection& Lost) {
  if (Lost.OpenAgents().ResultBytes() <= kMaxParkedResultBytes) return;
  auto it = std::find_if(FLostConnections.begin(), FLostConnections.end(),
                         [&](const auto& l) { return l.get() == &Lost; });
  if (it == FLostConnections.end()) return;
  LogMessage(lkWarning, "Deleting lost connection " + Lost.ConnectionId() + ": too many results are waiting");
  std::unique_ptr<TLostConnection> gone = std::move(*it);
  FLostConnections.erase(it);
}

void TComThread::WMPurgeLostConnections(TMessage&) {
  try {
    auto now = Now();
    for (std::size_t i = FLostConnections.size(); i-- > 0;) {
      if (i >= FLostConnections.size()) continue;
      if (now <= FLostConnections[i]->LostAt() + FReconnectTimeout) continue;
      LogMessage(lkWarning, "Deleting lost connection " + FLostConnections[i]->ConnectionId());
      std::unique_ptr<TLostConnection> gone = std::move(FLostConnections[i]);
      FLostConnections.erase(FLostConnections.begin() + static_cast<std::ptrdiff_t>(i));
    }
  } catch (...) {
    LogCurrentException("ComThread.PurgeLostConnections");
  }
}

}  // namespace pw
