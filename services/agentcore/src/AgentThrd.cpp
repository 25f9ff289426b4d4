#include "pw/AgentThrd.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "plat/msg.h"
#include "plat/spin.h"
#include "plat/thread.h"
#include "pw/KvProgramIni.h"
#include "pw/NTSrvc.h"
#include "pw/Strings.h"

namespace pw {

namespace {

using Clock = std::chrono::steady_clock;

bool IsBlankLine(const std::string& Line) {
  return std::all_of(Line.begin(), Line.end(), [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

int MsLeft(Clock::time_point Deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// The share of the workers one connection may hold: [Buffers] MaxConnectionWorkers, at most all
// of them; half of them (at least one) when it is missing or not above 0.
int ConnectionWorkersOf(const TPelliwenIniFile& IniFile, int Workers) {
  int share = IniFile.ReadInteger(kBuffersSection, "MaxConnectionWorkers", 0);
  if (share <= 0) share = (Workers + 1) / 2;
  return std::clamp(share, 1, std::max(Workers, 1));
}

std::string WorkerName(int Index) {
  if (Index < 26) return std::string(1, static_cast<char>('A' + Index));
  return std::to_string(Index + 1);
}

// A take from the command queue that raises (its semaphore cannot be waited on) fails the same way
// when tried again at once: the worker pauses before it tries again, so that while the failure
// lasts it neither keeps a processor busy nor fills the log with the same entry.
constexpr int kFailedTakePauseMs = 100;

std::mutex& ScriptRunnerLock() {
  static std::mutex m;
  return m;
}
TScriptRunner& InstalledScriptRunner() {
  static TScriptRunner r;
  return r;
}
TScriptRunner CurrentScriptRunner() {
  std::lock_guard lock(ScriptRunnerLock());
  return InstalledScriptRunner();
}

}  // namespace

TScriptRunner SetScriptRunner(TScriptRunner Runner) {
  std::lock_guard lock(ScriptRunnerLock());
  TScriptRunner old = std::move(InstalledScriptRunner());
  InstalledScriptRunner() = std::move(Runner);
  return old;
}

// ---- the shutdown thread -------------------------------------------------------------------------

// Waits for the agent to become idle and tears it down (TSocketThread::Shutdown), while the socket
// thread keeps pumping its messages.
class TShutdownThread : public TThread {
 public:
  explicit TShutdownThread(std::shared_ptr<TSocketThread> SocketThread) : FSocketThread(std::move(SocketThread)) {}
  bool Done() const { return FDone.load(); }

 protected:
  void Execute() override {
    try {
      FSocketThread->Shutdown();
    } catch (...) {
      LogCurrentException("ShutdownThread.Execute");
    }
    FDone.store(true);
    if (auto loop = plat::windowLoop(FSocketThread->Handle())) loop->wake();
  }

 private:
  std::shared_ptr<TSocketThread> FSocketThread;
  std::atomic<bool> FDone{false};
};

// ---- the socket object of a connection -------------------------------------------------------------

TAgentSideSocket::TAgentSideSocket(TSockCtrl* AOwner, TSocketThread* Thread) : TLineSocket(AOwner), FThread(Thread) {}

void TAgentSideSocket::AttachConnection(std::shared_ptr<TAgentLineSocket> Connection) {
  FConnection = std::move(Connection);
  if (FConnection) FConnection->FSocket = this;
}

TAgentSideSocket::~TAgentSideSocket() {
  if (FCountedUnsent) FThread->FUnsentConnections.fetch_sub(1);
  if (FConnection) {
    FConnection->FSocket = nullptr;
    try {
      FConnection->MarkClosed();
    } catch (...) {
      LogCurrentException("SocketThread.Disconnect");
    }
  }
}

void TAgentSideSocket::AddLine(std::string Line) {
  // Replies are cut to the result size, which is this buffer's size; only a buffer too small for
  // any line (a result size below 6) needs the line shortened to fit at all.
  int room = SendBufferSize() - static_cast<int>(GetLineEnd().size());
  if (static_cast<int>(Line.size()) > room) Line.resize(static_cast<std::size_t>(std::max(room, 0)));
  bool written = FWaiting.empty() && WriteLine(Line);
  if (!written && FWaiting.empty()) {
    // No room: what the buffer holds goes out now, to make room for this one.
    TLineSocket::Flush();
    written = WriteLine(Line);
  }
  if (!written) Wait(std::move(Line));
  NoteUnsent();
}

void TAgentSideSocket::Wait(std::string Line) {
  FWaitingBytes += Line.size();
  FWaiting.push_back(std::move(Line));
}

void TAgentSideSocket::Flush() {
  for (;;) {
    while (!FWaiting.empty() && WriteLine(FWaiting.front())) {
      FWaitingBytes -= FWaiting.front().size();
      FWaiting.pop_front();
    }
    if (SendCount() == 0) break;
    int before = SendCount();
    TLineSocket::Flush();
    // A send that took nothing leaves the rest for the next write notification.
    if (SendCount() == before) break;
  }
  NoteUnsent();
  // Its replies have gone out far enough: the requests that waited meanwhile are taken now (their
  // read notification was taken without a receive, so no other comes for them).
  if (FPaused && !FReceiving && !OverBound() && Connected()) RecvBuffer();
}

// What the connection's replies may still take: those not sent, and those of the requests taken
// and not answered yet, at the longest a reply can be.
bool TAgentSideSocket::OverBound() const {
  std::size_t coming = FRequestsInFlight * static_cast<std::size_t>(std::max(FThread->MaxResultSize(), 0));
  return UnsentBytes() + coming > FThread->MaxUnsentResults();
}

void TAgentSideSocket::RequestTaken() { ++FRequestsInFlight; }

void TAgentSideSocket::ReplyArrived() {
  if (FRequestsInFlight > 0) --FRequestsInFlight;
}

// The complete lines held, as far as the bound lets them go; false when it stopped them. Each line
// goes to the socket thread's line handler as the string it was read into, which hands it on to
// the workers without a copy.
bool TAgentSideSocket::TakeLines() {
  for (;;) {
    if (OverBound()) return false;
    std::string line;
    if (!(LineFlags & lfDeliverLines) || !ReadLine(line)) return true;
    FThread->ProcessLine(*this, std::move(line));
  }
}

void TAgentSideSocket::NoteUnsent() {
  bool unsent = SendCount() > 0 || !FWaiting.empty();
  if (unsent == FCountedUnsent) return;
  FCountedUnsent = unsent;
  FThread->FUnsentConnections.fetch_add(unsent ? 1 : -1);
}

// A full buffer is a failure only when it holds no complete line: lines held back by the bound
// leave it full until the client has taken its replies.
void TAgentSideSocket::DoRecvBufferFull() {
  if (FDiscarding || !TakeLines()) return;
  if (RecvBufferFree() == 0) TBufferedSocketBase::DoRecvBufferFull();
}

// A line longer than the receive buffer cannot be taken whole: its first part is logged as the
// buffer's failure and dropped, and so is the rest of it as it comes, up to its line end.
void TAgentSideSocket::RecvBuffer() {
  FReceiving = true;
  struct Done {
    bool& Flag;
    ~Done() { Flag = false; }
  } done{FReceiving};
  try {
    for (;;) {
      if (FDiscarding && !DiscardToLineEnd()) return;
      try {
        ReceiveOnce();
        return;
      } catch (const EBufferedSocketException& e) {
        if (RecvBufferFree() != 0 || FDiscarding) throw;
        LogException(e, "AgentLineSocket.RecvBuffer");
        FThread->RefuseOverlongLine(*this, std::string_view(RecvData(), static_cast<std::size_t>(RecvCount())));
        PullUpRecvBuffer(RecvCount());
        FDiscarding = true;
      }
    }
  } catch (...) {
    LogCurrentException("AgentLineSocket.RecvBuffer");
  }
}

// One receive per read notification: while bytes remain, the socket layer posts the next
// notification at once, so the count of waiting bytes is never asked for.
//
// A client that does not take its replies is not read from while they could pass the bound: the
// lines already received wait in the buffer, the rest with the system, which holds the client's
// sends back. Nothing is dropped; reading goes on once the replies have gone out (see Flush).
void TAgentSideSocket::ReceiveOnce() {
  FPaused = !TakeLines();
  if (FPaused) return;
  if (RecvBufferFree() == 0) DoRecvBufferFull();
  TBufferedSocketBase::RecvBuffer();
  FPaused = !TakeLines();
}

bool TAgentSideSocket::DiscardToLineEnd() {
  for (;;) {
    if (RecvCount() > 0) {
      int end = FindLineEnd(0);
      if (end != kNoLine) {
        PullUpRecvBuffer(end);
        FDiscarding = false;
        return true;
      }
      PullUpRecvBuffer(RecvCount());
    }
    if (!Connected()) return false;
    TBufferedSocketBase::RecvBuffer();
    if (RecvCount() == 0) return false;
  }
}

// ---- workers --------------------------------------------------------------------------------------

TWorkerThread::TWorkerThread(TSocketThread& SocketThread, std::string Name)
    : FSocketThread(SocketThread), FName(std::move(Name)) {}

TWorkerThread::~TWorkerThread() = default;

void TWorkerThread::Execute() {
  TWorkerSpin spins;
  bool spin = true;
  for (;;) {
    FBusy.store(false);
    std::string line;
    std::shared_ptr<TAgentLineSocket> connection;
    bool got = false;
    try {
      got = FSocketThread.FCommandQue.RemoveFromQue(line, connection, spin);
    } catch (...) {
      LogCurrentException("WorkerThread.Execute");
      plat::sleepMs(kFailedTakePauseMs);
    }
    if (FSocketThread.FStopWorkers.load()) return;
    if (!got) continue;
    FBusy.store(true);
    FCommand.CommandText = std::move(line);
    FConnection = connection;
    const Clock::time_point start = Clock::now();
    const int takenOn = plat::currentProcessor();
    try {
      plat::sleepMs(FSocketThread.FTimings.RequestDelayMs);
      ExecuteCommandFromSocket();
    } catch (...) {
      LogCurrentException("WorkerThread.Execute");
    }
    spin = spins.After(Clock::now() - start, takenOn, plat::currentProcessor());
    FConnection.reset();
    try {
      FSocketThread.RequestDone(connection);
    } catch (...) {
      LogCurrentException("WorkerThread.Execute");
    }
    connection.reset();
    FBusy.store(false);
  }
}

const char* TWorkerThread::EndReason() const {
  if (FSocketThread.FStopWorkers.load()) return "The agent is stopping";
  if (FConnection && FConnection->Closed()) return "The client has closed the connection";
  return nullptr;
}

void TWorkerThread::ExecuteCommandFromSocket() {
  std::string id;
  try {
    // The line is parsed where it lies: the command text is taken from it, not copied first.
    FLine = std::move(FCommand.CommandText);
    std::string_view rest;
    id = SplitTransactionId(FLine, rest);
    ParseCommandText(rest);
    std::string word = LowerCaseWord(FCommand.Words[2]);
    if (word == "name" || word == "newconnect") {
      FReply = FSocketThread.NameReply();
    } else if (word == "runscript") {
      FScriptReply = kReplyScriptNeverAssigned;
      RunScript();
      FReply = FScriptReply;
    } else {
      FReply = kReplyNeverAssigned;
      ExecuteCommand();
    }
    SendResult(id, std::move(FReply));
  } catch (...) {
    Exception failure(CurrentExceptionMessage());
    try {
      SendResult(id, kReplyErrorProcessing);
    } catch (...) {
      LogException(failure, "WorkerThread.ExecuteCommandFromSocket");
      throw;
    }
    LogException(failure, "WorkerThread.ExecuteCommandFromSocket");
  }
}

std::string TWorkerThread::ExecuteCommandFromScript(const std::string& Command) {
  try {
    FCommand.CommandText = Command;
    ParseCommand();
    FReply = kReplyNeverAssigned;
    ExecuteCommand();
    return FReply;
  } catch (...) {
    LogCurrentException("WorkerThread.ExecuteCommandFromScript");
    return kReplyErrorProcessing;
  }
}

void TWorkerThread::ParseCommand() { ParseCommandText(FCommand.CommandText); }

void TWorkerThread::ParseCommandText(std::string_view Text) {
  try {
    pw::ParseCommand(Text, FCommand);
  } catch (...) {
    throw Exception("[ParseCommand] " + CurrentExceptionMessage());
  }
}

void TWorkerThread::SendResult(const std::string& TransactionId, std::string Reply) {
  try {
    FSocketThread.FOutboundQue.AddToQue(
        AssembleReply(TransactionId, std::move(Reply), FSocketThread.MaxResultSize()), FConnection);
    FSocketThread.OutboundDataWaiting();
  } catch (...) {
    throw Exception("[SendResult] " + CurrentExceptionMessage());
  }
}

void TWorkerThread::RunScript() {
  if (FSocketThread.IniFile().AgentKind() == AgentKindEcho) {
    FScriptReply = kReplyScriptingNotSupported;
    return;
  }
  TScriptRunner runner = CurrentScriptRunner();
  if (!runner) {
    FScriptReply = kReplyScriptEngineError;
    return;
  }
  try {
    runner(*this);
  } catch (...) {
    FScriptReply = kReplyScriptEngineError;
  }
}

void TWorkerThread::ScriptError(const std::string& Text) { FScriptReply = ScriptErrorReply(Text); }

// ---- the socket thread ------------------------------------------------------------------------------

TSocketThread::TSocketThread(TAgentTimings Timings) : FTimings(Timings) {
  SetMessageMethod(WM_OUTBOUND_DATA, [this](TMessage& m) { WMOutboundData(m); });
  SetMessageMethod(WM_TEARDOWN, [this](TMessage& m) { WMTeardown(m); });
}

TSocketThread::~TSocketThread() = default;

void TSocketThread::Initialize() {
  FShuttingDown.store(false);
  if (!FIniFile) throw Exception("FIniFile not initialized");
  if (!FLineSocketClass) throw Exception("FLineSocketClass not initialized");
  if (!FWorkerThreadClass) throw Exception("FWorkerThreadClass not initialized");
  if (FWorkerThreads < 1) throw Exception("FWorkerThreads not initialized");
  FMaxCommandSize = FIniFile->GetMaxCommandSize();
  FMaxResultSize = FIniFile->GetMaxResultSize();
  FMaxUnsentResults = FIniFile->GetMaxUnsentResults();
  FConnectionWorkers = FOneRequestPerConnection ? 1 : ConnectionWorkersOf(*FIniFile, FWorkerThreads);
  FCommandQue.SetWaitTime(-1);
  FOutboundQue.SetWaitTime(0);
  FNameReply = kReplyOkWith + GetServiceDisplayName();
  for (int i = 0; i < FWorkerThreads; ++i) {
    std::shared_ptr<TWorkerThread> worker = FWorkerThreadClass(*this, WorkerName(i));
    FWorkers.push_back(worker);
    worker->Start();
  }
  Listen(*FIniFile, [this](TSockCtrl* Owner) { return std::make_unique<TAgentSideSocket>(Owner, this); });
}

void TSocketThread::InitializeAgent(std::unique_ptr<TPelliwenIniFile> IniFile, TLineSocketClass LineSocketClass,
                                    TWorkerThreadClass WorkerThreadClass) {
  FIniFile = std::move(IniFile);
  FLineSocketClass = std::move(LineSocketClass);
  FWorkerThreadClass = std::move(WorkerThreadClass);
  FWorkerThreads = kAgentWorkerThreads;
  TSocketThread::Initialize();
}

void TSocketThread::InitializeFailed() {
  StopWorkers();
  TearDownSockets();
}

void TSocketThread::Execute() {
  if (!StartAndRun("SocketThread")) return;
  FShuttingDown.store(true);
  bool finished = false;
  try {
    auto shutdown = std::make_shared<TShutdownThread>(std::static_pointer_cast<TSocketThread>(shared_from_this()));
    shutdown->Start();
    finished = WaitForShutdownThread(*shutdown);
    if (finished) {
      shutdown->WaitFor();
    } else {
      LogMessage(lkWarning, "The " + GetServiceDisplayName() + " timed out before completing the shutdown proccess.");
    }
  } catch (...) {
    LogCurrentException("SocketThread.Shutdown");
  }
  if (finished) {
    TearDownSockets();
  } else {
    // The shutdown thread may still be freeing what connections refer to: the sockets are left
    // to the end of the process, which follows at once.
    (void)FListenSockets.release();
  }
}

bool TSocketThread::WaitForShutdownThread(const TShutdownThread& Thread) {
  auto deadline = Clock::now() + std::chrono::milliseconds(FTimings.ShutdownWaitMs);
  plat::MessageLoop& loop = plat::MessageLoop::current();
  while (!Thread.Done()) {
    int left = MsLeft(deadline);
    if (left == 0) return false;
    try {
      loop.processPending(std::min(left, 100));
    } catch (...) {
      LogCurrentException("SocketThread.ProcessMessages");
    }
  }
  return true;
}

void TSocketThread::Shutdown() {
  for (int round = 0; round < FTimings.IdleRounds; ++round) {
    if (IsIdle()) {
      plat::sleepMs(FTimings.IdlePauseMs);
      break;
    }
    plat::sleepMs(FTimings.BusyPauseMs);
  }
  StopWorkers();
  // The listening controls and connections belong to the socket thread: it frees them itself,
  // between two of its messages, while this thread waits.
  auto done = std::make_shared<plat::Event>(true, false);
  {
    std::lock_guard lock(FTeardownLock);
    FTeardownDone = done;
  }
  if (PostMessage(WM_TEARDOWN)) done->wait(FTimings.ShutdownWaitMs);
  FCommandQue.Clear();
  FOutboundQue.Clear();
  FNameReply.clear();
  FIniFile.reset();
}

void TSocketThread::WMTeardown(TMessage&) {
  TearDownSockets();
  std::shared_ptr<plat::Event> done;
  {
    std::lock_guard lock(FTeardownLock);
    done = std::move(FTeardownDone);
  }
  if (done) done->set();
}

void TSocketThread::TearDownSockets() {
  try {
    FListenSockets.reset();
  } catch (...) {
    LogCurrentException("SocketThread.Shutdown");
  }
}

void TSocketThread::StopWorkers() {
  if (FWorkers.empty()) return;
  FStopWorkers.store(true);
  for (std::size_t i = 0; i < FWorkers.size(); ++i) FCommandQue.AddStringToQue("");
  auto deadline = Clock::now() + std::chrono::milliseconds(FTimings.WorkerStopMs);
  for (const auto& worker : FWorkers) {
    if (worker->WaitFor(MsLeft(deadline)) == plat::WaitResult::Signaled) continue;
    // A worker stuck in a call still uses the queues, the settings and its connection: nothing of
    // them may be freed, so the process ends here.
    LogMessage(lkError, "The " + GetServiceDisplayName() + " had to be ended because worker thread " +
                      worker->Name() + " did not finish its request.");
    std::fflush(nullptr);
    ::_exit(1);
  }
  FWorkers.clear();
}

void TSocketThread::OutboundDataWaiting() {
  try {
    if (FOutboundPosted.exchange(true)) return;
    if (!PostMessage(WM_OUTBOUND_DATA)) {
      FOutboundPosted.store(false);
      throw Exception(LastErrorText());
    }
  } catch (...) {
    throw Exception("[OutboundDataWaiting] " + CurrentExceptionMessage());
  }
}

bool TSocketThread::IsIdle() {
  if (!FShuttingDown.load()) return false;
  if (FInFlight.load() > 0) return false;
  if (FOutboundQue.Count() > 0) {
    OutboundDataWaiting();
    return false;
  }
  return FUnsentConnections.load() == 0;
}

void TSocketThread::Accept(TSockCtrl*, TSocketBase* Client) {
  try {
    auto* socket = dynamic_cast<TAgentSideSocket*>(Client);
    if (!socket) return;
    socket->AttachConnection(FLineSocketClass());
    socket->OnLine = [this](TLineSocketBase* Sender, const std::string& Line, bool) {
      ProcessLine(*static_cast<TAgentSideSocket*>(Sender), std::string(Line));
    };
    socket->SetRecvBufferSize(FMaxCommandSize);
    socket->SetSendBufferSize(FMaxResultSize);
  } catch (...) {
    LogCurrentException("SocketThread.Accept");
  }
}

void TSocketThread::Disconnect(TSockCtrl*, TSocketBase* Client) {
  try {
    if (auto* socket = dynamic_cast<TAgentSideSocket*>(Client); socket && socket->Connection()) {
      socket->Connection()->MarkClosed();
    }
    Client->Close();
  } catch (...) {
    LogCurrentException("SocketThread.Disconnect");
  }
}

void TSocketThread::ProcessLine(TAgentSideSocket& Sender, std::string&& Line) {
  try {
    if (IsBlankLine(Line)) return;
    SpinForRequests(true);
    if (FShuttingDown.load()) return AnswerAtOnce(Sender, ShuttingDownReply(Line, FMaxResultSize));
    // Shown before it goes: the line itself goes on to the workers.
    std::string shown = DebugMode() ? ">" + DebugRequestText(Line) : std::string();
    FInFlight.fetch_add(1);
    try {
      QueueRequest(std::move(Line), Sender.Connection());
    } catch (...) {
      FInFlight.fetch_sub(1);
      throw;
    }
    Sender.RequestTaken();
    ++FAwaitedReplies;
    if (auto until = FReplyAwait.Handed(Clock::now())) plat::MessageLoop::current().keepSpinningUntil(*until);
    if (!shown.empty()) ThreadSafeWriteln(shown);
  } catch (...) {
    LogCurrentException("SocketThread.ProcessLine");
  }
}

void TSocketThread::AnswerAtOnce(TAgentSideSocket& Sender, std::string&& Reply) {
  FOutboundQue.AddToQue(std::move(Reply), Sender.Connection());
  Sender.RequestTaken();
  ++FAwaitedReplies;
  OutboundDataWaiting();
}

void TSocketThread::RefuseOverlongLine(TAgentSideSocket& Sender, std::string_view Start) {
  try {
    AnswerAtOnce(Sender, TooLongReply(Start, FMaxResultSize));
  } catch (...) {
    LogCurrentException("AgentLineSocket.RecvBuffer");
  }
}

void TSocketThread::QueueRequest(std::string&& Line, const std::shared_ptr<TAgentLineSocket>& Connection) {
  if (Connection) {
    std::lock_guard lock(Connection->FPendingLock);
    if (Connection->FRequestsActive >= FConnectionWorkers) {
      Connection->FPending.push_back(std::move(Line));
      return;
    }
    FCommandQue.AddToQue(std::move(Line), Connection);
    ++Connection->FRequestsActive;
    return;
  }
  FCommandQue.AddToQue(std::move(Line), Connection);
}

// The connection's next waiting request takes the place of the one that ended: behind the
// requests of the other connections that came meanwhile, so that a connection with many waiting
// keeps no worker from them.
void TSocketThread::RequestDone(const std::shared_ptr<TAgentLineSocket>& Connection) {
  FInFlight.fetch_sub(1);
  if (!Connection) return;
  std::lock_guard lock(Connection->FPendingLock);
  // Once the workers stop, what still waits is dropped with its connection.
  if (FStopWorkers.load()) {
    FInFlight.fetch_sub(static_cast<int>(Connection->FPending.size()));
    Connection->FPending.clear();
  }
  if (Connection->FPending.empty()) {
    --Connection->FRequestsActive;
    return;
  }
  try {
    FCommandQue.AddToQue(std::string_view(Connection->FPending.front()), Connection);
  } catch (...) {
    // It waits in its place for the next request of the connection that ends.
    --Connection->FRequestsActive;
    throw;
  }
  Connection->FPending.pop_front();
}

// ---- the socket thread's spins and replies ----------------------------------------------------------

void TSocketThread::SpinForRequests(bool Spin) {
  if (Spin == FSpinsForRequests) return;
  FSpinsForRequests = Spin;
  plat::MessageLoop::current().setSpinBeforeSleep(Spin ? std::chrono::nanoseconds(kSpinBeforeSleep)
                                                       : std::chrono::nanoseconds(0));
}

void TSocketThread::WMOutboundData(TMessage&) {
  // Cleared before the queue is read: a reply queued from now on posts a new message.
  FOutboundPosted.store(false);
  // The replies are put into their connections' buffers first, and each connection is sent what
  // it got once the queue is empty: one send per connection for the replies of one wake-up.
  std::vector<std::shared_ptr<TAgentLineSocket>> touched;
  std::string line;
  const Clock::time_point now = Clock::now();
  for (;;) {
    std::shared_ptr<TAgentLineSocket> connection;
    if (!FOutboundQue.RemoveFromQue(line, connection)) {
      if (FOutboundQue.Count() == 0) break;
      continue;
    }
    if (FAwaitedReplies > 0) {
      FReplyAwait.Replied(now);
      // Nothing left to expect: the loop sleeps again after its usual short spin, or at once.
      if (--FAwaitedReplies == 0) {
        plat::MessageLoop::current().keepSpinningUntil({});
        SpinForRequests(FReplyAwait.SpinsForNextRequest());
      }
    }
    try {
      TAgentSideSocket* socket = connection ? connection->FSocket : nullptr;
      if (!socket || !socket->Connected()) continue;
      socket->ReplyArrived();
      std::string shown = DebugMode() ? "<" + line : std::string();
      socket->AddLine(std::move(line));
      if (!socket->FFlushPending) {
        socket->FFlushPending = true;
        touched.push_back(std::move(connection));
      }
      if (!shown.empty()) ThreadSafeWriteln(shown);
    } catch (...) {
      LogCurrentException("SocketThread.WMOutboundData");
    }
  }
  for (const auto& connection : touched) {
    try {
      TAgentSideSocket* socket = connection->FSocket;
      if (!socket) continue;
      socket->FFlushPending = false;
      if (socket->Connected()) socket->Flush();
    } catch (...) {
      LogCurrentException("SocketThread.WMOutboundData");
    }
  }
  // The sends woke their clients, and a client on this machine may wake on this very processor:
  // the kernel takes a sender for one that now waits for the answer. With no reply left to await,
  // this thread lets such a client run at once instead of at its spin's next yield.
  if (FAwaitedReplies == 0 && !touched.empty()) plat::yieldProcessor();
}

}  // namespace pw
