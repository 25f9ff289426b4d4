// Where the slabs of the property nodes come from: regions of the size of a huge page, mapped
// aligned to it and offered to the kernel for huge pages. A database of a whole build tree touches
// about a hundred megabytes of nodes for the first time as it loads, and on a virtual machine the
// first touch of each small page (a fault through the hypervisor) costs more than the rest of the
// load does; a huge page is one fault for 512 of them. Where the kernel gives no huge pages the
// regions are plain memory.
//
// Regions whose slabs have all come back are kept, up to a number given at construction, so that
// a database opened after one that closed finds its memory mapped already; beyond that they are
// unmapped.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class QuvSlabRegions {
 public:
  static constexpr std::size_t kSlabBytes = std::size_t{1} << 16;
  static constexpr std::size_t kRegionBytes = std::size_t{2} << 20;

  explicit QuvSlabRegions(std::size_t spareRegions) : m_spareRegions(spareRegions) {}
  QuvSlabRegions(const QuvSlabRegions&) = delete;
  QuvSlabRegions& operator=(const QuvSlabRegions&) = delete;
  ~QuvSlabRegions() {
    for (const Region& region : m_regions) ::munmap(reinterpret_cast<void*>(region.base), kRegionBytes);
  }

  // A slab of kSlabBytes aligned to its size, or null when memory ran out.
  void* Take() {
    std::lock_guard lock(m_mutex);
    if (m_withFree.empty() && !Map()) return nullptr;
    Region& region = *Find(m_withFree.back());
    if (region.free == kAllFree) --m_spares;
    const int slab = __builtin_ctz(region.free);
    region.free &= region.free - 1;
    if (region.free == 0) m_withFree.pop_back();
    return reinterpret_cast<void*>(region.base + static_cast<std::size_t>(slab) * kSlabBytes);
  }

  // Takes back a slab that Take handed out.
  void Give(void* slab) {
    std::lock_guard lock(m_mutex);
    const auto address = reinterpret_cast<std::uintptr_t>(slab);
    auto region = Find(address & ~(kRegionBytes - 1));
    if (region->free == 0) m_withFree.push_back(region->base);
    region->free |= std::uint32_t{1} << ((address - region->base) / kSlabBytes);
    if (region->free != kAllFree) return;
    if (m_spares < m_spareRegions) {
      ++m_spares;
      return;
    }
    ::munmap(reinterpret_cast<void*>(region->base), kRegionBytes);
    m_withFree.erase(std::find(m_withFree.begin(), m_withFree.end(), region->base));
    m_regions.erase(region);
  }

  // Whether the address lies in a region mapped here.
  bool Owns(const void* address) const {
    std::lock_guard lock(m_mutex);
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(address) & ~(kRegionBytes - 1);
    auto region = std::lower_bound(m_regions.begin(), m_regions.end(), base,
                                   [](const Region& r, std::uintptr_t b) { return r.base < b; });
    return region != m_regions.end() && region->base == base;
  }

  std::size_t MappedRegions() const {
    std::lock_guard lock(m_mutex);
    return m_regions.size();
  }

 private:
  static_assert(kRegionBytes / kSlabBytes == 32, "a region's slabs are the bits of a word");
  static constexpr std::uint32_t kAllFree = ~std::uint32_t{0};

  struct Region {
    std::uintptr_t base;
    std::uint32_t free;  // a bit for each slab that is not handed out
  };

  // Maps a region aligned to its size: twice its size is mapped and the ends beyond it unmapped.
  bool Map() {
    void* mapped = ::mmap(nullptr, 2 * kRegionBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return false;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t base = (start + kRegionBytes - 1) & ~(kRegionBytes - 1);
    if (base > start) ::munmap(mapped, base - start);
    if (const std::uintptr_t end = start + 2 * kRegionBytes; end > base + kRegionBytes)
      ::munmap(reinterpret_cast<void*>(base + kRegionBytes), end - base - kRegionBytes);
#ifdef MADV_HUGEPAGE
    ::madvise(reinterpret_cast<void*>(base), kRegionBytes, MADV_HUGEPAGE);  // refused: small pages
#endif
    m_regions.insert(Find(base), Region{base, kAllFree});
    m_withFree.push_back(base);
    ++m_spares;
    return true;
  }

  // The region at base, or where it would stand.
  std::vector<Region>::iterator Find(std::uintptr_t base) {
    return std::lower_bound(m_regions.begin(), m_regions.end(), base,
                            [](const Region& r, std::uintptr_t b) { return r.base < b; });
  }

  const std::size_t m_spareRegions;
  mutable std::mutex m_mutex;
  std::vector<Region> m_regions;           // by address
  std::vector<std::uintptr_t> m_withFree;  // regions with a slab to give; slabs come from the last
  std::size_t m_spares = 0;                // regions with every slab back
};
