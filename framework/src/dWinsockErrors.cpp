// The string table of the socket library (message number + 5000) and the raising of its errors.
#include <cstdio>
#include <map>

#include "plat/text.h"
#include "pw/dWinsock.h"

namespace pw {

namespace {

// Turns error numbers into text and throws them as ESockError. GetWinsockErrorText looks a number
// up under number + 5000, so 10061 finds entry 15061, "Connection refused". RaiseSockError takes a
// second entry as a template and lets FormatMessage put the error's number and text into it.
// SockInfoText stands apart, with its own array of texts for the info codes. The table is built on
// the first call and stays unchanged afterwards.
const std::map<int, std::string>& StringTable() {
  static const std::map<int, std::string> t = {
      {15004, "Interrupted system call"},
      {15009, "Bad file number"},
      {15013, "Permission denied"},
      {15014, "Bad address"},
      {15022, "Invalid argument"},
      {15024, "Too many open files"},
      {15035, "Operation would block"},
      {15036, "Operation now in progress"},
      {15037, "Operation, already in progress"},
      {15038, "Socket operation on non-socket"},
      {15039, "Destination address required"},
      {15040, "Message too long"},
      {15041, "Protocol wrong type for socket"},
      {15042, "Bad protocol option"},
      {15043, "Protocol not supported"},
      {15044, "Socket type not supported"},
      {15045, "Operation not supported on socket"},
      {15046, "Protocol family not supported"},
      {15047, "Address family not supported by protocol family"},
      {15048, "Address already in use"},
      {15049, "Can't assign requested address"},
      {15050, "Network is down"},
      {15051, "Network is unreachable"},
      {15052, "Net dropped connection or reset"},
      {15053, "Software caused connection abort"},
      {15054, "Connection reset by peer"},
      {15055, "No buffer space available"},
      {15056, "Socket is already connected"},
      {15057, "Socket is not connected"},
      {15058, "Can't send after socket shutdown"},
      {15059, "Too many references, can't splice"},
      {15060, "Connection timed out"},
      {15061, "Connection refused"},
      {15062, "Too many levels of symbolic links"},
      {15063, "File name too long"},
      {15064, "Host is down"},
      {15065, "No Route to Host"},
      {15066, "Directory not empty"},
      {15067, "Too many processes"},
      {15068, "Too many users"},
      {15069, "Disc Quota Exceeded"},
      {15070, "Stale NFS file handle"},
      {15071, "Too many levels of remote in path"},
      {15091, "Network SubSystem is unavailable"},
      {15092, "WINSOCK DLL Version out of range"},
      {15093, "Successful WSASTARTUP not yet performed"},
      {15101, "Socket Disconnected"},
      {16001, "Host not found"},
      {16002, "Non-Authoritative Host not found"},
      {16003, "Non-Recoverable errors: FORMERR, REFUSED, NOTIMP"},
      {16004, "Valid name, no data record of requested type"},
      {25001, "Error %d (%s) finding address for host"},
      {25002, "Error %d (%s) calling WSAAsyncGetHostByAddr"},
      {25003, "Error %d (%s) calling WSAAsyncGetHostByName"},
      {25004, "Error %d (%s) calling WSAAsyncGetServByName"},
      {25005, "Error %d (%s) calling WSAAsyncGetServByPort"},
      {25006, "Error %d (%s) finding host for address"},
      {25007, "Error %d (%s) Binding Socket"},
      {25008, "Error %d (%s) connecting"},
      {25009, "Error %d (%s) creating new socket"},
      {25010, "Error %d (%s) calling getpeername"},
      {25011, "Error %d (%s) calling getsockname"},
      {25012, "Error %d (%s) getting # of bytes in Receive Buffer"},
      {25013, "Error %d (%s) listining"},
      {25014, "Error %d (%s) recieving"},
      {25015, "Error %d (%s) sending"},
      {25016, "Error %d (%s) starting up WinSock"},
      {25017, "No address specified"},
      {25018, "Socket not open"},
      {25019, "Can't do reverse lookup on address 0.0.0.0"},
      {25020, "Socket Already opened"},
      {25021, "Datagram exceeds Winsock's max UDP packet size"},
      {25022, "Winsock DLL Already Loaded, Cannot change name"},
      {25023, "Invalid type for a Stream socket"},
      {25024, "Invalid type for a Datagram socket"},
      {25025, "Error %d (%s) peeking"},
  };
  return t;
}

// Fills the message's "%d" and "%s" with the error number and its text, in the order they stand.
std::string FormatMessage(const std::string& Message, int Error, const std::string& ErrorText) {
  std::size_t d = plat::findIgnoreCase(Message, "%d");
  std::size_t s = plat::findIgnoreCase(Message, "%s");
  // With neither placeholder the message goes back as it is, so a "%%" in it is not reduced
  // either.
  if (d == std::string::npos && s == std::string::npos) return Message;
  std::string out;
  // In "Error %d (%s) connecting" the number stands at 6 and the text at 10, so the number comes
  // first. With only one placeholder present, first holds the value that fits it.
  bool numberFirst = d != std::string::npos && (s == std::string::npos || d < s);
  std::string first = numberFirst ? std::to_string(Error) : ErrorText;
  std::string second = numberFirst ? ErrorText : std::to_string(Error);
  int used = 0;
  for (std::size_t i = 0; i < Message.size(); ++i) {
    // The length test keeps the look at the next character inside the string; a percent sign at
    // the very end is copied as it stands.
    if (Message[i] == '%' && i + 1 < Message.size()) {
      char k = Message[i + 1];
      if (k == 'd' || k == 'D' || k == 's' || k == 'S') {
        // Values are handed out by position, not by the letter found, which is why their order was
        // settled beforehand. A third placeholder is replaced by nothing.
        out += used == 0 ? first : used == 1 ? second : std::string();
        ++used;
        ++i;
        continue;
      }
      if (k == '%') {
        out += '%';
        ++i;
        continue;
      }
    }
    out += Message[i];
  }
  return out;
}

}  // namespace

// Zero means no error and gives an empty text. A number missing from the table still gives a
// usable one: 12345 becomes "Unknown Error 12345". Texts are cut to 255 characters.
std::string GetWinsockErrorText(int Number) {
  if (Number == 0) return "";
  auto it = StringTable().find(Number + 5000);
  std::string text = it != StringTable().end() ? it->second : "Unknown Error " + std::to_string(Number);
  return text.substr(0, 255);
}

// Does not return, and callers rely on that to stop after a failure. Message 0 throws the error's
// text alone. Error 10061 with message 20008 finds the template at 25008 and throws "Error 10061
// (Connection refused) connecting".
void RaiseSockError(int Error, int Message) {
  // The table is asked first because GetWinsockErrorText would answer a missing number with
  // "Unknown Error", and that would then pass for a template.
  bool hasText = Message != 0 && StringTable().count(Message + 5000) != 0;
  std::string message = hasText ? GetWinsockErrorText(Message) : std::string();
  std::string errorText = GetWinsockErrorText(Error);
  if (message.empty()) throw ESockError(errorText);
  throw ESockError(FormatMessage(message, Error, errorText));
}

// The code is the index into the array, so the order of the texts is fixed by the info codes. A
// new text at the end needs the upper bound of 10 raised too; codes outside the range give an
// empty string.
std::string SockInfoText(int Code) {
  static const char* const kTexts[] = {"Inactive",       "Looking-up a host name", "Connecting",
                                       "Connection",     "Listening",              "Receiving Data",
                                       "Sending Data",   "Closed",                 "Connection timed out",
                                       "Accepting connection", "Error: No such socket"};
  return Code >= 0 && Code <= 10 ? kTexts[Code] : "";
}

}  // namespace pw
