/*
 * Finds the .pwversion section of an ELF file and decodes its first eight bytes as four 16-bit
 * numbers. The identification bytes come first, because they fix the word size and byte order that
 * every later decode depends on. From there the path runs through the file header, the section
 * headers and the name table to the section itself. A regular file without a usable record gives
 * nullopt with the last error set to success, which tells it apart from a file that could not be
 * opened or examined.
 */
#include "plat/version.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "plat/error.h"

namespace plat {

namespace {

constexpr std::string_view kSectionName = ".pwversion";
constexpr std::uint32_t kShtNobits = 8;
constexpr std::uint16_t kShnXindex = 0xffff;
// Section name tables of real programs are a few hundred bytes; a larger one is not believed.
constexpr std::uint64_t kMaxNameTable = 1u << 20;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Two owners of one descriptor would close it twice, and the second close could hit a descriptor
  // opened in between.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The file as the section headers see it: reads are bounds-checked against its size, and numbers
// are decoded in the file's own byte order and word size.
class ElfFile {
 public:
  ElfFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

  bool readAt(std::uint64_t offset, void* out, std::uint64_t length) const {
    // The length is compared with what is left, since offset + length could wrap. With a size of
    // 100 and an offset of 96, a length of 8 fails because only 4 bytes remain.
    if (offset > size_ || length > size_ - offset) return false;
    auto* p = static_cast<char*>(out);
    while (length > 0) {
      ssize_t n = ::pread(fd_, p, length, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n;
      offset += static_cast<std::uint64_t>(n);
      length -= static_cast<std::uint64_t>(n);
    }
    return true;
  }

  bool parseIdent() {
    unsigned char ident[16];
    if (!readAt(0, ident, sizeof ident)) return false;
    if (std::memcmp(ident, "\x7f" "ELF", 4) != 0) return false;
    if (ident[4] != 1 && ident[4] != 2) return false;
    if (ident[5] != 1 && ident[5] != 2) return false;
    wide_ = ident[4] == 2;
    bigEndian_ = ident[5] == 2;
    return true;
  }

  std::uint64_t number(const unsigned char* p, int bytes) const {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
      // The bytes 01 02 give 0x0102 (258) in a big-endian file and 0x0201 (513) in a little-endian
      // one, whatever the host's own order is.
      int shift = bigEndian_ ? (bytes - 1 - i) * 8 : i * 8;
      v |= static_cast<std::uint64_t>(p[i]) << shift;
    }
    return v;
  }

  bool wide() const { return wide_; }

 private:
  int fd_;
  std::uint64_t size_;
  bool wide_ = false;
  bool bigEndian_ = false;
};

struct SectionHeader {
  std::uint32_t name = 0;
  std::uint32_t type = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint32_t link = 0;
};

std::optional<VersionRecord> parse(ElfFile& elf) {
  if (!elf.parseIdent()) return std::nullopt;
  const bool wide = elf.wide();
  unsigned char header[64];
  if (!elf.readAt(0, header, wide ? 64 : 52)) return std::nullopt;
  const std::uint64_t shoff = wide ? elf.number(header + 40, 8) : elf.number(header + 32, 4);
  const std::uint64_t shentsize = elf.number(header + (wide ? 58 : 46), 2);
  std::uint64_t shnum = elf.number(header + (wide ? 60 : 48), 2);
  std::uint64_t shstrndx = elf.number(header + (wide ? 62 : 50), 2);
  const std::uint64_t minEntry = wide ? 64 : 40;
  // Larger entries are accepted, because shentsize is the stride and only the first minEntry bytes
  // are read. Refusing smaller ones also keeps the division in section() away from zero.
  if (shoff == 0 || shentsize < minEntry) return std::nullopt;

  auto section = [&](std::uint64_t index) -> std::optional<SectionHeader> {
    unsigned char raw[64];
    // Keeps shoff + index * shentsize from wrapping round to an offset that readAt would accept.
    if (index > (UINT64_MAX - shoff) / shentsize) return std::nullopt;
    if (!elf.readAt(shoff + index * shentsize, raw, minEntry)) return std::nullopt;
    SectionHeader h;
    h.name = static_cast<std::uint32_t>(elf.number(raw, 4));
    h.type = static_cast<std::uint32_t>(elf.number(raw + 4, 4));
    h.offset = wide ? elf.number(raw + 24, 8) : elf.number(raw + 16, 4);
    h.size = wide ? elf.number(raw + 32, 8) : elf.number(raw + 20, 4);
    h.link = static_cast<std::uint32_t>(elf.number(raw + (wide ? 40 : 24), 4));
    return h;
  };

  // Files with very many sections keep the real count and name-table index in section 0.
  if (shnum == 0 || shstrndx == kShnXindex) {
    auto first = section(0);
    if (!first) return std::nullopt;
    if (shnum == 0) shnum = first->size;
    if (shstrndx == kShnXindex) shstrndx = first->link;
  }
  if (shstrndx >= shnum) return std::nullopt;
  auto names = section(shstrndx);
  if (!names || names->type == kShtNobits || names->size == 0 || names->size > kMaxNameTable) {
    return std::nullopt;
  }
  // The size was capped above, so a damaged header cannot ask for a huge allocation here.
  std::vector<char> table(names->size);
  if (!elf.readAt(names->offset, table.data(), table.size())) return std::nullopt;

  for (std::uint64_t i = 0; i < shnum; ++i) {
    auto h = section(i);
    if (!h) return std::nullopt;  // the header table runs past the end of the file
    if (h->name >= table.size()) continue;
    const char* name = table.data() + h->name;
    // A last name without its terminator is cut at the end of the table instead of being read
    // beyond it.
    if (std::string_view(name, ::strnlen(name, table.size() - h->name)) != kSectionName) continue;
    // The first section of the right name decides: if it has no bytes in the file or fewer than
    // eight, the search does not go on to another.
    if (h->type == kShtNobits || h->size < 8) return std::nullopt;
    unsigned char raw[8];
    if (!elf.readAt(h->offset, raw, sizeof raw)) return std::nullopt;
    VersionRecord v;
    for (int k = 0; k < 4; ++k) v[k] = static_cast<std::uint16_t>(elf.number(raw + 2 * k, 2));
    return v;
  }
  return std::nullopt;
}

}  // namespace

std::optional<VersionRecord> readVersionRecord(const std::string& file) {
  // Non-blocking, so that a FIFO given by mistake does not hang the reader.
  Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    setLastErrorFromErrno(errno);
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    setLastErrorFromErrno(errno);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    setLastError(kErrorAccessDenied);
    return std::nullopt;
  }
  setLastError(kErrorSuccess);
  ElfFile elf(fd.get(), static_cast<std::uint64_t>(st.st_size));
  return parse(elf);
}

}  // namespace plat
