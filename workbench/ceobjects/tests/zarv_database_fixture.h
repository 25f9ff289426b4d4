// A CE object database opened as the workbench application opens it, with a listener that writes
// down what it hears.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <utility>

#include "quvstore/QuvObjectReference.h"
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

class RecordingListener : public CQuvObjectDatabaseListener {
 public:
  void OnObjectInserted(const CQuvProperty& key) override { Add("inserted " + Brief(key)); }
  void OnObjectDeleted(const CQuvProperty& key) override { Add("deleted " + Brief(key)); }
  void OnObjectChanged(const CQuvProperty& key) override { Add("changed " + Brief(key)); }
  void OnObjectsRelated(const CQuvProperty& parent, const CQuvProperty& relationship,
                        const CQuvProperty& child) override {
    Add("related " + Brief(parent) + " " + relationship.GetString("Relationship Name") + " " + Brief(child));
  }
  void OnObjectsUnrelated(const CQuvProperty& parent, const CQuvProperty& relationship,
                          const CQuvProperty& child) override {
    Add("unrelated " + Brief(parent) + " " + relationship.GetString("Relationship Name") + " " + Brief(child));
  }
  std::vector<std::string> Take() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_events, {});
  }

 private:
  void Add(std::string event) {
    std::lock_guard lock(m_mutex);
    m_events.push_back(std::move(event));
  }
  std::mutex m_mutex;
  std::vector<std::string> m_events;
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

  RecordingListener listener;
  CZarvObjectDatabase db;
};
