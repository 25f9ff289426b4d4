/*
 * Exercises the store through its public handles, with a fresh folder for each test. The fixture
 * turns short queue names into local paths and wraps sending, peeking and draining, while errorOf
 * turns a thrown MqError into a value to compare. A second handle on the same folder plays another
 * process, or another user when its options say so. Tests of waiting receivers start a
 * WaitingReceive and act only once the store counts it as waiting, so that the event really has to
 * wake it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include <thread>

#include "plat/mq.h"
#include "sqlite.h"
#include "pwtest/support.h"
#include "waiting.h"

using namespace plat;
using namespace std::chrono_literals;
using ::testing::ElementsAre;

namespace {

class MqStoreTest : public ::testing::Test {
 protected:
  // May be called while store is still open; the result is then a separate handle on the same
  // folder, with its own clock and user id if the options give them.
  std::shared_ptr<MqStore> openStore(MqStore::Options options = {}) { return MqStore::open(dir / "store", options); }

  // A null s means the fixture's store, read at the time of the call, so tests can replace store
  // halfway and keep using the helpers.
  MqQueueInfo info(const std::string& name, std::shared_ptr<MqStore> s = nullptr) {
    MqQueueInfo i(s ? s : store);
    i.setPathName(".\\" + name);
    return i;
  }
  void create(const std::string& name, bool transactional, bool worldReadable = false) {
    info(name).create(transactional, worldReadable);
  }
  MqQueue sender(const std::string& name) { return info(name).open(MqAccess::Send); }
  MqQueue receiver(const std::string& name, std::shared_ptr<MqStore> s = nullptr) {
    return info(name, s).open(MqAccess::Receive);
  }
  static MqMessage text(const std::string& body, const std::string& label = "L") {
    MqMessage m;
    m.setLabel(label);
    m.setBody(body);
    m.setDelivery(MqDelivery::Recoverable);
    return m;
  }
  // The default mode suits plain queues only; a test on a transactional queue has to pass a
  // transaction or SingleMessage.
  void send(const std::string& name, const std::string& body, const MqTxArg& tx = MqTxMode::None) {
    text(body).send(sender(name), tx);
  }
  // The bodies of the visible messages, in order, without taking them.
  std::vector<std::string> bodies(const std::string& name, std::shared_ptr<MqStore> s = nullptr) {
    std::vector<std::string> out;
    for (auto& m : receiver(name, s).peekAll()) out.push_back(m.body());
    return out;
  }
  // Takes every visible message.
  std::vector<std::string> drain(const std::string& name) {
    // A time-out of 0 makes the receive on an empty queue return nothing instead of waiting, which
    // ends the loop. Receiving without a transaction works on transactional queues too, so this
    // serves both kinds.
    std::vector<std::string> out;
    MqQueue q = receiver(name);
    while (auto m = q.receive(MqTxMode::None, false, true, 0)) out.push_back(m->body());
    return out;
  }
  MqTransaction begin() { return MqTransactionDispenser(store).beginTransaction(); }
  // Transactional queues a (empty) and b (holding b1 and b2).
  void twoQueues() {
    create("a", true);
    create("b", true);
    send("b", "b1", MqTxMode::SingleMessage);
    send("b", "b2", MqTxMode::SingleMessage);
  }
  // The reference points into statuses, which the next call replaces, so copy a value that must
  // outlive that call.
  const MqQueueStatus& status(const std::string& name) {
    statuses = store->queues();
    for (auto& s : statuses)
      if (s.name == name) return s;
    throw std::runtime_error("no queue " + name);
  }

  // dir must be declared before store, because openStore, called in the initialiser of store,
  // builds the path from it. On destruction the store handle is released first.
  pwtest::TempDir dir{"mqstore"};
  std::shared_ptr<MqStore> store = openStore();
  std::vector<MqQueueStatus> statuses;
};

// Returns the code of the MqError that f throws, or MqErrc{} when f throws nothing, so comparing
// with MqErrc{} checks for success. Other exceptions pass through and fail the test.
template <class F>
MqErrc errorOf(F f) {
  try {
    f();
  } catch (const MqError& e) {
    return e.errc();
  }
  return MqErrc{};
}

}  // namespace

TEST_F(MqStoreTest, QueuesAreCreatedListedAndRemoved) {
  MqQueueInfo orders = info("Orders");
  orders.setLabel("Incoming orders");
  orders.create(true, true);
  create("replies", false);

  // Queues are told apart by the lower-cased name without its private$ part, so this name and the
  // next both mean the existing "Orders".
  EXPECT_EQ(errorOf([&] { create("ORDERS", false); }), MqErrc::QueueExists);
  EXPECT_EQ(errorOf([&] { info("private$\\orders").create(); }), MqErrc::QueueExists);
  MqQueueInfo remote(store);
  remote.setPathName("elsewhere\\Orders");
  // A queue on another computer is reported as not found, although its name is well formed.
  EXPECT_EQ(errorOf([&] { remote.create(); }), MqErrc::QueueNotFound);

  auto list = store->queues();
  // Two queues made here plus the dead-letter queue, which the store has from the start.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "Orders");
  EXPECT_EQ(list[0].label, "Incoming orders");
  EXPECT_TRUE(list[0].transactional);
  EXPECT_TRUE(list[0].worldReadable);
  EXPECT_EQ(list[1].name, "replies");
  EXPECT_EQ(list[2].name, "SYSTEM$;DEADLETTER");
  EXPECT_TRUE(list[2].system);

  MqQueueInfo again = info("orders");
  again.refresh();
  EXPECT_EQ(again.label(), "Incoming orders");
  EXPECT_TRUE(again.isTransactional());

  info("ORDERS").remove();
  EXPECT_EQ(errorOf([&] { info("Orders").remove(); }), MqErrc::QueueNotFound);
  EXPECT_EQ(errorOf([&] { receiver("Orders"); }), MqErrc::QueueNotFound);
  MqQueueInfo dead(store);
  dead.setPathName(kMqDeadLetterQueue);
  // The store's own queue cannot be removed even by the user who opened the store, and its name is
  // taken for creation.
  EXPECT_EQ(errorOf([&] { dead.remove(); }), MqErrc::AccessDenied);
  EXPECT_EQ(errorOf([&] { dead.create(); }), MqErrc::QueueExists);
}

TEST_F(MqStoreTest, OpeningChecksTheQueueWhereTheNameIsLookedUp) {
  EXPECT_EQ(errorOf([&] { receiver("missing"); }), MqErrc::QueueNotFound);
  // A path name is looked up when the queue is opened, also for sending, so this fails before any
  // message exists.
  EXPECT_EQ(errorOf([&] { sender("missing"); }), MqErrc::QueueNotFound);
  create("q", false);
  MqQueueInfo remote(store);
  remote.setPathName("elsewhere\\q");
  EXPECT_EQ(errorOf([&] { remote.open(MqAccess::Receive); }), MqErrc::QueueNotFound);

  // A format name for sending is resolved at each send.
  MqQueueInfo direct(store);
  direct.setFormatName("DIRECT=OS:.\\later");
  MqQueue later = direct.open(MqAccess::Send);
  EXPECT_EQ(errorOf([&] { text("x").send(later); }), MqErrc::QueueNotFound);
  create("later", false);
  // The handle opened while the queue was missing now works without being opened again: the
  // earlier failure left nothing behind in it.
  text("x").send(later);
  EXPECT_THAT(bodies("later"), ElementsAre("x"));
  direct.setFormatName("DIRECT=OS:elsewhere\\later");
  EXPECT_EQ(errorOf([&] { text("x").send(direct.open(MqAccess::Send)); }), MqErrc::QueueNotFound);

  MqQueue r = receiver("q");
  // An open handle used for the wrong direction gives AccessDenied; a closed or empty handle, as
  // below, gives InvalidHandle.
  EXPECT_EQ(errorOf([&] { text("x").send(r); }), MqErrc::AccessDenied);
  EXPECT_EQ(errorOf([&] { sender("q").receive(MqTxMode::None, false, true, 0); }), MqErrc::AccessDenied);
  r.close();
  EXPECT_FALSE(r.isOpen());
  EXPECT_EQ(errorOf([&] { r.receive(MqTxMode::None, false, true, 0); }), MqErrc::InvalidHandle);
  EXPECT_EQ(errorOf([&] { MqQueue().receive(); }), MqErrc::InvalidHandle);
}

TEST_F(MqStoreTest, MessagesComeOutFirstInFirstOutWithTheirProperties) {
  create("q", false);
  MqQueue out = sender("q");
  for (int i = 0; i < 5; ++i) text("m" + std::to_string(i), "label" + std::to_string(i)).send(out);
  MqMessage bin;
  bin.setLabel("bin");
  // The explicit length keeps the leading NUL; without it the literal would end there and the body
  // would be empty.
  bin.setBinaryBody(std::string("\0\x01\xFF", 3));
  bin.send(out);
  MqMessage empty;
  // Sets no body at all, which is a body type of its own and not a text of length zero.
  empty.setLabel("");
  empty.send(out);
  text("line one\r\nline two|x").send(out);

  MqQueue in = receiver("q");
  for (int i = 0; i < 5; ++i) {
    auto m = in.receive(MqTxMode::None, false, true, 0);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->label(), "label" + std::to_string(i));
    EXPECT_EQ(m->body(), "m" + std::to_string(i));
    EXPECT_EQ(m->bodyType(), MqBodyType::Text);
    EXPECT_EQ(m->delivery(), MqDelivery::Recoverable);
    EXPECT_EQ(m->messageClass(), MqClass::Normal);
  }
  // The first flag asks for the destination. It comes back as a format name even though the sender
  // was opened by a path name.
  auto m = in.receive(MqTxMode::None, true, true, 0);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->bodyType(), MqBodyType::Binary);
  EXPECT_EQ(m->body(), std::string("\0\x01\xFF", 3));
  ASSERT_TRUE(m->destinationQueueInfo());
  EXPECT_EQ(m->destinationQueueInfo()->formatName(), "DIRECT=OS:.\\q");
  m = in.receive(MqTxMode::None, false, true, 0);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->bodyType(), MqBodyType::Empty);
  EXPECT_EQ(m->label(), "");
  m = in.receive(MqTxMode::None, false, false, 0);  // without its body
  ASSERT_TRUE(m);
  // The message did have a body, "line one" and so on; only the result lacks it. It was taken all
  // the same, as the next receive finds nothing.
  EXPECT_EQ(m->body(), "");
  EXPECT_FALSE(in.receive(MqTxMode::None, false, true, 0));
}

TEST_F(MqStoreTest, ReceiveOnAnEmptyQueueTimesOutWithNothing) {
  create("q", false);
  MqQueue in = receiver("q");
  EXPECT_FALSE(in.receive(MqTxMode::None, false, true, 0));
  EXPECT_FALSE(in.receive(MqTxMode::None, false, true, 30));
  EXPECT_EQ(in.receiveText(MqTxMode::None, false, 30).status, MqReceiveResult::Empty);
  // Of the negative time-outs, -1 means to wait without limit, as the process tests use it; -2
  // must be refused and not be read the same way.
  EXPECT_EQ(errorOf([&] { in.receive(MqTxMode::None, false, true, -2); }), MqErrc::InvalidParameter);
}

TEST_F(MqStoreTest, CommitAcrossTwoQueuesMakesSendsVisibleAndReceivesFinal) {
  twoQueues();

  MqTransaction t = begin();
  send("a", "a1", t);
  auto got = receiver("b").receive(t, false, true, 0);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->body(), "b1");

  // Seen from another process's store: the send is invisible, the received message is gone.
  auto other = openStore();
  EXPECT_TRUE(bodies("a", other).empty());
  EXPECT_THAT(bodies("b", other), ElementsAre("b2"));
  // Both directions count as in transaction: in a the send that is not visible yet, in b the
  // message that was taken but could still come back.
  EXPECT_EQ(status("a").inTransaction, 1u);
  EXPECT_EQ(status("b").inTransaction, 1u);

  t.commit();
  EXPECT_FALSE(t.isActive());
  EXPECT_THAT(bodies("a", other), ElementsAre("a1"));
  // The commit changes nothing visible in b, since b1 was already hidden when it was received; now
  // it can no longer return.
  EXPECT_THAT(bodies("b", other), ElementsAre("b2"));
  EXPECT_EQ(status("a").inTransaction, 0u);
  EXPECT_EQ(status("b").inTransaction, 0u);
}

TEST_F(MqStoreTest, AbortAcrossTwoQueuesUndoesSendsAndReturnsReceives) {
  twoQueues();

  MqTransaction t = begin();
  send("a", "a1", t);
  send("a", "a2", t);
  ASSERT_TRUE(receiver("b").receive(t, false, true, 0));
  t.abort();
  EXPECT_TRUE(bodies("a").empty());
  // b1 stands before b2 again, so an abort restores the old place and does not append.
  EXPECT_THAT(bodies("b"), ElementsAre("b1", "b2"));
  EXPECT_EQ(status("a").inTransaction + status("b").inTransaction, 0u);
}

TEST_F(MqStoreTest, AbortedReceiveGivesTheMessageBackInItsPlace) {
  create("q", true);
  for (auto b : {"m1", "m2", "m3"}) send("q", b, MqTxMode::SingleMessage);
  MqTransaction t = begin();
  auto m = receiver("q").receive(t, false, true, 0);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->body(), "m1");
  // Meanwhile another receiver takes the next one, and a new one arrives.
  auto m2 = receiver("q").receive(MqTxMode::None, false, true, 0);
  ASSERT_TRUE(m2);
  EXPECT_EQ(m2->body(), "m2");
  t.abort();
  send("q", "m4", MqTxMode::SingleMessage);
  // m1 returns ahead of m3, which stayed in the queue all along. m2 is missing because it was
  // taken outside the transaction, so the abort does not concern it.
  EXPECT_THAT(drain("q"), ElementsAre("m1", "m3", "m4"));
}

TEST_F(MqStoreTest, CommittedSendsArriveBehindWhatIsAlreadyThere) {
  create("q", true);
  MqTransaction t = begin();
  send("q", "late", t);
  send("q", "early", MqTxMode::SingleMessage);
  t.commit();
  // "late" was sent first, but a message in a transaction gets its place at the commit, when
  // "early" was already there.
  EXPECT_THAT(drain("q"), ElementsAre("early", "late"));
}

TEST_F(MqStoreTest, ATransactionIsResolvedOnce) {
  create("q", true);
  MqTransaction empty = begin();
  // The row in the transactions table is made by the first send or receive, so this commit has
  // none to work on. It must still succeed and still resolve the transaction.
  empty.commit();
  EXPECT_EQ(errorOf([&] { empty.commit(); }), MqErrc::TransactionSequence);

  MqTransaction t = begin();
  send("q", "x", t);
  t.commit();
  EXPECT_EQ(errorOf([&] { t.commit(); }), MqErrc::TransactionSequence);
  EXPECT_EQ(errorOf([&] { t.abort(); }), MqErrc::TransactionSequence);
  EXPECT_EQ(errorOf([&] { send("q", "y", t); }), MqErrc::TransactionSequence);
  EXPECT_EQ(errorOf([&] { receiver("q").receive(t, false, true, 0); }), MqErrc::TransactionSequence);
  // An empty handle is a bad argument, not a transaction in the wrong state, so its code differs
  // from the ones above.
  EXPECT_EQ(errorOf([&] { MqTransaction().commit(); }), MqErrc::InvalidParameter);
  EXPECT_EQ(errorOf([&] { send("q", "y", MqTransaction()); }), MqErrc::InvalidParameter);
  EXPECT_THAT(bodies("q"), ElementsAre("x"));

  // One that is dropped unresolved is aborted.
  {
    // The end of the block drops the only handle, which has to undo both the send of "never" and
    // the receive of "x".
    MqTransaction dropped = begin();
    send("q", "never", dropped);
    ASSERT_TRUE(receiver("q").receive(dropped, false, true, 0));
  }
  EXPECT_THAT(bodies("q"), ElementsAre("x"));

  // A transaction serves only its own store.
  pwtest::TempDir elsewhere("mqstore");
  // Comes from a store in another folder. It is active and valid there, so only the check that
  // both stores match can refuse it.
  MqTransaction foreign = MqTransactionDispenser(MqStore::open(elsewhere.path())).beginTransaction();
  EXPECT_EQ(errorOf([&] { send("q", "y", foreign); }), MqErrc::TransactionUsage);
}

TEST_F(MqStoreTest, TransactionalAndPlainDoNotMix) {
  create("plain", false);
  create("tx", true);
  MqTransaction t = begin();
  struct Case {
    const char* queue;
    int tx;  // 0 none, 1 single message, 2 the transaction
    bool ok;
  } sends[] = {{"plain", 0, true}, {"plain", 1, false}, {"plain", 2, false},
               {"tx", 0, false},   {"tx", 1, true},     {"tx", 2, true}};
  auto arg = [&](int tx) -> MqTxArg {
    // Hands out the one transaction t for every case marked 2; it stays active through all the
    // sends, also after one was refused.
    if (tx == 2) return t;
    return tx == 1 ? MqTxMode::SingleMessage : MqTxMode::None;
  };
  for (auto& c : sends) {
    SCOPED_TRACE(std::string(c.queue) + " send " + std::to_string(c.tx));
    EXPECT_EQ(errorOf([&] { send(c.queue, "x", arg(c.tx)); }), c.ok ? MqErrc{} : MqErrc::TransactionUsage);
  }
  // The refused send to "plain" has not spoiled t: its accepted send to "tx" becomes visible here,
  // beside the one sent as a single message.
  t.commit();
  EXPECT_THAT(bodies("plain"), ElementsAre("x"));
  EXPECT_THAT(bodies("tx"), ElementsAre("x", "x"));

  MqTransaction r = begin();
  // Unlike a send, a receive from a transactional queue needs no transaction. One message is in
  // "plain" and two are in "tx", just enough for the three receives that must succeed.
  struct Case receives[] = {
      {"plain", 0, true}, {"plain", 1, false}, {"plain", 2, false}, {"tx", 0, true}, {"tx", 1, true}};
  for (auto& c : receives) {
    SCOPED_TRACE(std::string(c.queue) + " receive " + std::to_string(c.tx));
    std::optional<MqMessage> got;
    // The lambda arg would hand out t, which is already committed, and the failure would then be
    // about its state and not about the kind of queue.
    MqTxArg a = c.tx == 2 ? MqTxArg(r) : arg(c.tx);
    EXPECT_EQ(errorOf([&] { got = receiver(c.queue).receive(a, false, true, 0); }),
              c.ok ? MqErrc{} : MqErrc::TransactionUsage);
    EXPECT_EQ(got.has_value(), c.ok);
  }
}

TEST_F(MqStoreTest, MessagesSurviveReopeningTheStore) {
  create("plain", false);
  create("tx", true);
  send("plain", "recoverable");
  MqMessage express = text("express");
  // Express delivery is no licence to lose the message here: it is expected back after the
  // reopening, in its place behind the recoverable one.
  express.setDelivery(MqDelivery::Express);
  express.send(sender("plain"));
  MqTransaction t = begin();
  send("tx", "committed", t);
  t.commit();
  MqTransaction open = begin();
  send("tx", "unfinished", open);

  // TxState holds a shared_ptr to its store, so dropping this handle is not enough while the
  // unfinished transaction lives. Emptying open as well lets go of it and aborts its send.
  store.reset();
  open = MqTransaction();  // the last handle on the old store
  store = openStore();
  EXPECT_THAT(drain("plain"), ElementsAre("recoverable", "express"));
  EXPECT_THAT(drain("tx"), ElementsAre("committed"));
  EXPECT_EQ(status("tx").inTransaction, 0u);
}

TEST_F(MqStoreTest, ALiveTransactionOfAnotherStoreIsLeftAlone) {
  create("q", true);
  send("q", "m1", MqTxMode::SingleMessage);
  MqTransaction t = begin();
  ASSERT_TRUE(receiver("q").receive(t, false, true, 0));
  auto other = openStore();  // recovery runs, and must not touch the live transaction
  // m1 would be visible here if opening the second handle had rolled back the transaction.
  EXPECT_TRUE(bodies("q", other).empty());
  t.commit();
  EXPECT_TRUE(bodies("q", other).empty());
  EXPECT_EQ(status("q").inTransaction, 0u);
}

TEST_F(MqStoreTest, ArrivalIsAcknowledgedToTheAdministrationQueue) {
  // The administration queue has to be plain, because a transactional one cannot take
  // acknowledgements, as the end of this test shows.
  create("admin", false, true);
  create("plain", false);
  create("tx", true);
  MqQueueInfo admin = info("admin");
  MqQueue acks = receiver("admin");
  // Builds a message that asks for the given acknowledgements, for a copy in the dead-letter queue
  // on refusal, and to arrive within 10 seconds.
  auto probe = [&](MqAck ack) {
    MqMessage m = text("test body", "Test Message");
    m.setAck(ack);
    m.setJournal(MqJournal::DeadLetter);
    m.setMaxTimeToReachQueue(10);
    m.setAdminQueueInfo(admin);
    return m;
  };
  // Says which queue and mode to use, the class the acknowledgement must have, and whether the
  // message itself must end up in the dead-letter queue.
  struct Case {
    const char* destination;
    bool transactional;
    int ackClass;
    bool deadLettered;
  } cases[] = {
      {"plain", false, MqClass::AckReachQueue, false},
      {"tx", true, MqClass::AckReachQueue, false},
      {"missing", false, MqClass::NackBadDestinationQueue, true},
      {"plain", true, MqClass::NackNotTransactionalQueue, true},
      {"tx", false, MqClass::NackNotTransactionalMessage, true},
  };
  uint64_t deadBefore = status("SYSTEM$;DEADLETTER").messages;
  std::set<std::string> ids;
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.destination) + (c.transactional ? " transactional" : " plain"));
    MqQueueInfo dest(store);
    // A format name lets the open succeed for the missing queue too, so that the refusal happens
    // at the send, where it can be acknowledged.
    dest.setFormatName(std::string("DIRECT=OS:.\\") + c.destination);
    MqMessage sent = probe(MqAck::FullReachQueue);
    // FullReachQueue asks for refusals as well, so the three sends that cannot arrive return
    // normally and are reported through the administration queue.
    sent.send(dest.open(MqAccess::Send), c.transactional ? MqTxMode::SingleMessage : MqTxMode::None);
    auto a = acks.receive(MqTxMode::None, false, false, 0);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->messageClass(), c.ackClass);
    // The acknowledgement names the message it answers; every message has an id of its own.
    EXPECT_EQ(a->correlationId(), sent.id());
    // insert reports false for a value already in the set, so a repeated id fails, whether it
    // belongs to a sent message or to an acknowledgement of this or an earlier case.
    EXPECT_TRUE(ids.insert(sent.id()).second);
    EXPECT_TRUE(ids.insert(a->id()).second);
    EXPECT_EQ(a->label(), "Test Message");
    EXPECT_FALSE(acks.receive(MqTxMode::None, false, false, 0));
    uint64_t dead = status("SYSTEM$;DEADLETTER").messages;
    // deadBefore moves along with each case, so each one is checked for adding exactly one message
    // or none.
    EXPECT_EQ(dead, deadBefore + (c.deadLettered ? 1 : 0));
    deadBefore = dead;
  }
  MqQueue dead = receiver("SYSTEM$;DEADLETTER");
  // The first of the three dead letters is the one sent to the missing queue. In this queue the
  // message itself carries the reason for its refusal as its class.
  auto d = dead.receive(MqTxMode::None, false, true, 0);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->messageClass(), MqClass::NackBadDestinationQueue);
  EXPECT_EQ(d->body(), "test body");

  // Asking only for refusals: a message that arrives posts nothing.
  probe(MqAck::NackReachQueue).send(sender("plain"));
  EXPECT_FALSE(acks.receive(MqTxMode::None, false, false, 0));
  // Without a request for refusals, a send that cannot arrive fails instead.
  MqMessage m = probe(MqAck::PositiveArrival);
  // PositiveArrival reports arrivals only. With nobody to tell about the refusal, the sender gets
  // the error directly.
  EXPECT_EQ(errorOf([&] { m.send(sender("tx"), MqTxMode::None); }), MqErrc::TransactionUsage);
  // A transactional administration queue cannot take acknowledgements.
  m.setAdminQueueInfo(info("tx"));
  // The destination would accept this message; the send fails because of its administration queue
  // alone.
  EXPECT_EQ(errorOf([&] { m.send(sender("plain")); }), MqErrc::TransactionUsage);
}

TEST_F(MqStoreTest, AStoreWithoutMessageIdsGetsThemAndKeepsItsMessages) {
  create("q", false);
  send("q", "old");
  store.reset();
  {
    // Takes the two columns out of the database file to get a store without message ids. The
    // handle was dropped before, and the block closes this connection before the store opens the
    // file again.
    plat::mqdetail::Database db((dir / "store" / "queues.db").string());
    db.exec("ALTER TABLE messages DROP COLUMN correlation");
    db.exec("ALTER TABLE messages DROP COLUMN msg_id");
  }
  store = openStore();
  MqMessage fresh = text("new");
  fresh.send(sender("q"));
  EXPECT_FALSE(fresh.id().empty());
  MqQueue q = receiver("q");
  auto old = q.receive(MqTxMode::None, false, true, 0);
  ASSERT_TRUE(old);
  EXPECT_EQ(old->body(), "old");
  // The older message keeps an empty id and is not given one afterwards; only messages sent from
  // now on have one.
  EXPECT_EQ(old->id(), "");
  auto again = q.receive(MqTxMode::None, false, true, 0);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->id(), fresh.id());
}

TEST_F(MqStoreTest, ATransactionsMessagesAreAcknowledgedWhenTheyArrive) {
  // The store's clock function and the test share this time point, so the test can let seconds
  // pass by adding to it, without sleeping.
  auto clock = std::make_shared<std::chrono::system_clock::time_point>(std::chrono::system_clock::now());
  store = openStore({[clock] { return *clock; }, std::nullopt});
  create("admin", false, true);
  create("tx", true);
  MqQueue acks = receiver("admin");
  std::string lastId;
  auto probe = [&](const std::string& body, MqTransaction& t) {
    MqMessage m = text(body);
    m.setAck(MqAck::FullReachQueue);
    m.setJournal(MqJournal::DeadLetter);
    m.setMaxTimeToReachQueue(10);
    m.setAdminQueueInfo(info("admin"));
    m.send(sender("tx"), t);
    // Read after the send, because that is when the message gets its id.
    lastId = m.id();
  };

  MqTransaction aborted = begin();
  probe("aborted", aborted);
  aborted.abort();
  // An aborted send is neither an arrival nor a refusal, so nothing is reported.
  EXPECT_FALSE(acks.receive(MqTxMode::None, false, false, 0));

  MqTransaction t = begin();
  probe("in time", t);
  // The send alone reports nothing yet, because whether the message arrives is settled by the
  // commit.
  EXPECT_FALSE(acks.receive(MqTxMode::None, false, false, 0));
  *clock += 9s;
  // 9 of the 10 seconds allowed have passed, so the message still arrives. The next transaction
  // commits after 11 and its message is refused.
  t.commit();
  auto a = acks.receive(MqTxMode::None, false, false, 0);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->messageClass(), MqClass::AckReachQueue);
  EXPECT_EQ(a->correlationId(), lastId);

  MqTransaction late = begin();
  probe("too late", late);
  *clock += 11s;
  // The commit itself succeeds although its only message is too late: the message goes to the
  // dead-letter queue and a negative acknowledgement is posted.
  late.commit();
  a = acks.receive(MqTxMode::None, false, false, 0);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->messageClass(), MqClass::NackReachQueueTimeout);
  EXPECT_THAT(drain("tx"), ElementsAre("in time"));
  EXPECT_THAT(bodies("SYSTEM$;DEADLETTER"), ElementsAre("too late"));
}

TEST_F(MqStoreTest, AMessageThatIsNotTextGoesToTheDeadLetterQueue) {
  create("q", true);
  MqMessage bin;
  bin.setLabel("picture");
  bin.setBinaryBody("\x89PNG");
  bin.send(sender("q"), MqTxMode::SingleMessage);
  send("q", "words", MqTxMode::SingleMessage);

  MqQueue in = receiver("q");
  MqTransaction t = begin();
  auto r = in.receiveText(t, false, 0);
  // The message is still handed back with its label and body, so that the caller can tell what was
  // put aside.
  EXPECT_EQ(r.status, MqReceiveResult::NotText);
  EXPECT_EQ(r.message.label(), "picture");
  EXPECT_EQ(r.message.body(), "\x89PNG");
  t.abort();  // the move is the store's, not the transaction's
  EXPECT_THAT(bodies("q"), ElementsAre("words"));
  EXPECT_THAT(bodies("SYSTEM$;DEADLETTER"), ElementsAre("\x89PNG"));

  // With the binary message out of the way, the text behind it is reached; it would otherwise
  // block the queue for text receivers.
  r = in.receiveText(MqTxMode::None, false, 0);
  EXPECT_EQ(r.status, MqReceiveResult::Received);
  EXPECT_EQ(r.message.body(), "words");
}

TEST_F(MqStoreTest, AMessageTheReceiverRefusesStaysFirstInItsQueue) {
  create("q", true);
  send("q", "long one", MqTxMode::SingleMessage);
  send("q", "short", MqTxMode::SingleMessage);
  MqQueue in = receiver("q");
  // Accepts bodies of at most 5 characters: "long one" has 8 and is refused, "short" has 5 and
  // passes.
  const MqAccept shortOnes = [](const std::string&, const std::string& body) { return body.size() < 6; };
  MqTransaction t = begin();
  // The receive does not skip to "short", which would be accepted, because that would break the
  // order of the queue. It reports the refusal of the first message and leaves it there.
  auto r = in.receiveText(t, false, 1000, shortOnes);
  EXPECT_EQ(r.status, MqReceiveResult::Refused);
  EXPECT_EQ(r.message.body(), "long one");
  t.commit();  // it took nothing
  EXPECT_THAT(bodies("q"), ElementsAre("long one", "short"));
  // Refusing is repeatable: the message keeps blocking a receiver with this condition until
  // someone takes it without one, as the next receive does.
  EXPECT_EQ(in.receiveText(MqTxMode::None, false, 0, shortOnes).status, MqReceiveResult::Refused);
  r = in.receiveText(MqTxMode::None, false, 0);
  EXPECT_EQ(r.status, MqReceiveResult::Received);
  EXPECT_EQ(r.message.body(), "long one");
  r = in.receiveText(MqTxMode::None, false, 0, shortOnes);
  EXPECT_EQ(r.status, MqReceiveResult::Received);
  EXPECT_EQ(r.message.body(), "short");
}

TEST_F(MqStoreTest, AWaitingReceiveWakesOnArrival) {
  create("plain", false);
  create("tx", true);
  // Returns only when the receiver is counted as waiting, so what the caller does next meets a
  // sleeping receive. The count must be exactly 1, so no other receiver may wait on the queue.
  auto waitOn = [&](const std::string& name) {
    auto w = std::make_unique<WaitingReceive>(receiver(name));
    EXPECT_TRUE(pwtest::waitUntil([&] { return store->waitingReceivers(".\\" + name) == 1; }));
    return w;
  };

  // A send.
  uint64_t scans = store->receiveScans();
  auto w1 = waitOn("plain");
  send("plain", "sent");
  ASSERT_TRUE(w1->finish());
  ASSERT_TRUE(w1->got);
  EXPECT_EQ(w1->got->body(), "sent");
  // It looked once, slept, and looked once more when woken.
  EXPECT_LE(store->receiveScans() - scans, 2u);
  EXPECT_EQ(store->waitingReceivers(".\\plain"), 0u);

  // A commit.
  MqTransaction t = begin();
  // Sent before the receiver starts, yet the receiver has to sleep, since the message stays
  // invisible until the commit.
  send("tx", "committed", t);
  auto w2 = waitOn("tx");
  t.commit();
  ASSERT_TRUE(w2->finish());
  ASSERT_TRUE(w2->got);
  EXPECT_EQ(w2->got->body(), "committed");

  // An abort that gives a message back.
  send("tx", "returned", MqTxMode::SingleMessage);
  MqTransaction r = begin();
  // Takes the only message out of the queue, so that the waiting receiver can get it only if the
  // abort returns it and wakes the receiver.
  ASSERT_TRUE(receiver("tx").receive(r, false, true, 0));
  auto w3 = waitOn("tx");
  r.abort();
  ASSERT_TRUE(w3->finish());
  ASSERT_TRUE(w3->got);
  EXPECT_EQ(w3->got->body(), "returned");
}

TEST_F(MqStoreTest, ClosingOrRemovingTheQueueEndsAWaitingReceive) {
  create("q", false);
  WaitingReceive closed(receiver("q"));
  ASSERT_TRUE(pwtest::waitUntil([&] { return store->waitingReceivers(".\\q") == 1; }));
  // Closing the handle from this thread must end the receive that waits in the other one. There is
  // no message, so nothing else would end it.
  closed.q.close();
  ASSERT_TRUE(closed.finish());
  EXPECT_EQ(closed.error, MqErrc::OperationCancelled);

  WaitingReceive removed(receiver("q"));
  ASSERT_TRUE(pwtest::waitUntil([&] { return store->waitingReceivers(".\\q") == 1; }));
  info("q").remove();
  ASSERT_TRUE(removed.finish());
  // The code differs from that of a closed handle, so a receiver can tell that the queue itself is
  // gone.
  EXPECT_EQ(removed.error, MqErrc::QueueDeleted);
}

TEST_F(MqStoreTest, OnlyTheOwnerReceivesFromAQueueThatIsNotWorldReadable) {
  create("mine", false, false);
  create("shared", false, true);
  send("mine", "secret");
  // The same folder under another user id, so the permission checks can be tested without a second
  // account.
  auto stranger = openStore({{}, 4242});
  EXPECT_EQ(errorOf([&] { receiver("mine", stranger); }), MqErrc::AccessDenied);
  EXPECT_EQ(errorOf([&] { info("mine", stranger).remove(); }), MqErrc::AccessDenied);
  // World-readable opens the queue to receivers only; removing it remains the owner's right.
  EXPECT_EQ(errorOf([&] { info("shared", stranger).remove(); }), MqErrc::AccessDenied);
  // Sending is open to everyone, even where receiving is denied, and the owner finds the message
  // behind his own.
  text("from a stranger").send(info("mine", stranger).open(MqAccess::Send));
  EXPECT_NO_THROW(receiver("shared", stranger));
  EXPECT_THAT(bodies("mine"), ElementsAre("secret", "from a stranger"));
  info("own", stranger).create(false, false);
  EXPECT_NO_THROW(info("own", stranger).remove());

  // Given to the stranger by its owner, the queue is the stranger's to receive from; nobody else
  // gives it away.
  EXPECT_EQ(errorOf([&] { info("mine", stranger).giveTo(4242); }), MqErrc::AccessDenied);
  info("mine").giveTo(4242);
  EXPECT_NO_THROW(receiver("mine", stranger));
  // info puts the local prefix in front itself, so the two characters of it in the constant are
  // skipped.
  EXPECT_EQ(errorOf([&] { info(kMqDeadLetterQueue + 2).giveTo(4242); }), MqErrc::AccessDenied);
}

TEST_F(MqStoreTest, LabelAndBodySizesAreBounded) {
  create("q", false);
  MqQueue out = sender("q");
  // One byte above each limit is refused with a code of its own, while the message below, at both
  // limits at once, must pass whole.
  EXPECT_EQ(errorOf([&] { text("b", std::string(MqMessage::kMaxLabel + 1, 'l')).send(out); }), MqErrc::LabelTooLong);
  EXPECT_EQ(errorOf([&] { text(std::string(MqMessage::kMaxBody + 1, 'b')).send(out); }), MqErrc::MessageTooLarge);
  text(std::string(MqMessage::kMaxBody, 'b'), std::string(MqMessage::kMaxLabel, 'l')).send(out);
  auto m = receiver("q").receive(MqTxMode::None, false, true, 0);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->body().size(), MqMessage::kMaxBody);
  EXPECT_EQ(m->label().size(), MqMessage::kMaxLabel);
}

TEST_F(MqStoreTest, PurgeEmptiesTheQueueButLeavesTransactionsAlone) {
  create("q", true);
  for (auto b : {"a", "b", "c"}) send("q", b, MqTxMode::SingleMessage);
  MqTransaction t = begin();
  ASSERT_TRUE(receiver("q").receive(t, false, true, 0));
  // "a" is held by the transaction, so purge removes and counts only "b" and "c". The abort then
  // brings "a" back into the emptied queue.
  EXPECT_EQ(receiver("q").purge(), 2u);
  t.abort();
  EXPECT_THAT(bodies("q"), ElementsAre("a"));
}
