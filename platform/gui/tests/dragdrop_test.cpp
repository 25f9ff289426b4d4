// The drop target with constructed drag events (a real drag returns at once offscreen): the text,
// the keys and the effect narrowed to what the source allows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include "plat/gui/dragdrop.h"
#include "plat/gui/testing.h"
#include "plat/gui/win.h"

namespace {

using namespace plat::gui;

TEST(TextDropTarget, HandsOnTheTextTheKeysAndTheNarrowedEffect) {
  testkit::ensureApp();
  QWidget target;
  target.resize(100, 100);
  std::vector<std::string> seen;
  std::string dropped;
  unsigned droppedEffect = 0;
  TextDropTarget drops(
      &target,
      [&](const std::string* text, unsigned keys, Point p) {
        seen.push_back((text ? *text : std::string("<none>")) + ((keys & win::MK_CONTROL) ? " ctrl" : "") + " at " +
                       std::to_string(p.x));
        if (!text) return DROPEFFECT_NONE;
        return (keys & win::MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
      },
      [&](const std::string* text, unsigned effect, Point) {
        dropped = *text;
        droppedEffect = effect;
        return true;
      });
  QMimeData text;
  text.setText(QStringLiteral("<PropertyList>"));
  QMimeData picture;
  picture.setImageData(QImage(2, 2, QImage::Format_RGB32));

  QDragEnterEvent enter(QPoint(10, 20), Qt::CopyAction | Qt::MoveAction, &text, Qt::LeftButton, Qt::ControlModifier);
  QApplication::sendEvent(&target, &enter);
  EXPECT_TRUE(enter.isAccepted());
  EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
  QDragMoveEvent noText(QPoint(30, 20), Qt::CopyAction | Qt::MoveAction, &picture, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &noText);
  EXPECT_FALSE(noText.isAccepted());
  // The source allows copy only: the move the target wanted becomes a copy.
  QDropEvent drop(QPointF(40, 20), Qt::CopyAction, &text, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(dropped, "<PropertyList>");
  EXPECT_EQ(droppedEffect, DROPEFFECT_COPY);
  EXPECT_EQ(seen, (std::vector<std::string>{"<PropertyList> ctrl at 10", "<none> at 30", "<PropertyList> at 40"}));
  EXPECT_EQ(doDragDropText(nullptr, "x", DROPEFFECT_COPY), DROPEFFECT_NONE);
}

// A drag whose pointer enters away from every target: Qt sends the moves only to a widget that
// took the enter, so text of ours is taken there and the moves decide; text the target does not
// take is refused at the door and no move reaches it.
TEST(TextDropTarget, TakesADragThatEntersAwayFromTheTargetAndDecidesAtEveryMove) {
  testkit::ensureApp();
  QWidget target;
  target.resize(100, 100);
  std::vector<int> asked;
  bool dropped = false;
  TextDropTarget drops(
      &target,
      [&](const std::string* text, unsigned, Point p) {
        asked.push_back(p.x);
        return text && p.x >= 50 ? DROPEFFECT_MOVE : DROPEFFECT_NONE;  // the right half is the target
      },
      [&](const std::string*, unsigned, Point) { return dropped = true; }, {},
      [](const std::string& text) { return text.rfind("<PropertyList>", 0) == 0; });
  struct Case {
    const char* text;
    bool taken;
  } cases[] = {{"<PropertyList>", true}, {"a letter", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    asked.clear();
    QMimeData data;
    data.setText(QString::fromUtf8(c.text));
    QDragEnterEvent enter(QPoint(10, 20), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    EXPECT_EQ(enter.isAccepted(), c.taken);
    for (int x : {20, 60}) {
      QDragMoveEvent move(QPoint(x, 20), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&target, &move);
      EXPECT_EQ(move.isAccepted(), c.taken && x >= 50) << x;
    }
    const std::vector<int> expected = c.taken ? std::vector<int>{10, 20, 60} : std::vector<int>{10};
    EXPECT_EQ(asked, expected);
    QDragLeaveEvent leave;
    QApplication::sendEvent(&target, &leave);
  }
  EXPECT_FALSE(dropped);
}

}  // namespace
