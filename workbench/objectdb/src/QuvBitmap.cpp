// Bitmap resources by id across the registered modules, bitmaps and the image list.
#include "quvstore/QuvBitmap.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <unordered_map>

#include "QuvStoreInternal.h"
#include "quvutil/QuvConvert.h"

namespace {

// The standard 16-colour palette, by the digit of a resource row.
constexpr std::array<COLORREF, 16> kPalette = {
    RGB(0, 0, 0),     RGB(128, 0, 0),     RGB(0, 128, 0),     RGB(128, 128, 0),  RGB(0, 0, 128), RGB(128, 0, 128),
    RGB(0, 128, 128), RGB(192, 192, 192), RGB(128, 128, 128), RGB(255, 0, 0),    RGB(0, 255, 0), RGB(255, 255, 0),
    RGB(0, 0, 255),   RGB(255, 0, 255),   RGB(0, 255, 255),   RGB(255, 255, 255)};

// One mutex guards both the table list and the decoded pictures, so a table cannot unregister
// while a load is reading its rows.
struct Registry {
  std::mutex mutex;
  // Registration order is search order: for an id held by two tables, the earlier one is asked
  // first.
  std::vector<const CQuvBitmapTable*> tables;
  // The resources decoded so far: every class record of every database opened asks for its
  // pictures again. A table that goes takes its own entries with it.
  std::unordered_map<const QuvBitmapResource*, CBitmap> decoded;
};

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: tables unregister during exit
  return *r;
}

// Gives the palette index of a hex digit in either case, so '7' is 7 and both 'B' and 'b' are 11;
// -1 marks any other character.
int Digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A resource whose rows do not hold its size in palette digits is treated as missing.
bool Decode(const QuvBitmapResource& resource, CBitmap& bitmap) {
  if (resource.width <= 0 || resource.height <= 0 || !resource.rows) return false;
  std::vector<COLORREF> pixels;
  pixels.reserve(static_cast<std::size_t>(resource.width) * static_cast<std::size_t>(resource.height));
  // Pixels are appended row by row from resource row 0, so the pixel at (x, y) ends up at index y
  // * width + x.
  for (int y = 0; y < resource.height; ++y) {
    const char* row = resource.rows[y];
    if (!row) return false;
    for (int x = 0; x < resource.width; ++x) {
      // The terminating NUL counts as a bad digit, which stops a short row before anything past
      // its end is read: with width 4, the row "0F9" fails at x = 3. Characters beyond the width
      // are ignored.
      int digit = row[x] ? Digit(row[x]) : -1;
      if (digit < 0) return false;
      pixels.push_back(kPalette[static_cast<std::size_t>(digit)]);
    }
  }
  // The output is assigned only after every row has passed, so a failed decode leaves the caller's
  // bitmap as it was.
  bitmap = CBitmap(resource.width, resource.height, std::move(pixels));
  return true;
}

}  // namespace

// Registers the table under its own address and keeps a pointer to the resources rather than
// copying them, so the array has to outlive the table.
CQuvBitmapTable::CQuvBitmapTable(const QuvBitmapResource* bitmaps, std::size_t count)
    : m_bitmaps(bitmaps), m_count(count) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.tables.push_back(this);
}

CQuvBitmapTable::~CQuvBitmapTable() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.tables.erase(std::remove(r.tables.begin(), r.tables.end(), this), r.tables.end());
  // Decoded pictures are keyed by resource address; an entry left behind could answer for a
  // different resource later placed at the same address.
  for (std::size_t i = 0; i < m_count; ++i) r.decoded.erase(&m_bitmaps[i]);
}

// Linear search; when an id occurs twice in one table, the first entry wins.
const QuvBitmapResource* CQuvBitmapTable::Find(UINT id) const {
  for (std::size_t i = 0; i < m_count; ++i)
    if (m_bitmaps[i].id == id) return &m_bitmaps[i];
  return nullptr;
}

CBitmap::CBitmap(int width, int height, std::vector<COLORREF> pixels)
    : m_width(width), m_height(height), m_pixels(std::move(pixels)) {
  // A size that is not positive, or a pixel count other than width * height, yields an empty
  // bitmap instead of an inconsistent one: 16 x 16 needs exactly 256 pixels.
  if (m_width <= 0 || m_height <= 0 ||
      m_pixels.size() != static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height))
    DeleteObject();
}

void CBitmap::DeleteObject() {
  m_width = m_height = 0;
  m_pixels.clear();
}

CQuvError QuvLoadBitmapResource(UINT id, CBitmap& bitmap) {
  // Emptied up front, so a caller that reuses a bitmap does not keep the previous picture when the
  // load fails.
  bitmap.DeleteObject();
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // The resource chain: the modules in the order they registered.
    for (const CQuvBitmapTable* table : r.tables) {
      const QuvBitmapResource* found = table->Find(id);
      if (!found) continue;
      if (auto it = r.decoded.find(found); it != r.decoded.end()) {
        bitmap = it->second;
        return CQuvError();
      }
      // A resource that fails to decode is not remembered and does not end the search: a later
      // module may still supply the same id.
      if (Decode(*found, bitmap)) {
        r.decoded.emplace(found, bitmap);
        return CQuvError();
      }
    }
  }
  return CQuvError(QUV_FAILURE, ("Bitmap \"" + QuvStringFromUINT(id) + "\" was not found.").c_str());
}

// Turns a result that carries a message but still has the success code into a failure; other
// results pass through unchanged.
CQuvError QuvPictureResult(const CQuvError& loaded) {
  CQuvError result = loaded;
  if (result.HasErrorMsg() && result.GetErrorCode() == QUV_SUCCESS) result = QUV_FAILURE;
  return result;
}

bool CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
  std::lock_guard lock(m_mutex);
  // Creating again discards the pictures already held, even when the new size is then refused.
  m_images.clear();
  m_created = cx > 0 && cy > 0;
  if (!m_created) return false;
  m_cx = cx;
  m_cy = cy;
  m_flags = flags;
  m_initial = std::max(initial, 0);
  m_grow = std::max(grow, 0);
  // The initial count only reserves room; the list still starts with no images, and the first one
  // added gets index 0.
  m_images.reserve(static_cast<std::size_t>(m_initial));
  return true;
}

namespace {

// Every fresh database adds the same few class pictures to its list: the pictures already made
// are kept for the process, found by their bytes and mask, so each later add shares one. The
// memo stops growing at a bound, past which pictures are made each time.
class ImageMemo {
 public:
  // Looks the picture up by hash, then compares flag, mask and pixels in full, since different
  // pictures can share a hash. The lock is held while a missing picture is built, so two threads
  // asking for the same one do not both make it.
  std::shared_ptr<const CImageList::Image> ImageOf(const std::vector<COLORREF>& pixels, COLORREF mask, bool masked) {
    // Without masking the mask colour has no effect, so it is normalised to 0 and unmasked
    // requests with different colours share one entry.
    const COLORREF maskKey = masked ? mask : 0;
    const std::string_view bytes(reinterpret_cast<const char*>(pixels.data()), pixels.size() * sizeof(COLORREF));
    const std::size_t hash = std::hash<std::string_view>()(bytes) ^ maskKey ^ (masked ? 0x9e3779b9u : 0u);
    std::lock_guard lock(m_mutex);
    auto range = m_images.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it)
      if (it->second.masked == masked && it->second.mask == maskKey && it->second.image->pixels == pixels)
        return it->second.image;
    auto image = std::make_shared<CImageList::Image>();
    image->pixels = pixels;
    image->transparent.assign(pixels.size(), false);
    if (masked)
      for (std::size_t i = 0; i < pixels.size(); ++i) image->transparent[i] = pixels[i] == mask;
    // At the bound the new picture is still returned, just not remembered; entries are never
    // evicted, so earlier ones go on being shared.
    if (m_images.size() < kBound) m_images.emplace(hash, Entry{image, maskKey, masked});
    return image;
  }

 private:
  static constexpr std::size_t kBound = 512;
  struct Entry {
    std::shared_ptr<const CImageList::Image> image;
    COLORREF mask;
    bool masked;
  };
  std::mutex m_mutex;
  std::unordered_multimap<std::size_t, Entry> m_images;
};

ImageMemo& imageMemo() {
  static ImageMemo* memo = new ImageMemo;  // never destroyed: lists may be filled during exit
  return *memo;
}

}  // namespace

// Answers the new image's index, or -1 when the list is not created or the bitmap is null or of
// another size. The memo's lock is taken inside the list's lock; the memo never calls back into a
// list, so the order cannot reverse.
int CImageList::Add(const CBitmap* bitmap, COLORREF mask) {
  std::lock_guard lock(m_mutex);
  if (!m_created || !bitmap || bitmap->GetWidth() != m_cx || bitmap->GetHeight() != m_cy) return -1;
  m_images.push_back(imageMemo().ImageOf(bitmap->GetPixels(), mask, (m_flags & ILC_MASK) != 0));
  return static_cast<int>(m_images.size() - 1);
}

// Appends ready-made images without copying their pixels. The caller states the index it expects
// the first to get, and the call is refused if the list has a different length: a list of 3 images
// accepts only first = 3.
bool CImageList::AddShared(const std::vector<std::shared_ptr<const Image>>& images, int first) {
  std::lock_guard lock(m_mutex);
  if (!m_created || first < 0 || static_cast<std::size_t>(first) != m_images.size()) return false;
  const std::size_t size = static_cast<std::size_t>(m_cx) * static_cast<std::size_t>(m_cy);
  // Every image is checked before the first is inserted, so a refused call leaves the list
  // unchanged.
  for (const auto& image : images)
    if (!image || image->pixels.size() != size || image->transparent.size() != size) return false;
  m_images.insert(m_images.end(), images.begin(), images.end());
  return true;
}

// Shares ownership of the image, so it stays valid after the list is cleared; null for an index
// out of range.
std::shared_ptr<const CImageList::Image> CImageList::GetSharedImage(int index) const {
  std::lock_guard lock(m_mutex);
  if (index < 0 || static_cast<std::size_t>(index) >= m_images.size()) return nullptr;
  return m_images[static_cast<std::size_t>(index)];
}

bool CImageList::DeleteImageList() {
  std::lock_guard lock(m_mutex);
  bool had = m_created;
  // Drops only this list's references; images also held by the memo or other lists live on.
  m_images.clear();
  m_created = false;
  m_cx = m_cy = m_initial = m_grow = 0;
  m_flags = 0;
  return had;
}

bool CImageList::GetSafeHandle() const {
  std::lock_guard lock(m_mutex);
  return m_created;
}

int CImageList::GetImageCount() const {
  std::lock_guard lock(m_mutex);
  return static_cast<int>(m_images.size());
}

int CImageList::GetImageWidth() const {
  std::lock_guard lock(m_mutex);
  return m_cx;
}

int CImageList::GetImageHeight() const {
  std::lock_guard lock(m_mutex);
  return m_cy;
}

int CImageList::GetInitialCapacity() const {
  std::lock_guard lock(m_mutex);
  return m_initial;
}

int CImageList::GetGrowBy() const {
  std::lock_guard lock(m_mutex);
  return m_grow;
}

// Copies the whole image out, so the caller may change its copy without touching the shared one;
// image is left alone when the index is out of range.
bool CImageList::GetImage(int index, Image& image) const {
  std::lock_guard lock(m_mutex);
  if (index < 0 || static_cast<std::size_t>(index) >= m_images.size()) return false;
  image = *m_images[static_cast<std::size_t>(index)];
  return true;
}
