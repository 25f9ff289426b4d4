// A settings file as anyone may have edited it: what the reader makes of it, the text it writes
// back, and the same names and values read again from that text.
#include <vector>

#include "fuzz_support.h"
#include "plat/ini.h"

namespace {

struct Entry {
  std::string section, key;
  std::optional<std::string> value;
  bool operator==(const Entry&) const = default;
};

std::vector<Entry> Entries(const plat::IniDocument& doc) {
  std::vector<Entry> out;
  for (const std::string& section : doc.sections()) {
    FUZZ_CHECK(doc.hasSection(section));
    for (const std::string& key : doc.keys(section)) out.push_back({section, key, doc.get(section, key)});
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::string_view section = input.piece();
  const std::string_view key = input.piece();
  const std::string_view value = input.piece();
  const std::string_view text = input.rest();

  plat::IniDocument doc = plat::IniDocument::parse(text);
  const std::vector<Entry> entries = Entries(doc);
  for (const Entry& e : entries) FUZZ_CHECK(e.value.has_value());
  const std::string written = doc.text();
  FUZZ_CHECK(Entries(plat::IniDocument::parse(written)) == entries);
  FUZZ_CHECK(plat::IniDocument::parse(written).text() == written);

  // An edit with names the file can hold reads back, and the text stays readable.
  try {
    doc.set(section, key, value);
  } catch (const plat::IniError&) {
    return 0;
  }
  const std::optional<std::string> read = doc.get(section, key);
  FUZZ_CHECK(read.has_value());
  const plat::IniDocument reread = plat::IniDocument::parse(doc.text());
  FUZZ_CHECK(reread.get(section, key) == read);
  doc.removeKey(section, key);
  FUZZ_CHECK(!doc.get(section, key).has_value());
  doc.removeSection(section);
  FUZZ_CHECK(!doc.hasSection(section));
  return 0;
}
