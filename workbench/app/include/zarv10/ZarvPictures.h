// The workbench's own pictures, drawn by the program: the application icon, the About box's
// picture and the tool bar's buttons.
#pragma once

#include <QImage>

#include "plat/gui/draw.h"

QImage ZarvApplicationIcon(int size);
QImage ZarvAboutPicture();
// The buttons of tool bar 128 in their order, 16 by 15 pixels each.
plat::gui::ImageList ZarvToolBarImages();
