// Class records kept for the process. Every database that opens binds the same classes again:
// the same libraries, the same factories, the same three pictures. A record bound once is kept
// read-only and shared by every database that registers a class from identical properties; each
// database holds its own references to the record's libraries, as a record of its own would.
//
// A kept record stays true while every library it was bound from stays loaded where it was: its
// factories point into the libraries and its pictures came from their resources. So the records
// are forgotten as soon as any library of the process is unloaded.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <link.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "QuvDatabaseGuard.h"
#include "QuvStoreStringIds.h"

using namespace quvstore::strings;
using quvstore::Failure;

namespace {

// How many libraries the process has unloaded so far; a figure that never repeats when the loader
// does not tell.
unsigned long long UnloadCount() {
  struct Count {
    unsigned long long unloads = 0;
    bool told = false;
  } count;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t size, void* data) -> int {
        auto* c = static_cast<Count*>(data);
        if (size >= offsetof(dl_phdr_info, dlpi_subs) + sizeof info->dlpi_subs) {
          c->unloads = info->dlpi_subs;
          c->told = true;
        }
        return 1;
      },
      &count);
  static std::atomic<unsigned long long> untold{0};
  return count.told ? count.unloads : ~0ull - untold++;
}

struct KeptRecord {
  CQuvProperty classProperties;  // as the database had them when the record was bound
  int defaultImageIndex;
  int firstImage;  // the number of pictures in the list before the record's own
  std::vector<std::shared_ptr<const CImageList::Image>> images;
  std::shared_ptr<CQuvClass> record;
  CString objectModuleName, sheetModuleName;
  CString objectModulePath, sheetModulePath;
};

// Whether kept was bound from identical properties into a list in that state.
bool BoundAlike(const KeptRecord& kept, const CQuvProperty& classProperties, int defaultImageIndex, int firstImage) {
  return kept.defaultImageIndex == defaultImageIndex && kept.firstImage == firstImage &&
         kept.classProperties.IsIdentical(classProperties);
}

class KeptRecords {
 public:
  // The record kept for identical properties and a list in that state, or null.
  const KeptRecord* Find(const CQuvProperty& classProperties, unsigned hash, int defaultImageIndex, int firstImage) {
    Forget();
    auto range = m_records.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it)
      if (BoundAlike(it->second, classProperties, defaultImageIndex, firstImage)) return &it->second;
    return nullptr;
  }

  // Replaces what was kept for the same properties and state.
  void Keep(unsigned hash, KeptRecord kept) {
    Forget();
    auto range = m_records.equal_range(hash);
    for (auto it = range.first; it != range.second;) {
      if (BoundAlike(it->second, kept.classProperties, kept.defaultImageIndex, kept.firstImage))
        it = m_records.erase(it);
      else
        ++it;
    }
    if (m_records.size() < kBound) m_records.emplace(hash, std::move(kept));
  }

  // Whether no library has gone since the last Find.
  bool NoneWentSinceFind() const { return UnloadCount() == m_unloads; }

  std::mutex& Mutex() { return m_mutex; }

 private:
  // Records bound before a library went are no longer true.
  void Forget() {
    const unsigned long long unloads = UnloadCount();
    if (unloads == m_unloads) return;
    m_records.clear();
    m_unloads = unloads;
  }

  // Far more than any schema has classes; records past it are bound afresh each time.
  static constexpr std::size_t kBound = 256;
  std::mutex m_mutex;
  unsigned long long m_unloads = UnloadCount();
  std::unordered_multimap<unsigned, KeptRecord> m_records;
};

KeptRecords& keptRecords() {
  static KeptRecords* kept = new KeptRecords;  // never destroyed: databases may close during exit
  return *kept;
}

}  // namespace

CQuvError CQuvObjectDatabase::BindClassRecord(const CQuvProperty& classProperties, CQuvObjectTable& table) {
  const unsigned hash = classProperties.Hash();
  const int defaultImageIndex = m_defaultImageIndex;
  const int firstImage = m_images.GetImageCount();
  KeptRecords& kept = keptRecords();
  {
    std::lock_guard lock(kept.Mutex());
    if (const KeptRecord* found = kept.Find(classProperties, hash, defaultImageIndex, firstImage)) {
      // No library has gone since the record was bound, so these loads find the same ones; once
      // they hold them, none of them can go.
      CQuvError error;
      std::shared_ptr<CQuvLibrary> objectModule = CQuvLibrary::Load(found->objectModuleName, error);
      std::shared_ptr<CQuvLibrary> sheetModule = CQuvLibrary::Load(found->sheetModuleName, error);
      if (objectModule && sheetModule && objectModule->GetPath() == found->objectModulePath &&
          sheetModule->GetPath() == found->sheetModulePath && kept.NoneWentSinceFind() &&
          m_images.AddShared(found->images, firstImage)) {
        table.m_module = std::move(objectModule);
        table.m_sheetModule = std::move(sheetModule);
        table.m_record = found->record;
        return CQuvError();
      }
    }
  }

  std::shared_ptr<CQuvClass> record(CQuvClass::CreateInstance());
  if (!record) return Failure(kOutOfMemory);
  if (CQuvError e = record->Create(classProperties, m_images, defaultImageIndex); e.IsError())
    return quvstore::Chain(e, kFailedToInitializeClass);
  // The record itself holds no library: the tables of the databases that share it do.
  table.m_module = std::move(record->m_objectModule);
  table.m_sheetModule = std::move(record->m_propertySheetModule);
  table.m_record = record;

  // Only a record whose pictures are the ones it added, in order, can be given to another list.
  const int added = m_images.GetImageCount() - firstImage;
  bool keepable = added >= 0 && added <= 3 && table.m_module && table.m_sheetModule;
  for (const CString* name : {&g_cNormal16x16BitmapIndex, &g_cOpen16x16BitmapIndex, &g_cSelected16x16BitmapIndex}) {
    const int index = record->m_properties.GetInt32(*name);
    keepable = keepable && (index == defaultImageIndex || (index >= firstImage && index < firstImage + added));
  }
  if (!keepable) return CQuvError();
  KeptRecord bound{classProperties,
                   defaultImageIndex,
                   firstImage,
                   {},
                   record,
                   record->m_objectModuleName,
                   record->m_propertySheetModuleName,
                   table.m_module->GetPath(),
                   table.m_sheetModule->GetPath()};
  for (int i = firstImage; i < firstImage + added; ++i) bound.images.push_back(m_images.GetSharedImage(i));
  std::lock_guard lock(kept.Mutex());
  kept.Keep(hash, std::move(bound));
  return CQuvError();
}
