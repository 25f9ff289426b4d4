// Byte strings at the Qt edge. The system keeps its texts as bytes; a text that is valid UTF-8 is
// shown as UTF-8, any other as Latin-1, so that no byte is ever lost or shown as a replacement
// character. Texts coming back from Qt are UTF-8.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

namespace plat::gui {

bool isValidUtf8(std::string_view bytes);
QString toQt(std::string_view bytes);
std::string fromQt(const QString& text);

// Where the lines of a text of paths and words start when it is shown within width pixels, as
// widthOf measures a piece of it: the positions (never 0) at which a line is broken, besides the
// text's own line ends. Lines break after blanks and after the path separators '\\' and '/', so
// that a path reads name by name; only a piece wider than a whole line is broken where the line
// is full.
std::vector<int> pathWrapBreaks(const QString& text, int width, const std::function<int(const QString&)>& widthOf);

}  // namespace plat::gui
