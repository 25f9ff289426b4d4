// The regions the property nodes' slabs are cut from: slabs aligned to their size that do not
// overlap, empty regions kept up to the bound and unmapped beyond it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "QuvSlabRegions.h"

namespace {

constexpr std::size_t kPerRegion = QuvSlabRegions::kRegionBytes / QuvSlabRegions::kSlabBytes;

std::vector<void*> TakeSlabs(QuvSlabRegions& regions, std::size_t count) {
  std::vector<void*> slabs;
  for (std::size_t i = 0; i < count; ++i) {
    void* slab = regions.Take();
    EXPECT_NE(slab, nullptr);
    slabs.push_back(slab);
  }
  return slabs;
}

}  // namespace

TEST(SlabRegions, SlabsAreAlignedDistinctAndWholeRegionsAtATime) {
  QuvSlabRegions regions(0);
  std::vector<void*> slabs = TakeSlabs(regions, kPerRegion + 1);
  EXPECT_EQ(regions.MappedRegions(), 2u);
  std::set<std::uintptr_t> starts;
  for (std::size_t i = 0; i < slabs.size(); ++i) {
    const auto at = reinterpret_cast<std::uintptr_t>(slabs[i]);
    EXPECT_EQ(at % QuvSlabRegions::kSlabBytes, 0u);
    starts.insert(at);
    // Every byte is the slab's own: a pattern written across each stays.
    std::memset(slabs[i], static_cast<int>(i + 1), QuvSlabRegions::kSlabBytes);
  }
  EXPECT_EQ(starts.size(), slabs.size());
  for (std::size_t i = 0; i < slabs.size(); ++i) {
    const auto* bytes = static_cast<const unsigned char*>(slabs[i]);
    EXPECT_EQ(bytes[0], i + 1);
    EXPECT_EQ(bytes[QuvSlabRegions::kSlabBytes - 1], i + 1);
  }
  for (void* slab : slabs) regions.Give(slab);
  EXPECT_EQ(regions.MappedRegions(), 0u);
}

TEST(SlabRegions, EmptyRegionsAreKeptUpToTheBoundAndServeAgain) {
  struct Case {
    std::size_t spare, regionsUsed, keptAfterwards;
  };
  for (const Case& c : {Case{0, 3, 0}, Case{2, 3, 2}, Case{4, 3, 3}}) {
    QuvSlabRegions regions(c.spare);
    std::vector<void*> slabs = TakeSlabs(regions, c.regionsUsed * kPerRegion);
    EXPECT_EQ(regions.MappedRegions(), c.regionsUsed);
    // A region with a slab still out stays whatever the bound.
    void* held = slabs.back();
    slabs.pop_back();
    for (void* slab : slabs) regions.Give(slab);
    EXPECT_EQ(regions.MappedRegions(), std::min(c.regionsUsed, c.keptAfterwards + 1)) << c.spare;
    regions.Give(held);
    EXPECT_EQ(regions.MappedRegions(), c.keptAfterwards) << c.spare;
    // What was kept serves the next slabs without mapping more.
    std::vector<void*> again = TakeSlabs(regions, c.keptAfterwards * kPerRegion);
    EXPECT_EQ(regions.MappedRegions(), c.keptAfterwards) << c.spare;
    for (void* slab : again) regions.Give(slab);
  }
}

TEST(SlabRegions, ASlabGivenBackIsTakenAgainBeforeAnotherRegionIsMapped) {
  QuvSlabRegions regions(0);
  std::vector<void*> slabs = TakeSlabs(regions, kPerRegion);
  void* middle = slabs[kPerRegion / 2];
  regions.Give(middle);
  EXPECT_EQ(regions.Take(), middle);
  EXPECT_EQ(regions.MappedRegions(), 1u);
  for (void* slab : slabs) regions.Give(slab);
}
