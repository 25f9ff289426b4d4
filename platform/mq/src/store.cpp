#include "store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>

namespace plat::mqdetail {

namespace fs = std::filesystem;

namespace {

constexpr int kSchemaVersion = 1;
// How long a look at the disk's free room stands for sends far from a full disk.
constexpr std::chrono::milliseconds kLookEvery{100};
constexpr size_t kMaxQueueLabel = 124;
constexpr const char* kDeadLetterKey = "system$;deadletter";
constexpr const char* kDeadLetterName = "SYSTEM$;DEADLETTER";

// Message states.
constexpr int kVisible = 0;
constexpr int kPendingSend = 1;  // sent inside a transaction that is not resolved yet
constexpr int kTaken = 2;        // received inside a transaction that is not resolved yet

// A queue never holds more than one live message with a given place; a new one goes after all others,
// including those taken by unresolved transactions, so that an abort can put those back in front.
#define NEXT_POS "(SELECT coalesce(max(pos), 0) + 1 FROM messages WHERE queue = ?1)"

const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS queues(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  key TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  label TEXT NOT NULL,
  transactional INTEGER NOT NULL,
  world_readable INTEGER NOT NULL,
  owner INTEGER NOT NULL,
  system INTEGER NOT NULL,
  created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS transactions(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  session TEXT NOT NULL,
  begun INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS messages(
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  queue INTEGER NOT NULL REFERENCES queues(id) ON DELETE CASCADE,
  pos INTEGER,
  state INTEGER NOT NULL,
  txn INTEGER,
  label BLOB NOT NULL,
  body_type INTEGER NOT NULL,
  body BLOB NOT NULL,
  delivery INTEGER NOT NULL,
  journal INTEGER NOT NULL,
  ack INTEGER NOT NULL,
  admin_queue TEXT NOT NULL,
  max_reach INTEGER NOT NULL,
  class INTEGER NOT NULL,
  destination TEXT NOT NULL,
  sent INTEGER NOT NULL,
  reject INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS messages_order ON messages(queue, pos);
CREATE INDEX IF NOT EXISTS messages_txn ON messages(txn) WHERE txn IS NOT NULL;
)";

// A message id no other message of any store shares: 128 random bits in hexadecimal.
std::string NewMessageId() {
  static std::mutex lock;
  static std::random_device device;
  std::lock_guard guard(lock);
  static const char hex[] = "0123456789abcdef";
  std::string id;
  for (int i = 0; i < 4; ++i) {
    std::uint32_t bits = device();
    for (int n = 0; n < 8; ++n, bits >>= 4) id += hex[bits & 0xF];
  }
  return id;
}

MessageRow readRow(Statement& s, int first = 0) {
  MessageRow r;
  r.seq = s.integer(first + 0);
  r.queue = s.integer(first + 1);
  r.label = s.text(first + 2);
  r.bodyType = static_cast<int>(s.integer(first + 3));
  r.body = s.text(first + 4);
  r.delivery = static_cast<int>(s.integer(first + 5));
  r.journal = static_cast<int>(s.integer(first + 6));
  r.ack = static_cast<int>(s.integer(first + 7));
  r.adminQueue = s.text(first + 8);
  r.maxReach = s.integer(first + 9);
  r.messageClass = static_cast<int>(s.integer(first + 10));
  r.destination = s.text(first + 11);
  r.sent = s.integer(first + 12);
  r.reject = static_cast<int>(s.integer(first + 13));
  r.id = s.text(first + 14);
  r.correlation = s.text(first + 15);
  return r;
}

QueueRow readQueue(Statement& s) {
  QueueRow q;
  q.id = s.integer(0);
  q.name = s.text(1);
  q.label = s.text(2);
  q.transactional = s.integer(3) != 0;
  q.worldReadable = s.integer(4) != 0;
  q.owner = static_cast<uid_t>(s.integer(5));
  q.system = s.integer(6) != 0;
  return q;
}

std::string randomId() {
  std::random_device rd;
  std::uniform_int_distribution<uint64_t> dist;
  uint64_t v = dist(rd);
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

bool isHex(const std::string& s) {
  if (s.empty() || s.size() > 32) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

[[noreturn]] void failSystem(const std::string& what) {
  throw MqError(errno == ENOSPC || errno == EDQUOT ? MqErrc::InsufficientResources : MqErrc::ServiceNotAvailable,
                "The message queue store cannot " + what + ": " + std::strerror(errno) + ".");
}

void makeFolder(const fs::path& dir) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return;
  if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
  // Group-shared: every account of the machine that should use the queues is given the folder's group.
  if (::mkdir(dir.c_str(), 02770) != 0 && errno != EEXIST) failSystem("create the folder " + dir.string());
}

bool acks(int ack, MqAck bit) { return (ack & static_cast<int>(bit)) != 0; }

// A transaction's row made by a write that then failed went with that write's rollback: the
// transaction has none again, so that its next write (or the same one tried again) makes it anew.
class TxRowUndo {
 public:
  explicit TxRowUndo(TxState* tx) : tx_(tx), before_(tx ? tx->id : 0) {}
  ~TxRowUndo() {
    if (tx_ && !kept_) tx_->id = before_;
  }
  TxRowUndo(const TxRowUndo&) = delete;
  TxRowUndo& operator=(const TxRowUndo&) = delete;
  void keep() { kept_ = true; }

 private:
  TxState* tx_;
  int64_t before_;
  bool kept_ = false;
};

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Opening, sessions and recovery

StoreImpl::StoreImpl(const fs::path& dir, MqStore::Options options)
    : folder(fs::absolute(dir)), options_(std::move(options)), user_(options_.user ? *options_.user : ::geteuid()) {
  makeFolder(folder);
  makeFolder(folder / "sessions");
  // Made first, so that a start on a full disk can give it up for what the start writes.
  reserveFd_ = ::open((folder / "queues.reserve").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
  withReserve([&] { openDatabase(); });
  withReserve([&] { notifier = std::make_unique<Notifier>(folder / "queues.notify"); });
  withReserve([&] { openSession(); });
  withReserve([&] { recover(); });
  holdReserve();
}

void StoreImpl::openDatabase() {
  fs::path dbFile = folder / "queues.db";
  // SQLite gives its journal files the mode of the database file.
  int fd = ::open(dbFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
  if (fd < 0) failSystem("open " + dbFile.string());
  ::close(fd);

  db_.reset();
  db_ = std::make_unique<Database>(dbFile.string());
  db_->exec("PRAGMA journal_mode=WAL");
  db_->exec("PRAGMA foreign_keys=ON");
  setDurable(true);
  // A store that has everything is opened without a write, as on a full disk.
  WriteTransaction w(*db_);
  int64_t version = 0;
  {
    Use v(db_->prepare("PRAGMA user_version"));
    if (v->step()) version = v->integer(0);
    if (version > kSchemaVersion)
      throw MqError(MqErrc::ServiceNotAvailable,
                    "The message queue store " + folder.string() + " was written by a newer version.");
  }
  db_->exec(kSchema);
  // Stores made before messages had ids get the two columns, empty for the messages they hold.
  bool hasIds = false;
  {
    Use c(db_->prepare("SELECT 1 FROM pragma_table_info('messages') WHERE name = 'msg_id'"));
    hasIds = c->step();
  }
  if (!hasIds) {
    db_->exec("ALTER TABLE messages ADD COLUMN msg_id TEXT NOT NULL DEFAULT ''");
    db_->exec("ALTER TABLE messages ADD COLUMN correlation TEXT NOT NULL DEFAULT ''");
  }
  if (version != kSchemaVersion) db_->exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
  auto deadLetter = [&] {
    Use id(db_->prepare("SELECT id FROM queues WHERE key = ?1"));
    id->bind(1, std::string(kDeadLetterKey));
    return id->step() ? std::optional<int64_t>(id->integer(0)) : std::nullopt;
  };
  std::optional<int64_t> id = deadLetter();
  if (!id) {
    Use q(
        db_->prepare("INSERT INTO queues(key, name, label, transactional, world_readable, owner, system, created) "
                     "VALUES(?1, ?2, 'Dead-letter queue', 0, 0, ?3, 1, ?4) ON CONFLICT(key) DO NOTHING"));
    q->bind(1, std::string(kDeadLetterKey))
        .bind(2, std::string(kDeadLetterName))
        .bind(3, int64_t(user_))
        .bind(4, now());
    q->step();
    id = deadLetter();
  }
  if (!id) throw MqError(MqErrc::Generic, "The message queue store has no dead-letter queue.");
  deadLetter_ = *id;
  w.commit();
}

StoreImpl::~StoreImpl() {
  if (sessionFd_ >= 0) {
    ::unlink((folder / "sessions" / (session_ + ".lock")).c_str());
    ::close(sessionFd_);
  }
  if (reserveFd_ >= 0) ::close(reserveFd_);
}

// ---------------------------------------------------------------------------------------------------
// Room on the disk

uint64_t StoreImpl::freeBytes() const {
  struct statvfs st {};
  if (::statvfs(folder.c_str(), &st) != 0) return std::numeric_limits<uint64_t>::max();
  return uint64_t(st.f_bavail) * st.f_frsize;
}

// Another process of the store may have given it up; whoever makes room again takes it back.
bool StoreImpl::reserveHeld() const {
  struct stat st {};
  if (reserveFd_ < 0 || ::fstat(reserveFd_, &st) != 0) return true;
  return uint64_t(st.st_blocks) * 512 >= MqStore::kReserveBytes;
}

uint64_t StoreImpl::freePageBytes() {
  Use count(db_->prepare("PRAGMA freelist_count"));
  Use size(db_->prepare("PRAGMA page_size"));
  return count->step() && size->step() ? uint64_t(count->integer(0)) * uint64_t(size->integer(0)) : 0;
}

bool StoreImpl::holdReserve() {
  if (reserveHeld()) return true;
  const uint64_t free = freeBytes();
  if (free < MqStore::kReserveBytes || free - MqStore::kReserveBytes + freePageBytes() < MqStore::kSendHeadroom)
    return false;
  if (::posix_fallocate(reserveFd_, 0, static_cast<off_t>(MqStore::kReserveBytes)) == 0) return true;
  if (::ftruncate(reserveFd_, 0) != 0) {
    // Left as far as it came; the next send looks again.
  }
  return false;
}

bool StoreImpl::releaseReserve() {
  struct stat st {};
  lastLook_ = {};
  if (reserveFd_ < 0 || ::fstat(reserveFd_, &st) != 0 || st.st_blocks == 0) return false;
  return ::ftruncate(reserveFd_, 0) == 0;
}

template <class F>
auto StoreImpl::withReserve(F&& write) -> decltype(write()) {
  try {
    return write();
  } catch (const MqError& e) {
    if (e.errc() != MqErrc::InsufficientResources || !releaseReserve()) throw;
  }
  return write();
}

void StoreImpl::checkRoomForSend(uint64_t bytes) {
  // Far from a full disk, a send does not ask the file system again (about 5 microseconds): the
  // disk was looked at lately, and what was sent since, written twice (log and database) with room
  // to spare, cannot have used up the margin.
  const auto now = std::chrono::steady_clock::now();
  sentSinceLook_ += bytes;
  if (now - lastLook_ < kLookEvery &&
      roomAtLook_ > MqStore::kReserveBytes + 2 * MqStore::kSendHeadroom + 4 * sentSinceLook_)
    return;
  if (!holdReserve())
    throw MqError(MqErrc::InsufficientResources,
                  "The disk of the message queue store is full: " + std::to_string(freeBytes()) +
                      " bytes are free, and sends wait until the store's reserve of " +
                      std::to_string(MqStore::kReserveBytes) + " is back.");
  const uint64_t need = MqStore::kSendHeadroom + bytes;
  uint64_t free = freeBytes();
  lastLook_ = now;
  roomAtLook_ = free;
  sentSinceLook_ = 0;
  if (free >= need) return;
  // Pages that received messages freed inside the database take new messages without the disk.
  free += freePageBytes();
  if (free >= need) return;
  throw MqError(MqErrc::InsufficientResources,
                "The disk of the message queue store is full: " + std::to_string(free) +
                    " bytes are free, and sends leave " + std::to_string(MqStore::kSendHeadroom) +
                    " for receives.");
}

// A session is this store object's lock file, locked for as long as it is open. The transactions it
// begins carry its name; a session whose file is gone or can be locked by someone else has ended, and
// its unfinished transactions can be rolled back. The file is locked before it gets its final name, so
// that no one ever sees a live session's file unlocked.
void StoreImpl::openSession() {
  fs::path dir = folder / "sessions";
  session_ = randomId();
  fs::path fresh = dir / (".new-" + session_);
  sessionFd_ = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
  if (sessionFd_ < 0) failSystem("create a session file in " + dir.string());
  if (::flock(sessionFd_, LOCK_EX) != 0 || ::rename(fresh.c_str(), (dir / (session_ + ".lock")).c_str()) != 0) {
    ::unlink(fresh.c_str());
    ::close(sessionFd_);
    sessionFd_ = -1;
    failSystem("lock a session file in " + dir.string());
  }
}

namespace {

// True when the session's process has ended (its lock file is gone or not locked).
bool sessionEnded(const fs::path& dir, const std::string& session) {
  if (!isHex(session)) return true;
  int fd = ::open((dir / (session + ".lock")).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  bool ended = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return ended;
}

}  // namespace

void StoreImpl::recover() {
  fs::path dir = folder / "sessions";
  std::vector<std::string> ended;
  {
    Use s(db_->prepare("SELECT DISTINCT session FROM transactions"));
    while (s->step()) {
      std::string session = s->text(0);
      if (session != session_ && sessionEnded(dir, session)) ended.push_back(session);
    }
  }
  if (!ended.empty()) {
    std::set<int64_t> touched;
    WriteTransaction w(*db_);
    for (auto& session : ended) {
      std::vector<int64_t> ids;
      {
        Use t(db_->prepare("SELECT id FROM transactions WHERE session = ?1"));
        t->bind(1, session);
        while (t->step()) ids.push_back(t->integer(0));
      }
      for (auto id : ids) rollback(id, touched);
    }
    w.commit();
    wakeAll(touched);
  }
  sweepSessions();
}

// Removes the files of ended sessions (also of those that ended before their file got its name).
void StoreImpl::sweepSessions() {
  fs::path dir = folder / "sessions";
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == ".." || name == session_ + ".lock") continue;
    fs::path file = dir / name;
    int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(file.c_str());
    ::close(fd);
  }
  ::closedir(d);
}

// ---------------------------------------------------------------------------------------------------
// Helpers

int64_t StoreImpl::now() const {
  auto t = options_.clock ? options_.clock() : std::chrono::system_clock::now();
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

void StoreImpl::setDurable(bool durable) {
  // FULL makes every commit reach the disk before it returns; NORMAL leaves that to the next checkpoint
  // (the data survives a crash of the process, not of the machine), which is all express delivery asks.
  db_->exec(durable ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
}

void StoreImpl::checkLocal(const QueueName& name) const {
  if (!name.local)
    throw MqError(MqErrc::QueueNotFound,
                  "The queue does not exist: computer \"" + name.computer + "\" is not this computer.");
}

std::optional<QueueRow> StoreImpl::findQueue(const std::string& key) {
  Use s(
      db_->prepare("SELECT id, name, label, transactional, world_readable, owner, system FROM queues WHERE key = ?1"));
  s->bind(1, key);
  if (!s->step()) return std::nullopt;
  return readQueue(*s);
}

void StoreImpl::wakeAll(const std::set<int64_t>& queues) {
  for (auto id : queues) notifier->notify(id);
}

void StoreImpl::ensureTxRow(TxState& tx) {
  if (tx.id != 0) {
    // Gone only when the store took this process for ended (its session file was removed by hand):
    // going on would leave messages tied to a transaction that nobody resolves.
    Use s(db_->prepare("SELECT 1 FROM transactions WHERE id = ?1"));
    s->bind(1, tx.id);
    if (!s->step()) throw MqError(MqErrc::TransactionSequence, "The transaction has been rolled back by the store.");
    return;
  }
  Use s(db_->prepare("INSERT INTO transactions(session, begun) VALUES(?1, ?2)"));
  s->bind(1, session_).bind(2, now());
  s->step();
  tx.id = db_->lastInsertId();
}

int64_t StoreImpl::insert(const MessageRow& r, int64_t queue, bool visible, int state, int64_t txn) {
  Use s(db_->prepare(
      "INSERT INTO messages(queue, pos, state, txn, label, body_type, body, delivery, journal, ack, admin_queue, "
      "max_reach, class, destination, sent, reject, msg_id, correlation) "
      "VALUES(?1, CASE WHEN ?2 THEN " NEXT_POS " END, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, "
      "?17, ?18)"));
  s->bind(1, queue).bind(2, int64_t(visible)).bind(3, int64_t(state));
  if (txn)
    s->bind(4, txn);
  else
    s->bindNull(4);
  s->bindBlob(5, r.label).bind(6, int64_t(r.bodyType)).bindBlob(7, r.body).bind(8, int64_t(r.delivery));
  s->bind(9, int64_t(r.journal)).bind(10, int64_t(r.ack)).bind(11, r.adminQueue).bind(12, r.maxReach);
  s->bind(13, int64_t(r.messageClass)).bind(14, r.destination).bind(15, r.sent).bind(16, int64_t(r.reject));
  s->bind(17, r.id).bind(18, r.correlation);
  s->step();
  return db_->lastInsertId();
}

// Acknowledgements go to the administration queue outside any transaction; one whose queue is gone
// (or is on another computer) is dropped, as a lost acknowledgement would be.
void StoreImpl::postAck(const MessageRow& original, int messageClass, std::set<int64_t>& touched) {
  if (original.adminQueue.empty()) return;
  QueueName admin;
  try {
    admin = parseFormatName(original.adminQueue);
  } catch (const MqError&) {
    return;
  }
  if (!admin.local) return;
  auto q = findQueue(admin.key());
  if (!q || q->transactional) return;
  MessageRow ack;
  ack.id = NewMessageId();
  ack.correlation = original.id;
  ack.label = original.label;
  // A refusal carries the message back; an arrival says only that it arrived.
  bool refused = (messageClass & 0x8000) != 0;
  ack.bodyType = refused ? original.bodyType : static_cast<int>(MqBodyType::Empty);
  ack.body = refused ? original.body : std::string();
  ack.delivery = original.delivery;
  ack.messageClass = messageClass;
  ack.destination = original.destination;
  ack.sent = now();
  insert(ack, q->id, true, kVisible, 0);
  touched.insert(q->id);
}

void StoreImpl::refuse(const MessageRow& row, int messageClass, std::set<int64_t>& touched) {
  if (acks(row.ack, MqAck::NegativeArrival)) postAck(row, messageClass, touched);
  bool keep = (row.journal & static_cast<int>(MqJournal::DeadLetter)) != 0;
  if (row.seq == 0) {
    if (!keep) return;
    MessageRow dead = row;
    dead.messageClass = messageClass;
    insert(dead, deadLetter_, true, kVisible, 0);
  } else if (keep) {
    Use s(db_->prepare("UPDATE messages SET queue = ?1, pos = " NEXT_POS
                       ", state = 0, txn = NULL, class = ?2, reject = 0 "
                       "WHERE seq = ?3"));
    s->bind(1, deadLetter_).bind(2, int64_t(messageClass)).bind(3, row.seq);
    s->step();
  } else {
    Use s(db_->prepare("DELETE FROM messages WHERE seq = ?1"));
    s->bind(1, row.seq);
    s->step();
  }
  if (keep) touched.insert(deadLetter_);
}

// Undoes a transaction: its sends vanish, its receives go back to their places.
void StoreImpl::rollback(int64_t txn, std::set<int64_t>& touched) {
  {
    Use s(db_->prepare("SELECT DISTINCT queue FROM messages WHERE txn = ?1 AND state = 2"));
    s->bind(1, txn);
    while (s->step()) touched.insert(s->integer(0));
  }
  Use del(db_->prepare("DELETE FROM messages WHERE txn = ?1 AND state = 1"));
  del->bind(1, txn);
  del->step();
  Use back(db_->prepare("UPDATE messages SET state = 0, txn = NULL WHERE txn = ?1 AND state = 2"));
  back->bind(1, txn);
  back->step();
  Use end(db_->prepare("DELETE FROM transactions WHERE id = ?1"));
  end->bind(1, txn);
  end->step();
}

// ---------------------------------------------------------------------------------------------------
// Queues

void StoreImpl::create(const QueueName& name, const std::string& label, bool transactional, bool worldReadable) {
  checkLocal(name);
  if (label.size() > kMaxQueueLabel)
    throw MqError(MqErrc::LabelTooLong, "A queue label holds at most " + std::to_string(kMaxQueueLabel) + " bytes.");
  std::lock_guard lock(mutex_);
  withReserve([&] {
    WriteTransaction w(*db_);
    Use s(
        db_->prepare("INSERT INTO queues(key, name, label, transactional, world_readable, owner, system, created) "
                     "VALUES(?1, ?2, ?3, ?4, ?5, ?6, 0, ?7) ON CONFLICT(key) DO NOTHING"));
    s->bind(1, name.key()).bind(2, name.queue).bind(3, label).bind(4, int64_t(transactional));
    s->bind(5, int64_t(worldReadable)).bind(6, int64_t(user_)).bind(7, now());
    s->step();
    if (db_->changes() == 0) throw MqError(MqErrc::QueueExists, "The queue \"" + name.queue + "\" already exists.");
    w.commit();
  });
}

void StoreImpl::remove(const QueueName& name) {
  checkLocal(name);
  std::lock_guard lock(mutex_);
  withReserve([&] {
    WriteTransaction w(*db_);
    QueueRow q = ownQueue(name, "removed", "remove it");
    Use s(db_->prepare("DELETE FROM queues WHERE id = ?1"));
    s->bind(1, q.id);
    s->step();
    w.commit();
    // Receives waiting on it find it gone.
    notifier->notify(q.id);
  });
}

void StoreImpl::giveTo(const QueueName& name, uid_t owner) {
  checkLocal(name);
  std::lock_guard lock(mutex_);
  withReserve([&] {
    WriteTransaction w(*db_);
    QueueRow q = ownQueue(name, "given away", "give it away");
    Use s(db_->prepare("UPDATE queues SET owner = ?2 WHERE id = ?1"));
    s->bind(1, q.id);
    s->bind(2, static_cast<std::int64_t>(owner));
    s->step();
    w.commit();
  });
}

QueueRow StoreImpl::ownQueue(const QueueName& name, const char* notTheStores, const char* onlyTheOwners) {
  auto q = findQueue(name.key());
  if (!q) throw MqError(MqErrc::QueueNotFound, "The queue \"" + name.queue + "\" does not exist.");
  if (q->system)
    throw MqError(MqErrc::AccessDenied, "The store's own queue \"" + q->name + "\" cannot be " + notTheStores + ".");
  if (user_ != 0 && q->owner != user_)
    throw MqError(MqErrc::AccessDenied,
                  "Only the owner of the queue \"" + q->name + "\" may " + onlyTheOwners + ".");
  return *q;
}

QueueRow StoreImpl::describe(const QueueName& name) {
  checkLocal(name);
  std::lock_guard lock(mutex_);
  auto q = findQueue(name.key());
  if (!q) throw MqError(MqErrc::QueueNotFound, "The queue \"" + name.queue + "\" does not exist.");
  return *q;
}

QueueRow StoreImpl::openForReceive(const QueueName& name) {
  QueueRow q = describe(name);
  if (!q.worldReadable && user_ != 0 && q.owner != user_)
    throw MqError(MqErrc::AccessDenied, "Only the owner of the queue \"" + q.name + "\" may receive from it.");
  return q;
}

std::vector<MqQueueStatus> StoreImpl::list() {
  std::lock_guard lock(mutex_);
  std::vector<MqQueueStatus> out;
  Use s(
      db_->prepare("SELECT name, label, transactional, world_readable, owner, system, "
                   "(SELECT count(*) FROM messages m WHERE m.queue = q.id AND m.state = 0), "
                   "(SELECT count(*) FROM messages m WHERE m.queue = q.id AND m.state <> 0) "
                   "FROM queues q ORDER BY key"));
  while (s->step()) {
    MqQueueStatus st;
    st.name = s->text(0);
    st.label = s->text(1);
    st.transactional = s->integer(2) != 0;
    st.worldReadable = s->integer(3) != 0;
    st.owner = static_cast<uid_t>(s->integer(4));
    st.system = s->integer(5) != 0;
    st.messages = static_cast<uint64_t>(s->integer(6));
    st.inTransaction = static_cast<uint64_t>(s->integer(7));
    out.push_back(st);
  }
  return out;
}

unsigned StoreImpl::waiters(const QueueName& name) {
  QueueRow q = describe(name);
  return notifier->waiters(q.id);
}

// ---------------------------------------------------------------------------------------------------
// Messages

void StoreImpl::send(const MqMessage& m, const QueueState& dest, TxUse tx) {
  if (m.label_.size() > MqMessage::kMaxLabel)
    throw MqError(MqErrc::LabelTooLong,
                  "A message label holds at most " + std::to_string(MqMessage::kMaxLabel) + " bytes.");
  if (m.body_.size() > MqMessage::kMaxBody)
    throw MqError(MqErrc::MessageTooLarge,
                  "A message body holds at most " + std::to_string(MqMessage::kMaxBody) + " bytes.");
  MessageRow row;
  row.label = m.label_;
  row.bodyType = static_cast<int>(m.bodyType_);
  row.body = m.body_;
  // A transaction's messages are always kept on disk.
  row.delivery = static_cast<int>(tx.transactional() ? MqDelivery::Recoverable : m.delivery_);
  row.journal = static_cast<int>(m.journal_);
  row.ack = static_cast<int>(m.ack_);
  row.maxReach = m.maxTimeToReachQueue_ < 0 ? -1 : m.maxTimeToReachQueue_;
  row.messageClass = MqClass::Normal;
  row.destination = dest.formatName;
  row.id = NewMessageId();
  std::optional<QueueName> admin;
  if (m.adminQueue_) {
    admin = m.adminQueue_->byFormatName_ ? parseFormatName(m.adminQueue_->address_)
                                         : parsePathName(m.adminQueue_->address_);
    row.adminQueue = "DIRECT=OS:" + admin->computer + "\\" + admin->queue;
  }

  std::lock_guard lock(mutex_);
  if (tx.tx && tx.tx->state != TxState::Active) throw MqError(MqErrc::TransactionSequence);
  checkRoomForSend(row.label.size() + row.body.size());
  row.sent = now();
  // Only this commit goes without the disk; everything else stays durable.
  struct Express {
    StoreImpl& store;
    bool on;
    ~Express() {
      if (on) try {
          store.setDurable(true);
        } catch (...) {
          // The pragma fails only on a database connection that no longer works, and then every
          // later statement of the store fails too; a destructor has nobody to tell.
        }
    }
  } express{*this, !tx.transactional() && row.delivery == static_cast<int>(MqDelivery::Express)};
  if (express.on) setDurable(false);

  std::set<int64_t> touched;
  WriteTransaction w(*db_);
  TxRowUndo undo(tx.tx);
  std::optional<QueueRow> q;
  if (dest.name.local) q = findQueue(dest.name.key());
  int reject = 0;
  if (!q)
    reject = MqClass::NackBadDestinationQueue;
  else if (tx.transactional() && !q->transactional)
    reject = MqClass::NackNotTransactionalQueue;
  else if (!tx.transactional() && q->transactional)
    reject = MqClass::NackNotTransactionalMessage;
  if (reject && !acks(row.ack, MqAck::NegativeArrival)) {
    if (reject == MqClass::NackBadDestinationQueue)
      throw MqError(MqErrc::QueueNotFound, "The queue " + dest.formatName + " does not exist.");
    if (reject == MqClass::NackNotTransactionalQueue)
      throw MqError(MqErrc::TransactionUsage, "A message of a transaction cannot be sent to the queue \"" + q->name +
                                                  "\", which is not transactional.");
    throw MqError(MqErrc::TransactionUsage,
                  "A message outside a transaction cannot be sent to the transactional queue \"" + q->name + "\".");
  }
  if (admin && admin->local) {
    auto a = findQueue(admin->key());
    if (a && a->transactional)
      throw MqError(MqErrc::TransactionUsage,
                    "The administration queue \"" + a->name + "\" must not be transactional.");
  }

  if (tx.tx) {
    // Held back until the commit, which decides then whether it arrives.
    ensureTxRow(*tx.tx);
    row.reject = reject;
    insert(row, reject ? deadLetter_ : q->id, false, kPendingSend, tx.tx->id);
  } else if (reject) {
    refuse(row, reject, touched);
  } else {
    insert(row, q->id, true, kVisible, 0);
    touched.insert(q->id);
    if (acks(row.ack, MqAck::PositiveArrival)) postAck(row, MqClass::AckReachQueue, touched);
  }
  w.commit();
  undo.keep();
  m.id_ = row.id;
  wakeAll(touched);
}

MqMessage StoreImpl::toMessage(const MessageRow& r) const {
  MqMessage m;
  m.label_ = r.label;
  m.bodyType_ = static_cast<MqBodyType>(r.bodyType);
  m.body_ = r.body;
  m.delivery_ = static_cast<MqDelivery>(r.delivery);
  m.journal_ = static_cast<MqJournal>(r.journal);
  m.ack_ = static_cast<MqAck>(r.ack);
  m.maxTimeToReachQueue_ = static_cast<int32_t>(r.maxReach);
  m.class_ = r.messageClass;
  m.id_ = r.id;
  m.correlationId_ = r.correlation;
  return m;
}

MqReceiveResult StoreImpl::takeOnce(QueueState& queue, TxUse tx, bool wantDestination, bool wantBody, bool textOnly,
                                    const MqAccept* accept) {
  std::lock_guard lock(mutex_);
  scans.fetch_add(1);
  if (tx.tx && tx.tx->state != TxState::Active) throw MqError(MqErrc::TransactionSequence);
  return withReserve([&] {
    MqReceiveResult result;
    std::set<int64_t> touched;
    WriteTransaction w(*db_);
    TxRowUndo undo(tx.tx);
    std::optional<MessageRow> row;
    {
      Use s(db_->prepare(
          "SELECT seq, queue, label, body_type, CASE WHEN ?2 THEN body ELSE x'' END, delivery, journal, ack, "
          "admin_queue, max_reach, class, destination, sent, reject, msg_id, correlation "
          "FROM messages WHERE queue = ?1 AND pos IS NOT NULL AND state = 0 ORDER BY pos LIMIT 1"));
      s->bind(1, queue.id).bind(2, int64_t(wantBody || textOnly));
      if (s->step()) row = readRow(*s);
    }
    if (!row) {
      Use e(db_->prepare("SELECT 1 FROM queues WHERE id = ?1"));
      e->bind(1, queue.id);
      if (!e->step()) throw MqError(MqErrc::QueueDeleted, "The queue \"" + queue.name.queue + "\" has been deleted.");
      return result;
    }
    if (textOnly && row->bodyType != static_cast<int>(MqBodyType::Text)) {
      // Not for this receiver: kept in the dead-letter queue rather than handed over and lost.
      Use s(db_->prepare("UPDATE messages SET queue = ?1, pos = " NEXT_POS " WHERE seq = ?2"));
      s->bind(1, deadLetter_).bind(2, row->seq);
      s->step();
      touched.insert(deadLetter_);
      result.status = MqReceiveResult::NotText;
    } else if (accept && *accept && !(*accept)(row->label, row->body)) {
      // Left first in its queue, untouched: the write transaction ends without a change.
      result.status = MqReceiveResult::Refused;
      result.message = toMessage(*row);
      return result;
    } else if (tx.tx) {
      ensureTxRow(*tx.tx);
      Use s(db_->prepare("UPDATE messages SET state = 2, txn = ?1 WHERE seq = ?2"));
      s->bind(1, tx.tx->id).bind(2, row->seq);
      s->step();
      result.status = MqReceiveResult::Received;
    } else {
      Use s(db_->prepare("DELETE FROM messages WHERE seq = ?1"));
      s->bind(1, row->seq);
      s->step();
      result.status = MqReceiveResult::Received;
    }
    w.commit();
    undo.keep();
    wakeAll(touched);
    if (!wantBody && result.status == MqReceiveResult::Received) {
      row->body.clear();
      row->bodyType = static_cast<int>(MqBodyType::Empty);
    }
    result.message = toMessage(*row);
    if (wantDestination) {
      MqQueueInfo d(queue.store);
      d.setFormatName(row->destination);
      result.message.destination_ = d;
    }
    if (!row->adminQueue.empty()) {
      MqQueueInfo a(queue.store);
      a.setFormatName(row->adminQueue);
      result.message.adminQueue_ = a;
    }
    return result;
  });
}

MqReceiveResult StoreImpl::receive(QueueState& queue, TxUse tx, bool wantDestination, bool wantBody, int32_t timeoutMs,
                                   bool textOnly, const MqAccept* accept) {
  if (timeoutMs < -1) throw MqError(MqErrc::InvalidParameter, "A receive time-out is -1 or more milliseconds.");
  if (tx.transactional() && !queue.transactional)
    throw MqError(MqErrc::TransactionUsage,
                  "A receive inside a transaction needs a transactional queue; \"" + queue.name.queue + "\" is not.");
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (timeoutMs >= 0) deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::optional<Notifier::Waiter> waiter;
  if (timeoutMs != 0) waiter.emplace(*notifier, queue.id);
  for (;;) {
    uint32_t seen = waiter ? waiter->counter() : 0;
    if (!queue.open.load())
      throw MqError(MqErrc::OperationCancelled, "The receive was cancelled: the queue has been closed.");
    MqReceiveResult r = takeOnce(queue, tx, wantDestination, wantBody, textOnly, accept);
    if (r.status != MqReceiveResult::Empty) return r;
    if (!waiter || (deadline && std::chrono::steady_clock::now() >= *deadline)) return r;
    waiter->wait(seen, deadline);
  }
}

std::vector<MqMessage> StoreImpl::peek(const QueueState& queue, bool wantBody) {
  std::lock_guard lock(mutex_);
  std::vector<MqMessage> out;
  Use s(
      db_->prepare("SELECT seq, queue, label, body_type, CASE WHEN ?2 THEN body ELSE x'' END, delivery, journal, ack, "
                   "admin_queue, max_reach, class, destination, sent, reject, msg_id, correlation "
                   "FROM messages WHERE queue = ?1 AND pos IS NOT NULL AND state = 0 ORDER BY pos"));
  s->bind(1, queue.id).bind(2, int64_t(wantBody));
  while (s->step()) {
    MessageRow r = readRow(*s);
    if (!wantBody) r.bodyType = static_cast<int>(MqBodyType::Empty);
    out.push_back(toMessage(r));
  }
  return out;
}

uint64_t StoreImpl::purge(const QueueState& queue) {
  std::lock_guard lock(mutex_);
  return withReserve([&] {
    WriteTransaction w(*db_);
    Use s(db_->prepare("DELETE FROM messages WHERE queue = ?1 AND state = 0"));
    s->bind(1, queue.id);
    s->step();
    auto n = static_cast<uint64_t>(db_->changes());
    w.commit();
    return n;
  });
}

// ---------------------------------------------------------------------------------------------------
// Transactions

void StoreImpl::commit(TxState& tx) {
  std::lock_guard lock(mutex_);
  if (tx.state != TxState::Active) throw MqError(MqErrc::TransactionSequence);
  if (tx.id == 0) {
    tx.state = TxState::Committed;
    return;
  }
  withReserve([&] {
    std::set<int64_t> touched;
    WriteTransaction w(*db_);
    std::vector<MessageRow> sends;
    {
      Use s(db_->prepare(
          "SELECT seq, queue, label, body_type, body, delivery, journal, ack, admin_queue, max_reach, class, "
          "destination, sent, reject, msg_id, correlation FROM messages WHERE txn = ?1 AND state = 1 ORDER BY seq"));
      s->bind(1, tx.id);
      while (s->step()) sends.push_back(readRow(*s));
    }
    int64_t at = now();
    for (auto& r : sends) {
      int refusal = r.reject;
      if (!refusal && r.maxReach >= 0 && at - r.sent > r.maxReach * 1000) refusal = MqClass::NackReachQueueTimeout;
      if (refusal) {
        refuse(r, refusal, touched);
        continue;
      }
      // Arrives now, behind everything already in the queue.
      Use s(db_->prepare("UPDATE messages SET pos = " NEXT_POS ", state = 0, txn = NULL WHERE seq = ?2"));
      s->bind(1, r.queue).bind(2, r.seq);
      s->step();
      touched.insert(r.queue);
      if (acks(r.ack, MqAck::PositiveArrival)) postAck(r, MqClass::AckReachQueue, touched);
    }
    Use taken(db_->prepare("DELETE FROM messages WHERE txn = ?1 AND state = 2"));
    taken->bind(1, tx.id);
    taken->step();
    Use end(db_->prepare("DELETE FROM transactions WHERE id = ?1"));
    end->bind(1, tx.id);
    end->step();
    if (db_->changes() != 1)
      throw MqError(MqErrc::TransactionSequence, "The transaction has been rolled back by the store.");
    w.commit();
    tx.state = TxState::Committed;
    wakeAll(touched);
  });
}

void StoreImpl::abort(TxState& tx) {
  std::lock_guard lock(mutex_);
  if (tx.state != TxState::Active) throw MqError(MqErrc::TransactionSequence);
  withReserve([&] {
    if (tx.id != 0) {
      std::set<int64_t> touched;
      WriteTransaction w(*db_);
      rollback(tx.id, touched);
      w.commit();
      wakeAll(touched);
    }
    tx.state = TxState::Aborted;
  });
}

TxState::~TxState() {
  if (state != Active || !impl) return;
  try {
    impl->abort(*this);
  } catch (...) {
    // The store could not be written: the transaction stays in it and is rolled back when the next
    // process opens the store after this one has ended.
  }
}

}  // namespace plat::mqdetail
