// Durable local message queues on SQLite, shaped after the message-queue automation objects that the
// suite's programs were written against: queue information, open queue, message, transaction dispenser
// and transaction.
//
// Every queue lives in one store folder of this machine (MqStore::defaultFolder()). Queues are addressed
// by path name "computer\queue" or by format name "DIRECT=OS:computer\queue"; an optional "private$\"
// in front of the queue is accepted, names are compared ignoring case, and only this computer is served
// (a queue on any other computer answers as a missing one). Any process of the machine that can open
// the folder shares the same queues: a receive in one process wakes on a send in another.
//
// Failures are thrown as MqError with a message-queue style error code and a description.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace plat {

namespace mqdetail {
struct StoreImpl;
struct QueueState;
struct TxState;
}  // namespace mqdetail

// Error codes of the layer. Where the message-queue system has a code of its own for a condition, the
// value is that code, so that texts built from "the failure code" read as they would there.
enum class MqErrc : uint32_t {
  Generic = 0xC00E0001,
  QueueNotFound = 0xC00E0003,
  QueueExists = 0xC00E0005,
  InvalidParameter = 0xC00E0006,
  InvalidHandle = 0xC00E0007,
  OperationCancelled = 0xC00E0008,
  ServiceNotAvailable = 0xC00E000B,
  IllegalQueuePathName = 0xC00E0014,
  IllegalFormatName = 0xC00E001E,
  AccessDenied = 0xC00E0025,
  InsufficientResources = 0xC00E0027,  // the disk of the store is full
  TransactionUsage = 0xC00E0050,
  TransactionSequence = 0xC00E0051,
  QueueDeleted = 0xC00E005A,
  LabelTooLong = 0xC00E0074,
  MessageTooLarge = 0xC00E0075,
};

// The standard description of a code (what MqError carries when no more specific text is given).
std::string mqErrorText(MqErrc code);

class MqError : public std::runtime_error {
 public:
  explicit MqError(MqErrc code) : MqError(code, mqErrorText(code)) {}
  MqError(MqErrc code, const std::string& description) : std::runtime_error(description), code_(code) {}
  MqErrc errc() const { return code_; }
  uint32_t code() const { return static_cast<uint32_t>(code_); }

 private:
  MqErrc code_;
};

// Open access (MQ_RECEIVE_ACCESS, MQ_SEND_ACCESS) and share mode (MQ_DENY_NONE).
enum class MqAccess : int { Receive = 1, Send = 2 };
enum class MqShare : int { DenyNone = 0 };

// Transaction argument values that are not a transaction object: MQ_NO_TRANSACTION and
// MQ_SINGLE_MESSAGE (a transaction of its own around one send or receive).
enum class MqTxMode : int { None = 0, SingleMessage = 3 };

// Message properties.
enum class MqDelivery : int { Express = 0, Recoverable = 1 };  // MQMSG_DELIVERY_*
enum class MqJournal : int { None = 0, DeadLetter = 1 };       // MQMSG_JOURNAL_NONE, MQMSG_DEADLETTER
// Acknowledgements of reaching the destination queue that a message asks for (bit set).
enum class MqAck : int {
  None = 0,
  PositiveArrival = 1,
  NegativeArrival = 4,
  FullReachQueue = 5,  // MQMSG_ACKNOWLEDGMENT_FULL_REACH_QUEUE
  NackReachQueue = 4,  // MQMSG_ACKNOWLEDGMENT_NACK_REACH_QUEUE
};
enum class MqBodyType : int { Empty = 0, Text = 1, Binary = 2 };

// Message classes (MQMSG_CLASS_*) that the store gives the messages it posts: acknowledgements of
// reaching a queue, and the class a dead-lettered message keeps as the reason.
namespace MqClass {
constexpr int Normal = 0;
constexpr int AckReachQueue = 0x0002;
constexpr int NackBadDestinationQueue = 0x8000;
constexpr int NackReachQueueTimeout = 0x8002;
constexpr int NackNotTransactionalQueue = 0x8009;    // a transaction's message to a plain queue
constexpr int NackNotTransactionalMessage = 0x800A;  // a plain message to a transactional queue
}  // namespace MqClass

// Path name of the machine's dead-letter queue, which the store creates itself; messages that cannot
// reach their queue and ask to be kept (MqJournal::DeadLetter) end up there.
inline constexpr const char* kMqDeadLetterQueue = ".\\SYSTEM$;DEADLETTER";

class MqStore;
class MqQueue;
class MqTransaction;

// Status of one queue of a store, as MqStore::queues() lists them.
struct MqQueueStatus {
  std::string name;  // queue name as created (case kept)
  std::string label;
  bool transactional = false;
  bool worldReadable = false;
  bool system = false;  // made by the store itself (the dead-letter queue)
  uid_t owner = 0;
  uint64_t messages = 0;       // visible to receivers
  uint64_t inTransaction = 0;  // sent or taken by a transaction that is not resolved yet
};

// One store folder. Handles (queue information, queues, transactions) keep their store alive.
// Thread-safe: one store may be used from any number of threads.
//
// A full disk stops sends only: a send is refused while fewer than kSendHeadroom bytes would be
// left on the store's file system (counting the room inside the database that received messages
// freed), so that receives, peeks, lists, opens, commits and a restart keep working and draining
// the queues lets sends go on. When something else fills the disk, the store gives up the
// kReserveBytes it holds in its folder ("queues.reserve") for whatever is not a send; sends then
// wait until the disk has room for the reserve again.
class MqStore {
 public:
  struct Options {
    // Test hooks: the clock that times a message's way to its queue, and the user the store acts as
    // (the owner of new queues; whose rights are checked). Defaults: the system clock, geteuid().
    std::function<std::chrono::system_clock::time_point()> clock;
    std::optional<uid_t> user;
  };

  // Opens (creating when missing) the store in folder and rolls back the transactions that processes
  // which have ended left unfinished. Throws MqError(ServiceNotAvailable) when the folder cannot be used.
  static std::shared_ptr<MqStore> open(const std::filesystem::path& folder, Options options);
  static std::shared_ptr<MqStore> open(const std::filesystem::path& folder) { return open(folder, Options{}); }
  // The machine's store folder: the environment variable PW_MQ_STORE when set, else the fixed default.
  static std::filesystem::path defaultFolder();
  static constexpr const char* kDefaultFolder = "/var/lib/pelliwen/mq";
  // What receives may still need once sends stop: the log of changes growing to its checkpoint
  // (1000 pages of 4 KiB) and the database growing when the log is copied into it, together at
  // most about 4 MiB.
  static constexpr uint64_t kSendHeadroom = 5u << 20;
  static constexpr uint64_t kReserveBytes = 5u << 20;
  // The process's store in defaultFolder(), opened on first use; what default-constructed handles use.
  static std::shared_ptr<MqStore> local();

  ~MqStore();
  MqStore(const MqStore&) = delete;
  MqStore& operator=(const MqStore&) = delete;

  // Every queue, sorted by name.
  std::vector<MqQueueStatus> queues();

  // Test hooks: the receives waiting on a queue (in any process); how often this store's receives have
  // looked into the queues (a receive looks once, then once more per wake-up).
  unsigned waitingReceivers(const std::string& pathName);
  uint64_t receiveScans() const;

 private:
  friend class MqQueueInfo;
  friend class MqQueue;
  friend class MqMessage;
  friend class MqTransactionDispenser;
  friend class MqTransaction;
  explicit MqStore(std::unique_ptr<mqdetail::StoreImpl> impl);
  std::unique_ptr<mqdetail::StoreImpl> impl_;
};

// Names a queue and creates, removes and opens it.
class MqQueueInfo {
 public:
  MqQueueInfo() = default;  // uses MqStore::local()
  explicit MqQueueInfo(std::shared_ptr<MqStore> store) : store_(std::move(store)) {}

  // Either name may be set; the one set last addresses the queue. Names are checked when used.
  void setPathName(const std::string& pathName);
  void setFormatName(const std::string& formatName);
  std::string pathName() const;    // "computer\queue"
  std::string formatName() const;  // "DIRECT=OS:computer\queue"
  void setLabel(const std::string& label) { label_ = label; }
  const std::string& label() const { return label_; }
  // Known after create() or refresh().
  bool isTransactional() const { return transactional_; }
  bool isWorldReadable() const { return worldReadable_; }

  // Creates the queue with the label; its transactional flag is fixed for its life. A queue that is not
  // world-readable can be received from only by its owner (the creating user) and root.
  void create(bool isTransactional = false, bool isWorldReadable = false);
  // Removes the queue and its messages (owner or root only).
  void remove();
  // Makes owner the queue's owner, who may then receive from it (owner or root only).
  void giveTo(uid_t owner);
  // Reads label and flags of the existing queue.
  void refresh();
  // A path name or a receive needs the queue to exist now; a format name opened for sending is
  // resolved at each send (like a direct format name, it may name a queue that does not exist yet).
  MqQueue open(MqAccess access, MqShare share = MqShare::DenyNone) const;

 private:
  friend class MqQueue;
  friend class MqMessage;
  friend struct mqdetail::StoreImpl;
  std::shared_ptr<MqStore> storeOrLocal() const;
  std::shared_ptr<MqStore> store_;
  std::string address_;  // the name as set
  bool byFormatName_ = false;
  std::string label_;
  bool transactional_ = false;
  bool worldReadable_ = false;
};

// Either a transaction or one of MqTxMode's values.
class MqTxArg {
 public:
  MqTxArg(MqTxMode mode) : mode_(mode) {}     // NOLINT: implicit like the system's variant argument
  MqTxArg(const MqTransaction& transaction);  // NOLINT

 private:
  friend class MqQueue;
  friend class MqMessage;
  MqTxMode mode_ = MqTxMode::None;
  std::shared_ptr<mqdetail::TxState> tx_;
  bool isTransaction_ = false;
};

class MqMessage {
 public:
  const std::string& label() const { return label_; }
  void setLabel(const std::string& label) { label_ = label; }
  MqBodyType bodyType() const { return bodyType_; }
  const std::string& body() const { return body_; }  // the bytes of a text or binary body
  void setBody(const std::string& text) { body_ = text, bodyType_ = MqBodyType::Text; }
  void setBinaryBody(const std::string& bytes) { body_ = bytes, bodyType_ = MqBodyType::Binary; }
  MqDelivery delivery() const { return delivery_; }
  void setDelivery(MqDelivery d) { delivery_ = d; }
  MqJournal journal() const { return journal_; }
  void setJournal(MqJournal j) { journal_ = j; }
  void setAck(MqAck a) { ack_ = a; }
  // Seconds a transaction's message may take to reach its queue (from send to commit); negative: no
  // limit (the default).
  void setMaxTimeToReachQueue(int32_t seconds) { maxTimeToReachQueue_ = seconds; }
  // Where acknowledgements go; it must not be transactional.
  void setAdminQueueInfo(const MqQueueInfo& info) { adminQueue_ = info; }
  // Of a received message: its class (MqClass), and its destination when the receive asked for it.
  int messageClass() const { return class_; }
  // The id the message got when it was sent (set on the sent object too); an acknowledgement's
  // correlation id is the id of the message it acknowledges. Empty for messages of older stores.
  const std::string& id() const { return id_; }
  const std::string& correlationId() const { return correlationId_; }
  const std::optional<MqQueueInfo>& destinationQueueInfo() const { return destination_; }

  // Sends to a queue opened for sending. Limits: label 250 bytes, body 4 MiB. A recoverable message is
  // on disk before the call returns. A send is refused (InsufficientResources) when the store's disk
  // is nearly full: the store keeps room for receives, commits and its own start (see MqStore). A
  // send that does not suit the queue (plain message to a transactional queue or the reverse, or a
  // missing queue) fails, unless the message asks for negative
  // arrival acknowledgements: then it is refused as it arrives, the acknowledgement says why, and the
  // message goes to the dead-letter queue when its journal asks for that.
  void send(const MqQueue& destination, const MqTxArg& transaction = MqTxMode::None) const;

  static constexpr size_t kMaxLabel = 250;
  static constexpr size_t kMaxBody = 4 * 1024 * 1024;

 private:
  friend struct mqdetail::StoreImpl;
  std::string label_;
  std::string body_;
  MqBodyType bodyType_ = MqBodyType::Empty;
  MqDelivery delivery_ = MqDelivery::Express;
  MqJournal journal_ = MqJournal::None;
  MqAck ack_ = MqAck::None;
  int32_t maxTimeToReachQueue_ = -1;
  std::optional<MqQueueInfo> adminQueue_;
  int class_ = MqClass::Normal;
  std::optional<MqQueueInfo> destination_;
  mutable std::string id_;
  std::string correlationId_;
};

// What receiveText() found.
struct MqReceiveResult {
  enum Status { Received, Empty, NotText, Refused };
  Status status = Empty;
  // Received: the message; NotText: the message now in the dead-letter queue; Refused: a copy of
  // the first message, which the receive's test refused and which stays where it is.
  MqMessage message;
};

// A receiver's test of the first message's label and text body before it is taken.
using MqAccept = std::function<bool(const std::string& label, const std::string& body)>;

// An open queue. Copies share the open queue; it stays open until close() or the last copy goes.
class MqQueue {
 public:
  MqQueue() = default;
  bool isOpen() const;
  // Closes the queue; a receive waiting on it in another thread ends with OperationCancelled.
  void close();
  const MqQueueInfo& queueInfo() const;

  // Takes the first message, waiting up to receiveTimeoutMs for one to arrive (0: no wait, -1: no
  // limit); nothing when none arrived in time. Inside a transaction the message is taken tentatively:
  // an abort puts it back in its place. A transaction (or MqTxMode::SingleMessage) on a queue that is
  // not transactional fails with TransactionUsage.
  std::optional<MqMessage> receive(const MqTxArg& transaction = MqTxMode::None, bool wantDestinationQueue = false,
                                   bool wantBody = true, int32_t receiveTimeoutMs = -1);
  // Like receive(), but looks at the first message's body before taking it: when it is not text, the
  // message is moved to the dead-letter queue at once (whatever the transaction) and NotText returned;
  // when accept (if given) refuses its label and body, the message stays first in the queue and
  // Refused is returned at once.
  MqReceiveResult receiveText(const MqTxArg& transaction, bool wantDestinationQueue, int32_t receiveTimeoutMs,
                              const MqAccept& accept = {});

  // For operators (receive access): the visible messages in order, without taking them; removing them.
  std::vector<MqMessage> peekAll(bool wantBody = true) const;
  uint64_t purge();

 private:
  friend class MqQueueInfo;
  friend class MqMessage;
  std::shared_ptr<mqdetail::QueueState> state_;
};

class MqTransaction {
 public:
  MqTransaction() = default;  // no transaction
  explicit operator bool() const { return static_cast<bool>(state_); }
  // Commit makes the transaction's sends visible and its receives final; abort discards the sends and
  // puts the received messages back in their places. Both are atomic across every queue involved. A
  // transaction is resolved once: a second commit or abort, or a send or receive after it, fails with
  // TransactionSequence. One that is dropped, or whose process ends, unresolved is aborted.
  void commit();
  void abort();
  bool isActive() const;

 private:
  friend class MqTransactionDispenser;
  friend class MqTxArg;
  std::shared_ptr<mqdetail::TxState> state_;
};

class MqTransactionDispenser {
 public:
  MqTransactionDispenser() = default;  // uses MqStore::local()
  explicit MqTransactionDispenser(std::shared_ptr<MqStore> store) : store_(std::move(store)) {}
  MqTransaction beginTransaction();

 private:
  std::shared_ptr<MqStore> store_;
};

}  // namespace plat
