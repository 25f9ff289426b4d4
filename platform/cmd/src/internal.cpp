/*
 * Reads and writes the standard descriptors directly and does the small text work on names, blanks
 * and numbers. With no buffer in between, the interpreter's output keeps its order with that of
 * started programs, and a redirected descriptor takes effect at once.
 */
#include "internal.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "plat/error.h"

namespace plat::cmd::detail {

namespace {

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // A write may take only part of the text, as on a pipe; the loop sends the rest.
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

void out(std::string_view text) { writeAll(STDOUT_FILENO, text); }
void outLine(std::string_view text) { out(std::string(text) + "\r\n"); }
void errLine(std::string_view text) { writeAll(STDERR_FILENO, std::string(text) + "\r\n"); }

std::string trimLeft(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && isBlank(s[i])) ++i;
  return std::string(s.substr(i));
}
std::string trim(std::string_view s) {
  std::string t = trimLeft(s);
  while (!t.empty() && isBlank(t.back())) t.pop_back();
  return t;
}

std::optional<std::string> readInputLine() {
  std::string line;
  bool any = false;
  while (true) {
    char c;
    ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    any = true;
    if (c == '\n') return line;
    if (c != '\r' && c != '\0') line += c;
  }
  // An empty line gives an empty string; nothing is answered only when the input ended before a
  // single byte.
  if (!any) return std::nullopt;
  return line;
}

bool hasWildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

std::string lastName(const std::string& win) {
  std::size_t cut = win.find_last_of("\\/:");
  return cut == std::string::npos ? win : win.substr(cut + 1);
}
std::string folderOf(const std::string& win) {
  std::size_t cut = win.find_last_of("\\/:");
  return cut == std::string::npos ? "" : win.substr(0, cut + 1);
}

std::string messageFor(plat::fs::Error e) {
  // The qualified names are error codes, the bare ones the message texts.
  switch (e) {
    case plat::fs::kFileNotFound: return kFileNotFound;
    case plat::fs::kPathNotFound: return kPathNotFound;
    case plat::fs::kAccessDenied: return kAccessDenied;
    default: return plat::findErrorText(e).value_or(kAccessDenied);
  }
}

bool parseNumber(std::string_view text, int& value) {
  text = std::string_view(text).substr(0, text.find_first_of(" \t"));
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole word must be digits, with an optional minus: 12x fails, and so does a number too
  // large for int.
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace plat::cmd::detail
