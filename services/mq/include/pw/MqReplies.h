// The message-queue agent's replies (without transaction ID), beside those every agent gives
// (pw/LineProtocol.h). A text that ends in ": " is followed by the failure's message
// (MqFailureMessage of pw/MqAgent.h) or by one of the agent's own texts below.
#pragma once

#include <cstddef>
#include <string>

namespace pw::mqagent {

inline constexpr char kReplyAlreadyOpen[] = "320 Message queue already open";
inline constexpr char kReplyNotOpen[] = "321 Message queue not open";
inline constexpr char kReplyOpenFailed[] = "322 Error opening message queue: ";
inline constexpr char kReplySendFailed[] = "324 Error sending message: ";
inline constexpr char kReplyReceiveFailed[] = "325 Error receiving message: ";
inline constexpr char kReplyInvalidAlias[] = "326 Invalid message queue alias";
inline constexpr char kReplyEmpty[] = "327 Message queue is empty";
inline constexpr char kReplyNotText[] = "328 Message body must be a string";
inline constexpr char kReplyBeginFailed[] = "329 Error beginning transaction: ";
inline constexpr char kReplyCommitFailed[] = "331 Error committing transaction: ";
inline constexpr char kReplyAbortFailed[] = "332 Error aborting transaction: ";
inline constexpr char kReplyTransactionActive[] = "333 Transaction already active";
inline constexpr char kReplyTransactionNotActive[] = "334 Transaction not active";

// What follows kReplyCommandSyntaxError and " - " (SyntaxErrorReply).
inline constexpr char kNeedAlias[] = "Need message queue alias name";
inline constexpr char kNeedKeyword[] = "Need SEND or RECEIVE keyword";
inline constexpr char kNeedLabel[] = "Need message label";
inline constexpr char kInvalidTimeout[] = "Invalid timeout parameter";

// What follows kReplyOpenFailed when the open was cancelled while it ran.
inline constexpr char kOpenCancelled[] = "The client has left or the agent is stopping.";
// What follows kReplySendFailed or kReplyReceiveFailed for a message whose label and body take
// Bytes of a reply that carries Room, then kNeverReceivable or kStaysInQueue.
inline std::string TooLongForAReply(std::size_t Bytes, std::size_t Room) {
  return "The message is too long for a reply: label and body take " + std::to_string(Bytes) +
         " bytes, a reply carries " + std::to_string(Room) + ".";
}
inline constexpr char kNeverReceivable[] = " It could never be received whole.";
inline constexpr char kStaysInQueue[] = " It stays in the queue.";

}  // namespace pw::mqagent
