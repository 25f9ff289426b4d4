// An import fills the database it is handed: not the process database, which is the one made
// last. The kit's full load, with every step it runs inline, leaves the handed database as a load
// into the process database leaves that one, and the newer database gains nothing. An entry changed
// afterwards marks its container in the database that holds them both.
#include "loaders_test_support.h"
#include "zarvtools/ZarvLoaders.h"

namespace {

class HandedDatabaseTest : public SampleTreeTest {
 protected:
  // The kit's full load into database (null: the process database, as the tool finds it).
  CQuvError Import(CQuvObjectDatabase* database) {
    CZarvEtkImport etk;
    etk.SetMakefilePauses(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    etk.UseDatabase(database);
    return RunOnThread(etk, listener);
  }

  // The database as property text.
  std::string Dump(CQuvObjectDatabase& database, const char* name) {
    CQuvError error = database.Save(plat::fs::toWindows((tmp / name).string()), true);
    EXPECT_FALSE(error.IsError()) << Message(error);
    return pwtest::readFile(tmp / name);
  }
};

TEST_F(HandedDatabaseTest, TheKitsLoadFillsTheDatabaseItIsHanded) {
  ASSERT_EQ(QuvGetObjectDatabase(), &db);
  CQuvError error = Import(nullptr);
  ASSERT_FALSE(error.IsError()) << Message(error);
  const std::string loaded = Dump(db, "loaded.txt");

  OpenDatabase();
  CQuvObjectDatabase newer;
  error = newer.Create(List({CQuvProperty(g_cThreadPropertySheetImplementationModule, CString("ZARVOBJECTS.DLL")),
                             CQuvProperty(g_cThreadPropertySheetClassName, CString("CZarvThreadPropertySheet")),
                             CQuvProperty(g_cRelationshipPropertySheetImplementationModule, CString("ZARVOBJECTS.DLL")),
                             CQuvProperty(g_cRelationshipPropertySheetClassName, CString("CZarvRelationshipPropertySheet"))}),
                       nullptr);
  ASSERT_FALSE(error.IsError()) << Message(error);
  ASSERT_EQ(QuvGetObjectDatabase(), &newer);
  const std::string empty = Dump(newer, "empty.txt");
  error = Import(&db);
  ASSERT_FALSE(error.IsError()) << Message(error);
  EXPECT_TRUE(Dump(db, "handed.txt") == loaded) << "the handed database differs from one loaded as the process database";
  EXPECT_TRUE(Dump(newer, "newer.txt") == empty) << "the process database gained from a load handed another";

  // An entry changed afterwards marks its file in its own database.
  CQuvProperty entries;
  ASSERT_FALSE(db.SelectObjects(List({CQuvProperty(g_cClassName, g_cCZarvBibFileFile.str())}), entries, false).IsError());
  ASSERT_GT(entries.GetCount(), 0u);
  const CQuvProperty entry = entries.GetProperty(0u);
  CQuvProperty properties, file;
  ASSERT_FALSE(db.GetObjectProperties(entry, properties).IsError());
  const CQuvProperty* containers = properties.GetPropertyPointer(CString("Contained By"));
  ASSERT_NE(containers, nullptr);
  for (unsigned i = 0; i < containers->GetCount(); ++i)
    if (containers->GetProperty(i).GetString(g_cClassName) == g_cCZarvBibFile.str()) file = containers->GetProperty(i);
  ASSERT_FALSE(file.IsEmpty());
  ASSERT_FALSE(db.SetObjectModifiedFlag(file, false).IsError());
  properties.AddProperty(CQuvProperty("Note", CString("changed")));
  CQuvProperty newKey;
  CQuvError updated = db.UpdateObject(entry, properties, newKey, true);
  ASSERT_FALSE(updated.IsError()) << Message(updated);
  ASSERT_FALSE(db.GetObjectProperties(file, properties).IsError());
  EXPECT_EQ(properties.GetInt32(g_cModified), 1);
}

}  // namespace
