#include <gtest/gtest.h>

#include <set>

#include "zarv10/ZarvActions.h"
#include "zarv10/ZarvAppStrings.h"

// The program reads its texts from two tables, the actions' before its own: an id in both would
// read one text through ZarvActionString and another through ZarvLoadAppString.
TEST(ZarvStringTables, NoIdStandsInBothTablesOrTwiceInOne) {
  std::set<UINT> program;
  for (UINT id : ZarvAppTableIds()) EXPECT_TRUE(program.insert(id).second) << "twice in the program's table: " << id;
  std::set<UINT> actions;
  for (UINT id : ZarvActionTableIds()) {
    EXPECT_TRUE(actions.insert(id).second) << "twice in the actions' table: " << id;
    EXPECT_EQ(program.count(id), 0u) << "in both tables: " << id;
  }
  EXPECT_FALSE(program.empty());
  EXPECT_FALSE(actions.empty());
  for (UINT id : program) EXPECT_EQ(ZarvActionString(id), ZarvLoadAppString(id)) << id;
}
