// Registry keys and typed values under a per-user and a machine root.
//
// Each root is one file (an INI file: one section per key, one entry per value) that several
// processes may change at once; every call reads or changes the file as it is now. Key paths are
// backslash-separated; key paths and value names are matched ignoring ASCII case and keep the
// spelling they were created with. The empty value name is the key's default value.
//
// The files: $PW_REGISTRY_USER, else $XDG_CONFIG_HOME/pelliwen/registry-user.ini (or
// ~/.config/...), mode 0600; $PW_REGISTRY_MACHINE, else /var/lib/pelliwen/registry-machine.ini.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

enum class RegRoot { CurrentUser, LocalMachine };

// The numbers are the Windows type codes, so that system code can keep them.
enum class RegType : uint32_t { String = 1, ExpandString = 2, Binary = 3, Dword = 4 };

struct RegValue {
  RegType type = RegType::String;
  std::string data;    // String, ExpandString: the text; Binary: the bytes
  uint32_t dword = 0;  // Dword
  bool operator==(const RegValue&) const = default;
};

// A key path that cannot name a key, a key that is gone, or a key removed while it has subkeys.
// Failures of the file system are std::system_error.
class RegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::filesystem::path registryFile(RegRoot root);

class RegKey {
 public:
  // nullopt when the key does not exist. The empty path is the root, which always exists.
  static std::optional<RegKey> open(RegRoot root, std::string_view path);
  // Opens the key, creating it and every missing parent.
  static RegKey create(RegRoot root, std::string_view path);
  // Removes a key without subkeys (RegistryError when it has some); false when it does not exist.
  static bool remove(RegRoot root, std::string_view path);
  // Removes a key with all its subkeys; false when it does not exist.
  static bool removeTree(RegRoot root, std::string_view path);

  // Normalised: no leading or trailing backslash.
  const std::string& path() const { return path_; }
  bool exists() const;

  std::optional<RegValue> value(std::string_view name) const;
  // The text of a String or ExpandString value; nullopt for other types.
  std::optional<std::string> stringValue(std::string_view name) const;
  std::optional<uint32_t> dwordValue(std::string_view name) const;
  std::vector<std::string> valueNames() const;
  std::vector<std::string> subKeyNames() const;

  // Writers raise RegistryError when the key has been removed meanwhile.
  void setValue(std::string_view name, const RegValue& value);
  void setString(std::string_view name, std::string_view text, RegType type = RegType::String);
  void setDword(std::string_view name, uint32_t number);
  void setBinary(std::string_view name, std::string_view bytes);
  bool removeValue(std::string_view name);

 private:
  RegKey(RegRoot root, std::string path) : root_(root), path_(std::move(path)) {}
  RegRoot root_;
  std::string path_;
};

}  // namespace plat
