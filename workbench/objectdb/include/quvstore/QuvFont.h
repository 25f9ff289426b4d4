// The language identifier of the library, and view fonts kept as property lists.
#pragma once

#include "quvstore/QuvProperty.h"

inline constexpr int LF_FACESIZE = 32;

// A font description with the fields and sizes the workbench's settings carry.
struct LOGFONT {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  char lfFaceName[LF_FACESIZE];
};

// Nothing selects a language: the identifier stays 0 whatever it is given.
void QuvSetLanguageID(DWORD languageId);
DWORD QuvGetLanguageID();

// property becomes an unnamed list of the fourteen fields. A null font: QUV_FAILURE, property untouched.
CQuvError QuvPropertyFromLOGFONT(const LOGFONT* font, CQuvProperty& property);
// font is zeroed and filled from the list; a missing or mistyped field reads 0. A null font: QUV_FAILURE.
CQuvError QuvLOGFONTFromProperty(const CQuvProperty& property, LOGFONT* font);
