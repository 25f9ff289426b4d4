/*
 * Stores a tree of keys and typed values in INI files, one file per root, by turning key paths
 * into section names and values into tagged text. Readers fetch the file's present state and
 * decode it; a key object holds just its root and path, so nothing in it can go stale except the
 * key's existence. Writers go through change(), which runs their edit inside IniFile::update, so a
 * check made in the edit sees the document being changed. Paths pass through normalise() first,
 * because keySection() and the subkey tests rely on single backslashes between names.
 */
#include "plat/registry.h"

#include <cstdlib>

#include "plat/ini.h"
#include "plat/text.h"

namespace plat {

namespace fs = std::filesystem;

namespace {

// The file keeps one section per key, named by the escaped key path, and one entry per value:
// "sz:", "expand:" and "hex:" or "dword:" followed by the data. Escapes are "%" and two hex digits,
// for bytes the INI syntax could misread.
constexpr char kRootSection[] = "\\";
// A value really named "@" is stored as "%40", since '@' is in kNameSpecial, and so cannot collide
// with this entry.
constexpr char kDefaultValueName[] = "@";
constexpr char kHeader[] = "; Registry root: one section per key, one line per value. Edit only while no program runs.";

// The parameter is unsigned so that c >> 4 stays within 0..15 as an index; 0x1F gives "1F".
void appendHex(std::string& out, unsigned char c) {
  constexpr char kHex[] = "0123456789ABCDEF";
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The byte that two hex digits stand for, or -1.
int hexByte(char hi, char lo) {
  int h = hexDigit(hi), l = hexDigit(lo);
  return h < 0 || l < 0 ? -1 : h * 16 + l;
}

// Blanks and tabs are escaped at the two ends, while blanks inside stay readable. With
// kNameSpecial, ";[x] @%41 " becomes "%3B%5Bx%5D %40%2541%20". Escaping '%' itself keeps a literal
// "%41" from coming back as "A".
std::string escape(std::string_view s, std::string_view special) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    bool edge = (i == 0 || i + 1 == s.size()) && (c == ' ' || c == '\t');
    if (c < 0x20 || c == 0x7F || c == '%' || edge || special.find(static_cast<char>(c)) != std::string_view::npos) {
      out += '%';
      appendHex(out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::optional<std::string> unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // Two digits must follow the sign: "%4" is refused because i + 2 equals its size of 2, while
    // "%41" has size 3 and passes.
    if (i + 2 >= s.size()) return std::nullopt;
    int byte = hexByte(s[i + 1], s[i + 2]);
    if (byte < 0) return std::nullopt;
    out += static_cast<char>(byte);
    i += 2;
  }
  return out;
}

// Characters that would end or confuse a section name or a key name of the file.
constexpr std::string_view kNameSpecial = "=[];@";

// Expects a normalised path. Each name is escaped by itself and joined with plain backslashes, so
// the separators stay visible to isUnder() and subKeyNames(), and blanks at the ends of each name
// are protected. "Odd]Name=1\x" becomes "Odd%5DName%3D1\x".
std::string keySection(const std::string& path) {
  if (path.empty()) return kRootSection;
  std::string out;
  size_t start = 0;
  for (;;) {
    size_t sep = path.find('\\', start);
    // For the last name sep is npos; sep - start is then still at least the length that is left,
    // so substr takes the rest.
    out += escape(std::string_view(path).substr(start, sep - start), kNameSpecial);
    if (sep == std::string::npos) return out;
    out += '\\';
    start = sep + 1;
  }
}

std::string valueKey(std::string_view name) { return name.empty() ? kDefaultValueName : escape(name, kNameSpecial); }

// "\A\" becomes "A", and a lone "\" becomes the empty path of the root. A doubled backslash inside
// would mean a key with an empty name, so it is refused.
std::string normalise(std::string_view path) {
  while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  if (path.find("\\\\") != std::string_view::npos)
    throw RegistryError("invalid registry key path \"" + std::string(path) + "\": empty key name");
  return std::string(path);
}

std::string encode(const RegValue& v) {
  switch (v.type) {
    case RegType::String:
      return "sz:" + escape(v.data, "");
    case RegType::ExpandString:
      return "expand:" + escape(v.data, "");
    case RegType::Dword:
      return "dword:" + std::to_string(v.dword);
    case RegType::Binary: {
      std::string out = "hex:";
      for (unsigned char c : v.data) appendHex(out, c);
      return out;
    }
  }
  // Reached when type holds a number outside the enum, which a cast can produce.
  throw RegistryError("unknown registry value type");
}

// A value edited by hand into something unreadable counts as absent.
std::optional<RegValue> decode(std::string_view text) {
  // The first colon ends the kind, so "sz:a:b" keeps "a:b" as its data.
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view kind = text.substr(0, colon), data = text.substr(colon + 1);
  RegValue v;
  if (kind == "sz" || kind == "expand") {
    v.type = kind == "sz" ? RegType::String : RegType::ExpandString;
    std::optional<std::string> unescaped = unescape(data);
    if (!unescaped) return std::nullopt;
    v.data = *unescaped;
    return v;
  }
  if (kind == "dword") {
    v.type = RegType::Dword;
    std::optional<std::uint32_t> dword = parseDecimal<std::uint32_t>(data);
    if (!dword) return std::nullopt;
    v.dword = *dword;
    return v;
  }
  if (kind == "hex") {
    v.type = RegType::Binary;
    // Must come before the loop, which reads data[i + 1] for each even i.
    if (data.size() % 2) return std::nullopt;
    for (size_t i = 0; i < data.size(); i += 2) {
      int byte = hexByte(data[i], data[i + 1]);
      if (byte < 0) return std::nullopt;
      v.data += static_cast<char>(byte);
    }
    return v;
  }
  return std::nullopt;
}

IniFile rootFile(RegRoot root) { return IniFile(registryFile(root), root == RegRoot::CurrentUser ? 0600 : 0644); }

// Writers reach the file through here. An exception thrown by edit passes on to the caller, which
// is how a removed key or leftover subkeys are reported.
void change(RegRoot root, const std::function<void(IniDocument&)>& edit) {
  IniFile file = rootFile(root);
  std::error_code ec;
  fs::create_directories(file.path().parent_path(), ec);  // a failure shows when the file is written
  file.update([&](IniDocument& doc) {
    // The text is tested as well as the sections, so a file that holds nothing but comments keeps
    // them.
    if (doc.sections().empty() && doc.text().empty()) doc = IniDocument::parse(std::string(kHeader) + "\n");
    edit(doc);
  });
}

// Takes escaped section names and matches at any depth. The backslash test keeps "AB\C" from
// counting as a subkey of "A", and the + 1 demands at least one character after the separator.
bool isUnder(std::string_view section, std::string_view parentSection) {
  return section.size() > parentSection.size() + 1 &&
         iniNamesEqual(section.substr(0, parentSection.size()), parentSection) && section[parentSection.size()] == '\\';
}

// A variable that is set but empty counts as unset.
std::string envOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

}  // namespace

fs::path registryFile(RegRoot root) {
  if (root == RegRoot::LocalMachine) return envOr("PW_REGISTRY_MACHINE", "/var/lib/pelliwen/registry-machine.ini");
  std::string own = envOr("PW_REGISTRY_USER", "");
  if (!own.empty()) return own;
  fs::path config = envOr("XDG_CONFIG_HOME", "");
  if (config.empty()) config = fs::path(envOr("HOME", "/")) / ".config";
  return config / "pelliwen" / "registry-user.ini";
}

std::optional<RegKey> RegKey::open(RegRoot root, std::string_view path) {
  RegKey key(root, normalise(path));
  if (!key.exists()) return std::nullopt;
  return key;
}

RegKey RegKey::create(RegRoot root, std::string_view path) {
  RegKey key(root, normalise(path));
  // The root needs no section, so the file is not touched.
  if (key.path_.empty()) return key;
  change(root, [&](IniDocument& doc) {
    // For "A\B\C" this adds "A" and "A\B" before the key itself. subKeyNames() finds a child by
    // the child's own section, so without these the parents would be missing from the lists.
    for (size_t sep = key.path_.find('\\'); sep != std::string::npos; sep = key.path_.find('\\', sep + 1))
      doc.addSection(keySection(key.path_.substr(0, sep)));
    doc.addSection(keySection(key.path_));
  });
  return key;
}

// Removes the key and, with tree, its subkeys; without tree a key with subkeys is refused.
static bool removeKey(RegRoot root, std::string_view path, bool tree) {
  std::string p = normalise(path);
  if (p.empty()) throw RegistryError("the registry root cannot be removed");
  // Looking first avoids changing the file for an absent key. The key may still vanish before the
  // edit runs, so the result comes from removeSection() and not from this test.
  if (!RegKey::open(root, p)) return false;
  bool removed = false;
  std::string section = keySection(p);
  change(root, [&](IniDocument& doc) {
    for (const std::string& s : doc.sections()) {
      if (!isUnder(s, section)) continue;
      // Thrown at the first subkey found, before any section has been removed.
      if (!tree) throw RegistryError("registry key \"" + p + "\" has subkeys");
      doc.removeSection(s);
    }
    removed = doc.removeSection(section);
  });
  return removed;
}

bool RegKey::remove(RegRoot root, std::string_view path) { return removeKey(root, path, false); }

bool RegKey::removeTree(RegRoot root, std::string_view path) { return removeKey(root, path, true); }

bool RegKey::exists() const { return path_.empty() || rootFile(root_).snapshot().hasSection(keySection(path_)); }

std::optional<RegValue> RegKey::value(std::string_view name) const {
  std::optional<std::string> text = rootFile(root_).read(keySection(path_), valueKey(name));
  return text ? decode(*text) : std::nullopt;
}

std::optional<std::string> RegKey::stringValue(std::string_view name) const {
  std::optional<RegValue> v = value(name);
  if (!v || (v->type != RegType::String && v->type != RegType::ExpandString)) return std::nullopt;
  return v->data;
}

std::optional<uint32_t> RegKey::dwordValue(std::string_view name) const {
  std::optional<RegValue> v = value(name);
  if (!v || v->type != RegType::Dword) return std::nullopt;
  return v->dword;
}

std::vector<std::string> RegKey::valueNames() const {
  IniDocument doc = rootFile(root_).snapshot();
  std::string section = keySection(path_);
  std::vector<std::string> names;
  for (const std::string& key : doc.keys(section)) {
    std::optional<std::string> text = doc.get(section, key);
    // Skips what decode() refuses, so the list agrees with value().
    if (!text || !decode(*text)) continue;
    // Compared in escaped form: a value named "@" reads "%40" here and takes the other branch.
    if (key == kDefaultValueName) {
      names.emplace_back();
    } else if (std::optional<std::string> name = unescape(key)) {
      names.push_back(*name);
    }
  }
  return names;
}

std::vector<std::string> RegKey::subKeyNames() const {
  IniDocument doc = rootFile(root_).snapshot();
  std::string section = keySection(path_);
  std::vector<std::string> names;
  for (const std::string& s : doc.sections()) {
    std::string_view rest;
    // Top-level sections carry no parent prefix, so isUnder() cannot find them. The root's own
    // section holds its values and is not a subkey.
    if (path_.empty()) {
      if (s == kRootSection) continue;
      rest = s;
    } else if (isUnder(s, section)) {
      rest = std::string_view(s).substr(section.size() + 1);
    } else {
      continue;
    }
    // A backslash left over marks a deeper descendant: under "Software", the section
    // "Software\A\B" leaves "A\B" and is skipped, while "Software\A" leaves "A".
    if (rest.find('\\') != std::string_view::npos) continue;
    if (std::optional<std::string> name = unescape(rest)) names.push_back(*name);
  }
  return names;
}

void RegKey::setValue(std::string_view name, const RegValue& value) {
  std::string section = keySection(path_);
  std::string key = valueKey(name);
  std::string text = encode(value);
  change(root_, [&](IniDocument& doc) {
    // Checked inside the edit so that a key removed by another process is not brought back by
    // set(). The root is exempt, as its section may not exist before its first value.
    if (!path_.empty() && !doc.hasSection(section))
      throw RegistryError("registry key \"" + path_ + "\" has been removed");
    doc.set(section, key, text);
  });
}

void RegKey::setString(std::string_view name, std::string_view text, RegType type) {
  // With Dword, encode() would write the number 0 and lose the text.
  if (type != RegType::String && type != RegType::ExpandString) throw RegistryError("not a string type");
  setValue(name, RegValue{type, std::string(text), 0});
}

void RegKey::setDword(std::string_view name, uint32_t number) { setValue(name, RegValue{RegType::Dword, {}, number}); }

void RegKey::setBinary(std::string_view name, std::string_view bytes) {
  setValue(name, RegValue{RegType::Binary, std::string(bytes), 0});
}

bool RegKey::removeValue(std::string_view name) {
  bool removed = false;
  std::string section = keySection(path_);
  std::string key = valueKey(name);
  // Avoids a change to the file when there is nothing to remove; the edit still reports what it
  // found itself.
  if (!rootFile(root_).read(section, key)) return false;
  change(root_, [&](IniDocument& doc) { removed = doc.removeKey(section, key); });
  return removed;
}

}  // namespace plat
