// The message-queue agent: clients of the line protocol send text messages to the machine's
// message queues and receive them, alone or grouped in one transaction per connection. Queues are
// named by the aliases of the settings file (section "Aliases"): each gives a computer, a queue and
// whether the queue is transactional.
//
//   open alias send|receive [queue]   opens the alias's queue (or another queue of its computer)
//   close alias
//   alias.send label [body]           a recoverable text message, kept as dead letter if undeliverable
//   alias.receive [seconds]           "000 " + label + "|" + body; kReplyEmpty when nothing arrived
//                                     in time
//   fetchaliases                      the alias names joined by "|"
//   begintransaction, committransaction, aborttransaction, endtransaction
//
// A received message whose body is not text is not handed over: it goes to the dead-letter queue
// and the answer is kReplyNotText. The replies are listed in pw/MqReplies.h.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "plat/mq.h"
#include "pw/AgentThrd.h"
#include "pw/KvProgramIni.h"

namespace pw {

// The agent's own waits; tests shorten them.
struct TMqTimings {
  int DefaultReceiveTimeoutMs = 10000;  // a receive that names no time-out
};
// The waits the agent gets when it is given none: the ones above, unless replaced.
TMqTimings DefaultMqTimings();
// Replaces what DefaultMqTimings returns; called before the socket thread is made. Only the test
// build of the program calls it (before main, see services/mq/testing).
void SetDefaultMqTimings(const TMqTimings& Timings);

// The text a failing message-queue call reports: its description, else the standard text of its
// code, else "OLE error " and the code in eight hexadecimal digits.
std::string MqFailureMessage(const std::exception& E);

// One queue that a connection has open.
struct TMsgQueue {
  plat::MqQueue FQueue;
  bool FTransactional = false;  // the alias's flag, copied at open
};

// One client connection: its open queues (one per alias) and its transaction. Workers use it
// concurrently; every accessor is one indivisible step, and no message-queue call that may wait
// runs under the lock.
class TMsgQueLineSocket : public TAgentLineSocket {
 public:
  // Closes every open queue and aborts the active transaction, ignoring a failure of the abort.
  ~TMsgQueLineSocket() override;

  // The queue open under the alias (compared lower-cased); null when none.
  std::shared_ptr<TMsgQueue> RetrieveQueue(const std::string& Alias) const;
  // Registers Queue under the alias. Nothing is registered when the alias is open already, nor
  // after CancelReceives, which closes Queue too: no receive may wait on it then.
  enum class TAdded { Added, AlreadyOpen, Cancelled };
  TAdded AddQueue(const std::string& Alias, std::shared_ptr<TMsgQueue> Queue);
  // Unregisters the alias's queue and returns it; null when none.
  std::shared_ptr<TMsgQueue> TakeQueue(const std::string& Alias);

  // The active transaction (empty when none). It stays active after a commit or abort, until
  // TakeTransaction.
  plat::MqTransaction Transaction() const;
  // Makes Transaction the active one; false when one is active already.
  bool SetTransaction(plat::MqTransaction Transaction);
  plat::MqTransaction TakeTransaction();

  // Closes every open queue, so that receives waiting on them end now, and every queue opened
  // later; the aliases stay registered.
  void CancelReceives();

 protected:
  // A receive of a client that left would otherwise hold its worker until its time-out.
  void ClientClosed() override { CancelReceives(); }

 private:
  mutable std::mutex FLock;
  std::vector<std::pair<std::string, std::shared_ptr<TMsgQueue>>> FQueues;  // lower-cased alias
  plat::MqTransaction FTransaction;
  bool FCancelled = false;
};

class TMsgQueSocketThread;

class TMsgQueWorkerThread : public TWorkerThread {
 public:
  using TWorkerThread::TWorkerThread;

 protected:
  void ExecuteCommand() override;

 private:
  TMsgQueSocketThread& Agent() const;
  TMsgQueLineSocket& Connection() const { return ConnectionAs<TMsgQueLineSocket>(); }
  // The queue open under the alias; null, with the reply kReplyNotOpen, when none.
  std::shared_ptr<TMsgQueue> RetrieveOpenQueue(const std::string& Alias);
  void Open();
  void Close();
  void Send();
  void Receive();
  void FetchAliases();
  void BeginTransaction();
  void EndTransaction();
  void CommitTransaction();
  void AbortTransaction();
  // Commits or aborts the active transaction, which stays the active one.
  void ResolveTransaction(bool Commit);
};

class TMsgQueSocketThread : public TSocketThread {
 public:
  explicit TMsgQueSocketThread(TAgentTimings Timings = DefaultAgentTimings(), TMqTimings MqTimings = DefaultMqTimings());

  // The alias named (compared lower-cased; the first of equal names wins); null when none. Valid
  // from Initialize until Shutdown.
  const TMqAlias* FindAlias(const std::string& Name) const;
  // The alias names, case kept, in the order of the settings, joined by "|".
  const std::string& MqAliasNames() const { return FMqAliasNames; }
  const TMqTimings& MqTimings() const { return FMqTimings; }

 protected:
  void Initialize() override;
  // When requests are still running once the framework has waited its time for idleness, the
  // receives among them are cancelled, so that a long receive time-out does not hold the stop.
  void Shutdown() override;

 private:
  void CancelReceives();

  const TMqTimings FMqTimings;
  std::vector<std::pair<std::string, TMqAlias>> FMqAliases;  // lower-cased name, alias
  std::string FMqAliasNames;
  std::mutex FConnectionsLock;
  std::vector<std::weak_ptr<TMsgQueLineSocket>> FConnections;
};

}  // namespace pw
