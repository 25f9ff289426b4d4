// Small pieces the workbench's action files share.
#pragma once

#include <vector>

#include "quvstore/QuvProperty.h"
#include "quvutil/QuvError.h"
#include "zarv10/ZarvSelection.h"
#include "zarv10/ZarvTreeInternal.h"

namespace zarvactions {

CQuvError Fail(const CString& text);
// "Internal error."
CQuvError InternalError();
// The selected object has no class.
CQuvError InvalidSelected();
bool IsEmptyList(const CQuvProperty& list);
using zarvtree::IsYes;
const CQuvProperty* ObjectPropertiesOf(const CQuvProperty& item);
CString ClassOf(const CQuvProperty& properties);
void ShowStop(const CString& text);
void ShowWarning(const CString& text);
// True only when the user pressed Yes.
bool AskYesNo(const CString& text, UINT icon);
CQuvProperty List();
CQuvProperty ProjectKey(const CString& projectName);
CQuvProperty OneElementList(const CQuvProperty& element);
CQuvProperty ModifiedFileCriteria();
// The names of the objects of the class (the attribute given), added to names; the failure
// when the query fails.
CQuvError NamesOfClass(const CString& className, const CString& attribute, std::vector<CString>& names);

// Visits every item of the selection with the query; the first answer that is not yes ends the
// visit. An empty selection answers QUV_SKIPPED.
template <typename ItemQuery>
CQuvError EveryItem(const CQuvProperty& selection, ItemQuery query) {
  if (IsEmptyList(selection)) return QUV_SKIPPED;
  CQuvError error = ZarvCheckSelection(selection);
  if (error.IsError()) return error;
  for (unsigned i = 0; i < selection.GetCount(); ++i) {
    CQuvError answer = query(*selection.GetPropertyPointer(i));
    if (answer.IsError() || !IsYes(answer)) return answer;
  }
  return QUV_ANSWER_YES;
}

}  // namespace zarvactions
