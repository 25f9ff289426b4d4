// The one hook of an object's changes: each change method, the link and the mark too, reaches it
// once the lock lets it, so that a class that adds to its changes cannot miss one.
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "database_fixture.h"
#include "quvstore/QuvObject.h"

namespace {

// Writes down each change its hook hears ("set", "merge", "link Contains", "mark"; taken ones
// with "taken"), then makes it.
class Hooked : public CQuvObject {
 public:
  std::vector<std::string> heard;
  const CQuvProperty& Properties() const { return m_properties; }

 protected:
  CQuvError OnChange(Change& change) override {
    std::string what = change.IsMark()   ? "mark"
                       : change.IsLink() ? "link " + change.LinkAttribute()
                       : change.Merges() ? "merge"
                                         : "set";
    if (change.Takes() && !change.IsMark() && !change.IsLink()) what += " taken";
    heard.push_back(what);
    return StoreChange(change);
  }
};

TEST(QuvObjectChangeHook, EveryChangeReachesTheHook) {
  Hooked object;
  CQuvProperty properties = List({CQuvProperty("Name", CString("a"))});
  ASSERT_FALSE(object.SetProperties(properties).IsError());
  CQuvProperty more = List({CQuvProperty("Size", 1)});
  ASSERT_FALSE(object.MergeProperties(more).IsError());
  CQuvProperty taken = List({CQuvProperty("Name", CString("b"))});
  ASSERT_FALSE(object.SetTakenProperties(taken).IsError());
  CQuvProperty mergedTaken = List({CQuvProperty("Size", 2)});
  ASSERT_FALSE(object.MergeTakenProperties(mergedTaken).IsError());
  ASSERT_FALSE(object.MergeTakenLink("Contains", std::make_unique<CQuvProperty>(WidgetKey("c")), false).IsError());
  ASSERT_FALSE(object.MarkModified().IsError());
  EXPECT_EQ(object.heard, (std::vector<std::string>{"set", "merge", "set taken", "merge taken", "link Contains", "mark"}));
  EXPECT_EQ(object.Properties().GetString("Name"), "b");
  EXPECT_EQ(object.Properties().GetInt32("Size"), 2);
  EXPECT_TRUE(object.IsMarkedModified());
  EXPECT_EQ(Briefs(*object.Properties().GetPropertyPointer(CString("Contains"))), (std::vector<std::string>{"[Class=CTestWidget Name=c]"}));
}

// A mark on an object marked already changes nothing, but its hook hears it all the same: a class
// that passes marks on (as the CE entries pass them to their containers) is never passed by.
TEST(QuvObjectChangeHook, AMarkOnAMarkedObjectReachesTheHook) {
  Hooked object;
  CQuvProperty properties = List({CQuvProperty("Name", CString("a")), CQuvProperty(g_cModified, 1)});
  ASSERT_FALSE(object.SetProperties(properties).IsError());
  ASSERT_TRUE(object.IsMarkedModified());
  const CQuvProperty before = object.Properties();
  ASSERT_FALSE(object.MarkModified().IsError());
  EXPECT_EQ(object.heard, (std::vector<std::string>{"set", "mark"}));
  EXPECT_TRUE(object.Properties() == before);
}

// A change the object's lock refuses, or a merge of what is no list, never reaches the hook.
TEST(QuvObjectChangeHook, ARefusedChangeDoesNotReachTheHook) {
  Hooked object;
  CQuvProperty notAList("Name", CString("a"));
  EXPECT_TRUE(object.MergeProperties(notAList).IsError());
  EXPECT_TRUE(object.MergeTakenProperties(notAList).IsError());
  std::thread([&] { ASSERT_FALSE(object.Lock().IsError()); }).join();
  CQuvProperty properties = List({CQuvProperty("Name", CString("a"))});
  EXPECT_TRUE(object.SetProperties(properties).IsError());
  EXPECT_TRUE(object.MergeTakenLink("Contains", std::make_unique<CQuvProperty>(WidgetKey("c")), true).IsError());
  EXPECT_TRUE(object.MarkModified().IsError());
  EXPECT_TRUE(object.heard.empty());
}

}  // namespace
