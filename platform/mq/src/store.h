// The store behind the public handles.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "names.h"
#include "notify.h"
#include "plat/mq.h"
#include "sqlite.h"

namespace plat::mqdetail {

// A message as stored.
struct MessageRow {
  int64_t seq = 0;
  int64_t queue = 0;
  std::string label;
  int bodyType = 0;
  std::string body;
  int delivery = 0;
  int journal = 0;
  int ack = 0;
  std::string adminQueue;  // format name, empty for none
  int64_t maxReach = -1;   // seconds
  int messageClass = 0;
  std::string destination;  // format name the message was sent to
  int64_t sent = 0;         // milliseconds since the epoch
  int reject = 0;           // class of the refusal a pending send meets at commit, 0 for none
  std::string id;           // the message's id, given at its send
  std::string correlation;  // of an acknowledgement: the id of the message it acknowledges
};

struct TxState {
  std::shared_ptr<MqStore> store;
  StoreImpl* impl = nullptr;
  int64_t id = 0;  // row in the transactions table, made by the first send or receive
  enum State { Active, Committed, Aborted } state = Active;
  ~TxState();
};

struct QueueState {
  std::shared_ptr<MqStore> store;
  StoreImpl* impl = nullptr;
  MqQueueInfo info;
  MqAccess access = MqAccess::Send;
  QueueName name;
  std::string formatName;  // "DIRECT=OS:" + the path as given
  int64_t id = 0;          // receive access: the queue opened
  bool transactional = false;
  std::atomic<bool> open{true};
};

// A transaction argument made concrete.
struct TxUse {
  TxState* tx = nullptr;
  bool single = false;
  bool transactional() const { return tx || single; }
};

struct QueueRow {
  int64_t id = 0;
  std::string name;
  std::string label;
  bool transactional = false;
  bool worldReadable = false;
  bool system = false;
  uid_t owner = 0;
};

struct StoreImpl {
  StoreImpl(const std::filesystem::path& folder, MqStore::Options options);
  ~StoreImpl();

  void create(const QueueName& name, const std::string& label, bool transactional, bool worldReadable);
  void remove(const QueueName& name);
  void giveTo(const QueueName& name, uid_t owner);
  QueueRow describe(const QueueName& name);
  // Opens for receiving: the queue must exist and the user may receive from it.
  QueueRow openForReceive(const QueueName& name);
  std::vector<MqQueueStatus> list();

  void send(const MqMessage& message, const QueueState& destination, TxUse tx);
  // accept: see MqQueue::receiveText (null or empty: every message is taken).
  MqReceiveResult receive(QueueState& queue, TxUse tx, bool wantDestination, bool wantBody, int32_t timeoutMs,
                          bool textOnly, const MqAccept* accept);
  std::vector<MqMessage> peek(const QueueState& queue, bool wantBody);
  uint64_t purge(const QueueState& queue);

  void commit(TxState& tx);
  void abort(TxState& tx);

  void wake(int64_t queueId) { notifier->notify(queueId); }
  unsigned waiters(const QueueName& name);

  std::filesystem::path folder;
  std::atomic<uint64_t> scans{0};

 private:
  int64_t now() const;
  void openSession();
  void recover();
  void sweepSessions();
  std::optional<QueueRow> findQueue(const std::string& key);
  // The queue that the user may change as its owner (or root); not the store's own. Names what
  // cannot be done ("cannot be <notTheStores>", "may <onlyTheOwners>") when it may not.
  QueueRow ownQueue(const QueueName& name, const char* notTheStores, const char* onlyTheOwners);
  void checkLocal(const QueueName& name) const;
  void ensureTxRow(TxState& tx);
  int64_t insert(const MessageRow& row, int64_t queue, bool visible, int state, int64_t txn);
  void postAck(const MessageRow& original, int messageClass, std::set<int64_t>& touched);
  // A message that did not reach its queue: acknowledged when asked, kept in the dead-letter queue when
  // asked. seq != 0: the stored row of a transaction's send, moved or deleted.
  void refuse(const MessageRow& row, int messageClass, std::set<int64_t>& touched);
  void rollback(int64_t txn, std::set<int64_t>& touched);
  MqReceiveResult takeOnce(QueueState& queue, TxUse tx, bool wantDestination, bool wantBody, bool textOnly,
                           const MqAccept* accept);
  MqMessage toMessage(const MessageRow& row) const;
  void wakeAll(const std::set<int64_t>& queues);
  void setDurable(bool durable);
  void openDatabase();

  // Room on the disk (see MqStore): the file system's free bytes; the reserve held, taken back
  // when the disk has room for it and the headroom (free pages included), given up (false when
  // none was held).
  uint64_t freeBytes() const;
  uint64_t freePageBytes();  // the free pages inside the database
  bool reserveHeld() const;
  bool holdReserve();
  bool releaseReserve();
  // Refuses a send of so many bytes when the disk is (nearly) full.
  void checkRoomForSend(uint64_t bytes);
  // Runs a write that is not a send; when the disk is full, gives up the reserve and runs it once more.
  template <class F>
  auto withReserve(F&& write) -> decltype(write());

  MqStore::Options options_;
  uid_t user_;
  std::mutex mutex_;
  std::unique_ptr<Database> db_;
  std::unique_ptr<Notifier> notifier;
  std::string session_;
  int sessionFd_ = -1;
  int reserveFd_ = -1;
  // The last look at the disk's free bytes for sends, and the bytes sent since.
  std::chrono::steady_clock::time_point lastLook_{};
  uint64_t roomAtLook_ = 0;
  uint64_t sentSinceLook_ = 0;
  int64_t deadLetter_ = 0;
};

}  // namespace plat::mqdetail
