/*
 * Keeps a program's settings in the per-user registry, with one subkey per section under a path
 * that the constructor builds once. Each call opens or creates its section key anew, so no handle
 * lives between calls. The readers take a missing section or entry as normal and give the fallback
 * or nullopt without a log line. An exception from the registry layer is caught in the method
 * itself, logged through reportFailure and turned into that same answer, or into false for a write
 * or removal.
 */
#include "plat/gui/profile.h"

#include <charconv>

#include "plat/registry.h"
#include "report.h"

namespace plat::gui {

namespace {
// A registry that cannot be read or written leaves the program on its defaults and its settings
// unsaved: the caller gets the fallback or false, the log gets why.
void reportFailure(const char* what, const std::string& key, const std::string& section, const std::string& entry) {
  // Works only while a catch block is active, because reportException rethrows the current
  // exception to describe it.
  detail::reportException(std::string(what) + " of " + key + "\\" + section + "\\" + entry);
}
}  // namespace

// The names "Demo" and "Editor" give the key "Software\Demo\Editor", and a section "View" is then
// its subkey "View".
Profile::Profile(std::string registryKey, std::string profileName)
    : key_("Software\\" + registryKey + "\\" + profileName) {}

std::string Profile::getString(const std::string& section, const std::string& entry, const std::string& fallback) const {
  try {
    auto key = RegKey::open(RegRoot::CurrentUser, key_ + "\\" + section);
    if (!key) return fallback;
    return key->stringValue(entry).value_or(fallback);
  } catch (...) {
    reportFailure("a profile read", key_, section, entry);
    return fallback;
  }
}

int Profile::getInt(const std::string& section, const std::string& entry, int fallback) const {
  try {
    auto key = RegKey::open(RegRoot::CurrentUser, key_ + "\\" + section);
    if (!key) return fallback;
    // Undoes the cast in writeInt: -1 is stored as 0xFFFFFFFF and comes back as -1.
    if (auto d = key->dwordValue(entry)) return static_cast<int>(*d);
    if (auto s = key->stringValue(entry)) {
      int v = 0;
      auto [end, ec] = std::from_chars(s->data(), s->data() + s->size(), v);
      // Text counts only if all of it is one number: "12" gives 12, while "12px", " 12" and a
      // value beyond the range of int give the fallback.
      if (ec == std::errc() && end == s->data() + s->size()) return v;
    }
  } catch (...) {
    reportFailure("a profile read", key_, section, entry);
  }
  return fallback;
}

std::optional<std::string> Profile::getBinary(const std::string& section, const std::string& entry) const {
  try {
    auto key = RegKey::open(RegRoot::CurrentUser, key_ + "\\" + section);
    if (!key) return std::nullopt;
    auto v = key->value(entry);
    // An entry of another type counts as absent; a binary entry of no bytes is still a value and
    // comes back as an empty string.
    if (!v || v->type != RegType::Binary) return std::nullopt;
    return v->data;
  } catch (...) {
    reportFailure("a profile read", key_, section, entry);
    return std::nullopt;
  }
}

bool Profile::writeString(const std::string& section, const std::string& entry, const std::string& value) {
  try {
    RegKey::create(RegRoot::CurrentUser, key_ + "\\" + section).setString(entry, value);
    return true;
  } catch (...) {
    reportFailure("a profile write", key_, section, entry);
    return false;
  }
}

bool Profile::writeInt(const std::string& section, const std::string& entry, int value) {
  try {
    RegKey::create(RegRoot::CurrentUser, key_ + "\\" + section).setDword(entry, static_cast<uint32_t>(value));
    return true;
  } catch (...) {
    reportFailure("a profile write", key_, section, entry);
    return false;
  }
}

bool Profile::writeBinary(const std::string& section, const std::string& entry, const std::string& bytes) {
  try {
    RegKey::create(RegRoot::CurrentUser, key_ + "\\" + section).setBinary(entry, bytes);
    return true;
  } catch (...) {
    reportFailure("a profile write", key_, section, entry);
    return false;
  }
}

bool Profile::removeEntry(const std::string& section, const std::string& entry) {
  try {
    auto key = RegKey::open(RegRoot::CurrentUser, key_ + "\\" + section);
    // Goes through open, not create as the writers do, and a section that is not there simply
    // gives false.
    return key && key->removeValue(entry);
  } catch (...) {
    reportFailure("a profile removal", key_, section, entry);
    return false;
  }
}

}  // namespace plat::gui
