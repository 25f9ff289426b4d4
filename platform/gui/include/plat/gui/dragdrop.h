// Dragging plain text between windows and programs with the effects of the Windows calls (copy,
// move), and a drop target that hands the text, the keys held and the point to the program.
//
// How to use
// ----------
//   // source, on the first move with the button held over an item:
//   unsigned effect = plat::gui::doDragDropText(tree, selection.ToXml(0), DROPEFFECT_COPY | DROPEFFECT_MOVE);
//
//   // target:
//   plat::gui::TextDropTarget target(tree->viewport(),
//       [&](const std::string* text, unsigned keyState, plat::gui::Point p) { return text ? DROPEFFECT_MOVE : 0u; },
//       [&](const std::string* text, unsigned effect, plat::gui::Point p) { return paste(*text, effect); });
//
// The text travels as plain text (text/plain); keyState holds MK_CONTROL, MK_SHIFT and MK_LBUTTON
// as Windows gives them. The answer of the drag-over is narrowed to what the source allows.
//
// A drag that brings text the target takes (any text, or what the accepts callback admits) is
// taken on entering the widget even where the point is no target, since Qt sends its moves only to
// a widget that took the enter: the over callback then decides at every move.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "plat/gui/draw.h"

class QWidget;

namespace plat::gui {

inline constexpr unsigned DROPEFFECT_NONE = 0;
inline constexpr unsigned DROPEFFECT_COPY = 1;
inline constexpr unsigned DROPEFFECT_MOVE = 2;

// Runs the drag; the effect the target carried out (DROPEFFECT_NONE when none).
unsigned doDragDropText(QWidget* source, const std::string& text, unsigned allowedEffects);

class TextDropTarget {
 public:
  // text is null when what is dragged holds no plain text. over answers the effect the drop would
  // have; drop carries it out (true when it did); leave (may be empty) hears that the drag left.
  using Over = std::function<unsigned(const std::string* text, unsigned keyState, Point p)>;
  using Drop = std::function<bool(const std::string* text, unsigned effect, Point p)>;
  // Whether dragged text is of the kind the target takes at all, wherever it is dropped.
  using Accepts = std::function<bool(const std::string& text)>;
  TextDropTarget(QWidget* widget, Over over, Drop drop, std::function<void()> leave = {}, Accepts accepts = {});
  ~TextDropTarget();
  TextDropTarget(const TextDropTarget&) = delete;
  TextDropTarget& operator=(const TextDropTarget&) = delete;

 private:
  class Filter;
  std::unique_ptr<Filter> filter_;
};

}  // namespace plat::gui
