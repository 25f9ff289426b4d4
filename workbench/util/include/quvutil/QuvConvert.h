// Text forms of values, and a few questions to the system.
#pragma once

#include <string_view>

#include "quvutil/QuvTypes.h"

CString QuvStringFromUINT(UINT value);
CString QuvStringFromInt32(int value);
CString QuvStringFromDouble(double value);
// Local time as "%m/%d/%y %I:%M:%S %p".
CString QuvStringFromTime(const CTime& time);

bool QuvUint32FromString(const CString& text, UINT& out);
bool QuvUint32FromHexString(const CString& text, UINT& out);
bool QuvInt32FromString(const CString& text, int& out);
bool QuvDoubleFromString(const CString& text, double& out);
// Reads the form QuvStringFromTime writes ("MM/DD/YY hh:mm:ss AM"), without regard to the
// user's locale; also a four-digit year, a 24-hour time without AM/PM, and a date without time.
// Two-digit years 70 to 99 are 1970 to 1999, 00 to 69 are 2000 to 2069. On failure the time is
// the current time and the answer false.
bool QuvTimeFromString(const CString& text, CTime& out);

// The same four readers over a text that is not a string of its own (a NUL byte ends the text,
// as it ends a C string): for readers of long texts. Each answers exactly as its twin above.
bool QuvUint32FromText(std::string_view text, UINT& out);
bool QuvInt32FromText(std::string_view text, int& out);
bool QuvDoubleFromText(std::string_view text, double& out);
bool QuvTimeFromText(std::string_view text, CTime& out);

LONG QuvGetUniqueValue();
bool QuvIsWindows95();
// The value of an environment variable ("%name%" expanded once); false when the expansion needs
// more than 260 bytes.
bool QuvExpandEnvironmentVariable(const CString& name, CString& value);
