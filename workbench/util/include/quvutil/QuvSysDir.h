// Well-known folders and the library search.
#pragma once

#include "quvutil/QuvError.h"

// The folder of the system's shared libraries.
CQuvError QuvGetSystemDirectory(CString& out);
// The root of the system ("Z:\" with the default drive table).
CQuvError QuvGetWindowsDirectory(CString& out);
CQuvError QuvGetCurrentDirectory(CString& out);
// Drive and folder of the running program as it was started (links not resolved), ending in "\".
CQuvError QuvGetExeDirectory(CString& out);
CQuvError QuvLocateDLL(const CString& name, const CString& firstDirectory, CString& outPath,
                       const CStringList* directories, bool searchByFileName);
