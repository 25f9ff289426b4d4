// The pages' windows, not exported: each binds the controls of its template to the values of its
// logic and hands what the user does to the logic's handlers.
#pragma once

#include <memory>

#include "plat/gui/dialog.h"
#include "quvstore/QuvPropertySheet.h"
#include "zarvobjects/ZarvSheetLogic.h"

namespace zarv {

// Control ids of the pages' templates, by page (an id names a control of one page only).
enum : int {
  // .BIB File Entry
  kBibName = 1001,
  kBibPath = 1002,
  kBibSection = 1003,
  kBibSystem = 1004,
  kBibHidden = 1005,
  kBibMemoryBlock = 1006,
  kBibCompressed = 1007,
  kBibReadOnly = 1008,
  kBibBrowse = 1009,
  kBibUncompressed = 1010,
  // Environment Variable
  kVariableName = 1021,
  kVariableValue = 1022,
  // File
  kFileLocation = 1008,
  // Generic
  kGenericDescription = 1010,
  kGenericType = 1011,
  kGenericTypeDescription = 1012,
  // Project
  kProjectName = 1020,
  kProjectPlatform = 1007,
  kProjectCpuType = 1005,
  kProjectCpu = 1006,
  // .REG File Key
  kRegKeyPredefinedKey = 1014,
  kRegKeySubkey = 1015,
  // .REG File Value
  kRegValueName = 1016,
  kRegValueDefault = 1019,
  kRegValueType = 1017,
  kRegValueData = 1018,
};

// The template of a page by its number (kBibFileEntryPage to kRemoteGalleryPage); the generic
// object page's for any other.
const plat::gui::DialogTemplate& PageTemplate(UINT id);

// The page over the logic, which it does not own and which outlives it.
std::unique_ptr<CQuvObjectPropertyPage> MakePropertyPage(CZarvPageLogic& logic);

}  // namespace zarv
