/*
 * Puts the public queue classes on top of StoreImpl, which does the work in the database.
 * MqQueueInfo keeps an address as text and parses it when a call needs the name; its open() yields
 * an MqQueue backed by a QueueState. A send or receive first passes openState(), which checks the
 * handle, then resolve(), which checks the transaction argument, and only then reaches the store.
 * Queue and transaction states hold a shared pointer to their store beside the raw StoreImpl
 * pointer, so the store outlives them.
 */
#include <cstdlib>

#include "store.h"

namespace plat {

using mqdetail::QueueName;
using mqdetail::QueueState;
using mqdetail::StoreImpl;
using mqdetail::TxState;
using mqdetail::TxUse;

std::string mqErrorText(MqErrc code) {
  switch (code) {
    case MqErrc::Generic:
      return "The message queue store failed.";
    case MqErrc::QueueNotFound:
      return "The queue does not exist.";
    case MqErrc::QueueExists:
      return "The queue already exists.";
    case MqErrc::InvalidParameter:
      return "An argument of the call is not valid.";
    case MqErrc::InvalidHandle:
      return "The queue is not open.";
    case MqErrc::OperationCancelled:
      return "The operation was cancelled.";
    case MqErrc::ServiceNotAvailable:
      return "The message queue store is not available.";
    case MqErrc::IllegalQueuePathName:
      return "The queue path name is not valid.";
    case MqErrc::IllegalFormatName:
      return "The queue format name is not valid.";
    case MqErrc::AccessDenied:
      return "Access to the queue is denied.";
    case MqErrc::InsufficientResources:
      return "The disk of the message queue store is full.";
    case MqErrc::TransactionUsage:
      return "The transaction setting of the call does not suit the queue.";
    case MqErrc::TransactionSequence:
      return "The transaction has already been committed or aborted.";
    case MqErrc::QueueDeleted:
      return "The queue has been deleted.";
    case MqErrc::LabelTooLong:
      return "The label is too long.";
    case MqErrc::MessageTooLarge:
      return "The message is too large.";
  }
  // Reached for a value outside the cases, such as an integer cast to MqErrc. With no default
  // label, a compiler can warn when a new enumerator has no case.
  return "Message queue error.";
}

// ---------------------------------------------------------------------------------------------------
// MqStore

MqStore::MqStore(std::unique_ptr<StoreImpl> impl) : impl_(std::move(impl)) {}
// Defined here because the unique_ptr needs the complete StoreImpl type to delete it.
MqStore::~MqStore() = default;

// The StoreImpl constructor opens the database, starts a session and recovers what ended sessions
// left, so a failure throws here before any MqStore exists.
std::shared_ptr<MqStore> MqStore::open(const std::filesystem::path& folder, Options options) {
  return std::shared_ptr<MqStore>(new MqStore(std::make_unique<StoreImpl>(folder, std::move(options))));
}

std::filesystem::path MqStore::defaultFolder() {
  const char* env = std::getenv("PW_MQ_STORE");
  // A variable that is set but empty counts as unset.
  return env && *env ? std::filesystem::path(env) : std::filesystem::path(kDefaultFolder);
}

std::shared_ptr<MqStore> MqStore::local() {
  static std::mutex mutex;
  static std::shared_ptr<MqStore> store;
  std::lock_guard lock(mutex);
  // If open() throws, store stays null and the next call tries again. After a success the folder
  // is fixed for the process, whatever the variable says later.
  if (!store) store = open(defaultFolder());
  return store;
}

std::vector<MqQueueStatus> MqStore::queues() { return impl_->list(); }
// Counts looks into a queue, not messages: a receive that finds nothing, sleeps and then gets a
// message adds two.
uint64_t MqStore::receiveScans() const { return impl_->scans.load(); }

// Read from the notifier slot of the queue's id, which ids 4096 apart share: receives waiting on
// queue 4097 are counted for queue 1 too.
unsigned MqStore::waitingReceivers(const std::string& pathName) {
  return impl_->waiters(mqdetail::parsePathName(pathName));
}

// ---------------------------------------------------------------------------------------------------
// MqQueueInfo

namespace {

QueueName nameOf(const std::string& address, bool byFormatName) {
  if (address.empty())
    throw MqError(byFormatName ? MqErrc::IllegalFormatName : MqErrc::IllegalQueuePathName,
                  "No queue name has been set.");
  return byFormatName ? mqdetail::parseFormatName(address) : mqdetail::parsePathName(address);
}

}  // namespace

// Nothing is parsed here, so a malformed name throws at the first call that needs its parts. The
// label and flags keep their earlier values.
void MqQueueInfo::setPathName(const std::string& pathName) {
  address_ = pathName;
  byFormatName_ = false;
}

void MqQueueInfo::setFormatName(const std::string& formatName) {
  address_ = formatName;
  byFormatName_ = true;
}

std::string MqQueueInfo::pathName() const {
  if (!byFormatName_) return address_;
  // The parser drops the private prefix: "DIRECT=OS:srv\private$\jobs" gives "srv\jobs".
  QueueName n = nameOf(address_, true);
  return n.computer + "\\" + n.queue;
}

std::string MqQueueInfo::formatName() const {
  if (byFormatName_) return address_;
  QueueName n = nameOf(address_, false);
  // The computer stays as written: ".\private$\jobs" gives "DIRECT=OS:.\jobs", not this host's
  // name.
  return "DIRECT=OS:" + n.computer + "\\" + n.queue;
}

std::shared_ptr<MqStore> MqQueueInfo::storeOrLocal() const { return store_ ? store_ : MqStore::local(); }

void MqQueueInfo::create(bool isTransactional, bool isWorldReadable) {
  QueueName n = nameOf(address_, byFormatName_);
  storeOrLocal()->impl_->create(n, label_, isTransactional, isWorldReadable);
  // Set only after the store has accepted the queue, so a failed create leaves both flags as they
  // were.
  transactional_ = isTransactional;
  worldReadable_ = isWorldReadable;
}

// The store lets only the owner or user 0 do this, and refuses it for its own system queue;
// giveTo() has the same rule.
void MqQueueInfo::remove() { storeOrLocal()->impl_->remove(nameOf(address_, byFormatName_)); }

void MqQueueInfo::giveTo(uid_t owner) { storeOrLocal()->impl_->giveTo(nameOf(address_, byFormatName_), owner); }

void MqQueueInfo::refresh() {
  auto row = storeOrLocal()->impl_->describe(nameOf(address_, byFormatName_));
  label_ = row.label;
  transactional_ = row.transactional;
  worldReadable_ = row.worldReadable;
}

MqQueue MqQueueInfo::open(MqAccess access, MqShare share) const {
  // The modes are compared for equality, so a combination of both is refused as well.
  if (access != MqAccess::Receive && access != MqAccess::Send)
    throw MqError(MqErrc::InvalidParameter, "The access mode is not valid.");
  if (share != MqShare::DenyNone) throw MqError(MqErrc::InvalidParameter, "The share mode is not valid.");
  QueueName n = nameOf(address_, byFormatName_);
  auto state = std::make_shared<QueueState>();
  state->store = storeOrLocal();
  state->impl = state->store->impl_.get();
  state->info = *this;
  // The copy is tied to the store actually used, so later calls through queueInfo() reach the same
  // one even if this object had none set.
  state->info.store_ = state->store;
  state->access = access;
  state->name = n;
  state->formatName = "DIRECT=OS:" + n.computer + "\\" + n.queue;
  // A path name is looked up in the directory of queues, so the queue must exist; a format name used
  // for sending is taken on trust and resolved at each send.
  if (access == MqAccess::Receive || !byFormatName_) {
    // Receiving needs the right to read the queue, which is checked here and not at each receive;
    // sending needs only that the queue exists.
    auto row = access == MqAccess::Receive ? state->impl->openForReceive(n) : state->impl->describe(n);
    // Receives go by this id, sends by name. Ids are not reused, so after a queue is removed and
    // created again under its name, an old receive handle gets QueueDeleted while a send handle
    // reaches the new queue.
    state->id = row.id;
    state->transactional = row.transactional;
    state->info.label_ = row.label;
    state->info.transactional_ = row.transactional;
    state->info.worldReadable_ = row.worldReadable;
  }
  MqQueue q;
  q.state_ = std::move(state);
  return q;
}

// ---------------------------------------------------------------------------------------------------
// Transactions

MqTxArg::MqTxArg(const MqTransaction& transaction) : tx_(transaction.state_), isTransaction_(true) {}

namespace {

// Turns the argument into at most one of two settings, a transaction or a single-message one; mode
// None leaves the default TxUse.
TxUse resolve(const std::shared_ptr<mqdetail::TxState>& tx, bool isTransaction, MqTxMode mode, const StoreImpl* store) {
  TxUse use;
  if (isTransaction) {
    if (!tx) throw MqError(MqErrc::InvalidParameter, "No transaction has been begun.");
    // Transaction ids count within one database, so an id used in another store could name a
    // different transaction there.
    if (tx->impl != store)
      throw MqError(MqErrc::TransactionUsage, "The transaction belongs to another message queue store.");
    use.tx = tx.get();
  } else if (mode == MqTxMode::SingleMessage) {
    use.single = true;
  } else if (mode != MqTxMode::None) {
    throw MqError(MqErrc::InvalidParameter, "The transaction argument is not valid.");
  }
  return use;
}

}  // namespace

// Writes nothing to the store. The transaction's row is made by its first send or receive, so one
// that did neither commits without touching the database.
MqTransaction MqTransactionDispenser::beginTransaction() {
  auto store = store_ ? store_ : MqStore::local();
  auto state = std::make_shared<TxState>();
  // Must come before the next line, which moves store away.
  state->impl = store->impl_.get();
  state->store = std::move(store);
  MqTransaction t;
  t.state_ = std::move(state);
  return t;
}

void MqTransaction::commit() {
  if (!state_) throw MqError(MqErrc::InvalidParameter, "No transaction has been begun.");
  // A commit that throws leaves the transaction Active, so the caller can try again or abort.
  state_->impl->commit(*state_);
}

void MqTransaction::abort() {
  if (!state_) throw MqError(MqErrc::InvalidParameter, "No transaction has been begun.");
  state_->impl->abort(*state_);
}

bool MqTransaction::isActive() const { return state_ && state_->state == TxState::Active; }

// ---------------------------------------------------------------------------------------------------
// MqQueue and MqMessage

namespace {

// Returns a plain reference that owns nothing: the caller must keep the shared pointer alive while
// using it.
QueueState& openState(const std::shared_ptr<QueueState>& s, MqAccess needed) {
  if (!s || !s->open.load()) throw MqError(MqErrc::InvalidHandle);
  if (s->access != needed)
    throw MqError(MqErrc::AccessDenied, needed == MqAccess::Send ? "The queue was not opened for sending."
                                                                 : "The queue was not opened for receiving.");
  return *s;
}

}  // namespace

bool MqQueue::isOpen() const { return state_ && state_->open.load(); }

void MqQueue::close() {
  // The exchange lets only one of several closes go on to the wake-up. The flag is cleared before
  // it, so a woken receive that loops finds the queue closed instead of sleeping again.
  if (!state_ || !state_->open.exchange(false)) return;
  // A receive of another thread sleeping on this queue wakes and sees it closed.
  if (state_->id != 0) state_->impl->wake(state_->id);
}

const MqQueueInfo& MqQueue::queueInfo() const {
  if (!state_) throw MqError(MqErrc::InvalidHandle);
  return state_->info;
}

// A time-out of -1 waits without limit, 0 looks once, and a lower value than -1 throws.
std::optional<MqMessage> MqQueue::receive(const MqTxArg& transaction, bool wantDestinationQueue, bool wantBody,
                                          int32_t receiveTimeoutMs) {
  auto keep = state_;  // a close() on another thread leaves the state alive
  QueueState& s = openState(keep, MqAccess::Receive);
  TxUse tx = resolve(transaction.tx_, transaction.isTransaction_, transaction.mode_, s.impl);
  auto r = s.impl->receive(s, tx, wantDestinationQueue, wantBody, receiveTimeoutMs, false, nullptr);
  // Empty is the only status without a message here: NotText and Refused need the text-only flag
  // or an accept function, and this call passes neither.
  if (r.status == MqReceiveResult::Empty) return std::nullopt;
  return std::move(r.message);
}

// A first message that is not text moves to the dead-letter queue and gives NotText; one that
// accept turns down stays first in its queue and gives Refused. The function runs inside the
// store's write transaction, so other writers wait until it returns.
MqReceiveResult MqQueue::receiveText(const MqTxArg& transaction, bool wantDestinationQueue, int32_t receiveTimeoutMs,
                                     const MqAccept& accept) {
  auto keep = state_;
  QueueState& s = openState(keep, MqAccess::Receive);
  TxUse tx = resolve(transaction.tx_, transaction.isTransaction_, transaction.mode_, s.impl);
  return s.impl->receive(s, tx, wantDestinationQueue, true, receiveTimeoutMs, true, &accept);
}

// Shows visible messages in queue order, without those held by unresolved transactions. Without
// wantBody each is reported with body type Empty.
std::vector<MqMessage> MqQueue::peekAll(bool wantBody) const {
  QueueState& s = openState(state_, MqAccess::Receive);
  return s.impl->peek(s, wantBody);
}

// With five visible messages and two taken by an open transaction, this returns 5 and leaves the
// two.
uint64_t MqQueue::purge() {
  QueueState& s = openState(state_, MqAccess::Receive);
  return s.impl->purge(s);
}

// The message gets its new id only after the store's commit, so a send that throws leaves the old
// id in place.
void MqMessage::send(const MqQueue& destination, const MqTxArg& transaction) const {
  QueueState& s = openState(destination.state_, MqAccess::Send);
  TxUse tx = resolve(transaction.tx_, transaction.isTransaction_, transaction.mode_, s.impl);
  s.impl->send(*this, s, tx);
}

}  // namespace plat
