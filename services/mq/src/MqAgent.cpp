#include "pw/MqAgent.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <thread>

#include "pw/LineProtocol.h"
#include "pw/MqReplies.h"
#include "pw/NTSrvc.h"
#include "pw/Strings.h"

namespace pw {

using namespace mqagent;

namespace {

// Runs one operation of the interpreter; a failure that escapes it is raised again with the
// operation's name in front, so that the logged text shows the chain of operations.
template <class F>
void Operation(const char* Name, F&& Body) {
  try {
    Body();
  } catch (...) {
    throw Exception(std::string("[") + Name + "] " + CurrentExceptionMessage());
  }
}

// Runs a message-queue call; a failure becomes the reply Prefix + its message. True when it ran.
template <class F>
bool Protected(std::string& Reply, const char* Prefix, F&& Body) {
  try {
    Body();
    return true;
  } catch (const std::exception& e) {
    Reply = Prefix + MqFailureMessage(e);
  }
  return false;
}

// The transaction argument of a send or receive on Queue: none for a queue whose alias is not
// transactional; the connection's transaction when one is active; else WithoutTransaction.
plat::MqTxArg TransactionArgument(const TMsgQueue& Queue, const plat::MqTransaction& Transaction,
                                  plat::MqTxMode WithoutTransaction) {
  if (!Queue.FTransactional) return plat::MqTxMode::None;
  if (Transaction) return Transaction;
  return WithoutTransaction;
}

// The time-out of a receive in milliseconds: empty text gives Default; otherwise whole seconds,
// at least one, whose milliseconds fit 32 bits. False when the text is not such a number.
bool ReceiveTimeout(const std::string& Text, int Default, int32_t& Ms) {
  if (Text.empty()) {
    Ms = Default;
    return true;
  }
  int seconds = 0;
  try {
    seconds = StrToInt(Text);
  } catch (const EConvertError&) {
    return false;
  }
  int64_t ms = int64_t(seconds) * 1000;
  if (ms < 1000 || ms > std::numeric_limits<int32_t>::max()) return false;
  Ms = static_cast<int32_t>(ms);
  return true;
}

// The bytes "label|body" takes in a reply line, where every CR LF is written as "[13][10]".
std::size_t ReplyBytes(const std::string& Label, const std::string& Body) {
  auto lineEnds = [](const std::string& Text) {
    std::size_t n = 0;
    for (std::size_t i = Text.find("\r\n"); i != std::string::npos; i = Text.find("\r\n", i + 2)) ++n;
    return n;
  };
  return Label.size() + 1 + Body.size() + 6 * (lineEnds(Label) + lineEnds(Body));
}

// How many of those bytes a reply under a transaction ID of IdBytes carries whole: the line (ID,
// blank, "000 ", label, "|", body) must stay within MaxResultSize - 4 characters, or it is cut.
std::size_t ReplyRoom(int MaxResultSize, std::size_t IdBytes) {
  const int64_t room = int64_t(MaxResultSize) - 4 - int64_t(IdBytes) - 1 - 4;
  return room > 0 ? static_cast<std::size_t>(room) : 0;
}

TMqTimings& DefaultTimings() {
  static TMqTimings t;
  return t;
}

}  // namespace

TMqTimings DefaultMqTimings() { return DefaultTimings(); }

void SetDefaultMqTimings(const TMqTimings& Timings) { DefaultTimings() = Timings; }

std::string MqFailureMessage(const std::exception& E) {
  std::string text = E.what();
  if (!text.empty()) return text;
  auto* mq = dynamic_cast<const plat::MqError*>(&E);
  if (!mq) return text;
  text = plat::mqErrorText(mq->errc());
  if (!text.empty()) return text;
  char code[9];
  std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(mq->code()));
  return std::string("OLE error ") + code;
}

// ---- the connection ---------------------------------------------------------------------------------

TMsgQueLineSocket::~TMsgQueLineSocket() {
  for (auto& entry : FQueues) {
    try {
      entry.second->FQueue.close();
    } catch (const std::exception& e) {
      // A queue that cannot be closed leaves neither the others nor the transaction open.
      try {
        LogException(Exception("[FreeMsgQueLineSocket] " + std::string(e.what())), "SocketThread.Disconnect");
      } catch (...) {
        // The log itself failed: nothing is left to tell.
      }
    }
  }
  if (FTransaction) {
    try {
      FTransaction.abort();
    } catch (...) {
      // Resolved already (committed or aborted and not yet ended): nothing to undo.
    }
  }
}

std::shared_ptr<TMsgQueue> TMsgQueLineSocket::RetrieveQueue(const std::string& Alias) const {
  std::string key = LowerCaseWord(Alias);
  std::lock_guard lock(FLock);
  for (const auto& [name, queue] : FQueues)
    if (name == key) return queue;
  return nullptr;
}

TMsgQueLineSocket::TAdded TMsgQueLineSocket::AddQueue(const std::string& Alias, std::shared_ptr<TMsgQueue> Queue) {
  std::string key = LowerCaseWord(Alias);
  std::lock_guard lock(FLock);
  // An open that ran while its client left (or the agent stopped) would otherwise leave a queue
  // that the next receive waits on for its whole time-out.
  if (FCancelled) {
    Queue->FQueue.close();
    return TAdded::Cancelled;
  }
  for (const auto& entry : FQueues)
    if (entry.first == key) return TAdded::AlreadyOpen;
  FQueues.emplace_back(std::move(key), std::move(Queue));
  return TAdded::Added;
}

std::shared_ptr<TMsgQueue> TMsgQueLineSocket::TakeQueue(const std::string& Alias) {
  std::string key = LowerCaseWord(Alias);
  std::lock_guard lock(FLock);
  auto it = std::find_if(FQueues.begin(), FQueues.end(), [&](const auto& e) { return e.first == key; });
  if (it == FQueues.end()) return nullptr;
  auto queue = std::move(it->second);
  FQueues.erase(it);
  return queue;
}

plat::MqTransaction TMsgQueLineSocket::Transaction() const {
  std::lock_guard lock(FLock);
  return FTransaction;
}

bool TMsgQueLineSocket::SetTransaction(plat::MqTransaction Transaction) {
  std::lock_guard lock(FLock);
  if (FTransaction) return false;
  FTransaction = std::move(Transaction);
  return true;
}

plat::MqTransaction TMsgQueLineSocket::TakeTransaction() {
  std::lock_guard lock(FLock);
  return std::exchange(FTransaction, plat::MqTransaction());
}

void TMsgQueLineSocket::CancelReceives() {
  std::vector<std::shared_ptr<TMsgQueue>> queues;
  {
    std::lock_guard lock(FLock);
    FCancelled = true;
    for (const auto& entry : FQueues) queues.push_back(entry.second);
  }
  for (const auto& q : queues) q->FQueue.close();
}

// ---- the interpreter ----------------------------------------------------------------------------------

TMsgQueSocketThread& TMsgQueWorkerThread::Agent() const {
  auto* agent = dynamic_cast<TMsgQueSocketThread*>(&SocketThread());
  if (!agent) throw Exception("The worker does not belong to a message-queue agent");
  return *agent;
}

void TMsgQueWorkerThread::ExecuteCommand() {
  Operation("ExecuteCommand", [this] {
    const std::string command = LowerCaseWord(Word(2));
    const std::string queueCommand = LowerCaseWord(Word(3));
    auto is = [](const std::string& w, std::initializer_list<const char*> forms) {
      return std::any_of(forms.begin(), forms.end(), [&](const char* f) { return w == f; });
    };
    if (is(command, {"open", "o"})) {
      Operation("Open", [this] { Open(); });
    } else if (is(command, {"close", "c"})) {
      Operation("Close", [this] { Close(); });
    } else if (is(command, {"fetchaliases", "fa"})) {
      Operation("FetchAliases", [this] { FetchAliases(); });
    } else if (is(command, {"begintransaction", "begintran", "bt"})) {
      Operation("BeginTransaction", [this] { BeginTransaction(); });
    } else if (is(command, {"endtransaction", "endtran", "et"})) {
      Operation("EndTransaction", [this] { EndTransaction(); });
    } else if (is(command, {"committransaction", "committran", "ct"})) {
      Operation("CommitTransaction", [this] { CommitTransaction(); });
    } else if (is(command, {"aborttransaction", "aborttran", "at"})) {
      Operation("AbortTransaction", [this] { AbortTransaction(); });
    } else if (is(queueCommand, {"send", "s"})) {
      Operation("Send", [this] { Send(); });
    } else if (is(queueCommand, {"receive", "r"})) {
      Operation("Receive", [this] { Receive(); });
    } else {
      FReply = kReplyUnknownCommand;
    }
  });
}

void TMsgQueWorkerThread::Open() {
  std::string rest = Arguments(), alias, keyword;
  SplitFirst(rest, " ", alias);
  SplitFirst(rest, " ", keyword);
  alias = LowerCaseWord(alias);
  keyword = LowerCaseWord(keyword);
  std::string queueName = StripQuotes(rest);
  if (alias.empty()) {
    FReply = SyntaxErrorReply(kNeedAlias);
    return;
  }
  plat::MqAccess access;
  if (keyword == "send") {
    access = plat::MqAccess::Send;
  } else if (keyword == "receive") {
    access = plat::MqAccess::Receive;
  } else {
    FReply = SyntaxErrorReply(kNeedKeyword);
    return;
  }
  TMsgQueLineSocket& connection = Connection();
  std::shared_ptr<TMsgQueue> open;
  Operation("RetrieveQueue", [&] { open = connection.RetrieveQueue(alias); });
  if (open) {
    FReply = kReplyAlreadyOpen;
    return;
  }
  const TMqAlias* settings = Agent().FindAlias(alias);
  if (!settings) {
    FReply = kReplyInvalidAlias;
    return;
  }
  if (queueName.empty()) queueName = settings->QueueName;
  auto queue = std::make_shared<TMsgQueue>();
  queue->FTransactional = settings->Transactional;
  bool opened = Protected(FReply, kReplyOpenFailed, [&] {
    plat::MqQueueInfo info;
    // Receiving needs the queue to be there now; a send names it directly and finds it at each send.
    if (access == plat::MqAccess::Receive)
      info.setPathName(settings->ComputerName + "\\" + queueName);
    else
      info.setFormatName("DIRECT=OS:" + settings->ComputerName + "\\" + queueName);
    queue->FQueue = info.open(access, plat::MqShare::DenyNone);
    if (!queue->FQueue.isOpen()) throw Exception("IsOpen returned false");
  });
  if (!opened) return;
  switch (connection.AddQueue(alias, queue)) {
    case TMsgQueLineSocket::TAdded::Added:
      FReply = kReplyOk;
      break;
    case TMsgQueLineSocket::TAdded::AlreadyOpen:
      // Another request of this connection opened the alias meanwhile.
      queue->FQueue.close();
      FReply = kReplyAlreadyOpen;
      break;
    case TMsgQueLineSocket::TAdded::Cancelled:
      FReply = std::string(kReplyOpenFailed) + kOpenCancelled;
      break;
  }
}

void TMsgQueWorkerThread::Close() {
  const std::string alias = Word(3);
  if (alias.empty()) {
    FReply = SyntaxErrorReply(kNeedAlias);
    return;
  }
  std::shared_ptr<TMsgQueue> queue = Connection().TakeQueue(alias);
  if (!queue) {
    FReply = kReplyNotOpen;
    return;
  }
  try {
    queue->FQueue.close();
  } catch (const std::exception& e) {
    LogException(e, "CloseQueue");
  }
  FReply = kReplyOk;
}

std::shared_ptr<TMsgQueue> TMsgQueWorkerThread::RetrieveOpenQueue(const std::string& Alias) {
  std::shared_ptr<TMsgQueue> queue;
  Operation("RetrieveQueue", [&] { queue = Connection().RetrieveQueue(Alias); });
  if (!queue) FReply = kReplyNotOpen;
  return queue;
}

void TMsgQueWorkerThread::Send() {
  const std::string alias = Word(2);
  std::string body = Arguments(), label;
  SplitFirst(body, " ", label);
  if (label.empty()) {
    FReply = SyntaxErrorReply(kNeedLabel);
    return;
  }
  std::shared_ptr<TMsgQueue> queue = RetrieveOpenQueue(alias);
  if (!queue) return;
  // One that no receive could take whole (not even under the shortest transaction ID) would be cut
  // in its reply and lost.
  const std::size_t bytes = ReplyBytes(label, body), room = ReplyRoom(SocketThread().MaxResultSize(), 0);
  if (bytes > room) {
    FReply = kReplySendFailed + TooLongForAReply(bytes, room) + kNeverReceivable;
    return;
  }
  plat::MqTxArg transaction = TransactionArgument(*queue, Connection().Transaction(), plat::MqTxMode::SingleMessage);
  if (!Protected(FReply, kReplySendFailed, [&] {
        if (!queue->FQueue.isOpen()) throw Exception("Destination queue not open");
        plat::MqMessage message;
        message.setLabel(label);
        message.setBody(body);
        message.setDelivery(plat::MqDelivery::Recoverable);
        message.setJournal(plat::MqJournal::DeadLetter);
        message.send(queue->FQueue, transaction);
      }))
    return;
  FReply = kReplyOk;
}

void TMsgQueWorkerThread::Receive() {
  const std::string alias = Word(2);
  int32_t timeoutMs = 0;
  if (!ReceiveTimeout(Word(4), Agent().MqTimings().DefaultReceiveTimeoutMs, timeoutMs)) {
    FReply = SyntaxErrorReply(kInvalidTimeout);
    return;
  }
  std::shared_ptr<TMsgQueue> queue = RetrieveOpenQueue(alias);
  if (!queue) return;
  plat::MqTxArg transaction = TransactionArgument(*queue, Connection().Transaction(), plat::MqTxMode::None);
  // The reply goes out under the request's transaction ID.
  std::string_view command;
  const std::size_t room = ReplyRoom(SocketThread().MaxResultSize(), SplitTransactionId(FLine, command).size());
  Protected(FReply, kReplyReceiveFailed, [&] {
    if (!queue->FQueue.isOpen()) throw Exception("Queue not open");
    // The message is looked at before it is taken: one whose body is not text would be lost to the
    // client, so it is kept in the dead-letter queue instead; one too long for the reply line would
    // be cut, so it stays where it is.
    plat::MqReceiveResult r = queue->FQueue.receiveText(
        transaction, false, timeoutMs,
        [room](const std::string& Label, const std::string& Body) { return ReplyBytes(Label, Body) <= room; });
    switch (r.status) {
      case plat::MqReceiveResult::Empty:
        FReply = kReplyEmpty;
        break;
      case plat::MqReceiveResult::NotText:
        FReply = kReplyNotText;
        break;
      case plat::MqReceiveResult::Refused:
        FReply = kReplyReceiveFailed +
                 TooLongForAReply(ReplyBytes(r.message.label(), r.message.body()), room) + kStaysInQueue;
        break;
      case plat::MqReceiveResult::Received:
        FReply = kReplyOkWith + r.message.label() + "|" + r.message.body();
        break;
    }
  });
}

void TMsgQueWorkerThread::FetchAliases() { FReply = kReplyOkWith + Agent().MqAliasNames(); }

void TMsgQueWorkerThread::BeginTransaction() {
  TMsgQueLineSocket& connection = Connection();
  if (connection.Transaction()) {
    FReply = kReplyTransactionActive;
    return;
  }
  plat::MqTransaction transaction;
  if (!Protected(FReply, kReplyBeginFailed, [&] { transaction = plat::MqTransactionDispenser().beginTransaction(); }))
    return;
  // Another request of this connection may have begun one meanwhile; this one is dropped unused.
  FReply = connection.SetTransaction(std::move(transaction)) ? kReplyOk : kReplyTransactionActive;
}

void TMsgQueWorkerThread::EndTransaction() {
  plat::MqTransaction transaction = Connection().TakeTransaction();
  if (!transaction) {
    FReply = kReplyTransactionNotActive;
    return;
  }
  // One committed or aborted before has nothing left to do; a commit of an open one that fails has
  // lost its work (the store undoes it), which the client must hear.
  if (!transaction.isActive()) {
    FReply = kReplyOk;
    return;
  }
  if (Protected(FReply, kReplyCommitFailed, [&] { transaction.commit(); })) FReply = kReplyOk;
}

void TMsgQueWorkerThread::CommitTransaction() { ResolveTransaction(true); }

void TMsgQueWorkerThread::AbortTransaction() { ResolveTransaction(false); }

void TMsgQueWorkerThread::ResolveTransaction(bool Commit) {
  plat::MqTransaction transaction = Connection().Transaction();
  if (!transaction) {
    FReply = kReplyTransactionNotActive;
    return;
  }
  if (Protected(FReply, Commit ? kReplyCommitFailed : kReplyAbortFailed,
                [&] { Commit ? transaction.commit() : transaction.abort(); }))
    FReply = kReplyOk;
}

// ---- the socket thread --------------------------------------------------------------------------------

TMsgQueSocketThread::TMsgQueSocketThread(TAgentTimings Timings, TMqTimings MqTimings)
    : TSocketThread(Timings), FMqTimings(MqTimings) {}

const TMqAlias* TMsgQueSocketThread::FindAlias(const std::string& Name) const {
  std::string key = LowerCaseWord(Name);
  for (const auto& [name, alias] : FMqAliases)
    if (name == key) return &alias;
  return nullptr;
}

void TMsgQueSocketThread::Initialize() {
  auto settings = std::make_unique<TPelliwenMqIniFile>();
  FMqAliases.clear();
  FMqAliasNames.clear();
  for (TMqAlias& alias : settings->ReadMqAliases()) {
    if (!FMqAliases.empty()) FMqAliasNames += "|";
    FMqAliasNames += alias.Name;
    std::string key = LowerCaseWord(alias.Name);
    FMqAliases.emplace_back(std::move(key), std::move(alias));
  }
  // Every connection is remembered, so that a stop can cancel the receives that still wait.
  auto connections = [this]() -> std::shared_ptr<TAgentLineSocket> {
    auto connection = std::make_shared<TMsgQueLineSocket>();
    std::lock_guard lock(FConnectionsLock);
    std::erase_if(FConnections, [](const auto& c) { return c.expired(); });
    FConnections.push_back(connection);
    return connection;
  };
  InitializeAgent(std::move(settings), connections, WorkerThreadClassOf<TMsgQueWorkerThread>());
}

void TMsgQueSocketThread::CancelReceives() {
  std::vector<std::shared_ptr<TMsgQueLineSocket>> connections;
  {
    std::lock_guard lock(FConnectionsLock);
    for (const auto& c : FConnections)
      if (auto connection = c.lock()) connections.push_back(std::move(connection));
  }
  for (const auto& c : connections) c->CancelReceives();
}

void TMsgQueSocketThread::Shutdown() {
  // The framework waits this long for running requests before it stops the workers, and a worker
  // that does not end then ends the process: a receive still waiting by that time is cancelled.
  const auto patience = std::chrono::milliseconds(int64_t(Timings().IdleRounds) * Timings().BusyPauseMs);
  std::mutex lock;
  std::condition_variable wake;
  bool done = false;
  std::thread canceller([&] {
    std::unique_lock l(lock);
    if (wake.wait_for(l, patience, [&] { return done; })) return;
    l.unlock();
    try {
      CancelReceives();
    } catch (...) {
      HandleCurrentException();
    }
  });
  auto stopCanceller = [&] {
    {
      std::lock_guard l(lock);
      done = true;
    }
    wake.notify_all();
    canceller.join();
  };
  try {
    TSocketThread::Shutdown();
  } catch (...) {
    stopCanceller();
    throw;
  }
  stopCanceller();
  {
    std::lock_guard l(FConnectionsLock);
    FConnections.clear();
  }
  FMqAliases.clear();
  FMqAliasNames.clear();
}

}  // namespace pw
