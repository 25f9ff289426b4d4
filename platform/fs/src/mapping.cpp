/*
 * Maps files and named shared memory into the process. A FileMapping is made from an open file or
 * from a name, and MappedView::map then maps a range of it. Both hold the same MappingCore, so the
 * descriptor, the file's share mode and the memory's name last until the last of them goes, and a
 * view may outlive its mapping. A table of weak pointers lets mappings of the same name in this
 * process share one core.
 */
#include "plat/fs/mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <map>
#include <mutex>
#include <utility>

#include "io.h"
#include "plat/fs/winfile.h"
#include "registry.h"

namespace plat::fs {
namespace detail {

// The memory shared by the mappings and views of one file or one name.
struct MappingCore {
  UniqueFd fd;
  // Set only after addMapping, so that the destructor takes back nothing that was not added.
  bool fileBacked = false;
  FileKey key;
  std::shared_ptr<Registration> registration;  // the file's share mode lives as long as the mapping
  std::string shmName;
  // True if this process made the shared memory; only then does the destructor remove its name.
  bool created = false;

  ~MappingCore();
};

namespace {

// Named memory already open in this process, so that its mappings share one object and the name
// goes only with the last of them, as a Windows named object does.
std::recursive_mutex& namedMutex() {
  // Recursive because createMemory can drop a new core on an error while it holds this lock, and
  // the core's destructor takes it again. Mutex and table are never destroyed, so mappings that
  // die at program exit can still use them.
  static auto* m = new std::recursive_mutex;
  return *m;
}
std::map<std::string, std::weak_ptr<MappingCore>>& named() {
  static auto* table = new std::map<std::string, std::weak_ptr<MappingCore>>;
  return *table;
}

}  // namespace

MappingCore::~MappingCore() {
  if (fileBacked) OpenRegistry::instance().removeMapping(key);
  if (created) {
    std::lock_guard lock(namedMutex());
    ::shm_unlink(shmName.c_str());
  }
}

}  // namespace detail

namespace {

// Sizes are cast to off_t for ftruncate and mmap; a larger value would turn negative.
constexpr std::uint64_t kMaxSize = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
// With the prefix "/pw-map." the name has at most 208 bytes, below the 255 that Linux allows.
constexpr std::size_t kMaxNameLength = 200;

// The name becomes a single component of a shared memory name, so separators are refused, as is a
// NUL, which would cut it short.
bool plainName(const std::string& name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return true;
}

}  // namespace

std::uint32_t allocationGranularity() { return kAllocationGranularity; }

FileMapping::~FileMapping() = default;

// The source is left without a core and with size 0, so mapping a view of it gives kInvalidHandle.
FileMapping::FileMapping(FileMapping&& other) noexcept
    : core_(std::move(other.core_)), size_(std::exchange(other.size_, 0)), protection_(other.protection_) {}

FileMapping& FileMapping::operator=(FileMapping&& other) noexcept {
  if (this != &other) {
    core_ = std::move(other.core_);
    size_ = std::exchange(other.size_, 0);
    protection_ = other.protection_;
  }
  return *this;
}

void FileMapping::close() {
  core_.reset();
  size_ = 0;
}

// Size 0 stands for the file's present size. For a file of 100 bytes, 0 maps 100, 50 maps the
// first 50, and 4096 grows the file to 4096 if the protection is ReadWrite, else gives
// kAccessDenied. An empty file with size 0 gives kFileInvalid.
Error FileMapping::create(const WinFile& file, Protection protection, std::uint64_t size) {
  close();
  if (!file.isOpen()) return kInvalidHandle;
  bool writable = file.access() == Access::ReadWrite;
  // Even a writable shared mapping needs a descriptor open for reading, so a file opened only for
  // writing is refused.
  if (file.access() == Access::Write || (protection == Protection::ReadWrite && !writable)) return kAccessDenied;
  if (size > kMaxSize) return kInvalidParameter;
  auto core = std::make_shared<detail::MappingCore>();
  // The duplicate lets the mapping go on after the WinFile is closed.
  core->fd.reset(::fcntl(file.fd_, F_DUPFD_CLOEXEC, 0));
  if (!core->fd) return fromErrno(errno);
  struct stat st;
  {
    // Growing is a test and a step: no other mapping of this process may grow the file between.
    std::lock_guard lock(detail::OpenRegistry::instance().mutex());
    if (::fstat(core->fd.get(), &st) != 0) return fromErrno(errno);
    std::uint64_t current = static_cast<std::uint64_t>(st.st_size);
    std::uint64_t want = size != 0 ? size : current;
    if (want == 0) return kFileInvalid;
    if (want > current) {
      if (protection == Protection::ReadOnly) return kAccessDenied;
      if (::ftruncate(core->fd.get(), static_cast<off_t>(want)) != 0) return fromErrno(errno);
    }
    size_ = want;
  }
  core->key = detail::keyOf(st);
  core->registration = file.registration_;
  detail::OpenRegistry::instance().addMapping(core->key);
  core->fileBacked = true;
  core_ = std::move(core);
  protection_ = protection;
  return kOk;
}

// Opens the memory of that name or makes it. An object is grown when too small but never shrunk:
// asking 4096 bytes of one with 8192 leaves it as it is, and only size_ becomes 4096.
Error FileMapping::createMemory(const std::string& name, Protection protection, std::uint64_t size) {
  close();
  if (!plainName(name)) return kInvalidName;
  if (size == 0 || size > kMaxSize) return kInvalidParameter;
  std::lock_guard lock(detail::namedMutex());
  std::shared_ptr<detail::MappingCore> core = detail::named()[name].lock();
  if (!core) {
    core = std::make_shared<detail::MappingCore>();
    core->shmName = "/pw-map." + name;
    // Each round tries to create, then to open what exists. The name can vanish between the two
    // calls, which starts another round; after 100 of them the answer is kSharingViolation.
    for (int attempt = 0; attempt < 100 && !core->fd; ++attempt) {
      int fd = ::shm_open(core->shmName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) {
        core->created = true;
      } else if (errno == EEXIST) {
        // Made by another program: shared with it, and left to it to remove.
        fd = ::shm_open(core->shmName.c_str(), O_RDWR | O_CLOEXEC, 0);
        if (fd < 0 && errno == ENOENT) continue;  // removed meanwhile: make it anew
      }
      if (fd < 0) return fromErrno(errno);
      core->fd.reset(fd);
    }
    if (!core->fd) return kSharingViolation;
    struct stat st;
    if (::fstat(core->fd.get(), &st) != 0) return fromErrno(errno);
    // An object that belongs to another user is not shared.
    if (st.st_uid != ::geteuid()) return kAccessDenied;
    detail::named()[name] = core;
  }
  struct stat st;
  if (::fstat(core->fd.get(), &st) != 0) return fromErrno(errno);
  if (static_cast<std::uint64_t>(st.st_size) < size && ::ftruncate(core->fd.get(), static_cast<off_t>(size)) != 0)
    return fromErrno(errno);
  core_ = std::move(core);
  size_ = size;
  protection_ = protection;
  return kOk;
}

MappedView::~MappedView() { unmap(); }

MappedView::MappedView(MappedView&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      length_(std::exchange(other.length_, 0)),
      offset_(std::exchange(other.offset_, 0)),
      core_(std::move(other.core_)) {}

MappedView& MappedView::operator=(MappedView&& other) noexcept {
  if (this != &other) {
    unmap();
    data_ = std::exchange(other.data_, nullptr);
    length_ = std::exchange(other.length_, 0);
    offset_ = std::exchange(other.offset_, 0);
    core_ = std::move(other.core_);
  }
  return *this;
}

// The state is cleared even if munmap fails, so a second call does nothing. Letting go of the core
// may end the whole mapping, if this view was its last holder.
Error MappedView::unmap() {
  Error result = kOk;
  if (data_ && ::munmap(data_, length_) != 0) result = fromErrno(errno);
  data_ = nullptr;
  length_ = 0;
  offset_ = 0;
  core_.reset();
  return result;
}

void MappedView::willReadAll() const {
#ifdef MADV_POPULATE_READ
  // Only a hint to read the pages in ahead; if it fails, they are still loaded when touched.
  if (data_) (void)::madvise(data_, length_, MADV_POPULATE_READ);
#endif
}

// The old view is given up first, so a failed call leaves the object without one. Length 0 maps
// everything from offset to the end of the mapping.
Error MappedView::map(const FileMapping& mapping, Protection access, std::uint64_t offset, std::size_t length) {
  if (Error e = unmap(); e != kOk) return e;
  const std::shared_ptr<detail::MappingCore>& core = mapping.core_;
  if (!core) return kInvalidHandle;
  if (access == Protection::ReadWrite && mapping.protection_ == Protection::ReadOnly) return kAccessDenied;
  if (offset % kAllocationGranularity != 0) return kMappedAlignment;
  if (offset >= mapping.size_) return kInvalidParameter;
  // offset is below size_ here, so this cannot wrap; the check of length against it also keeps
  // offset + length within size_.
  std::uint64_t available = mapping.size_ - offset;
  if (length == 0) {
    if (available > std::numeric_limits<std::size_t>::max()) return kNotEnoughMemory;
    length = static_cast<std::size_t>(available);
  }
  if (length > available) return kInvalidParameter;
  // Nothing past the end of the file or memory: a page there would fault when touched.
  struct stat st;
  // The size is asked anew, since the file may have been cut shorter after the mapping was made.
  if (::fstat(core->fd.get(), &st) != 0) return fromErrno(errno);
  if (offset + length > static_cast<std::uint64_t>(st.st_size)) return kFileInvalid;
  int prot = access == Protection::ReadWrite ? PROT_READ | PROT_WRITE : PROT_READ;
  void* p = ::mmap(nullptr, length, prot, MAP_SHARED, core->fd.get(), static_cast<off_t>(offset));
  if (p == MAP_FAILED) return errno == ENOMEM ? kNotEnoughMemory : fromErrno(errno);
  data_ = static_cast<unsigned char*>(p);
  length_ = length;
  offset_ = offset;
  // Held so that the core stays alive while the view exists, even after the FileMapping is closed.
  core_ = core;
  return kOk;
}

}  // namespace plat::fs
