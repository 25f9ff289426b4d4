// String routines shared by the line protocol, the settings code and the service host, and the one
// console writer that any thread may call.
//
// Strings are byte strings; "blank" is the space character; to trim removes leading and trailing
// characters with codes 0 to 32. Counts are characters; a count of 0 or less means none.
#pragma once

#include <string>
#include <string_view>

#include "pw/Exception.h"

namespace pw {

class ERecursiveReplace : public Exception {
 public:
  using Exception::Exception;
};

// Raised when a text is not an integer.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

std::string Trim(std::string_view S);
// The same as a view of S.
std::string_view TrimView(std::string_view S);

// Optional leading blanks, an optional sign and decimal digits that fit 32 bits; anything else
// raises EConvertError.
int StrToInt(std::string_view S);

std::string LeftStr(std::string_view S, int N);
std::string RightStr(std::string_view S, int N);
std::string RepeatStr(std::string_view S, int N);
// S padded with blanks or cut to exactly N characters.
std::string PadRight(std::string_view S, int N);

// S with the first occurrence of Old replaced by New (note the argument order: old, source, new).
std::string ReplaceFirst(std::string_view Old, std::string_view S, std::string_view New);
// S with Old replaced until none is left, text formed by a replacement and its neighbours
// included. Raises ERecursiveReplace when New contains Old (that would never end). An empty Old
// changes nothing.
std::string ReplacesStr(std::string_view Old, std::string_view S, std::string_view New);

// The trimmed text before the first Delim of the trimmed S, or all of the trimmed S.
std::string FirstToken(std::string_view S, std::string_view Delim);

// The tokenizer of the line protocols: Head := the trimmed text before the first Delim of the
// trimmed S, S := the trimmed rest after it. Without a Delim, Head takes all of S and S becomes
// empty. Consecutive delimiters give empty tokens.
void SplitFirst(std::string& S, std::string_view Delim, std::string& Head);
// The same on views: Head and the rest stay views of the text S referred to.
void SplitFirst(std::string_view& S, std::string_view Delim, std::string_view& Head);
// Like SplitFirst, but a backslash followed by Delim is a Delim inside a token: Head gets it as a
// plain Delim, while the rest S keeps it escaped for the next call.
void SplitFirstEscaped(std::string& S, std::string_view Delim, std::string& Head);

// S without its enclosing quotes when it has at least 2 characters and begins and ends with the
// same quote character (both ' or both "); otherwise S.
std::string StripQuotes(std::string_view S);

// The integer value of the first 3 characters of a reply line; EConvertError when they are not one.
int GetResultCode(std::string_view Reply);
// The reply line without its code and the blank after it; empty for 4 characters or fewer.
std::string GetResultData(std::string_view Reply);

// Writes S and a line end to standard output under the console lock, so that lines of different
// threads never mix. Any failure (no console, a write error) raises Exception with the message
// "[ThreadSafeWriteln] " + the failure's message.
void ThreadSafeWriteln(std::string_view S);

// The four numbers of the file's version record joined by "."; "0.0.0.0" when it has none.
std::string GetFileVersionText(const std::string& FileName);

// The whole content of the file. Open and read errors raise Exception.
std::string ReadFileToString(const std::string& FileName);

// The text of the calling thread's last error, without trailing blanks, line ends and periods and
// with every CR LF inside replaced by one blank; "Unknown error" for an error without a text.
std::string LastErrorText();

// Every character with a code below 32 replaced by "[" + its decimal code + "]".
std::string EscapeControlChars(std::string_view S);
// The inverse of EscapeControlChars: "[n]" with n from 0 to 255 becomes the character n; any other
// bracketed text stays as it is.
std::string UnescapeControlChars(std::string_view S);

std::string ReverseStr(std::string_view S);

}  // namespace pw
