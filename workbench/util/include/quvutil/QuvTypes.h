// The basic types the workbench libraries are written against: Windows' fixed-width integer
// names, byte strings and string lists, and a time in seconds since 1970.
#pragma once

#include <compare>
#include <cstdint>
#include <list>
#include <string>

using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using BOOL = int;
#ifndef TRUE
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
#endif
using BYTE = std::uint8_t;
using HRESULT = std::int32_t;

// Opaque handles: a module (a library's registered resources) and the HTTP session, connection
// and request handles.
using HINSTANCE = void*;
using HINTERNET = void*;

// Texts are byte strings; a string list is an ordered list of them.
using CString = std::string;
using CStringList = std::list<CString>;

// UTF-16 text of the COM side of the error value.
using OLECHAR = char16_t;
using BSTR = OLECHAR*;

// printf-style formatting into a string (the C locale's rules for numbers).
CString QuvFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A point in time, in whole seconds since 1970-01-01 00:00 UTC.
class CTime {
 public:
  CTime() = default;
  explicit CTime(std::int64_t seconds) : m_time(seconds) {}
  // A local time; dst -1 lets the system decide on daylight saving. An impossible date gives 0.
  CTime(int year, int month, int day, int hour, int minute, int second, int dst = -1);
  static CTime GetCurrentTime();
  std::int64_t GetTime() const { return m_time; }
  bool operator==(const CTime&) const = default;
  auto operator<=>(const CTime&) const = default;

 private:
  std::int64_t m_time = 0;
};
