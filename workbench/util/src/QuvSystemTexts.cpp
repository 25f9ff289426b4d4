// The system's texts for the error numbers the platform layers report, with the line end a
// system message carries.
#include <unordered_map>

#include "QuvInternal.h"

namespace quv {

// Looks code up by its exact number. A number without an entry, such as 7, returns false and
// leaves text as the caller had it, so the result has to be checked before text is used. Zero is
// an entry like the others: success has a text too and returns true.
bool SystemMessageText(DWORD code, CString& text) {
  // Built on the first call and only read afterwards, so threads can share it; the language guards
  // the construction itself. A number may be listed only once, because the map keeps a single
  // entry for each key.
  static const std::unordered_map<DWORD, const char*> kTexts = {
      {0, "The operation completed successfully."},
      {1, "The function is not supported."},
      {2, "The file cannot be found."},
      {3, "The path cannot be found."},
      {4, "Too many files are open."},
      {5, "Access is denied."},
      {6, "The handle is invalid."},
      {8, "Not enough memory is available to complete the operation."},
      {15, "The drive cannot be found."},
      {17, "The file cannot be moved to another disk drive."},
      {18, "There are no more files."},
      {19, "The medium is write-protected."},
      {31, "A device attached to the system is not working."},
      {32, "The file is in use by another process."},
      {38, "The end of the file has been reached."},
      {50, "The request is not supported."},
      {53, "The network path cannot be found."},
      {80, "The file exists."},
      {87, "The parameter is incorrect."},
      {112, "There is not enough space on the disk."},
      {123, "The file name, directory name or volume label syntax is incorrect."},
      {145, "The directory is not empty."},
      {183, "A file of that name already exists."},
      {206, "The file name or extension is too long."},
      {223, "The data is larger than the allowed limit."},
      {267, "The directory name is invalid."},
      {1006, "The file is empty or no longer valid."},
      {1117, "The request failed because of an input/output device error."},
      {1921, "The name of the file cannot be resolved by the system."},
      {12002, "The request timed out."},
      {12004, "An internal error occurred in the HTTP layer."},
      {12005, "The URL is invalid."},
      {12006, "The URL does not use a recognized protocol."},
      {12007, "The server name could not be resolved."},
      {12029, "A connection with the server could not be established."},
      {12030, "The connection with the server was ended abnormally."},
      {12045, "The server's certificate is not trusted."},
      {12152, "The server returned an invalid or unrecognized response."},
      {12156, "The redirection failed."},
      {12157, "An error occurred in the secure channel support."},
  };
  auto it = kTexts.find(code);
  if (it == kTexts.end()) return false;
  // The entry is a plain character pointer, so it has to become a CString before the line end can
  // be appended. Code 2 gives "The file cannot be found." plus carriage return and line feed.
  text = CString(it->second) + "\r\n";
  return true;
}

}  // namespace quv
