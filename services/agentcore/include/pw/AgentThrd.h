// The agent framework: the skeleton every agent program (ODBC, file, message queue, print, echo,
// transaction server) is built from.
//
// Threads and queues
// ------------------
// One socket thread (TSocketThread) owns every socket of the process: the listening controls, one
// per transport, and every accepted connection. A received request line goes, with its connection,
// onto the command queue; a fixed pool of workers (TWorkerThread, named "A", "B", ...) takes lines
// from it, parses and executes them and puts the reply lines on the outbound queue; a posted
// message wakes the socket thread, which writes them to their connections. Workers never touch a
// socket. Requests of one connection may run on several workers at once, so replies can leave in
// another order than their requests; clients match them by transaction ID. Whether a worker
// spins for its next request, and how long the socket thread spins for the replies it awaits,
// are the policies of pw/AgentSpin.h.
//
// What an agent supplies
// ----------------------
//   * a settings class (a TPelliwenIniFile subclass),
//   * a connection class: the per-connection state, a TAgentLineSocket subclass,
//   * a worker class: the command interpreter, a TWorkerThread subclass overriding ExecuteCommand,
// by deriving from TSocketThread with an Initialize override that ends in InitializeAgent, which
// sets them, gives every agent kAgentWorkerThreads workers and calls TSocketThread::Initialize.
// Process-wide state of the agent (connection pools, alias tables) is made there too and freed in
// its Shutdown override after TSocketThread::Shutdown has returned: by then every worker has ended
// and every connection is closed, so nothing uses that state any more.
//
// Connections
// -----------
// The bytes on the wire are handled by the socket object that the listening control owns
// (TAgentSideSocket, below); only the socket thread touches it. The connection as the agent sees
// it is a separate, shared object (TAgentLineSocket): queued and running requests hold it by
// shared ownership, so it outlives its socket when the client leaves while its requests still
// run, and it is released (its destructor runs) when the last holder lets go. A reply for a
// connection that has closed meanwhile is dropped. Several workers may use one connection at
// once: an agent's connection class locks what it changes.
//
// One connection holds at most its share of the workers (`[Buffers] MaxConnectionWorkers`, half of
// them unless set), so that a client whose requests wait long (a receive, a script) leaves workers
// to the other clients: a request that arrives while its connection has its share queued or
// running waits in the connection's own queue, and goes to the back of the workers' queue when one
// of them ends, so that the connections' requests take turns. An agent that sets
// FOneRequestPerConnection has a share of one: the requests of one connection run one at a time,
// in arrival order (the commands a script sends run inline on the script's worker and wait for
// nothing).
//
// Stopping
// --------
// When the message loop ends, the socket thread answers every new request at once with "108 Agent
// is shutting down" and starts a shutdown thread, which waits (up to 20 s) until no request is in
// flight and every reply has been handed to its socket, then stops the workers and waits for them
// to end (a worker stuck in a call ends the process after a log entry), then has the socket
// thread free the listening controls and connections, and finally frees the queues' contents and
// the settings. The socket thread keeps pumping messages meanwhile, for up to 40 s.
//
// Scripts
// -------
// The built-in word runscript goes to TWorkerThread::RunScript: the echo agent (agent kind 16)
// refuses it, every other agent hands it to the script runner that the program installed with
// SetScriptRunner; without one the answer is "058 Error initializing scripting engine".
//
// The program
// -----------
// An agent's main is one call of RunServiceProgram (pw/MainThrd.h) with its two words and a
// factory of its socket thread, as services/echo shows.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "pw/AgentSpin.h"
#include "pw/KVStart.h"
#include "pw/KvIni.h"
#include "pw/LineProtocol.h"
#include "pw/ListenThrd.h"
#include "pw/Ques.h"
#include "pw/Thread.h"
#include "plat/sync.h"
#include "pw/buffsock.h"

namespace pw {

class TSocketThread;
class TWorkerThread;
class TAgentSideSocket;
class TShutdownThread;

// ---- connections ---------------------------------------------------------------------------------

// One client connection as the agent sees it. Agents derive their connection classes from it to
// hold per-connection state (a delimiter, open databases, open files); the derived class guards
// that state against concurrent use by several workers. Made on the socket thread when the
// connection is accepted; destroyed on whichever thread lets go of it last.
class TAgentLineSocket {
 public:
  TAgentLineSocket() = default;
  virtual ~TAgentLineSocket() = default;
  TAgentLineSocket(const TAgentLineSocket&) = delete;
  TAgentLineSocket& operator=(const TAgentLineSocket&) = delete;

  // True once the client's connection has been closed; replies for it are dropped. Any thread.
  bool Closed() const { return FClosed.load(); }
  // The requests that wait here while the connection has its share of the workers. Any thread.
  std::size_t WaitingRequests() {
    std::lock_guard lock(FPendingLock);
    return FPending.size();
  }

 protected:
  // Called once, on the socket thread, as soon as the client's connection is closed, while its
  // requests may still be queued or running. A connection whose requests can wait a long time
  // for something (a receive with a time-out) ends those waits here, so that a client that left
  // does not keep workers from the others. Must not block.
  virtual void ClientClosed() {}

 private:
  friend class TAgentSideSocket;
  friend class TSocketThread;
  void MarkClosed() {
    if (!FClosed.exchange(true)) ClientClosed();
  }
  std::atomic<bool> FClosed{false};
  TAgentSideSocket* FSocket = nullptr;  // socket thread only; null once the socket is gone
  // How many of this connection's requests are queued for the workers or running, and the
  // requests that arrived while that was its share.
  std::mutex FPendingLock;
  int FRequestsActive = 0;
  std::deque<std::string> FPending;
};

// Makes the connection object of a newly accepted connection.
using TLineSocketClass = std::function<std::shared_ptr<TAgentLineSocket>()>;
template <class T>
TLineSocketClass LineSocketClassOf() {
  static_assert(std::is_base_of_v<TAgentLineSocket, T>);
  return [] { return std::make_shared<T>(); };
}

// The socket object of one accepted connection (socket thread only). Owned by its listening
// control; holds the connection object, made when the connection is accepted, for as long as it
// lives.
//  * A receive failure of one connection is logged under "AgentLineSocket.RecvBuffer" and disturbs
//    no other. A request line longer than the receive buffer is logged ("Read buffer full, user
//    did not flush"), answered "115 Pelliwen command is too long" (TooLongReply) and discarded up
//    to its line end; the connection stays open.
//  * A reply that does not fit into the free part of the send buffer waits in the connection's
//    outgoing queue and goes out, in order, as soon as the socket takes more; it is never dropped.
//  * A client that does not take its replies is not read from while they could pass the agent's
//    MaxUnsentResults bytes: those waiting to be sent, and those of its requests taken and not
//    answered yet, counted at MaxResultSize; reading goes on once they are down to that again.
class TAgentSideSocket : public TLineSocket {
 public:
  TAgentSideSocket(TSockCtrl* AOwner, TSocketThread* Thread);
  ~TAgentSideSocket() override;

  // The connection object; null for a listening socket and for a connection refused by the
  // listener's limit.
  const std::shared_ptr<TAgentLineSocket>& Connection() const { return FConnection; }
  void AttachConnection(std::shared_ptr<TAgentLineSocket> Connection);

  // Puts one reply line (with CR LF) into the send buffer when it fits (sending what the buffer
  // holds first when there is no room), else queues it behind the waiting ones; Flush sends it.
  void AddLine(std::string Line);
  // The bytes of replies not sent yet: those waiting and those in the send buffer.
  std::size_t UnsentBytes() const { return FWaitingBytes + static_cast<std::size_t>(SendCount()); }
  // A request of this connection went to the workers; its reply came back (socket thread).
  void RequestTaken();
  void ReplyArrived();

  void RecvBuffer() override;
  void DoRecvBufferFull() override;
  // Sends until the socket takes no more, moving waiting replies into the freed room.
  void Flush() override;

 private:
  void ReceiveOnce();
  bool DiscardToLineEnd();
  void NoteUnsent();
  void Wait(std::string Line);
  bool OverBound() const;
  bool TakeLines();

  TSocketThread* FThread;
  std::shared_ptr<TAgentLineSocket> FConnection;
  std::deque<std::string> FWaiting;
  std::size_t FWaitingBytes = 0;
  bool FPaused = false;
  std::size_t FRequestsInFlight = 0;
  bool FReceiving = false;
  bool FDiscarding = false;
  bool FCountedUnsent = false;
  // Replies of this wake-up went into the buffer; the socket thread flushes it when the queue is
  // empty.
  bool FFlushPending = false;
  friend class TSocketThread;
};

// ---- workers -------------------------------------------------------------------------------------

// Makes one worker of the pool: (socket thread, name).
using TWorkerThreadClass = std::function<std::shared_ptr<TWorkerThread>(TSocketThread&, const std::string&)>;
template <class T>
TWorkerThreadClass WorkerThreadClassOf() {
  static_assert(std::is_base_of_v<TWorkerThread, T>);
  return [](TSocketThread& Thread, const std::string& Name) { return std::make_shared<T>(Thread, Name); };
}

// One request executor. An agent's worker class overrides ExecuteCommand, which reads the parsed
// command (Words, Arguments, WordCount, CommandText) and the connection, and sets FReply (code and
// text, without transaction ID) on every path, ending with "051 Unknown command" when no command
// matches. A failure that escapes it is answered "052 Error processing command" and logged; the
// connection stays open and the worker goes on.
class TWorkerThread : public TThread {
 public:
  TWorkerThread(TSocketThread& SocketThread, std::string Name);
  ~TWorkerThread() override;

  const std::string& Name() const { return FName; }
  // True while a request executes.
  bool Busy() const { return FBusy.load(); }

  // Executes the request line in FCommandText as received: splits off the transaction ID, parses,
  // answers the built-in words (name, newconnect, runscript) or calls ExecuteCommand, and queues
  // the reply for FConnection.
  void ExecuteCommandFromSocket();
  // Runs one command line for a script on the script's connection: no transaction ID, no built-in
  // words. Returns the reply (code and text); a failure returns "052 Error processing command" and
  // is logged under "WorkerThread.ExecuteCommandFromScript".
  std::string ExecuteCommandFromScript(const std::string& Command);
  // The parse of FCommandText into the word fields; a failure is raised again with
  // "[ParseCommand] " in front of its message.
  void ParseCommand();
  // The same parse of a command text held elsewhere.
  void ParseCommandText(std::string_view Text);
  // Assembles the reply line (CR LF escaped, cut with code 110 past the result size), queues it
  // with FConnection and wakes the socket thread. Failures are raised again with "[SendResult] ".
  void SendResult(const std::string& TransactionId, std::string Reply);

  // The runscript road: refused with 059 by the echo agent (agent kind 16); otherwise handed to
  // the installed script runner (see SetScriptRunner), which sets the reply through
  // SetScriptReply or ScriptError. FScriptReply is "055 The script never assigned a response" on
  // entry; without a script runner the reply is "058 Error initializing scripting engine".
  void RunScript();
  // A script error: the reply becomes "057 " + Text (also after a result the script had set).
  void ScriptError(const std::string& Text);
  // Why the running request should end now rather than go on waiting or running: its client has
  // closed the connection, or the agent is stopping (the workers had their time to finish); null
  // while neither. A request that can last (a script) asks it now and then. Worker thread.
  const char* EndReason() const;
  void SetScriptReply(const std::string& Reply) { FScriptReply = Reply; }
  std::vector<std::string>& ScriptParameters() { return FScriptParameters; }

  // The parsed request, for interpreters and the script host.
  const std::string& CommandText() const { return FCommand.CommandText; }
  const std::string& Arguments() const { return FCommand.Arguments; }
  int WordCount() const { return FCommand.WordCount; }
  // Word i (1 to 5) of the request; Word(1) is always empty.
  const std::string& Word(int i) const { return FCommand.Words.at(static_cast<std::size_t>(i)); }
  TSocketThread& SocketThread() const { return FSocketThread; }

 protected:
  // The agent's interpreter (see the class comment).
  virtual void ExecuteCommand() = 0;

  // The connection of the request being executed, as the agent's connection class.
  template <class T>
  T& ConnectionAs() const {
    T* c = dynamic_cast<T*>(FConnection.get());
    if (!c) throw Exception("The connection is not of the agent's connection class");
    return *c;
  }

  void Execute() override;

  TSocketThread& FSocketThread;
  const std::string FName;
  std::shared_ptr<TAgentLineSocket> FConnection;
  TParsedCommand FCommand;
  std::string FReply;
  // The request line as received, while its command runs (the parse refers to it).
  std::string FLine;

 private:
  std::atomic<bool> FBusy{false};
  std::vector<std::string> FScriptParameters;
  std::string FScriptReply;
};

// The script host's entry: runs the runscript request of the worker (its Arguments name the file
// and the parameters) and sets the worker's reply through SetScriptReply or ScriptError. Runs on
// the worker thread. Installed once by the program before the agent starts; may raise, which
// answers "058 Error initializing scripting engine".
using TScriptRunner = std::function<void(TWorkerThread& Worker)>;
// Installs runner (an empty one removes it) and returns the one it replaces.
TScriptRunner SetScriptRunner(TScriptRunner Runner);

// ---- the socket thread -----------------------------------------------------------------------------

// How many workers every agent runs: a request beyond this many at once waits for one of them.
inline constexpr int kAgentWorkerThreads = 10;

// The waits the framework makes; tests shorten them.
struct TAgentTimings {
  int IdleRounds = 20;            // the shutdown thread's checks for idleness ...
  int BusyPauseMs = 1000;         // ... each after this pause while busy,
  int IdlePauseMs = 500;          // and this one once idle
  int WorkerStopMs = 10000;       // how long the stopped workers get to end
  int ShutdownWaitMs = 40000;     // how long the socket thread pumps for the shutdown thread
  int RequestDelayMs = 0;         // test hook: every worker waits this long before a request
};
// The timings a socket thread gets when it is given none: the ones above, unless replaced.
TAgentTimings DefaultAgentTimings();
// Replaces what DefaultAgentTimings returns; called before any socket thread is made. Only the test
// builds of the programs call it (before main, see services/agentcore/testing), so that process
// tests can make requests that last: nothing in a shipped program reaches it.
void SetDefaultAgentTimings(const TAgentTimings& Timings);

class TSocketThread : public TListeningThread {
 public:
  // The workers' wake-up for the socket thread: replies are waiting on the outbound queue.
  static constexpr std::uint32_t WM_OUTBOUND_DATA = 0xAFCE;

  explicit TSocketThread(TAgentTimings Timings = DefaultAgentTimings());
  ~TSocketThread() override;

  // Posts WM_OUTBOUND_DATA unless one is already on its way. Any thread; a failure is raised as
  // Exception "[OutboundDataWaiting] " + its message.
  void OutboundDataWaiting();
  // True when stopping, no request is in flight, the outbound queue is empty and no reply waits in
  // a connection for room; when replies are still queued, wakes the socket thread. Any thread.
  bool IsIdle();
  // Connections holding reply bytes their socket has not taken yet. Any thread.
  int UnsentConnections() const { return FUnsentConnections.load(); }
  // Requests on the command queue that no worker has taken yet. Any thread.
  int QueuedRequests() const { return FCommandQue.Count(); }

  // "000 " + the service display name: the reply of name and newconnect.
  const std::string& NameReply() const { return FNameReply; }
  int MaxResultSize() const { return FMaxResultSize; }
  std::size_t MaxUnsentResults() const { return FMaxUnsentResults; }
  // How many workers the requests of one connection may hold at once (see Connections above).
  int ConnectionWorkers() const { return FConnectionWorkers; }
  // The agent's settings; valid from Initialize until Shutdown frees them (after the workers).
  TPelliwenIniFile& IniFile() const { return *FIniFile; }
  const TAgentTimings& Timings() const { return FTimings; }

 protected:
  // Runs on the socket thread: Initialize, the message loop, then the stop (see the file comment).
  void Execute() override;
  // Checks the agent's four settings, reads the buffer sizes, makes the queues, starts the workers
  // and the listening controls. Raises plain exceptions for a missing setting and EKvInitError
  // "Could not initialize any sockets." when nothing listens.
  void Initialize() override;
  // The end of an agent's Initialize override: its settings, the makers of its connections and of
  // its workers, kAgentWorkerThreads workers, then TSocketThread::Initialize.
  void InitializeAgent(std::unique_ptr<TPelliwenIniFile> IniFile, TLineSocketClass LineSocketClass,
                       TWorkerThreadClass WorkerThreadClass);
  void InitializeFailed() override;
  // Runs on the shutdown thread: waits for idleness, stops and joins the workers, has the socket
  // thread free the listening controls and connections, clears the queues and frees the settings.
  // An override calls this first, then frees the agent's own objects.
  virtual void Shutdown();

  // The connection events of the listening controls (socket thread).
  void Accept(TSockCtrl* Sender, TSocketBase* Client) override;
  void Disconnect(TSockCtrl* Sender, TSocketBase* Client) override;
  // The line event of every accepted connection (socket thread).
  // Line is handed on to the workers as it is.
  void ProcessLine(TAgentSideSocket& Sender, std::string&& Line);

  // Set by InitializeAgent (or an Initialize override of its own) before TSocketThread::Initialize.
  std::unique_ptr<TPelliwenIniFile> FIniFile;
  TLineSocketClass FLineSocketClass;
  TWorkerThreadClass FWorkerThreadClass;
  int FWorkerThreads = 0;
  // Run the requests of one connection one at a time, in arrival order (a share of one worker,
  // whatever the settings say; see Connections above).
  bool FOneRequestPerConnection = false;

 private:
  friend class TWorkerThread;
  friend class TAgentSideSocket;
  friend class TShutdownThread;
  static constexpr std::uint32_t WM_TEARDOWN = 0xAFCF;

  void WMOutboundData(TMessage& Message);
  void WMTeardown(TMessage& Message);
  bool WaitForShutdownThread(const TShutdownThread& Thread);
  void StopWorkers();
  void TearDownSockets();
  // A worker has finished a request of Connection (its reply, if any, is on the outbound queue):
  // the connection's next waiting request goes to the back of the command queue in its place.
  void RequestDone(const std::shared_ptr<TAgentLineSocket>& Connection);
  // Hands the request line on to the command queue, or parks it in its connection's queue while
  // the connection has its share of the workers.
  void QueueRequest(std::string&& Line, const std::shared_ptr<TAgentLineSocket>& Connection);
  // Queues Reply for Sender's connection as the answer to a line no worker runs (socket thread).
  void AnswerAtOnce(TAgentSideSocket& Sender, std::string&& Reply);
  // A request line that did not fit into the receive buffer, of which Start is the first part.
  void RefuseOverlongLine(TAgentSideSocket& Sender, std::string_view Start);

  const TAgentTimings FTimings;
  std::vector<std::shared_ptr<TWorkerThread>> FWorkers;
  TThreadSafeQue<TAgentLineSocket> FCommandQue;
  TThreadSafeQue<TAgentLineSocket> FOutboundQue;
  std::atomic<bool> FShuttingDown{false};
  std::atomic<bool> FStopWorkers{false};
  // Requests handed to the command queue and not yet finished by a worker: counted before a
  // request is queued and uncounted after its reply is queued, so that a request a worker has
  // taken but not yet started never looks idle.
  std::atomic<int> FInFlight{0};
  // Connections holding bytes or replies the socket has not taken yet.
  std::atomic<int> FUnsentConnections{0};
  std::atomic<bool> FOutboundPosted{false};
  // Socket thread only: requests taken whose replies have not come back through the outbound
  // queue yet.
  int FAwaitedReplies = 0;
  TReplyAwait FReplyAwait;
  // Socket thread only: whether the message loop spins before it sleeps (see
  // TReplyAwait::SpinsForNextRequest).
  bool FSpinsForRequests = true;
  void SpinForRequests(bool Spin);
  std::string FNameReply;
  int FMaxCommandSize = 0;
  int FMaxResultSize = 0;
  std::size_t FMaxUnsentResults = kMaxUnsentResultsDefault;
  int FConnectionWorkers = 1;
  // Signalled by the socket thread when the teardown the shutdown thread asked for is done.
  std::mutex FTeardownLock;
  std::shared_ptr<plat::Event> FTeardownDone;
};

}  // namespace pw
