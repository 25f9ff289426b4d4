/*
 * Starts text drags from a widget and takes text drops on one, translating between Qt's events and
 * the DROPEFFECT and MK bits that callers work with. An event filter installed on the target
 * widget turns enter, move, leave and drop into callbacks. The over callback proposes an effect,
 * which is narrowed to what the drag source permits before Qt is answered. A drop asks the over
 * callback once more, then hands the narrowed effect to the drop callback.
 */
#include "plat/gui/dragdrop.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QWidget>

#include "plat/gui/text.h"
#include "plat/gui/win.h"

namespace plat::gui {

namespace {

Qt::DropActions dropActionsOf(unsigned effects) {
  Qt::DropActions a;
  if (effects & DROPEFFECT_COPY) a |= Qt::CopyAction;
  if (effects & DROPEFFECT_MOVE) a |= Qt::MoveAction;
  return a;
}

unsigned effectOf(Qt::DropAction a) {
  switch (a) {
    case Qt::CopyAction: return DROPEFFECT_COPY;
    case Qt::MoveAction: return DROPEFFECT_MOVE;
    default: return DROPEFFECT_NONE;
  }
}

unsigned keyStateOf(Qt::KeyboardModifiers m, Qt::MouseButtons b) {
  unsigned k = 0;
  if (m & Qt::ControlModifier) k |= win::MK_CONTROL;
  if (m & Qt::ShiftModifier) k |= win::MK_SHIFT;
  if (b & Qt::LeftButton) k |= win::MK_LBUTTON;
  if (b & Qt::RightButton) k |= win::MK_RBUTTON;
  return k;
}

}  // namespace

unsigned doDragDropText(QWidget* source, const std::string& text, unsigned allowedEffects) {
  if (!source || !(allowedEffects & (DROPEFFECT_COPY | DROPEFFECT_MOVE))) return DROPEFFECT_NONE;
  // Made with new because Qt deletes the drag object itself once the drag is over; the drag in
  // turn owns the mime data given to it.
  auto* drag = new QDrag(source);
  auto* data = new QMimeData;
  data->setText(plat::gui::toQt(text));
  drag->setMimeData(data);
  const Qt::DropActions allowed = dropActionsOf(allowedEffects);
  // Move is proposed whenever it is allowed, so COPY|MOVE starts as a move and COPY alone as a
  // copy.
  const Qt::DropAction fallback = (allowedEffects & DROPEFFECT_MOVE) ? Qt::MoveAction : Qt::CopyAction;
  // exec() returns only after the drop or a cancel; a cancelled drag comes back as
  // DROPEFFECT_NONE.
  return effectOf(drag->exec(allowed, fallback));
}

// Has no QObject parent: the TextDropTarget owns it, and either the target or the widget may be
// destroyed first.
class TextDropTarget::Filter final : public QObject {
 public:
  Filter(QWidget* w, Over over, Drop drop, std::function<void()> leave, Accepts accepts)
      : widget_(w), over_(std::move(over)), drop_(std::move(drop)), leave_(std::move(leave)),
        accepts_(std::move(accepts)) {
    w->setAcceptDrops(true);
    w->installEventFilter(this);
  }
  ~Filter() override {
    // widget_ is null by now if the widget went first.
    if (widget_) widget_->removeEventFilter(this);
  }

  bool eventFilter(QObject*, QEvent* e) override {
    try {
      switch (e->type()) {
        case QEvent::DragEnter: {
          auto* d = static_cast<QDragEnterEvent*>(e);
          // Qt sends the moves only to a widget that took the enter: text of ours is taken even
          // where the point is no target, and each move decides.
          if (answer(*d) == DROPEFFECT_NONE && ours(*d)) {
            // Accepting with IgnoreAction undoes the ignore() made in answer(), so moves keep
            // coming while no drop is offered.
            d->setDropAction(Qt::IgnoreAction);
            d->accept();
          }
          return true;
        }
        case QEvent::DragMove: {
          answer(*static_cast<QDragMoveEvent*>(e));
          return true;
        }
        case QEvent::DragLeave:
          if (leave_) leave_();
          return true;
        case QEvent::Drop: {
          auto* d = static_cast<QDropEvent*>(e);
          std::string text;
          const bool hasText = d->mimeData() && d->mimeData()->hasText();
          if (hasText) text = plat::gui::fromQt(d->mimeData()->text());
          const QPoint p = d->position().toPoint();
          // The effect is worked out afresh from the drop's own keys and position, not kept from
          // the last move. Data without text arrives as a null pointer.
          unsigned effect = over_(hasText ? &text : nullptr, keyStateOf(d->modifiers(), d->buttons()), {p.x(), p.y()});
          effect = narrow(effect, d->possibleActions());
          if (effect != DROPEFFECT_NONE && drop_(hasText ? &text : nullptr, effect, {p.x(), p.y()})) {
            d->setDropAction(effect == DROPEFFECT_MOVE ? Qt::MoveAction : Qt::CopyAction);
            d->accept();
          } else {
            d->ignore();
          }
          return true;
        }
        default:
          return false;
      }
    } catch (...) {
      return true;  // nothing crosses into Qt
    }
  }

 private:
  static unsigned narrow(unsigned effect, Qt::DropActions possible) {
    // Move is preferred, and copy stands in for it: MOVE against a copy-only source gives COPY,
    // but COPY against a move-only source gives NONE.
    if ((effect & DROPEFFECT_MOVE) && (possible & Qt::MoveAction)) return DROPEFFECT_MOVE;
    if ((effect & (DROPEFFECT_COPY | DROPEFFECT_MOVE)) && (possible & Qt::CopyAction)) return DROPEFFECT_COPY;
    return DROPEFFECT_NONE;
  }

  bool ours(const QDropEvent& d) const {
    if (!d.mimeData() || !d.mimeData()->hasText()) return false;
    // Without an accepts callback, whatever text is dragged counts as ours.
    return !accepts_ || accepts_(plat::gui::fromQt(d.mimeData()->text()));
  }

  // Serves enter events too, since QDragEnterEvent derives from QDragMoveEvent.
  unsigned answer(QDragMoveEvent& d) {
    std::string text;
    const bool hasText = d.mimeData() && d.mimeData()->hasText();
    if (hasText) text = plat::gui::fromQt(d.mimeData()->text());
    const QPoint p = d.position().toPoint();
    const unsigned effect =
        narrow(over_(hasText ? &text : nullptr, keyStateOf(d.modifiers(), d.buttons()), {p.x(), p.y()}),
               d.possibleActions());
    if (effect == DROPEFFECT_NONE) {
      d.ignore();
      return effect;
    }
    d.setDropAction(effect == DROPEFFECT_MOVE ? Qt::MoveAction : Qt::CopyAction);
    d.accept();
    return effect;
  }

  QPointer<QWidget> widget_;
  Over over_;
  Drop drop_;
  std::function<void()> leave_;
  Accepts accepts_;
};

TextDropTarget::TextDropTarget(QWidget* widget, Over over, Drop drop, std::function<void()> leave, Accepts accepts)
    : filter_(std::make_unique<Filter>(widget, std::move(over), std::move(drop), std::move(leave),
                                       std::move(accepts))) {}

// Defined here because unique_ptr needs the complete Filter type to delete it.
TextDropTarget::~TextDropTarget() = default;

}  // namespace plat::gui
