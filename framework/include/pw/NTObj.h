// The event-log writer of the services: events under one source, and the source's registration.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pw {

// Event ids of the kinds 0-4, as the services' message table holds them (each with the text "%1").
inline constexpr std::uint32_t EventIdSuccess = 0x00000104;
inline constexpr std::uint32_t EventIdInformation = 0x40000101;
inline constexpr std::uint32_t EventIdWarning = 0x80000102;
inline constexpr std::uint32_t EventIdError = 0xC0000103;
inline constexpr std::uint32_t EventIdError4 = 0xC0000100;

// The registry key (under the machine root) that registers an event source.
std::string EventSourceKey(const std::string& SourceName);

class TEventLog {
 public:
  explicit TEventLog(std::string SourceName);

  const std::string& SourceName() const { return FSourceName; }

  // Writes one event: kind 0 success, 1 information, 2 warning, 3 and 4 error, with the event id
  // of the kind. Nothing is written for another kind or when the log cannot be reached; nothing is
  // reported either.
  void WriteEvent(std::uint8_t Kind, std::string_view Text);

  // Creates (or opens) the source's key and sets EventMessageFile (expandable text) to
  // MessageFile and TypesSupported to 7. True when the key and both values were written.
  bool RegisterSource(const std::string& MessageFile);
  // Deletes the source's key; false when that did not happen (it did not exist, say).
  bool UnregisterSource();

 private:
  std::string FSourceName;
};

}  // namespace pw
