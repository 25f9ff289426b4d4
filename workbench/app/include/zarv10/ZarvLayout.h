// Pure pieces of the main frame and the output view: the auto arrangement's geometry and the
// output view's way with tool text.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "plat/gui/draw.h"

// The groups of views the auto arrangement places.
enum class ZarvViewGroup { Workspace, Output, Gallery, FileSystem, Registry, Other };

// Where each view's frame goes, in the order of views, within the MDI client area of the size
// given (positions relative to its top-left corner). A group without views takes no room.
std::vector<plat::gui::Rect> ZarvAutoArrange(const std::vector<ZarvViewGroup>& views, int clientWidth,
                                             int clientHeight);

// The text of an output view: tool output is bytes, split into lines at '\n' with '\r' and 0xFF
// dropped; a last piece without a newline is continued by the next text. Only the newest
// maxLines lines are kept.
class CZarvOutputText {
 public:
  explicit CZarvOutputText(std::size_t maxLines = 20000) : m_maxLines(maxLines) {}
  void Append(const std::string& text);
  void Clear();
  // Every line, the unfinished last one included; lines are joined with '\n'.
  std::string Text() const;
  std::size_t LineCount() const { return m_lines.size(); }
  const std::deque<std::string>& Lines() const { return m_lines; }
  // Lines dropped from the front since the last call (the view removes them too).
  std::size_t TakeDropped();

 private:
  std::size_t m_maxLines;
  std::deque<std::string> m_lines{std::string()};
  std::size_t m_dropped = 0;
};
