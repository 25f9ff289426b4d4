/*
 * Turns the argument text of file requests into names, flags, offsets and lengths, without
 * touching a file or keeping state. Option words are matched in any letter case and taken off the
 * end of the text, so that what remains is names. Bad names and lengths throw EFileArgument with
 * the detail for the syntax error reply, while the two offset parsers return false and leave the
 * wording to their caller.
 */
#include "pw/FileArgs.h"

#include <optional>

#include "plat/text.h"
#include "pw/FileReplies.h"
#include "pw/Strings.h"

namespace pw {

using namespace fileagent;

namespace {

std::string UpperCase(std::string_view S) { return plat::upperAscii(S); }

// A decimal integer with an optional sign, nothing else.
bool ParseInteger(std::string_view Word, std::int64_t& Out) {
  std::optional<std::int64_t> n = plat::parseDecimal<std::int64_t>(Word);
  if (n) Out = *n;
  return n.has_value();
}

// Removes the last blank-separated word of Text (trimmed) when Test accepts it.
template <class Test>
bool DropLastWord(std::string& Text, Test Accept) {
  // Text comes back trimmed even when the word is refused.
  Text = Trim(Text);
  std::size_t blank = Text.find_last_of(' ');
  std::string last = blank == std::string::npos ? Text : Text.substr(blank + 1);
  if (last.empty() || !Accept(UpperCase(last))) return false;
  Text = blank == std::string::npos ? std::string() : Trim(Text.substr(0, blank));
  return true;
}

// One name of ParseTwoFileNames from Text at Pos, which it moves past the name.
std::string TakeName(std::string_view Text, std::size_t& Pos) {
  while (Pos < Text.size() && Text[Pos] == ' ') ++Pos;
  if (Pos >= Text.size()) return {};
  char end = ' ';
  if (Text[Pos] == '"' || Text[Pos] == '\'') end = Text[Pos++];
  std::string name;
  while (Pos < Text.size()) {
    char c = Text[Pos];
    if (c == '\\' && Pos + 1 < Text.size() && Text[Pos + 1] == end) {
      name += end;
      Pos += 2;
      continue;
    }
    ++Pos;
    if (c == end) break;
    name += c;
  }
  return name;
}

}  // namespace

TOpenArguments ParseOpenArguments(std::string_view Arguments) {
  TOpenArguments out;
  std::string rest = Trim(Arguments);
  if (rest.empty()) throw EFileArgument(kNeedAliasAndFileName);
  std::string alias;
  SplitFirst(rest, " ", alias);
  out.Alias = LowerCaseWord(alias);
  // Takes the options in either order. From "Log my file.txt readwrite exclusive" the alias is
  // "log" and the name "my file.txt", blanks included. Quotes protect a name that ends in an
  // option word, as the last word then carries the quote and does not match.
  while (DropLastWord(rest, [&](const std::string& Word) {
    if (Word == "READWRITE") {
      out.ReadOnly = false;
      return true;
    }
    if (Word == "EXCLUSIVE") {
      out.Shared = false;
      return true;
    }
    return false;
  })) {
  }
  out.FileName = Trim(StripQuotes(rest));
  if (out.FileName.empty()) throw EFileArgument(kNeedFileName);
  std::string upper = UpperCase(out.FileName);
  // Refuses a raw volume such as \\.\c: here. The name is known not to be empty, which back()
  // needs.
  bool volume = upper.rfind("\\\\.\\", 0) == 0 && upper.back() == ':';
  if (volume || upper.rfind("\\\\.\\PHYSICALDRIVE", 0) == 0) throw EFileArgument(kInvalidFileName);
  return out;
}

TTwoFileNames ParseTwoFileNames(std::string_view Arguments) {
  TTwoFileNames out;
  std::string rest = Trim(Arguments);
  out.Overwrite = DropLastWord(rest, [](const std::string& Word) { return Word == "OVERWRITE"; });
  if (rest.empty()) throw EFileArgument(kNeedTwoNames);
  std::size_t pos = 0;
  out.Source = TakeName(rest, pos);
  out.Target = TakeName(rest, pos);
  if (!Trim(std::string_view(rest).substr(std::min(pos, rest.size()))).empty())
    throw EFileArgument(kTooManyArguments);
  if (out.Source.empty()) throw EFileArgument(kNeedTwoNames);
  if (out.Target.empty()) throw EFileArgument(kNeedSecondName);
  return out;
}

bool ParseOffset(std::string_view Word, TFileOffset& Out) {
  std::string upper = UpperCase(Word);
  if (upper == "APPEND") {
    Out = {0, TOffsetOrigin::End};
    return true;
  }
  if (upper == "CURRENT") {
    Out = {0, TOffsetOrigin::Current};
    return true;
  }
  std::int64_t n = 0;
  if (!ParseInteger(Word, n)) return false;
  // A negative number counts back from the end: -10 is ten bytes before it, while 0 is the start
  // of the file.
  Out = {n, n < 0 ? TOffsetOrigin::End : TOffsetOrigin::Begin};
  return true;
}

// Unlike ParseOffset it takes neither "append" nor a negative number. For "current" the Offset of
// 0 is only a filler: the caller puts its own position there.
bool ParseViewOffset(std::string_view Word, std::int64_t& Offset, bool& Current) {
  Current = UpperCase(Word) == "CURRENT";
  if (Current) {
    Offset = 0;
    return true;
  }
  std::int64_t n = 0;
  if (!ParseInteger(Word, n) || n < 0) return false;
  Offset = n;
  return true;
}

int ParseReadLength(std::string_view Word, int Max) {
  std::int64_t n = 0;
  if (!ParseInteger(Word, n)) throw EFileArgument(kInvalidReadLength);
  if (n < 1) throw EFileArgument(kReadLengthBelowOne);
  if (n > Max) throw EFileArgument(ReadLengthOver(Max));
  // The limits were tested in 64 bits, so the narrowing loses nothing.
  return static_cast<int>(n);
}

}  // namespace pw
