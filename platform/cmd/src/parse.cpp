/*
 * Parses the text of one statement into a tree of nodes by recursive descent. sequence() splits at
 * '&', orChain() at '||', andChain() at '&&', and command() reads one operand, so '&&' binds
 * tightest and '&' loosest. The methods share the cursor i_, and each starts where the previous
 * one stopped. A null node means that error_ or incomplete_ is set, and callers pass it up until
 * parse() turns it into a status.
 */
#include "plat/cmd/parse.h"

#include "plat/cmd/args.h"

#include "internal.h"

namespace plat::cmd {

namespace {

using detail::isBlank;
using detail::kSyntaxError;

constexpr int kMaxNesting = 200;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

class Parser {
 public:
  // The parser only views the text, so the caller's buffer must outlive it.
  explicit Parser(std::string_view text) : s_(text) {}

  ParseResult parse() {
    ParseResult result;
    NodePtr node = sequence();
    if (incomplete_) {
      result.status = ParseResult::Status::Incomplete;
      return result;
    }
    // After the first statement only blanks and newlines may follow; with "a\nb" the cursor stops
    // at 'b', which is reported as unexpected.
    if (node && !failed()) {
      while (i_ < s_.size() && (isBlank(s_[i_]) || s_[i_] == '\n')) ++i_;
      if (i_ < s_.size()) fail(unexpected(s_.substr(i_, 1)));
    }
    if (failed()) {
      result.status = ParseResult::Status::Error;
      result.error = error_;
      return result;
    }
    result.node = std::move(node);
    return result;
  }

 private:
  bool failed() const { return !error_.empty() || incomplete_; }
  void fail(std::string message) {
    // The first message stays; later calls change nothing.
    if (error_.empty()) error_ = std::move(message);
  }
  static std::string unexpected(std::string_view what) { return std::string(what) + " was unexpected at this time."; }

  bool atEnd() const { return i_ >= s_.size(); }
  bool atLineEnd() const { return atEnd() || s_[i_] == '\n'; }
  // Outside a block a ')' is ordinary text, so "echo a)" keeps it.
  bool atBlockEnd() const { return depth_ > 0 && !atEnd() && s_[i_] == ')'; }
  void skipBlanks() {
    while (i_ < s_.size() && isBlank(s_[i_])) ++i_;
  }
  // A keyword at the cursor: the word, ignoring case, followed by the end or one of the characters.
  bool keyword(std::string_view word, std::string_view followers) const {
    if (!startsWithIgnoreCase(s_.substr(i_), word)) return false;
    std::size_t after = i_ + word.size();
    // The word must end here: "if" matches "if x" but not "iffy", and "else" with '(' as a
    // follower matches "else(".
    return after >= s_.size() || isBlank(s_[after]) || followers.find(s_[after]) != std::string_view::npos;
  }
  bool stopsCommand() const { return atLineEnd() || atBlockEnd(); }

  static NodePtr combine(Node::Kind kind, NodePtr left, NodePtr right) {
    auto node = std::make_unique<Node>();
    node->kind = kind;
    node->children.push_back(std::move(left));
    node->children.push_back(std::move(right));
    return node;
  }

  // Joins to the left: "a & b & c" becomes Sequence(Sequence(a, b), c).
  NodePtr sequence() {
    NodePtr left = orChain();
    while (left && !failed()) {
      skipBlanks();
      if (atEnd() || s_[i_] != '&' || (i_ + 1 < s_.size() && s_[i_ + 1] == '&')) break;
      ++i_;
      skipBlanks();
      if (stopsCommand()) break;  // a trailing '&' joins nothing
      NodePtr right = orChain();
      if (!right) return nullptr;
      left = combine(Node::Kind::Sequence, std::move(left), std::move(right));
    }
    return failed() ? nullptr : std::move(left);
  }

  // Operands joined by a two-character operator, left to right.
  NodePtr chain(std::string_view op, Node::Kind kind, NodePtr (Parser::*operand)()) {
    NodePtr left = (this->*operand)();
    while (left && !failed()) {
      skipBlanks();
      if (s_.substr(i_, 2) != op) break;
      i_ += 2;
      skipBlanks();
      // Unlike a trailing '&', a trailing '&&' or '||' is an error.
      if (stopsCommand()) {
        fail(kSyntaxError);
        return nullptr;
      }
      NodePtr right = (this->*operand)();
      if (!right) return nullptr;
      left = combine(kind, std::move(left), std::move(right));
    }
    return failed() ? nullptr : std::move(left);
  }
  // The operands are whole '&&' chains: "a || b && c" becomes Or(a, And(b, c)).
  NodePtr orChain() { return chain("||", Node::Kind::Or, &Parser::andChain); }
  NodePtr andChain() { return chain("&&", Node::Kind::And, &Parser::command); }

  NodePtr command() {
    // Blocks, IF and FOR nest by recursion; a bound keeps a hostile line from exhausting the stack.
    if (++nesting_ > kMaxNesting) {
      fail(kSyntaxError);
      return nullptr;
    }
    NodePtr node = commandAtCursor();
    // The count falls again when a command is done, so it measures depth and not length: siblings
    // do not add up, but the 201st command open at once fails.
    --nesting_;
    return node;
  }

  NodePtr commandAtCursor() {
    while (i_ < s_.size() && (isBlank(s_[i_]) || s_[i_] == ',' || s_[i_] == ';' || s_[i_] == '=')) ++i_;
    bool quiet = false;
    while (i_ < s_.size() && s_[i_] == '@') {
      quiet = true;
      ++i_;
      skipBlanks();
    }
    // Set after the leading separators and '@' signs, so source leaves them out.
    std::size_t start = i_;
    NodePtr node;
    // An empty command still gets a node, since null means failure.
    if (stopsCommand()) {
      node = std::make_unique<Node>();
    } else if (s_[i_] == '&' || s_[i_] == '|') {
      // The message names a doubled operator by both characters and a lone one by one.
      std::size_t len = i_ + 1 < s_.size() && s_[i_ + 1] == s_[i_] ? 2 : 1;
      fail(unexpected(s_.substr(i_, len)));
      return nullptr;
    } else if (s_[i_] == '(') {
      node = block();
    } else if (s_[i_] == ':' || keyword("rem", "\n")) {
      while (!atLineEnd()) ++i_;
      // A ':' or "rem" line is skipped to its end, with '&', '>' and even a ')' that would
      // otherwise close the block.
      node = std::make_unique<Node>();
    } else if (keyword("if", "")) {
      node = ifCommand();
    } else if (keyword("for", "")) {
      node = forCommand();
    } else {
      node = simple();
    }
    if (!node) return nullptr;
    node->quiet = quiet;
    node->source = std::string(s_.substr(start, i_ - start));
    return node;
  }

  NodePtr block() {
    ++i_;
    // From here on a ')' ends commands and words. The count drops again before the trailing
    // redirections are read, so a further ')' belongs to an outer block.
    ++depth_;
    auto node = std::make_unique<Node>();
    node->kind = Node::Kind::Block;
    while (true) {
      while (i_ < s_.size() && (isBlank(s_[i_]) || s_[i_] == '\n')) ++i_;
      if (atEnd()) {
        // Text that runs out inside the parentheses is not an error: the status Incomplete tells
        // the caller that more is needed.
        incomplete_ = true;
        return nullptr;
      }
      if (s_[i_] == ')') {
        ++i_;
        --depth_;
        break;
      }
      NodePtr child = sequence();
      if (!child) return nullptr;
      node->children.push_back(std::move(child));
    }
    // Redirections after the closing parenthesis apply to the whole block.
    while (true) {
      skipBlanks();
      if (atEnd() || !startsRedirection(false)) break;
      if (!redirection(node->redirections)) return nullptr;
    }
    return node;
  }

  bool startsRedirection(bool afterText) const {
    char c = s_[i_];
    if (c == '<' || c == '>') return true;
    // A digit is a stream number only directly before '>' and not glued to text: "echo a 2>f"
    // redirects stream 2, while "echo a2>f" keeps "a2" as text.
    return isDigit(c) && i_ + 1 < s_.size() && s_[i_ + 1] == '>' && !afterText;
  }

  // A word of the command line: quotes kept, '^' escapes, ending at a blank or a special character.
  std::string word(bool stopAtAssignment) {
    std::string out;
    bool quoted = false;
    while (i_ < s_.size() && s_[i_] != '\n') {
      char c = s_[i_];
      if (quoted) {
        out += c;
        ++i_;
        if (c == '"') quoted = false;
        continue;
      }
      if (isBlank(c) || c == '&' || c == '|' || c == '<' || c == '>' || (c == ')' && depth_ > 0)) break;
      // Operands of IF end at '=', so "a==b" gives "a" first; the target of a redirection may
      // contain it.
      if (stopAtAssignment && (c == '=' || c == ',' || c == ';')) break;
      if (c == '^') {
        ++i_;
        // The character after '^' is taken as it is: "a^&b" gives "a&b". At the end of the line
        // the '^' just drops out.
        if (i_ < s_.size() && s_[i_] != '\n') out += s_[i_++];
        continue;
      }
      if (c == '"') quoted = true;
      out += c;
      ++i_;
    }
    return out;
  }

  // The cursor must be on a start that startsRedirection() accepted. "2>&1" gives fd 2, sourceFd 1
  // and Duplicate; ">>log" gives Append and the target "log".
  bool redirection(std::vector<Redirection>& out) {
    Redirection r;
    bool explicitFd = false;
    if (isDigit(s_[i_])) {
      r.fd = s_[i_] - '0';
      explicitFd = true;
      ++i_;
    }
    if (s_[i_] == '<') {
      r.kind = Redirection::Kind::Read;
      if (!explicitFd) r.fd = 0;
      ++i_;
    } else {
      ++i_;
      if (i_ < s_.size() && s_[i_] == '>') {
        r.kind = Redirection::Kind::Append;
        ++i_;
      }
    }
    if (i_ < s_.size() && s_[i_] == '&') {
      ++i_;
      if (i_ >= s_.size() || !isDigit(s_[i_])) {
        fail(kSyntaxError);
        return false;
      }
      r.kind = Redirection::Kind::Duplicate;
      r.sourceFd = s_[i_] - '0';
      ++i_;
      out.push_back(std::move(r));
      return true;
    }
    skipBlanks();
    r.target = word(false);
    if (r.target.empty()) {
      fail(kSyntaxError);
      return false;
    }
    out.push_back(std::move(r));
    return true;
  }

  // Collects a plain command's text in one pass, with quotes kept and carets and redirections
  // taken out: "echo a>f b" leaves "echo a b" and one redirection to "f".
  NodePtr simple() {
    auto node = std::make_unique<Node>();
    node->kind = Node::Kind::Simple;
    std::string& text = node->text;
    bool quoted = false;
    while (i_ < s_.size() && s_[i_] != '\n') {
      char c = s_[i_];
      if (quoted) {
        text += c;
        ++i_;
        if (c == '"') quoted = false;
        continue;
      }
      // Both '&' and '&&' stop the text here; andChain() and sequence() tell them apart.
      if (c == '&' || (c == ')' && depth_ > 0)) break;
      if (c == '|') {
        if (s_.substr(i_, 2) == "||") break;
        fail("Pipes are not supported.");
        return nullptr;
      }
      if (c == '"') {
        quoted = true;
      } else if (c == '^') {
        ++i_;
        if (i_ < s_.size() && s_[i_] != '\n') text += s_[i_++];
        continue;
      } else if (startsRedirection(!text.empty() && !isBlank(text.back()))) {
        if (!redirection(node->redirections)) return nullptr;
        continue;
      }
      text += c;
      ++i_;
    }
    return node;
  }

  // The body of IF, ELSE or DO: a block, or everything to the end of the line.
  NodePtr body() {
    skipBlanks();
    if (stopsCommand()) {
      fail(kSyntaxError);
      return nullptr;
    }
    // Looks past '@' for a '(' and then goes back, so that command() still finds the '@' and sets
    // quiet.
    std::size_t save = i_;
    while (i_ < s_.size() && s_[i_] == '@') ++i_;
    bool isBlock = i_ < s_.size() && s_[i_] == '(';
    i_ = save;
    // After a block the rest of the line stays outside: in "if a==b (x) & y" the y is not part of
    // the IF. Without parentheses sequence() takes "x & y" whole.
    return isBlock ? command() : sequence();
  }

  // The options are looked for in one order, /i before not. A named test puts its operand in left;
  // a comparison fills left and right.
  NodePtr ifCommand() {
    i_ += 2;
    skipBlanks();
    auto node = std::make_unique<Node>();
    node->kind = Node::Kind::If;
    if (keyword("/i", "")) {
      node->ignoreCase = true;
      i_ += 2;
      skipBlanks();
    }
    if (keyword("not", "")) {
      node->negate = true;
      i_ += 3;
      skipBlanks();
    }
    struct Named {
      const char* word;
      Node::Test test;
    } tests[] = {{"exist", Node::Test::Exist}, {"defined", Node::Test::Defined}, {"errorlevel", Node::Test::ErrorLevel}};
    bool named = false;
    for (const Named& t : tests) {
      if (keyword(t.word, "")) {
        node->test = t.test;
        i_ += std::string_view(t.word).size();
        skipBlanks();
        node->left = word(true);
        named = true;
        break;
      }
    }
    if (!named) {
      node->test = Node::Test::Compare;
      node->left = word(true);
      skipBlanks();
      // "if a b" stops here with "a was unexpected at this time."
      if (s_.substr(i_, 2) != "==") {
        fail(node->left.empty() ? kSyntaxError : unexpected(node->left));
        return nullptr;
      }
      i_ += 2;
      skipBlanks();
      node->right = word(true);
      if (node->right.empty()) {
        fail(kSyntaxError);
        return nullptr;
      }
    }
    // Catches a named test without an operand and a comparison that starts with "==".
    if (node->left.empty()) {
      fail(kSyntaxError);
      return nullptr;
    }
    node->then = body();
    if (!node->then) return nullptr;
    // Without a block the body has already taken in whatever followed it, the word "else"
    // included.
    if (node->then->kind == Node::Kind::Block) {
      std::size_t save = i_;
      skipBlanks();
      if (keyword("else", "(")) {
        i_ += 4;
        node->otherwise = body();
        if (!node->otherwise) return nullptr;
      } else {
        // Goes back to the end of the block, so that the blanks behind it do not end up in source.
        i_ = save;
      }
    }
    return node;
  }

  NodePtr forCommand() {
    i_ += 3;
    skipBlanks();
    auto node = std::make_unique<Node>();
    node->kind = Node::Kind::For;
    // A doubled percent sign gets its own message: "%%i was unexpected at this time."
    if (i_ + 2 < s_.size() && s_[i_] == '%' && s_[i_ + 1] == '%') {
      fail(unexpected(s_.substr(i_, 3)));
      return nullptr;
    }
    // The variable is one character with a blank or the end of the text behind it: "%i" passes,
    // "%ij" does not.
    if (i_ + 1 >= s_.size() || s_[i_] != '%' || isBlank(s_[i_ + 1]) ||
        (i_ + 2 < s_.size() && !isBlank(s_[i_ + 2]))) {
      fail(kSyntaxError);
      return nullptr;
    }
    node->variable = s_[i_ + 1];
    i_ += 2;
    skipBlanks();
    if (!keyword("in", "(")) {
      fail(kSyntaxError);
      return nullptr;
    }
    i_ += 2;
    skipBlanks();
    if (atEnd() || s_[i_] != '(') {
      fail(kSyntaxError);
      return nullptr;
    }
    ++i_;
    std::size_t start = i_;
    bool quoted = false;
    // The set runs to the first ')' outside quotes and may span lines, whose newlines become
    // spaces below. If no such ')' comes, the statement is incomplete.
    while (i_ < s_.size() && (quoted || s_[i_] != ')')) {
      if (s_[i_] == '"') quoted = !quoted;
      ++i_;
    }
    if (atEnd()) {
      incomplete_ = true;
      return nullptr;
    }
    std::string set(s_.substr(start, i_ - start));
    for (char& c : set)
      if (c == '\n') c = ' ';
    node->set = splitBatchArguments(set);
    ++i_;
    skipBlanks();
    if (!keyword("do", "(")) {
      fail(kSyntaxError);
      return nullptr;
    }
    i_ += 2;
    node->body = body();
    if (!node->body) return nullptr;
    return node;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  // Open parentheses of blocks; above zero, an unquoted ')' is special.
  int depth_ = 0;
  // Open command() calls, which the bodies of IF and FOR raise as well as blocks.
  int nesting_ = 0;
  // Set when the text ends inside a block or the set of a FOR.
  bool incomplete_ = false;
  std::string error_;
};

}  // namespace

ParseResult parseStatement(std::string_view text) { return Parser(text).parse(); }

}  // namespace plat::cmd
