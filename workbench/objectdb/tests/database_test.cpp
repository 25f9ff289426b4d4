// Opening the database, registering classes, the lookups and threads.
#include <dlfcn.h>

#include <thread>
#include <tuple>

#include "database_fixture.h"

namespace {

// Builds one size parameter of Create: a property named after the table that holds the given value
// under the name g_cTableSize. The size comes by value, so naming it changes this copy alone, and
// it keeps its type: 40u goes in as a Uint32 and 40 as a signed number, a difference the cases
// below depend on.
CQuvProperty TableSize(const CString& table, CQuvProperty size) {
  size.SetName(g_cTableSize);
  return CQuvProperty(table, size);
}

// The class name alone is key enough to find a class record. The error is dropped, so a failed
// look-up shows up in the callers' comparisons of what the record holds.
CQuvProperty ClassProperties(CQuvObjectDatabase& db, const CString& className) {
  CQuvProperty properties;
  db.GetObjectClassProperties(List({CQuvProperty(g_cClassName, className)}), properties);
  return properties;
}

// Construction alone makes a database the process's database; Create is not needed for it.
TEST(QuvObjectDatabase, ProcessDatabaseIsTheLatestStillAlive) {
  auto first = std::make_unique<CQuvObjectDatabase>();
  EXPECT_EQ(QuvGetObjectDatabase(), first.get());
  {
    CQuvObjectDatabase second;
    EXPECT_EQ(QuvGetObjectDatabase(), &second);
  }
  // When the latest database ends, the process is left with none. The pointer does not go back to
  // first, although first is still alive.
  EXPECT_NE(QuvGetObjectDatabase(), first.get());
  EXPECT_EQ(QuvGetObjectDatabase(), nullptr);
  // Create was not called on first, so it has no default picture, which reads as -1, and it
  // refuses a transaction.
  EXPECT_EQ(first->GetDefault16x16ImageIndex(), -1);
  EXPECT_EQ(first->BeginTransaction().GetErrorCode(), QUV_FAILURE);
}

// Opens a new database for each case and follows the sizes through their fallbacks. The thread
// table without a size takes that of the class table, and the relationship table without one takes
// that of the thread table: class 40 and thread 20 give relationships 20, while class 12 with
// relationships 5 leaves threads at 12.
TEST(QuvObjectDatabase, TableSizesFromTheParameters) {
  PluginFolder plugin;
  struct Case {
    const char* what;
    std::vector<CQuvProperty> parameters;
    unsigned classBuckets;
    // Both follow from the class table's buckets: the capacity is three pictures a bucket and the
    // growth half of that. 40 buckets give 120 and 60, and 12 give 36 and 18. They come from the
    // size in use, so a request for 9, raised to 10, gives 30 and 15.
    int imageCapacity, imageGrowth;
    // The "Table Size" of the two built-in class records, and the buckets of their tables.
    std::string threadTableSize, relationshipTableSize;
    // The least of 10 holds for the class table but not for these two: a size of 9 gives them 9
    // buckets. Without a usable size they have 17.
    unsigned threadBuckets, relationshipBuckets;
  } cases[] = {
      {"defaults", {}, 10, 30, 15, "", "", 17, 17},
      {"class and thread tables",
       {TableSize(g_cClassTable, CQuvProperty("", 40u)), TableSize(g_cThreadTable, CQuvProperty("", 20u))},
       40,
       120,
       60,
       "Table Size=20u",
       "Table Size=20u",
       20,
       20},
      {"below the least",
       {TableSize(g_cClassTable, CQuvProperty("", 9u))},
       10,
       30,
       15,
       "Table Size=9u",
       "Table Size=9u",
       9,
       9},
      // Passed on to the built-in classes whatever its type; only a Uint32 sizes a table.
      {"not a Uint32",
       {TableSize(g_cClassTable, CQuvProperty("", 40))},
       10,
       30,
       15,
       "Table Size=40",
       "Table Size=40",
       17,
       17},
      {"relationship table of its own",
       {TableSize(g_cClassTable, CQuvProperty("", 12u)), TableSize(g_cRelationshipTable, CQuvProperty("", 5u))},
       12,
       36,
       18,
       "Table Size=12u",
       "Table Size=5u",
       12,
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CQuvObjectDatabase db;
    CQuvProperty parameters = DatabaseParameters();
    // Added after the parameters that Create requires, so each case differs from a plain opening
    // by its table sizes alone.
    for (const CQuvProperty& p : c.parameters) parameters.AddProperty(p);
    CQuvError error = db.Create(parameters, nullptr);
    ASSERT_FALSE(error.IsError()) << Message(error);
    EXPECT_EQ(QuvObjectDatabaseTestAccess::ClassTableBuckets(db), c.classBuckets);
    CImageList* images = nullptr;
    db.Get16x16ImageList(images);
    EXPECT_EQ(images->GetInitialCapacity(), c.imageCapacity);
    EXPECT_EQ(images->GetGrowBy(), c.imageGrowth);
    // The default picture and three of each built-in class.
    EXPECT_EQ(images->GetImageCount(), 7);
    EXPECT_EQ(db.GetDefault16x16ImageIndex(), 0);
    for (auto [className, size, buckets] :
         {std::tuple{g_cCQuvThread, c.threadTableSize, c.threadBuckets},
          std::tuple{g_cCQuvRelationship, c.relationshipTableSize, c.relationshipBuckets}}) {
      CQuvProperty record = ClassProperties(db, className);
      // Null when the record has no table size, as in the default case, so it must be tested
      // before Brief reads it.
      const CQuvProperty* given = record.GetPropertyPointer(g_cTableSize);
      EXPECT_EQ(given ? Brief(*given) : "", size) << className;
      // TableBuckets answers 0 when the class has no table. No case expects 0, so a missing table
      // fails here as well.
      EXPECT_EQ(QuvObjectDatabaseTestAccess::TableBuckets(db, List({CQuvProperty(g_cClassName, className)})), buckets);
      EXPECT_EQ(record.GetString(g_cObjectImplementationModuleName), "QUVSTORE.DLL");
    }
  }
}

TEST(QuvObjectDatabase, BuiltInClassRecords) {
  PluginFolder plugin;
  CQuvObjectDatabase db;
  ASSERT_FALSE(db.Create(DatabaseParameters(), nullptr).IsError());
  // Compares the whole record, so a property added to or dropped from the built-in thread class
  // fails here. The bitmap indexes 1 to 3 follow the default picture at 0; the relationship's
  // three come next, at 4 to 6.
  EXPECT_EQ(Brief(ClassProperties(db, "CQuvThread")),
            "[Class=CQuvThread Key Attributes=[[Attribute Name=Thread ID] [Attribute Name=Class Is Case Sensitive=1]] "
            "Normal 16 x16 Bitmap Index=1 Object Implementation Module Name=QUVSTORE.DLL Open 16 x16 Bitmap Index=2 "
            "Property Sheet Class=CTestSheet Property Sheet Implementation Module Name=QUVTESTPLUGIN.DLL "
            "Selected 16 x16 Bitmap Index=3 User Presentable Name=Thread]");
  CQuvProperty relationship = ClassProperties(db, "CQuvRelationship");
  EXPECT_EQ(relationship.GetString(g_cUserPresentableName), "Relationship");
  EXPECT_EQ(Brief(*relationship.GetPropertyPointer(g_cKeyAttributes)),
            "Key Attributes=[[Attribute Name=Relationship Name] [Attribute Name=Class Is Case Sensitive=1]]");
  // The relationship's open picture differs from its normal one; the thread's three are one.
  CImageList* images = nullptr;
  db.Get16x16ImageList(images);
  CImageList::Image normal, open;
  // An index has meaning in the image list of its own database only, so the record and the list
  // must both come from db.
  images->GetImage(relationship.GetInt32(g_cNormal16x16BitmapIndex), normal);
  images->GetImage(relationship.GetInt32(g_cOpen16x16BitmapIndex), open);
  EXPECT_NE(normal.pixels, open.pixels);
  // Class records are objects too: the key of the class CQuvClass leads to the class table itself,
  // not to a table beside it.
  EXPECT_TRUE(QuvObjectDatabaseTestAccess::IsClassTable(db, List({CQuvProperty(g_cClassName, CString("CQuvClass"))})));
}

TEST(QuvObjectDatabase, FailedCreateLeavesItClosed) {
  PluginFolder plugin;
  CQuvObjectDatabase db;
  // Each round leaves out one required parameter, one for the thread class and one for the
  // relationship class. The same database serves both rounds and the attempt after them, so a
  // failed Create must also leave it fit for another try.
  for (const CString* missing : {&g_cThreadPropertySheetImplementationModule, &g_cRelationshipPropertySheetClassName}) {
    CQuvProperty parameters = DatabaseParameters();
    parameters.RemoveProperty(*missing);
    CQuvError error = db.Create(parameters, nullptr);
    EXPECT_EQ(error.GetErrorCode(), QUV_FAILURE);
    EXPECT_EQ(Message(error), "Internal error.");
    CQuvProperty widgets = ClassRecord("CTestWidget");
    // A closed database refuses the class before anything is bound, with a message that differs
    // from that of the failed Create.
    EXPECT_EQ(Message(db.InsertClass(widgets)), "Database not open.");
    EXPECT_EQ(db.GetDefault16x16ImageIndex(), -1);
  }
  // A sheet class that cannot be bound fails the thread class.
  CQuvProperty parameters = DatabaseParameters();
  // The parameters already name a sheet class for threads. Adding a property of the same name
  // replaces it, as the CNoSheet in the expected message shows.
  parameters.AddProperty(CQuvProperty(g_cThreadPropertySheetClassName, CString("CNoSheet")));
  CQuvError error = db.Create(parameters, nullptr);
  // The code of the innermost failure comes through unchanged while each level puts its own words
  // before the message: first the thread table, then the class, then the procedure. InsertClass
  // gives the same code for a class it cannot bind.
  EXPECT_EQ(error.GetErrorCode(), 1017u);
  const std::string expected =
      "Failed to create thread table. The error was: Failed to initialize class. The error was: Failed to get "
      "pointer to procedure \"?CreateInstance@CNoSheet@@SAPAV1@XZ\" in module \"QUVTESTPLUGIN.DLL\".";
  EXPECT_EQ(Head(error, expected), expected);
  // On a closed database ObjectExists answers false, since it has no error to return.
  EXPECT_FALSE(db.ObjectExists(List({CQuvProperty(g_cClassName, g_cCQuvThread)})));
}

TEST_F(DatabaseTest, CreateAgainDiscardsEverything) {
  Insert(Widget("a"));
  ASSERT_FALSE(db.Create(DatabaseParameters(), &listener).IsError());
  CQuvProperty properties;
  // The widget class went along with its objects, so even its record is no longer found.
  EXPECT_EQ(db.GetObjectClassProperties(WidgetKey("a"), properties).GetErrorCode(), QUV_DLL_NOT_FOUND);
  // The class of relationships is built in and is back after Create, but the record "contains",
  // which the fixture inserted, is not.
  EXPECT_FALSE(db.ObjectExists(RelationshipKey("contains")));
}

// Look-ups of one class after another, and after the classes went and came again, each reach the
// table the class has now.
TEST_F(DatabaseTest, LookUpsFollowTheClassesAsTheyComeAndGo) {
  // The look-ups go from widget to relationship and back, so a table remembered from the look-up
  // before would be the wrong one for the next.
  Insert(Widget("a"));
  EXPECT_TRUE(db.ObjectExists(WidgetKey("a")));
  EXPECT_TRUE(db.ObjectExists(RelationshipKey("contains")));
  EXPECT_TRUE(db.ObjectExists(WidgetKey("a")));
  CQuvProperty unbound = ClassRecord("CNoSuchClass");
  // A class whose binding fails must leave no table behind, and looking for an object of it must
  // not upset the widget look-up that follows.
  EXPECT_TRUE(db.InsertClass(unbound).IsError());
  EXPECT_FALSE(
      db.ObjectExists(List({CQuvProperty(g_cClassName, CString("CNoSuchClass")), CQuvProperty("Name", CString("a"))})));
  EXPECT_TRUE(db.ObjectExists(WidgetKey("a")));
  ASSERT_FALSE(db.Create(DatabaseParameters(), &listener).IsError());
  EXPECT_FALSE(db.ObjectExists(WidgetKey("a")));
  // This time the name is case-sensitive, unlike in the fixture's record. A table or key rule kept
  // from the earlier class would find "b" for the stored "B".
  CQuvProperty widgets = ClassRecord("CTestWidget", {{"Name", true}});
  ASSERT_FALSE(db.InsertClass(widgets).IsError());
  Insert(Widget("B"));
  EXPECT_TRUE(db.ObjectExists(Widget("B")));
  EXPECT_FALSE(db.ObjectExists(WidgetKey("b"))) << "the class registered again keeps the case of its name";
  listener.Take();
}

TEST_F(DatabaseTest, RegisteringClasses) {
  CQuvProperty again = ClassRecord("CTestWidget");
  CQuvProperty before;
  // No widget "x" exists; the class part of the key is enough to fetch the record. The copy is
  // compared after the refused second registration to show that the first record stands.
  db.GetObjectClassProperties(WidgetKey("x"), before);
  CQuvError error = db.InsertClass(again);
  EXPECT_EQ(error.GetErrorCode(), QUV_FAILURE);
  EXPECT_EQ(Message(error), "Class \"CTestWidget\" has already been registered.");
  CQuvProperty after;
  db.GetObjectClassProperties(WidgetKey("x"), after);
  EXPECT_EQ(after, before);

  // The key attribute "Class" is added in place, once.
  CQuvProperty bare = ClassRecord("CTestNoPicture", {});
  // Taken out altogether rather than left empty, so registering has to make the list before it can
  // put "Class" in it.
  bare.RemoveProperty(g_cKeyAttributes);
  ASSERT_FALSE(db.InsertClass(bare).IsError());
  EXPECT_EQ(Brief(*bare.GetPropertyPointer(g_cKeyAttributes)),
            "Key Attributes=[[Attribute Name=Class Is Case Sensitive=1]]");

  CQuvProperty named = ClassRecord("CTestNullObject");
  // The record could be bound as it is; a name on the list itself is what gets it refused, before
  // the class is initialized.
  named.SetName("Named");
  error = db.InsertClass(named);
  EXPECT_EQ(Head(error, "Invalid class properties. The error was: Failed to merge"),
            "Invalid class properties. The error was: Failed to merge");
  CQuvProperty unbound = ClassRecord("CNoSuchClass");
  error = db.InsertClass(unbound);
  EXPECT_EQ(error.GetErrorCode(), 1017u);
  EXPECT_EQ(Head(error, "Failed to initialize class. The error was: Failed to get pointer"),
            "Failed to initialize class. The error was: Failed to get pointer");
  // Nothing of a refused class stays.
  EXPECT_EQ(Message(db.SelectObjects(List({CQuvProperty(g_cClassName, CString("CNoSuchClass"))}), before, false)),
            "Class CNoSuchClass has not been registered.");

  // A record registered as it stands is left as it is, whether registering completes a copy of it
  // or it was completed before; the class comes out as from the record completed in place.
  CQuvProperty inPlace = ClassRecord("CTestGadget");
  // A second database that stays open as the standard: it registers the record in the form that is
  // completed in place, and db's results are compared with its record.
  CQuvObjectDatabase other;
  ASSERT_FALSE(other.Create(DatabaseParameters(), nullptr).IsError());
  ASSERT_FALSE(other.InsertClass(inPlace).IsError());
  // Being const, this record takes the overload of InsertClass that must not write to its
  // argument; inPlace took the one that completes it.
  const CQuvProperty asItStands = ClassRecord("CTestGadget");
  CQuvProperty completed = ClassRecord("CTestGadget");
  // Needs no database, so a record can be completed once and then registered in several.
  ASSERT_FALSE(CQuvObjectDatabase::CompleteClassRecord(completed).IsError());
  EXPECT_TRUE(completed.IsIdentical(inPlace));
  const CQuvProperty kept = completed;
  for (const CQuvProperty* record : {&asItStands, &kept}) {
    const CQuvProperty before = *record;
    // Opens afresh for each record, because a second CTestGadget in the same database would be
    // refused as already registered.
    ASSERT_FALSE(db.Create(DatabaseParameters(), nullptr).IsError());
    ASSERT_FALSE(db.InsertClass(*record).IsError());
    EXPECT_TRUE(record->IsIdentical(before));
    CQuvProperty registered, expected;
    const CQuvProperty gadget = List({CQuvProperty(g_cClassName, CString("CTestGadget"))});
    ASSERT_FALSE(db.GetObjectClassProperties(gadget, registered).IsError());
    ASSERT_FALSE(other.GetObjectClassProperties(gadget, expected).IsError());
    EXPECT_TRUE(registered.IsIdentical(expected)) << Brief(registered);
  }
  // Refused as the other refuses it, the record unchanged.
  const CQuvProperty namedRecord = named;
  // The first call takes the const overload and the second the one that may write. Both are
  // refused, so neither call affects the other's message.
  EXPECT_EQ(Message(db.InsertClass(namedRecord)), Message(db.InsertClass(named)));
  EXPECT_TRUE(namedRecord.IsIdentical(named));
}

TEST_F(DatabaseTest, TableSizeOfAClass) {
  struct Case {
    const char* className;
    CQuvProperty size;
    unsigned buckets;
  } cases[] = {{"CTestNoPicture", CQuvProperty(g_cTableSize, 3u), 3},
               // No bucket at all cannot hold an object: the default stands.
               {"CTestNullObject", CQuvProperty(g_cTableSize, 0u), 17},
               {"CTestGadget", CQuvProperty(g_cTableSize, 3), 17}};
  // Only the unsigned 3 sizes a table. The signed 3 and the 0 are accepted in the record without
  // an error, and the table gets the default of 17.
  for (const Case& c : cases) {
    CQuvProperty record = ClassRecord(c.className, {{"Name"}}, {c.size});
    ASSERT_FALSE(db.InsertClass(record).IsError()) << c.className;
    EXPECT_EQ(QuvObjectDatabaseTestAccess::TableBuckets(db, List({CQuvProperty(g_cClassName, CString(c.className))})),
              c.buckets);
  }
  CQuvProperty key;
  // Twenty objects in three buckets put at least seven in one of them, so the selection must
  // follow the chains within buckets to count all twenty.
  for (int i = 0; i < 20; ++i)
    ASSERT_FALSE(db.InsertObject(List({CQuvProperty(g_cClassName, CString("CTestNoPicture")),
                                       CQuvProperty("Name", CString("n") + std::to_string(i))}),
                                 key, false, false)
                     .IsError());
  CQuvProperty all;
  db.SelectObjects(List({CQuvProperty(g_cClassName, CString("CTestNoPicture"))}), all, false);
  EXPECT_EQ(all.GetCount(), 20u);
}

TEST_F(DatabaseTest, Lookups) {
  CQuvProperty properties;
  CQuvError error = db.GetObjectProperties(Widget("Missing"), properties);
  EXPECT_EQ(error.GetErrorCode(), QUV_DLL_NOT_FOUND);
  // The message quotes the key as the caller wrote it, with its capital M, and not in the lower
  // case of stored widget keys.
  EXPECT_EQ(Message(error), "Object \"" + Widget("Missing").ToXml(0) + "\" was not found.");
  // The class of an object that does not exist.
  EXPECT_FALSE(db.GetObjectClassProperties(WidgetKey("missing"), properties).IsError());
  EXPECT_EQ(properties.GetString(g_cClassName), "CTestWidget");
  // Class names are matched with their case, while the widget's name is not, so "ctestwidget" is
  // an unknown class.
  error = db.GetObjectClassProperties(List({CQuvProperty(g_cClassName, CString("ctestwidget"))}), properties);
  EXPECT_EQ(error.GetErrorCode(), QUV_DLL_NOT_FOUND);
  EXPECT_EQ(Message(error), "Class not found.");
}

TEST_F(DatabaseTest, ThreadsAndTheirDescriptions) {
  EXPECT_EQ(db.GetThreadDescription(1234), "Thread 1234");
  CQuvProperty thread = List({CQuvProperty(g_cClassName, g_cCQuvThread), CQuvProperty(g_cThreadID, 1234u)});
  ASSERT_FALSE(db.RegisterThread(thread).IsError());
  thread.AddProperty(CQuvProperty(g_cProcessID, 99u));
  // The same thread ID finds the object already stored, so this updates it instead of adding a
  // second. That is why one thread is selected below and the listener hears "inserted" and then
  // "changed".
  ASSERT_FALSE(db.RegisterThread(thread).IsError());
  EXPECT_EQ(db.GetThreadDescription(1234), "Thread");
  CQuvProperty threads;
  db.SelectObjects(List({CQuvProperty(g_cClassName, g_cCQuvThread)}), threads, false);
  ASSERT_EQ(threads.GetCount(), 1u);
  CQuvProperty stored;
  db.GetObjectProperties(threads.GetProperty(0u), stored);
  EXPECT_EQ(stored.GetUint32(g_cProcessID), 99u);
  EXPECT_EQ(listener.Take(), (std::vector<std::string>{"inserted [Class=CQuvThread Thread ID=1234u]",
                                                       "changed [Class=CQuvThread Thread ID=1234u]"}));

  // UnregisterThread takes no argument and acts on the calling thread. The thread registered so
  // far is 1234, so there is nothing to remove for this one.
  EXPECT_EQ(db.UnregisterThread().GetErrorCode(), QUV_DLL_NOT_FOUND);
  EXPECT_EQ(Message(db.RegisterThread(List({CQuvProperty(g_cClassName, g_cCQuvThread)}))),
            "Object of class \"CQuvThread\" must include a \"Thread ID\" attribute.");

  // A lock held by a registered thread names it "Thread".
  Insert(Widget("a"));
  std::thread owner([&] {
    db.RegisterThread(List({CQuvProperty(g_cClassName, g_cCQuvThread),
                            CQuvProperty(g_cThreadID, static_cast<unsigned>(GetCurrentThreadId()))}));
    db.LockObject(WidgetKey("a"));
  });
  // Joined before the update, so the lock is in place by then and the test does not depend on
  // timing. It also shows that a lock outlasts the thread that took it.
  owner.join();
  CQuvProperty newKey;
  EXPECT_EQ(Message(db.UpdateObject(WidgetKey("a"), Widget("a"), newKey, true)), "Object is locked by Thread");
  // Only the registered thread itself can unregister.
  DWORD me = GetCurrentThreadId();
  ASSERT_FALSE(
      db.RegisterThread(List({CQuvProperty(g_cClassName, g_cCQuvThread), CQuvProperty(g_cThreadID, me)})).IsError());
  listener.Take();
  ASSERT_FALSE(db.UnregisterThread().IsError());
  EXPECT_EQ(listener.Take(),
            (std::vector<std::string>{"deleted [Class=CQuvThread Thread ID=" + std::to_string(me) + "u]"}));
  // With its object gone the thread is described by its number again, as an unregistered thread
  // was at the start.
  EXPECT_EQ(db.GetThreadDescription(me), "Thread " + std::to_string(me));
}

TEST(QuvObjectDatabase, LibraryStaysLoadedUntilItsObjectsAreGone) {
  // The gadgets' table is walked after the class records when the database closes, so their
  // destructors run after the record that loaded their library is gone.
  auto bucket = [](const char* className) { return CQuvProperty(g_cClassName, CString(className)).Hash() % 17; };
  // Checks what the test rests on. If the hash or a class name changed so that the order turned
  // round, the test would stop here instead of passing without having tried that order.
  ASSERT_GT(bucket("CTestGadget"), bucket("CQuvClass"));
  PluginFolder plugin;
  // Declared outside the block because the gadgets' destructors count into it while the database
  // closes.
  std::atomic<int> destroyed{0};
  {
    CQuvObjectDatabase db;
    ASSERT_FALSE(db.Create(DatabaseParameters(), nullptr).IsError());
    CQuvProperty gadgets = ClassRecord("CTestGadget");
    ASSERT_FALSE(db.InsertClass(gadgets).IsError());
    // RTLD_NOLOAD gives a handle only if the library is already loaded, but it still adds a
    // reference. That must be given back below, or the library would stay loaded and the last
    // check would fail. The function found stays callable, since the open database keeps the
    // library.
    void* handle = ::dlopen(QUV_TEST_PLUGIN, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto count = reinterpret_cast<void (*)(std::atomic<int>*)>(::dlsym(handle, "QuvTestPluginCountDestructions"));
    ::dlclose(handle);
    ASSERT_NE(count, nullptr);
    count(&destroyed);
    CQuvProperty key;
    for (int i = 0; i < 50; ++i)
      db.InsertObject(List({CQuvProperty(g_cClassName, CString("CTestGadget")),
                            CQuvProperty("Name", CString("g") + std::to_string(i))}),
                      key, false, false);
  }
  // Every gadget was destroyed once. An insertion that failed above would show here too, as the
  // count would fall short of 50.
  EXPECT_EQ(destroyed.load(), 50);
  void* handle = ::dlopen(QUV_TEST_PLUGIN, RTLD_NOW | RTLD_NOLOAD);
  EXPECT_EQ(handle, nullptr);
  if (handle) ::dlclose(handle);
}

// Each database binds its classes anew; a class bound the same way by another database still
// open may be shared with it, and must answer all the same what a record of its own would.
TEST(QuvObjectDatabase, EveryDatabaseHasTheClassRecordsItRegistered) {
  PluginFolder plugin;
  // The elements of an initializer list are const, so each record is copied before it goes to the
  // InsertClass that completes its argument. A failed ASSERT leaves this lambda only, and the test
  // goes on.
  auto open = [](CQuvObjectDatabase& db, std::initializer_list<CQuvProperty> records) {
    ASSERT_FALSE(db.Create(DatabaseParameters(), nullptr).IsError());
    for (CQuvProperty record : records) ASSERT_FALSE(db.InsertClass(record).IsError()) << Brief(record);
  };
  // Fetches a picture through the index in the class record, so that pictures can be compared
  // between databases that keep them in different places.
  auto picture = [](CQuvObjectDatabase& db, const CQuvProperty& classProperties, const CString& which) {
    CImageList* images = nullptr;
    db.Get16x16ImageList(images);
    CImageList::Image image;
    EXPECT_TRUE(images->GetImage(classProperties.GetInt32(which), image));
    return image.pixels;
  };
  CQuvProperty noted = ClassRecord("CTestGadget", {{"Name"}}, {CQuvProperty("Note", CString("kept"))});
  // Held by pointers so that the test can choose the order in which the databases go.
  auto first = std::make_unique<CQuvObjectDatabase>();
  open(*first, {ClassRecord("CTestWidget"), noted});
  const CQuvProperty widget = ClassProperties(*first, "CTestWidget");
  // The default picture and the thread's and relationship's three each come first.
  ASSERT_EQ(widget.GetInt32(g_cNormal16x16BitmapIndex), 7);

  // Registered in the same order: the same record and the same pictures in the same places.
  auto same = std::make_unique<CQuvObjectDatabase>();
  open(*same, {ClassRecord("CTestWidget"), noted});
  EXPECT_EQ(ClassProperties(*same, "CTestWidget").ToXml(0), widget.ToXml(0));
  CImageList *mine = nullptr, *theirs = nullptr;
  first->Get16x16ImageList(mine);
  same->Get16x16ImageList(theirs);
  ASSERT_EQ(theirs->GetImageCount(), mine->GetImageCount());
  for (int i = 0; i < mine->GetImageCount(); ++i) {
    CImageList::Image a, b;
    ASSERT_TRUE(mine->GetImage(i, a) && theirs->GetImage(i, b));
    EXPECT_EQ(a.pixels, b.pixels) << i;
    EXPECT_EQ(a.transparent, b.transparent) << i;
  }

  // Registered after another class, the widget's pictures lie further on; a record that differs
  // only in the case of a name is a record of its own.
  CQuvProperty renamed = ClassRecord("CTestGadget", {{"Name"}}, {CQuvProperty("note", CString("kept"))});
  auto later = std::make_unique<CQuvObjectDatabase>();
  open(*later, {renamed, ClassRecord("CTestWidget")});
  const CQuvProperty moved = ClassProperties(*later, "CTestWidget");
  // The gadget's three pictures now take places 7 to 9, which moves the widget's first from 7 to
  // 10.
  EXPECT_EQ(moved.GetInt32(g_cNormal16x16BitmapIndex), 10);
  EXPECT_EQ(picture(*later, moved, g_cNormal16x16BitmapIndex), picture(*first, widget, g_cNormal16x16BitmapIndex));
  EXPECT_EQ(picture(*later, moved, g_cOpen16x16BitmapIndex), picture(*first, widget, g_cOpen16x16BitmapIndex));
  // A record shared without regard to case would bring back "Note" from the databases opened
  // earlier.
  EXPECT_EQ(Brief(ClassProperties(*later, "CTestGadget")).find("Note="), std::string::npos);
  EXPECT_NE(Brief(ClassProperties(*later, "CTestGadget")).find("note=kept"), std::string::npos);
  EXPECT_NE(Brief(ClassProperties(*same, "CTestGadget")).find("Note=kept"), std::string::npos);

  // The database that bound the classes first goes; the others still make and describe widgets
  // with the library's code, which goes with the last of them.
  first.reset();
  for (CQuvObjectDatabase* db : {same.get(), later.get()}) {
    CQuvProperty key;
    ASSERT_FALSE(db->InsertObject(Widget("gear"), key, false, false).IsError());
    CString text;
    ASSERT_FALSE(db->GetObjectShortUserDescription(key, text).IsError());
    EXPECT_EQ(text, "Widget 'gear'");
  }
  // One database is still open, and that is enough to keep the library loaded until it goes too.
  later.reset();
  EXPECT_TRUE(PluginLoaded());
  same.reset();
  EXPECT_FALSE(PluginLoaded());
}

// A class bound while its library was at hand is not bound from memory once the library has gone.
TEST(QuvObjectDatabase, ClassesOfALibraryThatWentAreBoundAgain) {
  {
    PluginFolder plugin;
    CQuvObjectDatabase db;
    ASSERT_FALSE(db.Create(DatabaseParameters(), nullptr).IsError());
    CQuvProperty widgets = ClassRecord("CTestWidget");
    ASSERT_FALSE(db.InsertClass(widgets).IsError());
  }
  // If anything still held the library here, the failure expected below would not come from its
  // absence.
  ASSERT_FALSE(PluginLoaded());
  // The same database goes through the failed opening and then the good one, so the failure must
  // leave nothing that hinders a later Create.
  CQuvObjectDatabase db;
  {
    // A program folder without the plug-in.
    pwtest::TempDir empty{"quvstore"};
    const std::string program = plat::programFile();
    // Libraries are looked for in the folder of the program file, so an empty folder is enough to
    // hide the plug-in.
    plat::setProgramFile((empty.path() / "quvstore_tests").string());
    CQuvError error = db.Create(DatabaseParameters(), nullptr);
    // Put back before the checks, so the process has its own program file again whatever they
    // find.
    plat::setProgramFile(program);
    const std::string expected =
        "Failed to create thread table. The error was: Failed to initialize class. The error was: Failed to load "
        "module \"QUVTESTPLUGIN.DLL\".";
    EXPECT_EQ(Head(error, expected), expected);
  }
  PluginFolder plugin;
  ASSERT_FALSE(db.Create(DatabaseParameters(), nullptr).IsError());
  CQuvProperty widgets = ClassRecord("CTestWidget"), key;
  ASSERT_FALSE(db.InsertClass(widgets).IsError());
  ASSERT_FALSE(db.InsertObject(Widget("gear"), key, false, false).IsError());
  CString text;
  db.GetObjectShortUserDescription(key, text);
  EXPECT_EQ(text, "Widget 'gear'");
}

TEST(QuvObjectDatabase, LanguageMappingHasNoEffect) {
  QuvDeclarePropertyNameLanguageMapping("Name", 9, 1, "X.DLL");
  // Both are made after the declaration above, so a mapping that it had put into new items or maps
  // would show in them.
  CQuvPropertyNameLanguageMapItem item;
  CQuvPropertyNameLanguageMap map;
  EXPECT_TRUE(item.m_name.empty());
  EXPECT_TRUE(map.m_translation.empty());
}

}  // namespace
