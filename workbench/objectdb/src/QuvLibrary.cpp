// Run-time binding: the library named by a class record, found by its module name and loaded by
// its absolute path, and the functions of its export table.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <dirent.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "QuvDatabaseInternal.h"
#include "plat/error.h"
#include "plat/program.h"
#include "quvutil/QuvMessages.h"

namespace {

constexpr DWORD kErrorModNotFound = 126;
constexpr DWORD kErrorProcNotFound = 127;

const bool kTextsRegistered = [] {
  plat::registerErrorText(kErrorModNotFound, "The specified module could not be found.");
  plat::registerErrorText(kErrorProcNotFound, "The specified procedure could not be found.");
  return true;
}();

// "ZARVOBJECTS.DLL" names libZARVOBJECTS.so. A name that is not one plain file name names
// nothing: class records come from files and must not reach outside the program's folder.
bool FileNameOfModule(const CString& moduleName, CString& fileName) {
  CString base = moduleName;
  if (base.size() > 4 && plat::endsWithIgnoreCase(base, ".dll"))
    base.resize(base.size() - 4);
  if (base.empty() || base == "." || base == "..") return false;
  if (base.find_first_of(CString("/\\:\0", 4)) != CString::npos) return false;
  fileName = "lib" + base + ".so";
  return true;
}

std::string_view BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// A library of that file name that the process has loaded already, as the system finds a
// module that is loaded by its name alone.
CString FindLoaded(const CString& fileName) {
  struct Search {
    const CString* fileName;
    CString found;
  } search{&fileName, {}};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        auto* s = static_cast<Search*>(data);
        if (!info->dlpi_name || info->dlpi_name[0] != '/') return 0;
        if (!plat::equalsIgnoreCase(BaseName(info->dlpi_name), *s->fileName)) return 0;
        s->found = info->dlpi_name;
        return 1;
      },
      &search);
  return search.found;
}

// The file of that name beside the program, the name compared ignoring case; of several that
// match, the one spelled exactly, else the first in byte order.
CString FindBesideProgram(const CString& fileName) {
  CString folder = std::filesystem::path(plat::programFile()).parent_path().string();
  if (folder.empty()) return {};
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return {};
  std::vector<CString> matches;
  while (dirent* entry = ::readdir(dir))
    if (plat::equalsIgnoreCase(entry->d_name, fileName)) matches.emplace_back(entry->d_name);
  ::closedir(dir);
  if (matches.empty()) return {};
  std::sort(matches.begin(), matches.end());
  auto exact = std::find(matches.begin(), matches.end(), fileName);
  return folder + "/" + (exact != matches.end() ? *exact : matches.front());
}

// The library's own export table; a table that a dependency defines is not the library's.
const QuvExportTable* ExportsOf(void* handle) {
  void* entry = ::dlsym(handle, kQuvModuleExportsEntry);
  if (!entry) return nullptr;
  link_map* own = nullptr;
  if (::dlinfo(handle, RTLD_DI_LINKMAP, &own) != 0) return nullptr;
  Dl_info info{};
  link_map* definer = nullptr;
  if (!::dladdr1(entry, &info, reinterpret_cast<void**>(&definer), RTLD_DL_LINKMAP) || definer != own) return nullptr;
  const QuvExportTable* table = reinterpret_cast<QuvModuleExportsFunction>(entry)();
  return table && table->version == QUV_EXPORT_TABLE_VERSION ? table : nullptr;
}

// Hashing of texts that finds a CString entry from a string_view without building one.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

// The libraries that live references hold, by the path they were opened by and by the module
// names they were found by. While a reference lives its library stays loaded, and a loaded
// library is what the search by name answers first, so a name met again needs no search.
struct Loaded {
  std::mutex mutex;
  std::unordered_map<CString, std::weak_ptr<CQuvLibrary>> byPath;
  std::unordered_map<CString, std::weak_ptr<CQuvLibrary>, TextHash, std::equal_to<>> byModuleName;
};

Loaded& LoadedLibraries() {
  static Loaded* loaded = new Loaded;  // never destroyed: references may go during exit
  return *loaded;
}

}  // namespace

CQuvLibrary::CQuvLibrary(void* handle, CString path, const QuvExportTable* exports)
    : m_handle(handle), m_path(std::move(path)), m_exports(exports) {}

CQuvLibrary::~CQuvLibrary() {
  {
    Loaded& loaded = LoadedLibraries();
    std::lock_guard lock(loaded.mutex);
    auto it = loaded.byPath.find(m_path);
    if (it != loaded.byPath.end() && it->second.expired()) loaded.byPath.erase(it);
    std::erase_if(loaded.byModuleName, [](const auto& entry) { return entry.second.expired(); });
  }
  ::dlclose(m_handle);
}

std::shared_ptr<CQuvLibrary> CQuvLibrary::Load(const CString& moduleName, CQuvError& error) {
  (void)kTextsRegistered;
  error = CQuvError();
  Loaded& loaded = LoadedLibraries();
  {
    std::lock_guard lock(loaded.mutex);
    if (auto it = loaded.byModuleName.find(std::string_view(moduleName)); it != loaded.byModuleName.end())
      if (std::shared_ptr<CQuvLibrary> library = it->second.lock()) return library;
  }
  CString fileName, path;
  if (FileNameOfModule(moduleName, fileName)) {
    path = FindLoaded(fileName);
    if (path.empty()) path = FindBesideProgram(fileName);
  }
  if (path.empty()) {
    error = QuvErrorFromWin32Error(kErrorModNotFound, QUV_SYSTEM_ERROR);
    return nullptr;
  }
  // A library that a live reference holds is the one the system would answer again: the
  // reference is shared rather than the library opened and its exports looked for once more.
  std::lock_guard lock(loaded.mutex);
  auto& held = loaded.byPath[path];
  if (std::shared_ptr<CQuvLibrary> library = held.lock()) {
    loaded.byModuleName[moduleName] = library;
    return library;
  }
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = ::dlerror();
    error = CQuvError(QUV_SYSTEM_ERROR, (CString(reason ? reason : "The library could not be loaded") + ".").c_str());
    return nullptr;
  }
  std::shared_ptr<CQuvLibrary> library(new CQuvLibrary(handle, path, ExportsOf(handle)));
  held = library;
  loaded.byModuleName[moduleName] = library;
  return library;
}

QuvExportedFunction CQuvLibrary::GetProcAddress(const CString& exportName) const {
  // The index is made when a name is first asked for: a library whose classes come bound from
  // earlier databases is never asked.
  std::call_once(m_indexed, [this] {
    if (!m_exports) return;
    m_byName.reserve(m_exports->count);
    for (std::size_t i = 0; i < m_exports->count; ++i)
      if (m_exports->entries[i].name) m_byName.emplace(m_exports->entries[i].name, m_exports->entries[i].function);
  });
  // The first of equal names answers, as a walk down the table would find it.
  auto it = m_byName.find(std::string_view(exportName));
  return it == m_byName.end() ? nullptr : it->second;
}

CQuvError quvstore::Win32Failure(UINT id, DWORD win32Error) {
  CQuvError error = QuvErrorFromWin32Error(win32Error, QUV_SYSTEM_ERROR);
  error.PrependMsg(LoadStoreString(id) + ". " + QuvErrorWas() + " ");
  return error;
}

CQuvError quvstore::Chain(const CQuvError& inner, UINT id) { return QuvChainError(inner, LoadStoreString(id)); }

// Each macro, given the empty string, is "<prefix>" "" "<suffix>": split at the class's place.
namespace {
CString ExportName(const char* withoutClass, std::size_t prefixLength, const CString& className) {
  CString name(withoutClass);
  return name.insert(prefixLength, className);
}
}  // namespace

CString QuvExportNameOfFactory(const CString& className) {
  return ExportName(QUV_FACTORY_EXPORT_NAME(""), std::strlen("?CreateInstance@"), className);
}
CString QuvExportNameOfNormalPicture(const CString& className) {
  return ExportName(QUV_NORMAL_PICTURE_EXPORT_NAME(""), std::strlen("?GetNormal16x16Bitmap@"), className);
}
CString QuvExportNameOfOpenPicture(const CString& className) {
  return ExportName(QUV_OPEN_PICTURE_EXPORT_NAME(""), std::strlen("?GetOpen16x16Bitmap@"), className);
}
CString QuvExportNameOfSelectedPicture(const CString& className) {
  return ExportName(QUV_SELECTED_PICTURE_EXPORT_NAME(""), std::strlen("?GetSelected16x16Bitmap@"), className);
}
