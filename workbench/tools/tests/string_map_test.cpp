// The ordered text map: its hash, its walk order (buckets ascending, newest first in a bucket) and
// what adding, setting and removing do to that order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarvtools/ZarvStringMap.h"

namespace {

template <class Map>
std::vector<std::string> Keys(const Map& map) {
  std::vector<std::string> keys;
  for (const auto& entry : map) keys.push_back(entry.first);
  return keys;
}

TEST(ZarvStringMap, HashIsTimesThirtyThreePlusEachByte) {
  struct Case {
    const char* key;
    std::uint32_t hash;
  } cases[] = {
      {"", 0u},
      {"A", 65u},
      {"AB", 65u * 33 + 66},
      // Wraps at 32 bits.
      {"COREDLL.lib.exp.txt", 3718985107u},
      // Bytes count unsigned.
      {"\xff", 255u},
  };
  for (const Case& c : cases) EXPECT_EQ(ZarvStringHash(c.key), c.hash) << c.key;
}

TEST(ZarvStringMap, WalksBucketsInAscendingOrderAndNewestFirstWithinOne) {
  struct Case {
    std::vector<std::string> added;
    std::vector<std::string> walked;
  } cases[] = {
      // Buckets 15, 9, 13 and 14.
      {{"COREDLL", "FILESYS", "GWES", "NK"}, {"FILESYS", "GWES", "NK", "COREDLL"}},
      // The order does not depend on the order of adding across buckets.
      {{"NK", "GWES", "FILESYS", "COREDLL"}, {"FILESYS", "GWES", "NK", "COREDLL"}},
      // "A" and "R" share bucket 14, "b" and "s" bucket 13: the later one comes first.
      {{"A", "R", "b", "s"}, {"s", "b", "R", "A"}},
      {{"R", "A"}, {"A", "R"}},
      // A key added again keeps its place.
      {{"A", "R", "A"}, {"R", "A"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    CZarvStringMap<int> map;
    for (const std::string& key : c.added) ++map[key];
    EXPECT_EQ(Keys(map), c.walked);
    EXPECT_EQ(map.GetCount(), c.walked.size());
  }
}

TEST(ZarvStringMap, KeysAreComparedByteForByte) {
  CZarvStringMap<int> map;
  map["gwes"] = 1;
  map["GWES"] = 2;
  EXPECT_EQ(map.GetCount(), 2u);
  ASSERT_NE(map.Lookup("GWES"), nullptr);
  EXPECT_EQ(*map.Lookup("GWES"), 2);
  EXPECT_EQ(map.Lookup("Gwes"), nullptr);
}

TEST(ZarvStringMap, SetLookupAndRemoveKeepTheOthersInPlace) {
  CZarvStringMap<std::vector<std::string>> map;
  map["A"].push_back("one");
  map["R"].push_back("two");
  map["A"].push_back("three");
  map.SetAt("b", {"four"});
  EXPECT_EQ(Keys(map), (std::vector<std::string>{"b", "R", "A"}));
  EXPECT_EQ(*map.Lookup("A"), (std::vector<std::string>{"one", "three"}));

  EXPECT_TRUE(map.RemoveKey("R"));
  EXPECT_FALSE(map.RemoveKey("R"));
  EXPECT_EQ(Keys(map), (std::vector<std::string>{"b", "A"}));
  // Put back, it is the newest of its bucket again.
  map["R"];
  EXPECT_EQ(Keys(map), (std::vector<std::string>{"b", "R", "A"}));

  map.RemoveAll();
  EXPECT_TRUE(map.IsEmpty());
  EXPECT_EQ(map.begin(), map.end());
}

TEST(ZarvStringMap, AnotherBucketCountPlacesKeysByItsOwnModulus) {
  // Modulo 2 the odd hashes come after the even ones.
  CZarvStringMap<int> map(2);
  for (const char* key : {"A", "B", "C", "D"}) map[key];  // 65 66 67 68
  EXPECT_EQ(Keys(map), (std::vector<std::string>{"D", "B", "C", "A"}));
  EXPECT_EQ(map.GetHashTableSize(), 2u);
  // Values can be changed through the walk.
  for (auto& entry : map) entry.second = 7;
  EXPECT_EQ(*map.Lookup("C"), 7);
}

}  // namespace
