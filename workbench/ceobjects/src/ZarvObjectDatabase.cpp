// Opening the CE object database: the schema and the objects every workspace starts with.
#include "zarvobjects/ZarvObjectDatabase.h"

#include "ZarvObjectsInternal.h"
#include "quvstore/QuvObjectReference.h"
#include "zarvobjects/ZarvVocabulary.h"

namespace {

// A failure that still reads success is answered as the generic failure.
CQuvError AsFailure(CQuvError error) {
  if (!error.IsError()) error = QUV_FAILURE;
  return error;
}

// Wraps the children, in the order given, in one property list, the form in which an object's
// properties are handed to Create.
CQuvProperty Properties(std::initializer_list<CQuvProperty> children) {
  CQuvProperty list;
  list.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  for (const CQuvProperty& child : children) list.AddProperty(child);
  return list;
}

// Inserts an object, merging into one of the same key, and relates it under the parent (when
// there is one) over Contains.
CQuvError InsertInitialObject(const CQuvProperty& properties, CQuvObjectReference* parent,
                              CQuvObjectReference& object) {
  CQuvError error = object.Create(properties, true, false);
  if (error.IsError()) return error;
  // The relation comes second because it needs the key of the object just created. The reference
  // stays bound to that object, so a later call can pass it as a parent.
  if (parent) error = parent->AddChild(object.GetObjectKey(), g_cContainsRelationshipKey);
  return error;
}

}  // namespace

// The order is fixed: the base database first, then the relationships and classes, then the
// objects that use them. The first failure ends the opening at once and is passed through
// AsFailure.
CQuvError CZarvObjectDatabase::Create(const CQuvProperty& parameters, CQuvObjectDatabaseListener* listener) {
  CQuvError error = CQuvObjectDatabase::Create(parameters, listener);
  if (error.IsError()) return AsFailure(error);

  const CQuvProperty& relationships = ZarvSchemaRelationships();
  for (unsigned i = 0; i < relationships.GetCount(); ++i)
    if ((error = InsertRelationship(*relationships.GetChildForReading(i))).IsError()) return AsFailure(error);
  const CQuvProperty& classes = ZarvSchemaClassRecords();
  for (unsigned i = 0; i < classes.GetCount(); ++i)
    if ((error = InsertClass(*classes.GetChildForReading(i))).IsError()) return AsFailure(error);

  const CString empty;
  const CString etk = "ETK";
  // Declared ahead of the steps, which hold pointers and references to them; each is filled only
  // when its step runs.
  CQuvObjectReference workspace, gallery, etkGallery, platforms, modules, components, variables;
  struct Step {
    CQuvProperty properties;
    CQuvObjectReference* parent;
    CQuvObjectReference& object;
  };
  // A parent must stand before its children. The gallery comes before the ETK gallery, which in
  // turn comes before the platforms, modules, components and variables beneath it; the workspace
  // and the gallery have no parent.
  const Step steps[] = {
      {Properties({CQuvProperty(g_cClassName, g_cCZarvWorkspace), CQuvProperty(g_cPath, empty),
                   CQuvProperty(g_cRepresentsFile, 1)}),
       nullptr, workspace},
      {Properties({CQuvProperty(g_cClassName, g_cCZarvGallery)}), nullptr, gallery},
      {Properties({CQuvProperty(g_cClassName, g_cCZarvEtkGallery), CQuvProperty(g_cPath, empty)}), &gallery,
       etkGallery},
      {Properties({CQuvProperty(g_cClassName, g_cCZarvCePlatforms), CQuvProperty(g_cPath, empty)}), &etkGallery,
       platforms},
      {Properties({CQuvProperty(g_cClassName, g_cCZarvCeModules), CQuvProperty(g_cProjectName, etk)}), &etkGallery,
       modules},
      {Properties({CQuvProperty(g_cClassName, g_cCZarvCeComponents), CQuvProperty(g_cProjectName, etk)}), &etkGallery,
       components},
      {Properties({CQuvProperty(g_cClassName, g_cCZarvEnvironmentVars), CQuvProperty(g_cProjectName, etk)}),
       &etkGallery, variables},
  };
  // Running the steps in array order means that a parent's key exists by the time a child is
  // related to it.
  for (const Step& step : steps)
    if ((error = InsertInitialObject(step.properties, step.parent, step.object)).IsError()) return AsFailure(error);
  return CQuvError();
}
