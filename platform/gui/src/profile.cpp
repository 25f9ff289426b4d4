#include "plat/gui/profile.h"

#include <charconv>

#include "plat/registry.h"

namespace plat::gui {

Profile::Profile(std::string registryKey, std::string profileName)
    : key_("Software\\" + registryKey + "\\" + profileName) {}

std::string Profile::getString(const std::string& section, const std::string& entry, const std::string& fallback) const {
  try {
    auto key = RegKey::open(RegRoot::CurrentUser, key_ + "\\" + section);
    if (!key) return fallback;
    return key->stringValue(entry).value_or(fallback);
  } catch (...) {
    return fallback;
  }
}

int Profile::getInt(const std::string& section, const std::string& entry, int fallback) const {
  try {
    auto key = RegKey::open(RegRoot::CurrentUser, key_ + "\\" + section);
    if (!key) return fallback;
    if (auto d = key->dwordValue(entry)) return static_cast<int>(*d);
    if (auto s = key->stringValue(entry)) {
      int v = 0;
      auto [end, ec] = std::from_chars(s->data(), s->data() + s->size(), v);
      if (ec == std::errc() && end == s->data() + s->size()) return v;
    }
  } catch (...) {
  }
  return fallback;
}

std::optional<std::string> Profile::getBinary(const std::string& section, const std::string& entry) const {
  try {
    auto key = RegKey::open(RegRoot::CurrentUser, key_ + "\\" + section);
    if (!key) return std::nullopt;
    auto v = key->value(entry);
    if (!v || v->type != RegType::Binary) return std::nullopt;
    return v->data;
  } catch (...) {
    return std::nullopt;
  }
}

bool Profile::writeString(const std::string& section, const std::string& entry, const std::string& value) {
  try {
    RegKey::create(RegRoot::CurrentUser, key_ + "\\" + section).setString(entry, value);
    return true;
  } catch (...) {
    return false;
  }
}

bool Profile::writeInt(const std::string& section, const std::string& entry, int value) {
  try {
    RegKey::create(RegRoot::CurrentUser, key_ + "\\" + section).setDword(entry, static_cast<uint32_t>(value));
    return true;
  } catch (...) {
    return false;
  }
}

bool Profile::writeBinary(const std::string& section, const std::string& entry, const std::string& bytes) {
  try {
    RegKey::create(RegRoot::CurrentUser, key_ + "\\" + section).setBinary(entry, bytes);
    return true;
  } catch (...) {
    return false;
  }
}

bool Profile::removeEntry(const std::string& section, const std::string& entry) {
  try {
    auto key = RegKey::open(RegRoot::CurrentUser, key_ + "\\" + section);
    return key && key->removeValue(entry);
  } catch (...) {
    return false;
  }
}

}  // namespace plat::gui
