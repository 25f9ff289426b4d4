// Tokens of a script.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plat/script_variant.h"

namespace plat::vbs {

enum class Tok : std::uint8_t {
  End, Newline, Colon, Ident, Keyword, Literal,
  Amp, Plus, Minus, Star, Slash, Backslash, Caret, Eq, Ne, Lt, Gt, Le, Ge, LParen, RParen, Comma, Dot,
};

enum class Kw : std::uint8_t {
  None, And, ByRef, ByVal, Call, Case, Class, Const, Dim, Do, Each, Else, ElseIf, Empty, End, Eqv, Erase,
  Exit, False, For, Function, GoTo, If, Imp, In, Is, Let, Loop, Mod, New, Next, Not, Nothing, Null, On, Option,
  Or, Private, Property, Public, ReDim, Select, Set, Stop, Sub, Then, To, True, Until, Wend, While, With, Xor,
};

struct Token {
  Tok kind = Tok::End;
  Kw kw = Kw::None;
  int line = 0, col = 0;
  std::string text;     // identifier or keyword as written
  ScriptVariant value;  // literal
};

// A compilation error: number, position.
struct CompileError {
  std::int32_t number;
  int line, col;
};

// Splits the text into tokens; line continuations are joined and comments dropped. Throws
// CompileError.
std::vector<Token> tokenize(std::string_view text);

}  // namespace plat::vbs
