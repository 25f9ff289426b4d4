// Started by the tests in different ways: changes its working folder, then prints the program file
// that the platform read at start-up.
#include <unistd.h>

#include <cstdio>

#include "plat/program.h"

int main() {
  if (::chdir("/") != 0) return 2;
  std::printf("%s\n", plat::programFile().c_str());
  return 0;
}
