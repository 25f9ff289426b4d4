// The dump of the database as property text.
#include <map>

#include "database_fixture.h"

namespace {

// Saves the fixture's database to a text file under the plugin's folder and checks the result as
// raw text or parsed back into a property tree. Save's second argument decides whether an existing
// file may be replaced. The transaction calls are checked here too, for their plain failure code.
class SaveTest : public DatabaseTest {
 protected:
  std::filesystem::path Golden() {
    return std::filesystem::path(QUV_TESTS_SOURCE_DIR) / "golden" / "database_dump.txt";
  }
};

TEST_F(SaveTest, DumpMatchesTheGoldenText) {
  Insert(Widget("Alpha", {CQuvProperty("Size", 3u)}));
  Insert(Widget("Beta"));
  Relate("alpha", "beta");
  const auto path = plugin.path() / "dump.txt";
  CQuvError error = db.Save(path.string(), false);
  // Stopping here keeps a failed save from reaching the golden file below.
  ASSERT_FALSE(error.IsError()) << Message(error);
  std::string dump = pwtest::readFile(path);
  // With the variable set, even to nothing, the dump replaces the golden file first, so the
  // comparison then reads back what was just written.
  if (std::getenv("QUV_WRITE_GOLDEN")) pwtest::writeFile(Golden(), dump);
  EXPECT_EQ(dump, pwtest::readFile(Golden()));
}

TEST_F(SaveTest, EmptyTablesAndRecordsOfEveryClass) {
  const auto path = plugin.path() / "empty.txt";
  ASSERT_FALSE(db.Save(path.string(), false).IsError());
  CQuvProperty tree;
  ASSERT_FALSE(tree.FromXmlFile(path.string(), 0).IsError());
  // The class table, the thread, relationship and widget tables.
  ASSERT_EQ(tree.GetCount(), 4u);
  // Each table's key entry, then a key and the properties per object: three class records, two
  // relationships, no thread and no widget.
  std::map<std::string, unsigned> entries;
  for (unsigned i = 0; i < tree.GetCount(); ++i) {
    CQuvProperty table = tree.GetProperty(i);
    entries[Brief(table.GetProperty(0u))] = table.GetCount();
  }
  // One key entry plus two per object: 1 + 2 * 3 = 7 for classes, 1 + 2 * 2 = 5 for relationships,
  // 1 for an empty table. The map makes table order irrelevant.
  EXPECT_EQ(entries, (std::map<std::string, unsigned>{{"[Class=CQuvClass]", 7},
                                                      {"[Class=CQuvRelationship]", 5},
                                                      {"[Class=CQuvThread]", 1},
                                                      {"[Class=CTestWidget]", 1}}));
}

TEST_F(SaveTest, ExistingFiles) {
  const auto path = plugin.path() / "there.txt";
  pwtest::writeFile(path, "keep me");
  CQuvError error = db.Save(path.string(), false);
  EXPECT_EQ(error.GetErrorCode(), QUV_SYSTEM_ERROR);
  // Only the fixed start is compared, because the system's reason follows it.
  EXPECT_EQ(Head(error, "Failed to open \"" + path.string() + "\". The error was: "),
            "Failed to open \"" + path.string() + "\". The error was: ");
  EXPECT_EQ(pwtest::readFile(path), "keep me");
  ASSERT_FALSE(db.Save(path.string(), true).IsError());
  EXPECT_EQ(pwtest::readFile(path).substr(0, 14), "<PropertyList>");
  // Permission to overwrite does not create missing folders.
  error = db.Save((plugin.path() / "no" / "such" / "folder.txt").string(), true);
  EXPECT_EQ(error.GetErrorCode(), QUV_SYSTEM_ERROR);
  EXPECT_EQ(Head(error, "Failed to open"), "Failed to open");
}

TEST_F(SaveTest, TransactionsAreNotSupported) {
  // The list is built before the loop starts, so all four calls have run by the first check.
  for (CQuvError error :
       {db.BeginTransaction(), db.EndTransaction(), db.AbortTransaction(), db.UndoLastTransaction()}) {
    EXPECT_EQ(error.GetErrorCode(), QUV_FAILURE);
    EXPECT_FALSE(error.HasErrorMsg());
  }
}

}  // namespace
