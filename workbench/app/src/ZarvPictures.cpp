// Pictures drawn with QPainter, so that the program ships no image files.
#include "zarv10/ZarvPictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kBlue(36, 84, 156);
const QColor kLightBlue(120, 170, 230);
const QColor kGreen(46, 139, 87);
const QColor kRed(192, 48, 40);

// QImage leaves the pixels of a new image uninitialised, so the fill is what makes the unpainted
// parts transparent instead of random.
QImage Blank(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// Leaves its pen and brush set on the painter: a caller that draws something else afterwards has
// to set its own, as the New glyph does for its cross.
void Page(QPainter& p, QRectF r, const QColor& fill = Qt::white) {
  p.setPen(QPen(QColor(70, 70, 70), 1));
  p.setBrush(fill);
  p.drawRect(r);
}

}  // namespace

QImage ZarvApplicationIcon(int size) {
  QImage image = Blank(size, size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, size, size);
  g.setColorAt(0, kLightBlue);
  g.setColorAt(1, kBlue);
  p.setBrush(g);
  p.setPen(QPen(kBlue.darker(130), 1));
  // The half-pixel inset centres the one-pixel outline on the edge pixels, so the straight sides
  // are neither cut off nor blurred. A size of 48 gives a rectangle from 0.5 to 47.5 with corners
  // of radius 8 and, below, letters of 48 * 5 / 12 = 20 pixels.
  p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 6.0, size / 6.0);
  QFont font("DejaVu Sans");
  font.setBold(true);
  font.setPixelSize(size * 5 / 12);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, "ZW");
  return image;
}

QImage ZarvAboutPicture() {
  const int w = 310, h = 220;
  QImage image = Blank(w, h);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, h);
  sky.setColorAt(0, QColor(20, 50, 110));
  sky.setColorAt(1, QColor(90, 150, 220));
  p.fillRect(image.rect(), sky);
  // A small device of the kind the workbench builds for, standing on a circuit pattern.
  p.setPen(QPen(QColor(255, 255, 255, 60), 2));
  // x runs 10, 40 and so on to 280, and the last stroke ends at 295. The strokes start at y = 180,
  // the lower edge of the device (30 + 150), so the device drawn next seems to stand on them.
  for (int x = 10; x < w; x += 30) p.drawLine(x, h - 40, x + 15, h - 10);
  p.setBrush(QColor(230, 230, 235));
  p.setPen(QPen(QColor(40, 40, 50), 2));
  p.drawRoundedRect(QRectF(110, 30, 90, 150), 12, 12);
  p.setBrush(QColor(40, 120, 90));
  p.drawRect(QRectF(122, 44, 66, 90));
  p.setBrush(QColor(180, 180, 190));
  // The left edges are 124, 146 and 168; the last circle ends at 184, inside the right edge of the
  // screen above it at 188.
  for (int i = 0; i < 3; ++i) p.drawEllipse(QRectF(124 + i * 22, 146, 16, 16));
  QFont font("DejaVu Sans");
  font.setBold(true);
  font.setPixelSize(20);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRectF(122, 44, 66, 90), Qt::AlignCenter, "CE");
  return image;
}

plat::gui::ImageList ZarvToolBarImages() {
  plat::gui::ImageList list(16, 15);
  // The order here is the order in the list: New is picture 0, Build 7 and Help 11. The loop runs
  // from New to Help, so a new glyph has to stand between them, and it shifts the index of those
  // after it.
  enum Glyph { New, Open, Save, SaveAll, Cut, Copy, Paste, Build, StopBuild, StopTool, About, Help };
  for (int glyph = New; glyph <= Help; ++glyph) {
    QImage image = Blank(16, 15);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    switch (glyph) {
      case New:
        Page(p, QRectF(3.5, 1.5, 9, 12));
        p.setPen(QColor(230, 180, 0));
        p.drawLine(11, 1, 15, 5);
        p.drawLine(15, 1, 11, 5);
        break;
      case Open:
        p.setPen(QColor(120, 90, 20));
        p.setBrush(QColor(240, 200, 90));
        p.drawRect(QRectF(1.5, 4.5, 12, 8));
        p.drawRect(QRectF(1.5, 2.5, 5, 2));
        break;
      case Save:
      case SaveAll:
        for (int k = 0; k < (glyph == SaveAll ? 2 : 1); ++k) {
          // Save draws one disk from (2, 1). SaveAll has the offsets 0 and 3, so its disks start
          // at (0.5, 0) and (3.5, 3); the second covers part of the first and ends at (13.5, 13),
          // still within the 16 by 15 cell.
          const qreal o = glyph == SaveAll ? k * 3 : 1.5;
          p.setPen(QColor(30, 30, 60));
          p.setBrush(kBlue);
          p.drawRect(QRectF(o + 0.5, o - 0.5 + (glyph == SaveAll ? 0.5 : 0), 10, 10));
          p.setBrush(Qt::white);
          p.drawRect(QRectF(o + 2.5, o + 0.5, 6, 3));
        }
        break;
      case Cut:
        p.setPen(QPen(QColor(40, 40, 40), 1.2));
        p.drawLine(QPointF(4, 1), QPointF(10, 10));
        p.drawLine(QPointF(12, 1), QPointF(6, 10));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(2, 9.5, 4, 4));
        p.drawEllipse(QRectF(10, 9.5, 4, 4));
        break;
      case Copy:
        Page(p, QRectF(1.5, 1.5, 8, 9));
        // Drawn second, so that its white fill hides the overlapped part of the first page.
        Page(p, QRectF(6.5, 4.5, 8, 9));
        break;
      case Paste:
        p.setPen(QColor(90, 60, 20));
        p.setBrush(QColor(200, 150, 80));
        p.drawRect(QRectF(1.5, 2.5, 10, 11));
        Page(p, QRectF(6.5, 5.5, 8, 9));
        break;
      case Build: {
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        QPainterPath arrow;
        arrow.moveTo(3, 2);
        arrow.lineTo(13, 7.5);
        arrow.lineTo(3, 13);
        arrow.closeSubpath();
        p.drawPath(arrow);
        break;
      }
      case StopBuild:
      case StopTool:
        p.setPen(Qt::NoPen);
        p.setBrush(glyph == StopBuild ? kRed : QColor(200, 110, 30));
        p.drawRoundedRect(QRectF(3, 2.5, 10, 10), 2, 2);
        break;
      case About:
      case Help: {
        p.setPen(QPen(kBlue, 1));
        p.setBrush(glyph == About ? QColor(220, 235, 255) : QColor(255, 250, 210));
        p.drawEllipse(QRectF(1.5, 1, 13, 13));
        QFont font("DejaVu Sans");
        font.setBold(true);
        font.setPixelSize(10);
        p.setFont(font);
        // The blue pen of the ring is still set, so the letter takes the same colour.
        p.drawText(QRectF(1.5, 1, 13, 13), Qt::AlignCenter, glyph == About ? "i" : "?");
        break;
      }
    }
    // Ends the painting before the list takes the image; the painter would otherwise still be
    // active on it.
    p.end();
    list.add(image);
  }
  return list;
}
