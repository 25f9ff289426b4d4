// Pictures of the object classes: bitmap resources registered by each library under its module
// name, the bitmap value a class's picture getter fills, and the image list of 16 x 16 pictures
// that the object database keeps and the user interface shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "quvutil/QuvError.h"

using COLORREF = std::uint32_t;
// Red in the low byte, as Windows keeps colours.
constexpr COLORREF RGB(unsigned r, unsigned g, unsigned b) { return (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16; }

// A bitmap resource of a library: width x height pixels of the 16-colour palette, one text row
// per line of pixels, one hexadecimal digit per pixel (0 black, 7 light grey, 8 dark grey,
// F white, the rest as the standard 16-colour palette).
struct QuvBitmapResource {
  UINT id;
  int width;
  int height;
  const char* const* rows;
};

// Registers a library's bitmap resources for as long as it exists; each library defines one static
// instance. Bitmap ids are distinct across the modules of the system.
class CQuvBitmapTable {
 public:
  CQuvBitmapTable(const QuvBitmapResource* bitmaps, std::size_t count);
  ~CQuvBitmapTable();
  CQuvBitmapTable(const CQuvBitmapTable&) = delete;
  CQuvBitmapTable& operator=(const CQuvBitmapTable&) = delete;

  // The resource of that id, or null.
  const QuvBitmapResource* Find(UINT id) const;

 private:
  const QuvBitmapResource* m_bitmaps;
  std::size_t m_count;
};

// A picture held by value: width x height colours, row by row from the top.
class CBitmap {
 public:
  CBitmap() = default;
  CBitmap(int width, int height, std::vector<COLORREF> pixels);
  // True once a picture is attached.
  bool GetSafeHandle() const { return m_width > 0 && m_height > 0; }
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  const std::vector<COLORREF>& GetPixels() const { return m_pixels; }
  // Releases the picture.
  void DeleteObject();
  bool operator==(const CBitmap& other) const = default;

 private:
  int m_width = 0;
  int m_height = 0;
  std::vector<COLORREF> m_pixels;
};

// Loads bitmap resource id from the registered modules into bitmap. QUV_FAILURE "Bitmap "<id>" was not
// found." when no module holds it; bitmap is then left empty.
CQuvError QuvLoadBitmapResource(UINT id, CBitmap& bitmap);

inline constexpr UINT ILC_MASK = 0x0001;

// A list of pictures of one size, each with its mask of transparent pixels. Any thread; each call
// is atomic.
class CImageList {
 public:
  struct Image {
    std::vector<COLORREF> pixels;
    std::vector<bool> transparent;
  };

  CImageList() = default;
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;

  // Replaces any earlier list by an empty one; false when the sizes are not positive.
  bool Create(int cx, int cy, UINT flags, int initial, int grow);
  // Adds a copy of the picture; pixels of the colour mask are transparent when the list has a
  // mask. -1 when the list was not created or the picture is not of the list's size.
  int Add(const CBitmap* bitmap, COLORREF mask);
  // Pictures are kept read-only and may be shared between lists: the picture at index (null when
  // there is none), and pictures added as they stand, at first and after it, when the list holds
  // first pictures and the list is of their size; false, adding nothing, when not.
  std::shared_ptr<const Image> GetSharedImage(int index) const;
  bool AddShared(const std::vector<std::shared_ptr<const Image>>& images, int first);
  // Drops every picture and the list itself.
  bool DeleteImageList();

  bool GetSafeHandle() const;
  int GetImageCount() const;
  int GetImageWidth() const;
  int GetImageHeight() const;
  int GetInitialCapacity() const;
  int GetGrowBy() const;
  // A copy of picture index; false when there is none.
  bool GetImage(int index, Image& image) const;

 private:
  mutable std::mutex m_mutex;
  bool m_created = false;
  int m_cx = 0, m_cy = 0;
  UINT m_flags = 0;
  int m_initial = 0, m_grow = 0;
  std::vector<std::shared_ptr<const Image>> m_images;
};
