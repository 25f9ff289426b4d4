// A CE object database opened as the workbench application opens it, with a listener that writes
// down what it hears.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "quvstore/QuvObjectReference.h"
#include "quvtest/listeners.h"
#include "zarv_test_support.h"
#include "zarvobjects/ZarvObjectDatabase.h"
#include "zarvobjects/ZarvVocabulary.h"

// The parameters the application passes to Create.
inline CQuvProperty ApplicationParameters() {
  return List({List({CQuvProperty(g_cTableSize, 40u)}, g_cClassTable),
               List({CQuvProperty(g_cTableSize, 20u)}, g_cThreadTable),
               Text(g_cThreadPropertySheetImplementationModule, "ZARVOBJECTS.DLL"),
               Text(g_cThreadPropertySheetClassName, "CZarvThreadPropertySheet"),
               Text(g_cRelationshipPropertySheetImplementationModule, "ZARVOBJECTS.DLL"),
               Text(g_cRelationshipPropertySheetClassName, "CZarvRelationshipPropertySheet")});
}

// Writes down what it hears, a link as "<parent> <relationship's name> <child>".
class ZarvRecordingListener : public RecordingListener {
 protected:
  std::string Link(const CQuvProperty& parent, const CQuvProperty& relationship, const CQuvProperty& child) override {
    return Brief(parent) + " " + relationship.GetString("Relationship Name") + " " + Brief(child);
  }
};

class ZarvDatabaseTest : public ::testing::Test {
 public:
  void SetUp() override {
    CQuvError error = db.Create(ApplicationParameters(), &listener);
    ASSERT_FALSE(error.IsError()) << Message(error);
    listener.Take();
  }

  // Inserts an object (no merging) and answers its clean key.
  CQuvProperty Insert(const CQuvProperty& properties) {
    CQuvObjectReference reference;
    CQuvError error = reference.Create(properties, false, false);
    EXPECT_FALSE(error.IsError()) << Message(error);
    return reference.GetObjectKey();
  }
  void Relate(const CQuvProperty& parent, const CQuvProperty& child) {
    CQuvError error = CQuvObjectReference(parent).AddChild(child, g_cContainsRelationshipKey);
    ASSERT_FALSE(error.IsError()) << Message(error);
  }
  CQuvProperty Stored(const CQuvProperty& key) {
    CQuvProperty properties;
    CQuvError error = db.GetObjectProperties(key, properties);
    EXPECT_FALSE(error.IsError()) << Message(error);
    return properties;
  }
  // The object's "Modified": "0", "1", or "none" when it has none.
  std::string Modified(const CQuvProperty& key) {
    const CQuvProperty properties = Stored(key);
    const CQuvProperty* modified = properties.GetPropertyPointer(g_cModified);
    return modified ? std::to_string(modified->GetInt32()) : "none";
  }
  void ClearModified(const CQuvProperty& key) { ASSERT_FALSE(db.SetObjectModifiedFlag(key, false).IsError()); }

  ZarvRecordingListener listener;
  CZarvObjectDatabase db;
};
