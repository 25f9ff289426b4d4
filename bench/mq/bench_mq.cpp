// Durable sends and receives per second of the message-queue store, next to a bare SQLite loop that
// inserts and deletes rows of the same size with the same durability (WAL, a sync at every commit).
// The two take turns, each turn starting with a few calls left out of the time, so that each figure
// is the steady cost of one operation; those calls insert and delete too, and the queue and the
// table end empty.
//
// Usage: bench_mq [MESSAGES [FOLDER]] (default 2000 messages). The folder (default: a new one under TMPDIR or /tmp)
// decides the disk being measured; on a memory file system the sync costs nothing and the ratio shows the store's own
// overhead.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "bench_turns.h"
#include "plat/mq.h"

namespace fs = std::filesystem;
using namespace mqbench;

namespace {

const std::string kBody(100, 'b');
const std::string kLabel = "bench";

void check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

// The baseline: what the store does at least, one autocommit insert or delete per message.
struct Baseline {
  explicit Baseline(const fs::path& file) {
    check(sqlite3_open(file.c_str(), &db), db);
    check(sqlite3_exec(db,
                       "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                       "CREATE TABLE IF NOT EXISTS t(seq INTEGER PRIMARY KEY AUTOINCREMENT, queue INTEGER, "
                       "label BLOB, body BLOB)",
                       nullptr, nullptr, nullptr),
          db);
    check(sqlite3_prepare_v2(db, "INSERT INTO t(queue, label, body) VALUES(1, ?1, ?2)", -1, &insert, nullptr), db);
    check(sqlite3_prepare_v2(db, "DELETE FROM t WHERE seq = (SELECT min(seq) FROM t WHERE queue = 1)", -1, &remove,
                             nullptr),
          db);
  }
  ~Baseline() {
    sqlite3_finalize(insert);
    sqlite3_finalize(remove);
    sqlite3_close(db);
  }
  void send() {
    sqlite3_bind_blob(insert, 1, kLabel.data(), int(kLabel.size()), SQLITE_STATIC);
    sqlite3_bind_blob(insert, 2, kBody.data(), int(kBody.size()), SQLITE_STATIC);
    check(sqlite3_step(insert), db);
    sqlite3_reset(insert);
  }
  void receive() {
    check(sqlite3_step(remove), db);
    if (sqlite3_changes(db) != 1) throw std::runtime_error("a row is missing");
    sqlite3_reset(remove);
  }
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* remove = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  try {
    mqbench::Folder folder(argc > 2 ? argv[2] : nullptr, "bench_mq");
    const fs::path& dir = folder.path();
    auto store = plat::MqStore::open(dir / "store");
    plat::MqQueueInfo info(store);
    info.setPathName(".\\bench");
    info.create(false, false);
    plat::MqQueue out = info.open(plat::MqAccess::Send);
    plat::MqQueue in = info.open(plat::MqAccess::Receive);
    plat::MqMessage m;
    m.setLabel(kLabel);
    m.setBody(kBody);
    m.setDelivery(plat::MqDelivery::Recoverable);
    Baseline base(dir / "baseline.db");

    auto [sends, inserts] = alternate(
        n, [&] { m.send(out); }, [&] { base.send(); });
    auto [receives, deletes] = alternate(
        n,
        [&] {
          if (!in.receive(plat::MqTxMode::None, false, true, 0)) throw std::runtime_error("a message is missing");
        },
        [&] { base.receive(); });
    leftEmpty(*store);
    std::printf("%d messages of %zu bytes timed, taking turns with the baseline %d at a time after %d untimed (%d "
                "through the queue and the table), in %s\n",
                n, kBody.size(), kChunk, kWarmUp, callsMade(n), dir.c_str());
    report("durable sends", sends, "SQLite inserts", inserts);
    report("durable receives", receives, "SQLite deletes", deletes);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_mq: %s\n", e.what());
    return 1;
  }
  return 0;
}
