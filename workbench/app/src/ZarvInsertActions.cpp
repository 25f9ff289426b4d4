// Inserting a new object under the selected one: which selected classes take which new class, the
// new object's defaults and its free name, its sheet, and the relation under the selection.
#include "zarv10/ZarvInsertActions.h"

#include <algorithm>

#include "quvstore/QuvClass.h"
#include "quvstore/QuvObjectReference.h"
#include "quvutil/QuvMessages.h"
#include "zarv10/ZarvActionStringIds.h"
#include "zarv10/ZarvActions.h"
#include "zarv10/ZarvActionsInternal.h"
#include "zarv10/ZarvAppStrings.h"
#include "zarvobjects/ZarvVocabulary.h"

using namespace zarv::app;
using namespace zarvactions;

namespace {

// Inserts a new object below a selected one, driven by a table that pairs each new class with the
// selected classes that take it. InsertObject passes the items of a selection to
// InsertObjectForItem, which checks the classes, then builds the properties from copied values,
// defaults and a name. A query stops after the class check and changes nothing. Otherwise the
// object is created under the first free name, shown in its sheet, and related to the selected
// object last. It exists in the store before the sheet opens, so a sheet that ends in an error has
// to delete it again.
struct InsertRow {
  const CZarvName* inserted;
  std::vector<const CZarvName*> accepted;
  // New property, selected object's property it copies (both Strings).
  std::vector<std::pair<CString, CString>> taken;
  // Literal attribute and value pairs, added after the taken ones; no row names an attribute in
  // both lists.
  std::vector<std::pair<CString, CString>> defaults;
  // The base of the free name; the naming property is set by Name.
  CString base;
  // String ids for a failed creation and a failed relation. They are 0 in the rows with an empty
  // base, which return before either is used.
  UINT createText, relateText;
};

const std::vector<InsertRow>& InsertTable() {
  // Built on the first call and kept. The rows hold addresses of the vocabulary names, so a name
  // is read only when a lookup compares it.
  static const std::vector<InsertRow> table = {
      {&g_cCZarvEnvironmentVar,
       {&g_cCZarvProjectbatFile},
       {{"Project Name", "Project Name"}},
       {{"Value", "1"}},
       "MYENVVARIABLE",
       kFailedToCreateEnvironmentVariable,
       kFailedToAddEnvironmentVariable},
      {&g_cCZarvCeModule, {&g_cCZarvCesysgenbatFile, &g_cCZarvCeModules, &g_cCZarvProject}, {}, {}, "", 0, 0},
      {&g_cCZarvCeComponent, {&g_cCZarvCesysgenbatFile, &g_cCZarvCeComponents, &g_cCZarvProject}, {}, {}, "", 0, 0},
      {&g_cCZarvBibFileFile,
       {&g_cCZarvBibFile},
       {{"Source File", "Path"}},
       {{"Section", "MODULES"}, {"Memory Region", "NK"}, {"Target Attributes", ""}},
       "MyFile",
       kFailedToCreateBibFileEntry,
       kFailedToAddBibFileEntry},
      {&g_cCZarvRegFileKey,
       {&g_cCZarvRegFile},
       {{"Source File", "Path"}},
       {},
       "HKEY_LOCAL_MACHINE\\MySubkey\\MySubkey",
       kFailedToCreateRegFileKey,
       kFailedToAddRegFileKey},
      {&g_cCZarvRegFileValue,
       {&g_cCZarvRegFileKey},
       {{"Path", "Path"}, {"Source File", "Source File"}},
       {{"Value Type", ""}, {"Value Data", "\"My String Value Data\""}},
       "MyValueName",
       kFailedToCreateRegFileValue,
       kFailedToAddRegFileValue},
  };
  return table;
}

// Puts the name into the class's naming property (two for a .BIB entry).
void Name(const CString& className, const CString& name, CQuvProperty& properties) {
  // Removes the old value first, because Name runs again on the same list for each retry and must
  // replace the name that was refused.
  auto set = [&](const CString& attribute, const CString& value) {
    properties.RemoveProperty(attribute);
    properties.AddProperty(CQuvProperty(attribute, value));
  };
  // A table row with a base needs a branch here: without one, a retry would change only the
  // caller's local name and submit the same properties again.
  if (className == g_cCZarvEnvironmentVar.str()) set("Name", name);
  // Both properties follow the name, so MyFile1 gives the target MyFile1.ext and the same file
  // name below $(_FLATRELEASEDIR).
  if (className == g_cCZarvBibFileFile.str()) {
    set("Target", name + ".ext");
    set("Source Path", "$(_FLATRELEASEDIR)\\" + name + ".ext");
  }
  // For a key, Path is its own name, while the selected file's Path went into Source File. A value
  // copies the key's Path and is told apart by Value Name.
  if (className == g_cCZarvRegFileKey.str()) set("Path", name);
  if (className == g_cCZarvRegFileValue.str()) set("Value Name", name);
}

}  // namespace

CZarvInsertActions::CZarvInsertActions(CZarvWorkbenchApp& app) : m_app(app) {}

// In a query, QUV_ANSWER_YES means the class fits, QUV_SKIPPED that the table has no row for it,
// and a default CQuvError that the selected class does not take it. Outside a query a missing row
// is an internal error, but a selected class that does not fit is still no error.
CQuvError CZarvInsertActions::InsertObjectForItem(const CString& className, const CQuvProperty& item, bool queryOnly) {
  const CQuvProperty* selected = ObjectPropertiesOf(item);
  if (!selected) return InternalError();
  const CString selectedClass = ClassOf(*selected);
  if (selectedClass.empty()) return InvalidSelected();
  const auto& table = InsertTable();
  const auto row = std::find_if(table.begin(), table.end(), [&](const InsertRow& r) { return *r.inserted == className; });
  if (row == table.end()) return queryOnly ? CQuvError(QUV_SKIPPED) : InternalError();
  if (std::none_of(row->accepted.begin(), row->accepted.end(), [&](const CZarvName* c) { return *c == selectedClass; }))
    return {};
  // The answer rests on the classes alone; the properties to be copied are first looked at when
  // the insert is really done.
  if (queryOnly) return QUV_ANSWER_YES;

  // An empty base marks the component and module rows. They create nothing here: the dialog gets
  // the class and the project name, and the item counts as done however the dialog ends.
  if (row->base.empty()) {
    m_app.RunInsertCeObjectDialog(className, selected->GetString(g_cProjectName));
    return {};
  }
  CQuvProperty properties = List();
  properties.AddProperty(CQuvProperty(g_cClassName, className));
  for (const auto& [attribute, from] : row->taken) {
    // A property to be copied must be present and be a string; this is settled before Create, so a
    // failure leaves nothing behind.
    const CQuvProperty* value = selected->GetPropertyPointer(from);
    if (!value || value->GetType() != QUV_PROPERTY_TYPE_STRING) return InternalError();
    properties.AddProperty(CQuvProperty(attribute, value->GetString()));
  }
  for (const auto& [attribute, value] : row->defaults) properties.AddProperty(CQuvProperty(attribute, value));

  CQuvObjectReference created;
  CString name = row->base;
  CString previous;
  Name(className, name, properties);
  CQuvError error = created.Create(properties, false, false);
  // The bare base is tried first, then numbers from 1: MYENVVARIABLE, MYENVVARIABLE1,
  // MYENVVARIABLE2. Only QUV_ALREADY_EXISTS leads to another try; success or a different error
  // ends the loop.
  for (unsigned n = 1; error.GetErrorCode() == QUV_ALREADY_EXISTS; ++n) {
    previous = name;
    name = row->base + std::to_string(n);
    if (name == previous) return InternalError();
    Name(className, name, properties);
    error = created.Create(properties, false, false);
  }
  if (error.IsError()) return QuvChainError(error, ZarvActionString(row->createText));

  error = m_app.ShowObjectSheet(created, false);
  if (error.IsError()) {
    // Cancel, or a sheet that did not open at all: either way the new object goes again, so
    // nothing invisible and unsaved keeps its name.
    const CQuvError deleted = created.DeleteThisObjectOnly();
    // A failed delete is reported ahead of the sheet's own result, even after a cancel, since the
    // object is then still there.
    if (deleted.IsError()) return QuvChainError(deleted, ZarvActionString(kFailedToDeleteObject));
    if (error.GetErrorCode() == QUV_CANCELLED) return {};
    return QuvChainError(error, ZarvActionString(kFailedToShowPropertyPagesFor));
  }
  // Related only once the sheet has succeeded, so the delete above never has a relation to undo.
  error = created.AddParent(*selected, g_cContainsRelationshipKey);
  if (error.IsError()) return QuvChainError(error, ZarvActionString(row->relateText));
  return {};
}

CQuvError CZarvInsertActions::InsertObject(const CString& className, const CQuvProperty& selection, bool queryOnly) {
  return EveryItem(selection,
                   [&](const CQuvProperty& item) { return InsertObjectForItem(className, item, queryOnly); });
}
