/*
 * Converts the platform's bitmaps and image lists into Qt images and the GUI layer's image lists,
 * copying the pixels across; a bitmap without a handle gives a null image.
 */
#include "quvstore/QuvPictures.h"

QImage QuvImageFromBitmap(const CBitmap& bitmap) {
  if (!bitmap.GetSafeHandle()) return {};
  QImage image(bitmap.GetWidth(), bitmap.GetHeight(), QImage::Format_RGB32);
  const std::vector<COLORREF>& pixels = bitmap.GetPixels();
  for (int y = 0; y < bitmap.GetHeight(); ++y)
    for (int x = 0; x < bitmap.GetWidth(); ++x) {
      const COLORREF c = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(bitmap.GetWidth()) +
                                static_cast<std::size_t>(x)];
      // COLORREF keeps red in the lowest byte, QRgb keeps blue there: 0x00112233 is red 0x33,
      // green 0x22, blue 0x11.
      image.setPixel(x, y, qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                                static_cast<int>((c >> 16) & 0xFF)));
    }
  return image;
}

plat::gui::ImageList QuvToGuiImageList(const CImageList& images) {
  plat::gui::ImageList out(images.GetImageWidth(), images.GetImageHeight());
  CImageList::Image image;
  for (int i = 0; i < images.GetImageCount(); ++i)
    if (images.GetImage(i, image))
      out.add(images.GetImageWidth(), images.GetImageHeight(), image.pixels, image.transparent);
  return out;
}
