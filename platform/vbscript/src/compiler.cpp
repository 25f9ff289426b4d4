// From the parsed form to code: names are resolved here, once.
#include <algorithm>
#include <functional>
#include <unordered_set>

#include "runtime.h"

namespace plat::vbs {
namespace {

// A name inside a procedure. A variable has its slot in index, while a constant has no slot and
// carries its value here.
struct LocalSymbol {
  bool isConst = false;
  int index = 0;
  ScriptVariant value;
};

// What a name means at one point of the text. index is set for variables, named items and
// procedures, value for constants and builtin for built-in functions. The pointers are borrowed
// from the tables where the name was found.
struct Resolved {
  enum Kind { LocalVar, GlobalVar, ReadOnly, Const, Procedure, BuiltinFn, Undeclared } kind = Undeclared;
  int index = 0;
  bool implicitGlobal = false;
  const ScriptVariant* value = nullptr;
  const Builtin* builtin = nullptr;
};

// Where a variable lives: the flags choose between local and global, and index is the slot there.
struct VarAddr {
  std::uint8_t f;  // VarFlags
  int index;
};

// An array from a Dim statement, kept until prologue emits the code that sets it up. upper is
// empty for Dim a().
struct ArrayDim {
  VarAddr addr;
  std::vector<std::int32_t> upper;
  Pos pos;
};

// Compiles one parsed text into the tables shared by the texts of an engine. Declarations come
// first, then the global code, then the procedures, with the unit fields at the end of the class
// set afresh for each. Names are matched in upper case throughout. An object serves for one run.
class Compiler {
 public:
  Compiler(ProgramState& st, const Program& prog, int source) : st_(st), prog_(prog), source_(source) {}

  std::unique_ptr<Proc> run() {
    // The tables are only appended to, so these sizes are enough to cut them back if compilation
    // fails.
    std::size_t globalsBefore = st_.globals.size(), procsBefore = st_.procs.size(),
                constantsBefore = st_.constants.size(), namesBefore = st_.names.size(),
                builtinsBefore = st_.builtins.size();
    try {
      // Must precede code generation: it gives procedures their index and parameter kinds, so that
      // a call to one defined further down can be compiled.
      declareGlobals();
      auto global = std::make_unique<Proc>();
      global->name = "<global>";
      global->source = source_;
      std::vector<ArrayDim> dims;
      collectDims(prog_.global, dims, nullptr);
      beginUnit(global.get(), nullptr);
      prologue(dims);
      genBlock(prog_.global);
      finishUnit();
      // Procedures come after the global code, so a variable that the global code uses without
      // declaring is already a known implicit global when a procedure names it. declareGlobals
      // placed the procedures from procsBefore on, in the same order.
      for (std::size_t i = 0; i < prog_.procs.size(); ++i) compileProc(prog_.procs[i], *st_.procs[procsBefore + i]);
      // Done only once nothing can fail any more, so the live flags of older variables need no
      // undoing.
      for (const std::string& name : declaredNow_) st_.live[static_cast<std::size_t>(st_.globalNames.at(name).index)] = 1;
      return global;
    } catch (...) {
      // A failed text must leave no trace. Names go first, both declared and implicit ones, then
      // older variables become implicit again, and then the tables shrink to their former sizes so
      // that no remaining name points past their end.
      for (const std::string& name : added_) st_.globalNames.erase(name);
      for (const std::string& name : declaredNow_) st_.globalNames.at(name).implicit = true;
      st_.globals.resize(globalsBefore);
      st_.live.resize(globalsBefore);
      st_.procs.resize(procsBefore);
      st_.constants.resize(constantsBefore);
      st_.names.resize(namesBefore);
      st_.builtins.resize(builtinsBefore);
      throw;
    }
  }

 private:
  // Compilation stops at the first error, since this throws; run then undoes what was added.
  [[noreturn]] static void fail(std::int32_t number, Pos at) { throw CompileError{number, at.line, at.col}; }

  // --- declarations ---
  void addGlobal(const std::string& upper, GlobalSymbol sym) {
    // The name must be free: emplace leaves an existing entry alone, but added_ would still list
    // it and a rollback would remove the older symbol.
    st_.globalNames.emplace(upper, std::move(sym));
    added_.push_back(upper);
  }

  int newGlobalVar(const std::string& upper, bool implicit) {
    int index = static_cast<int>(st_.globals.size());
    // globals and live share one index and must grow together. An implicit variable starts with
    // live at 0.
    st_.globals.emplace_back();
    st_.live.push_back(implicit ? 0 : 1);
    addGlobal(upper, GlobalSymbol{GlobalSymbol::Var, index, {}, implicit});
    return index;
  }

  void declareGlobals() {
    std::unordered_set<std::string> declared;
    // Procedures are entered before variables and constants, so on a clash the error is placed at
    // the Dim or Const.
    for (const ProcDef& def : prog_.procs) {
      std::string u = upperAscii(def.name);
      // declared catches a repeat in this text and globalNames one from an earlier text, so a
      // procedure cannot be defined again later.
      if (declared.count(u) || st_.globalNames.count(u)) fail(1041, def.pos);
      declared.insert(u);
      // Only the head is filled in here. genProcCall needs the by-value flags, perhaps before
      // compileProc has added the body.
      auto proc = std::make_unique<Proc>();
      proc->name = def.name;
      proc->pos = def.pos;
      proc->isFunction = def.isFunction;
      proc->nparams = static_cast<int>(def.params.size());
      proc->source = source_;
      for (const Param& p : def.params) proc->byVal.push_back(p.byVal ? 1 : 0);
      // The index is the size before the push below, so the two lines must stay in this order.
      addGlobal(u, GlobalSymbol{GlobalSymbol::Procedure, static_cast<int>(st_.procs.size()), {}});
      st_.procs.push_back(std::move(proc));
    }
    forEachDeclaration(prog_.global, [&](const Stmt& s) {
      if (s.kind == Stmt::Dim) {
        for (const DimItem& d : s.dims) {
          std::string u = upperAscii(d.name);
          // Two Dims of a name in one text are an error, but a Dim of a variable from an earlier
          // text passes and keeps its slot and value.
          if (declared.count(u)) fail(1041, d.pos);
          declared.insert(u);
          auto it = st_.globalNames.find(u);
          if (it == st_.globalNames.end()) {
            newGlobalVar(u, false);
          } else if (it->second.kind != GlobalSymbol::Var) {
            fail(1041, d.pos);
          } else if (it->second.implicit) {
            // Used undeclared by an earlier text, declared now.
            it->second.implicit = false;
            declaredNow_.push_back(it->first);
          }
        }
      } else {
        for (const ConstItem& c : s.consts) {
          std::string u = upperAscii(c.name);
          // Stricter than Dim: a constant may not take a name that already exists in the script,
          // whatever it stands for.
          if (declared.count(u) || st_.globalNames.count(u)) fail(1041, c.pos);
          declared.insert(u);
          addGlobal(u, GlobalSymbol{GlobalSymbol::Const, 0, c.value});
        }
      }
    });
  }

  // Dim and Const anywhere in the block, nested blocks included.
  static void forEachDeclaration(const Block& block, const std::function<void(const Stmt&)>& fn) {
    // Visits each field of a statement that can hold further statements. A new kind of statement
    // with a body elsewhere has to be added here, or declarations inside it would be missed.
    for (const StmtPtr& s : block) {
      if (s->kind == Stmt::Dim || s->kind == Stmt::Const) fn(*s);
      for (const Block& b : s->blocks) forEachDeclaration(b, fn);
      forEachDeclaration(s->elseBlock, fn);
      forEachDeclaration(s->body, fn);
      for (const CaseClause& c : s->cases) forEachDeclaration(c.body, fn);
    }
  }

  // Needs the names to have their slots already, since at() throws for an unknown one. Plain
  // variables are left out because they need no code.
  void collectDims(const Block& block, std::vector<ArrayDim>& dims, const ProcDef* def) {
    forEachDeclaration(block, [&](const Stmt& s) {
      if (s.kind != Stmt::Dim) return;
      for (const DimItem& d : s.dims) {
        if (!d.isArray) continue;
        std::string u = upperAscii(d.name);
        VarAddr addr =
            def ? VarAddr{kLocalVar, locals_.at(u).index} : VarAddr{kGlobalVar, st_.globalNames.at(u).index};
        dims.push_back({addr, d.upper, d.pos});
      }
    });
  }

  // Hands out local slots in a fixed order: parameters, the function result, declared variables,
  // then whatever the body adds. For Function F(a, b) with Dim c, a is 0, b is 1, F is 2 and c is
  // 3.
  void compileProc(const ProcDef& def, Proc& proc) {
    beginUnit(&proc, &def);
    for (std::size_t i = 0; i < def.params.size(); ++i) {
      std::string u = upperAscii(def.params[i].name);
      if (locals_.count(u)) fail(1041, def.params[i].pos);
      locals_[u] = LocalSymbol{false, static_cast<int>(i), {}};
    }
    proc.nlocals = proc.nparams;
    if (def.isFunction) {
      std::string u = upperAscii(def.name);
      // The result variable bears the function's name, so a parameter of that name is refused; so
      // is a later Dim.
      if (locals_.count(u)) fail(1041, def.pos);
      proc.resultSlot = proc.nlocals++;
      locals_[u] = LocalSymbol{false, proc.resultSlot, {}};
    }
    forEachDeclaration(def.body, [&](const Stmt& s) {
      if (s.kind == Stmt::Dim) {
        for (const DimItem& d : s.dims) {
          std::string u = upperAscii(d.name);
          // Checks local names only, so a procedure may hide a global variable or a built-in
          // function with a variable of its own.
          if (locals_.count(u)) fail(1041, d.pos);
          locals_[u] = LocalSymbol{false, proc.nlocals++, {}};
        }
      } else {
        for (const ConstItem& c : s.consts) {
          std::string u = upperAscii(c.name);
          if (locals_.count(u)) fail(1041, c.pos);
          locals_[u] = LocalSymbol{true, 0, c.value};
        }
      }
    });
    std::vector<ArrayDim> dims;
    collectDims(def.body, dims, &def);
    prologue(dims);
    genBlock(def.body);
    finishUnit();
  }

  // Has to run before anything is emitted or looked up for the unit. It clears the locals of the
  // previous one; maxDepth_ is reset by finishUnit instead.
  void beginUnit(Proc* proc, const ProcDef* def) {
    proc_ = proc;
    def_ = def;
    locals_.clear();
    depth_ = 0;
    loops_.clear();
    selfUpper_ = def ? upperAscii(def->name) : std::string();
  }

  void finishUnit() {
    // Ends a unit that runs off its last statement. Jumps patched to the end of the code land here
    // too, so there is an instruction at every such target.
    emit(Op::Return, 0, 0, 0, 0, 0);
    proc_->maxStack = maxDepth_;
    maxDepth_ = 0;
  }

  void prologue(const std::vector<ArrayDim>& dims) {
    // Arrays are set up before the first statement, wherever their Dim stands. Dim a(3, 4) pushes
    // 3 and 4 and then emits DimArray with a count of 2, which takes both off again.
    for (const ArrayDim& d : dims) {
      int st = beginStmt(d.pos);
      for (std::int32_t u : d.upper) pushConst(ScriptVariant::fromLong(u));
      emit(Op::DimArray, d.addr.f, d.addr.index, static_cast<int>(d.upper.size()), 0, -static_cast<int>(d.upper.size()));
      endStmt(st);
    }
  }

  // --- emission ---
  int emit(Op op, int f, int a, int b, int c, int delta) {
    // delta is the net change in operands on the stack. The highest sum becomes the unit's
    // maxStack, so a delta that is too low would make that too small. The returned position is
    // what the patch functions take.
    proc_->code.push_back(Instr{op, static_cast<std::uint8_t>(f), a, b, c});
    depth_ += delta;
    maxDepth_ = std::max(maxDepth_, depth_);
    return static_cast<int>(proc_->code.size()) - 1;
  }
  int here() const { return static_cast<int>(proc_->code.size()); }
  // Points a forward jump at the next instruction to be emitted. patchC does the same for the loop
  // starts, whose field a already holds the variable.
  void patchA(int at) { proc_->code[static_cast<std::size_t>(at)].a = here(); }
  void patchC(int at) { proc_->code[static_cast<std::size_t>(at)].c = here(); }

  int beginStmt(Pos at) {
    int idx = static_cast<int>(proc_->stmts.size());
    // resumePc stays -1 until endStmt fills it in, so each beginStmt needs its endStmt.
    proc_->stmts.push_back(StmtInfo{at.line, at.col, -1});
    emit(Op::Stmt, 0, idx, 0, 0, 0);
    return idx;
  }
  // Sets the resume point just behind the statement's code. For a condition it is called after the
  // conditional jump, so the point is then the first instruction of the block.
  void endStmt(int idx) { proc_->stmts[static_cast<std::size_t>(idx)].resumePc = here(); }

  int addConst(ScriptVariant v) {
    // Constants are not shared between uses; each one gets an entry, and its index stays good for
    // as long as the code does.
    st_.constants.push_back(std::move(v));
    return static_cast<int>(st_.constants.size()) - 1;
  }
  void pushConst(ScriptVariant v) { emit(Op::PushConst, 0, addConst(std::move(v)), 0, 0, 1); }
  int addName(const std::string& name) {
    st_.names.push_back(name);
    return static_cast<int>(st_.names.size()) - 1;
  }
  // Raises a run-time error when reached; delta keeps the operand count of the expression it
  // stands for.
  void emitRaise(std::int32_t number, const std::string& name, int delta) {
    std::string d(scriptErrorDescription(number));
    if (!name.empty()) d += ": '" + name + "'";
    emit(Op::Raise, 0, number, addConst(ScriptVariant::fromString(std::move(d))), 0, delta);
  }

  // --- names ---
  Resolved resolve(const std::string& name) const {
    // The order decides what hides what: locals, then the script's globals, then built-in
    // constants and functions. A script can therefore reuse a built-in name. Nothing is created
    // here; an unknown name comes back as Undeclared.
    std::string u = upperAscii(name);
    Resolved r;
    if (def_) {
      auto it = locals_.find(u);
      if (it != locals_.end()) {
        if (it->second.isConst) {
          r.kind = Resolved::Const;
          r.value = &it->second.value;
        } else {
          r.kind = Resolved::LocalVar;
          r.index = it->second.index;
        }
        return r;
      }
    }
    auto g = st_.globalNames.find(u);
    if (g != st_.globalNames.end()) {
      switch (g->second.kind) {
        case GlobalSymbol::Var:
          r.kind = Resolved::GlobalVar;
          r.implicitGlobal = g->second.implicit;
          break;
        case GlobalSymbol::Item: r.kind = Resolved::ReadOnly; break;
        case GlobalSymbol::Const: r.kind = Resolved::Const; r.value = &g->second.value; break;
        case GlobalSymbol::Procedure: r.kind = Resolved::Procedure; break;
      }
      r.index = g->second.index;
      return r;
    }
    if (const ScriptVariant* c = findBuiltinConstant(u)) {
      r.kind = Resolved::Const;
      r.value = c;
      return r;
    }
    if (const Builtin* b = findBuiltin(u)) {
      r.kind = Resolved::BuiltinFn;
      r.builtin = b;
      return r;
    }
    return r;
  }

  // Inside a function its own name means two things. In F = n * F(n - 1) the left side is the
  // result variable, and the right side, having arguments, is a call. A Sub has no result
  // variable, so its name resolves as a procedure anyway.
  bool isSelf(const std::string& name) const { return def_ && def_->isFunction && upperAscii(name) == selfUpper_; }
  int selfIndex() const { return st_.globalNames.at(selfUpper_).index; }

  // An undeclared name becomes a variable of the procedure or of the script.
  VarAddr implicitVar(const std::string& name) {
    std::string u = upperAscii(name);
    if (def_) {
      // The slot is entered under the name at once, so the next use in the procedure finds the
      // same variable.
      int idx = proc_->nlocals++;
      locals_[u] = LocalSymbol{false, idx, {}};
      return {kLocalVar, idx};
    }
    return {kGlobalVar | kBringsIntoBeing, newGlobalVar(u, true)};
  }

  // The variable a name stands for; false (after emitting the error) when it is none.
  bool variable(const std::string& name, bool forWrite, bool declares, VarAddr& out, int delta) {
    // delta is passed on to emitRaise, so the stack count stays right when the error takes the
    // place of a value (1) or of an assignment (0).
    Resolved r = resolve(name);
    switch (r.kind) {
      case Resolved::LocalVar: out = {kLocalVar, r.index}; return true;
      case Resolved::GlobalVar:
        if (!r.implicitGlobal) {
          out = {kGlobalVar, r.index};
        } else if (!def_) {
          out = {kGlobalVar | kBringsIntoBeing, r.index};
        } else {
          // A procedure reaches an undeclared global through a local slot that is paired with it
          // in globalBinds. Later uses find the local first, so a name is paired once in each
          // procedure.
          int idx = proc_->nlocals++;
          locals_[upperAscii(name)] = LocalSymbol{false, idx, {}};
          proc_->globalBinds.emplace_back(idx, r.index);
          out = {kLocalVar, idx};
        }
        return true;
      case Resolved::ReadOnly:
        // A named item can be read like a global variable, but assigning to it falls through to
        // the illegal-assignment error.
        if (!forWrite) {
          out = {kGlobalVar, r.index};
          return true;
        }
        break;
      case Resolved::Undeclared:
        // ReDim passes declares, so it may bring a variable into being even under Option Explicit.
        // The error is a run-time one, so a misspelt name in a branch that is not reached does no
        // harm.
        if (prog_.optionExplicit && !declares) {
          emitRaise(ScriptException::kVariableUndefined, name, delta);
          return false;
        }
        out = implicitVar(name);
        return true;
      default: break;
    }
    emitRaise(ScriptException::kIllegalAssignment, name, delta);
    return false;
  }

  static bool isLiteral(const Expr& e, const Compiler& c) {
    // A named constant counts as a literal, but a literal in parentheses does not, since its kind
    // is Paren.
    if (e.kind == Expr::Literal) return true;
    if (e.kind == Expr::Name && !e.hasArgs) return c.resolve(e.name).kind == Resolved::Const;
    return false;
  }

  // --- expressions ---
  void genValues(const std::vector<ExprPtr>& args) {
    for (const ExprPtr& a : args) genExpr(*a);
  }

  void genArg(const Expr& e, bool byRef) {
    // Only a bare name, or an element of a named variable, can be passed by reference. An argument
    // in parentheses has another kind and goes by value, and F(x) inside F is a call and not an
    // element.
    if (byRef && e.kind == Expr::Name && !(e.hasArgs && isSelf(e.name))) {
      Resolved r = resolve(e.name);
      bool var = r.kind == Resolved::LocalVar || r.kind == Resolved::GlobalVar ||
                 (r.kind == Resolved::Undeclared && !prog_.optionExplicit);
      if (var) {
        VarAddr a{};
        // The result can be ignored because the kinds let through above are ones for which
        // variable succeeds.
        variable(e.name, false, false, a, 1);
        if (!e.hasArgs) {
          emit(Op::LoadRef, a.f, a.index, 0, 0, 1);
        } else {
          genValues(e.args);
          int n = static_cast<int>(e.args.size());
          emit(Op::IndexRef, a.f, a.index, n, addName(e.name), 1 - n);
        }
        return;
      }
    }
    genExpr(e);
  }

  void genProcCall(int index, const std::vector<ExprPtr>& args) {
    const Proc& p = *st_.procs[static_cast<std::size_t>(index)];
    for (std::size_t i = 0; i < args.size(); ++i) {
      // Arguments beyond the declared parameters are compiled as by-reference ones. A wrong count
      // is not refused here; n goes into the instruction.
      bool byVal = i < p.byVal.size() && p.byVal[i];
      genArg(*args[i], !byVal);
    }
    int n = static_cast<int>(args.size());
    emit(Op::CallProc, 0, index, n, 0, 1 - n);
  }

  void genBuiltinCall(const Builtin& b, const std::string& name, const std::vector<ExprPtr>& args) {
    int n = static_cast<int>(args.size());
    // A wrong count becomes a run-time error in place of the call, so the rest of the text still
    // runs and the arguments are not evaluated.
    if (n < b.minArgs || (b.maxArgs >= 0 && n > b.maxArgs)) {
      emitRaise(ScriptException::kWrongArgumentCount, name, 1);
      return;
    }
    genValues(args);
    st_.builtins.push_back(&b);
    emit(Op::CallBuiltin, 0, static_cast<int>(st_.builtins.size()) - 1, n, 0, 1 - n);
  }

  // A name in an expression, or as a call statement (then its value is popped by the caller).
  void genName(const Expr& e, bool statement) {
    // Comes before resolve, which would find the result variable under this name.
    if (isSelf(e.name) && (e.hasArgs || statement)) {
      genProcCall(selfIndex(), e.args);
      return;
    }
    Resolved r = resolve(e.name);
    int n = static_cast<int>(e.args.size());
    switch (r.kind) {
      case Resolved::Const:
        if (e.hasArgs || statement) {
          emitRaise(ScriptException::kTypeMismatch, e.name, 1);
        } else {
          pushConst(*r.value);
        }
        return;
      // A procedure's name without arguments is still a call, with n = 0.
      case Resolved::Procedure: genProcCall(r.index, e.args); return;
      case Resolved::BuiltinFn: genBuiltinCall(*r.builtin, e.name, e.args); return;
      default: break;
    }
    VarAddr a{};
    if (!variable(e.name, false, false, a, 1)) return;
    // A statement consisting of just a variable's name goes on to IndexVar with n = 0 instead of a
    // plain load.
    if (!e.hasArgs && !statement) {
      emit(Op::LoadVar, a.f, a.index, 0, 0, 1);
      return;
    }
    genValues(e.args);
    emit(Op::IndexVar, a.f, a.index, n, addName(e.name), 1 - n);
  }

  // Each case leaves exactly one value on the stack, which the deltas of the callers count on.
  void genExpr(const Expr& e) {
    switch (e.kind) {
      case Expr::Literal: pushConst(e.value); return;
      // Parentheses add no code; they matter only to genArg and isLiteral.
      case Expr::Paren: genExpr(*e.base); return;
      case Expr::Neg:
        genExpr(*e.base);
        emit(Op::Neg, 0, 0, 0, 0, 0);
        return;
      case Expr::Not:
        genExpr(*e.base);
        emit(Op::Not, 0, 0, 0, 0, 0);
        return;
      case Expr::Binary: {
        genExpr(*e.base);
        // Both sides are evaluated for every operator, so And and Or do not skip the right one.
        genExpr(*e.right);
        int f = (isLiteral(*e.base, *this) ? kLeftLiteral : 0) | (isLiteral(*e.right, *this) ? kRightLiteral : 0);
        emit(binaryOp(e.op), f, 0, 0, 0, -1);
        return;
      }
      case Expr::Name: genName(e, false); return;
      case Expr::Member: genMemberCall(e, InvokeKind::MethodOrGet); return;
      case Expr::Index: {
        genExpr(*e.base);
        genValues(e.args);
        int n = static_cast<int>(e.args.size());
        emit(Op::IndexValue, 0, 0, n, 0, -n);
        return;
      }
    }
  }

  void genMemberCall(const Expr& e, InvokeKind kind) {
    genExpr(*e.base);
    // Arguments go by reference where they can. The base lies below them, and the result takes its
    // place, which makes the delta -n.
    for (const ExprPtr& a : e.args) genArg(*a, true);
    int n = static_cast<int>(e.args.size());
    emit(Op::MemberCall, static_cast<int>(kind), addName(e.name), n, 0, -n);
  }

  static Op binaryOp(BinOp op) {
    switch (op) {
      case BinOp::Add: return Op::Add;
      case BinOp::Sub: return Op::Sub;
      case BinOp::Mul: return Op::Mul;
      case BinOp::Div: return Op::Div;
      case BinOp::IDiv: return Op::IDiv;
      case BinOp::Mod: return Op::Mod;
      case BinOp::Pow: return Op::Pow;
      case BinOp::Concat: return Op::Concat;
      case BinOp::Eq: return Op::Eq;
      case BinOp::Ne: return Op::Ne;
      case BinOp::Lt: return Op::Lt;
      case BinOp::Gt: return Op::Gt;
      case BinOp::Le: return Op::Le;
      case BinOp::Ge: return Op::Ge;
      case BinOp::And: return Op::And;
      case BinOp::Or: return Op::Or;
      case BinOp::Xor: return Op::Xor;
      case BinOp::Is: return Op::Is;
    }
    // The switch handles all operators; this return only gives the function an end.
    return Op::Add;
  }

  // Whether evaluating e could run script code that changes a variable.
  bool mayChangeVariables(const Expr& e) const {
    switch (e.kind) {
      case Expr::Literal: return false;
      // Answered yes without a closer look, since a member or an index can lead into code that is
      // not visible from the expression. A wrong yes costs only the shortcut in genAssign.
      case Expr::Member:
      case Expr::Index: return true;
      case Expr::Name: {
        if (isSelf(e.name) && e.hasArgs) return true;
        Resolved r = resolve(e.name);
        if (r.kind == Resolved::Procedure) return true;
        for (const ExprPtr& a : e.args)
          if (mayChangeVariables(*a)) return true;
        return false;
      }
      default:
        if (e.base && mayChangeVariables(*e.base)) return true;
        if (e.right && mayChangeVariables(*e.right)) return true;
        return false;
    }
  }

  // v = v & a & b ...: the pieces after v, when they cannot change v.
  bool appendPattern(const Expr& target, const Expr& value, std::vector<const Expr*>& pieces) const {
    const Expr* e = &value;
    // s & a & b is parsed as (s & a) & b, so the loop goes down the left side and puts each right
    // side in front. That leaves a, b in source order.
    while (e->kind == Expr::Binary && e->op == BinOp::Concat) {
      pieces.insert(pieces.begin(), e->right.get());
      e = e->base.get();
    }
    if (pieces.empty() || e->kind != Expr::Name || e->hasArgs || !equalsIgnoreCase(e->name, target.name)) return false;
    // The shortcut evaluates the pieces before it touches the variable. In s = s & F(), where F
    // changes s, that would give another result, so such a piece rules it out.
    for (const Expr* p : pieces)
      if (mayChangeVariables(*p)) return false;
    return true;
  }

  // --- statements ---
  void genBlock(const Block& block) {
    for (const StmtPtr& s : block) genStmt(*s);
  }

  void genStmt(const Stmt& s) {
    switch (s.kind) {
      case Stmt::Assign: {
        int st = beginStmt(s.pos);
        genAssign(s);
        endStmt(st);
        return;
      }
      case Stmt::Call: {
        int st = beginStmt(s.pos);
        genCallStmt(*s.target);
        // Drops the result, so the stack is level again before the next statement.
        emit(Op::Pop, 0, 0, 0, 0, -1);
        endStmt(st);
        return;
      }
      case Stmt::Dim:
      // No code at this place: the names were entered beforehand, prologue sets up the arrays, and
      // constants are pushed where they are used.
      case Stmt::Const: return;
      case Stmt::ReDim: {
        int st = beginStmt(s.pos);
        for (const ReDimItem& item : s.redims) {
          VarAddr a{};
          // When the name cannot be redimensioned, the error has been emitted, and the bounds must
          // then not be pushed, since nothing would take them off.
          if (!variable(item.name, true, true, a, 0)) continue;
          genValues(item.bounds);
          int n = static_cast<int>(item.bounds.size());
          emit(Op::ReDim, a.f, a.index, n, s.preserve ? 1 : 0, -n);
        }
        endStmt(st);
        return;
      }
      case Stmt::If: genIf(s); return;
      case Stmt::Select: genSelect(s); return;
      case Stmt::For: genFor(s); return;
      case Stmt::ForEach: genForEach(s); return;
      case Stmt::Do: genDo(s); return;
      case Stmt::While: genWhile(s); return;
      case Stmt::Exit: genExit(s); return;
      case Stmt::OnErrorResumeNext:
      case Stmt::OnErrorGoto0: {
        int st = beginStmt(s.pos);
        emit(s.kind == Stmt::OnErrorResumeNext ? Op::OnErrorResume : Op::OnErrorGoto0, 0, 0, 0, 0, 0);
        endStmt(st);
        return;
      }
    }
  }

  void genAssign(const Stmt& s) {
    const Expr& t = *s.target;
    if (t.kind == Expr::Name) {
      // F(x) = value inside F would assign to the result of a call, so it is an error.
      if (t.hasArgs && isSelf(t.name)) {
        emitRaise(ScriptException::kIllegalAssignment, t.name, 0);
        return;
      }
      VarAddr a{};
      if (!variable(t.name, true, false, a, 0)) return;
      if (!t.hasArgs) {
        std::vector<const Expr*> pieces;
        // For s = s & a & b this emits a, b, Concat and ConcatAssign, so the old text of s is not
        // loaded as an operand. Set is left out because it does not assign text.
        if (!s.isSet && appendPattern(t, *s.value, pieces)) {
          genExpr(*pieces[0]);
          for (std::size_t i = 1; i < pieces.size(); ++i) {
            genExpr(*pieces[i]);
            emit(Op::Concat, 0, 0, 0, 0, -1);
          }
          emit(Op::ConcatAssign, a.f, a.index, 0, 0, -1);
          return;
        }
        genExpr(*s.value);
        emit(s.isSet ? Op::SetVar : Op::StoreVar, a.f, a.index, 0, 0, -1);
        return;
      }
      // Indexes go first and the value last; the instruction takes n + 1 operands. For a member
      // the base lies below them, which makes it n + 2.
      genValues(t.args);
      genExpr(*s.value);
      int n = static_cast<int>(t.args.size());
      emit(s.isSet ? Op::SetIndex : Op::StoreIndex, a.f, a.index, n, addName(t.name), -(n + 1));
      return;
    }
    if (t.kind == Expr::Member) {
      genExpr(*t.base);
      genValues(t.args);
      genExpr(*s.value);
      int n = static_cast<int>(t.args.size());
      emit(Op::MemberPut, s.isSet ? kAssignSet : 0, addName(t.name), n, 0, -(n + 2));
      return;
    }
    // Reached for targets such as a(1)(2), which are neither a name nor a member.
    emitRaise(ScriptException::kIllegalAssignment, std::string(), 0);
  }

  // Leaves the call's result on the stack.
  void genCallStmt(const Expr& t) {
    switch (t.kind) {
      case Expr::Name: genName(t, true); return;
      case Expr::Member: genMemberCall(t, InvokeKind::Method); return;
      case Expr::Index: genExpr(t); return;
      default: genExpr(t); return;
    }
  }

  void genIf(const Stmt& s) {
    std::vector<int> toEnd;
    for (std::size_t i = 0; i < s.conds.size(); ++i) {
      // Each condition is a statement of its own, with its own position for errors.
      int st = beginStmt(s.condPos[i]);
      genExpr(*s.conds[i]);
      int jf = emit(Op::JumpIfFalse, 0, 0, 0, 0, -1);
      endStmt(st);
      genBlock(s.blocks[i]);
      // The jump over the rest is left out when nothing follows. patchA comes after it, so that a
      // false condition lands behind this jump and at the next test.
      if (i + 1 < s.conds.size() || s.hasElse) toEnd.push_back(emit(Op::Jump, 0, 0, 0, 0, 0));
      patchA(jf);
    }
    if (s.hasElse) genBlock(s.elseBlock);
    for (int j : toEnd) patchA(j);
  }

  // Reserves consecutive local slots without a name, so a script cannot touch them. They are not
  // reused, which keeps nested loops apart.
  int hidden(int n) {
    int idx = proc_->nlocals;
    proc_->nlocals += n;
    return idx;
  }

  void genSelect(const Stmt& s) {
    int st = beginStmt(s.pos);
    genExpr(*s.value);
    // The value is evaluated once and kept here, because each test loads it again.
    int sel = hidden(1);
    emit(Op::StoreVar, 0, sel, 0, 0, -1);
    endStmt(st);
    std::vector<int> toEnd;
    for (const CaseClause& c : s.cases) {
      if (c.values.empty()) {
        genBlock(c.body);
        // Clauses after Case Else could not be reached, so they get no code.
        break;
      }
      int cs = beginStmt(c.pos);
      std::vector<int> toBody;
      for (const ExprPtr& v : c.values) {
        emit(Op::LoadVar, 0, sel, 0, 0, 1);
        genExpr(*v);
        emit(Op::Eq, isLiteral(*v, *this) ? 2 : 0, 0, 0, 0, -1);
        toBody.push_back(emit(Op::JumpIfTrue, 0, 0, 0, 0, -1));
      }
      // Reached when no value was equal, and later pointed at the next clause. The resume point
      // set right after it is the first instruction of this clause's body.
      int next = emit(Op::Jump, 0, 0, 0, 0, 0);
      endStmt(cs);
      for (int j : toBody) patchA(j);
      genBlock(c.body);
      toEnd.push_back(emit(Op::Jump, 0, 0, 0, 0, 0));
      patchA(next);
    }
    for (int j : toEnd) patchA(j);
    emit(Op::ClearVar, 0, sel, 0, 0, 0);
  }

  // exits lists the jumps made by Exit statements, whose target is unknown until the loop is
  // finished.
  struct Loop {
    Kw kind;
    std::vector<int> exits;
  };

  void closeLoop(int exitTarget) {
    // Must run once for each loop pushed, after its body, so that back() is the right loop.
    for (int j : loops_.back().exits) proc_->code[static_cast<std::size_t>(j)].a = exitTarget;
    loops_.pop_back();
  }

  bool loopVariable(const Stmt& s, VarAddr& a) { return variable(s.name, true, false, a, 0); }

  void genFor(const Stmt& s) {
    int st = beginStmt(s.pos);
    VarAddr a{};
    // Resolved first, so the error for an unusable variable comes before the bounds are evaluated.
    bool ok = loopVariable(s, a);
    genExpr(*s.value);
    genExpr(*s.right);
    if (s.step)
      genExpr(*s.step);
    else
      pushConst(ScriptVariant::fromInteger(1));
    // Start, end and step are evaluated once and handed to ForInit together with two hidden slots.
    int h = hidden(2);
    int init = ok ? emit(Op::ForInit, a.f, a.index, h, 0, -3) : -1;
    // The three operands still have to leave the stack when there is no ForInit. The body is
    // compiled anyway, but without ForNext nothing jumps back to it.
    if (!ok)
      for (int i = 0; i < 3; ++i) emit(Op::Pop, 0, 0, 0, 0, -1);
    endStmt(st);
    int body = here();
    loops_.push_back({Kw::For, {}});
    genBlock(s.body);
    int nx = beginStmt(s.nextPos);
    if (ok) emit(Op::ForNext, a.f, a.index, h, body, 0);
    endStmt(nx);
    if (init >= 0) patchC(init);
    closeLoop(here());
  }

  void genForEach(const Stmt& s) {
    int st = beginStmt(s.pos);
    VarAddr a{};
    bool ok = loopVariable(s, a);
    genExpr(*s.value);
    int h = hidden(2);
    int init = ok ? emit(Op::ForEachInit, a.f, a.index, h, 0, -1) : emit(Op::Pop, 0, 0, 0, 0, -1);
    endStmt(st);
    int body = here();
    // Entered as For, since Exit For leaves both kinds of loop.
    loops_.push_back({Kw::For, {}});
    genBlock(s.body);
    int nx = beginStmt(s.nextPos);
    if (ok) emit(Op::ForEachNext, a.f, a.index, h, body, 0);
    endStmt(nx);
    int exit = here();
    if (ok) patchC(init);
    closeLoop(exit);
    // Exits and the normal end both lead to this instruction, so the hidden slot is cleared on
    // either way out.
    emit(Op::ClearVar, 0, h, 0, 0, 0);
  }

  void genDo(const Stmt& s) {
    int top = here();
    int exitJump = -1;
    if (s.preCond) {
      int st = beginStmt(s.pos);
      genExpr(*s.preCond);
      // Until leaves the loop on true and While on false. The test at the bottom uses the opposite
      // jumps, because it jumps back and not out.
      exitJump = emit(s.preUntil ? Op::JumpIfTrue : Op::JumpIfFalse, 0, 0, 0, 0, -1);
      endStmt(st);
    }
    loops_.push_back({Kw::Do, {}});
    genBlock(s.body);
    // Gives each round at least one Stmt instruction, even for a loop with no condition and an
    // empty body.
    int st = beginStmt(s.postPos);
    if (s.postCond) {
      genExpr(*s.postCond);
      emit(s.postUntil ? Op::JumpIfFalse : Op::JumpIfTrue, 0, top, 0, 0, -1);
    } else {
      emit(Op::Jump, 0, top, 0, 0, 0);
    }
    endStmt(st);
    if (exitJump >= 0) patchA(exitJump);
    closeLoop(here());
  }

  void genWhile(const Stmt& s) {
    int top = here();
    int st = beginStmt(s.pos);
    genExpr(*s.value);
    int exitJump = emit(Op::JumpIfFalse, 0, 0, 0, 0, -1);
    endStmt(st);
    // genExit looks for For and Do only, so an Exit Do inside While passes over this entry to the
    // Do around it.
    loops_.push_back({Kw::While, {}});
    genBlock(s.body);
    emit(Op::Jump, 0, top, 0, 0, 0);
    patchA(exitJump);
    closeLoop(here());
  }

  void genExit(const Stmt& s) {
    if (s.exitKind == Kw::For || s.exitKind == Kw::Do) {
      // Searches from the innermost loop outwards. An Exit For inside a Do inside a For therefore
      // leaves both.
      for (auto it = loops_.rbegin(); it != loops_.rend(); ++it) {
        if (it->kind == s.exitKind) {
          int st = beginStmt(s.pos);
          it->exits.push_back(emit(Op::Jump, 0, 0, 0, 0, 0));
          endStmt(st);
          return;
        }
      }
      fail(1039, s.pos);
    }
    bool fn = s.exitKind == Kw::Function;
    // Exit Function and Exit Sub must match the kind of procedure they stand in, and global code
    // has neither.
    if (!def_ || def_->isFunction != fn) fail(1039, s.pos);
    int st = beginStmt(s.pos);
    // Carries kClearsErr, unlike the Return that finishUnit adds, so leaving early and running off
    // the end stay distinguishable.
    emit(Op::Return, kClearsErr, 0, 0, 0, 0);
    endStmt(st);
  }

  ProgramState& st_;
  const Program& prog_;
  int source_;
  // Upper-case names that this text has put into globalNames, for the rollback in run.
  std::vector<std::string> added_;
  std::vector<std::string> declaredNow_;  // implicit globals of earlier texts that this one declares
  Proc* proc_ = nullptr;
  const ProcDef* def_ = nullptr;
  std::string selfUpper_;
  std::unordered_map<std::string, LocalSymbol> locals_;
  // The current and the highest operand count of the unit, in the order of emission.
  int depth_ = 0, maxDepth_ = 0;
  std::vector<Loop> loops_;
};

}  // namespace

// The caller owns the returned global code, while the procedures stay in the shared state. If this
// throws, the names and tables extended here have been cut back.
std::unique_ptr<Proc> compile(ProgramState& state, const Program& program, int source) {
  return Compiler(state, program, source).run();
}

}  // namespace plat::vbs
