// The line protocol as an agent speaks it: the parse of a request line into its transaction ID,
// command words and arguments, the assembly of a reply line, and the replies the framework gives by
// itself.
//
// Request: "<transaction ID>.<command text>"; the command text is a first token of up to four
// period-separated words followed by blank-separated arguments. Reply: "<transaction ID> <code>
// <text>", the code being three digits ("000" for success). Everything here is a pure function of
// its arguments and may be called from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace pw {

// Replies of the framework itself (without transaction ID). The agents' own tables and the
// communications server's (pw/<Name>Replies.h) build on these.
//
// Success, bare or followed by what the request asked for.
inline constexpr char kReplyOk[] = "000";
inline constexpr char kReplyOkWith[] = "000 ";
inline constexpr char kReplyCommandSyntaxError[] = "050 Command syntax error";
inline constexpr char kReplyUnknownCommand[] = "051 Unknown command";
inline constexpr char kReplyErrorProcessing[] = "052 Error processing command";
inline constexpr char kReplyNeverAssigned[] = "054 The agent never assigned a response";
inline constexpr char kReplyScriptNeverAssigned[] = "055 The script never assigned a response";
inline constexpr char kReplyScriptEngineError[] = "058 Error initializing scripting engine";
inline constexpr char kReplyScriptingNotSupported[] = "059 Scripting not supported in this agent";
inline constexpr char kReplyShuttingDown[] = "108 Agent is shutting down";
// The communications server's answer to a line too long to relay; an agent gives it too.
inline constexpr char kReplyCommandTooLong[] = "115 Pelliwen command is too long";
// kReplyCommandSyntaxError, " - " and Detail: how the ODBC, print, message-queue and echo agents
// say what was wrong (the file agent writes " > " in its place).
std::string SyntaxErrorReply(std::string_view Detail);
// "056 Couldn't open a script file named '<FileName>'".
std::string ScriptFileReply(std::string_view FileName);
// "057 " + the scripting engine's error text.
std::string ScriptErrorReply(std::string_view Text);

// The parsed command a worker holds while it executes one request. Words[0] is unused so that the
// indices read as in the protocol's description: Words[1] is always empty, the command words and
// leading arguments occupy Words[2] to Words[5], and WordCount is the index of the last filled
// word (1 when none is filled).
struct TParsedCommand {
  static constexpr int kMaxWord = 5;
  std::string CommandText;  // the request less its transaction ID and period, trimmed
  std::string Arguments;    // the command text after its first token, trimmed, inner blanks kept
  int WordCount = 1;
  std::array<std::string, kMaxWord + 1> Words;
};

// Command words are matched in any case: Word with its ASCII letters lower-cased.
std::string LowerCaseWord(std::string_view Word);

// Splits the transaction ID off a request line: the trimmed text before the first period; the
// trimmed rest goes to CommandText. A line without a period is all transaction ID.
std::string SplitTransactionId(std::string_view Line, std::string& CommandText);
// The same with the rest as a view of Line.
std::string SplitTransactionId(std::string_view Line, std::string_view& CommandText);

// Parses a command text (a request less its transaction ID) into Command; CommandText is stored
// trimmed. A first token of more than four parts loses the parts after the fourth, an empty part
// ends the split of the first token, and when all four words past Words[1] are filled the leftover
// arguments are appended to Words[5] after one blank.
void ParseCommand(std::string_view CommandText, TParsedCommand& Command);

// The reply line for a request (without line end): TransactionId + " " + Reply with every CR LF
// written as "[13][10]", cut to MaxResultSize - 4 characters when it is longer; a cut success reply
// carries code 110 in place of 000.
std::string AssembleReply(std::string_view TransactionId, std::string_view Reply, int MaxResultSize);
// The same with a reply the caller gives up, which becomes the line.
std::string AssembleReply(std::string_view TransactionId, std::string&& Reply, int MaxResultSize);

// The reply given at once to a request that arrives while the agent stops: the first two
// characters of the request, leading blanks and control characters skipped, + " 108 ...".
std::string ShuttingDownReply(std::string_view Line, int MaxResultSize);

// The reply to a request line too long for the receive buffer, of which Start is the part that was
// received: under the line's transaction ID when Start holds its period and the ID leaves room for
// the code in a reply line, else under "00", + " 115 Pelliwen command is too long".
std::string TooLongReply(std::string_view Start, int MaxResultSize);

// The request as the debug console shows it: unchanged, except that the ODBC agent's database
// open ("opendatabase" or "od", any case) is shown only up to and including its alias, so that no
// user id or password reaches the console. Works on the line as received.
std::string DebugRequestText(std::string_view Line);

}  // namespace pw
