// Byte strings at the Qt edge. The system keeps its texts as bytes; a text that is valid UTF-8 is
// shown as UTF-8, any other as Latin-1, so that no byte is ever lost or shown as a replacement
// character. Texts coming back from Qt are UTF-8.
#pragma once

#include <string>
#include <string_view>

#include <QString>

namespace plat::gui {

bool isValidUtf8(std::string_view bytes);
QString toQt(std::string_view bytes);
std::string fromQt(const QString& text);

}  // namespace plat::gui
