#include "registry.h"

#include "plat/fs/winfile.h"

namespace plat::fs::detail {

Registration::~Registration() { OpenRegistry::instance().remove(key_, id_); }

OpenRegistry& OpenRegistry::instance() {
  static OpenRegistry* registry = new OpenRegistry;  // outlives files closed by static destructors
  return *registry;
}

bool OpenRegistry::conflicts(const FileKey& key, const OpenMode& mode) const {
  auto [begin, end] = opens_.equal_range(key);
  for (auto it = begin; it != end; ++it) {
    const OpenMode& held = it->second.second;
    // Each side must allow what the other does.
    if ((mode.read && !(held.share & kShareRead)) || (mode.write && !(held.share & kShareWrite)) ||
        (mode.remove && !(held.share & kShareDelete)))
      return true;
    if ((held.read && !(mode.share & kShareRead)) || (held.write && !(mode.share & kShareWrite)) ||
        (held.remove && !(mode.share & kShareDelete)))
      return true;
  }
  return false;
}

std::shared_ptr<Registration> OpenRegistry::add(const FileKey& key, const OpenMode& mode) {
  std::uint64_t id = next_++;
  auto entered = opens_.emplace(key, std::make_pair(id, mode));
  // Out of memory for the registration, the open would stay entered with nothing to remove it: the
  // file would be in use for good. The registration is made in one allocation, so that a failure
  // leaves none made: let go here, under the mutex its removal takes, it would deadlock.
  struct Made : Registration {
    Made(FileKey k, std::uint64_t i) : Registration(k, i) {}
  };
  try {
    return std::make_shared<Made>(key, id);
  } catch (...) {
    opens_.erase(entered);
    throw;
  }
}

void OpenRegistry::remove(const FileKey& key, std::uint64_t id) {
  std::lock_guard lock(mutex_);
  auto [begin, end] = opens_.equal_range(key);
  for (auto it = begin; it != end; ++it) {
    if (it->second.first == id) {
      opens_.erase(it);
      return;
    }
  }
}

bool OpenRegistry::mapped(const FileKey& key) const { return mappings_.count(key) != 0; }

void OpenRegistry::addMapping(const FileKey& key) {
  std::lock_guard lock(mutex_);
  ++mappings_[key];
}

void OpenRegistry::removeMapping(const FileKey& key) {
  std::lock_guard lock(mutex_);
  auto it = mappings_.find(key);
  if (it != mappings_.end() && --it->second == 0) mappings_.erase(it);
}

}  // namespace plat::fs::detail
