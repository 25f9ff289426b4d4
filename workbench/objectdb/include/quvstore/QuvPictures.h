// The pictures of the object classes for the GUI layer's drawing: a bitmap as a QImage and the
// database's image list as the layer's image list (masked pixels transparent).
//
// How to use
// ----------
//   CImageList* images = nullptr;
//   if (!QuvGetObjectDatabase()->Get16x16ImageList(images).IsError())
//     tree.setImageList(QuvToGuiImageList(*images));
#pragma once

#include <QImage>

#include "plat/gui/draw.h"
#include "quvstore/QuvBitmap.h"

QImage QuvImageFromBitmap(const CBitmap& bitmap);
plat::gui::ImageList QuvToGuiImageList(const CImageList& images);
