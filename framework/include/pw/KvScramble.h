// The reversible scrambling of the ODBC user ids and passwords kept in a settings file.
//
// The key is a setting of the machine, outside the settings file: the machine registry value
// "ScrambleKeyFile" of key "SOFTWARE\Pelliwen\Settings" names a key file; without that value the
// built-in key applies. A key file holds the key as pairs of hexadecimal digits (blanks and line
// ends between them are ignored), every byte 80 to FF, so that scrambled ASCII text holds no line
// end, "=" or zero byte. The ODBC agent and its configuration program must use the same key, and
// a file written with one key reads as other characters with another.
#pragma once

#include <filesystem>
#include <string>

namespace pw {

inline constexpr char kScrambleKeyRegistryKey[] = "SOFTWARE\\Pelliwen\\Settings";
inline constexpr char kScrambleKeyFileValue[] = "ScrambleKeyFile";

// The same call scrambles and unscrambles.
std::string ScrambleText(const std::string& S, const std::string& Key);

const std::string& BuiltInScrambleKey();
// Raises an Exception naming the file when it cannot be read or holds no valid key.
std::string ReadScrambleKeyFile(const std::filesystem::path& File);
// The key in force now: the key file named by the machine setting, else the built-in key.
std::string ScrambleKey();

}  // namespace pw
