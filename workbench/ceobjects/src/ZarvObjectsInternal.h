// Pieces shared by the library's sources, not exported in a header.
#pragma once

#include "ZarvObjectsStringIds.h"
#include "quvutil/QuvMessages.h"

// The library's own file name: the module of its string table and of every class record.
inline constexpr const char* kZarvObjectsModuleName = "ZARVOBJECTS.DLL";

extern CQuvModuleInformation g_ZarvObjectsModuleInformation;

// Every message and user text of the library comes through here.
CString ZarvObjectsLoadString(UINT id);

class CQuvProperty;
// The schema, made once per process: the relationship records, and the class records completed as
// registering completes them, each read in place by every database that opens.
const CQuvProperty& ZarvSchemaRelationships();
const CQuvProperty& ZarvSchemaClassRecords();
