// The schema the CE object database registers: its relationship and class records.
#include <gtest/gtest.h>

#include "zarv_database_fixture.h"
#include "zarv_test_support.h"
#include "zarvobjects/ZarvObjectDatabase.h"
#include "zarvobjects/ZarvVocabulary.h"

// Forwards to the two database methods that build the schema, so that the tests can read the
// records directly. It stands outside the unnamed namespace, where a friend declaration in another
// file can name it.
struct ZarvObjectDatabaseTestAccess {
  static CQuvError Relationships(CZarvObjectDatabase& db, CQuvProperty& out) { return db.GetRelationships(out); }
  static CQuvError Classes(CZarvObjectDatabase& db, CQuvProperty& out) { return db.GetClassProperties(out); }
};

namespace {

// One class record on one line: class, user name, table size, file extension and type, then the
// key attributes; a field the record does not hold is left empty.
std::string Row(const CQuvProperty& record) {
  // Each key attribute brings its own leading blank, so a record without keys ends at the last
  // bar. Absent extension and type leave two blanks between their bars, as in the row for
  // CZarvGallery.
  std::string row = record.GetString("Class") + " | " + record.GetString("User Presentable Name") + " | " +
                    std::to_string(record.GetUint32("Table Size")) + " | " + record.GetString("File Extension") +
                    " | " + record.GetString("File Type") + " |";
  // The pointer is null when the record has no such list, which keeps a missing list from being
  // read as one with entries.
  if (const CQuvProperty* keys = record.GetPropertyPointer("Key Attributes"))
    for (unsigned i = 0; i < keys->GetCount(); ++i) row += " " + keys->GetProperty(i).GetString("Attribute Name");
  return row;
}

// Rows are matched by position, so a new class needs its row at the same place as in the
// database's own table. The order of the key attributes within a row counts too.
const char* const kExpectedClasses[] = {
    "CZarvWorkspace | Workspace | 2 | .zvw | Workspace File |",
    "CZarvGallery | Gallery | 2 |  |  |",
    "CZarvEtkGallery | ETK | 2 |  |  | Path",
    "CZarvLocalGallery | Local Gallery | 2 |  |  | Path",
    "CZarvRemoteGallery | Remote Gallery | 2 |  |  | URL",
    "CZarvCePlatforms | CE Platforms | 2 |  |  | Path",
    "CZarvCeModules | CE Modules | 2 |  |  | Project Name",
    "CZarvCeComponents | CE Components | 2 |  |  | Project Name",
    "CZarvEnvironmentVars | CE Environment Variables | 2 |  |  | Project Name",
    "CZarvProject | Project | 10 | .zvp | Project File | Project Name",
    "CZarvCesysgenbatFile | CESYSGEN.BAT File | 10 | .BAT | CESYSGEN.BAT File | Project Name",
    "CZarvProjectbatFile | PROJ.BAT File | 10 | .BAT | PROJ.BAT File | Project Name",
    "CZarvPlatform | CE Platform | 5 |  |  | Name",
    "CZarvCeModule | CE Module | 20 |  |  | Name",
    "CZarvCeComponent | CE Component | 100 |  |  | Name",
    "CZarvEnvironmentVar | Environment Variable | 200 |  |  | Name Project Name",
    "CZarvBibFile | .BIB File | 2 | .BIB | Binary Image Builder File | Path",
    "CZarvBibFileFile | .BIB File Entry | 500 |  |  | Source Path Source File",
    "CZarvDatFile | .DAT File | 10 | .DAT | File System Initialization File | Path",
    "CZarvDbFile | .DB File | 10 | .DB | Database Initialization File | Path",
    "CZarvRegFile | .REG File | 10 | .REG | Registry Initialization File | Path",
    "CZarvRegFileKey | .REG File Key | 200 |  |  | Path Source File",
    "CZarvRegFileValue | .REG File Value | 1000 |  |  | Path Value Name Source File",
    "CZarvStrFile | .STR File | 10 | .STR | String File | Path",
    "CZarvFunction | CE Function | 1000 |  |  | Name",
    "CZarvDependency | Dependency | 200 |  |  | Reference Key Dependency Type",
    "CZarvComplexDependency | Complex dependency | 50 |  |  | Left Right",
    "CZarvCeApplicationComponent | Application Component | 100 |  |  | Path",
    "CZarvDirectory | Directory | 100 |  |  | Path",
};

// Each test gets a database of its own on which Create has not been called. The records can be
// read in that state; only the registration test calls Create.
class SchemaTest : public ::testing::Test {
 protected:
  CZarvObjectDatabase db;
};

TEST_F(SchemaTest, ClassRecordsFollowTheTableInOrder) {
  // A property that held something else is replaced, not added to.
  CQuvProperty classes("leftover", CString("text"));
  ASSERT_FALSE(ZarvObjectDatabaseTestAccess::Classes(db, classes).IsError());
  EXPECT_EQ(classes.GetType(), QUV_PROPERTY_TYPE_PROPERTY_LIST);
  EXPECT_TRUE(classes.GetName().empty());
  // Stops the test when the counts differ, so that the loop cannot index past the end of the
  // expected rows.
  ASSERT_EQ(classes.GetCount(), std::size(kExpectedClasses));
  for (unsigned i = 0; i < classes.GetCount(); ++i) EXPECT_EQ(Row(classes.GetProperty(i)), kExpectedClasses[i]);
}

TEST_F(SchemaTest, EveryRecordHasTheSameShape) {
  CQuvProperty classes;
  ASSERT_FALSE(ZarvObjectDatabaseTestAccess::Classes(db, classes).IsError());
  for (unsigned i = 0; i < classes.GetCount(); ++i) {
    const CQuvProperty record = classes.GetProperty(i);
    const CString className = record.GetString("Class");
    SCOPED_TRACE(className);
    EXPECT_TRUE(record.GetName().empty());
    // The sheet's class name is derived from the object's: CZarvBibFile goes with
    // CZarvBibFilePropertySheet. A class that breaks this pattern fails here.
    EXPECT_EQ(record.GetString("Property Sheet Class"), className + "PropertySheet");
    EXPECT_EQ(record.GetString("Object Implementation Module Name"), "ZARVOBJECTS.DLL");
    ASSERT_NE(record.GetPropertyPointer("Table Size"), nullptr);
    // The integer type is checked apart from the value because the getters do not convert between
    // the signed and unsigned types.
    EXPECT_EQ(record.GetPropertyPointer("Table Size")->GetType(), QUV_PROPERTY_TYPE_UINT32);
    EXPECT_EQ(record.GetInt32("Table Size"), 0) << "a reader of the other integer type gets 0";
    // These fields must be missing altogether; an empty value under one of the names would fail as
    // well.
    for (const char* absent : {"Property Sheet Implementation Module Name", "Relationships", "Child Classes",
                               "Relationship Class", "Normal 16 x16 Bitmap Index"})
      EXPECT_FALSE(record.ContainsProperty(absent)) << absent;
    // Extension and file type come as a pair: a record has both or neither.
    EXPECT_EQ(record.ContainsProperty("File Extension"), record.ContainsProperty("File Type"));
    EXPECT_EQ(record.ContainsProperty("Description"), className == "CZarvWorkspace");

    const CQuvProperty* keys = record.GetPropertyPointer("Key Attributes");
    if (className == "CZarvWorkspace" || className == "CZarvGallery") {
      EXPECT_EQ(keys, nullptr) << "no Key Attributes child at all, not an empty one";
      // The remaining checks look into the key list, which these two classes do not have.
      continue;
    }
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->GetType(), QUV_PROPERTY_TYPE_PROPERTY_LIST);
    for (unsigned k = 0; k < keys->GetCount(); ++k) {
      const CQuvProperty entry = keys->GetProperty(k);
      EXPECT_TRUE(entry.GetName().empty());
      // An entry holds the attribute's name and its case flag and nothing more.
      EXPECT_EQ(entry.GetCount(), 2u);
      const CQuvProperty* caseSensitive = entry.GetPropertyPointer("Is Case Sensitive");
      ASSERT_NE(caseSensitive, nullptr);
      // The flag is a signed integer, unlike the table size above, so it has to be read with
      // GetInt32. Its value 0 means that objects whose keys differ only in case are the same
      // object.
      EXPECT_EQ(caseSensitive->GetType(), QUV_PROPERTY_TYPE_INT32);
      EXPECT_EQ(caseSensitive->GetInt32(), 0);
      EXPECT_EQ(entry.GetUint32("Is Case Sensitive"), 0u);
    }
  }
  EXPECT_EQ(classes.GetProperty(0u).GetString("Description"),
            "Workspaces are used to allow you to open the same set of projects easily.");
}

TEST_F(SchemaTest, EveryDatabaseRegistersTheRecordsWithTheirClassKey) {
  ASSERT_FALSE(db.Create(ApplicationParameters(), nullptr).IsError());
  CQuvProperty classes;
  ASSERT_FALSE(ZarvObjectDatabaseTestAccess::Classes(db, classes).IsError());
  ASSERT_EQ(classes.GetCount(), std::size(kExpectedClasses));
  // Looks a class up by name alone, as a user of the database would. It uses EXPECT because the
  // ASSERT macros return without a value and cannot be used in a function that returns one.
  auto registered = [](CQuvObjectDatabase& database, const CString& className) {
    CQuvProperty properties;
    EXPECT_FALSE(database.GetObjectClassProperties(List({Text(g_cClassName, className)}), properties).IsError());
    return properties;
  };
  // A second database is created after the first to show that registration leaves nothing behind.
  // If the added class key found its way into shared records, this one would register it twice and
  // no longer match.
  CZarvObjectDatabase later;
  ASSERT_FALSE(later.Create(ApplicationParameters(), nullptr).IsError());
  for (unsigned i = 0; i < classes.GetCount(); ++i) {
    // Registering leaves the records handed out as they were made.
    const CQuvProperty record = classes.GetProperty(i);
    // Row lists the key attributes, so a class key added to the record itself would show up at the
    // end of the line.
    EXPECT_EQ(Row(record), kExpectedClasses[i]);
    const CString className = record.GetString("Class");
    SCOPED_TRACE(className);
    const CQuvProperty mine = registered(db, className);
    const CQuvProperty* keys = mine.GetPropertyPointer("Key Attributes");
    ASSERT_NE(keys, nullptr);
    // Null for CZarvWorkspace and CZarvGallery, which therefore count as having no keys of their
    // own and are registered with the class key alone.
    const CQuvProperty* made = record.GetPropertyPointer("Key Attributes");
    const unsigned own = made ? made->GetCount() : 0;
    // Registration appends exactly one entry. CZarvRegFileValue has three keys of its own, so it
    // is registered with four, and the class key is at index 3.
    ASSERT_EQ(keys->GetCount(), own + 1);
    // The class key comes last and, unlike the attributes from the records, is compared with
    // regard to case.
    EXPECT_EQ(Brief(keys->GetProperty(own)), "[Attribute Name=Class Is Case Sensitive=1]");
    EXPECT_TRUE(registered(later, className).IsIdentical(mine));
  }
}

TEST_F(SchemaTest, RelationshipRecords) {
  // Starts from a list with an entry in it: the call has to replace the contents, or the stale
  // text would appear among the records.
  CQuvProperty relationships = List({Text("stale", "x")});
  ASSERT_FALSE(ZarvObjectDatabaseTestAccess::Relationships(db, relationships).IsError());
  // The whole list is compared, so the order of the three relationships is fixed along with their
  // contents. Each record names the attribute on the parent's side and its counterpart on the
  // child's, such as Contains and Contained By.
  EXPECT_EQ(Briefs(relationships),
            (std::vector<std::string>{
                "[Child Object Attribute Name=Contained By Class=CQuvRelationship Parent Object Attribute "
                "Name=Contains Relationship Name=Contains]",
                "[Child Object Attribute Name=Referenced By Class=CQuvRelationship Parent Object Attribute "
                "Name=References Relationship Name=References]",
                "[Child Object Attribute Name=Dependency Parents Class=CQuvRelationship Parent Object Attribute "
                "Name=Dependencies Relationship Name=Dependencies]",
            }));
}

}  // namespace
