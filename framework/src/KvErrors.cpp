/*
 * Product name for descriptions, and prefix for default NetBIOS names.
 */
#include "pw/KvErrors.h"

namespace pw {

const std::string ProductDisplayName = "Pelliwen";
const std::string ProductNamePrefix = "Pelliwen";

}  // namespace pw
