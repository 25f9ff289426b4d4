/*
 * Orders the entries of drop-down lists and finds the one a text selects. EntriesShowing combines
 * both: it looks the stored text up first, adds it if nothing matches, and sorts last so that the
 * added text falls into its place.
 */
#include "ZarvText.h"

#include <algorithm>

namespace zarv {

void SortEntries(std::vector<CString>& entries) {
  std::sort(entries.begin(), entries.end(), [](const CString& a, const CString& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
      const char x = plat::toLowerAscii(a[i]), y = plat::toLowerAscii(b[i]);
      // Compared as unsigned, so that bytes above 127 sort after ASCII whether or not char is
      // signed.
      if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    // With equal beginnings the shorter entry comes first; entries that differ only in case go by
    // their bytes, "ABC" before "abc".
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
}

CString SelectedEntry(const std::vector<CString>& entries, const CString& text) {
  if (text.empty()) return CString();
  for (const CString& entry : entries)
    if (plat::startsWithIgnoreCase(entry, text)) return entry;
  return CString();
}

std::vector<CString> EntriesShowing(std::vector<CString> fixedEntries, const CString& stored) {
  // A stored "AR" is not added when "ARM" is among the entries, since "ARM" begins with it.
  if (!stored.empty() && SelectedEntry(fixedEntries, stored).empty()) fixedEntries.push_back(stored);
  SortEntries(fixedEntries);
  return fixedEntries;
}

}  // namespace zarv
