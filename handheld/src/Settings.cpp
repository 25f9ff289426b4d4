/*
 * Loads and saves the server's address and port as text, both ways through one profile and the
 * same keys.
 */
#include "palmsift/Settings.h"

#include "plat/gui/profile.h"

namespace pw::palmsift {

namespace {
plat::gui::Profile AppProfile() { return plat::gui::Profile(kRegistryKey, kAppName); }
}  // namespace

ServerSettings LoadServerSettings() {
  const plat::gui::Profile profile = AppProfile();
  ServerSettings s;
  s.address = profile.getString(kSettingsSection, kAddressKey, kDefaultAddress);
  s.port = profile.getString(kSettingsSection, kPortKey, kDefaultPort);
  return s;
}

bool SaveServerSettings(const ServerSettings& settings) {
  plat::gui::Profile profile = AppProfile();
  const bool address = profile.writeString(kSettingsSection, kAddressKey, settings.address);
  // The port is written before the address result is tested, so a failed address write does not
  // skip it; true needs both.
  return profile.writeString(kSettingsSection, kPortKey, settings.port) && address;
}

}  // namespace pw::palmsift
