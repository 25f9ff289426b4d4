/*
 * Builds a locale with localedef in a temporary folder and makes it current for one category until
 * destruction sets "C" again. Failures are kept as text in failure_ instead of thrown.
 */
#include "pwtest/locale.h"

#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace pwtest {

namespace {

// The program as the shell would find it on PATH (the process runner does not search).
std::string onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "/usr/bin:/bin";
  // For the last entry find gives npos, which min turns into the length. "/a:/b" yields 0 to 2,
  // then 3 to 5, and ends with start at 6.
  for (std::size_t start = 0, end; start <= dirs.size(); start = end + 1) {
    end = std::min(dirs.find(':', start), dirs.size());
    const std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return program;
}

}  // namespace

UserLocale::UserLocale(int category, const std::string& source, const std::string& charmap) : category_(category) {
  const std::string name = source + "." + charmap;
  Process localedef({onPath("localedef"), "-i", source, "-f", charmap, (dir_ / name).string()});
  const std::optional<int> status = localedef.wait(60s);
  if (!status || *status != 0) {
    failure_ = "localedef could not build " + name + ": " + localedef.output();
    return;
  }
  ::setenv("LOCPATH", dir_.path().c_str(), 1);
  // LOCPATH must be set by now, as setlocale searches there; a null result leaves the previous
  // locale in place.
  if (!std::setlocale(category, name.c_str())) failure_ = "the C library does not take the locale " + name;
}

UserLocale::~UserLocale() {
  std::setlocale(category_, "C");
  ::unsetenv("LOCPATH");
}

}  // namespace pwtest
