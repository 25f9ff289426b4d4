// The echo agent's replies (without transaction ID), beside those every agent gives
// (pw/LineProtocol.h): it has no codes of its own, only success and this syntax error.
#pragma once

namespace pw::echoagent {

// What follows kReplyCommandSyntaxError and " - " (SyntaxErrorReply) after a setdelimiter whose
// pair is not two characters.
inline constexpr char kDelimiterNotTwo[] = "Delimiter must be 2 characters";

}  // namespace pw::echoagent
