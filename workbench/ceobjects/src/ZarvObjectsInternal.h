// Pieces shared by the library's sources, not exported in a header.
#pragma once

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

// Ids of the string table that more than one source uses.
namespace zarv::strings {
inline constexpr UINT kNoneAvailable = 38;
inline constexpr UINT kGallery = 101;
inline constexpr UINT kEtk = 102;
inline constexpr UINT kCePlatforms = 105;
inline constexpr UINT kCeModules = 106;
inline constexpr UINT kCeComponents = 107;
inline constexpr UINT kFailedToExpand = 227;
inline constexpr UINT kInsertFlatReleaseDir = 228;
inline constexpr UINT kStringDataInQuotes = 229;
inline constexpr UINT kInvalidDword = 230;
inline constexpr UINT kInvalidBinary = 231;
inline constexpr UINT kVariableNameBlank = 235;
inline constexpr UINT kVariableValueIllegal = 236;
inline constexpr UINT kVariableValueBlank = 237;
inline constexpr UINT kProjectNotChangeable = 238;
// Texts of this library beyond the inherited table.
inline constexpr UINT kVariableNameIllegal = 300;
inline constexpr UINT kInvalidCpuType = 301;
inline constexpr UINT kNestedTooDeep = 302;
inline constexpr UINT kValuesKeepOldPath = 303;
inline constexpr UINT kRegDataLineBreak = 304;
inline constexpr UINT kRegStringDataWhole = 305;
inline constexpr UINT kRegMultiStringData = 306;
inline constexpr UINT kRegBinaryDataItems = 307;
inline constexpr UINT kRegValueNameIllegal = 308;
inline constexpr UINT kRegSubkeyIllegal = 309;
inline constexpr UINT kBibFieldEmpty = 310;
inline constexpr UINT kBibFieldBlanks = 311;
inline constexpr UINT kBibNameKeyword = 312;
inline constexpr UINT kBibSectionUnknown = 313;
inline constexpr UINT kBibFieldName = 314;
inline constexpr UINT kBibFieldPath = 315;
inline constexpr UINT kBibFieldMemoryBlock = 316;
inline constexpr UINT kVariableNotReadBack = 317;
inline constexpr UINT kVariableNameSwitch = 318;
}  // namespace zarv::strings
