// Several threads at once on one database, and a listener that calls back into it.
#include <atomic>
#include <set>
#include <thread>

#include "database_fixture.h"

namespace {

// Four writers insert, link, update, rename and delete widgets under one shared root while two
// readers select from the same database. During the run only errors are counted, as a reader may
// meet any state in between. Once all threads have ended, the objects and their links are checked
// against the numbers the writers must leave.
TEST_F(DatabaseTest, ThreadsInsertingUpdatingAndSelectingLeaveItConsistent) {
  Insert(Widget("root"));
  // Divisible by 3, so that the three fates below share the widgets evenly, 12 of each per writer.
  constexpr int kWriters = 4, kPerWriter = 36;
  std::atomic<bool> writing{true};
  std::atomic<int> failures{0};
  // Called from all the threads at once, so it only adds to an atomic counter; the test's own
  // thread judges the sum at the end.
  auto check = [&](const CQuvError& error) {
    if (error.IsError()) ++failures;
  };
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w)
    threads.emplace_back([&, w] {
      for (int i = 0; i < kPerWriter; ++i) {
        // Unique to the writer and the round, so writers meet only at the root, whose links they
        // all change.
        CString name = "w" + std::to_string(w) + "-" + std::to_string(i);
        CQuvProperty key, newKey;
        check(db.InsertObject(Widget(name, {CQuvProperty("Round", 0)}), key, false, false));
        check(db.RelateObjects(WidgetKey("root"), RelationshipKey("contains"), key));
        check(db.UpdateObject(key, Widget(name, {CQuvProperty("Round", 1)}), newKey, true));
        // By remainder: 0 is renamed and ends with Round 2, 1 is deleted, and 2 stays as it is
        // with Round 1.
        if (i % 3 == 0) {
          // A key change moves the links too.
          check(db.UpdateObject(key, Widget(name + "-moved", {CQuvProperty("Round", 2)}), newKey, true));
        } else if (i % 3 == 1) {
          check(db.DeleteThisObjectOnly(key));
        }
      }
    });
  for (int r = 0; r < 2; ++r)
    threads.emplace_back([&] {
      while (writing) {
        CQuvProperty result;
        check(db.SelectObjects(List({CQuvProperty(g_cClassName, CString("CTestWidget")), CQuvProperty("Round", 1)}),
                               result, false));
        check(db.SelectObjects(WidgetKey("root"), RelationshipKey("contains"), List({}), result));
      }
    });
  for (int w = 0; w < kWriters; ++w) threads[static_cast<std::size_t>(w)].join();
  // Cleared only after the writers are joined, so the readers run alongside all of their work, and
  // before the readers are joined, as their loops end on nothing else.
  writing = false;
  for (std::size_t t = kWriters; t < threads.size(); ++t) threads[t].join();
  EXPECT_EQ(failures.load(), 0);

  // Two thirds of the widgets stay, every one of them linked both ways to the root.
  CQuvProperty all;
  db.SelectObjects(List({CQuvProperty(g_cClassName, CString("CTestWidget"))}), all, false);
  // The root and 4 * (36 - 12) = 96 widgets, 97 in all.
  EXPECT_EQ(all.GetCount(), 1u + kWriters * (kPerWriter - kPerWriter / 3));
  std::vector<std::string> children = Links("root", "Contains");
  std::set<std::string> unique(children.begin(), children.end());
  // A set drops repeats, so equal sizes mean that no child is linked twice.
  EXPECT_EQ(unique.size(), children.size());
  EXPECT_EQ(children.size(), all.GetCount() - 1);
  for (unsigned i = 0; i < all.GetCount(); ++i) {
    CQuvProperty properties;
    ASSERT_FALSE(db.GetObjectProperties(all.GetProperty(i), properties).IsError());
    if (properties.GetString("Name") == "root") continue;
    // The root must list the widget under its current key, and the widget must name the root as
    // its only parent; a rename that moved just one side would fail here.
    EXPECT_EQ(unique.count(Brief(all.GetProperty(i))), 1u) << Brief(all.GetProperty(i));
    CQuvProperty parents;
    properties.GetProperty("Contained By", parents);
    EXPECT_EQ(Brief(parents), "Contained By=[[Class=CTestWidget Name=root]]");
    bool moved = properties.GetString("Name").find("-moved") != std::string::npos;
    EXPECT_EQ(properties.GetInt32("Round"), moved ? 2 : 1);
  }
}

// Reads back every object it hears of, on the thread that changed it, inside the lock.
class CallingBackListener : public RecordingListener {
 public:
  CQuvObjectDatabase* db = nullptr;
  // A plain int is enough: both threads raise it inside the database's lock, and it is read after
  // the join.
  int found = 0;
  void OnObjectInserted(const CQuvProperty& key) override {
    CQuvProperty properties;
    if (!db->GetObjectProperties(key, properties).IsError()) ++found;
    RecordingListener::OnObjectInserted(key);
  }
};

// The lock must let the thread that holds it enter again, or the read inside the callback could
// not succeed. Two threads insert 20 widgets each, so 40 reads must have worked.
TEST(QuvObjectDatabaseLock, ListenerMayCallBackOnItsThread) {
  PluginFolder plugin;
  CQuvObjectDatabase db;
  CallingBackListener listener;
  listener.db = &db;
  ASSERT_FALSE(db.Create(DatabaseParameters(), &listener).IsError());
  CQuvProperty widgets = ClassRecord("CTestWidget");
  ASSERT_FALSE(db.InsertClass(widgets).IsError());
  std::thread other([&] {
    CQuvProperty key;
    for (int i = 0; i < 20; ++i) db.InsertObject(Widget("t" + std::to_string(i)), key, false, false);
  });
  CQuvProperty key;
  for (int i = 0; i < 20; ++i) db.InsertObject(Widget("m" + std::to_string(i)), key, false, false);
  other.join();
  EXPECT_EQ(listener.found, 40);
}

}  // namespace
