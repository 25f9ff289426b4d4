// The one way the layer tells of an exception it stops at a boundary (a Qt event handler, work
// run on the GUI thread for another thread, a profile read): a line on standard error that names
// the place and, for a standard exception, what it says. Call it only inside a catch block.
#pragma once

#include <string_view>

namespace plat::gui::detail {

void reportException(std::string_view where);

}  // namespace plat::gui::detail
