/*
 * Turns INI text into a list of classified lines, answers lookups from that list, and edits it so
 * that untouched lines go back out with their own text. parse() cuts the text and classify() tags
 * the lines; ranges() then finds the stretches that belong to a section, and lookups and edits
 * within a section start from those index pairs. The pairs are plain indexes into lines_, so an
 * insert or erase makes later ones stale. IniFile keeps no parsed state between calls: a read
 * parses a fresh snapshot, and a change runs inside update(), under the lock that
 * rewriteLockedFile() holds.
 */
#include "plat/ini.h"

#include <algorithm>

#include "plat/lockedfile.h"
#include "plat/text.h"

namespace plat {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Returns a view into the caller's characters, so the result is valid only as long as they are. A
// string of nothing but blanks comes back empty, which callers use as the test for a blank line.
std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool hasLineEnd(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// trim() cuts only from the ends, so an equal length means that nothing was cut.
bool trimmed(std::string_view s) { return trim(s).size() == s.size(); }

}  // namespace

bool iniNamesEqual(std::string_view a, std::string_view b) { return plat::equalsIgnoreCase(a, b); }

// The name is copied out and the value is kept as an offset, so moving the string into the line at
// the end leaves both valid. "k = v" gives the name "k" and valueAt 3; the blank after "=" is left
// for get() to trim.
IniDocument::Line IniDocument::classify(std::string text) {
  Line line;
  std::string_view t = trim(text);
  if (!t.empty() && t.front() == '[') {
    // The first "]" ends the name; what follows it is ignored but stays in the text, so "[A] x" is
    // section "A". Without a "]" the line stays Other, even when it holds an "=".
    size_t close = t.find(']');
    if (close != std::string_view::npos) {
      line.kind = Kind::Section;
      line.name = std::string(trim(t.substr(1, close - 1)));
    }
  } else if (!t.empty() && t.front() != ';') {
    // Searched in the untrimmed text, because valueAt must index the stored line. The first "="
    // splits, so "k=a=b" has the value "a=b". A line with only blanks before the "=" has no key
    // and stays Other.
    size_t eq = text.find('=');
    std::string_view key = eq == std::string::npos ? std::string_view() : trim(std::string_view(text).substr(0, eq));
    if (!key.empty()) {
      line.kind = Kind::Key;
      line.name = std::string(key);
      line.valueAt = eq + 1;
    }
  }
  line.text = std::move(text);
  return line;
}

IniDocument IniDocument::parse(std::string_view text) {
  IniDocument doc;
  size_t first = text.find('\n');
  // The first line decides the line end for the whole text; a text without LF keeps the default
  // "\n".
  if (first != std::string_view::npos && first > 0 && text[first - 1] == '\r') doc.eol_ = "\r\n";
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    // Every CR before the line end belongs to it: a CR kept in the line would be written back
    // before the line end, and read as part of it the next time, so the file would change with
    // every rewrite.
    while (end > start && text[end - 1] == '\r') --end;
    doc.lines_.push_back(classify(std::string(text.substr(start, end - start))));
    start = next;
  }
  return doc;
}

// The last line gets a line end too, so the result can differ from the parsed text: "k=v" comes
// back as "k=v\n".
std::string IniDocument::text() const {
  std::string out;
  for (const Line& line : lines_) {
    out += line.text;
    out += eol_;
  }
  return out;
}

// A range starts at the header and stops before the next header of whatever name, so callers begin
// at first + 1. For the lines "[A]", "k=1", "[B]", "[a]" the section "A" gives (0, 2) and (3, 4).
// Lines before the first header belong to no range.
std::vector<std::pair<size_t, size_t>> IniDocument::ranges(std::string_view section) const {
  std::vector<std::pair<size_t, size_t>> found;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind != Kind::Section || !iniNamesEqual(lines_[i].name, section)) continue;
    size_t end = i + 1;
    while (end < lines_.size() && lines_[end].kind != Kind::Section) ++end;
    found.emplace_back(i, end);
  }
  return found;
}

// Walks the ranges in file order and stops at the first match. A key with nothing after the "="
// gives an empty string, which callers can tell from the nullopt of a missing key.
std::optional<std::string> IniDocument::get(std::string_view section, std::string_view key) const {
  for (auto [first, end] : ranges(section)) {
    for (size_t i = first + 1; i < end; ++i) {
      const Line& line = lines_[i];
      if (line.kind == Kind::Key && iniNamesEqual(line.name, key))
        return std::string(trim(std::string_view(line.text).substr(line.valueAt)));
    }
  }
  return std::nullopt;
}

bool IniDocument::hasSection(std::string_view section) const { return !ranges(section).empty(); }

std::vector<std::string> IniDocument::sections() const {
  std::vector<std::string> names;
  for (const Line& line : lines_) {
    if (line.kind != Kind::Section) continue;
    bool seen = false;
    for (const std::string& name : names) seen = seen || iniNamesEqual(name, line.name);
    if (!seen) names.push_back(line.name);
  }
  return names;
}

std::vector<std::string> IniDocument::keys(std::string_view section) const {
  // Shared by all ranges, so a key repeated in a later place of the section is left out as well. A
  // key is compared with the names found before it, so the work grows with the square of their
  // number.
  std::vector<std::string> names;
  for (auto [first, end] : ranges(section)) {
    for (size_t i = first + 1; i < end; ++i) {
      if (lines_[i].kind != Kind::Key) continue;
      bool seen = false;
      for (const std::string& name : names) seen = seen || iniNamesEqual(name, lines_[i].name);
      if (!seen) names.push_back(lines_[i].name);
    }
  }
  return names;
}

void IniDocument::checkSectionName(std::string_view section) {
  // A "]" would end the name early when the line is read again, and blanks at the ends would be
  // trimmed away.
  if (section.empty() || hasLineEnd(section) || section.find(']') != std::string_view::npos || !trimmed(section))
    throw IniError("invalid section name \"" + std::string(section) + "\" for a settings file");
}

void IniDocument::checkKeyName(std::string_view key) {
  // The empty test comes first because front() needs a character. A leading "[" or ";" would keep
  // classify() from seeing a key, and an "=" would move the split: "a=b" with the value "v" would
  // read as key "a" with the value "b=v".
  if (key.empty() || hasLineEnd(key) || key.find('=') != std::string_view::npos || key.front() == '[' ||
      key.front() == ';' || !trimmed(key))
    throw IniError("invalid key name \"" + std::string(key) + "\" for a settings file");
}

void IniDocument::checkValue(std::string_view value) {
  if (hasLineEnd(value)) throw IniError("a value of a settings file cannot hold a line break");
}

void IniDocument::set(std::string_view section, std::string_view key, std::string_view value) {
  // The checks come before the first change, so a refusal leaves the document as it was.
  checkSectionName(section);
  checkKeyName(key);
  checkValue(value);
  std::string text = std::string(key) + "=" + std::string(value);
  auto found = ranges(section);
  for (auto [first, end] : found) {
    for (size_t i = first + 1; i < end; ++i) {
      if (lines_[i].kind == Kind::Key && iniNamesEqual(lines_[i].name, key)) {
        // Built from the stored name so that the spelling stays, but blanks around the old "=" are
        // lost: "k = old" becomes "k=new". Later duplicates are left alone, since get() returns
        // this first match.
        lines_[i] = classify(lines_[i].name + "=" + std::string(value));
        return;
      }
    }
  }
  if (found.empty()) {
    addSection(section);
    lines_.push_back(classify(std::move(text)));
    return;
  }
  // The section exists without the key, so the key joins its first place. The position starts
  // right after the header, for a section that has no keys, and moves behind the last key found;
  // comments and blank lines below that key stay below the new one.
  auto [first, end] = found.front();
  size_t at = first + 1;
  for (size_t i = first + 1; i < end; ++i) {
    if (lines_[i].kind == Kind::Key) at = i + 1;
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), classify(std::move(text)));
}

void IniDocument::addSection(std::string_view section) {
  checkSectionName(section);
  if (hasSection(section)) return;
  // One blank line sets the new header apart, unless the document is empty or already ends in a
  // blank line.
  if (!lines_.empty() && !trim(lines_.back().text).empty()) lines_.push_back(classify(""));
  lines_.push_back(classify("[" + std::string(section) + "]"));
}

bool IniDocument::removeKey(std::string_view section, std::string_view key) {
  bool removed = false;
  auto found = ranges(section);
  // From the back, so that the indexes of the earlier ranges stay valid.
  for (auto it = found.rbegin(); it != found.rend(); ++it) {
    // The test runs before the decrement, so i goes from the last line down to the one after the
    // header: (0, 3) visits 2 and 1. Going backwards, an erase moves only lines that were already
    // visited.
    for (size_t i = it->second; i-- > it->first + 1;) {
      if (lines_[i].kind == Kind::Key && iniNamesEqual(lines_[i].name, key)) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
        removed = true;
      }
    }
  }
  return removed;
}

bool IniDocument::removeSection(std::string_view section) {
  auto found = ranges(section);
  size_t limit = lines_.size();
  for (auto it = found.rbegin(); it != found.rend(); ++it) {
    // The blank lines that set the section apart go with it.
    size_t first = it->first;
    while (first > 0 && lines_[first - 1].kind == Kind::Other && trim(lines_[first - 1].text).empty()) --first;
    size_t end = std::min(it->second, limit);
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(first),
                 lines_.begin() + static_cast<std::ptrdiff_t>(end));
    limit = first;
  }
  return !found.empty();
}

IniFile::IniFile(std::filesystem::path file, mode_t createMode, bool ownerOnly)
    : file_(std::move(file)), createMode_(createMode), ownerOnly_(ownerOnly) {}

IniDocument IniFile::snapshot() const {
  std::optional<std::string> text = readLockedFile(file_);
  // A missing file reads the same as an empty one.
  return text ? IniDocument::parse(*text) : IniDocument();
}

std::optional<std::string> IniFile::read(std::string_view section, std::string_view key) const {
  return snapshot().get(section, key);
}

std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view def) const {
  std::optional<std::string> value = read(section, key);
  // The default replaces a missing key only; a key with an empty value gives the empty string.
  return value ? *value : std::string(def);
}

std::vector<std::string> IniFile::readKeys(std::string_view section) const { return snapshot().keys(section); }

std::vector<std::string> IniFile::readSections() const { return snapshot().sections(); }

void IniFile::update(const std::function<void(IniDocument&)>& change) {
  LockedFileOptions options;
  options.createMode = createMode_;
  options.ownerOnly = ownerOnly_;
  rewriteLockedFile(
      file_,
      [&](const std::optional<std::string>& current) -> std::optional<std::string> {
        IniDocument doc = current ? IniDocument::parse(*current) : IniDocument();
        // The comparison uses the parsed text written back, not the bytes of the file, so a file
        // whose last line has no line end is not rewritten by a change that alters nothing.
        std::string before = current ? doc.text() : std::string();
        change(doc);
        std::string after = doc.text();
        // Nothing to store: keep the file (and its bytes) exactly as they are.
        if (after == before && (current || after.empty())) return std::nullopt;
        return after;
      },
      options);
}

void IniFile::write(std::string_view section, std::string_view key, std::string_view value) {
  // Refused before the file is touched, so that a bad call never creates an empty file.
  IniDocument::checkSectionName(section);
  IniDocument::checkKeyName(key);
  IniDocument::checkValue(value);
  update([&](IniDocument& doc) { doc.set(section, key, value); });
}

void IniFile::removeKey(std::string_view section, std::string_view key) {
  // The result can be ignored: when nothing was removed the text is unchanged, and update() stores
  // nothing.
  update([&](IniDocument& doc) { doc.removeKey(section, key); });
}

void IniFile::removeSection(std::string_view section) {
  update([&](IniDocument& doc) { doc.removeSection(section); });
}

}  // namespace plat
