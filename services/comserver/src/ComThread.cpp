// The relay thread: settings, listening, the requests of the readers, parking and the stop.
#include "pw/ComThread.h"

#include <algorithm>
#include <unordered_set>

#include "ComInternal.h"
#include "plat/msg.h"
#include "plat/net.h"
#include "plat/sync.h"
#include "plat/text.h"
#include "pw/NTSrvc.h"
#include "pw/Strings.h"
#include "pw/Thread.h"

namespace pw {

using namespace relay;

namespace {

// A command is relayed only while it is shorter than MaxCommandSize by more than this: the relayed
// line adds the transaction ID, its period and the line end, and what is left is room to spare in
// an agent's receive buffer of the same size.
constexpr int kRelayedLineMargin = 10;

}  // namespace

// ---- the relay thread ----------------------------------------------------------------------------

// Posts its message at its interval until it is stopped.
class TComThread::TTimerThread : public TThread {
 public:
  // Nothing runs until Start is called on the object. Thread is kept by reference, so the relay
  // has to outlive the timer, which is why the relay's destructor stops its timers.
  TTimerThread(TComThread& Thread, int IntervalMs, std::uint32_t Message)
      : FThread(Thread), FIntervalMs(IntervalMs), FMessage(Message) {}
  // Setting the event ends the wait in Execute at once instead of after the rest of the interval.
  // Once WaitFor returns, no further message is posted.
  void Stop() {
    FStop.set();
    WaitFor();
  }

 protected:
  // Only a wait that times out posts, so the first message comes one full interval after the
  // start. The work itself is left to the relay's message methods, and this thread touches no
  // connection.
  void Execute() override {
    while (FStop.wait(FIntervalMs) == plat::WaitResult::Timeout) FThread.PostMessage(FMessage);
  }

 private:
  TComThread& FThread;
  const int FIntervalMs;
  const std::uint32_t FMessage;
  plat::Event FStop{true, false};
};

TComThread::TComThread(TComOptions Options) : FOptions(std::move(Options)) {
  SetMessageMethod(WM_PURGE_LOST_CONNECTIONS, [this](TMessage& m) { WMPurgeLostConnections(m); });
  SetMessageMethod(WM_CLOSE_IDLE_CONNECTIONS, [this](TMessage& m) { WMCloseIdleConnections(m); });
}

TComThread::~TComThread() { StopTimers(); }

// Teardown and the destructor both come through here. The reset makes the second call find empty
// pointers and do nothing.
void TComThread::StopTimers() {
  for (auto* timer : {&FTimer, &FIdleTimer}) {
    if (!*timer) continue;
    (*timer)->Stop();
    timer->reset();
  }
}

// FOptions.Clock, when set, replaces the steady clock for the idle and reconnect timeouts. PumpFor
// does not use it and always waits in real time.
std::chrono::steady_clock::time_point TComThread::Now() const {
  return FOptions.Clock ? FOptions.Clock() : std::chrono::steady_clock::now();
}

// The first entry wins when two names differ only in case. The result points into FAgentAliases
// and holds only until Teardown clears the list, or is null for an unknown alias.
const TAgentAlias* TComThread::FindAlias(const std::string& Alias) const {
  for (const TAgentAlias& a : FAgentAliases)
    if (plat::equalsIgnoreCase(a.Name, Alias)) return &a;
  return nullptr;
}

void TComThread::Initialize() {
  // A wake-up of a busy relay hands on the lines of many connections: they are received together,
  // in one system call, and what it sends on goes out together when it has handled them all.
  plat::net::gatherSocketCalls(true);
  FShuttingDown = false;
  FLastConnectionId = FOptions.LastConnectionId;
  FLostConnections.clear();
  FTimer = std::make_shared<TTimerThread>(*this, FOptions.Timings.PurgeIntervalMs, WM_PURGE_LOST_CONNECTIONS);
  FTimer->Start();
  FIniFile = FOptions.IniFile.empty() ? std::make_unique<TPelliwenComIniFile>()
                                      : std::make_unique<TPelliwenComIniFile>(FOptions.IniFile);
  int minutes = FIniFile->GetReconnectTimeout();
  // Zero or negative minutes give a timeout of 0, which makes Park keep nothing. The product is
  // formed in 64 bits: 5 minutes with MinuteMs at 60000 give 300000 ms.
  FReconnectTimeout = std::chrono::milliseconds(minutes > 0 ? std::int64_t{minutes} * FOptions.Timings.MinuteMs : 0);
  FMaxCommandSize = FIniFile->GetMaxCommandSize();
  FMaxResultSize = FIniFile->GetMaxResultSize();
  FMaxUnsentResults = FIniFile->GetMaxUnsentResults();
  FIdleTimeout = std::chrono::seconds(FIniFile->GetIdleTimeout());
  FAgentAliases = FIniFile->ReadAgentAliases();
  // Listening starts after the limits and aliases are read, since Accept sizes each reader's
  // buffers from them. The factory makes every client a TReaderSocket, the type the handlers below
  // cast to.
  Listen(*FIniFile, [this](TSockCtrl* Owner) { return std::make_unique<TReaderSocket>(Owner, *this); });
  for (const auto& control : FListenSockets->Items)
    control->OnReject = [this](TSockCtrl*, TSocketBase* Client) { Refuse(Client); };
  FIdleTimer = std::make_shared<TTimerThread>(*this, FOptions.Timings.IdleCheckMs, WM_CLOSE_IDLE_CONNECTIONS);
  FIdleTimer->Start();
}

// Initialize may have stopped at any step. Teardown copes with that because it skips timers that
// are not there and resets pointers that may still be null.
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

// Handles messages until the time is up. Each pass gets only the time still left, so handling one
// batch early does not cut the pause short; a rest below one millisecond counts as none.
void TComThread::PumpFor(int Ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
  plat::MessageLoop& loop = plat::MessageLoop::current();
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) return;
    loop.processPending(static_cast<int>(left));
  }
}

// The flag makes ProcessLine turn away new requests while replies still owed come in. FOutstanding
// is looked at only after a full round of steps, so even a relay that owes nothing pumps for one
// round.
void TComThread::Shutdown() {
  FShuttingDown = true;
  // Replies of the agents keep flowing to the readers meanwhile.
  for (int round = 0; round < FOptions.Timings.ShutdownRounds; ++round) {
    for (int step = 0; step < TComTimings::kShutdownSteps; ++step) PumpFor(FOptions.Timings.ShutdownStepMs);
    if (FOutstanding <= 0) break;
  }
  Teardown();
}

// Timers go first, so nothing is posted during the rest. Parked connections are cleared after the
// sockets, so an entry that Park adds while readers close goes too. A failure in closing the
// sockets is logged and does not keep the remaining steps from running.
void TComThread::Teardown() {
  StopTimers();
  try {
    FListenSockets.reset();
  } catch (...) {
    LogCurrentException("ComThread.Shutdown");
  }
  FAgentAliases.clear();
  FLostConnections.clear();
  FIniFile.reset();
  plat::net::gatherSocketCalls(false);
}

// Parked connections count as taken, because their clients still restore by that ID. Text that is
// no number becomes 0, which lies outside 1000 to 9999 and blocks nothing. With 1041 given last
// and 1042 taken, the result is 1043; after 9999 it starts again at 1000. Empty when all 9000 are
// taken.
std::string TComThread::NextConnectionId() {
  std::unordered_set<int> taken;
  auto number = [](const std::string& Id) { return plat::parseDecimal<int>(Id).value_or(0); };
  for (const auto& lost : FLostConnections) taken.insert(number(lost->ConnectionId()));
  if (FListenSockets) {
    for (const auto& server : FListenSockets->Items)
      for (const auto& s : server->Clients())
        if (auto* reader = dynamic_cast<TReaderSocket*>(s.get()); reader && !reader->ConnectionId().empty())
          taken.insert(number(reader->ConnectionId()));
  }
  return pw::NextConnectionId(FLastConnectionId, [&](int Id) { return taken.count(Id) > 0; });
}

void TComThread::Accept(TSockCtrl*, TSocketBase* Client) {
  try {
    auto* reader = dynamic_cast<TReaderSocket*>(Client);
    if (!reader) return;
    // The sizes mirror those of an agent socket: commands arrive here and leave there, results the
    // other way round.
    reader->SetRecvBufferSize(FMaxCommandSize);
    reader->SetSendBufferSize(FMaxResultSize);
    reader->OnLine = [this](TLineSocketBase* Sender, const std::string& Line, bool) {
      ProcessLine(*static_cast<TReaderSocket*>(Sender), Line);
    };
    std::string id = NextConnectionId();
    if (id.empty()) {
      LogMessage(lkWarning, "Connection refused: every connection ID is in use");
      Refuse(reader);
      reader->Close();
      return;
    }
    // Set only once the connection is admitted. An empty ID marks one that was refused, which Park
    // and the idle check both pass over.
    reader->FConnectionId = id;
    reader->FAcceptedAt = Now();
    reader->SendToReader(kServerTransactionId, std::string(kReplyOk) + " " + id);
  } catch (...) {
    LogCurrentException("ComThread.Accept");
  }
}

// The client learns why rather than seeing its connection end without a word.
void TComThread::Refuse(TSocketBase* Client) {
  try {
    auto* reader = dynamic_cast<TReaderSocket*>(Client);
    if (!reader || reader->Handle == INVALID_SOCKET) return;
    std::string line = std::string(kServerTransactionId) + " " + kReplyTooManyConnections;
    if (reader->WriteLine(line)) reader->Flush();
    if (DebugMode()) ThreadSafeWriteln("<" + line);
  } catch (...) {
    LogCurrentException("ComThread.Accept");
  }
}

// Closes admitted connections that have not yet sent a line with content. With a timeout of 60
// seconds, a silent client goes at the first check 60 seconds or more after its accept, so up to
// one check interval later.
void TComThread::WMCloseIdleConnections(TMessage&) {
  try {
    if (!FListenSockets) return;
    auto now = Now();
    std::vector<TReaderSocket*> idle;
    for (const auto& server : FListenSockets->Items)
      for (const auto& s : server->Clients())
        if (auto* reader = dynamic_cast<TReaderSocket*>(s.get());
            reader && !reader->FHeardFrom && reader->Handle != INVALID_SOCKET &&
            !reader->FConnectionId.empty() && now - reader->FAcceptedAt >= FIdleTimeout)
          idle.push_back(reader);
    // Closed sockets leave the list only when their close message is handled: the pointers hold.
    for (TReaderSocket* reader : idle) {
      if (DebugMode()) ThreadSafeWriteln(">Connection " + reader->FConnectionId + " sent nothing; closed.");
      reader->Close();
    }
  } catch (...) {
    LogCurrentException("ComThread.CloseIdleConnections");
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
    // Set before the request is checked, so even a malformed one keeps the connection from being
    // closed as idle.
    Reader.FHeardFrom = true;
    if (DebugMode()) ThreadSafeWriteln(">" + ComDebugRequestText(Line, Reader.FPendingCommand));
    std::string_view command = Line;
    std::string_view idView;
    // On views: every request passes through the split twice, and copies would cost more than the
    // rest of the relay's own work on a line.
    SplitFirst(command, ".", idView);
    // Without a usable ID the answer goes out under the server's own. "7.TIME" and "123.TIME" both
    // end here, as an ID is exactly two digits and not the server's.
    if (!ValidTransactionId(idView)) return Reader.SendToReader(kServerTransactionId, kReplyBadTransactionId);
    const std::string id(idView);
    if (FShuttingDown) return Reader.SendToReader(id, kReplyServerStopping);
    // Only the server's own commands are upper-cased: a relayed command goes on as it came.
    std::string_view rest;
    if (TakeWord(command, kOpenAgent, rest)) {
      // Upper-cased here because TOpenAgents::Find compares exactly, while FindAlias ignores case.
      // CLOSEAGENT and relayed commands do the same, so all three meet the same spelling.
      TAgentSocket::CreateWithParent(Reader, plat::upperAscii(TrimView(rest)), id);
    } else if (TakeWord(command, kCloseAgent, rest)) {
      Reader.CloseAgent(id, plat::upperAscii(TrimView(rest)));
    } else if (TakeWord(command, kRestoreAgents, rest)) {
      Reader.RestoreAgents(id, Trim(rest));
    } else if (plat::equalsIgnoreCase(command, kTime)) {
      Reader.SendToReader(id, std::string(kReplyOk) + " " + FormatComTime(std::chrono::system_clock::now()));
    } else if (TakeWord(command, kCmdAppend, rest)) {
      std::string text = StripQuotes(TrimView(rest));
      // A piece that would pass the limit is refused and the text gathered so far stays. With a
      // limit of 1000 and 900 bytes pending, 100 more are taken and 101 are not. The max keeps a
      // negative setting from turning into a huge unsigned one.
      if (Reader.FPendingCommand.size() + text.size() > static_cast<std::size_t>(std::max(FMaxCommandSize, 0)))
        return Reader.SendToReader(id, kReplyCommandTooLong);
      Reader.FPendingCommand += text;
      Reader.SendToReader(id, kReplyOk);
    } else {
      // Declared outside the if because command becomes a view of it and is used until the relay
      // below.
      std::string submitted;
      if (plat::equalsIgnoreCase(command, kCmdSubmit)) {
        // The pending text is used up even if the command is then refused as too long. The clear
        // that follows matters, since a moved-from string need not be empty.
        submitted = std::move(Reader.FPendingCommand);
        Reader.FPendingCommand.clear();
        command = submitted;
      }
      std::string_view alias;
      SplitFirst(command, ".", alias);
      // Measured after the alias is split off. With a limit of 1000, up to 989 bytes pass. The
      // comparison is signed, so a limit below the margin refuses everything instead of wrapping
      // round.
      if (static_cast<int>(command.size()) < FMaxCommandSize - kRelayedLineMargin) {
        Reader.SendToAgent(id, plat::upperAscii(alias), command);
      } else {
        Reader.SendToReader(id, kReplyCommandTooLong);
      }
    }
  } catch (...) {
    LogCurrentException("ComThread.ProcessLine");
  }
}

// Keeps the agents of a lost reader open for a later RESTOREAGENTS. Nothing is kept when
// reconnecting is off, the reader was never admitted or it holds no agents.
void TComThread::Park(TReaderSocket& Reader) {
  if (FReconnectTimeout.count() <= 0 || Reader.FConnectionId.empty() || Reader.OpenAgents().Empty()) return;
  auto now = Now();
  LogMessage(lkInformation, "Saving lost connection " + Reader.FConnectionId);
  auto lost = std::make_unique<TLostConnection>(*this, Reader.FConnectionId, now, PeerAddressText(Reader.SocketAddress));
  Reader.OpenAgents().MoveTo(lost->OpenAgents());
  // The reference stays good after the move into the list, because only the pointer moves. The
  // entry must be in the list before the check, which looks it up there and may delete it at once.
  TLostConnection& entry = *lost;
  FLostConnections.push_back(std::move(lost));
  CheckParkedResults(entry);
}

// Hands ownership to the caller, or null for an unknown ID. A request from another address also
// gets null, but the entry stays for its own client. An IPv4 peer text has no port, so
// reconnecting from a new port still matches.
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

// Exactly the bound is still allowed. An entry no longer in the list, such as one already taken
// for a restore, is left alone. Lost may be destroyed on return, so callers must not use it
// afterwards.
void TComThread::CheckParkedResults(TLostConnection& Lost) {
  if (Lost.OpenAgents().ResultBytes() <= FMaxUnsentResults) return;
  auto it = std::find_if(FLostConnections.begin(), FLostConnections.end(),
                         [&](const auto& l) { return l.get() == &Lost; });
  if (it == FLostConnections.end()) return;
  LogMessage(lkWarning, "Deleting lost connection " + Lost.ConnectionId() + ": too many results are waiting");
  // Taken out of the list before it is destroyed: its destructor detaches the agents and closes
  // their sockets, and whatever that sets off finds a list without the entry.
  std::unique_ptr<TLostConnection> gone = std::move(*it);
  FLostConnections.erase(it);
}

void TComThread::WMPurgeLostConnections(TMessage&) {
  try {
    auto now = Now();
    // Going backwards, an erase leaves the indexes still to come unchanged. The size is checked
    // again each time because destroying an entry may shorten the list further.
    for (std::size_t i = FLostConnections.size(); i-- > 0;) {
      if (i >= FLostConnections.size()) continue;
      // An entry lives through the whole timeout: lost at 12:00 with 5 minutes, it is kept at
      // 12:05 exactly and goes at the first purge after that.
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
