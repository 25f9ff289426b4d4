// Compiled scripts and the machine that runs them.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ast.h"
#include "builtins.h"
#include "internal.h"
#include "plat/vbscript.h"

namespace plat::vbs {

enum class Op : std::uint8_t {
  Stmt,         // a: statement index
  PushConst,    // a: constant
  LoadVar,      // f: VarFlags, a: slot
  LoadRef,      // reference to the variable
  StoreVar,     // pop; assign with Let
  SetVar,       // pop; assign with Set
  ClearVar,
  Pop,
  IndexVar,     // b: argument count, c: name; element of the array or the object's default member
  IndexRef,     // reference to the element (a value for objects)
  StoreIndex,   // stack: indices, value
  SetIndex,
  IndexValue,   // stack: value, indices
  MemberCall,   // a: name, b: argument count, f: InvokeKind; stack: object, arguments
  MemberPut,    // a: name, b: argument count, f: kAssignSet or 0; stack: object, arguments, value
  CallProc,     // a: procedure, b: argument count
  CallBuiltin,  // a: builtin, b: argument count
  Add, Sub, Mul, Div, IDiv, Mod, Pow, Concat,
  Eq, Ne, Lt, Gt, Le, Ge,  // f: CompareFlags
  And, Or, Xor, Is, Neg, Not,
  Jump,         // a: target
  JumpIfFalse,  // pop; a: target
  JumpIfTrue,
  ForInit,      // f,a: variable, b: hidden slots (end, step), c: exit; stack: start, end, step
  ForNext,      // c: body
  ForEachInit,  // b: hidden slots (array, index), c: exit; stack: collection
  ForEachNext,  // c: body
  ReDim,        // f,a: variable, b: dimensions, c: 1 for Preserve; stack: bounds
  DimArray,     // f,a: variable, b: dimensions; stack: bounds
  OnErrorResume,
  OnErrorGoto0,
  Return,       // f: kClearsErr (Exit Sub, Exit Function) or 0
  Raise,        // a: number, b: constant holding the description or -1
  ConcatAssign, // f,a: variable; pop; variable = variable & value
};

// The f of an instruction that names a variable (LoadVar and the others whose a is a slot).
enum VarFlags : std::uint8_t {
  kLocalVar = 0,
  kGlobalVar = 1,  // a is a slot of the globals, else of the frame's locals
  // With kGlobalVar: an undeclared name that global code uses; reaching it brings the variable
  // into being, so that procedures that use the name from then on share it (Proc::globalBinds).
  kBringsIntoBeing = 2,
};
// The f of a comparison: which operands are literals, which decides how a text meets a number.
enum CompareFlags : std::uint8_t { kLeftLiteral = 1, kRightLiteral = 2 };
// The f of MemberPut: the assignment is a Set.
constexpr std::uint8_t kAssignSet = 1;
// The f of Return: the exit clears Err.
constexpr std::uint8_t kClearsErr = 1;

struct Instr {
  Op op;
  std::uint8_t f = 0;
  std::int32_t a = 0, b = 0, c = 0;
};

struct StmtInfo {
  int line, col;
  int resumePc;  // where On Error Resume Next goes on
};

struct Proc {
  std::string name;
  Pos pos;
  bool isFunction = false;
  int nparams = 0;
  std::vector<std::uint8_t> byVal;
  int resultSlot = -1;
  int nlocals = 0;
  int maxStack = 0;
  // Undeclared names that global code also uses: at entry the local slot refers to the global
  // when global code has already brought it into being.
  std::vector<std::pair<int, int>> globalBinds;  // local slot, global slot
  std::vector<Instr> code;
  std::vector<StmtInfo> stmts;
  int source = 0;
};

struct GlobalSymbol {
  enum Kind : std::uint8_t { Var, Item, Const, Procedure } kind;
  int index = 0;  // global slot or procedure
  ScriptVariant value;
  bool implicit = false;  // a variable that global code uses without declaring it
};

// Everything the scripts of one engine define; kept across texts.
struct ProgramState {
  std::unordered_map<std::string, GlobalSymbol> globalNames;  // upper-case name
  std::vector<ScriptVariant> globals;
  std::vector<std::uint8_t> live;  // per global: declared, or reached by global code
  std::vector<std::unique_ptr<Proc>> procs;
  std::vector<ScriptVariant> constants;
  std::vector<std::string> names;
  std::vector<const Builtin*> builtins;
  std::vector<std::string> sources;
  std::vector<int> sourceStartLines;
};

// Compiles a parsed text into its global code; its procedures join the state. On a CompileError
// the state is as it was.
std::unique_ptr<Proc> compile(ProgramState& state, const Program& program, int source);

// The Err object.
class ErrObject : public ScriptObject {
 public:
  std::optional<std::int32_t> memberId(std::string_view name) const override;
  ScriptVariant invoke(std::int32_t id, InvokeKind kind, std::span<ScriptArg> args) override;
  std::string typeName() const override { return "ErrObject"; }

  void set(const ScriptException& e);
  void clear();

 private:
  std::int32_t number_ = 0;
  std::string description_, source_;
};

// An error that ended a run, with where it happened.
struct RunError {
  std::int32_t number;
  std::string description, source;
  int line, col, sourceIndex;
};

// Cells for the variables and operands of the running procedures; they never move, so references
// to them stay valid.
class CellArena {
 public:
  explicit CellArena(std::size_t capacity);
  ~CellArena();
  CellArena(const CellArena&) = delete;
  CellArena& operator=(const CellArena&) = delete;
  ScriptVariant* base() { return cells_; }
  // Makes the cells up to end usable; Out of stack space beyond the capacity.
  void ensure(ScriptVariant* end) {
    std::size_t n = static_cast<std::size_t>(end - cells_);
    if (n > constructed_) grow(n);
  }
  void clear(ScriptVariant* from, ScriptVariant* to);

 private:
  void grow(std::size_t n);
  ScriptVariant* cells_ = nullptr;
  std::size_t capacity_;
  std::size_t constructed_ = 0;
};

class Machine {
 public:
  Machine(ProgramState& state, CellArena& arena, ErrObject& err, const ScriptLimits& limits);
  // Runs global code; throws RunError when an error ends it.
  void run(const Proc& global);
  std::uint64_t statements() const { return count_; }

 private:
  struct Frame {
    const Proc* proc;
    int pc;
    ScriptVariant* locals;
    ScriptVariant* sp;
    int stmt;
    bool resumeNext;
  };
  void loop();
  void unwind(const ScriptException& e, bool fatal);
  void budget();

  ProgramState& st_;
  CellArena& arena_;
  ErrObject& err_;
  ScriptLimits limits_;
  std::vector<Frame> frames_;
  std::uint64_t count_ = 0;
  std::uint64_t nextCheck_ = 0;
  std::chrono::steady_clock::time_point deadline_;
  bool positioned_ = false;
  RunError where_{};
};

}  // namespace plat::vbs
