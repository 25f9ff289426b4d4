// The ids of the CE objects library's string table (module "ZARVOBJECTS.DLL", its texts in
// ZarvStrings.cpp): each id a source of the library loads by name, under one name. The captions
// of the property sheets stand as numbers beside their classes in ZarvPropertySheets.cpp.
#pragma once

#include "quvutil/QuvTypes.h"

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
