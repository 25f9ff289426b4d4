/*
 * Builds an EODBC from the first diagnostic record of a handle, with its message on one line, and
 * falls back to the bare return code or a fixed text when no record can be read.
 */
#include <vector>

#include "plat/odbc.h"

namespace plat {

EODBC::EODBC(const std::string& message, SQLRETURN returnCode, std::string sqlState)
    : std::runtime_error(message), returnCode_(returnCode), sqlState_(std::move(sqlState)) {}

std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

EODBC EODBC::fromHandle(SQLSMALLINT handleType, SQLHANDLE handle, SQLRETURN rc) {
  if (rc == SQL_INVALID_HANDLE) return EODBC("ODBC Invalid Handle", rc);
  if (handle != SQL_NULL_HANDLE) {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    std::vector<SQLCHAR> message(1024);
    SQLSMALLINT length = 0;
    SQLRETURN r = SQLGetDiagRec(handleType, handle, 1, state, &native, message.data(),
                                static_cast<SQLSMALLINT>(message.size()), &length);
    // The reported length leaves out the terminator, so 1024 bytes hold at most 1023 characters; a
    // message of 1500 is read again into 1501 bytes.
    if (r == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
      message.assign(static_cast<size_t>(length) + 1, 0);
      r = SQLGetDiagRec(handleType, handle, 1, state, &native, message.data(),
                        static_cast<SQLSMALLINT>(message.size()), &length);
    }
    if (SQL_SUCCEEDED(r) && message[0] != 0) {
      std::string text(reinterpret_cast<const char*>(message.data()));
      return EODBC(OneLine(std::move(text)), rc, reinterpret_cast<const char*>(state));
    }
  }
  // Reached for a null handle or when the record gave no message; a code other than SQL_ERROR is
  // at least named by its number.
  if (rc != SQL_ERROR) return EODBC("ODBC Return Code " + std::to_string(rc), rc);
  return EODBC("Unable to retrieve ODBC error.", rc);
}

}  // namespace plat
