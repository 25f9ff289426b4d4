// The language identifier, and the conversions between a font description and its property list.
#include "quvstore/QuvFont.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

std::atomic<DWORD> g_languageId{0};

// The integer fields in the order they are added to the list.
struct IntegerField {
  const char* name;
  // Exactly one of the two member pointers is set in each row; both conversions test this one
  // first and otherwise go through narrow.
  LONG LOGFONT::*wide;
  BYTE LOGFONT::*narrow;
};

// Both directions walk this table, so a row added here is written and read back alike, while a
// renamed one no longer matches lists made under the old name.
const IntegerField kFields[] = {
    {"Height", &LOGFONT::lfHeight, nullptr},
    {"Width", &LOGFONT::lfWidth, nullptr},
    {"Escapement", &LOGFONT::lfEscapement, nullptr},
    {"Orientation", &LOGFONT::lfOrientation, nullptr},
    {"Weight", &LOGFONT::lfWeight, nullptr},
    {"Italic", nullptr, &LOGFONT::lfItalic},
    {"Underline", nullptr, &LOGFONT::lfUnderline},
    {"Strike Out", nullptr, &LOGFONT::lfStrikeOut},
    {"Character Set", nullptr, &LOGFONT::lfCharSet},
    {"Out Precision", nullptr, &LOGFONT::lfOutPrecision},
    {"Clip Precision", nullptr, &LOGFONT::lfClipPrecision},
    {"Quality", nullptr, &LOGFONT::lfQuality},
    {"Pitch and Family", nullptr, &LOGFONT::lfPitchAndFamily},
};

const char* const kFaceName = "Face Name";

}  // namespace

void QuvSetLanguageID(DWORD) { g_languageId = 0; }

DWORD QuvGetLanguageID() { return g_languageId; }

CQuvError QuvPropertyFromLOGFONT(const LOGFONT* font, CQuvProperty& property) {
  if (!font) return CQuvError(QUV_FAILURE);
  // Cleared only after the null check, so a null font leaves the caller's property as it was.
  property.Clear();
  for (const IntegerField& field : kFields) {
    int value = field.wide ? static_cast<int>(font->*field.wide) : static_cast<int>(font->*field.narrow);
    property.AddProperty(CQuvProperty(field.name, value));
  }
  // The length is bounded by the array, so a face name that fills it without a terminator is not
  // read past its end.
  property.AddProperty(CQuvProperty(kFaceName, CString(font->lfFaceName, strnlen(font->lfFaceName, LF_FACESIZE))));
  return CQuvError();
}

CQuvError QuvLOGFONTFromProperty(const CQuvProperty& property, LOGFONT* font) {
  if (!font) return CQuvError(QUV_FAILURE);
  std::memset(font, 0, sizeof *font);
  for (const IntegerField& field : kFields) {
    int value = property.GetInt32(field.name);
    // A narrow field keeps just the low byte: 300 is stored as 44.
    if (field.wide)
      font->*field.wide = value;
    else
      font->*field.narrow = static_cast<BYTE>(value & 0xFF);
  }
  CString face = property.GetString(kFaceName);
  // One place is held back for the terminator, so with LF_FACESIZE at 32 a face name of 40
  // characters is cut to 31.
  std::size_t n = std::min<std::size_t>(face.size(), LF_FACESIZE - 1);
  std::memcpy(font->lfFaceName, face.data(), n);
  font->lfFaceName[n] = '\0';
  return CQuvError();
}
