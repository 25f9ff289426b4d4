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
  opens_.emplace(key, std::make_pair(id, mode));
  return std::shared_ptr<Registration>(new Registration(key, id));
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
