// Pieces shared by the library's sources, not exported in a header.
#pragma once

#include <string_view>
#include <type_traits>

#include "plat/text.h"
#include "quvutil/QuvLists.h"
#include "quvutil/QuvMessages.h"

// The library's own file name: the module of its string table.
inline constexpr const char* kQuvStoreModuleName = "QUVSTORE.DLL";

extern CQuvModuleInformation g_StoreModuleInformation;

// Every message and user text of the library comes through here.
CString LoadStoreString(UINT id);

namespace quvstore {

// The tag name of a valid type code.
const char* TypeName(unsigned type);

template <class T>
constexpr bool kIsSimpleList =
    std::is_same_v<T, CQuvStringList> || std::is_same_v<T, CQuvUint32List> || std::is_same_v<T, CQuvInt32List> ||
    std::is_same_v<T, CQuvDoubleList> || std::is_same_v<T, CQuvTimeList>;

}  // namespace quvstore
