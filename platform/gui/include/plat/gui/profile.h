// The application's profile in the registry (per-user root of platform/registry): sections are keys
// below Software\<registry key>\<profile name>, entries their values, as the Windows programs keep
// their settings with SetRegistryKey and the profile calls.
//
// How to use
// ----------
//   plat::gui::Profile profile("Vantorine", "ZW for CE");
//   int show = profile.getInt("Start Up", "Show ETK Load Options Dialog", 1);
//   profile.writeString("Views", "Tree View Font", text);
// Tests point the per-user root at a temporary file with PW_REGISTRY_USER.
#pragma once

#include <optional>
#include <string>

namespace plat::gui {

class Profile {
 public:
  Profile(std::string registryKey, std::string profileName);
  // Software\<registry key>\<profile name>
  const std::string& key() const { return key_; }

  std::string getString(const std::string& section, const std::string& entry, const std::string& fallback = {}) const;
  // A DWORD value, or a string that reads as a number; the fallback otherwise.
  int getInt(const std::string& section, const std::string& entry, int fallback) const;
  std::optional<std::string> getBinary(const std::string& section, const std::string& entry) const;
  // False when the registry cannot be written.
  bool writeString(const std::string& section, const std::string& entry, const std::string& value);
  bool writeInt(const std::string& section, const std::string& entry, int value);
  bool writeBinary(const std::string& section, const std::string& entry, const std::string& bytes);
  bool removeEntry(const std::string& section, const std::string& entry);

 private:
  std::string key_;
};

}  // namespace plat::gui
