// The pages' windows, not exported: each binds the controls of its template to the values of its
// logic and hands what the user does to the logic's handlers.
#pragma once

#include <memory>

#include "plat/gui/dialog.h"
#include "quvstore/QuvPropertySheet.h"
#include "zarvobjects/ZarvSheetLogic.h"

namespace zarv {

// The template of a page by its number (kBibFileEntryPage to kRemoteGalleryPage); the generic
// object page's for any other.
const plat::gui::DialogTemplate& PageTemplate(UINT id);

// The page over the logic, which it does not own and which outlives it.
std::unique_ptr<CQuvObjectPropertyPage> MakePropertyPage(CZarvPageLogic& logic);

}  // namespace zarv
