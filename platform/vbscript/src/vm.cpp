// The machine: runs compiled procedures on a stack of frames without recursing in C++.
#include <cmath>
#include <cstring>
#include <new>

#include "operators.h"
#include "runtime.h"

namespace plat::vbs {
namespace {

// Bounds recursion in the script. The frames live in a vector rather than on the C++ stack, so
// this limit and the arena's capacity are what stops endless recursion, both with the same error.
constexpr std::size_t kMaxFrames = 10000;
// Reading the clock and calling the stop function at every statement would be slow, so budget()
// runs only once per this many statements, or sooner when the statement limit is nearer.
constexpr std::uint64_t kCheckEvery = 1024;
constexpr std::int32_t kAborted = static_cast<std::int32_t>(0x80004004u);

// A budget that ran out: not catchable by On Error Resume Next.
struct BudgetExceeded : ScriptException {
  using ScriptException::ScriptException;
};

// Turns subscripts into a position in the flat element list, with the first dimension varying
// fastest. With upper bounds 2 and 3, the subscripts (1, 2) give 1 + 2 * 3 = 7. An array without
// dimensions always raises the subscript error, and since each subscript is checked against its
// bound, the result lies inside the list.
std::size_t elementIndex(const ScriptArray& arr, const V* idx, int n) {
  if (n == 0 || static_cast<std::size_t>(n) != arr.dimensions()) raise(ScriptException::kSubscriptOutOfRange);
  std::size_t flat = 0, stride = 1;
  for (int i = 0; i < n; ++i) {
    std::int32_t k = idx[i].type() == T::Integer || idx[i].type() == T::Long ? idx[i].intValue() : idx[i].toLong();
    std::int32_t u = arr.upperBound(static_cast<std::size_t>(i));
    if (k < 0 || k > u) raise(ScriptException::kSubscriptOutOfRange);
    flat += static_cast<std::size_t>(k) * stride;
    stride *= static_cast<std::size_t>(u) + 1;
  }
  return flat;
}

// Applies the rule for assignment without Set: an object is replaced by the value of its default
// member, everything else passes through unchanged.
V letValue(V&& v) {
  if (v.isObject()) return valueOf(v);
  return std::move(v);
}

V callObject(const V& objv, std::int32_t id, InvokeKind kind, V* args, int n) {
  // This own share keeps the object alive during the call, even if the call clears the variable it
  // came from.
  std::shared_ptr<ScriptObject> obj = objv.objectValue();
  if (!obj) raise(ScriptException::kObjectNotSet);
  std::vector<ScriptArg> slots(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    bool ref = Access::isReference(args[i]);
    // The slots point at the stack cells or at the variables behind them, without copying. The
    // caller must therefore leave the arguments on the stack until the call is back.
    slots[static_cast<std::size_t>(i)] = ScriptArg{&Access::deref(args[i]), ref};
  }
  return obj->invoke(id, kind, std::span<ScriptArg>(slots));
}

// Prepares loop bounds. Integer and Long keep their type so that a loop can count in whole
// numbers, whereas a text becomes a Double: a loop from "1" to 3 counts in doubles.
V toNumeric(const V& in) {
  V v = in.isObject() ? valueOf(in) : in;
  switch (v.type()) {
    case T::Empty: return V::fromInteger(0);
    case T::Boolean: return V::fromInteger(v.boolValue() ? -1 : 0);
    case T::Integer: case T::Long: case T::Double: case T::Date: return v;
    case T::Null: raise(ScriptException::kInvalidUseOfNull);
    case T::String: return V::fromDouble(v.toDouble());
    default: raise(ScriptException::kTypeMismatch);
  }
}

// The sign of the step decides which side of the end is still inside. A step of zero counts as
// upward, so such a loop goes on while the variable is not above the end.
bool forInRange(const V& v, const V& end, const V& step) {
  bool whole = (v.type() == T::Integer || v.type() == T::Long) && (end.type() == T::Integer || end.type() == T::Long) &&
               (step.type() == T::Integer || step.type() == T::Long);
  if (whole) return step.intValue() >= 0 ? v.intValue() <= end.intValue() : v.intValue() >= end.intValue();
  // The loop body may have assigned any value to the variable, so it is converted anew here and
  // can raise a type mismatch.
  double x = v.toDouble(), e = end.toDouble(), s = step.toDouble();
  return s >= 0 ? x <= e : x >= e;
}

bool isWhole(const V& v) { return v.type() == T::Integer || v.type() == T::Long; }

// A whole result of Integer or Long operands: Integer while it fits and both were Integer, then
// Long, then Double.
inline void storeWhole(V& v, std::int64_t r, bool small) {
  // For two Integers 32767 + 1 gives the Long 32768. For Longs 2147483647 + 1 gives the Double
  // 2147483648.
  if (small && r >= -32768 && r <= 32767) {
    Access::setWhole(v, T::Integer, static_cast<std::int32_t>(r));
  } else if (r >= INT32_MIN && r <= INT32_MAX) {
    Access::setWhole(v, T::Long, static_cast<std::int32_t>(r));
  } else {
    Access::setDouble(v, T::Double, static_cast<double>(r));
  }
}

}  // namespace

// --- Err ----------------------------------------------------------------------------------------

std::optional<std::int32_t> ErrObject::memberId(std::string_view name) const {
  // The position in this list is the member id that invoke() switches on, so reordering the names
  // would change what they do.
  static const char* const names[] = {"Number", "Description", "Source", "Clear", "Raise"};
  for (int i = 0; i < 5; ++i)
    if (equalsIgnoreCase(name, names[i])) return i;
  return std::nullopt;
}

ScriptVariant ErrObject::invoke(std::int32_t id, InvokeKind kind, std::span<ScriptArg> args) {
  const std::size_t n = args.size();
  auto get = [&](std::size_t i) -> const V& { return *args[i].value; };
  if (kind == InvokeKind::PropertyPut) {
    // Only the first three members can be assigned. An id beyond them reports an unsupported
    // member even when the argument count is wrong too.
    if (n != 1 || id > 2) raise(id > 2 ? ScriptException::kNotSupported : ScriptException::kWrongArgumentCount);
    if (id == 0) number_ = get(0).toLong();
    if (id == 1) description_ = get(0).toString();
    if (id == 2) source_ = get(0).toString();
    return {};
  }
  switch (id) {
    case 0:
    case 1:
    case 2:
      if (n != 0) raise(ScriptException::kWrongArgumentCount);
      if (id == 0) return V::fromLong(number_);
      return V::fromString(id == 1 ? description_ : source_);
    case 3:
      if (n != 0) raise(ScriptException::kWrongArgumentCount);
      clear();
      return {};
    case 4: {
      // Raise takes the number, then the source, then the description. Two more arguments are
      // accepted but not used.
      if (n < 1 || n > 5) raise(ScriptException::kWrongArgumentCount);
      std::int32_t number = get(0).toLong();
      if (number == 0) raise(ScriptException::kInvalidCall);
      // An argument that is Empty counts as left out. The source then stays empty until set() puts
      // the standard one in, and the description falls back to the text for the number.
      std::string source = n > 1 && !get(1).isEmpty() ? get(1).toString() : std::string();
      std::string description = n > 2 && !get(2).isEmpty() ? get(2).toString()
                                                           : std::string(scriptErrorDescription(number));
      // Leaves as an ordinary exception, so the machine unwinds it just like an error of its own.
      throw ScriptException(number, std::move(description), std::move(source));
    }
    default: raise(ScriptException::kNotSupported);
  }
}

void ErrObject::set(const ScriptException& e) {
  number_ = e.number();
  description_ = e.description();
  source_ = e.source().empty() ? std::string("VBScript runtime error") : e.source();
}

void ErrObject::clear() {
  number_ = 0;
  description_.clear();
  source_.clear();
}

// --- cells --------------------------------------------------------------------------------------

CellArena::CellArena(std::size_t capacity) : capacity_(capacity) {
  // Pages of a large block are only backed by memory once a frame reaches them.
  cells_ = static_cast<V*>(::operator new(capacity * sizeof(V)));
}

// Only the first constructed_ cells hold objects; the rest is raw memory and must not be
// destroyed.
CellArena::~CellArena() {
  for (std::size_t i = 0; i < constructed_; ++i) cells_[i].~V();
  ::operator delete(cells_);
}

// Cells are constructed when first reached and stay so until the arena goes. The block does not
// move or grow past its capacity, which lets frames, stack pointers and references keep plain
// pointers to cells.
void CellArena::grow(std::size_t n) {
  if (n > capacity_) raise(ScriptException::kOutOfStackSpace);
  while (constructed_ < n) new (&cells_[constructed_++]) V();
}

void CellArena::clear(V* from, V* to) {
  // A frame's range can end in memory that has not been constructed yet, and assigning to such a
  // cell would be undefined.
  V* limit = cells_ + constructed_;
  if (to > limit) to = limit;
  for (V* c = from; c < to; ++c) *c = V();
}

// --- machine ------------------------------------------------------------------------------------

Machine::Machine(ProgramState& state, CellArena& arena, ErrObject& err, const ScriptLimits& limits)
    : st_(state), arena_(arena), err_(err), limits_(limits) {}

void Machine::run(const Proc& global) {
  count_ = 0;
  // A limit of zero means no statement limit. With a limit of 500 the first check comes at
  // statement 501, the first one over the budget, instead of 1024.
  nextCheck_ = limits_.maxStatements ? std::min<std::uint64_t>(kCheckEvery, limits_.maxStatements + 1) : kCheckEvery;
  if (limits_.maxRunTime.count() > 0) deadline_ = std::chrono::steady_clock::now() + limits_.maxRunTime;
  positioned_ = false;
  frames_.clear();
  V* base = arena_.base();
  arena_.ensure(base + global.nlocals + global.maxStack);
  // The global code runs in a frame like any procedure: its locals start at the base of the arena,
  // with the operand stack right behind them. Statement -1 means that none has begun.
  frames_.push_back(Frame{&global, 0, base, base + global.nlocals, -1, false});
  // One pass ends when the script finishes or throws. If unwind() finds a frame that resumes, it
  // returns and loop() starts again from that frame. Otherwise unwind() throws from inside the
  // handler, and that exception leaves run() because sibling handlers do not catch it.
  for (;;) {
    try {
      loop();
      return;
    } catch (const BudgetExceeded& e) {
      // BudgetExceeded derives from ScriptException, so its handler has to stand first. In the
      // other order a script could resume after its budget ran out.
      unwind(e, true);
    } catch (const ScriptException& e) {
      unwind(e, false);
    } catch (const std::bad_alloc&) {
      // Running out of memory in C++ becomes a script error, which On Error Resume Next can
      // handle.
      unwind(ScriptException(ScriptException::kOutOfMemory), false);
    } catch (const std::length_error&) {
      unwind(ScriptException(ScriptException::kOutOfMemory), false);
    } catch (const std::exception& e) {
      // A host object failed in its own way.
      unwind(ScriptException(ScriptException::kUnspecified, e.what()), false);
    }
  }
}

// Called from the Stmt instruction only, so time and the stop function are looked at between
// statements. A long call into a builtin or a host object is not interrupted.
void Machine::budget() {
  if (limits_.maxStatements && count_ > limits_.maxStatements)
    throw BudgetExceeded(kAborted, "The script exceeded its statement budget");
  if (limits_.maxRunTime.count() > 0 && std::chrono::steady_clock::now() > deadline_)
    throw BudgetExceeded(kAborted, "The script exceeded its time budget");
  if (limits_.stopReason)
    if (const char* reason = limits_.stopReason()) throw BudgetExceeded(kAborted, reason);
  nextCheck_ = count_ + kCheckEvery;
  // Pulls the next check forward to the first statement over the limit, so that the limit is exact
  // and not rounded up to the interval.
  if (limits_.maxStatements) nextCheck_ = std::min(nextCheck_, limits_.maxStatements + 1);
}

// Looks from the innermost frame outward for one that resumes after errors. Either it prepares
// that frame and returns, or it drops all frames and throws where_ with the position and the
// error. A fatal error passes over every resuming frame.
void Machine::unwind(const ScriptException& e, bool fatal) {
  if (!positioned_ && !frames_.empty()) {
    const Frame& f = frames_.back();
    const Proc& p = *f.proc;
    // The position is taken from the innermost frame before any frame is dropped, so it names the
    // failing statement and not the call that led there. Before the first statement, the position
    // of the procedure itself is used.
    where_.line = f.stmt >= 0 ? p.stmts[static_cast<std::size_t>(f.stmt)].line : p.pos.line;
    where_.col = f.stmt >= 0 ? p.stmts[static_cast<std::size_t>(f.stmt)].col : p.pos.col;
    where_.sourceIndex = p.source;
    positioned_ = true;
  }
  while (!frames_.empty()) {
    Frame& f = frames_.back();
    V* stackBase = f.locals + f.proc->nlocals;
    // An error in a called procedure without its own handling ends that procedure. The caller's
    // stmt still names the calling statement, so the caller goes on after the whole of it.
    if (f.resumeNext && !fatal && f.stmt >= 0) {
      err_.set(e);
      // Only half-finished operands are cleared; the locals must survive because the procedure
      // continues.
      arena_.clear(stackBase, stackBase + f.proc->maxStack);
      f.sp = stackBase;
      f.pc = f.proc->stmts[static_cast<std::size_t>(f.stmt)].resumePc;
      positioned_ = false;
      return;
    }
    // A dropped frame gives up its locals too. This releases objects and the locks of element
    // references, which would otherwise keep arrays from being resized.
    arena_.clear(f.locals, stackBase + f.proc->maxStack);
    frames_.pop_back();
  }
  where_.number = e.number();
  where_.description = e.description();
  where_.source = e.source();
  throw where_;
}

// Keeps the frame's state in local variables for speed. They are written back only when a
// procedure is called. An error needs no write-back, since unwind() goes by f->stmt, which Stmt
// stores at once.
void Machine::loop() {
  Frame* f = &frames_.back();
  const Proc* proc = f->proc;
  const Instr* code = proc->code.data();
  int pc = f->pc;
  V* locals = f->locals;
  V* sp = f->sp;
  // These pointers are fetched once, so globals, constants and live flags must not be resized
  // while the loop runs.
  V* globals = st_.globals.data();
  const V* constants = st_.constants.data();

  std::uint8_t* live = st_.live.data();
  // Finds the variable an instruction works on. Globals are used directly, while a local may hold
  // a reference to a caller's variable or to a global and is followed to its target. The flag
  // marks a global as existing, which decides whether later calls bind to it.
  auto var = [&](const Instr& in) -> V& {
    if (in.f & kGlobalVar) {
      if (in.f & kBringsIntoBeing) live[in.a] = 1;
      return globals[in.a];
    }
    return Access::deref(locals[in.a]);
  };
  // Assigning an empty value, rather than just lowering sp, releases what the cell held and leaves
  // it Empty. CallProc counts on that: it lays the locals of a new frame over these cells without
  // resetting them.
  auto popArgs = [&](V* from) {
    while (sp > from) *--sp = V();
  };

  for (;;) {
    const Instr& in = code[pc++];
    switch (in.op) {
      case Op::Stmt:
        // Recorded before the budget check, so an error raised by the check is placed at this
        // statement.
        f->stmt = in.a;
        if (++count_ >= nextCheck_) budget();
        break;
      case Op::PushConst: *sp++ = constants[in.a]; break;
      case Op::LoadVar: *sp++ = var(in); break;
      case Op::LoadRef:
        if (in.f & kBringsIntoBeing) live[in.a] = 1;
        *sp++ = (in.f & kGlobalVar) ? Access::makeReference(globals[in.a]) : Access::makeReference(locals[in.a]);
        break;
      case Op::StoreVar: {
        V& target = var(in);
        V& v = sp[-1];
        if (v.isObject()) {
          // The default member is read while the object is still on the stack, and a failure there
          // leaves the target unchanged.
          target = valueOf(v);
          *--sp = V();
        } else {
          target = std::move(*--sp);
        }
        break;
      }
      case Op::SetVar: {
        // Checked before var() runs, so a failed Set neither marks the variable as existing nor
        // changes it.
        if (!sp[-1].isObject()) raise(ScriptException::kObjectRequired);
        var(in) = std::move(*--sp);
        break;
      }
      case Op::ClearVar: var(in) = V(); break;
      case Op::Pop: *--sp = V(); break;
      case Op::IndexVar:
      // Both forms expect in.b subscripts on top of the stack. They differ for arrays: IndexVar
      // pushes a copy of the element, IndexRef a reference that locks the array until it is
      // popped. For an object both call the default member with the subscripts as arguments.
      case Op::IndexRef: {
        int n = in.b;
        V* args = sp - n;
        V& v = var(in);
        if (v.isArray()) {
          std::size_t idx = elementIndex(v.arrayValue(), args, n);
          V result = in.op == Op::IndexVar ? v.arrayValue().elements()[idx] : Access::makeElementReference(v, idx);
          popArgs(args);
          *sp++ = std::move(result);
        } else if (v.isObject()) {
          V objv = v;
          V result = callObject(objv, ScriptObject::kDefaultMember, InvokeKind::MethodOrGet, args, n);
          popArgs(args);
          *sp++ = std::move(result);
        } else {
          raise(ScriptException::kTypeMismatch, st_.names[static_cast<std::size_t>(in.c)]);
        }
        break;
      }
      case Op::StoreIndex:
      case Op::SetIndex: {
        int n = in.b;
        // The subscripts lie below the value to be stored, which is on top, hence the extra cell.
        V* args = sp - n - 1;
        V& v = var(in);
        if (v.isArray()) {
          std::size_t idx = elementIndex(v.arrayValue(), args, n);
          V value = std::move(sp[-1]);
          if (in.op == Op::SetIndex) {
            if (!value.isObject()) raise(ScriptException::kObjectRequired);
          } else {
            value = letValue(std::move(value));
          }
          // In a(0) = a the value shares the very array being written. mutableArray sees two
          // owners and clones, so the element receives the old array and no array comes to contain
          // itself.
          Access::elements(Access::mutableArray(v))[idx] = std::move(value);
          popArgs(args);
        } else if (v.isObject()) {
          V objv = v;
          if (in.op == Op::StoreIndex && sp[-1].isObject()) sp[-1] = valueOf(sp[-1]);
          // The new value travels as the last argument, after the subscripts.
          callObject(objv, ScriptObject::kDefaultMember, InvokeKind::PropertyPut, args, n + 1);
          popArgs(args);
        } else {
          raise(ScriptException::kTypeMismatch, st_.names[static_cast<std::size_t>(in.c)]);
        }
        break;
      }
      case Op::IndexValue: {
        int n = in.b;
        V* args = sp - n;
        // Here the indexed value is not a variable but a result lying on the stack just below its
        // subscripts. The popArgs below starts one cell lower to drop it as well, after the result
        // has been taken out of it.
        V& base = args[-1];
        V result;
        if (base.isArray()) {
          result = base.arrayValue().elements()[elementIndex(base.arrayValue(), args, n)];
        } else if (base.isObject()) {
          result = callObject(base, ScriptObject::kDefaultMember, InvokeKind::MethodOrGet, args, n);
        } else {
          raise(ScriptException::kTypeMismatch);
        }
        popArgs(args - 1);
        *sp++ = std::move(result);
        break;
      }
      case Op::MemberCall:
      case Op::MemberPut: {
        // For an assignment the new value counts as one more argument, so args[-1] is the object
        // in both cases.
        int n = in.op == Op::MemberPut ? in.b + 1 : in.b;
        V* args = sp - n;
        V& objv = args[-1];
        const std::string& name = st_.names[static_cast<std::size_t>(in.a)];
        if (!objv.isObject()) raise(ScriptException::kObjectRequired, name);
        if (!objv.objectValue()) raise(ScriptException::kObjectNotSet);
        auto id = objv.objectValue()->memberId(name);
        if (!id) raise(ScriptException::kNotSupported, name);
        // For a call in.f carries the kind of access. For an assignment it tells Set from a plain
        // one, so the kind is replaced below.
        InvokeKind kind = static_cast<InvokeKind>(in.f);
        if (in.op == Op::MemberPut) {
          kind = InvokeKind::PropertyPut;
          if (in.f != kAssignSet && sp[-1].isObject()) sp[-1] = valueOf(sp[-1]);
          if (in.f == kAssignSet && !sp[-1].isObject()) raise(ScriptException::kObjectRequired);
        }
        V result = callObject(objv, *id, kind, args, n);
        popArgs(args - 1);
        *sp++ = std::move(result);
        // An assignment is a statement and leaves no value, so the result just pushed is taken off
        // again.
        if (in.op == Op::MemberPut) *--sp = V();
        break;
      }
      case Op::CallProc: {
        const Proc& p = *st_.procs[static_cast<std::size_t>(in.a)];
        int n = in.b;
        if (n != p.nparams) raise(ScriptException::kWrongArgumentCount, p.name);
        if (frames_.size() >= kMaxFrames) raise(ScriptException::kOutOfStackSpace);
        // The arguments become the first locals of the new frame without being moved: the frame
        // starts where they already lie on the stack.
        V* base = sp - n;
        arena_.ensure(base + p.nlocals + p.maxStack);
        for (int i = 0; i < n; ++i) {
          // The caller may have pushed a reference even though the parameter is by value. It is
          // replaced by a copy, so writes in the procedure do not reach the caller's variable.
          if (p.byVal[static_cast<std::size_t>(i)] && Access::isReference(base[i])) {
            V copy = Access::deref(base[i]);
            base[i] = std::move(copy);
          }
        }
        // Globals that exist at the time of the call are bound to a local slot by reference. For
        // one that does not exist yet the slot stays an ordinary local, and what is written there
        // ends with the call.
        for (const auto& [local, global] : p.globalBinds)
          if (live[global]) base[local] = Access::makeReference(globals[global]);
        f->pc = pc;
        // The saved stack top lies below the arguments, so Return can push the result in their
        // place. Both values must be stored before push_back, which may move the frames and make f
        // invalid.
        f->sp = base;
        frames_.push_back(Frame{&p, 0, base, base + p.nlocals, -1, false});
        f = &frames_.back();
        proc = &p;
        code = p.code.data();
        pc = 0;
        locals = base;
        sp = base + p.nlocals;
        break;
      }
      case Op::Return: {
        if (in.f == kClearsErr) err_.clear();
        V result;
        // The result is moved out before the locals are cleared. A procedure without a result slot
        // returns Empty, so a value is pushed either way and the calling code can rely on it.
        if (proc->resultSlot >= 0) result = std::move(locals[proc->resultSlot]);
        while (sp > locals) *--sp = V();
        frames_.pop_back();
        // Only the global code has no caller, so its return ends the run.
        if (frames_.empty()) return;
        f = &frames_.back();
        proc = f->proc;
        code = proc->code.data();
        pc = f->pc;
        locals = f->locals;
        sp = f->sp;
        *sp++ = std::move(result);
        break;
      }
      case Op::CallBuiltin: {
        int n = in.b;
        V* args = sp - n;
        V result = st_.builtins[static_cast<std::size_t>(in.a)]->fn(args, n);
        popArgs(args);
        *sp++ = std::move(result);
        break;
      }
      case Op::Add:
      case Op::Sub:
      case Op::Mul: {
        V& a = sp[-2];
        V& b = sp[-1];
        if (isWhole(a) && isWhole(b)) {
          // Two 32-bit operands cannot overflow 64 bits under any of the three operations, so the
          // exact result is at hand when storeWhole picks the type.
          std::int64_t x = a.intValue(), y = b.intValue();
          std::int64_t r = in.op == Op::Add ? x + y : in.op == Op::Sub ? x - y : x * y;
          storeWhole(a, r, a.type() == T::Integer && b.type() == T::Integer);
        } else if (a.type() == T::Double && b.type() == T::Double) {
          double x = a.doubleValue(), y = b.doubleValue();
          double r = in.op == Op::Add ? x + y : in.op == Op::Sub ? x - y : x * y;
          if (!std::isfinite(r)) raise(ScriptException::kOverflow);
          Access::setDouble(a, T::Double, r);
        } else {
          static const BinOp ops[] = {BinOp::Add, BinOp::Sub, BinOp::Mul};
          // The table is indexed by the distance from Op::Add, so these operations must stay next
          // to each other and in this order in the enumeration. The tables further down depend on
          // the same rule.
          a = arith(ops[static_cast<int>(in.op) - static_cast<int>(Op::Add)], a, b);
        }
        *--sp = V();
        break;
      }
      case Op::Div:
      case Op::IDiv:
      case Op::Mod:
      case Op::Pow: {
        static const BinOp ops[] = {BinOp::Div, BinOp::IDiv, BinOp::Mod, BinOp::Pow};
        V& a = sp[-2];
        V& b = sp[-1];
        // A zero divisor, and the lowest Long divided by -1, are undefined in C++. Both are left
        // to arith.
        if ((in.op == Op::IDiv || in.op == Op::Mod) && isWhole(a) && isWhole(b) && b.intValue() != 0 &&
            !(a.intValue() == INT32_MIN && b.intValue() == -1)) {
          std::int32_t r = in.op == Op::IDiv ? a.intValue() / b.intValue() : a.intValue() % b.intValue();
          bool small = a.type() == T::Integer && b.type() == T::Integer && r >= -32768 && r <= 32767;
          Access::setWhole(a, small ? T::Integer : T::Long, r);
        } else {
          a = arith(ops[static_cast<int>(in.op) - static_cast<int>(Op::Div)], a, b);
        }
        *--sp = V();
        break;
      }
      case Op::Concat: {
        V& a = sp[-2];
        V& b = sp[-1];
        if (a.isString() && b.isString()) {
          // The length is checked before appending, so a text that would be too long is refused
          // without allocating it. Appending to the left operand reuses its buffer.
          checkStringLength(a.stringValue().size() + b.stringValue().size());
          Access::stringRef(a) += b.stringValue();
        } else {
          a = concat(a, b);
        }
        *--sp = V();
        break;
      }
      case Op::Eq:
      case Op::Ne:
      case Op::Lt:
      case Op::Gt:
      case Op::Le:
      case Op::Ge: {
        static const BinOp ops[] = {BinOp::Eq, BinOp::Ne, BinOp::Lt, BinOp::Gt, BinOp::Le, BinOp::Ge};
        V& a = sp[-2];
        V& b = sp[-1];
        // 2 means that the quick cases below do not apply and compare() has to decide. Two strings
        // are compared by their bytes, so case matters and "B" sorts before "a".
        int c = 2;
        if (isWhole(a) && isWhole(b)) {
          c = a.intValue() < b.intValue() ? -1 : (a.intValue() > b.intValue() ? 1 : 0);
        } else if (a.isString() && b.isString()) {
          int k = a.stringValue().compare(b.stringValue());
          c = k < 0 ? -1 : (k > 0 ? 1 : 0);
        }
        if (c != 2) {
          bool r = false;
          switch (in.op) {
            case Op::Eq: r = c == 0; break;
            case Op::Ne: r = c != 0; break;
            case Op::Lt: r = c < 0; break;
            case Op::Gt: r = c > 0; break;
            case Op::Le: r = c <= 0; break;
            default: r = c >= 0; break;
          }
          Access::setBool(a, r);
        } else {
          a = compare(ops[static_cast<int>(in.op) - static_cast<int>(Op::Eq)], a, b, in.f & kLeftLiteral,
                      in.f & kRightLiteral);
        }
        *--sp = V();
        break;
      }
      case Op::And:
      case Op::Or:
      case Op::Xor: {
        static const BinOp ops[] = {BinOp::And, BinOp::Or, BinOp::Xor};
        V& a = sp[-2];
        a = logic(ops[static_cast<int>(in.op) - static_cast<int>(Op::And)], a, sp[-1]);
        *--sp = V();
        break;
      }
      case Op::Is: {
        bool same = isSame(sp[-2], sp[-1]);
        *--sp = V();
        sp[-1] = V::fromBool(same);
        break;
      }
      case Op::Neg: sp[-1] = negate(sp[-1]); break;
      case Op::Not: sp[-1] = logicalNot(sp[-1]); break;
      case Op::Jump: pc = in.a; break;
      case Op::JumpIfFalse:
      case Op::JumpIfTrue: {
        V& c = sp[-1];
        bool truth = c.type() == T::Boolean ? c.boolValue() : condition(c);
        *--sp = V();
        // One test serves both instructions: the jump is taken when the truth value is the one the
        // instruction waits for.
        if (truth == (in.op == Op::JumpIfTrue)) pc = in.a;
        break;
      }
      case Op::ForInit: {
        // Step, end and start are all converted before anything is stored, so a bad bound leaves
        // the loop variable as it was. The end and the step are kept in two local slots and are
        // not evaluated again.
        V step = toNumeric(sp[-1]);
        V end = toNumeric(sp[-2]);
        V start = toNumeric(sp[-3]);
        popArgs(sp - 3);
        V& v = var(in);
        v = std::move(start);
        locals[in.b] = std::move(end);
        locals[in.b + 1] = std::move(step);
        // A loop whose start is already past the end is skipped without running its body.
        if (!forInRange(v, locals[in.b], locals[in.b + 1])) pc = in.c;
        break;
      }
      case Op::ForNext: {
        V& end = locals[in.b];
        V& step = locals[in.b + 1];
        // toNumeric does not return Empty, so an Empty step shows that ForInit did not complete,
        // for instance when its error was resumed past.
        if (step.isEmpty()) raise(ScriptException::kForNotInitialized);
        V& v = var(in);
        if (isWhole(v) && isWhole(step) && isWhole(end)) {
          // Adding in 64 bits lets a loop up to the largest value end properly: For i = 1 To 32767
          // leaves i as the Long 32768, which is out of range and stops the loop.
          std::int64_t r = static_cast<std::int64_t>(v.intValue()) + step.intValue();
          storeWhole(v, r, v.type() == T::Integer && step.type() == T::Integer);
        } else {
          v = arith(BinOp::Add, v, step);
        }
        if (forInRange(v, end, step)) pc = in.c;
        break;
      }
      case Op::ForEachInit: {
        V coll = std::move(sp[-1]);
        *--sp = V();
        if (!coll.isArray()) raise(ScriptException::kNotACollection);
        if (coll.arrayValue().elements().empty()) {
          pc = in.c;
          break;
        }
        // The first element is copied before the array is moved into its slot, because the move
        // leaves coll empty.
        var(in) = coll.arrayValue().elements()[0];
        // The loop holds its own share of the array. If the body writes to the array variable,
        // mutableArray clones it, and the loop goes on over the elements as they were at the
        // start.
        locals[in.b] = std::move(coll);
        locals[in.b + 1] = V::fromLong(0);
        break;
      }
      case Op::ForEachNext: {
        V& coll = locals[in.b];
        if (!coll.isArray()) raise(ScriptException::kForNotInitialized);
        std::size_t next = static_cast<std::size_t>(locals[in.b + 1].intValue()) + 1;
        if (next < coll.arrayValue().elements().size()) {
          Access::setWhole(locals[in.b + 1], T::Long, static_cast<std::int32_t>(next));
          var(in) = coll.arrayValue().elements()[next];
          pc = in.c;
        }
        break;
      }
      case Op::ReDim:
      case Op::DimArray: {
        int n = in.b;
        V* bounds = sp - n;
        std::vector<std::int32_t> upper(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) upper[static_cast<std::size_t>(i)] = bounds[i].toLong();
        V& v = var(in);
        if (in.op == Op::DimArray) {
          // Bounds in the declaration make the size fixed. Without bounds the array has no
          // dimensions yet and can be given some by ReDim.
          v = Access::newArray(std::move(upper), n > 0);
        } else {
          if (v.isArray()) {
            const ScriptArray& old = v.arrayValue();
            // A locked array has an element out as a by-reference argument, and replacing the
            // array under it is refused like resizing a fixed one.
            if (Access::fixed(old) || Access::locked(old)) raise(ScriptException::kArrayLocked);
          }
          // The bounds are passed as a copy because the code below still needs them. An error in
          // the checks that follow leaves the old array in the variable.
          V fresh = Access::newArray(upper, false);
          if (in.c && v.isArray() && v.arrayValue().dimensions() > 0) {
            const ScriptArray& old = v.arrayValue();
            if (old.dimensions() != upper.size()) raise(ScriptException::kSubscriptOutOfRange);
            std::size_t stride = 1;
            for (std::size_t d = 0; d + 1 < upper.size(); ++d) {
              // When contents are kept, only the last bound may change. The earlier ones form the
              // stride, and with them unchanged every element keeps its flat position.
              if (old.upperBound(d) != upper[d]) raise(ScriptException::kSubscriptOutOfRange);
              stride *= static_cast<std::size_t>(upper[d]) + 1;
            }
            // Going from bounds (2, 3) to (2, 5) the stride is 3 and 3 * 4 = 12 elements are
            // copied. Going to (2, 1) keeps 3 * 2 = 6. New cells stay Empty.
            std::size_t keep = stride * static_cast<std::size_t>(std::min(old.upperBound(upper.size() - 1), upper.back()) + 1);
            std::vector<V>& dst = Access::elements(Access::mutableArray(fresh));
            for (std::size_t i = 0; i < keep; ++i) dst[i] = old.elements()[i];
          }
          v = std::move(fresh);
        }
        popArgs(bounds);
        break;
      }
      case Op::OnErrorResume:
        // The setting belongs to this frame alone. Procedures called from here start without it,
        // and it ends with the procedure.
        f->resumeNext = true;
        err_.clear();
        break;
      case Op::OnErrorGoto0:
        f->resumeNext = false;
        err_.clear();
        break;
      case Op::Raise:
        // A non-negative in.b names a constant with a text of its own; otherwise the standard text
        // for the number is used. Both ways throw, so the case needs no break.
        if (in.b >= 0) throw ScriptException(in.a, constants[in.b].stringValue());
        raise(in.a);
      case Op::ConcatAssign: {
        V& target = var(in);
        // Works on the variable itself, so building a long text piece by piece need not push a
        // copy of it each time.
        appendConcat(target, sp[-1]);
        *--sp = V();
        break;
      }
    }
  }
}

}  // namespace plat::vbs
