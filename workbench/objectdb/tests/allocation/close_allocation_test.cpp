// A database closing when memory has run out: closing must not need any. The entries of each
// table go in the order of their addresses, which takes a list of them; without room for the list
// they go in the order of the table's index. Every object goes either way, and the database can
// be opened again.
#include <dlfcn.h>

#include <atomic>

#include "allocation_faults.h"
#include "database_fixture.h"

namespace {

// The test plug-in's counter of destroyed widgets: the plug-in goes when the database's last
// object of its classes does, and comes anew with the next database.
void CountDestructions(std::atomic<int>* counter) {
  void* handle = ::dlopen(QUV_TEST_PLUGIN, RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return;
  auto count = reinterpret_cast<void (*)(std::atomic<int>*)>(::dlsym(handle, "QuvTestPluginCountDestructions"));
  if (count) count(counter);
  ::dlclose(handle);
}

class CloseAllocationTest : public DatabaseTest {
 protected:
  void SetUp() override { Open(); }
  // The counter goes before the database that the fixture closes after it.
  void TearDown() override { CountDestructions(nullptr); }

  // The database opened (again), its widgets counted as they go.
  void Open() {
    DatabaseTest::SetUp();
    ASSERT_TRUE(PluginLoaded());
    CountDestructions(&destroyed);
  }

  // Widgets w0 to w(n-1), each containing the next and referring to the first: stored keys,
  // link lists and the children they share, for the close to let go of.
  void Fill(int n) {
    for (int i = 0; i < n; ++i) Insert(Widget("w" + std::to_string(i)));
    for (int i = 1; i < n; ++i) {
      Relate("w" + std::to_string(i - 1), "w" + std::to_string(i));
      Relate("w" + std::to_string(i), "w0", "references");
    }
  }

  struct Closed {
    CQuvError error;
    bool failed;  // whether an allocation was made to fail
  };
  // Closes the database with its allocations failing from the nth, every one after too where
  // persist.
  Closed Close(long nth, bool persist) {
    quvtest::AllocationFaults faults(nth, persist);
    Closed closed{QuvObjectDatabaseTestAccess::Close(db), false};
    closed.failed = quvtest::AllocationFailed();
    return closed;
  }

  std::atomic<int> destroyed{0};
};

constexpr int kWidgets = 300;

TEST_F(CloseAllocationTest, ADatabaseClosesWithNoMemoryLeft) {
  Fill(kWidgets);
  const Closed closed = Close(1, true);
  EXPECT_FALSE(closed.error.IsError()) << Message(closed.error);
  // The list in address order was asked for, and went without.
  EXPECT_TRUE(closed.failed);
  EXPECT_EQ(destroyed.load(), kWidgets);

  // Opened again, it is a database as any other.
  Open();
  Fill(3);
  EXPECT_EQ(Links("w1", "Contains"), (std::vector<std::string>{"[Class=CTestWidget Name=w2]"}));
  EXPECT_EQ(Links("w0", "Referenced By"),
            (std::vector<std::string>{"[Class=CTestWidget Name=w1]", "[Class=CTestWidget Name=w2]"}));
}

TEST_F(CloseAllocationTest, AnyOneAllocationOfTheCloseMayFail) {
  for (long nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    Fill(kWidgets);
    destroyed = 0;
    const Closed closed = Close(nth, false);
    EXPECT_FALSE(closed.error.IsError()) << Message(closed.error);
    ASSERT_EQ(destroyed.load(), kWidgets);
    if (!closed.failed) break;
    ASSERT_LT(nth, 1000) << "the close allocates without end";
    Open();
  }
}

}  // namespace
