// The workbench program's own texts, module "ZARV10.EXE".
#pragma once

#include <vector>

#include "quvutil/QuvError.h"
#include "quvutil/QuvTypes.h"

// The text of the id from the program's string table.
CString ZarvLoadAppString(UINT id);
// The program's module handle (none: the program's texts are compiled in).
HINSTANCE ZarvGetAppInstance();
// The text of the id and a period.
CString ZarvAppText(UINT id);
// The text of the id and a period, chained with the error's message when it carries one.
CString ZarvAppTextChained(UINT id, const CQuvError& error);
// The ids the program's table holds, in its order.
std::vector<UINT> ZarvAppTableIds();
