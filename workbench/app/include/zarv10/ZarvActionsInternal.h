// Small pieces the workbench's action files share.
#pragma once

#include "quvstore/QuvProperty.h"
#include "quvutil/QuvError.h"

namespace zarvactions {

CQuvError Fail(const CString& text);
// "Internal error."
CQuvError InternalError();
// The selected object has no class.
CQuvError InvalidSelected();
bool IsEmptyList(const CQuvProperty& list);
bool IsYes(const CQuvError& answer);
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

}  // namespace zarvactions
