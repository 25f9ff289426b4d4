// The parsed form of a script.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lexer.h"

namespace plat::vbs {

struct Pos {
  int line = 0, col = 0;
};

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

enum class BinOp : std::uint8_t {
  Add, Sub, Mul, Div, IDiv, Mod, Pow, Concat, Eq, Ne, Lt, Gt, Le, Ge, And, Or, Xor, Is,
};

struct Expr {
  enum Kind : std::uint8_t {
    Literal,  // value
    Name,     // name, or name(args) when hasArgs
    Member,   // base.name, or base.name(args) when hasArgs
    Index,    // base(args) where base is not a name or member
    Paren,    // (base)
    Neg,      // -base
    Not,      // Not base
    Binary,   // base op right
  };
  Kind kind;
  Pos pos;
  ScriptVariant value;
  std::string name;
  BinOp op = BinOp::Add;
  ExprPtr base, right;
  std::vector<ExprPtr> args;
  bool hasArgs = false;
};

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;
using Block = std::vector<StmtPtr>;

struct DimItem {
  std::string name;
  Pos pos;
  bool isArray = false;
  std::vector<std::int32_t> upper;  // Dim a(3, 4); empty for Dim a()
};

struct ReDimItem {
  std::string name;
  Pos pos;
  std::vector<ExprPtr> bounds;
};

struct ConstItem {
  std::string name;
  Pos pos;
  ScriptVariant value;
};

struct CaseClause {
  Pos pos;
  std::vector<ExprPtr> values;  // empty for Case Else
  Block body;
};

struct Stmt {
  enum Kind : std::uint8_t {
    Assign,     // target = value (isSet for Set)
    Call,       // target with args (call statement)
    Dim,        // dims
    ReDim,      // redims, preserve
    Const,      // consts
    If,         // conds[i] -> blocks[i]; elseBlock
    Select,     // value; cases
    For,        // name = value To right Step step: body
    ForEach,    // name In value: body
    Do,         // preCond/postCond with until flags: body
    While,      // value: body
    Exit,       // exitKind
    OnErrorResumeNext,
    OnErrorGoto0,
  };
  Kind kind;
  Pos pos;
  ExprPtr target, value, right, step;
  bool isSet = false;
  std::vector<DimItem> dims;
  std::vector<ReDimItem> redims;
  bool preserve = false;
  std::vector<ConstItem> consts;
  std::vector<ExprPtr> conds;
  std::vector<Pos> condPos;
  std::vector<Block> blocks;
  Block elseBlock;
  bool hasElse = false;
  std::vector<CaseClause> cases;
  std::string name;
  Pos namePos;
  Block body;
  ExprPtr preCond, postCond;
  bool preUntil = false, postUntil = false;
  Pos postPos, nextPos;
  Kw exitKind = Kw::None;
};

struct Param {
  std::string name;
  Pos pos;
  bool byVal = false;
};

struct ProcDef {
  std::string name;
  Pos pos;
  bool isFunction = false;
  std::vector<Param> params;
  Block body;
};

struct Program {
  bool optionExplicit = false;
  Block global;
  std::vector<ProcDef> procs;
};

// Throws CompileError.
Program parse(std::vector<Token> tokens);

}  // namespace plat::vbs
