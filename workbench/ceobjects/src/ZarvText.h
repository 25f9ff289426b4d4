// Text rules shared by the pages: trimming and what a sorted drop-down list shows for a text.
// Case is folded by the rule every layer shares (plat/text.h).
#pragma once

#include <string_view>
#include <vector>

#include "plat/text.h"
#include "quvutil/QuvTypes.h"

namespace zarv {

inline bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

inline CString TrimWhiteSpace(std::string_view text) {
  while (!text.empty() && IsWhiteSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsWhiteSpace(text.back())) text.remove_suffix(1);
  return CString(text);
}

// The entries of a sorted list: ordered ignoring case, ties in byte order.
void SortEntries(std::vector<CString>& entries);

// The entry a sorted drop-down list selects when given a text: the first that begins with the
// text, ignoring case; "" (no selection) for an empty text or when no entry begins with it.
CString SelectedEntry(const std::vector<CString>& entries, const CString& text);

// A drop-down list of fixed entries that is to show a stored text: the fixed entries, sorted, and
// the stored text itself when no fixed entry begins with it, so that an unknown value is shown
// and written back as it is rather than lost.
std::vector<CString> EntriesShowing(std::vector<CString> fixedEntries, const CString& stored);

}  // namespace zarv
