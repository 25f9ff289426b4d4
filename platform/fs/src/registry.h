// The process's open files by device and inode, for Windows share modes between the users of one
// process (connections of a server), which the system's own calls know nothing of.
#pragma once

#include <sys/stat.h>

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace plat::fs::detail {

struct FileKey {
  dev_t dev = 0;
  ino_t ino = 0;
  auto operator<=>(const FileKey&) const = default;
};
inline FileKey keyOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// What one open does with a file and what it lets other opens do (kShare* bits).
struct OpenMode {
  bool read = false;
  bool write = false;
  bool remove = false;  // deletes, moves or replaces the entry
  unsigned share = 0;
};

class OpenRegistry;

// One open, entered in the registry until the last owner lets go.
class Registration {
 public:
  ~Registration();
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

 private:
  friend class OpenRegistry;
  Registration(FileKey key, std::uint64_t id) : key_(key), id_(id) {}
  FileKey key_;
  std::uint64_t id_;
};

class OpenRegistry {
 public:
  static OpenRegistry& instance();

  // Held across a test and the step that depends on it (open, unlink, rename). Registrations
  // must not be released while it is held.
  std::mutex& mutex() { return mutex_; }

  // With the mutex held: true when an open in mode would clash with an open already entered.
  bool conflicts(const FileKey& key, const OpenMode& mode) const;
  // With the mutex held: enters an open.
  std::shared_ptr<Registration> add(const FileKey& key, const OpenMode& mode);

  // With the mutex held: whether a mapping of the file exists.
  bool mapped(const FileKey& key) const;
  // Takes the mutex itself.
  void addMapping(const FileKey& key);
  void removeMapping(const FileKey& key);

 private:
  friend class Registration;
  void remove(const FileKey& key, std::uint64_t id);

  std::mutex mutex_;
  std::multimap<FileKey, std::pair<std::uint64_t, OpenMode>> opens_;
  std::map<FileKey, int> mappings_;
  std::uint64_t next_ = 1;
};

}  // namespace plat::fs::detail
