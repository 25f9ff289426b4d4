// Small helpers of every suite program and the validators of what a user types into a settings
// form before it is written to a settings file.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pw {

// The suite runs on an NT-style platform only.
bool IsWindowsNT();

// The running program's file with its extension replaced: "<program folder>/<program name>." + Ext,
// where a trailing ".exe" (any case) of the program name is dropped first. Only the file name
// changes, never a folder name. Ext must have 1 to 3 characters and no ".".
std::string ModuleFileNameWithExt(const std::string& Ext);
// The same rule applied to a given program file.
std::string FileNameWithExt(const std::string& ProgramFile, const std::string& Ext);

// How a validator shows its rejection: a modal warning box with one OK button in the
// configuration programs, which install it at start-up. Until then the text goes to standard error.
using TWarningBox = std::function<void(const std::string& Text)>;
void SetWarningBox(TWarningBox Box);

// Every validator trims the text first, never changes it, and on rejection shows its message
// through the warning box and returns false.

// OtherNames: the names of the other aliases of the same settings file (their sections share one
// name space); the alias being edited is not among them.
bool ValidateAliasName(const std::string& S, const std::vector<std::string>& OtherNames = {});
bool ValidateNetbiosName(const std::string& S);
bool ValidateTcpAddress(const std::string& S);
bool ValidateTcpPort(const std::string& S);
bool ValidateSpxNetwork(const std::string& S);
bool ValidateSpxNode(const std::string& S);
bool ValidateSpxSocket(const std::string& S);
bool ValidateUserId(const std::string& S);
bool ValidatePassword(const std::string& S);

}  // namespace pw
