// INI files in the form of the classic profile functions: "[section]" lines and "key=value" lines.
//
// - Section and key names are matched ignoring ASCII case; names and values are trimmed of blanks
//   and tabs on both sides when read, as the profile functions do.
// - Lines starting with ";" are comments. Comments, blank lines and any line that is neither a
//   section nor a key are kept unchanged when the file is written.
// - CR LF and LF line ends are both read; a rewritten file keeps the line end of its first line.
// - Bytes of 0x80 and above pass through unchanged; nothing is limited in size.
// - A section named twice reads as one: its keys are found in the first place that has them, and
//   removing a key or a section removes it everywhere.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// A name or value that the file cannot hold (a line end in a value, "=" in a key, ...).
class IniError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// ASCII-only case-insensitive comparison, as every name lookup of the file uses.
bool iniNamesEqual(std::string_view a, std::string_view b);

// The lines of one INI text with lookups and edits that leave every other line as it was.
class IniDocument {
 public:
  IniDocument() = default;
  static IniDocument parse(std::string_view text);
  // The text of the document; every line ends with the document's line end.
  std::string text() const;

  std::optional<std::string> get(std::string_view section, std::string_view key) const;
  bool hasSection(std::string_view section) const;
  // Section names in file order, each once, spelt as first written.
  std::vector<std::string> sections() const;
  // Key names of the section in file order, each once, spelt as first written.
  std::vector<std::string> keys(std::string_view section) const;

  // Replaces the value of the key (the key keeps its spelling), or adds the key after the last key of its section, or
  // adds the section at the end. Throws IniError for a name or value the file cannot hold.
  void set(std::string_view section, std::string_view key, std::string_view value);
  // Adds an empty section at the end unless it exists.
  void addSection(std::string_view section);
  // Remove every occurrence; true when something was removed.
  bool removeKey(std::string_view section, std::string_view key);
  bool removeSection(std::string_view section);

  // Throw IniError unless the name or value can be written and read back unchanged.
  static void checkSectionName(std::string_view section);
  static void checkKeyName(std::string_view key);
  static void checkValue(std::string_view value);

 private:
  enum class Kind { Other, Section, Key };
  struct Line {
    std::string text;
    Kind kind = Kind::Other;
    std::string name;    // section or key name, trimmed
    size_t valueAt = 0;  // for keys: where the value begins in text
  };
  // Indexes [first, end) of the lines of every section with this name.
  std::vector<std::pair<size_t, size_t>> ranges(std::string_view section) const;
  static Line classify(std::string text);

  std::vector<Line> lines_;
  std::string eol_ = "\n";
};

// One INI file on disk. Every call reads the file as it is now; every write is one locked
// read-change-replace of the whole file (see plat/lockedfile.h), so writers in several processes
// lose none of each other's changes.
class IniFile {
 public:
  // createMode: permission bits of a new file; ownerOnly: the file holds secrets, so group and
  // other bits are cleared on every write.
  explicit IniFile(std::filesystem::path file, mode_t createMode = 0666, bool ownerOnly = false);

  const std::filesystem::path& path() const { return file_; }

  std::optional<std::string> read(std::string_view section, std::string_view key) const;
  std::string readString(std::string_view section, std::string_view key, std::string_view def) const;
  std::vector<std::string> readKeys(std::string_view section) const;
  std::vector<std::string> readSections() const;
  // The whole file at one moment, for a caller that reads many values that belong together.
  IniDocument snapshot() const;

  void write(std::string_view section, std::string_view key, std::string_view value);
  void removeKey(std::string_view section, std::string_view key);
  void removeSection(std::string_view section);
  // Several changes as one: the file is replaced once, after change returns; an exception from
  // change leaves the file as it was.
  void update(const std::function<void(IniDocument&)>& change);

 private:
  std::filesystem::path file_;
  mode_t createMode_;
  bool ownerOnly_;
};

}  // namespace plat
