// Command lines taken apart the ways the interpreter and the programs it starts take them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plat/text.h"

namespace plat::cmd {

// The words of a command line as a program's C runtime splits it into its argument vector:
// blanks and tabs separate words outside double quotes; a quote toggles quoting ("" inside quotes
// is a quote); 2n backslashes before a quote give n backslashes and a toggling quote, 2n+1 give n
// and a literal quote; other backslashes are plain characters.
std::vector<std::string> splitCommandLine(std::string_view line);

// The arguments of a batch file (%1, %2, ...): runs separated by blanks, tabs, ',', ';' or '=',
// outside double quotes; the quotes stay part of the argument.
std::vector<std::string> splitBatchArguments(std::string_view text);

// The first word of a command line for finding the command: up to a blank, tab, ',', ';' or '='
// outside double quotes. end receives the offset just past it.
std::string commandWord(std::string_view text, std::size_t& end);

// The text without its double quotes.
std::string withoutQuotes(std::string_view text);

// When a command line starts the command interpreter ("CMD" or "CMD.EXE", any case, as its first
// word), the arguments the interpreter program takes for it: "/c" or "/k" and the rest of the line
// as one text, or the remaining words when the line has no such switch.
std::optional<std::vector<std::string>> interpreterArguments(std::string_view line);

// CMD's treatment of the text after /c or /k: when it starts with a double quote (after blanks),
// that quote and the last one in the text are removed.
std::string stripOuterQuotes(std::string_view text);

// Names are compared and folded as everywhere in the system (plat/text.h).
using plat::equalsIgnoreCase;
using plat::startsWithIgnoreCase;
inline std::string upperCase(std::string_view text) { return upperAscii(text); }

}  // namespace plat::cmd
