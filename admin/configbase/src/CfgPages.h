// The templates of the base form's pages.
#pragma once

#include "cfg/CfgBase.h"

namespace cfg {

inline constexpr int kPageWidth = 276;
inline constexpr int kPageHeight = 176;

plat::gui::DialogTemplate ListenPageTemplate();
plat::gui::DialogTemplate ConnectPageTemplate();
plat::gui::DialogTemplate Rs232PageTemplate();
plat::gui::DialogTemplate BuffersPageTemplate();
plat::gui::DialogTemplate NTServicePageTemplate();
plat::gui::DialogTemplate AboutPageTemplate();

}  // namespace cfg
