// The arguments of the file agent's commands: what a request names (an alias and a file with its
// options, two file names, an offset, a read length). Pure functions of their text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pw/Exception.h"

namespace pw {

// A request whose arguments cannot be used; the message is the detail that follows
// kReplyCommandSyntaxError and " > " (the texts of pw/FileReplies.h).
class EFileArgument : public Exception {
 public:
  using Exception::Exception;
};

// open and create: "<alias> <file name> [READWRITE] [EXCLUSIVE]".
struct TOpenArguments {
  std::string Alias;  // lower-cased
  std::string FileName;
  bool ReadOnly = true;
  bool Shared = true;
};
// The alias is the first word; options are taken from the end while the last word is one (in any
// case, any order, repeated); the rest, without one pair of enclosing quotes, is the file name,
// which may hold blanks. Raises EFileArgument "Need FileAlias & FileName", "Need FileName" or
// "Invalid FileName" (a volume or physical drive name).
TOpenArguments ParseOpenArguments(std::string_view Arguments);

// copy, move and rename: "<source> <target> [OVERWRITE]". A name that starts with a quote runs to
// the next same quote not preceded by a backslash; any other name runs to the next blank not
// preceded by a backslash; a backslash before the quote or blank that would end a name is
// dropped, every other backslash is kept. Raises EFileArgument "Need two file names", "Need
// second file name" or "Too many arguments".
struct TTwoFileNames {
  std::string Source;
  std::string Target;
  bool Overwrite = false;
};
TTwoFileNames ParseTwoFileNames(std::string_view Arguments);

// Where an offset counts from.
enum class TOffsetOrigin { Begin, Current, End };
struct TFileOffset {
  std::int64_t Offset = 0;
  TOffsetOrigin Origin = TOffsetOrigin::Begin;
  bool operator==(const TFileOffset&) const = default;
};
// The offset of a file request: "APPEND" (the end), "CURRENT" (the position), both in any case,
// or a decimal integer, counted from the start when 0 or more and from the end when negative.
// False for anything else.
bool ParseOffset(std::string_view Word, TFileOffset& Out);

// The offset of a memory-mapped request: a decimal integer of 0 or more, or "current" in any case
// (Current set). False for anything else, negative numbers included.
bool ParseViewOffset(std::string_view Word, std::int64_t& Offset, bool& Current);

// The length of a read: a decimal integer from 1 to Max. Raises EFileArgument "Invalid read
// length", "Read length must be >= 1" or "Read length must be <= " + Max.
int ParseReadLength(std::string_view Word, int Max);

}  // namespace pw
