/*
 * Keeps a per-source event log as a text file, one record per line, and copies each reported event
 * to syslog. On the way out, a record passes through formatRecord, which escapes the text so that
 * a line break inside it cannot end the line early. On the way back, readLog cuts the file at its
 * line ends and parseRecord undoes the same layout, so both sides must change together. Writers
 * take an exclusive lock on the file; readLog takes none and relies on the closing newline to tell
 * a finished record from one in progress.
 */
#include "plat/eventlog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <ctime>

#include "plat/error.h"
#include "plat/scm.h"
#include "store.h"

namespace plat::eventlog {

namespace {

// Gives -1 for anything that is not a hex digit, which unescapeText tests for. Lower case is
// accepted too, though escapeText writes capitals.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The text is UTC and holds no space, which matters because parseRecord ends the time at the first
// space.
std::string nowText() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  // The remainder keeps just the part below one second: 12345 ms since the epoch gives 345.
  int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[96];
  // tm counts years from 1900 and months from 0, so a tm_year of 100 prints as 2000.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
  return buf;
}

// Audit failures rank as errors in syslog; success, information and audit success share the
// default level.
int syslogPriority(EventType type) {
  switch (type) {
    case EventType::Error:
    case EventType::AuditFailure:
      return LOG_ERR;
    case EventType::Warning:
      return LOG_WARNING;
    default:
      return LOG_INFO;
  }
}

// Searches by way of typeName, so the two directions cannot drift apart. A new enumerator must be
// added to this list as well, or its records will not parse.
std::optional<EventType> typeFromName(std::string_view name) {
  for (EventType t : {EventType::Success, EventType::Error, EventType::Warning, EventType::Information,
                      EventType::AuditSuccess, EventType::AuditFailure}) {
    if (typeName(t) == name) return t;
  }
  return std::nullopt;
}

}  // namespace

std::string typeName(EventType type) {
  switch (type) {
    case EventType::Success:
      return "Success";
    case EventType::Error:
      return "Error";
    case EventType::Warning:
      return "Warning";
    case EventType::Information:
      return "Information";
    case EventType::AuditSuccess:
      return "AuditSuccess";
    case EventType::AuditFailure:
      return "AuditFailure";
  }
  // Reached for a number without an enumerator; typeFromName has no way back from this form.
  return "Type" + std::to_string(static_cast<unsigned>(type));
}

// The state folder is looked up on each call, so writer and reader meet only if both resolve the
// same one. prepareEventLog in the launch code builds this path by itself and must be kept in
// step.
std::filesystem::path logFile(std::string_view source) {
  return scm::stateDir() / "eventlog" / (scm::detail::fileKey(source) + ".log");
}

std::string escapeText(std::string_view text) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Unsigned, so that bytes from 0x80 up are not taken for negative values below 0x20. They pass
    // unchanged, which keeps UTF-8 text readable.
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // Remaining control characters become two hex digits: 0x1B has a high half of 1 and a low
        // half of 11, giving \x1B.
        if (c < 0x20 || c == 0x7F) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  return out;
}

// Strict inverse of escapeText: a raw control character, an unknown escape or one cut short makes
// the whole text invalid instead of being passed through.
std::optional<std::string> unescapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return std::nullopt;
    if (c != '\\') {
      out += text[i];
      continue;
    }
    if (++i >= text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\':
        out += '\\';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'x': {
        // Here i stands on the x, and both digits must lie inside the text. For \x1B the size is 4
        // and i is 1, so 3 is still in range; for \x1 the size is 3 and it is refused.
        if (i + 2 >= text.size()) return std::nullopt;
        int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

// The id is padded to eight digits, so 5 becomes 0x00000005; parseRecord insists on that width of
// ten characters.
std::string formatRecord(const EventRecord& record) {
  char id[16];
  std::snprintf(id, sizeof id, "0x%08X", static_cast<unsigned>(record.eventId));
  return record.time + " " + typeName(record.type) + " " + id + " " + escapeText(record.text) + "\n";
}

std::optional<EventRecord> parseRecord(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  EventRecord r;
  std::size_t a = line.find(' ');
  if (a == std::string_view::npos || a == 0) return std::nullopt;
  std::size_t b = line.find(' ', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  // Only the first three spaces separate fields, so the text may hold spaces of its own. A line
  // that ends after the id has no third space and yields an empty text.
  std::size_t c = line.find(' ', b + 1);
  std::string_view idText = line.substr(b + 1, c == std::string_view::npos ? std::string_view::npos : c - b - 1);
  auto type = typeFromName(line.substr(a + 1, b - a - 1));
  if (!type || idText.size() != 10 || idText.substr(0, 2) != "0x") return std::nullopt;
  std::uint32_t id = 0;
  // from_chars does not take a 0x prefix, so it starts behind it. The end pointer is checked
  // because it stops quietly at the first bad digit, and eight digits always fit 32 bits.
  auto [p, ec] = std::from_chars(idText.data() + 2, idText.data() + idText.size(), id, 16);
  if (ec != std::errc() || p != idText.data() + idText.size()) return std::nullopt;
  auto text = unescapeText(c == std::string_view::npos ? std::string_view() : line.substr(c + 1));
  if (!text) return std::nullopt;
  r.time = std::string(line.substr(0, a));
  r.type = *type;
  r.eventId = id;
  r.text = std::move(*text);
  return r;
}

// Returns null with the error set for a remote machine or a bad name. No file is touched until the
// first report.
std::unique_ptr<EventSource> EventSource::open(std::string_view machine, std::string_view source) {
  if (!scm::isLocalComputer(machine)) {
    scm::detail::fail(kErrorRpcServerUnavailable);
    return nullptr;
  }
  if (!scm::detail::validServiceName(source)) {
    scm::detail::fail(kErrorInvalidName);
    return nullptr;
  }
  return std::unique_ptr<EventSource>(new EventSource(std::string(source)));
}

// Syslog gets the message first, so it is sent there even if the file cannot be written. The
// result speaks for the file alone.
bool EventSource::report(EventType type, std::uint32_t eventId, std::string_view text) {
  std::string line = formatRecord(EventRecord{nowText(), type, eventId, std::string(text)});
  ::syslog(LOG_DAEMON | syslogPriority(type), "%s: %s", source_.c_str(), escapeText(text).c_str());

  std::filesystem::path file = logFile(source_);
  std::error_code ec;
  // A failure here is not looked at, since the open below then fails and reports it.
  std::filesystem::create_directories(file.parent_path(), ec);
  // O_APPEND puts each write at the current end of the file, and O_NOFOLLOW refuses a symbolic
  // link in the file's place.
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return scm::detail::failErrno(errno);
  // Writers of several processes append whole lines, one at a time.
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  const char* p = line.data();
  std::size_t left = line.size();
  bool ok = true;
  // A write may take only part of the line, so the loop goes on from where it stopped, with the
  // lock still held.
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = scm::detail::failErrno(errno);
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  ::close(fd);
  return ok;
}

// A missing folder or file means nothing was logged yet and gives an empty list; nullopt is kept
// for real failures. Lines that do not parse are skipped, so the count is of readable records, not
// lines.
std::optional<std::vector<EventRecord>> readLog(std::string_view source) {
  std::filesystem::path file = logFile(source);
  int dfd = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::vector<EventRecord> records;
  if (dfd < 0) {
    if (errno == ENOENT) return records;
    scm::detail::failErrno(errno);
    return std::nullopt;
  }
  auto text = scm::detail::readWholeFile(dfd, file.filename().string());
  ::close(dfd);
  if (!text) {
    if (lastError() == kErrorFileNotFound) return records;
    return std::nullopt;
  }
  // A view into text, which must therefore outlive the loop.
  std::string_view rest = *text;
  while (!rest.empty()) {
    std::size_t eol = rest.find('\n');
    if (eol == std::string_view::npos) break;  // a record still being written
    if (auto r = parseRecord(rest.substr(0, eol))) records.push_back(std::move(*r));
    rest.remove_prefix(eol + 1);
  }
  return records;
}

}  // namespace plat::eventlog
