// Objects, their locks and the built-in classes.
#include <array>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "QuvDatabaseInternal.h"
#include "database_fixture.h"
#include "quvstore/QuvObject.h"

namespace {

// Joins before returning, so a callable may capture the caller's locals by reference, and whatever
// it wrote there can be read straight afterwards without further synchronisation. The std::thread
// holds its own copy of f, so results have to leave through such references. An exception escaping
// f would end the process rather than fail the test.
template <class F>
void OnOtherThread(F f) {
  std::thread thread(f);
  thread.join();
}

// The refusal text is compared as a whole, so the thread id has to appear in decimal with nothing
// after it.
std::string LockedBy(DWORD thread) { return "Object is locked by Thread " + std::to_string(thread); }

// Objects of classes of many sizes, made and dropped in any order, each keeping what it holds;
// one whose constructor fails in a new-expression that does not throw gives its memory back.
template <std::size_t Bytes>
class Padded : public CQuvObject {
 public:
  // Keeps just the low byte of the seed: seed 257 fills the array with 1. A check has to narrow
  // its expected value the same way.
  explicit Padded(unsigned seed) { padding.fill(static_cast<unsigned char>(seed)); }
  std::array<unsigned char, Bytes> padding{};
};

// The base part is already complete when the body throws, so the language runs the CQuvObject
// destructor first and then hands the memory to the deallocation function that matches the
// new-expression used.
class FailsToConstruct : public CQuvObject {
 public:
  FailsToConstruct() { throw std::runtime_error("no"); }
};

TEST(QuvObject, ObjectsOfEverySizeKeepTheirPartsAndGoBack) {
  std::vector<std::unique_ptr<CQuvObject>> objects;
  std::vector<unsigned char*> paddings;
  std::vector<std::size_t> sizes;
  // Takes the concrete pointer type because the padding's address and size are out of reach once
  // the object is held as a CQuvObject. The three vectors grow together, so one index finds an
  // object, its bytes and their number.
  auto add = [&](auto* object) {
    objects.emplace_back(object);
    paddings.push_back(object->padding.data());
    sizes.push_back(object->padding.size());
  };
  // The remainder by five interleaves the sizes, so neighbouring allocations differ, and two of
  // the five branches go through the nothrow form of new. Object 257, for example, has remainder 2
  // and carries 150 bytes.
  for (unsigned i = 0; i < 300; ++i) {
    switch (i % 5) {
      case 0: add(new Padded<1>(i)); break;
      case 1: add(new Padded<40>(i)); break;
      case 2: add(new (std::nothrow) Padded<150>(i)); break;
      case 3: add(new Padded<300>(i)); break;
      default: add(new (std::nothrow) Padded<17>(i)); break;
    }
    ASSERT_NE(objects.back(), nullptr);
    CQuvProperty text("n", CString(std::to_string(i)));
    ASSERT_FALSE(objects.back()->SetProperties(text).IsError());
  }
  // Every other one goes first, so that later ones land where those were.
  for (std::size_t i = 0; i < objects.size(); i += 2) objects[i].reset();
  // The nothrow form only turns a failed allocation into a null pointer; an exception from the
  // constructor still comes through, hence EXPECT_THROW. The 150 attempts run while the 150
  // even-numbered objects are gone and the odd ones are alive, so memory given back wrongly could
  // show up as damage in the checks below.
  for (unsigned i = 0; i < 150; ++i) EXPECT_THROW(new (std::nothrow) FailsToConstruct, std::runtime_error);
  for (std::size_t i = 1; i < objects.size(); i += 2) {
    CQuvProperty properties;
    ASSERT_FALSE(objects[i]->GetProperties(properties).IsError());
    EXPECT_EQ(properties.GetString(), std::to_string(i));
    // Compares through the address recorded at creation. The index was also the seed, so the cast
    // repeats the narrowing done by the constructor.
    for (std::size_t b = 0; b < sizes[i]; ++b) ASSERT_EQ(paddings[i][b], static_cast<unsigned char>(i)) << i;
  }
}

// Two locks followed by one unlock must leave the object free. The proof has to come from a second
// thread, since the owner's own changes would not be refused either way.
TEST(QuvObject, LockHasNoNestingAndUnlockOfUnlockedSucceeds) {
  CQuvObject object;
  EXPECT_FALSE(object.Unlock().IsError());
  ASSERT_FALSE(object.Lock().IsError());
  ASSERT_FALSE(object.Lock().IsError());
  ASSERT_FALSE(object.Unlock().IsError());
  CQuvProperty text("t", CString("x"));
  CQuvError error;
  OnOtherThread([&] { error = object.SetProperties(text); });
  EXPECT_FALSE(error.IsError()) << Message(error);
}

// The lock is taken on a thread that has ended by the time the changes are tried, so the test also
// relies on a lock outliving its thread. The calling thread is alive throughout, so its id cannot
// be the owner's.
TEST(QuvObject, AnotherThreadsLockRefusesEveryChangeButNotReading) {
  CQuvObject object;
  CQuvProperty original = List({CQuvProperty("Name", CString("a"))});
  ASSERT_FALSE(object.SetProperties(original).IsError());
  DWORD owner = 0;
  OnOtherThread([&] {
    owner = GetCurrentThreadId();
    object.Lock();
  });
  CQuvProperty other = List({CQuvProperty("Name", CString("b"))});
  // The unary plus turns each captureless lambda into a plain function pointer; without it the
  // lambdas would have different types and the braced list could not be deduced. Lock, Unlock and
  // Delete are in the list because they too are refused to a thread that is not the owner.
  for (auto change :
       {+[](CQuvObject&o, CQuvProperty&p) { return o.SetProperties(p); },
        +[](CQuvObject&o, CQuvProperty&p) { return o.MergeProperties(p); },
        +[](CQuvObject&o, CQuvProperty&p) { return o.UnmergeProperties(p); },
        +[](CQuvObject&o, CQuvProperty&) { return o.Lock(); }, +[](CQuvObject&o, CQuvProperty&) { return o.Unlock(); },
        +[](CQuvObject&o, CQuvProperty&) { return o.Delete(); },
        +[](CQuvObject&o, CQuvProperty&p) {
          return o.MergeTakenLink("Contains", std::make_unique<CQuvProperty>(p), true);
        }}) {
    CQuvError error = change(object, other);
    EXPECT_EQ(error.GetErrorCode(), QUV_FAILURE);
    EXPECT_EQ(Message(error), LockedBy(owner));
  }
  // Reading works despite the foreign lock, and the identical result shows that none of the
  // refused calls altered the properties on the way to failing.
  CQuvProperty read;
  EXPECT_FALSE(object.GetProperties(read).IsError());
  EXPECT_TRUE(read.IsIdentical(original));
  CQuvProperty criteria = List({CQuvProperty("Name", CString("a"))});
  EXPECT_EQ(object.Compare(criteria), 0);
  // A copy takes the owner along.
  CQuvObject copy(object);
  // The copy was made by this thread but refuses it all the same, naming the original's owner.
  EXPECT_EQ(Message(copy.SetProperties(other)), LockedBy(owner));
}

TEST(QuvObject, MergingNeedsAListWhileSettingTakesAnything) {
  CQuvObject object;
  CQuvProperty list = List({CQuvProperty("A", 1)});
  ASSERT_FALSE(object.SetProperties(list).IsError());
  CQuvProperty text("t", CString("x"));
  // Both operations have to reject a property that is not a list with the same code and message,
  // and the read after the loop shows that the list set earlier survived both.
  for (bool unmerge : {false, true}) {
    CQuvError error = unmerge ? object.UnmergeProperties(text) : object.MergeProperties(text);
    EXPECT_EQ(error.GetErrorCode(), QUV_FAILURE);
    EXPECT_EQ(Message(error), "Object properties not in expected format.");
  }
  CQuvProperty read;
  object.GetProperties(read);
  EXPECT_EQ(read, list);
  // The same text property that merging refused now replaces the whole list.
  ASSERT_FALSE(object.SetProperties(text).IsError());
  object.GetProperties(read);
  EXPECT_EQ(read, text);
}

// The twins for what the caller gives up: taken over and left empty, checked as the others are.
TEST(QuvObject, PropertiesGivenUpAreTakenOver) {
  CQuvObject object;
  CQuvProperty text("t", CString("x"));
  // The format check must come before anything is taken: the text still has its name and value
  // after the failure, so the caller can go on using it.
  EXPECT_EQ(Message(object.MergeTakenProperties(text)), "Object properties not in expected format.");
  EXPECT_TRUE(text.IsIdentical(CQuvProperty("t", CString("x"))));
  CQuvProperty given = List({CQuvProperty("B", 2)});
  ASSERT_FALSE(object.SetTakenProperties(given).IsError());
  // A successful take leaves the argument equal to a default-constructed property, not merely a
  // list without children.
  EXPECT_TRUE(given.IsIdentical(CQuvProperty()));
  // B is already held with 2 and must end as 4 without appearing twice, while C is added. The
  // expected XML has B before C although the merged list names C first.
  CQuvProperty more = List({CQuvProperty("C", 3), CQuvProperty("B", 4)});
  ASSERT_FALSE(object.MergeTakenProperties(more).IsError());
  EXPECT_TRUE(more.IsIdentical(CQuvProperty()));
  CQuvProperty read;
  object.GetProperties(read);
  EXPECT_EQ(read.ToXml(0), List({CQuvProperty("B", 4), CQuvProperty("C", 3)}).ToXml(0));

  DWORD owner = 0;
  OnOtherThread([&] {
    owner = GetCurrentThreadId();
    object.Lock();
  });
  CQuvProperty refused = List({CQuvProperty("D", 5)});
  EXPECT_EQ(Message(object.SetTakenProperties(refused)), LockedBy(owner));
  // Reuses the argument of the refused call above, so it also depends on that call having left the
  // list intact.
  EXPECT_EQ(Message(object.MergeTakenProperties(refused)), LockedBy(owner));
  EXPECT_TRUE(refused.IsIdentical(List({CQuvProperty("D", 5)}))) << "a refused change leaves the argument";
  object.GetProperties(read);
  EXPECT_EQ(read.ToXml(0), List({CQuvProperty("B", 4), CQuvProperty("C", 3)}).ToXml(0));
}

// Relating merges a link into each object in place: every shape of properties, link and key ends
// as merging the link built as a list ends, failures and their messages too, and the properties
// a caller read before are left as they were.
TEST(QuvObject, ALinkMergedInPlaceIsTheLinkMergedAsAList) {
  // The key's own name is empty unless a case asks for one; the named variant checks that both
  // ways of merging treat such a name alike.
  auto key = [](const char* name, const CString& keyName = "") {
    return List({CQuvProperty("Class", CString("CTestWidget")), CQuvProperty("Name", CString(name))}, keyName);
  };
  // Holds w0 to w19, so among the cases below w5 is a key already present and w20 is a new one.
  CQuvProperty many = List({}, "Contains");
  for (int i = 0; i < 20; ++i) many.AddProperty(key(("w" + std::to_string(i)).c_str()));
  CQuvProperty nothing;
  struct Case {
    const char* what;
    CQuvProperty properties;  // an unnamed Null: the object as made
    CString attribute;
    CQuvProperty key;
    bool markModified;
  };
  // The table gives inputs only. No case says whether its merge succeeds or what comes out,
  // because the merge of the link as a list is the reference. A new case needs just a shape of
  // properties, a side, a key and the mark flag.
  const Case cases[] = {
      {"no links yet", List({CQuvProperty("Name", CString("a"))}), "Contains", key("w1"), true},
      {"a link more", List({List({key("w1")}, "Contains"), CQuvProperty("Modified", 0)}), "Contains", key("w2"), true},
      {"a link there already", List({List({key("w1")}, "Contains"), CQuvProperty("Modified", 1)}), "Contains",
       key("w1"), false},
      {"a long list of links", List({many}), "Contains", key("w20"), true},
      {"a long list holding the key", List({many, CQuvProperty("Modified", 1)}), "Contains", key("w5"), true},
      {"the side spelled otherwise", List({List({key("w1")}, "contains")}), "Contains", key("w2"), false},
      {"the side not a list", List({CQuvProperty("Contains", CString("x"))}), "Contains", key("w2"), false},
      {"the side a Null", List({CQuvProperty("Contains")}), "Contains", key("w2"), false},
      {"a mark of another type", List({CQuvProperty("Modified", CString("yes"))}), "Contains", key("w1"), true},
      {"a mark of another number type", List({CQuvProperty("Modified", 1u)}), "Contains", key("w1"), true},
      {"a mark spelled otherwise", List({CQuvProperty("MODIFIED", 0)}), "Contains", key("w1"), true},
      {"no properties yet", nothing, "Contains", key("w1"), true},
      {"properties with a name", List({CQuvProperty("Name", CString("a"))}, "named"), "Contains", key("w1"), true},
      {"a key with a name", List({}), "Contains", key("w1", "k"), true},
      {"a side named like the mark", List({CQuvProperty("Modified", 0)}), "modified", key("w1"), true},
      {"a side with no name", List({}), "", key("w1"), true},
  };
  for (const Case& c : cases) {
    CQuvObject inPlace, asList;
    // SetProperties takes a non-const reference and the table is const, so each case works on a
    // copy. Both objects are set from this same property, and it is looked at again at the end to
    // see that the in-place merge did not reach it.
    CQuvProperty given = c.properties;
    ASSERT_FALSE(inPlace.SetProperties(given).IsError()) << c.what;
    ASSERT_FALSE(asList.SetProperties(given).IsError()) << c.what;
    const CQuvProperty before = given;
    // The key is handed over with its unique_ptr, so each of the two routes needs a copy of its
    // own.
    const CQuvError placed = inPlace.MergeTakenLink(c.attribute, std::make_unique<CQuvProperty>(c.key), c.markModified);
    CQuvProperty link = QuvLinkMerge::List(c.attribute, std::make_unique<CQuvProperty>(c.key), c.markModified);
    const CQuvError listed = asList.MergeTakenProperties(link);
    // Compares the outcomes with each other instead of demanding success, so a shape that both
    // routes refuse passes as long as the messages agree too.
    EXPECT_EQ(placed.IsError(), listed.IsError()) << c.what;
    EXPECT_EQ(Message(placed), Message(listed)) << c.what;
    CQuvProperty mine, theirs;
    inPlace.GetProperties(mine);
    asList.GetProperties(theirs);
    EXPECT_TRUE(mine.IsIdentical(theirs)) << c.what << "\n" << mine.ToXml(0) << "\n" << theirs.ToXml(0);
    EXPECT_TRUE(given.IsIdentical(before)) << c.what << ": the caller's copy changed";
  }
}

// An object's properties changed in place by the class itself, not through its setters.
class WritesInPlace : public CQuvObject {
 public:
  void SetMark(int value) { m_properties.SetInt32(g_cModified, value); }
  // Needs the mark to be present already, since the pointer is used without a check; the test's
  // starting properties provide it. The value changes inside the child itself, so a remembered
  // answer that was dropped only by the object's setters would go stale here.
  void WriteMarkThroughPointer(int value) { m_properties.GetPropertyPointer(g_cModified)->SetInt32(value); }
};

// The answer to whether an object is marked is remembered once found: after every kind of change
// it is still what reading the properties afresh answers, as a twin that was never asked tells.
TEST(QuvObject, AMarkFoundStandsUntilAChangeMayTouchIt) {
  using Change = std::function<CQuvError(WritesInPlace&)>;
  // Each change is run twice, on the asked object and on its twin, and a taken merge empties its
  // argument. The copy made inside the lambda gives the second run the same input as the first.
  auto merge = [](CQuvProperty properties, bool taken = false) -> Change {
    return [properties, taken](WritesInPlace& object) mutable {
      CQuvProperty given = properties;
      return taken ? object.MergeTakenProperties(given) : object.MergeProperties(given);
    };
  };
  // The key is built inside the lambda because std::function needs a copyable target, which a
  // captured unique_ptr would prevent, and because each run gives its key away.
  auto link = [](const CString& attribute, bool markModified) -> Change {
    return [attribute, markModified](WritesInPlace& object) {
      auto key = std::make_unique<CQuvProperty>(List({CQuvProperty("Name", CString("w"))}));
      return object.MergeTakenLink(attribute, std::move(key), markModified);
    };
  };
  struct Case {
    const char* what;
    Change change;
    bool marked;
  };
  // Every case starts from a mark of 1. Merging 0 under the mark's own name clears it, but merging
  // a text value or a differently spelled name is expected to leave the object marked.
  const Case cases[] = {
      {"a merge of another name", merge(List({CQuvProperty("Colour", CString("red"))})), true},
      {"a merge of the mark cleared", merge(List({CQuvProperty(g_cModified, 0)})), false},
      {"a taken merge of the mark cleared", merge(List({CQuvProperty(g_cModified, 0)}), true), false},
      {"a merge of the mark as text", merge(List({CQuvProperty(g_cModified, CString("1"))})), true},
      {"a merge of the mark spelled otherwise", merge(List({CQuvProperty("MODIFIED", 0)})), true},
      {"a link", link("Contains", false), true},
      {"a link with its mark", link("Contains", true), true},
      {"a link on a side named like the mark", link("modified", false), true},
      {"properties put in place", [](WritesInPlace& object) {
         // The new list has no mark at all, and a missing mark counts as not marked.
         CQuvProperty properties = List({CQuvProperty("Name", CString("a"))});
         return object.SetProperties(properties);
       }, false},
      {"its own properties put back", [](WritesInPlace& object) {
         // The mark travels out and back with the properties, so the answer stays true even though
         // the whole content was replaced.
         CQuvProperty properties;
         CQuvError error = object.GetProperties(properties);
         return error.IsError() ? error : object.SetTakenProperties(properties);
       }, true},
      {"the mark unmerged", [](WritesInPlace& object) {
         // The value given here is the one the object holds, so unmerging takes the mark away.
         CQuvProperty mark = List({CQuvProperty(g_cModified, 1)});
         return object.UnmergeProperties(mark);
       }, false},
      {"the mark set in place", [](WritesInPlace& object) {
         // The in-place writers return nothing, so a default error stands in for success.
         object.SetMark(0);
         return CQuvError();
       }, false},
      {"the mark written through a pointer", [](WritesInPlace& object) {
         object.WriteMarkThroughPointer(0);
         return CQuvError();
       }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WritesInPlace asked, twin;
    for (WritesInPlace* object : {&asked, &twin}) {
      CQuvProperty properties = List({CQuvProperty("Name", CString("a")), CQuvProperty(g_cModified, 1)});
      ASSERT_FALSE(object->SetProperties(properties).IsError());
    }
    // Only this object is asked before the change. Asking the twin here as well would let it
    // remember an answer, and it could no longer serve as the fresh reading to compare with.
    ASSERT_TRUE(asked.IsMarkedModified());
    ASSERT_TRUE(asked.IsMarkedModified()) << "asked again before any change";
    const bool refused = c.change(asked).IsError();
    // Both objects must accept or refuse the change alike, otherwise comparing their marks
    // afterwards would mean little.
    EXPECT_EQ(c.change(twin).IsError(), refused);
    EXPECT_EQ(twin.IsMarkedModified(), c.marked);
    EXPECT_EQ(asked.IsMarkedModified(), c.marked);
  }
}

TEST(QuvObject, ShortDescriptions) {
  CQuvObject object;
  CQuvProperty empty;
  // Setting the type alone makes a list without children, whose description is the bare XML
  // element with its line breaks.
  empty.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  object.SetProperties(empty);
  EXPECT_EQ(object.GetShortUserDescription(), "<PropertyList>\r\n</>\r\n");
  EXPECT_EQ(CQuvThread().GetShortUserDescription(), "Thread");
  CQuvRelationship relationship;
  EXPECT_EQ(relationship.GetShortUserDescription(), "Unknown");
  CQuvProperty named = List({CQuvProperty(g_cParentObjectAttributeName, CString("Contains"))});
  relationship.SetProperties(named);
  EXPECT_EQ(relationship.GetShortUserDescription(), "Contains");
  // A number under the attribute name is not converted to "3"; the description falls back to the
  // same word as for a relationship without properties.
  CQuvProperty notString = List({CQuvProperty(g_cParentObjectAttributeName, 3)});
  relationship.SetProperties(notString);
  EXPECT_EQ(relationship.GetShortUserDescription(), "Unknown");
}

TEST(QuvObject, PicturesOfTheBuiltInClasses) {
  CBitmap object, normal, open, selected, thread, classRecord;
  ASSERT_FALSE(CQuvObject::GetNormal16x16Bitmap(object).IsError());
  EXPECT_EQ(object.GetWidth(), 16);
  EXPECT_EQ(object.GetHeight(), 16);
  // A grey cube on white: white corners, grey inside.
  EXPECT_EQ(object.GetPixels().front(), RGB(255, 255, 255));
  // Index 6 * 16 + 4 = 100 is column 4 of row 6 at sixteen pixels a row, well inside the picture.
  EXPECT_EQ(object.GetPixels()[6 * 16 + 4], RGB(192, 192, 192));
  ASSERT_FALSE(CQuvRelationship::GetNormal16x16Bitmap(normal).IsError());
  ASSERT_FALSE(CQuvRelationship::GetOpen16x16Bitmap(open).IsError());
  ASSERT_FALSE(CQuvRelationship::GetSelected16x16Bitmap(selected).IsError());
  // A relationship has the same picture when selected as when normal; only the open one has to
  // differ.
  EXPECT_EQ(selected, normal);
  EXPECT_NE(open, normal);
  ASSERT_FALSE(CQuvThread::GetOpen16x16Bitmap(thread).IsError());
  EXPECT_NE(thread, object);
  // Loading by number must give the same pixels as the class's own getter.
  ASSERT_FALSE(CQuvObject::LoadBitmapA(1001, classRecord).IsError());
  EXPECT_EQ(classRecord, object);
}

TEST(QuvObject, MissingBitmapIsNamed) {
  CBitmap bitmap;
  CQuvError error = CQuvObject::LoadBitmapA(424242, bitmap);
  EXPECT_EQ(error.GetErrorCode(), QUV_FAILURE);
  EXPECT_EQ(Message(error), "Bitmap \"424242\" was not found.");
  // A failed load leaves the bitmap without a handle, so the caller can tell it was not filled.
  EXPECT_FALSE(bitmap.GetSafeHandle());
}

TEST(QuvImageList, AddsPicturesOfItsSizeWithTheirMask) {
  CImageList images;
  CBitmap picture;
  ASSERT_FALSE(CQuvObject::LoadBitmapA(1003, picture).IsError());
  // Before Create the list has no picture size, and Add answers -1 instead of an index.
  EXPECT_EQ(images.Add(&picture, RGB(255, 255, 255)), -1);
  ASSERT_TRUE(images.Create(16, 16, ILC_MASK, 30, 15));
  EXPECT_EQ(images.Add(&picture, RGB(255, 255, 255)), 0);
  // The same picture added again gets an entry of its own; indexes count up from 0 without merging
  // duplicates.
  EXPECT_EQ(images.Add(&picture, RGB(255, 255, 255)), 1);
  CBitmap small(2, 2, {0, 0, 0, 0});
  // A 2 by 2 picture does not fit a 16 by 16 list and is refused without using up an index, which
  // the count of 2 below confirms.
  EXPECT_EQ(images.Add(&small, 0), -1);
  CImageList::Image image;
  ASSERT_TRUE(images.GetImage(1, image));
  // The colour passed to Add decides the mask: the white corner pixel becomes transparent, while
  // pixel 100 inside the drawing stays opaque.
  EXPECT_TRUE(image.transparent.front());
  EXPECT_FALSE(image.transparent[6 * 16 + 4]);
  EXPECT_EQ(images.GetImageCount(), 2);
  // Deleting drops both the handle and the pictures, so the count falls back to 0 rather than
  // keeping its last value.
  images.DeleteImageList();
  EXPECT_FALSE(images.GetSafeHandle());
  EXPECT_EQ(images.GetImageCount(), 0);
}

}  // namespace
