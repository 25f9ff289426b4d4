// Change propagation: a change of an entry marks the objects that contain it modified, and the
// module and component lists of a project pass their "Modified" on to its CESYSGEN.BAT object.
#include <cstddef>
#include <typeinfo>
#include <utility>

#include "ZarvNesting.h"
#include "ZarvObjectsInternal.h"
#include "plat/text.h"
#include "quvstore/QuvObjectReference.h"
#include "zarvobjects/ZarvObjects.h"
#include "zarvobjects/ZarvVocabulary.h"

namespace {

template <std::size_t N>
bool IsOneOf(const CQuvObject& object, const std::type_info* const (&types)[N]) {
  const std::type_info* type = &typeid(object);
  for (const std::type_info* each : types)
    if (each == type) return true;
  return false;
}

// Whether the object is of a class of this library that merges a change as CQuvObject does: told
// by the class's own type record, so that a class told otherwise (a derived one, say) is simply
// marked the long way.
bool MergesPlainly(const CQuvObject& object) {
  // The containers of entries first: conditions, then the files.
  static const std::type_info* const plain[] = {
      &typeid(CZarvCeModule),     &typeid(CZarvCeComponent),     &typeid(CZarvBibFile),
      &typeid(CZarvRegFile),      &typeid(CZarvEnvironmentVars), &typeid(CZarvPlatform),
      &typeid(CZarvCommon),       &typeid(CZarvDependency),      &typeid(CZarvComplexDependency),
      &typeid(CZarvFunction),     &typeid(CZarvCePlatforms),     &typeid(CZarvCeApplicationComponent),
      &typeid(CZarvDatFile),      &typeid(CZarvDbFile),          &typeid(CZarvCesysgenbatFile),
      &typeid(CZarvDirectory),    &typeid(CZarvEtkGallery),      &typeid(CZarvGallery),
      &typeid(CZarvStrFile),      &typeid(CZarvProject),         &typeid(CZarvProjectbatFile),
      &typeid(CZarvProjectItems), &typeid(CZarvRemoteGallery),   &typeid(CZarvLocalGallery),
      &typeid(CZarvWorkspace)};
  return IsOneOf(object, plain);
}

// The same for the classes that merge a change as CZarvContainedEntry does.
CZarvContainedEntry* AsContainedEntry(CQuvObject& object) {
  static const std::type_info* const entries[] = {&typeid(CZarvRegFileKey), &typeid(CZarvBibFileFile),
                                                  &typeid(CZarvRegFileValue), &typeid(CZarvEnvironmentVar)};
  return IsOneOf(object, entries) ? static_cast<CZarvContainedEntry*>(&object) : nullptr;
}

}  // namespace

CQuvError CZarvContainedEntry::SetProperties(CQuvProperty& properties) { return Change(properties, false, false); }
CQuvError CZarvContainedEntry::MergeProperties(CQuvProperty& properties) { return Change(properties, true, false); }
CQuvError CZarvContainedEntry::SetTakenProperties(CQuvProperty& properties) { return Change(properties, false, true); }
CQuvError CZarvContainedEntry::MergeTakenProperties(CQuvProperty& properties) { return Change(properties, true, true); }

// A link goes in as a taken merge does, and marks the containers as a change does.
CQuvError CZarvContainedEntry::MergeTakenLink(const CString& attribute, std::unique_ptr<CQuvProperty> key,
                                              bool markModified) {
  if (CQuvError error = CQuvObject::MergeTakenLink(attribute, std::move(key), markModified); error.IsError())
    return error;
  return MarkContainers();
}

CQuvError CZarvContainedEntry::Change(CQuvProperty& properties, bool merge, bool taken) {
  CQuvError error = CheckObjectLock();
  if (error.IsError()) return error;
  if ((error = StoreProperties(properties, merge, taken)).IsError()) return error;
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
  // The stored object is the one these properties find (this one, told without a search when it
  // is stored under their key) and its containers are read in place: neither the properties, nor
  // a key made of them, nor the list of containers is copied.
  CQuvObjectDatabase* database = QuvGetObjectDatabase();
  CQuvProperty key;
  if (!database) return QuvCleanObjectKey(m_properties, key);  // the answer of no database
  //
  // Each container is marked as the database's SetObjectModifiedFlag marks it, on the object just
  // found. One marked already is mostly left as it is, since an import relates an entry to the same
  // few containers again and again: merging the mark into a plain object that holds it changes
  // nothing, and a contained entry that holds it only passes the marking on.
  static const CQuvProperty mark(CString(), CQuvProperty(g_cModified, 1));
  // Told first, as the walk below would answer it with an error made for nothing: every object
  // an import stores marks its containers as it takes its properties, before it has any.
  if (database->IsBeingInserted(*this)) return CQuvError();
  CQuvError error = database->ForEachRelatedObject(
      *this, g_cContainsRelationshipKey, g_cChildObjectAttributeName,
      [](const CQuvProperty&, CQuvObject* container) {
        if (!container) return;  // a key that finds nothing: marking it fails
        // Merging {"Modified" = 1} would leave properties that hold it as they are.
        if (container->IsMarkedModified()) {
          if (MergesPlainly(*container)) return;
          if (CZarvContainedEntry* entry = AsContainedEntry(*container)) {
            if (!entry->CheckObjectLock().IsError()) (void)entry->MarkContainers();
            return;
          }
        }
        CQuvProperty flag = mark;
        (void)container->MergeTakenProperties(flag);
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

CQuvError CZarvProjectList::SetProperties(CQuvProperty& properties) { return Change(properties, false, false); }
CQuvError CZarvProjectList::MergeProperties(CQuvProperty& properties) { return Change(properties, true, false); }
CQuvError CZarvProjectList::SetTakenProperties(CQuvProperty& properties) { return Change(properties, false, true); }
CQuvError CZarvProjectList::MergeTakenProperties(CQuvProperty& properties) { return Change(properties, true, true); }

// As Change takes the link: the mark goes to the CESYSGEN.BAT object rather than into the list.
CQuvError CZarvProjectList::MergeTakenLink(const CString& attribute, std::unique_ptr<CQuvProperty> key,
                                           bool markModified) {
  // A side named like the mark would lose its links with the mark: that odd link takes the long way.
  if (plat::equalsIgnoreCase(attribute, g_cModified))
    return MergeTakenLinkAsProperties(attribute, std::move(key), markModified);
  if (CQuvError error = CQuvObject::MergeTakenLink(attribute, std::move(key), false); error.IsError()) return error;
  return markModified ? MarkCesysgenbatFile() : CQuvError();
}

CQuvError CZarvProjectList::Change(CQuvProperty& properties, bool merge, bool taken) {
  CQuvError error = CheckObjectLock();
  if (error.IsError()) return error;
  const bool modified = TakeModified(properties);
  if ((error = StoreProperties(properties, merge, taken)).IsError()) return error;
  return modified ? MarkCesysgenbatFile() : CQuvError();
}

CQuvError CZarvProjectList::MarkCesysgenbatFile() {
  const CQuvProperty* project = m_properties.GetPropertyPointer(g_cProjectName);
  if (!project || project->GetType() != QUV_PROPERTY_TYPE_STRING) return CQuvError(QUV_FAILURE);
  // The project may have no CESYSGEN.BAT object yet (the kit's never has one), or there may be no
  // database; the list's own change stands all the same. The object is looked for first: marking a
  // missing one would build the message of a failure that nobody reads, once for every module or
  // component the list gains.
  CQuvObjectDatabase* database = QuvGetObjectDatabase();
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
