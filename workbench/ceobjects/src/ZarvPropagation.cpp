// Change propagation: a change of an entry marks the objects that contain it modified, and the
// module and component lists of a project pass their "Modified" on to its CESYSGEN.BAT object.
#include <utility>

#include "ZarvNesting.h"
#include "ZarvObjectsInternal.h"
#include "plat/text.h"
#include "quvstore/QuvObjectReference.h"
#include "zarvobjects/ZarvObjects.h"
#include "zarvobjects/ZarvVocabulary.h"

// Every change (a link, a mark passed on) goes in as it goes into any object, then marks the
// containers.
CQuvError CZarvContainedEntry::OnChange(Change& change) {
  if (CQuvError error = StoreChange(change); error.IsError()) return error;
  return MarkContainers();
}

// Marking a container runs the container's own merge, so the marking climbs: a .REG value marks
// its key, whose own marking then reaches the .REG file. Containment that loops back ends at the
// nesting bound with an error, which the marking above it ignores like any failure to mark.
CQuvError CZarvContainedEntry::MarkContainers() {
  thread_local int depth = 0;
  zarv::CNestingLevel level(depth, zarv::kMaxMarkingDepth);
  if (level.TooDeep())
    return CQuvError(QUV_FAILURE, (ZarvObjectsLoadString(zarv::strings::kNestedTooDeep) + ".").c_str());
  // The stored object is the one these properties find in the database that holds this one (this
  // one, told without a search when it is stored under their key) and its containers are read in
  // place: neither the properties, nor a key made of them, nor the list of containers is copied.
  CQuvObjectDatabase* database = Database();
  CQuvProperty key;
  if (!database) return QuvCleanObjectKey(m_properties, key);  // the answer of no database
  //
  // Each container is marked as the database's SetObjectModifiedFlag marks it, on the object just
  // found. One marked already is mostly left as it is, since an import relates an entry to the same
  // few containers again and again: merging the mark into a plain object that holds it changes
  // nothing, and a contained entry that holds it only passes the marking on. Each class's own
  // change hook tells which it is (MarkModified).
  //
  // Told first, as the walk below would answer it with an error made for nothing: every object
  // an import stores marks its containers as it takes its properties, before it has any.
  if (database->IsBeingInserted(*this)) return CQuvError();
  CQuvError error = database->ForEachRelatedObject(*this, g_cContainsRelationshipKey, g_cChildObjectAttributeName,
                                                   [](const CQuvProperty&, CQuvObject* container) {
                                                     // A key that finds nothing: marking it fails.
                                                     if (container) (void)container->MarkModified();
                                                   });
  // Not found: the database is inserting this object and has not stored it yet.
  if (error == QUV_NOT_FOUND) return CQuvError();
  if (error.IsError()) return error;
  return CQuvError();
}

namespace {

// Takes "Modified" out of the caller's properties; true when there was one.
bool TakeModified(CQuvProperty& properties) {
  if (properties.GetType() != QUV_PROPERTY_TYPE_PROPERTY_LIST || !properties.GetPropertyPointer(g_cModified))
    return false;
  properties.RemoveProperty(g_cModified);
  return true;
}

}  // namespace

// The mark goes to the CESYSGEN.BAT object rather than into the list; a link goes in as any does.
CQuvError CZarvProjectList::OnChange(Change& change) {
  bool modified = false;
  if (change.IsLink()) {
    // A side named like the mark would lose its links with the mark: that odd link takes the long
    // way, as the properties it stands for.
    if (plat::equalsIgnoreCase(change.LinkAttribute(), g_cModified)) LinkAsProperties(change);
  }
  if (change.IsLink()) {
    modified = change.LinkMarksModified();
    change.SetLinkMarksModified(false);
  } else {
    modified = TakeModified(change.Properties());
  }
  if (CQuvError error = StoreChange(change); error.IsError()) return error;
  return modified ? MarkCesysgenbatFile() : CQuvError();
}

CQuvError CZarvProjectList::MarkCesysgenbatFile() {
  const CQuvProperty* project = m_properties.GetPropertyPointer(g_cProjectName);
  if (!project || project->GetType() != QUV_PROPERTY_TYPE_STRING) return CQuvError(QUV_FAILURE);
  // The project may have no CESYSGEN.BAT object yet (the kit's never has one), or there may be no
  // database; the list's own change stands all the same. The object is looked for first: marking a
  // missing one would build the message of a failure that nobody reads, once for every module or
  // component the list gains.
  CQuvObjectDatabase* database = Database();
  if (!database) return CQuvError();
  const CQuvProperty* keyProject = std::as_const(m_cesysgenbatKey).GetPropertyPointer(g_cProjectName);
  if (!keyProject || keyProject->GetStringRef() != project->GetStringRef()) {
    m_cesysgenbatKey = CQuvProperty();
    m_cesysgenbatKey.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
    m_cesysgenbatKey.AddProperty(CQuvProperty(g_cClassName, g_cCZarvCesysgenbatFile));
    m_cesysgenbatKey.AddProperty(CQuvProperty(g_cProjectName, project->GetString()));
  }
  if (database->ObjectExists(m_cesysgenbatKey)) database->SetObjectModifiedFlag(m_cesysgenbatKey, true);
  return CQuvError();
}
