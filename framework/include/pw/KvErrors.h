// The product-name texts. ProductDisplayName starts display names and descriptions ("Pelliwen
// OdbcAgent"); ProductNamePrefix starts service names and NetBIOS names ("PelliwenComSrv").
#pragma once

#include <string>

namespace pw {

extern const std::string ProductDisplayName;
extern const std::string ProductNamePrefix;

}  // namespace pw
