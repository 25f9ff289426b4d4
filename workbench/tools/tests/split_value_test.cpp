// The splitter of .REG value data into its type word and its data.
#include <gtest/gtest.h>

#include "zarvtools/ZarvTools.h"

namespace {

struct SplitCase {
  const char* value;
  const char* type;
  const char* data;
};

TEST(SplitValueTypeAndData, SplitsAtTheFirstColonOutsideAString) {
  const SplitCase cases[] = {
      {"  dword:0000000a ", "dword:", "0000000a"},
      {"hex:", "hex:", ""},
      {"hex: 01,02 ", "hex:", "01,02"},
      {"multi_sz:\"a\",\"b\"", "multi_sz:", "\"a\",\"b\""},
      {"\"C:\\Windows\"", "", "\"C:\\Windows\""},  // a string keeps its quotes and its colon
      {"abc", "", "abc"},
      {"   ", "", ""},
      {"", "", ""},
      {"\tdword:1\t", "dword:", "1"},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.value);
    CString type = "old", data = "old";
    ZarvSplitValueTypeAndData(c.value, type, data);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(data, c.data);
  }
}

}  // namespace
