// What the relay's sources share: the server's own command words and the few text helpers of its
// request handling. Its replies are in pw/ComReplies.h.
#pragma once

#include <algorithm>
#include <string_view>

#include "plat/text.h"
#include "pw/ComReplies.h"

namespace pw::relay {

// The server's own command words, matched in any case. Those that take an argument are known by
// their letters at the start of the command, whatever follows ("OpenAgentODBC" opens ODBC); TIME
// and CMDSUBMIT only as the whole command.
inline constexpr std::string_view kOpenAgent = "OPENAGENT";
inline constexpr std::string_view kCloseAgent = "CLOSEAGENT";
inline constexpr std::string_view kRestoreAgents = "RESTOREAGENTS";
inline constexpr std::string_view kTime = "TIME";
inline constexpr std::string_view kCmdAppend = "CMDAPPEND";
inline constexpr std::string_view kCmdSubmit = "CMDSUBMIT";

inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

inline bool IsBlankLine(std::string_view Line) { return std::all_of(Line.begin(), Line.end(), IsBlank); }

// Whether Command begins with the command word Word, in any case; Rest becomes what follows it.
inline bool TakeWord(std::string_view Command, std::string_view Word, std::string_view& Rest) {
  if (!plat::startsWithIgnoreCase(Command, Word)) return false;
  Rest = Command.substr(Word.size());
  return true;
}

}  // namespace pw::relay
