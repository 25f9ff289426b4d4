#include "pw/OdbcSqlite.h"

#include <sqlite3.h>

#include <array>
#include <cstring>
#include <mutex>
#include <vector>

#include "pw/LineProtocol.h"

namespace pw {

namespace {

// ---- reading a statement text as SQLite's tokenizer does ------------------------------------------

enum class TKind { Word, QuotedName, String, Number, Variable, Punct, Semicolon };

struct TToken {
  TKind Kind;
  std::string Text;  // a word lower-cased; a quoted name or a string without its quotes, lower-cased
  char Punct = 0;
};

bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
// SQLite's identifier characters: letters, digits, "_", "$" and every byte of a multi-byte
// character.
bool IsIdChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '_' || c == '$' || c >= 0x80;
}

// The text between an opening quote at Sql[i] and its closing quote Close, a doubled closing quote
// standing for one (unless Doubled is false, as inside brackets). An unterminated one runs to the
// end, where SQLite refuses it.
std::string Quoted(std::string_view Sql, std::size_t& i, char Close, bool Doubled) {
  std::string text;
  for (++i; i < Sql.size(); ++i) {
    if (Sql[i] != Close) {
      text += Sql[i];
    } else if (Doubled && i + 1 < Sql.size() && Sql[i + 1] == Close) {
      text += Close;
      ++i;
    } else {
      ++i;
      break;
    }
  }
  return LowerCaseWord(text);
}

std::vector<TToken> Tokenize(std::string_view Sql) {
  std::vector<TToken> tokens;
  std::size_t i = 0;
  const std::size_t n = Sql.size();
  auto at = [&](std::size_t k) -> unsigned char { return k < n ? static_cast<unsigned char>(Sql[k]) : 0; };
  while (i < n) {
    const unsigned char c = at(i);
    if (IsSpace(c)) {
      ++i;
    } else if (c == '-' && at(i + 1) == '-') {
      while (i < n && Sql[i] != '\n') ++i;
    } else if (c == '/' && at(i + 1) == '*') {
      std::size_t end = Sql.find("*/", i + 2);
      i = end == std::string_view::npos ? n : end + 2;
    } else if (c == ';') {
      tokens.push_back({TKind::Semicolon, ";"});
      ++i;
    } else if (c == '\'') {
      tokens.push_back({TKind::String, Quoted(Sql, i, '\'', true)});
    } else if (c == '"' || c == '`') {
      tokens.push_back({TKind::QuotedName, Quoted(Sql, i, static_cast<char>(c), true)});
    } else if (c == '[') {
      tokens.push_back({TKind::QuotedName, Quoted(Sql, i, ']', false)});
    } else if ((c == 'x' || c == 'X') && at(i + 1) == '\'') {
      ++i;
      tokens.push_back({TKind::String, Quoted(Sql, i, '\'', true)});
    } else if (IsDigit(c) || (c == '.' && IsDigit(at(i + 1)))) {
      // A number, and the identifier characters glued to it, which make it no word.
      std::size_t start = i;
      while (i < n && (IsIdChar(at(i)) || at(i) == '.' ||
                       ((at(i) == '+' || at(i) == '-') && (at(i - 1) == 'e' || at(i - 1) == 'E'))))
        ++i;
      tokens.push_back({TKind::Number, std::string(Sql.substr(start, i - start))});
    } else if (c == '?') {
      for (++i; IsDigit(at(i)); ++i) {
      }
      tokens.push_back({TKind::Variable, "?"});
    } else if (c == ':' || c == '@' || c == '#' || c == '$') {
      // A named parameter: identifier characters, "::" and one "(...)" suffix belong to it. A
      // suffix that SQLite would refuse, or one holding a ";", is not taken, so that what follows
      // is read (and checked) as statements.
      std::size_t start = i, chars = 0;
      for (++i; i < n; ++i) {
        if (IsIdChar(at(i))) {
          ++chars;
        } else if (at(i) == '(' && chars > 0) {
          std::size_t end = i + 1;
          while (end < n && !IsSpace(at(end)) && at(end) != ')' && at(end) != ';') ++end;
          if (at(end) == ')') i = end + 1;
          break;
        } else if (at(i) == ':' && at(i + 1) == ':') {
          ++i;
        } else {
          break;
        }
      }
      if (chars == 0) {
        tokens.push_back({TKind::Punct, std::string(1, static_cast<char>(c)), static_cast<char>(c)});
        i = start + 1;
      } else {
        tokens.push_back({TKind::Variable, std::string(Sql.substr(start, i - start))});
      }
    } else if (IsIdChar(c)) {
      std::size_t start = i;
      while (i < n && IsIdChar(at(i))) ++i;
      tokens.push_back({TKind::Word, LowerCaseWord(Sql.substr(start, i - start))});
    } else {
      tokens.push_back({TKind::Punct, std::string(1, static_cast<char>(c)), static_cast<char>(c)});
      ++i;
    }
  }
  return tokens;
}

bool IsPunct(const TToken& t, char c) { return t.Kind == TKind::Punct && t.Punct == c; }
bool IsName(const TToken& t) { return t.Kind == TKind::Word || t.Kind == TKind::QuotedName || t.Kind == TKind::String; }

// Words that may stand before a statement's first keyword without being it: EXPLAIN [QUERY PLAN],
// and the words of the ODBC escapes ("{fn ...}", "{oj ...}", "{escape ...}", "{call ...}", "{d ...}")
// that the SQLite driver removes before SQLite sees the text. No statement of SQLite begins with
// one of them.
bool IsLeadingWord(const std::string& Word) {
  static const std::array<const char*, 10> kWords = {"explain", "query", "plan", "fn",  "oj",
                                                     "escape",  "call",  "d",    "t",   "ts"};
  for (const char* w : kWords)
    if (Word == w) return true;
  return false;
}

constexpr char kRefused[] = " is refused on this data source: ";

// The PRAGMA statement Tokens[First...Last): the refusal of its name and value.
std::string PragmaRefusal(const std::vector<TToken>& Tokens, std::size_t First, std::size_t Last) {
  std::size_t i = First;
  if (i >= Last || !IsName(Tokens[i])) return "";
  std::string name = Tokens[i++].Text;
  if (i + 1 < Last && IsPunct(Tokens[i], '.') && IsName(Tokens[i + 1])) {
    name = Tokens[i + 1].Text;
    i += 2;
  }
  std::optional<std::string> value;
  if (i < Last && (IsPunct(Tokens[i], '=') || IsPunct(Tokens[i], '('))) {
    ++i;
    std::string sign;
    if (i < Last && (IsPunct(Tokens[i], '-') || IsPunct(Tokens[i], '+'))) sign = Tokens[i++].Text;
    value = i < Last ? sign + Tokens[i].Text : sign;
  }
  return SqlitePragmaRefusal(name, value);
}

// The refusal of one statement, Tokens[First...Last).
std::string StatementRefusal(const std::vector<TToken>& Tokens, std::size_t First, std::size_t Last) {
  for (std::size_t i = First; i + 1 < Last; ++i) {
    const TToken& t = Tokens[i];
    if ((t.Kind == TKind::Word || t.Kind == TKind::QuotedName) && t.Text == "load_extension" &&
        IsPunct(Tokens[i + 1], '('))
      return std::string("load_extension") + kRefused + "it loads a program library into the agent";
  }
  std::size_t head = First;
  while (head < Last && (Tokens[head].Kind != TKind::Word || IsLeadingWord(Tokens[head].Text))) ++head;
  if (head == Last) return "";
  const std::string& word = Tokens[head].Text;
  if (word == "attach")
    return std::string("ATTACH") + kRefused + "it opens a file other than the data source's database";
  if (word == "detach") return std::string("DETACH") + kRefused + "no other database is attached here";
  if (word == "vacuum") {
    for (std::size_t i = head + 1; i < Last; ++i)
      if (Tokens[i].Kind == TKind::Word && Tokens[i].Text == "into")
        return std::string("VACUUM INTO") + kRefused + "it writes a file other than the data source's database";
    return "";
  }
  if (word == "pragma") return PragmaRefusal(Tokens, head + 1, Last);
  return "";
}

// ---- the guard of every SQLite connection --------------------------------------------------------

int Authorize(void*, int Action, const char* A, const char* B, const char*, const char*) {
  switch (Action) {
    case SQLITE_ATTACH:
      // An empty name is a temporary database of SQLite's own, which a plain VACUUM attaches.
      return A && *A ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_DETACH:
      return SQLITE_DENY;
    case SQLITE_PRAGMA:
      return SqlitePragmaRefusal(A ? A : "", B ? std::optional<std::string_view>(B) : std::nullopt).empty()
                 ? SQLITE_OK
                 : SQLITE_DENY;
    case SQLITE_FUNCTION:
      return B && LowerCaseWord(B) == "load_extension" ? SQLITE_DENY : SQLITE_OK;
    default:
      return SQLITE_OK;
  }
}

int GuardConnection(sqlite3* Db, const char**, const sqlite3_api_routines*) {
  sqlite3_set_authorizer(Db, Authorize, nullptr);
  // Also refuses writes to the schema's text and to the raw pages of the database.
  sqlite3_db_config(Db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  return SQLITE_OK;
}

}  // namespace

std::string SqlitePragmaRefusal(std::string_view Name, std::optional<std::string_view> Value) {
  const std::string name = LowerCaseWord(Name);
  if (!Value) return "";
  const std::string value = LowerCaseWord(*Value);
  const std::string what = "PRAGMA " + name;
  if (name == "journal_mode") {
    // SQLite takes the first mode, in this order, that the value begins ("o" is off, "" delete).
    static const std::array<const char*, 6> kModes = {"delete", "persist", "off", "truncate", "memory", "wal"};
    for (const char* mode : kModes) {
      if (std::strncmp(mode, value.c_str(), value.size()) != 0) continue;
      if (std::strcmp(mode, "off") == 0 || std::strcmp(mode, "memory") == 0)
        return what + " " + mode + kRefused + "it turns off the database's journal on disk";
      return "";
    }
    return "";
  }
  if (name == "temp_store_directory" || name == "data_store_directory" || name == "lock_proxy_file")
    return what + kRefused + "it names a file or folder";
  if (name == "writable_schema") return what + kRefused + "it lets statements into the schema unchecked";
  return "";
}

std::string SqliteRefusal(std::string_view Sql) {
  const std::vector<TToken> tokens = Tokenize(Sql);
  std::size_t first = 0;
  for (std::size_t i = 0; i <= tokens.size(); ++i) {
    if (i < tokens.size() && tokens[i].Kind != TKind::Semicolon) continue;
    std::string why = StatementRefusal(tokens, first, i);
    if (!why.empty()) return why;
    first = i + 1;
  }
  return "";
}

void InstallSqliteGuard() {
  static std::once_flag once;
  std::call_once(once, [] { sqlite3_auto_extension(reinterpret_cast<void (*)()>(GuardConnection)); });
}

}  // namespace pw
