// What the relay's sources share: the server's own reply texts and the few text helpers of its
// request handling.
#pragma once

#include <algorithm>
#include <string_view>

#include "plat/text.h"

namespace pw::relay {

inline constexpr char kReplyBadTransactionId[] = "100 Bad transaction ID";
inline constexpr char kReplyInvalidAlias[] = "101 Invalid agent alias";
inline constexpr char kReplyCannotOpen[] = "102 Unable to open requested agent";
inline constexpr char kReplyAlreadyOpen[] = "103 Requested agent is already open";
inline constexpr char kReplyNotOpen[] = "104 Requested agent is not open";
inline constexpr char kReplySendError[] = "105 Error sending command to agent";
inline constexpr char kReplyServerStopping[] = "109 Pelliwen CommunicationsServer is shutting down";
inline constexpr char kReplyCannotRestore[] = "111 Unable to restore agents";
inline constexpr char kReplyTooManyConnections[] = "112 Pelliwen CommunicationsServer has too many connections";
inline constexpr char kReplyTooLong[] = "115 Pelliwen command is too long";
inline constexpr char kReplyOk[] = "000";

inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

inline bool IsBlankLine(std::string_view Line) { return std::all_of(Line.begin(), Line.end(), IsBlank); }

// Whether S begins with the command word Word, in any case.
inline bool StartsWithWord(std::string_view S, std::string_view Word) { return plat::startsWithIgnoreCase(S, Word); }

}  // namespace pw::relay
