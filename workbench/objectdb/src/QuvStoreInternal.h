// Pieces shared by the library's sources, not exported in a header.
#pragma once

#include <string_view>
#include <type_traits>

#include "QuvStoreStringIds.h"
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

// The hash of a text as the tables have always hashed keys: h = h * 33 + c over its bytes, each
// byte read as signed and mapped by map (as is, or folded). Long keys (paths) are hashed on every
// look-up, so four bytes are taken a step: their part of the sum does not wait for the step
// before it, and the sum is the same.
template <class Map>
unsigned TextHash(std::string_view text, Map map) {
  auto at = [&](std::size_t i) {
    return static_cast<unsigned>(static_cast<int>(static_cast<signed char>(map(text[i]))));
  };
  unsigned h = 0;
  std::size_t i = 0;
  for (; i + 4 <= text.size(); i += 4)
    h = h * (33u * 33u * 33u * 33u) + at(i) * (33u * 33u * 33u) + at(i + 1) * (33u * 33u) + at(i + 2) * 33u + at(i + 3);
  for (; i < text.size(); ++i) h = h * 33u + at(i);
  return h;
}

// The order of std::string::compare (bytes unsigned, then length), for the short names of
// properties, without a call: lists keep their children in it, and keys their parts.
inline int CompareNames(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

template <class T>
constexpr bool kIsSimpleList =
    std::is_same_v<T, CQuvStringList> || std::is_same_v<T, CQuvUint32List> || std::is_same_v<T, CQuvInt32List> ||
    std::is_same_v<T, CQuvDoubleList> || std::is_same_v<T, CQuvTimeList>;

}  // namespace quvstore
