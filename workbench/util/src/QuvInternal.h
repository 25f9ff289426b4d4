// Pieces shared by the library's sources, not exported.
#pragma once

#include "quvutil/QuvError.h"
#include "quvutil/QuvMessages.h"

namespace quv {

// The text a system would give for an error number, line end included; false when it has none.
bool SystemMessageText(DWORD code, CString& text);

// The calling thread's last system error, set where a platform call fails. Every number the
// library sets has a text.
void SetLastSystemError(DWORD code);
DWORD LastSystemError();
// The buffer given for a value is too small for it.
inline constexpr DWORD kInsufficientBuffer = 122;

// UTF-8 (with Latin-1 for bytes that are not UTF-8) to UTF-16 and back.
std::u16string Widen(const char* text);
CString Narrow(const OLECHAR* text);

// Seconds since 1970 of a local time (dst -1: the system decides); false when it has none.
bool LocalTime(int year, int month, int day, int hour, int minute, int second, int dst, std::int64_t& out);

// "Failed to ..." texts with the standard quoting of the file helpers.
inline CString Quoted(const CString& s) { return "\"" + s + "\""; }

// The error for a failed system call: QUV_SYSTEM_ERROR with the system's text, what + "." style chaining
// already applied by the caller through QuvChainError.
inline CQuvError SystemFailure(DWORD win32Error, const CString& text) {
  SetLastSystemError(win32Error);
  CQuvError inner = QuvErrorFromWin32Error(win32Error, QUV_SYSTEM_ERROR);
  CQuvError error = inner;
  error.PrependMsg(text + QuvErrorMsgOnError(inner, " " + QuvErrorWas() + " "));
  return error;
}

// QUV_FAILURE with text, " The error was: " and the system's text (no period added).
inline CQuvError PlainFailure(DWORD win32Error, const CString& text) {
  SetLastSystemError(win32Error);
  return CQuvError(QUV_FAILURE, QuvChainErrorMessageNormal(text, QuvStringFromWin32Error(win32Error)).c_str());
}

}  // namespace quv
