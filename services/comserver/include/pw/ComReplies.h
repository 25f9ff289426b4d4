// The communications server's own replies (without transaction ID), beside those every agent
// gives (pw/LineProtocol.h). The server writes each after the transaction ID of the request
// it answers and a blank; what it says without being asked, and the answer to a request whose ID
// it cannot use, goes under its own transaction ID. Replies of agents pass through unchanged.
#pragma once

#include "pw/LineProtocol.h"

namespace pw::relay {

// The transaction ID of the greeting, of the answer to a bad transaction ID and of the refusal of
// a connection over a listener's limit; no request may use it.
inline constexpr char kServerTransactionId[] = "00";

// Success and "115 Pelliwen command is too long" are the framework's (kReplyOk, kReplyOkWith,
// kReplyCommandTooLong): an agent gives them too.
inline constexpr char kReplyBadTransactionId[] = "100 Bad transaction ID";
inline constexpr char kReplyInvalidAlias[] = "101 Invalid agent alias";
inline constexpr char kReplyCannotOpen[] = "102 Unable to open requested agent";
inline constexpr char kReplyAlreadyOpen[] = "103 Requested agent is already open";
inline constexpr char kReplyNotOpen[] = "104 Requested agent is not open";
inline constexpr char kReplySendError[] = "105 Error sending command to agent";
inline constexpr char kReplyServerStopping[] = "109 Pelliwen CommunicationsServer is shutting down";
inline constexpr char kReplyCannotRestore[] = "111 Unable to restore agents";
inline constexpr char kReplyTooManyConnections[] = "112 Pelliwen CommunicationsServer has too many connections";

}  // namespace pw::relay
