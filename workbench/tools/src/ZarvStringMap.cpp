// The hash that places the keys of the library's ordered maps.
#include "zarvtools/ZarvStringMap.h"

std::uint32_t ZarvStringHash(const CString& key) {
  std::uint32_t h = 0;
  for (unsigned char c : key) h = h * 33u + c;
  return h;
}
