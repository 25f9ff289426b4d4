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

// Case rules fold ASCII letters only (plat/text.h); names are folded to lower case for the keys.

// text equals folded, a text already folded to lower case, when case is ignored.
inline bool EqualsFolded(std::string_view text, std::string_view folded) {
  if (text.size() != folded.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (plat::toLowerAscii(text[i]) != folded[i]) return false;
  return true;
}

}  // namespace quvstore
