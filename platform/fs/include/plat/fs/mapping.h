// Memory-mapped files and named shared memory, in the manner of Windows file mappings: a mapping
// object over a file or over memory alone, and views of it that start on a multiple of the
// allocation granularity. Every view of one mapping, in this process or another, shares the same
// memory, and writes are seen at once by all of them.
//
// A mapping never reaches past the end of its file: a writable mapping grows the file to the
// size asked for, a read-only one refuses a size beyond the end, no mapping ever shrinks a file,
// and while a mapping exists this process's opens refuse to empty the file (kUserMappedFile).
// Views are checked against the file's size when they are made, so a file cut short by another
// program gives an error rather than a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "plat/fs/error.h"

namespace plat::fs {

class WinFile;

// The granularity of view offsets, as on Windows.
inline constexpr std::uint32_t kAllocationGranularity = 65536;
std::uint32_t allocationGranularity();

enum class Protection { ReadOnly, ReadWrite };

namespace detail {
struct MappingCore;
}

class FileMapping {
 public:
  FileMapping() = default;
  ~FileMapping();
  FileMapping(FileMapping&& other) noexcept;
  FileMapping& operator=(FileMapping&& other) noexcept;
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;

  // A mapping of an open file. size 0 maps the whole file (an empty file is refused with
  // kFileInvalid). A size beyond the end grows the file (ReadWrite; the file must be open for
  // writing) or is refused with kAccessDenied (ReadOnly); a smaller size maps only that much of
  // the file. ReadWrite needs a file open for reading and writing (kAccessDenied otherwise).
  // The mapping stays usable after the file is closed, and so do its share mode and the rule
  // that the file is not emptied.
  Error create(const WinFile& file, Protection protection, std::uint64_t size);

  // Named memory without a file, zeroed when new. Another mapping of the same name, in this
  // process or another of the same user, shares the memory; one that already exists is grown to
  // size but never shrunk. size must be above 0 (kInvalidParameter). A name is one plain word
  // (no '/' or '\', kInvalidName); the memory lives as /dev/shm/pw-map.<name>, readable by its
  // owner only, and one of another owner is refused with kAccessDenied. The name is removed when
  // the last mapping and view of this process that share the memory it created are gone.
  Error createMemory(const std::string& name, Protection protection, std::uint64_t size);

  bool isOpen() const { return core_ != nullptr; }
  // The size that views can cover.
  std::uint64_t size() const { return size_; }
  // Views already made stay valid.
  void close();

 private:
  friend class MappedView;
  std::shared_ptr<detail::MappingCore> core_;
  std::uint64_t size_ = 0;
  Protection protection_ = Protection::ReadOnly;
};

class MappedView {
 public:
  MappedView() = default;
  ~MappedView();
  MappedView(MappedView&& other) noexcept;
  MappedView& operator=(MappedView&& other) noexcept;
  MappedView(const MappedView&) = delete;
  MappedView& operator=(const MappedView&) = delete;

  // Maps length bytes of a mapping from offset (0: to the end of the mapping). The offset must be
  // a multiple of the allocation granularity (kMappedAlignment); a range beyond the mapping's size
  // is refused with kInvalidParameter, a ReadWrite view of a ReadOnly mapping with kAccessDenied,
  // and a file cut short under the range with kFileInvalid. The view keeps the mapping's memory
  // alive until it is unmapped.
  Error map(const FileMapping& mapping, Protection access, std::uint64_t offset, std::size_t length);
  Error unmap();
  // For a reader that reads the whole view from its first byte: its pages are entered at once
  // rather than one fault at a time as the reading reaches them (each fault a trip through the
  // hypervisor on a virtual machine). Only a hint: a system without it faults them in as before.
  void willReadAll() const;

  bool isMapped() const { return data_ != nullptr; }
  unsigned char* data() const { return data_; }
  std::size_t length() const { return length_; }
  // The mapping offset of the view's first byte.
  std::uint64_t offset() const { return offset_; }

 private:
  unsigned char* data_ = nullptr;
  std::size_t length_ = 0;
  std::uint64_t offset_ = 0;
  std::shared_ptr<detail::MappingCore> core_;
};

}  // namespace plat::fs
