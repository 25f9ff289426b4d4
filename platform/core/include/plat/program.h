// The program file: the path by which the running program was started, made absolute against the
// folder it was started in. Symbolic links are kept as they were given, so a program started
// through a link in another folder finds its settings and data files beside the link.
#pragma once

#include <string>

namespace plat {

// Read once when the program starts (before main), without help from main. A name given without a
// folder is looked up along PATH, as the shell that started it did; when nothing can be found the
// path of the executable itself is used. Any thread.
std::string programFile();

// Replaces the program file (tests).
void setProgramFile(const std::string& path);

}  // namespace plat
