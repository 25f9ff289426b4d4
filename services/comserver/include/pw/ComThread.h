// The communications server's relay: the one address handhelds know. It greets every client
// connection ("reader") with a connection ID, opens connections to agents by alias on request,
// forwards each request to the agent it names, passes every line an agent sends back to the reader
// unchanged, answers a few commands of its own, and keeps the agent connections of a reader that
// dropped ("parks" them) for the configured reconnect time, so that the reader can take them back
// after reconnecting from the same address.
//
// Threads
// -------
// Everything runs on one relay thread (TComThread), driven by the notifications of its sockets;
// none of the structures below has a lock and all of them belong to that thread. A timer thread
// only posts WM_PURGE_LOST_CONNECTIONS to it at a fixed interval. What one wake-up of the thread
// receives and sends for all its connections takes one system call each way (see
// plat::net::gatherSocketCalls), not one per connection. When the thread is told to end,
// it answers every new request with kReplyServerStopping and keeps relaying while open agent
// connections still owe replies (up to 20 rounds of a second), then closes everything.
//
// Requests (after "<two-digit transaction ID>."; command words in any case; the replies are those
// of pw/ComReplies.h)
// ------------------------------------------------------------------------------------------------
//   OPENAGENT alias      the agent's answer to "NewConnect", or kReplyInvalidAlias,
//                        kReplyCannotOpen, kReplyAlreadyOpen
//   CLOSEAGENT alias     kReplyOk, or kReplyInvalidAlias, kReplyNotOpen
//   RESTOREAGENTS id     kReplyOk, or the results that waited meanwhile, or kReplyCannotRestore
//   TIME                 kReplyOk + " mm/dd/yyyy hh:nn:ss"
//   CMDAPPEND text       kReplyOk (the text, without one pair of quotes, is added to the pending
//                        command), or kReplyCommandTooLong when the pending command would grow
//                        past the receive buffer's size
//   CMDSUBMIT            the pending command is relayed as if it had been sent as one line
//   alias.command        relayed to the agent as "<transaction ID>.command"; kReplyInvalidAlias,
//                        kReplyNotOpen, kReplySendError, kReplyCommandTooLong
// A bad transaction ID is answered kReplyBadTransactionId under kServerTransactionId; while the
// server stops, every request is answered kReplyServerStopping. A connection over a listener's
// limit is answered kReplyTooManyConnections under kServerTransactionId and closed.
//
// Bounds
// ------
// What waits for one reader is bounded by MaxUnsentResults of section Buffers (1 MiB by default):
//  * a reader's requests are not relayed while what waits for it (the server's own replies, the
//    agents' results, its send buffer) and the replies still to come for the requests it has
//    relayed (counted at MaxResultSize each, the longest line an agent connection takes) could
//    pass it; they wait in its receive buffer, and the kernel's, until enough has gone out;
//  * an agent connection is not read from while the results that wait for its reader pass it, so
//    that an agent that sends more than it was asked for meets its own bound, not the server's
//    memory;
//  * results that wait for a parked connection are capped at it: past it the parked connection is
//    dropped (its agent connections closed).
// A connection that has sent no line (only blanks, or part of one) for IdleTimeout seconds of
// section Listen (60 by default) is closed.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pw/KVStart.h"
#include "pw/KvProgramIni.h"
#include "pw/ListenThrd.h"
#include "pw/buffsock.h"

namespace pw {

class TAgentOwner;
class TAgentSocket;
class TComThread;
class TLostConnection;
class TReaderSocket;

// ---- pieces without state (tests call them directly) ---------------------------------------------

// The next connection ID after Last (1000 to 9999, 1000 again after 9999) that Taken does not
// name; Last becomes it. Empty when every ID is taken (Last is then unchanged).
std::string NextConnectionId(int& Last, const std::function<bool(int)>& Taken);

// Two decimal digits other than "00".
bool ValidTransactionId(std::string_view Id);

// A received request line as the debug console shows it: unchanged, except that the text of a
// CMDAPPEND is hidden, that a CMDSUBMIT is followed by the command it submits (Pending), and that
// a request for an agent's database open ("opendatabase" or "od", any case) is shown only up to
// and including the database alias, so that no user id or password reaches the console.
std::string ComDebugRequestText(std::string_view Line, std::string_view Pending);

// "mm/dd/yyyy hh:nn:ss", the local time of Time, 24-hour clock.
std::string FormatComTime(std::chrono::system_clock::time_point Time);

// The address of a connection's peer that a restore must come from again: the IPv4 address for
// TCP/IP (the port differs with every connection), network and node for SPX/IPX, the name for
// NetBIOS.
std::string PeerAddressText(const plat::net::SockAddr& Address);

// ---- agent connections ---------------------------------------------------------------------------

// The agents a reader or a parked connection holds, in the order they were opened (one per
// upper-cased alias). Freeing the list frees every agent connection in it.
class TOpenAgents {
 public:
  explicit TOpenAgents(TAgentOwner& Owner) : FOwner(Owner) {}
  ~TOpenAgents();
  TOpenAgents(const TOpenAgents&) = delete;
  TOpenAgents& operator=(const TOpenAgents&) = delete;

  TAgentSocket* Find(const std::string& Alias) const;
  // Adds the agent; its owner becomes this list's owner.
  void Add(std::shared_ptr<TAgentSocket> Agent);
  // Takes the agent out of the list: it no longer has an owner, and its connection is closed.
  void Remove(const TAgentSocket& Agent);
  // Hands every agent, in order, to Other, whose owner becomes theirs.
  void MoveTo(TOpenAgents& Other);
  // Removes every agent (see Remove); a failure is logged under "OpenAgents.Destroy" and ends it.
  void Clear();
  bool Empty() const { return FItems.empty(); }
  // The bytes of the results that wait in the agents.
  std::size_t ResultBytes() const;
  // The replies the agents still owe.
  std::int64_t Outstanding() const;
  // The agents now in the list, for walks during which the list may change.
  std::vector<std::shared_ptr<TAgentSocket>> Items() const { return FItems; }

 private:
  TAgentOwner& FOwner;
  std::vector<std::shared_ptr<TAgentSocket>> FItems;
};

// Whoever holds agent connections: a reader, or the parked connection of a reader that dropped.
class TAgentOwner {
 public:
  TOpenAgents& OpenAgents() { return FOpenAgents; }
  // The reader, when the owner is one; results are delivered only to a reader.
  virtual TReaderSocket* Reader() { return nullptr; }
  // One of the owner's agents has queued a result line it could not deliver.
  virtual void ResultQueued(TAgentSocket& Agent) {}

 protected:
  TAgentOwner() : FOpenAgents(*this) {}
  virtual ~TAgentOwner() = default;
  TOpenAgents FOpenAgents;
};

// One connection from the server to an agent on behalf of one reader (a client control whose
// socket is a line socket). Made by OPENAGENT; freed by CLOSEAGENT, by the agent's disconnect,
// with its reader, or with its parked connection.
class TAgentSocket : public TClientSocket {
 public:
  TAgentSocket(TComThread& Thread, std::string Alias, std::string TransactionId);
  ~TAgentSocket() override;

  // OPENAGENT: replies kReplyInvalidAlias, kReplyAlreadyOpen or kReplyCannotOpen to the reader, or
  // opens the connection, whose agent's answer to "NewConnect" later reaches the reader as the
  // answer.
  static void CreateWithParent(TReaderSocket& Reader, const std::string& Alias, const std::string& TransactionId);

  const std::string& Alias() const { return FAlias; }
  TAgentOwner* Owner() const { return FOwner; }

  // Writes one command line to the agent (flushed at once) and counts a reply to wait for. False
  // when the connection's send buffer cannot take the line now; socket errors raise.
  bool SendCommand(const std::string& Line);
  // Writes a line from the agent to the reader when nothing of this agent waits before it and the
  // reader's socket takes it; queues it otherwise (also while the owner is a parked connection).
  void SendToReader(const std::string& Line);
  // Delivers queued results to the owner while it is a reader and its socket takes them; the
  // rest waits for the reader's next write notification (or for the reader's restore).
  void FlushToReader();
  bool HasResults() const { return !FResults.empty(); }
  std::size_t ResultBytes() const { return FResultBytes; }
  std::int64_t Outstanding() const { return FOutstanding; }
  // The read notification is held back while the results waiting for the reader pass the bound;
  // this receives what it announced, once they no longer do.
  void ReadHeldBack();
  // True once the connection has been closed (not while it is still being made).
  bool Gone();
  // Takes the agent out of its owner's list (closing the connection, dropping its results).
  void Free();

 private:
  friend class TOpenAgents;
  void SocketRead(TSocketBase* Socket) override;
  void Connect();
  void ReadLines();
  void ProcessLine(const std::string& Line);
  void Disconnect();
  void RecvBufferFull();
  // Puts one line into the reader's send buffer; false when it must wait for room (or the reader
  // has gone).
  bool WriteLineToReader(TReaderSocket& Reader, const std::string& Line);
  // Sends what the reader's send buffer holds.
  void FlushReader();
  // Called when the agent leaves its owner's list: closes the connection and stops counting the
  // replies it still owed.
  void Detach();
  TLineSocket* LineSocket() const;

  TComThread& FThread;
  TAgentOwner* FOwner = nullptr;
  std::string FAlias;
  std::string FTransactionId;
  std::deque<std::string> FResults;
  std::size_t FResultBytes = 0;
  // Commands sent that have had no reply line yet.
  std::int64_t FOutstanding = 0;
  // The rest of a line longer than the receive buffer is still to be dropped.
  bool FDiscarding = false;
  // Handling the lines of one receive: the reader is flushed once, at its end.
  bool FReading = false;
  // A read notification waits for the reader's results to go out.
  bool FReadHeld = false;
};

// ---- readers -----------------------------------------------------------------------------------

// One client connection (owned by its listening control).
class TReaderSocket : public TLineSocket, public TAgentOwner {
 public:
  TReaderSocket(TSockCtrl* AOwner, TComThread& Thread);
  ~TReaderSocket() override;

  const std::string& ConnectionId() const { return FConnectionId; }
  TComThread& Thread() const { return FThread; }
  TReaderSocket* Reader() override { return this; }

  // Writes TransactionId + " " + Text to the reader, or queues it until the socket takes more.
  void SendToReader(const std::string& TransactionId, const std::string& Text);
  // Puts one line into the send buffer, flushing to make room; false when the socket takes no
  // more now (or the connection is closed).
  bool WriteToReader(const std::string& Line);
  void SendToAgent(const std::string& TransactionId, const std::string& Alias, std::string_view Command);
  void CloseAgent(const std::string& TransactionId, const std::string& Alias);
  void RestoreAgents(const std::string& TransactionId, const std::string& ConnectionId);

  // Parks the open agents when parking is on, then closes; a failure is logged.
  void Close() override;
  // The requests held back by the bound first, then one receive per read notification, its lines
  // relayed as far as the bound lets them (failures logged under "ReaderSocket.RecvBuffer").
  void RecvBuffer() override;
  void DoRecvBufferFull() override;
  void DoLine(const std::string& Line, bool Complete) override;
  // The socket takes more: what waits for it goes out.
  void DoWrite() override;
  // The bytes that wait for the reader: the server's replies, its agents' results and what its
  // send buffer holds.
  std::size_t Queued() const;
  // Whether what waits and what its agents still owe could pass the bound.
  bool OverBound() const;
  // Replies have come: the requests the bound held back go on when it lets them.
  void GoOn();

 private:
  friend class TComThread;
  void DeliverWaiting();
  // Relays the complete lines held while the bound lets them; false when it stopped them.
  bool TakeLines();

  TComThread& FThread;
  std::string FConnectionId;
  std::string FPendingCommand;
  std::deque<std::string> FWaiting;  // the server's own replies that wait for room
  std::size_t FWaitingBytes = 0;
  bool FDiscarding = false;  // dropping the rest of an overlong request line
  bool FPaused = false;      // not read from while its backlog goes out
  bool FReceiving = false;   // handling the lines of one receive
  bool FHeardFrom = false;   // it has sent a line
  std::chrono::steady_clock::time_point FAcceptedAt;
};

// The agents of a reader that dropped, kept for the reconnect time.
class TLostConnection : public TAgentOwner {
 public:
  TLostConnection(TComThread& Thread, std::string ConnectionId, std::chrono::steady_clock::time_point LostAt,
                  std::string Peer);
  ~TLostConnection() override;
  const std::string& ConnectionId() const { return FConnectionId; }
  std::chrono::steady_clock::time_point LostAt() const { return FLostAt; }
  const std::string& Peer() const { return FPeer; }
  void ResultQueued(TAgentSocket& Agent) override;

 private:
  TComThread& FThread;
  std::string FConnectionId;
  std::chrono::steady_clock::time_point FLostAt;
  std::string FPeer;
};

// ---- the relay thread ----------------------------------------------------------------------------

// The waits of the server; tests shorten them.
struct TComTimings {
  static constexpr int kShutdownSteps = 10;  // the steps of one round of the stop
  int PurgeIntervalMs = 60000;  // how often parked connections are checked
  int MinuteMs = 60000;         // one minute of the reconnect setting
  int ShutdownRounds = 20;      // the stop's rounds of waiting for outstanding agent replies,
  int ShutdownStepMs = 100;     // each of kShutdownSteps steps of this length
  int IdleCheckMs = 1000;       // how often connections that have not sent a line are checked
};
// The timings the server gets when it is given none: the ones above, unless replaced.
TComTimings DefaultComTimings();
// Replaces what DefaultComTimings returns; called before the relay thread is made. Only the test
// build of the program calls it (before main, see services/comserver/testing), so that process
// tests see parked connections purged.
void SetDefaultComTimings(const TComTimings& Timings);

using TComClock = std::function<std::chrono::steady_clock::time_point()>;

struct TComOptions {
  std::filesystem::path IniFile;  // empty: the program's own settings file
  TComTimings Timings = DefaultComTimings();
  TComClock Clock;                // empty: the monotonic clock; parking times are taken from it
  int LastConnectionId = 9999;    // the first reader gets the ID after this one
};

class TComThread : public TListeningThread {
 public:
  // Posted by the timer thread (and by tests): drops parked connections older than the
  // reconnect time.
  static constexpr std::uint32_t WM_PURGE_LOST_CONNECTIONS = 0xAFCF;
  // Posted by the idle timer: closes the connections that have sent no line for
  // the idle time-out.
  static constexpr std::uint32_t WM_CLOSE_IDLE_CONNECTIONS = 0xAFD0;

  explicit TComThread(TComOptions Options = {});
  ~TComThread() override;

  // ---- for the relay's classes (relay thread only) ----
  int MaxCommandSize() const { return FMaxCommandSize; }
  int MaxResultSize() const { return FMaxResultSize; }
  std::size_t MaxUnsentResults() const { return FMaxUnsentResults; }
  const TAgentAlias* FindAlias(const std::string& Alias) const;
  // Parks the reader's agents (when parking is on and it has any).
  void Park(TReaderSocket& Reader);
  // Takes the parked connection with this ID, when it was lost by a reader at the address Peer.
  std::unique_ptr<TLostConnection> TakeLostConnection(const std::string& ConnectionId, const std::string& Peer);
  // Drops the parked connection when its waiting results have grown past the cap.
  void CheckParkedResults(TLostConnection& Lost);
  void CommandSent() { ++FOutstanding; }
  void RepliesSettled(std::int64_t Count) { FOutstanding -= Count; }

 protected:
  void Execute() override;
  void Initialize() override;
  void InitializeFailed() override;
  void Shutdown();

  void Accept(TSockCtrl* Sender, TSocketBase* Client) override;
  void Disconnect(TSockCtrl* Sender, TSocketBase* Client) override;
  void ProcessLine(TReaderSocket& Reader, const std::string& Line);
  void WMPurgeLostConnections(TMessage& Message);
  void WMCloseIdleConnections(TMessage& Message);
  // Answers a connection that the listener does not take, before it closes it.
  void Refuse(TSocketBase* Client);

 private:
  friend class TReaderSocket;
  class TTimerThread;
  std::string NextConnectionId();
  std::chrono::steady_clock::time_point Now() const;
  void Teardown();
  void StopTimers();
  void PumpFor(int Ms);

  TComOptions FOptions;
  std::unique_ptr<TPelliwenComIniFile> FIniFile;
  std::shared_ptr<TTimerThread> FTimer;
  std::shared_ptr<TTimerThread> FIdleTimer;
  bool FShuttingDown = false;
  int FLastConnectionId = 9999;
  std::vector<std::unique_ptr<TLostConnection>> FLostConnections;
  TAgentAliasList FAgentAliases;
  std::chrono::milliseconds FReconnectTimeout{0};
  int FMaxCommandSize = 2048;
  int FMaxResultSize = 2048;
  std::size_t FMaxUnsentResults = kMaxUnsentResultsDefault;
  std::chrono::seconds FIdleTimeout{kIdleTimeoutDefault};
  // Replies still owed by the agent connections that are open.
  std::int64_t FOutstanding = 0;
};

}  // namespace pw
