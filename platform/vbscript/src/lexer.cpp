/*
 * Turns script text into a flat list of tokens in one pass from left to right. The main loop looks
 * at the character at pos_, with a little lookahead, and hands over to a method that consumes one
 * token or one stretch of skipped text and leaves pos_ just past it. Lines and columns count from
 * 0, and line_ and lineStart_ must move together at a line break or later positions go wrong. The
 * token last added also steers the reading: it decides whether a dot begins a number and whether a
 * word can be a keyword. Literals become variants here, and a failure throws CompileError at the
 * current position.
 */
#include "lexer.h"

#include <charconv>
#include <unordered_map>

#include "dates.h"
#include "internal.h"

namespace plat::vbs {
namespace {

// Keys are in upper case because word() looks up the upper-cased text. Rem is absent: word()
// treats it as a comment before it gets here.
const std::unordered_map<std::string, Kw>& keywords() {
  static const std::unordered_map<std::string, Kw> map = {
      {"AND", Kw::And},         {"BYREF", Kw::ByRef},   {"BYVAL", Kw::ByVal},     {"CALL", Kw::Call},
      {"CASE", Kw::Case},       {"CLASS", Kw::Class},   {"CONST", Kw::Const},     {"DIM", Kw::Dim},
      {"DO", Kw::Do},           {"EACH", Kw::Each},     {"ELSE", Kw::Else},       {"ELSEIF", Kw::ElseIf},
      {"EMPTY", Kw::Empty},     {"END", Kw::End},       {"EQV", Kw::Eqv},         {"ERASE", Kw::Erase},
      {"EXIT", Kw::Exit},       {"FALSE", Kw::False},   {"FOR", Kw::For},         {"FUNCTION", Kw::Function},
      {"GOTO", Kw::GoTo},       {"IF", Kw::If},         {"IMP", Kw::Imp},         {"IN", Kw::In},
      {"IS", Kw::Is},           {"LET", Kw::Let},       {"LOOP", Kw::Loop},       {"MOD", Kw::Mod},
      {"NEW", Kw::New},         {"NEXT", Kw::Next},     {"NOT", Kw::Not},         {"NOTHING", Kw::Nothing},
      {"NULL", Kw::Null},       {"ON", Kw::On},         {"OPTION", Kw::Option},   {"OR", Kw::Or},
      {"PRIVATE", Kw::Private}, {"PROPERTY", Kw::Property}, {"PUBLIC", Kw::Public}, {"REDIM", Kw::ReDim},
      {"SELECT", Kw::Select},   {"SET", Kw::Set},       {"STOP", Kw::Stop},       {"SUB", Kw::Sub},
      {"THEN", Kw::Then},       {"TO", Kw::To},         {"TRUE", Kw::True},       {"UNTIL", Kw::Until},
      {"WEND", Kw::Wend},       {"WHILE", Kw::While},   {"WITH", Kw::With},       {"XOR", Kw::Xor},
  };
  return map;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Serves for one run. The text is viewed, not copied, so it must stay alive until run() returns.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : s_(text) {}

  std::vector<Token> run() {
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
        ++pos_;
      } else if (c == '\r' || c == '\n') {
        newline();
      } else if (c == '\'') {
        skipComment();
      } else if (c == '_' && continuation()) {
        // joined
      } else if (isAsciiLetter(c)) {
        word();
      } else if (isDigit(c) || (c == '.' && pos_ + 1 < s_.size() && isDigit(s_[pos_ + 1]) && !afterOperand())) {
        // A dot starts a number when a digit follows and no operand stands just before it on the
        // line: "x = .5" gives 0.5, while "a.5" gives a name, a Dot and 5.
        number();
      } else if (c == '&' && pos_ + 1 < s_.size() &&
                 (((s_[pos_ + 1] == 'h' || s_[pos_ + 1] == 'H') && pos_ + 2 < s_.size() && isHex(s_[pos_ + 2])) ||
                  ((s_[pos_ + 1] == 'o' || s_[pos_ + 1] == 'O') && pos_ + 2 < s_.size() && isDigit(s_[pos_ + 2])) ||
                  isDigit(s_[pos_ + 1]))) {
        // The '&' gets here when a number can start right behind it. In "a &hz" it stays an
        // operator, since z is no hex digit.
        radixNumber();
      } else if (c == '"') {
        string();
      } else if (c == '#') {
        date();
      } else {
        op();
      }
    }
    // End closes the list even for an empty text, so a caller can count on at least one token.
    Token t;
    t.kind = Tok::End;
    t.line = line_;
    t.col = col();
    out_.push_back(std::move(t));
    return std::move(out_);
  }

 private:
  int col() const { return static_cast<int>(pos_ - lineStart_); }
  // Reports the position at pos_. Methods that have already read ahead set pos_ back to the
  // token's start first, so that the error points there.
  [[noreturn]] void fail(std::int32_t number) { throw CompileError{number, line_, col()}; }

  // The reference holds until the next emit, which may move the vector's storage. Call it before
  // line_ advances, as the token takes its line from there.
  Token& emit(Tok kind, std::size_t start) {
    Token t;
    t.kind = kind;
    t.line = line_;
    t.col = static_cast<int>(start - lineStart_);
    out_.push_back(std::move(t));
    return out_.back();
  }

  bool afterOperand() const {
    if (out_.empty()) return false;
    const Token& t = out_.back();
    // An operand on an earlier line does not count, even when "_" joins the lines, because
    // continuation() advances line_ too.
    if (t.line != line_) return false;
    return t.kind == Tok::Ident || t.kind == Tok::RParen || t.kind == Tok::Literal;
  }

  void newline() {
    std::size_t start = pos_;
    if (s_[pos_] == '\r' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
    // Emitted before line_ moves on, so the token belongs to the line it ends.
    emit(Tok::Newline, start);
    ++line_;
    lineStart_ = pos_;
  }

  void skipComment() {
    while (pos_ < s_.size() && s_[pos_] != '\r' && s_[pos_] != '\n') ++pos_;
  }

  // "_" followed by blanks and a line break joins the next line.
  bool continuation() {
    // Followed by a letter, digit or another underscore, "_" joins nothing. On false pos_ is
    // untouched, and op() then rejects the underscore with 1032.
    if (pos_ + 1 < s_.size() && (isAsciiLetterOrDigit(s_[pos_ + 1]) || s_[pos_ + 1] == '_')) return false;
    std::size_t p = pos_ + 1;
    while (p < s_.size() && (s_[p] == ' ' || s_[p] == '\t')) ++p;
    // The end of the text after the blanks is accepted like a line break.
    if (p < s_.size() && s_[p] != '\r' && s_[p] != '\n') return false;
    if (p < s_.size()) {
      if (s_[p] == '\r' && p + 1 < s_.size() && s_[p + 1] == '\n') ++p;
      ++p;
    }
    // No Newline token is emitted, so the statement goes on, while line_ still advances to keep
    // later positions right.
    pos_ = p;
    ++line_;
    lineStart_ = pos_;
    return true;
  }

  void word() {
    std::size_t start = pos_;
    while (pos_ < s_.size() && (isAsciiLetterOrDigit(s_[pos_]) || s_[pos_] == '_')) ++pos_;
    if (pos_ - start > 255) {
      pos_ = start;
      fail(1030);
    }
    std::string text(s_.substr(start, pos_ - start));
    // After a dot on the same line a word is a plain member name, so "x.End" and "x.Rem" yield
    // identifiers instead of a keyword and a comment.
    bool member = !out_.empty() && out_.back().kind == Tok::Dot && out_.back().line == line_;
    std::string upper = upperAscii(text);
    if (!member && upper == "REM") {
      skipComment();
      return;
    }
    Token& t = emit(Tok::Ident, start);
    if (!member) {
      auto it = keywords().find(upper);
      if (it != keywords().end()) {
        t.kind = Tok::Keyword;
        t.kw = it->second;
      }
    }
    t.text = std::move(text);
  }

  void number() {
    std::size_t start = pos_;
    bool isFloat = false;
    while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
    if (pos_ < s_.size() && s_[pos_] == '.') {
      isFloat = true;
      ++pos_;
      while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      std::size_t p = pos_ + 1;
      if (p < s_.size() && (s_[p] == '+' || s_[p] == '-')) ++p;
      // The exponent is taken only if a digit follows. Otherwise pos_ stays at the "e", and the
      // letter check below fails with 1025, as for "1e+".
      if (p < s_.size() && isDigit(s_[p])) {
        isFloat = true;
        pos_ = p;
        while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
      }
    }
    std::string_view text = s_.substr(start, pos_ - start);
    if (pos_ < s_.size() && (isAsciiLetter(s_[pos_]) || s_[pos_] == '_')) fail(1025);
    Token& t = emit(Tok::Literal, start);
    double d = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), d);
    // A value outside the range of a Double, such as 1e400, ends here.
    if (r.ec != std::errc()) {
      pos_ = start;
      fail(1031);
    }
    // The smallest type that holds a whole number is chosen: 32767 is Integer, 32768 is Long,
    // 2147483648 is Double. A point or an exponent makes it a Double whatever its size, so 1.0 and
    // 1e2 are Doubles. A minus sign is a token of its own, so d is not negative here.
    if (!isFloat && d <= 32767) {
      t.value = ScriptVariant::fromInteger(static_cast<std::int16_t>(d));
    } else if (!isFloat && d <= 2147483647.0) {
      t.value = ScriptVariant::fromLong(static_cast<std::int32_t>(d));
    } else {
      t.value = ScriptVariant::fromDouble(d);
    }
  }

  void radixNumber() {
    std::size_t start = pos_;
    ++pos_;  // '&'
    // Without a letter the number is octal: &17 is 1 * 8 + 7 = 15.
    int base = 8;
    if (s_[pos_] == 'h' || s_[pos_] == 'H') {
      base = 16;
      ++pos_;
    } else if (s_[pos_] == 'o' || s_[pos_] == 'O') {
      ++pos_;
    }
    std::size_t digits = pos_;
    while (pos_ < s_.size() && (base == 16 ? isHex(s_[pos_]) : (s_[pos_] >= '0' && s_[pos_] <= '7'))) ++pos_;
    std::string_view text = s_.substr(digits, pos_ - digits);
    // A closing '&' forces Long, which matters where the top bit of 16 is set: &HFFFF is the
    // Integer -1, &HFFFF& the Long 65535.
    bool longSuffix = pos_ < s_.size() && s_[pos_] == '&';
    if (longSuffix) ++pos_;
    std::uint64_t v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v, base);
    // No digits at all (&O8), more than 32 bits, or a letter or digit left over (&18, where the 8
    // is not octal) are refused.
    if (text.empty() || r.ec != std::errc() || v > 0xFFFFFFFFu ||
        (pos_ < s_.size() && isAsciiLetterOrDigit(s_[pos_]))) {
      pos_ = start;
      fail(1031);
    }
    Token& t = emit(Tok::Literal, start);
    // The bits are kept and reread as signed, so &H8000 is -32768 and &HFFFFFFFF is the Long -1.
    if (!longSuffix && v <= 0xFFFF) {
      t.value = ScriptVariant::fromInteger(static_cast<std::int16_t>(static_cast<std::uint16_t>(v)));
    } else {
      t.value = ScriptVariant::fromLong(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
    }
  }

  void string() {
    std::size_t start = pos_;
    ++pos_;
    std::string value;
    for (;;) {
      // A string cannot run over a line end. The error points at the place where the closing quote
      // is missing.
      if (pos_ >= s_.size() || s_[pos_] == '\r' || s_[pos_] == '\n') fail(1033);
      char c = s_[pos_++];
      if (c == '"') {
        // A doubled quote stands for one quote and the string goes on: "a""b" has three
        // characters.
        if (pos_ < s_.size() && s_[pos_] == '"') {
          value += '"';
          ++pos_;
          continue;
        }
        break;
      }
      value += c;
    }
    Token& t = emit(Tok::Literal, start);
    t.value = ScriptVariant::fromString(std::move(value));
  }

  void date() {
    std::size_t start = pos_;
    std::size_t end = pos_ + 1;
    while (end < s_.size() && s_[end] != '#' && s_[end] != '\r' && s_[end] != '\n') ++end;
    // pos_ has not moved yet, so both errors here point at the opening '#'.
    if (end >= s_.size() || s_[end] != '#') fail(1002);
    // A literal without a year gets the year in which the script is compiled.
    auto d = parseDate(s_.substr(start + 1, end - start - 1), currentYear());
    if (!d) fail(1002);
    pos_ = end + 1;
    Token& t = emit(Tok::Literal, start);
    t.value = ScriptVariant::fromDate(*d);
  }

  void op() {
    std::size_t start = pos_;
    char c = s_[pos_++];
    // Two-character operators must be adjacent: "< >" gives Lt and Gt. "=>" is not joined either
    // and gives Eq and Gt.
    char n = pos_ < s_.size() ? s_[pos_] : '\0';
    Tok k;
    switch (c) {
      case ':': k = Tok::Colon; break;
      case '&': k = Tok::Amp; break;
      case '+': k = Tok::Plus; break;
      case '-': k = Tok::Minus; break;
      case '*': k = Tok::Star; break;
      case '/': k = Tok::Slash; break;
      case '\\': k = Tok::Backslash; break;
      case '^': k = Tok::Caret; break;
      case '=': k = Tok::Eq; break;
      case '(': k = Tok::LParen; break;
      case ')': k = Tok::RParen; break;
      case ',': k = Tok::Comma; break;
      case '.': k = Tok::Dot; break;
      case '<':
        if (n == '>') {
          ++pos_;
          k = Tok::Ne;
        } else if (n == '=') {
          ++pos_;
          k = Tok::Le;
        } else {
          k = Tok::Lt;
        }
        break;
      case '>':
        if (n == '=') {
          ++pos_;
          k = Tok::Ge;
        } else {
          k = Tok::Gt;
        }
        break;
      default:
        // Steps back to blame the character itself. fail() does not return, so k is set whenever
        // emit is reached.
        pos_ = start;
        fail(1032);
    }
    emit(k, start);
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  // Offset in s_ where the current line begins; columns are measured from it in bytes.
  std::size_t lineStart_ = 0;
  int line_ = 0;
  std::vector<Token> out_;
};

}  // namespace

std::vector<Token> tokenize(std::string_view text) { return Lexer(text).run(); }

}  // namespace plat::vbs
