/*
 * Converts between a cell's text and its number, and defines the two ways one record is taken into
 * another. Copy replaces nearly everything, unset marks included, while Merge lays over just the
 * fields the source has set, so records can be layered with the later one winning. For Merge,
 * unset means an empty text, a negative number, kNoColour or a zero handle.
 */
#include "cellgrid/Cell.h"

#include <charconv>
#include <cstring>
#include <new>

namespace pw {

// The text gets 12 significant digits while number keeps the full double: 0.1 + 0.2 is stored as
// the text "0.3".
void CCellGridCell::SetNumber(double value) {
  char buffer[40];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 12);
  text.assign(buffer, result.ptr);
  number = value;
  kind = kKindNumber;
}

// Reads the text, not the number field. Blanks and a plus sign are skipped by hand because
// from_chars accepts neither. Characters after the number are ignored, so " +12.5 kg" gives 12.5;
// a text with no number at its start gives 0.
double CCellGridCell::GetNumber() const {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p != end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')) ++p;
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  double value = 0;
  // A second sign after the first is no number.
  if (p == end || *p == '+' || *p == '-') return 0;
  auto result = std::from_chars(p, end, value, std::chars_format::general);
  // Also covers a value too large for a double: "1e999" gives 0.
  if (result.ec != std::errc()) return 0;
  return negative ? -value : value;
}

void CCellGridCell::SetUserData(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  userData.assign(bytes, bytes + size);
  // Set even for a size of 0, so an empty block still differs from no user data.
  hasUserData = true;
}

void CCellGridCell::TakeUserData(const CCellGridCell& source) {
  if (&source == this) return;
  if (!source.hasUserData) {
    userData.clear();
    // clear() alone would keep the memory allocated.
    userData.shrink_to_fit();
    hasUserData = false;
    return;
  }
  try {
    userData = source.userData;
    hasUserData = true;
  } catch (const std::bad_alloc&) {
    // The record stays usable without its user data.
    userData.clear();
    hasUserData = false;
  }
}

void CCellGridCell::TakeValue(const CCellGridCell& s) {
  number = s.number;
  value1 = s.value1;
  value2 = s.value2;
  value3 = s.value3;
}

void CCellGridCell::TakeJoin(const CCellGridCell& s) {
  joined = s.joined;
  joinOrigin = s.joinOrigin;
  joinColumn = s.joinColumn;
  joinRow = s.joinRow;
}

void CCellGridCell::Copy(const CCellGridCell& s) {
  if (&s == this) return;
  kind = s.kind;
  text = s.text;
  mask = s.mask;
  altText = s.altText;
  // With an unset kind the cell keeps its old numbers, although kind itself has already been
  // overwritten.
  if (s.kind >= 0) TakeValue(s);
  lowerBound = s.lowerBound;
  upperBound = s.upperBound;
  limitKind = s.limitKind;
  spare = s.spare;
  textColour = s.textColour;
  backColour = s.backColour;
  selTextColour = s.selTextColour;
  selBackColour = s.selBackColour;
  alignment = s.alignment;
  borderStyle = s.borderStyle;
  pen = s.pen;
  font = s.font;
  bitmap = s.bitmap;
  readOnly = s.readOnly;
  typeId = s.typeId;
  typeOptions = s.typeOptions;
  TakeUserData(s);
  // Copying from a cell that is not joined leaves this cell's own join as it was.
  if (s.joined) TakeJoin(s);
  sourceColumn = s.sourceColumn;
  sourceStore = s.sourceStore;
}

// A source cannot blank anything here: its empty text leaves the present text standing. Use Copy
// for that.
void CCellGridCell::Merge(const CCellGridCell& s) {
  if (&s == this) return;
  if (!s.text.empty()) text = s.text;
  if (!s.mask.empty()) mask = s.mask;
  if (!s.altText.empty()) altText = s.altText;
  if (s.kind >= 0) {
    kind = s.kind;
    TakeValue(s);
  }
  // The bounds have no unset value of their own, so they travel with limitKind; a bound of 0 or
  // below still gets through.
  if (s.limitKind >= 0) {
    limitKind = s.limitKind;
    lowerBound = s.lowerBound;
    upperBound = s.upperBound;
  }
  if (s.spare >= 0) spare = s.spare;
  if (s.textColour != grid::kNoColour) textColour = s.textColour;
  if (s.backColour != grid::kNoColour) backColour = s.backColour;
  if (s.selTextColour != grid::kNoColour) selTextColour = s.selTextColour;
  if (s.selBackColour != grid::kNoColour) selBackColour = s.selBackColour;
  if (s.alignment >= 0) alignment = s.alignment;
  if (s.borderStyle >= 0) borderStyle = s.borderStyle;
  if (s.readOnly >= 0) readOnly = s.readOnly;
  if (s.typeId >= 0) typeId = s.typeId;
  if (s.typeOptions >= 0) typeOptions = s.typeOptions;
  if (s.sourceColumn >= 0) sourceColumn = s.sourceColumn;
  if (s.sourceStore >= 0) sourceStore = s.sourceStore;
  if (s.pen) pen = s.pen;
  if (s.font) font = s.font;
  if (s.bitmap) bitmap = s.bitmap;
  if (s.joined == 1) TakeJoin(s);
  if (s.hasUserData) TakeUserData(s);
}

}  // namespace pw
