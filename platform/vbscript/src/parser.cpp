/*
 * Turns the token list of one script into its syntax tree by recursive descent, with a method for
 * each larger statement form and one for each level of operator precedence. The driver loop sorts
 * the top level into procedures and global statements, and the methods share one cursor that moves
 * forward except where a statement has to be read twice. A statement method stops at the separator
 * after its statement and its caller checks that separator; a block stops in front of its closing
 * word, which the construct that opened the block then checks. The first error throws CompileError
 * at the position of the current token, so no partial tree is returned.
 */
#include <utility>

#include "ast.h"
#include "plat/text.h"

namespace plat::vbs {
namespace {

// Counts guarded calls, not brackets in the source. In x = (1) the statement, its expression, the
// parenthesis, the inner expression and the literal make five.
constexpr int kMaxNesting = 200;

// Meant for one pass over one token list. The list must end with a Tok::End token, because the
// cursor stays on the last token and the loops rely on meeting End there.
class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : t_(std::move(tokens)) {}

  Program run() {
    Program prog;
    skipSeparators();
    // Option is accepted only here, before any other statement; met later, it reaches
    // parseStatement and fails with 1002. Explicit is not a keyword token, so its text is compared
    // instead.
    if (isKw(Kw::Option)) {
      next();
      if (!(cur().kind == Tok::Ident && equalsIgnoreCase(cur().text, "EXPLICIT"))) fail(1002);
      next();
      endOfStatement();
      prog.optionExplicit = true;
    }
    for (;;) {
      skipSeparators();
      if (cur().kind == Tok::End) break;
      // Private and Public may introduce a procedure as well as a variable or constant. The word
      // is skipped to look at what follows; unless that is Sub or Function, the cursor goes back
      // so that parseStatement sees the modifier itself.
      std::size_t save = p_;
      if (isKw(Kw::Private) || isKw(Kw::Public)) next();
      if (isKw(Kw::Sub) || isKw(Kw::Function)) {
        prog.procs.push_back(parseProc());
        continue;
      }
      p_ = save;
      // A closing word at the top level has no open block to end. Blocks leave such words to their
      // opener, so one that arrives here is a stray.
      if (isTerminator()) unexpectedTerminator();
      prog.global.push_back(parseStatement(true));
      endOfStatement();
    }
    return prog;
  }

 private:
  // --- tokens ---
  const Token& cur() const { return t_[p_]; }
  const Token& peek(std::size_t n = 1) const { return t_[std::min(p_ + n, t_.size() - 1)]; }
  // Stays on the last token instead of running past it, so cur() remains valid however often this
  // is called.
  void next() {
    if (p_ + 1 < t_.size()) ++p_;
  }
  bool isKw(Kw k) const { return cur().kind == Tok::Keyword && cur().kw == k; }
  bool isTok(Tok k) const { return cur().kind == k; }
  Pos pos() const { return {cur().line, cur().col}; }
  // Reports the position of the current token, so a check has to come before next() if the error
  // is to point at the offending token.
  [[noreturn]] void fail(std::int32_t number) const { throw CompileError{number, cur().line, cur().col}; }
  void expectKw(Kw k, std::int32_t number) {
    if (!isKw(k)) fail(number);
    next();
  }
  void expect(Tok k, std::int32_t number) {
    if (!isTok(k)) fail(number);
    next();
  }
  // Takes Ident tokens only, so a keyword cannot serve as a name. The words compared by text
  // (Explicit, Error, Resume, Preserve, Step) arrive as Ident and can.
  std::string identifier() {
    if (!isTok(Tok::Ident)) fail(1010);
    std::string name = cur().text;
    next();
    return name;
  }

  // Else ends a statement only inside a one-line If: in If a Then b = 1 Else b = 2 it follows the
  // 1 with no separator. It also keeps a call without arguments from reading Else as its first
  // argument.
  bool atEos() const {
    return isTok(Tok::Newline) || isTok(Tok::Colon) || isTok(Tok::End) || (singleLine_ > 0 && isKw(Kw::Else));
  }
  void endOfStatement() const {
    if (!atEos()) fail(1025);
  }
  void skipSeparators() {
    while (isTok(Tok::Newline) || isTok(Tok::Colon)) next();
  }
  // The words that end a block or start its next part. A new block form needs its closing word
  // here, or parseBlock would try to read that word as a statement.
  bool isTerminator() const {
    if (cur().kind != Tok::Keyword) return false;
    switch (cur().kw) {
      case Kw::End: case Kw::Else: case Kw::ElseIf: case Kw::Case: case Kw::Next: case Kw::Loop: case Kw::Wend:
        return true;
      default:
        return false;
    }
  }
  [[noreturn]] void unexpectedTerminator() const {
    if (isKw(Kw::Loop)) fail(1038);
    if (isKw(Kw::Next)) fail(1055);
    fail(1024);
  }

  // Bounds the recursion of the parser, so deeply nested input ends in a CompileError rather than
  // exhausting the native stack. The count drops again when the guard leaves scope. Long chains
  // such as a + b + c are built by loops and add nothing to it.
  struct Depth {
    explicit Depth(Parser& p) : p(p) {
      if (++p.depth_ > kMaxNesting) p.fail(ScriptException::kOutOfStackSpace);
    }
    ~Depth() { --p.depth_; }
    Parser& p;
  };

  // --- blocks and statements ---
  Block parseBlock() {
    Block block;
    for (;;) {
      skipSeparators();
      // The closing word is left unread for the caller, which knows which one it needs: a Do body
      // that meets Wend comes back here and fails in parseDo with 1019. End of input returns as
      // well, so an unclosed block is reported by its opener.
      if (isTok(Tok::End) || isTerminator()) return block;
      block.push_back(parseStatement(false));
      endOfStatement();
    }
  }

  // Entered on Sub or Function, after any Private or Public. It checks its own end of statement,
  // which is why the top-level loop continues without doing so. The recorded position is that of
  // the name.
  ProcDef parseProc() {
    ProcDef proc;
    proc.isFunction = isKw(Kw::Function);
    next();
    proc.pos = pos();
    proc.name = identifier();
    if (isTok(Tok::LParen)) {
      next();
      if (!isTok(Tok::RParen)) {
        for (;;) {
          Param param;
          // Without either word byVal keeps its default, so a bare parameter is treated just like
          // one marked ByRef.
          if (isKw(Kw::ByVal)) {
            param.byVal = true;
            next();
          } else if (isKw(Kw::ByRef)) {
            next();
          }
          param.pos = pos();
          param.name = identifier();
          // An empty pair of parentheses after a parameter name is accepted and leaves no trace in
          // the tree.
          if (isTok(Tok::LParen)) {
            next();
            expect(Tok::RParen, 1006);
          }
          proc.params.push_back(std::move(param));
          if (!isTok(Tok::Comma)) break;
          next();
        }
      }
      expect(Tok::RParen, 1006);
    }
    endOfStatement();
    // Procedures do not nest: a Sub or Function inside this body reaches parseStatement and fails
    // with 1002.
    inProc_ = true;
    proc.body = parseBlock();
    inProc_ = false;
    expectKw(Kw::End, 1014);
    if (proc.isFunction)
      expectKw(Kw::Function, 1015);
    else
      expectKw(Kw::Sub, 1016);
    endOfStatement();
    return proc;
  }

  StmtPtr make(Stmt::Kind kind, Pos at) {
    auto s = std::make_unique<Stmt>();
    s->kind = kind;
    s->pos = at;
    return s;
  }

  // global is true only for statements directly at the top level. Those inside blocks, one-line
  // Ifs and procedures get false, which is what rejects Private and Public there.
  StmtPtr parseStatement(bool global) {
    Depth depth(*this);
    Pos at = pos();
    if (isTok(Tok::Ident)) return parseAssignOrCall(at, false);
    if (!isTok(Tok::Keyword)) fail(1024);
    switch (cur().kw) {
      case Kw::Dim:
        next();
        return parseDim(at);
      case Kw::Private:
      case Kw::Public:
        if (!global || inProc_) fail(1024);
        // parseDim and parseConst are entered after their introducing word, since that may be a
        // modifier. The other statement methods consume their own keyword.
        next();
        if (isKw(Kw::Const)) {
          next();
          return parseConst(at);
        }
        return parseDim(at);
      case Kw::Const:
        next();
        return parseConst(at);
      case Kw::ReDim: return parseReDim(at);
      case Kw::If: return parseIf(at);
      case Kw::Select: return parseSelect(at);
      case Kw::For: return parseFor(at);
      case Kw::Do: return parseDo(at);
      case Kw::While: return parseWhile(at);
      case Kw::Exit: {
        next();
        auto s = make(Stmt::Exit, at);
        // Only the word after Exit is checked here, not whether a matching loop or procedure
        // surrounds it.
        if (!(isKw(Kw::Do) || isKw(Kw::For) || isKw(Kw::Sub) || isKw(Kw::Function))) fail(1039);
        s->exitKind = cur().kw;
        next();
        return s;
      }
      case Kw::On: {
        next();
        if (!(isTok(Tok::Ident) && equalsIgnoreCase(cur().text, "ERROR"))) fail(1002);
        next();
        if (isTok(Tok::Ident) && equalsIgnoreCase(cur().text, "RESUME")) {
          next();
          expectKw(Kw::Next, 1002);
          return make(Stmt::OnErrorResumeNext, at);
        }
        expectKw(Kw::GoTo, 1002);
        // The literal must be the Integer 0; a label, another number or 0 held as a Double is
        // refused.
        if (!(isTok(Tok::Literal) && cur().value.type() == ScriptType::Integer && cur().value.intValue() == 0))
          fail(1002);
        next();
        return make(Stmt::OnErrorGoto0, at);
      }
      case Kw::Set:
        next();
        if (!isTok(Tok::Ident)) fail(1010);
        return parseAssignOrCall(at, true);
      case Kw::Call: {
        next();
        if (!isTok(Tok::Ident)) fail(1010);
        auto s = make(Stmt::Call, at);
        // Call takes the whole chain, argument lists included, so Call Foo(1, 2) passes two
        // arguments. The form without Call reads a final list differently; see parseAssignOrCall.
        s->target = parseChain(static_cast<std::size_t>(-1));
        return s;
      }
      case Kw::Sub:
      case Kw::Function:
      case Kw::Option:
        fail(1002);
      default:
        fail(1024);
    }
  }

  // Bounds must be non-negative whole-number literals, because nothing is evaluated here. Dim a(2,
  // 3) stores the upper bounds 2 and 3; Dim a() sets isArray and leaves the bounds empty.
  StmtPtr parseDim(Pos at) {
    auto s = make(Stmt::Dim, at);
    for (;;) {
      DimItem item;
      item.pos = pos();
      item.name = identifier();
      if (isTok(Tok::LParen)) {
        next();
        item.isArray = true;
        if (!isTok(Tok::RParen)) {
          for (;;) {
            if (!(isTok(Tok::Literal) && (cur().value.type() == ScriptType::Integer || cur().value.type() == ScriptType::Long) &&
                  cur().value.intValue() >= 0))
              fail(1026);
            item.upper.push_back(cur().value.intValue());
            next();
            if (!isTok(Tok::Comma)) break;
            next();
          }
        }
        expect(Tok::RParen, 1006);
      }
      s->dims.push_back(std::move(item));
      if (!isTok(Tok::Comma)) break;
      next();
    }
    return s;
  }

  StmtPtr parseReDim(Pos at) {
    next();
    auto s = make(Stmt::ReDim, at);
    if (isTok(Tok::Ident) && equalsIgnoreCase(cur().text, "PRESERVE")) {
      s->preserve = true;
      next();
    }
    for (;;) {
      ReDimItem item;
      item.pos = pos();
      item.name = identifier();
      expect(Tok::LParen, 1005);
      for (;;) {
        // Bounds are full expressions here, unlike in Dim. At least one is required: with ReDim
        // a() the closing parenthesis reaches parsePrimary, which fails with 1023.
        item.bounds.push_back(parseExpr());
        if (!isTok(Tok::Comma)) break;
        next();
      }
      expect(Tok::RParen, 1006);
      s->redims.push_back(std::move(item));
      if (!isTok(Tok::Comma)) break;
      next();
    }
    return s;
  }

  // A constant is a single literal with optional signs, not an expression. Const a = 1 + 2 stops
  // after the 1, and the caller's end-of-statement check then fails with 1025.
  StmtPtr parseConst(Pos at) {
    auto s = make(Stmt::Const, at);
    for (;;) {
      ConstItem item;
      item.pos = pos();
      item.name = identifier();
      expect(Tok::Eq, 1011);
      bool negate = false;
      // Signs cancel in pairs, so - -5 is 5. The flag holds the net sign, and Empty and Null are
      // refused only when that is negative.
      while (isTok(Tok::Minus) || isTok(Tok::Plus)) {
        if (isTok(Tok::Minus)) negate = !negate;
        next();
      }
      if (isTok(Tok::Literal)) {
        item.value = cur().value;
      } else if (isKw(Kw::True) || isKw(Kw::False)) {
        item.value = ScriptVariant::fromBool(isKw(Kw::True));
      } else if (isKw(Kw::Empty) && !negate) {
        item.value = ScriptVariant();
      } else if (isKw(Kw::Null) && !negate) {
        item.value = ScriptVariant::null();
      } else {
        fail(1045);
      }
      if (negate) {
        ScriptType t = item.value.type();
        if (t == ScriptType::String || t == ScriptType::Date) fail(1045);
        item.value = negateLiteral(item.value);
      }
      // The value token is consumed only after the sign has been applied, so both 1045 errors
      // point at the value.
      next();
      s->consts.push_back(std::move(item));
      if (!isTok(Tok::Comma)) break;
      next();
    }
    return s;
  }

  // Negates without leaving the range of the type. Integer -32768 has no positive Integer and
  // becomes Long 32768; Long 32768 becomes Integer -32768, so that value gets the smaller type;
  // the lowest Long becomes a Double. True counts as -1 and gives 1.
  static ScriptVariant negateLiteral(const ScriptVariant& v) {
    switch (v.type()) {
      case ScriptType::Integer:
        return v.intValue() == -32768 ? ScriptVariant::fromLong(32768) : ScriptVariant::fromInteger(static_cast<std::int16_t>(-v.intValue()));
      case ScriptType::Long:
        if (v.intValue() == 32768) return ScriptVariant::fromInteger(-32768);
        if (v.intValue() == INT32_MIN) return ScriptVariant::fromDouble(2147483648.0);
        return ScriptVariant::fromLong(-v.intValue());
      case ScriptType::Double: return ScriptVariant::fromDouble(-v.doubleValue());
      case ScriptType::Boolean: return ScriptVariant::fromInteger(v.boolValue() ? 1 : 0);
      default: return ScriptVariant::fromInteger(0);
    }
  }

  StmtPtr parseIf(Pos at) {
    next();
    auto s = make(Stmt::If, at);
    // condPos, conds and blocks grow together: the same index in each belongs to the same If or
    // ElseIf branch.
    s->condPos.push_back(at);
    s->conds.push_back(parseExpr());
    expectKw(Kw::Then, 1017);
    // What follows Then selects the form. A line end starts a block that needs End If; anything
    // else, even a colon, makes it a one-line If, which has no End If.
    if (isTok(Tok::Newline) || isTok(Tok::End)) {
      s->blocks.push_back(parseBlock());
      while (isKw(Kw::ElseIf)) {
        s->condPos.push_back(pos());
        next();
        s->conds.push_back(parseExpr());
        expectKw(Kw::Then, 1017);
        s->blocks.push_back(parseBlock());
      }
      if (isKw(Kw::Else)) {
        next();
        s->hasElse = true;
        s->elseBlock = parseBlock();
      }
      expectKw(Kw::End, 1014);
      expectKw(Kw::If, 1012);
      return s;
    }
    // One line: statements separated by ':' up to Else or the end of the line.
    ++singleLine_;
    // An inner one-line If takes the nearest Else. In If a Then If b Then x Else y Else z, the
    // inner If reads y and stops at the second Else, which the outer one then takes. A counter is
    // needed because the outer If is still open when the inner one ends.
    s->blocks.push_back(parseLineStatements());
    if (isKw(Kw::Else)) {
      next();
      s->hasElse = true;
      s->elseBlock = parseLineStatements();
    }
    --singleLine_;
    return s;
  }

  Block parseLineStatements() {
    Block block;
    for (;;) {
      while (isTok(Tok::Colon)) next();
      // Unlike parseBlock, this stops at the newline without consuming it, since the newline ends
      // the whole If.
      if (isTok(Tok::Newline) || isTok(Tok::End) || isKw(Kw::Else)) return block;
      block.push_back(parseStatement(false));
      endOfStatement();
    }
  }

  StmtPtr parseSelect(Pos at) {
    next();
    expectKw(Kw::Case, 1021);
    auto s = make(Stmt::Select, at);
    s->value = parseExpr();
    endOfStatement();
    skipSeparators();
    while (isKw(Kw::Case)) {
      CaseClause clause;
      clause.pos = pos();
      next();
      if (isKw(Kw::Else)) {
        next();
        s->hasElse = true;
      } else {
        for (;;) {
          clause.values.push_back(parseExpr());
          if (!isTok(Tok::Comma)) break;
          next();
        }
      }
      // A separator is needed between the values and the body, so Case 1: x = 2 is read but Case 1
      // x = 2 fails with 1025.
      endOfStatement();
      clause.body = parseBlock();
      // An empty value list marks Case Else, as an ordinary Case has at least one value. It must
      // be tested before the clause is moved away. Case Else has to be last: a further Case ends
      // the loop below with 1014.
      bool isElse = clause.values.empty();
      s->cases.push_back(std::move(clause));
      if (isElse) break;
    }
    // A statement before the first Case gives 1021. Select Case x followed directly by End Select
    // is accepted with no clauses.
    if (!isKw(Kw::End)) fail(isKw(Kw::Case) ? 1014 : (s->cases.empty() ? 1021 : 1014));
    next();
    expectKw(Kw::Select, 1022);
    return s;
  }

  StmtPtr parseFor(Pos at) {
    next();
    if (isKw(Kw::Each)) {
      next();
      auto s = make(Stmt::ForEach, at);
      s->namePos = pos();
      s->name = identifier();
      expectKw(Kw::In, 1046);
      s->value = parseExpr();
      endOfStatement();
      s->body = parseBlock();
      s->nextPos = pos();
      expectKw(Kw::Next, 1020);
      return s;
    }
    auto s = make(Stmt::For, at);
    s->namePos = pos();
    s->name = identifier();
    // The counter must be a plain variable; an element or a member is refused with 1040 rather
    // than with the general error for a missing equals sign.
    if (isTok(Tok::LParen) || isTok(Tok::Dot)) fail(1040);
    expect(Tok::Eq, 1011);
    s->value = parseExpr();
    expectKw(Kw::To, 1013);
    s->right = parseExpr();
    // Step is an ordinary identifier to the tokens, and the end expression stops in front of it
    // because no operator joins the two. Without it, s->step stays null.
    if (isTok(Tok::Ident) && equalsIgnoreCase(cur().text, "STEP")) {
      next();
      s->step = parseExpr();
    }
    endOfStatement();
    s->body = parseBlock();
    s->nextPos = pos();
    expectKw(Kw::Next, 1020);
    return s;
  }

  StmtPtr parseDo(Pos at) {
    next();
    auto s = make(Stmt::Do, at);
    if (isKw(Kw::While) || isKw(Kw::Until)) {
      s->preUntil = isKw(Kw::Until);
      next();
      s->preCond = parseExpr();
    }
    if (!atEos()) fail(1027);
    s->body = parseBlock();
    s->postPos = pos();
    expectKw(Kw::Loop, 1019);
    if (isKw(Kw::While) || isKw(Kw::Until)) {
      // A condition may stand at the top or at the bottom but not at both. With neither, both
      // pointers stay null and the loop has no condition of its own.
      if (s->preCond) fail(1025);
      s->postUntil = isKw(Kw::Until);
      next();
      s->postCond = parseExpr();
    }
    return s;
  }

  StmtPtr parseWhile(Pos at) {
    next();
    auto s = make(Stmt::While, at);
    s->value = parseExpr();
    endOfStatement();
    s->body = parseBlock();
    expectKw(Kw::Wend, 1018);
    return s;
  }

  // name, name(args), chains of .member and (args); the argument list that starts at token stop
  // is left unparsed.
  ExprPtr parseChain(std::size_t stop) {
    Depth depth(*this);
    auto e = std::make_unique<Expr>();
    e->kind = Expr::Name;
    e->pos = pos();
    e->name = identifier();
    for (;;) {
      // stop holds the index of a parenthesis that must stay unread; -1 converted to size_t
      // matches no token, so the whole chain is taken.
      if (isTok(Tok::LParen) && p_ != stop) {
        // A node holds one argument list. In a(1)(2) the first list goes on the name, and the
        // second needs an Index node around it; in a(1).b(2) the second list goes on the new
        // member.
        if (e->hasArgs || e->kind == Expr::Index) {
          auto idx = std::make_unique<Expr>();
          idx->kind = Expr::Index;
          idx->pos = pos();
          idx->base = std::move(e);
          e = std::move(idx);
        }
        e->hasArgs = true;
        parseArgs(e->args);
      } else if (isTok(Tok::Dot)) {
        next();
        auto m = std::make_unique<Expr>();
        m->kind = Expr::Member;
        m->pos = pos();
        if (!isTok(Tok::Ident)) fail(1010);
        m->name = cur().text;
        next();
        m->base = std::move(e);
        e = std::move(m);
      } else {
        return e;
      }
    }
  }

  void parseArgs(std::vector<ExprPtr>& args) {
    expect(Tok::LParen, 1005);
    if (!isTok(Tok::RParen)) {
      for (;;) {
        args.push_back(parseExpr());
        if (!isTok(Tok::Comma)) break;
        next();
      }
    }
    expect(Tok::RParen, 1006);
  }

  // The chain is read once to see what follows it. An equals sign makes the statement an
  // assignment, so a = b = c assigns the comparison b = c to a. Otherwise it is a call, and a
  // final parenthesised list needs a second reading, since in Foo (1) + 2 the parentheses only
  // begin the argument.
  StmtPtr parseAssignOrCall(Pos at, bool isSet) {
    std::size_t start = p_;
    std::size_t lastParen = static_cast<std::size_t>(-1);
    {
      // Find where the chain's last argument list starts.
      ExprPtr probe = parseChainNoting(lastParen);
      if (isTok(Tok::Eq)) {
        next();
        auto s = make(Stmt::Assign, at);
        s->isSet = isSet;
        s->target = std::move(probe);
        s->value = parseExpr();
        return s;
      }
      if (isSet) fail(1011);
      // The chain ended in a name, so the tree already built can be kept. Foo 1, 2 puts its
      // arguments on that node; a bare Foo leaves hasArgs false.
      if (lastParen == static_cast<std::size_t>(-1)) {
        auto s = make(Stmt::Call, at);
        if (!atEos()) {
          probe->hasArgs = true;
          for (;;) {
            probe->args.push_back(parseExpr());
            if (!isTok(Tok::Comma)) break;
            next();
          }
        }
        s->target = std::move(probe);
        return s;
      }
    }
    // Reads the chain again from its start but stops before the last list, leaving the cursor on
    // that parenthesis.
    p_ = start;
    ExprPtr target = parseChain(lastParen);
    std::vector<ExprPtr> args;
    // Foo(a, b) as a statement: the list would be one parenthesised expression.
    std::size_t listStart = p_;
    {
      std::vector<ExprPtr> inParens;
      bool parsedList = false;
      try {
        parseArgs(inParens);
        parsedList = true;
      } catch (const CompileError&) {
        // Not a list of arguments in parentheses: the statement is read again below.
      }
      if (parsedList && atEos()) {
        // Only when the closing parenthesis ends the statement is the list the whole argument. Foo
        // (a) passes one Paren node and Foo () passes none, while Foo (a, b) fails with 1044, the
        // cursor moved back so the error points at the list.
        if (inParens.size() >= 2) {
          p_ = listStart;
          fail(1044);
        }
        for (auto& a : inParens) {
          auto paren = std::make_unique<Expr>();
          paren->kind = Expr::Paren;
          paren->pos = a->pos;
          paren->base = std::move(a);
          args.push_back(std::move(paren));
        }
      } else {
        // More follows the parenthesis, as in Foo (1) + 2 or Foo (1), 2, so the arguments are read
        // again as ordinary expressions starting at it.
        p_ = listStart;
        for (;;) {
          args.push_back(parseExpr());
          if (!isTok(Tok::Comma)) break;
          next();
        }
      }
    }
    auto s = make(Stmt::Call, at);
    // In Foo(1)(2) the target already carries the 1, so the final list goes on an Index node
    // around it instead of overwriting those arguments.
    if (target->hasArgs) {
      auto idx = std::make_unique<Expr>();
      idx->kind = Expr::Index;
      idx->pos = target->pos;
      idx->base = std::move(target);
      target = std::move(idx);
    }
    target->hasArgs = true;
    target->args = std::move(args);
    s->target = std::move(target);
    return s;
  }

  // parseChain that also tells where its last argument list started (or -1 when it ended with a
  // name).
  ExprPtr parseChainNoting(std::size_t& lastParen) {
    std::size_t start = p_;
    ExprPtr e = parseChain(static_cast<std::size_t>(-1));
    std::size_t end = p_;
    lastParen = static_cast<std::size_t>(-1);
    // If the chain's last token is a closing parenthesis, it closes the last list. Counting levels
    // backwards skips inner pairs: in Foo(g(1)) the result is the parenthesis after Foo, not the
    // one after g.
    if (end > start && t_[end - 1].kind == Tok::RParen) {
      // Walk back to the matching '('.
      int level = 0;
      for (std::size_t i = end; i-- > start;) {
        if (t_[i].kind == Tok::RParen) ++level;
        if (t_[i].kind == Tok::LParen && --level == 0) {
          lastParen = i;
          break;
        }
      }
    }
    return e;
  }

  // --- expressions ---
  ExprPtr binary(BinOp op, ExprPtr l, ExprPtr r, Pos at) {
    auto e = std::make_unique<Expr>();
    e->kind = Expr::Binary;
    e->op = op;
    // The position is that of the operator, not of the left operand.
    e->pos = at;
    e->base = std::move(l);
    e->right = std::move(r);
    return e;
  }

  // Each level reads its operands from the next tighter one: Xor, Or, And, Not, comparison, &, +
  // and -, Mod, \, * and /, sign, ^. The loops fold to the left, so a - b - c is (a - b) - c. This
  // is also the entry for nested expressions, hence the guard.
  ExprPtr parseExpr() {
    Depth depth(*this);
    ExprPtr l = parseOr();
    while (isKw(Kw::Xor)) {
      Pos at = pos();
      next();
      l = binary(BinOp::Xor, std::move(l), parseOr(), at);
    }
    return l;
  }
  ExprPtr parseOr() {
    ExprPtr l = parseAnd();
    while (isKw(Kw::Or)) {
      Pos at = pos();
      next();
      l = binary(BinOp::Or, std::move(l), parseAnd(), at);
    }
    return l;
  }
  ExprPtr parseAnd() {
    ExprPtr l = parseNot();
    while (isKw(Kw::And)) {
      Pos at = pos();
      next();
      l = binary(BinOp::And, std::move(l), parseNot(), at);
    }
    return l;
  }
  // Binds looser than comparison, so Not a = b negates the result of a = b. It calls itself to
  // allow Not Not a.
  ExprPtr parseNot() {
    if (isKw(Kw::Not)) {
      Depth depth(*this);
      auto e = std::make_unique<Expr>();
      e->kind = Expr::Not;
      e->pos = pos();
      next();
      e->base = parseNot();
      return e;
    }
    return parseCompare();
  }
  // Is shares this level with the comparison operators. They chain from the left: 1 < 2 < 3
  // compares the result of 1 < 2 with 3.
  ExprPtr parseCompare() {
    ExprPtr l = parseConcat();
    for (;;) {
      BinOp op;
      switch (cur().kind) {
        case Tok::Eq: op = BinOp::Eq; break;
        case Tok::Ne: op = BinOp::Ne; break;
        case Tok::Lt: op = BinOp::Lt; break;
        case Tok::Gt: op = BinOp::Gt; break;
        case Tok::Le: op = BinOp::Le; break;
        case Tok::Ge: op = BinOp::Ge; break;
        case Tok::Keyword:
          if (cur().kw == Kw::Is) {
            op = BinOp::Is;
            break;
          }
          return l;
        default: return l;
      }
      Pos at = pos();
      next();
      l = binary(op, std::move(l), parseConcat(), at);
    }
  }
  ExprPtr parseConcat() {
    ExprPtr l = parseAdd();
    while (isTok(Tok::Amp)) {
      Pos at = pos();
      next();
      l = binary(BinOp::Concat, std::move(l), parseAdd(), at);
    }
    return l;
  }
  ExprPtr parseAdd() {
    ExprPtr l = parseMod();
    while (isTok(Tok::Plus) || isTok(Tok::Minus)) {
      BinOp op = isTok(Tok::Plus) ? BinOp::Add : BinOp::Sub;
      Pos at = pos();
      next();
      l = binary(op, std::move(l), parseMod(), at);
    }
    return l;
  }
  ExprPtr parseMod() {
    ExprPtr l = parseIDiv();
    while (isKw(Kw::Mod)) {
      Pos at = pos();
      next();
      l = binary(BinOp::Mod, std::move(l), parseIDiv(), at);
    }
    return l;
  }
  ExprPtr parseIDiv() {
    ExprPtr l = parseMul();
    while (isTok(Tok::Backslash)) {
      Pos at = pos();
      next();
      l = binary(BinOp::IDiv, std::move(l), parseMul(), at);
    }
    return l;
  }
  ExprPtr parseMul() {
    ExprPtr l = parseUnary();
    while (isTok(Tok::Star) || isTok(Tok::Slash)) {
      BinOp op = isTok(Tok::Star) ? BinOp::Mul : BinOp::Div;
      Pos at = pos();
      next();
      l = binary(op, std::move(l), parseUnary(), at);
    }
    return l;
  }
  ExprPtr parseUnary() {
    if (isTok(Tok::Minus)) {
      Depth depth(*this);
      Pos at = pos();
      next();
      ExprPtr operand = parseUnary();
      // Folding makes a negative number a Literal node rather than a Neg around one. Strings,
      // dates and parenthesised operands are not folded, so -(5) stays a negation.
      if (operand->kind == Expr::Literal && (operand->value.type() == ScriptType::Integer ||
                                             operand->value.type() == ScriptType::Long ||
                                             operand->value.type() == ScriptType::Double)) {
        operand->value = negateLiteral(operand->value);
        operand->pos = at;
        return operand;
      }
      auto e = std::make_unique<Expr>();
      e->kind = Expr::Neg;
      e->pos = at;
      e->base = std::move(operand);
      return e;
    }
    // A leading plus leaves no node, so +x yields the same tree as x.
    if (isTok(Tok::Plus)) {
      Depth depth(*this);
      next();
      return parseUnary();
    }
    return parsePow();
  }
  // Binds tighter than a sign on its left, so -2 ^ 2 is -(2 ^ 2), or -4. It folds to the left: 2 ^
  // 3 ^ 2 is 8 ^ 2, or 64. After the caret a single sign is accepted, and a second one fails in
  // parsePrimary.
  ExprPtr parsePow() {
    ExprPtr l = parsePrimary();
    while (isTok(Tok::Caret)) {
      Pos at = pos();
      next();
      ExprPtr r;
      if (isTok(Tok::Minus) || isTok(Tok::Plus)) {
        // 2 ^ -1: the sign applies to the operand only.
        Depth depth(*this);
        bool neg = isTok(Tok::Minus);
        Pos signAt = pos();
        next();
        r = parsePrimary();
        if (neg) {
          auto e = std::make_unique<Expr>();
          e->kind = Expr::Neg;
          e->pos = signAt;
          e->base = std::move(r);
          r = std::move(e);
        }
      } else {
        r = parsePrimary();
      }
      l = binary(BinOp::Pow, std::move(l), std::move(r), at);
    }
    return l;
  }
  ExprPtr parsePrimary() {
    Depth depth(*this);
    Pos at = pos();
    auto literal = [&](ScriptVariant v) {
      auto e = std::make_unique<Expr>();
      e->kind = Expr::Literal;
      e->pos = at;
      e->value = std::move(v);
      next();
      return e;
    };
    switch (cur().kind) {
      case Tok::Literal: return literal(cur().value);
      case Tok::Ident: return parseChain(static_cast<std::size_t>(-1));
      case Tok::LParen: {
        next();
        auto e = std::make_unique<Expr>();
        // Parentheses keep a node of their own, so later steps can tell (x) from x.
        e->kind = Expr::Paren;
        e->pos = at;
        e->base = parseExpr();
        expect(Tok::RParen, 1006);
        return e;
      }
      case Tok::Keyword:
        switch (cur().kw) {
          case Kw::True: return literal(ScriptVariant::fromBool(true));
          case Kw::False: return literal(ScriptVariant::fromBool(false));
          case Kw::Empty: return literal(ScriptVariant());
          case Kw::Null: return literal(ScriptVariant::null());
          case Kw::Nothing: return literal(ScriptVariant::nothing());
          default: break;
        }
        break;
      default: break;
    }
    fail(1023);
  }

  std::vector<Token> t_;
  std::size_t p_ = 0;
  int depth_ = 0;
  // Number of one-line Ifs still open; above zero, Else ends a statement.
  int singleLine_ = 0;
  bool inProc_ = false;
};

}  // namespace

// Takes over the tokens and parses with a fresh Parser, so no state carries over between texts.
// Throws CompileError at the first error.
Program parse(std::vector<Token> tokens) { return Parser(std::move(tokens)).run(); }

}  // namespace plat::vbs
