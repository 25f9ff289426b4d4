/*
 * Builds small ELF images in memory, writes them to a temporary file and checks what
 * plat::readVersionRecord finds in the .pwversion section. ElfBuilder collects sections through
 * chained calls, and build lays them out as header, section data, name table and section header
 * table, then fills in the header and lets a damage hook alter the finished bytes. Well-formed
 * images in both word sizes and byte orders must give their four numbers back; the damaged or
 * unsuitable ones must give nothing while the last error reads success, unlike files that cannot
 * be read.
 */
#include "plat/version.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "plat/error.h"
#include "pwtest/support.h"

namespace {

// Builds small ELF files: a header, the data of the sections and their header table.
class ElfBuilder {
 public:
  struct Section {
    std::string name;
    std::uint32_t type = 1;  // PROGBITS
    std::string data;
    // Makes the section header claim an offset of 1 << 30, far behind the end of these small
    // files, while the data is still written.
    bool pointPastEnd = false;
  };

  ElfBuilder(bool wide, bool bigEndian) : wide_(wide), big_(bigEndian) {}

  ElfBuilder& add(Section s) {
    sections_.push_back(std::move(s));
    return *this;
  }
  ElfBuilder& version(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
    std::string data;
    for (std::uint16_t v : {a, b, c, d}) put(data, v, 2);
    return add({".pwversion", 1, data});
  }

  // Hooks to damage the result: called with the finished bytes and the header table's offset.
  std::function<void(std::string&, std::size_t)> damage;
  // Moves the section count and the name table's index out of the ELF header into the size and
  // link fields of section header 0, as ELF does for numbers too large for their 16-bit fields.
  bool extendedNumbering = false;

  std::string build() const {
    // Section 0 is the null section; the name table is the last one.
    std::string names(1, '\0');
    // Names start at offset 1, behind the empty name: .text, .pwversion and .data added in that
    // order land at 1, 7 and 18.
    std::vector<std::uint32_t> nameOffsets;
    for (const auto& s : sections_) {
      nameOffsets.push_back(static_cast<std::uint32_t>(names.size()));
      names += s.name + '\0';
    }
    std::uint32_t namesName = static_cast<std::uint32_t>(names.size());
    names += std::string(".shstrtab") + '\0';

    const std::size_t ehsize = wide_ ? 64 : 52;
    std::string out(ehsize, '\0');
    std::vector<std::pair<std::size_t, std::size_t>> placed;  // offset, size
    for (const auto& s : sections_) {
      placed.emplace_back(out.size(), s.data.size());
      out += s.data;
    }
    std::size_t namesOffset = out.size();
    out += names;
    while (out.size() % 8) out += '\0';
    const std::size_t shoff = out.size();
    const std::size_t count = sections_.size() + 2;

    // Gives 64 bytes in a wide file and 40 in a narrow one, the entry sizes written into the ELF
    // header below.
    auto header = [&](std::uint32_t name, std::uint32_t type, std::uint64_t off, std::uint64_t size,
                      std::uint32_t link) {
      std::string h;
      put(h, name, 4);
      put(h, type, 4);
      if (wide_) {
        put(h, 0, 8);  // flags
        put(h, 0, 8);  // address
        put(h, off, 8);
        put(h, size, 8);
        put(h, link, 4);
        put(h, 0, 4);
        put(h, 1, 8);
        put(h, 0, 8);
      } else {
        put(h, 0, 4);
        put(h, 0, 4);
        put(h, off, 4);
        put(h, size, 4);
        put(h, link, 4);
        put(h, 0, 4);
        put(h, 1, 4);
        put(h, 0, 4);
      }
      return h;
    };
    std::size_t stringsIndex = count - 1;
    out += header(0, 0, 0, extendedNumbering ? count : 0, extendedNumbering ? static_cast<std::uint32_t>(stringsIndex) : 0);
    for (std::size_t i = 0; i < sections_.size(); ++i) {
      std::uint64_t off = sections_[i].pointPastEnd ? 1u << 30 : placed[i].first;
      out += header(nameOffsets[i], sections_[i].type, off, placed[i].second, 0);
    }
    out += header(namesName, 3, namesOffset, names.size(), 0);

    // The literal is split because E is a hex digit and would otherwise become part of the \x7f
    // escape.
    std::string ident = "\x7f" "ELF";
    ident += static_cast<char>(wide_ ? 2 : 1);
    ident += static_cast<char>(big_ ? 2 : 1);
    ident += '\1';
    out.replace(0, ident.size(), ident);
    std::string rest;
    put(rest, 2, 2);   // type: executable
    put(rest, 62, 2);  // machine
    put(rest, 1, 4);
    if (wide_) {
      put(rest, 0, 8);      // entry
      put(rest, 0, 8);      // program headers
      put(rest, shoff, 8);  // section headers
    } else {
      put(rest, 0, 4);
      put(rest, 0, 4);
      put(rest, shoff, 4);
    }
    put(rest, 0, 4);  // flags
    put(rest, ehsize, 2);
    put(rest, 0, 2);
    put(rest, 0, 2);
    put(rest, wide_ ? 64 : 40, 2);
    put(rest, extendedNumbering ? 0 : count, 2);
    put(rest, extendedNumbering ? 0xffff : stringsIndex, 2);
    // The identification takes bytes 0 to 15; the rest is 48 bytes wide or 36 narrow, so it ends
    // exactly at 64 or 52 and overwrites without shifting the data.
    out.replace(16, rest.size(), rest);
    if (damage) damage(out, shoff);
    return out;
  }

 private:
  void put(std::string& s, std::uint64_t v, int bytes) const {
    for (int i = 0; i < bytes; ++i) {
      // 258 is 0x0102: big-endian shifts by 8 then 0 and gives 01 02, little-endian gives 02 01.
      int shift = big_ ? (bytes - 1 - i) * 8 : i * 8;
      s += static_cast<char>((v >> shift) & 0xff);
    }
  }

  bool wide_;
  bool big_;
  std::vector<Section> sections_;
};

std::optional<plat::VersionRecord> readBytes(const pwtest::TempDir& dir, const std::string& bytes) {
  auto file = dir / "file";
  pwtest::writeFile(file, bytes);
  return plat::readVersionRecord(file.string());
}

TEST(VersionRecord, FoundInEveryWordSizeAndByteOrder) {
  pwtest::TempDir dir;
  for (bool wide : {false, true}) {
    for (bool big : {false, true}) {
      ElfBuilder b(wide, big);
      // 258 read in the wrong byte order would be 513, and sections on both sides make the reader
      // pick the right one out of several.
      b.add({".text", 1, std::string(100, '\x90')}).version(1, 258, 0xfffe, 7).add({".data", 1, "xyz"});
      auto v = readBytes(dir, b.build());
      ASSERT_TRUE(v.has_value()) << wide << big;
      EXPECT_EQ(*v, (plat::VersionRecord{1, 258, 0xfffe, 7})) << wide << big;
    }
  }
}

TEST(VersionRecord, FoundWithExtendedSectionNumbering) {
  pwtest::TempDir dir;
  ElfBuilder b(true, false);
  b.version(4, 3, 2, 1);
  b.extendedNumbering = true;
  EXPECT_EQ(readBytes(dir, b.build()), (plat::VersionRecord{4, 3, 2, 1}));
}

struct NoRecordCase {
  const char* what;
  std::function<std::string()> bytes;
};

class VersionRecordAbsentTest : public ::testing::TestWithParam<NoRecordCase> {};

TEST_P(VersionRecordAbsentTest, GivesNothing) {
  pwtest::TempDir dir;
  // A value other than success, so that the check below proves the reader set it itself.
  plat::setLastError(99);
  EXPECT_FALSE(readBytes(dir, GetParam().bytes()).has_value());
  EXPECT_EQ(plat::lastError(), plat::kErrorSuccess);  // the file itself could be read
}

ElfBuilder withVersion() {
  // A wide little-endian file with three sections; the byte positions damaged in the cases below
  // hold for this layout.
  ElfBuilder b(true, false);
  b.version(1, 2, 3, 4);
  return b;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VersionRecordAbsentTest,
    ::testing::Values(
        NoRecordCase{"empty", [] { return std::string(); }},
        NoRecordCase{"text", [] { return std::string("just some text, not a program\n"); }},
        NoRecordCase{"magic_only", [] { return std::string("\x7f" "ELF"); }},
        NoRecordCase{"no_section", [] { return ElfBuilder(true, false).add({".text", 1, "abc"}).build(); }},
        NoRecordCase{"similar_name", [] { return ElfBuilder(true, false).add({".pwversion2", 1, "12345678"}).build(); }},
        NoRecordCase{"too_short", [] { return ElfBuilder(false, true).add({".pwversion", 1, "123"}).build(); }},
        NoRecordCase{"nobits", [] { return ElfBuilder(true, false).add({".pwversion", 8, "12345678"}).build(); }},
        NoRecordCase{"data_past_end",
                     [] {
                       ElfBuilder b(true, false);
                       b.add({".pwversion", 1, "12345678", true});
                       return b.build();
                     }},
        NoRecordCase{"truncated_table",
                     [] {
                       std::string s = withVersion().build();
                       // The header table ends the file, so the cut falls into its last entry, the
                       // name table's.
                       s.resize(s.size() - 10);
                       return s;
                     }},
        NoRecordCase{"bad_class",
                     [] {
                       std::string s = withVersion().build();
                       s[4] = 7;
                       return s;
                     }},
        NoRecordCase{"name_table_index_out_of_range",
                     [] {
                       ElfBuilder b = withVersion();
                       // Byte 62 is the low byte of the name table's index, which was 2 in a table
                       // of three sections.
                       b.damage = [](std::string& s, std::size_t) { s[62] = 40; };
                       return b.build();
                     }},
        NoRecordCase{"header_table_past_end",
                     [] {
                       ElfBuilder b = withVersion();
                       b.damage = [](std::string& s, std::size_t) {
                         // Bytes 40 to 47 hold the offset of the section header table.
                         for (int i = 40; i < 48; ++i) s[i] = '\x7f';
                       };
                       return b.build();
                     }},
        NoRecordCase{"name_offsets_past_table",
                     [] {
                       ElfBuilder b = withVersion();
                       // the version section's name points far beyond the name table
                       b.damage = [](std::string& s, std::size_t shoff) {
                         // Header 1 starts 64 bytes into the table; setting the third byte of its
                         // name offset adds 0x100000 to the offset 1, while the name table has 22
                         // bytes.
                         s[shoff + 64 + 2] = '\x10';
                       };
                       return b.build();
                     }}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(VersionRecord, OfABuiltProgram) {
  EXPECT_EQ(plat::readVersionRecord(PLAT_CORE_PROBE), (plat::VersionRecord{1, 2, 3, 4}));
}

TEST(VersionRecord, OfASystemProgramWithoutOne) {
  EXPECT_FALSE(plat::readVersionRecord("/bin/sh").has_value());
}

TEST(VersionRecord, UnreadableFilesSayWhy) {
  pwtest::TempDir dir;
  EXPECT_FALSE(plat::readVersionRecord((dir / "missing").string()).has_value());
  EXPECT_EQ(plat::lastError(), plat::kErrorFileNotFound);
  // A folder exists but cannot be read as a file, hence a different error from the missing one.
  EXPECT_FALSE(plat::readVersionRecord(dir.path().string()).has_value());
  EXPECT_EQ(plat::lastError(), plat::kErrorAccessDenied);
}

}  // namespace
