// The command grammar: a line (with the lines of its open parentheses) after percent expansion,
// taken apart into commands, operators, blocks, IF and FOR, and redirections.
//
// Operators bind as CMD binds them: '&' loosest, then '||', then '&&'. Double quotes protect
// special characters; '^' outside quotes makes the next character plain and is dropped. The body
// of an IF, ELSE or FOR that is not a parenthesised block runs to the end of the line, operators
// included. REM and a line starting with ':' (labels, "::" comments) run to the end of the line.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat::cmd {

struct Redirection {
  enum class Kind { Write, Append, Read, Duplicate };
  Kind kind = Kind::Write;
  int fd = 1;
  std::string target;  // file name as written (quotes kept), FOR variables not yet substituted
  int sourceFd = -1;   // Duplicate: the descriptor copied onto fd
};

struct Node;
using NodePtr = std::unique_ptr<Node>;

struct Node {
  enum class Kind { Empty, Simple, Block, If, For, Sequence, And, Or };
  enum class Test { Compare, Exist, Defined, ErrorLevel };

  Kind kind = Kind::Empty;
  bool quiet = false;               // '@': not echoed
  std::string text;                 // Simple: the command with its arguments, quotes kept
  std::string source;               // the command as written, for echoing
  std::vector<Redirection> redirections;
  std::vector<NodePtr> children;    // Block: its commands; Sequence, And, Or: the two operands

  // If
  Test test = Test::Compare;
  bool negate = false;
  bool ignoreCase = false;
  std::string left, right;          // Compare: both strings; others: left is the operand
  NodePtr then, otherwise;

  // For
  char variable = 0;
  std::vector<std::string> set;
  NodePtr body;
};

struct ParseResult {
  enum class Status { Ok, Incomplete, Error };
  Status status = Status::Ok;
  NodePtr node;
  std::string error;  // the message to show for Error
};

// Parses one statement. Incomplete: a parenthesis is still open, more lines are needed (joined
// with a line feed).
ParseResult parseStatement(std::string_view text);

}  // namespace plat::cmd
