// Keys the database hands out, held by a thread of their own while another thread deletes the
// objects and changes their keys: a copy answers its hash and its comparisons from what it holds,
// and serves as an argument to the database all the same.
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "database_fixture.h"

namespace {

// The sanitizers see the reading of what another thread frees or writes, the first time it falls
// in; an optimised build sees only the wrong answer it may give, much more seldom, and runs a
// round some thirty times faster.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kDeletions = 5000;
#else
constexpr int kDeletions = 20000;
#endif

// A reader thread that checks copies of the keys the test publishes, each equal to the key built
// afresh that comes with it, up to 200 times a copy: a newer key ends the checks of the one before. The thread tests select themselves by the suite's
// name.
class KeyCopyThreads : public DatabaseTest {
 protected:
  void TearDown() override { StopReader(); }

  // check(copy, fresh, i) for the i-th check of a copy.
  void StartReader(std::function<void(const CQuvProperty& copy, const CQuvProperty& fresh, int i)> check) {
    m_reader = std::thread([this, check = std::move(check)] {
      while (!m_stop.load()) {
        CQuvProperty copy, fresh;
        long generation;
        {
          std::lock_guard lock(m_slotMutex);
          copy = m_slot;
          fresh = m_fresh;
          generation = m_published.load();
        }
        m_taken.store(generation);
        if (copy.GetType() != QUV_PROPERTY_TYPE_PROPERTY_LIST) continue;
        if (!(copy == fresh) || !copy.IsIdentical(fresh)) ++m_wrong;
        for (int i = 0; i < 200 && m_published.load() == generation; ++i) {
          check(copy, fresh, i);
          ++m_checks;
        }
      }
    });
  }
  void StopReader() {
    m_stop = true;
    if (m_reader.joinable()) m_reader.join();
  }

  // Hands the reader key, which is to hash and compare as fresh does (built afresh), and spins
  // until the reader has taken it (a bounded while).
  void Publish(const CQuvProperty& key, const CQuvProperty& fresh) {
    long generation;
    {
      std::lock_guard lock(m_slotMutex);
      m_slot = key;
      m_fresh = fresh;
      generation = ++m_published;
    }
    for (int spin = 0; spin < 100000 && m_taken.load() < generation && !m_stop.load(); ++spin)
      std::this_thread::yield();
  }

  // Counts what a check found wrong.
  void Wrong() { ++m_wrong; }

  // A failure of the main thread's rounds, which stop at the first.
  CQuvError Round(const CQuvError& error) {
    if (error.IsError() && !m_failed.IsError()) m_failed = error;
    return error;
  }
  void ExpectSound() {
    StopReader();
    EXPECT_FALSE(m_failed.IsError()) << Message(m_failed);
    EXPECT_GT(m_checks.load(), 0);
    EXPECT_EQ(m_wrong.load(), 0);
  }
  bool Failed() const { return m_failed.IsError(); }

 private:
  std::thread m_reader;
  std::atomic<bool> m_stop{false};
  std::mutex m_slotMutex;
  CQuvProperty m_slot, m_fresh;
  std::atomic<long> m_published{0}, m_taken{0}, m_checks{0}, m_wrong{0};
  CQuvError m_failed;
};

TEST_F(KeyCopyThreads, ACopyHashesAndComparesByItsContentWhileTheObjectIsDeleted) {
  // The other key is one the database handed out too.
  CQuvProperty otherKey;
  ASSERT_FALSE(db.InsertObject(Widget("other"), otherKey, false, false).IsError());
  StartReader([&](const CQuvProperty& copy, const CQuvProperty& fresh, int) {
    if (copy.Hash() != fresh.Hash()) Wrong();
    if (copy == otherKey || copy.IsIdentical(otherKey)) Wrong();
  });
  // Another object comes at once after each deletion, so that the memory the deleted one leaves
  // serves it while the reader still reads the deleted one's key.
  for (int round = 0; round < kDeletions && !Failed(); ++round) {
    CQuvProperty key, next;
    if (Round(db.InsertObject(Widget("tmp"), key, false, false)).IsError()) break;
    Publish(key, WidgetKey("tmp"));
    if (Round(db.DeleteThisObjectOnly(key)).IsError()) break;
    if (Round(db.InsertObject(Widget("next" + std::to_string(round)), next, false, false)).IsError()) break;
    if (round % 500 == 0) listener.Take();
  }
  ExpectSound();
}

TEST_F(KeyCopyThreads, CopiesOfKeysAndLinksServeWhileTheObjectsAreRekeyedAndDeleted) {
  Insert(Widget("root"));
  const CQuvProperty rootKey = WidgetKey("root");
  // The reader looks each copy up in the database once, and reads the root's links then, which
  // hold the stored keys of the objects that come and go.
  CQuvProperty links;
  StartReader([&](const CQuvProperty& copy, const CQuvProperty& fresh, int i) {
    if (copy.Hash() != fresh.Hash() || !(copy == fresh)) Wrong();
    if (i == 0) {
      CQuvProperty properties, root;
      if (!db.GetObjectProperties(copy, properties).IsError() &&
          properties.GetString("Name") != copy.GetString("Name"))
        Wrong();
      if (db.GetObjectProperties(rootKey, root).IsError()) Wrong();
      links.Clear();
      root.GetProperty("Contains", links);
    }
    for (unsigned l = 0; l < links.GetCount(); ++l) {
      const CQuvProperty* link = links.GetChildForReading(l);
      const CQuvProperty built = WidgetKey(link->GetString("Name"));
      if (link->Hash() != built.Hash() || !(*link == built)) Wrong();
    }
  });
  for (int round = 0; round < 1000 && !Failed(); ++round) {
    const CString name = "tmp" + std::to_string(round % 3), moved = name + "-moved";
    CQuvProperty key, newKey;
    if (Round(db.InsertObject(Widget(name), key, false, false)).IsError()) break;
    if (Round(db.RelateObjects(rootKey, RelationshipKey("contains"), key)).IsError()) break;
    Publish(key, WidgetKey(name));
    if (Round(db.UpdateObject(key, Widget(moved), newKey, true)).IsError()) break;
    Publish(newKey, WidgetKey(moved));
    if (Round(db.DeleteThisObjectOnly(newKey)).IsError()) break;
    if (round % 200 == 0) listener.Take();
  }
  ExpectSound();
}

}  // namespace
