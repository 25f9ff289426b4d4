// The event log: one file of records per event source under the state folder of service control
// (eventlog/<key>.log, key as for service names), each record also sent to syslog.
//
// One record per line: "<time> <type> 0x<event id, 8 hex digits> <text>", the time in UTC as
// 2024-05-01T12:00:00.123Z. The text is escaped so that it stays on its line and no text can pass
// for a record of its own: "\\" for a backslash, "\n", "\r", "\t", and "\xHH" for every other
// byte below 0x20 and for 0x7F. Bytes from 0x80 up pass unchanged.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::eventlog {

// Event types with their Windows numbers.
enum class EventType : std::uint16_t {
  Success = 0,
  Error = 1,
  Warning = 2,
  Information = 4,
  AuditSuccess = 8,
  AuditFailure = 16,
};

// "Success", "Error", ... as written in the records.
std::string typeName(EventType type);

struct EventRecord {
  std::string time;
  EventType type = EventType::Information;
  std::uint32_t eventId = 0;
  std::string text;
  bool operator==(const EventRecord&) const = default;
};

std::filesystem::path logFile(std::string_view source);

// The escaped form of a text and its inverse (nullopt for a text no escaping produces).
std::string escapeText(std::string_view text);
std::optional<std::string> unescapeText(std::string_view text);
std::string formatRecord(const EventRecord& record);
std::optional<EventRecord> parseRecord(std::string_view line);

class EventSource {
 public:
  // Another computer than this one: nullptr, kErrorRpcServerUnavailable. A source need not be
  // registered to be written to.
  static std::unique_ptr<EventSource> open(std::string_view machine, std::string_view source);

  // Appends one record (and sends it to syslog). False, with the last error set, when the log
  // file cannot be written; syslog is tried all the same.
  bool report(EventType type, std::uint32_t eventId, std::string_view text);

 private:
  explicit EventSource(std::string source) : source_(std::move(source)) {}
  std::string source_;
};

// The records of a source's log in order; an empty list when it has none. Lines that are no
// record are skipped. nullopt, with the last error set, when the file cannot be read.
std::optional<std::vector<EventRecord>> readLog(std::string_view source);

}  // namespace plat::eventlog
