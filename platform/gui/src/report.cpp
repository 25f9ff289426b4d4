/*
 * Rethrows the exception being handled to tell standard ones from others, then prints one line
 * with the place to standard error.
 */
#include "report.h"

#include <cstdio>
#include <exception>
#include <string>

namespace plat::gui::detail {

void reportException(std::string_view where) {
  // The copy ends in a zero byte, which %s needs and a string_view does not promise.
  const std::string place(where);
  try {
    throw;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "unhandled exception in %s: %s\n", place.c_str(), e.what());
  } catch (...) {
    std::fprintf(stderr, "unhandled exception in %s\n", place.c_str());
  }
}

}  // namespace plat::gui::detail
