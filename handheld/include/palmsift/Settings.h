// The handheld client's two settings, kept in the application's profile (platform/registry, per
// user): the communications server's address and port.
#pragma once

#include <string>

namespace pw::palmsift {

inline constexpr const char* kAppName = "Palmsift";
inline constexpr const char* kRegistryKey = "Local AppWizard-Generated Applications";
inline constexpr const char* kSettingsSection = "Settings";
inline constexpr const char* kAddressKey = "TcpIpAddress";
inline constexpr const char* kPortKey = "TcpIpPort";
// Loopback until the user names a server: an address that belongs to somebody else is no default.
inline constexpr const char* kDefaultAddress = "127.0.0.1";
inline constexpr const char* kDefaultPort = "25250";

struct ServerSettings {
  std::string address = kDefaultAddress;
  std::string port = kDefaultPort;
};

// Both values as stored (strings), the defaults where nothing is stored.
ServerSettings LoadServerSettings();
// False when the profile cannot be written.
bool SaveServerSettings(const ServerSettings& settings);

}  // namespace pw::palmsift
