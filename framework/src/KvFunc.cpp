/*
 * Checks single settings values and derives file names from a program's path. A validator returns
 * true for a good value; for a bad one it hands a message to Reject, whose false becomes its own
 * result. Values are judged after trimming, but the caller's text stays as it was, outer blanks
 * included.
 */
#include "pw/KvFunc.h"

#include <cstdio>
#include <filesystem>
#include <mutex>

#include "plat/program.h"
#include "pw/Exception.h"
#include "pw/KvIni.h"
#include "pw/KvTrace.h"
#include "pw/Strings.h"

namespace pw {

namespace {

std::mutex gWarningLock;
TWarningBox gWarningBox;

bool Reject(const std::string& Text) {
  TWarningBox box;
  {
    std::lock_guard<std::mutex> lock(gWarningLock);
    // Copied under the lock and called after its release: a box that calls SetWarningBox would
    // otherwise wait for itself.
    box = gWarningBox;
  }
  if (box) {
    box(Text);
  } else {
    std::fprintf(stderr, "%s\n", Text.c_str());
  }
  // The constant false lets a validator write its test as "good || Reject(text)".
  return false;
}

// Also true for an empty string, so the callers test the length as well.
bool IsHexDigits(const std::string& S) {
  for (char c : S) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    if (!hex) return false;
  }
  return true;
}

// Both bounds are allowed; text that StrToInt refuses counts as out of range.
bool IntegerIn(const std::string& S, int Low, int High) {
  try {
    int value = StrToInt(S);
    return value >= Low && value <= High;
  } catch (const EConvertError&) {
    return false;
  }
}

// The user id and password validators share their rule: no blank, no period, and no byte of 0x80
// or above (scrambling such a byte can give a line end or a byte the file trims away).
bool ValidateCredential(const std::string& S, const std::string& What) {
  std::string s = Trim(S);
  if (s.find_first_of(" .") != std::string::npos) return Reject("No spaces or periods allowed in " + What + ".");
  for (unsigned char c : s) {
    if (c >= 0x80) return Reject("Only characters below 128 allowed in " + What + ".");
  }
  return true;
}

}  // namespace

bool IsWindowsNT() {
  Trace(701);
  return true;
}

std::string FileNameWithExt(const std::string& ProgramFile, const std::string& Ext) {
  if (Ext.find('.') != std::string::npos) throw Exception("Invalid file extension - no dots allowed");
  if (Ext.empty() || Ext.size() > 3) throw Exception("Invalid file extension - 1 to 3 characters needed");
  std::filesystem::path file(ProgramFile);
  std::string name = file.filename().string();
  // Only ".exe" is cut: with INI, "Agent.exe" becomes "Agent.INI" but "Agent.v2" becomes
  // "Agent.v2.INI". The size test keeps a file called just ".exe" from losing its whole name.
  if (name.size() > 4 && plat::iniNamesEqual(name.substr(name.size() - 4), ".exe")) name.resize(name.size() - 4);
  return file.replace_filename(name + "." + Ext).string();
}

std::string ModuleFileNameWithExt(const std::string& Ext) { return FileNameWithExt(plat::programFile(), Ext); }

void SetWarningBox(TWarningBox Box) {
  std::lock_guard<std::mutex> lock(gWarningLock);
  gWarningBox = std::move(Box);
}

bool ValidateAliasName(const std::string& S, const std::vector<std::string>& OtherNames) {
  std::string problem = AliasNameProblem(S, OtherNames);
  // An empty problem text means a good name, so Reject runs only when there is something to
  // report.
  return problem.empty() || Reject(problem);
}

bool ValidateNetbiosName(const std::string& S) {
  std::string s = Trim(S);
  return (!s.empty() && s.size() <= 16) || Reject("A one to sixteen character NetBIOS name is required.");
}

bool ValidateTcpAddress(const std::string& S) {
  const std::string format = "Invalid TCP/IP address format.  Example: 22.255.73.0";
  std::string rest = Trim(S);
  if (rest.find(' ') != std::string::npos) return Reject("No spaces allowed in TCP/IP address.");
  int parts = 0;
  for (;;) {
    std::string part;
    SplitFirst(rest, ".", part);
    // An address that ends early, such as "10.0.1", leaves the loop with three parts and fails the
    // count below.
    if (part.empty()) break;
    ++parts;
    // Digits only: a sign is no part of an address.
    bool digits = part.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || !IntegerIn(part, 0, 255)) return Reject(format);
  }
  return parts == 4 || Reject(format);
}

bool ValidateTcpPort(const std::string& S) {
  return IntegerIn(Trim(S), 1, 65535) || Reject("TCP/IP Port must be a number between 1 and 65535.");
}

bool ValidateSpxNetwork(const std::string& S) {
  std::string s = Trim(S);
  return (s.size() == 8 && IsHexDigits(s)) || Reject("SPX/IPX network address must be an 8 digit hexadecimal number.");
}

bool ValidateSpxNode(const std::string& S) {
  std::string s = Trim(S);
  return (s.size() == 12 && IsHexDigits(s)) || Reject("SPX/IPX node address must be an 12 digit hexadecimal number.");
}

bool ValidateSpxSocket(const std::string& S) {
  return IntegerIn(Trim(S), 1, 32767) || Reject("SPX/IPX Socket must be a number between 1 and 32767.");
}

bool ValidateUserId(const std::string& S) { return ValidateCredential(S, "user ID"); }

bool ValidatePassword(const std::string& S) { return ValidateCredential(S, "password"); }

}  // namespace pw
