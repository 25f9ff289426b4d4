// Small pieces the workbench's action files share.
#include "zarv10/ZarvActionsInternal.h"

#include "quvstore/QuvClass.h"
#include "quvstore/QuvObjectDatabase.h"
#include "quvstore/QuvObjectReference.h"
#include "quvutil/QuvDialogs.h"
#include "zarv10/ZarvActions.h"
#include "zarv10/ZarvAppStringIds.h"
#include "zarv10/ZarvAppStrings.h"
#include "zarvobjects/ZarvVocabulary.h"

using namespace zarv::app;

namespace zarvactions {

// Gives the action files their shared helpers: errors and message boxes, small tests on property
// lists, and the keys and criteria used to ask the database. The builders start from List() and
// return values that belong to the caller. NamesOfClass goes further and queries the database
// itself, first for the keys of a class and then for each object's properties.
CQuvError Fail(const CString& text) { return CQuvError(QUV_FAILURE, text.c_str()); }
CQuvError InternalError() { return Fail(ZarvActionText(kInternalError)); }
CQuvError InvalidSelected() {
  // ZarvActionString brings the first text without its period, which is added here with a space;
  // ZarvActionText closes the second one itself.
  return Fail(ZarvActionString(kSelectedObjectInvalid) + ". " + ZarvActionText(kObjectPropertiesMustIncludeClass));
}

// Both a property without a type and a list with no elements count as empty. A value of another
// type does not, even if it is an empty string.
bool IsEmptyList(const CQuvProperty& list) {
  return list.GetType() == QUV_PROPERTY_TYPE_NULL ||
         (list.GetType() == QUV_PROPERTY_TYPE_PROPERTY_LIST && list.GetCount() == 0);
}

const CQuvProperty* ObjectPropertiesOf(const CQuvProperty& item) {
  return item.GetPropertyPointer(g_cObjectProperties);
}

CString ClassOf(const CQuvProperty& properties) { return QuvClassNameFromProperties(properties); }

void ShowStop(const CString& text) { QuvShowAppError(text, MB_ICONSTOP, nullptr, 0); }
void ShowWarning(const CString& text) { QuvShowAppError(text, MB_ICONEXCLAMATION, nullptr, 0); }
bool AskYesNo(const CString& text, UINT icon) {
  // A box that cannot be shown answers something other than Yes, so nothing is done unasked.
  return QuvShowAppError(text, MB_YESNO | icon, nullptr, 0).GetErrorCode() == QUV_ANSWER_YES;
}

// Setting the type makes this an empty list and not a null property, even if nothing is ever
// added.
CQuvProperty List() {
  CQuvProperty list;
  list.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  return list;
}

CQuvProperty ProjectKey(const CString& projectName) {
  CQuvProperty key = List();
  key.AddProperty(CQuvProperty(g_cClassName, g_cCZarvProject.str()));
  key.AddProperty(CQuvProperty(g_cProjectName, projectName));
  return key;
}

CQuvProperty OneElementList(const CQuvProperty& element) {
  CQuvProperty list = List();
  // The element is const and its name must go, so a copy is renamed and the caller's element keeps
  // its name.
  CQuvProperty copy(element);
  copy.SetName("");
  list.AddProperty(copy);
  return list;
}

CQuvProperty ModifiedFileCriteria() {
  CQuvProperty criteria = List();
  criteria.AddProperty(CQuvProperty(g_cRepresentsFile, 1));
  criteria.AddProperty(CQuvProperty(g_cModified, 1));
  return criteria;
}

// Names are appended to what the vector already holds, so a caller that wants only this class
// passes an empty one. If the database is absent or the query fails, the vector is left unchanged.
CQuvError NamesOfClass(const CString& className, const CString& attribute, std::vector<CString>& names) {
  CQuvObjectDatabase* database = QuvGetObjectDatabase();
  if (!database) return Fail("There is no object database.");
  CQuvProperty criteria = List();
  criteria.AddProperty(CQuvProperty(g_cClassName, className));
  CQuvProperty keys;
  CQuvError error = database->SelectObjects(criteria, keys, false);
  if (error.IsError()) return error;
  for (unsigned i = 0; i < keys.GetCount(); ++i) {
    CQuvProperty properties;
    // An object whose properties cannot be read is passed over and the rest are still listed; the
    // function then reports success all the same. Objects with an empty attribute are left out
    // too.
    if (CQuvObjectReference(*keys.GetPropertyPointer(i)).GetProperties(properties).IsError()) continue;
    const CString name = properties.GetString(attribute);
    if (!name.empty()) names.push_back(name);
  }
  return {};
}

}  // namespace zarvactions
