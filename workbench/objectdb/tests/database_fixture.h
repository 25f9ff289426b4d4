// What the tests of the objects, classes, database, references and tools share: the test
// plug-in placed beside the program, the database's parameters, class records, a listener that
// writes down what it hears, and short forms of keys.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "QuvKeyMap.h"
#include "plat/program.h"
#include "pwtest/support.h"
#include "quvstore/QuvObjectDatabase.h"
#include "quvtest/listeners.h"

// The database's tables, which its operations do not show.
struct QuvObjectDatabaseTestAccess {
  static unsigned ClassTableBuckets(CQuvObjectDatabase& db) {
    return db.m_classTable ? db.m_classTable->GetBucketCount() : 0;
  }
  // 0 when the class has no table.
  static unsigned TableBuckets(CQuvObjectDatabase& db, const CQuvProperty& key) {
    CQuvObjectTable* table = nullptr;
    return db.GetTable(key, table).IsError() ? 0 : table->GetBucketCount();
  }
  // Removes an object and leaves the links to it in place.
  static CQuvError RemoveWithoutUnlinking(CQuvObjectDatabase& db, const CQuvProperty& key) {
    return db.DeleteObjectWithoutCheckingRelationships(key);
  }
  static CQuvObject* StoredObject(CQuvObjectDatabase& db, const CQuvProperty& key) {
    CQuvObject* object = nullptr;
    return db.GetObjectA(key, object).IsError() ? nullptr : object;
  }
  // What the destructor does, with the database left to be opened again.
  static CQuvError Close(CQuvObjectDatabase& db) { return db.Close(); }
  static bool IsClassTable(CQuvObjectDatabase& db, const CQuvProperty& key) {
    CQuvObjectTable* table = nullptr;
    return !db.GetTable(key, table).IsError() && table == db.m_classTable;
  }
};

inline constexpr const char* kPluginModule = "QUVTESTPLUGIN.DLL";

// Whether the process has the test plug-in loaded.
inline bool PluginLoaded() {
  void* handle = ::dlopen(QUV_TEST_PLUGIN, RTLD_NOW | RTLD_NOLOAD);
  if (handle) ::dlclose(handle);
  return handle != nullptr;
}

// The test plug-in in a temporary folder that stands for the program's folder, where class
// records look for their libraries.
class PluginFolder {
 public:
  PluginFolder() : m_previous(plat::programFile()) {
    std::filesystem::create_symlink(QUV_TEST_PLUGIN, m_dir / "libQuvTestPlugin.so");
    plat::setProgramFile((m_dir / "quvstore_tests").string());
  }
  ~PluginFolder() { plat::setProgramFile(m_previous); }
  const std::filesystem::path& path() const { return m_dir.path(); }

 private:
  pwtest::TempDir m_dir{"quvstore"};
  std::string m_previous;
};

// The parameters of Create, with the sheets of the built-in classes from the test plug-in.
inline CQuvProperty DatabaseParameters(std::initializer_list<CQuvProperty> more = {}) {
  CQuvProperty parameters =
      List({CQuvProperty(g_cThreadPropertySheetImplementationModule, CString(kPluginModule)),
            CQuvProperty(g_cThreadPropertySheetClassName, CString("CTestSheet")),
            CQuvProperty(g_cRelationshipPropertySheetImplementationModule, CString(kPluginModule)),
            CQuvProperty(g_cRelationshipPropertySheetClassName, CString("CTestSheet"))});
  for (const CQuvProperty& p : more) parameters.AddProperty(p);
  return parameters;
}

struct KeyAttribute {
  const char* name;
  bool caseSensitive = false;
};

// The class record of a class of the test plug-in.
inline CQuvProperty ClassRecord(const CString& className, std::initializer_list<KeyAttribute> keys = {{"Name"}},
                                std::initializer_list<CQuvProperty> more = {}) {
  CQuvProperty attributes(g_cKeyAttributes);
  attributes.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  for (const KeyAttribute& key : keys) {
    CQuvProperty entry = List({CQuvProperty(g_cAttributeName, CString(key.name))});
    if (key.caseSensitive) entry.AddProperty(CQuvProperty(g_cIsCaseSensitive, 1));
    attributes.AddProperty(entry);
  }
  CQuvProperty record =
      List({CQuvProperty(g_cClassName, className), CQuvProperty(g_cPropertySheetClassName, CString("CTestSheet")),
            CQuvProperty(g_cObjectImplementationModuleName, CString(kPluginModule)), attributes});
  for (const CQuvProperty& p : more) record.AddProperty(p);
  return record;
}

inline CQuvProperty Relationship(const CString& name, const CString& parentSide, const CString& childSide) {
  return List({CQuvProperty(g_cClassName, g_cCQuvRelationship), CQuvProperty(g_cRelationshipName, name),
               CQuvProperty(g_cParentObjectAttributeName, parentSide),
               CQuvProperty(g_cChildObjectAttributeName, childSide)});
}

// The key of a relationship record.
inline CQuvProperty RelationshipKey(const CString& lowerCaseName) {
  return List({CQuvProperty(g_cClassName, g_cCQuvRelationship), CQuvProperty(g_cRelationshipName, lowerCaseName)});
}

// A widget of the test plug-in, and its key.
inline CQuvProperty Widget(const CString& name, std::initializer_list<CQuvProperty> more = {}) {
  CQuvProperty widget = List({CQuvProperty(g_cClassName, CString("CTestWidget")), CQuvProperty("Name", name)});
  for (const CQuvProperty& p : more) widget.AddProperty(p);
  return widget;
}
inline CQuvProperty WidgetKey(const CString& lowerCaseName) { return Widget(lowerCaseName); }
// A widget key as the database writes it in its texts.
inline std::string W(const char* name) { return std::string("[Class=CTestWidget Name=") + name + "]"; }

// An open database with the widget class and the relationships Contains and References.
class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CQuvError error = db.Create(DatabaseParameters(), &listener);
    ASSERT_FALSE(error.IsError()) << static_cast<const char*>(error);
    CQuvProperty widgets = ClassRecord("CTestWidget");
    ASSERT_FALSE((error = db.InsertClass(widgets)).IsError()) << static_cast<const char*>(error);
    ASSERT_FALSE((error = db.InsertRelationship(Relationship("Contains", "Contains", "Contained By"))).IsError());
    ASSERT_FALSE((error = db.InsertRelationship(Relationship("References", "References", "Referenced By"))).IsError());
    listener.Take();
  }

  void Insert(const CQuvProperty& properties) {
    CQuvProperty key;
    CQuvError error = db.InsertObject(properties, key, false, false);
    ASSERT_FALSE(error.IsError()) << static_cast<const char*>(error);
  }
  void Relate(const CString& parent, const CString& child, const CString& relationship = "contains") {
    CQuvError error = db.RelateObjects(WidgetKey(parent), RelationshipKey(relationship), WidgetKey(child));
    ASSERT_FALSE(error.IsError()) << static_cast<const char*>(error);
  }
  CQuvProperty Properties(const CString& name) {
    CQuvProperty properties;
    db.GetObjectProperties(WidgetKey(name), properties);
    return properties;
  }
  // The keys listed in one of a widget's link lists.
  std::vector<std::string> Links(const CString& name, const CString& list) {
    CQuvProperty links;
    Properties(name).GetProperty(list, links);
    return Briefs(links);
  }

  PluginFolder plugin;
  RecordingListener listener;
  CQuvObjectDatabase db;
};

// The start of an error's message, as long as the expected start.
inline std::string Head(const CQuvError& error, const std::string& expected) {
  return Message(error).substr(0, expected.size());
}
