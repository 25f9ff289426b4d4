// The engine as the host sees it.
#include <algorithm>

#include "plat/vbscript.h"
#include "runtime.h"

namespace plat {

using namespace vbs;

namespace {

// 131072 cells, allocated when the first text compiles and kept for the texts run after it.
constexpr std::size_t kArenaCells = std::size_t(1) << 17;

bool isIdentifier(std::string_view name) {
  if (name.empty() || name.size() > 255) return false;
  if (!isAsciiLetter(name[0])) return false;
  for (char c : name)
    if (!isAsciiLetterOrDigit(c) && c != '_') return false;
  // Keywords cannot name an item.
  std::vector<Token> toks = tokenize(name);
  // A good name gives two tokens, Ident and End. "Loop" comes out as a Keyword and "Rem" leaves
  // End alone, so both are refused.
  return toks.size() == 2 && toks[0].kind == Tok::Ident;
}

// line counts from 0. "\r\n" is one break, as in the lexer, so the two agree on line numbers; a
// text with too few lines gives an empty string.
std::string lineOf(const std::string& text, int line) {
  std::size_t pos = 0;
  for (int l = 0; l < line; ++l) {
    std::size_t nl = text.find_first_of("\r\n", pos);
    if (nl == std::string::npos) return {};
    pos = nl + ((text[nl] == '\r' && nl + 1 < text.size() && text[nl + 1] == '\n') ? 2 : 1);
  }
  std::size_t end = text.find_first_of("\r\n", pos);
  return text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
}

}  // namespace

// What the engine keeps between texts. The site is held by reference and must outlive the engine.
struct ScriptEngine::Impl {
  Impl(ScriptSite& s, ScriptLimits l) : site(s), limits(l) {}

  ScriptSite& site;
  ScriptLimits limits;
  std::unique_ptr<ProgramState> state = std::make_unique<ProgramState>();
  std::shared_ptr<ErrObject> err = std::make_shared<ErrObject>();
  std::unique_ptr<CellArena> arena;
  bool closed = false;
  bool running = false;
  std::uint64_t statements = 0;

  // globals and live grow together, so one index serves both. The name must be new and in upper
  // case, which addNamedItem sees to before calling.
  void addGlobalObject(const std::string& upper, ScriptVariant value) {
    int index = static_cast<int>(state->globals.size());
    state->globals.push_back(std::move(value));
    state->live.push_back(1);
    state->globalNames.emplace(upper, GlobalSymbol{GlobalSymbol::Item, index, {}});
  }

  void report(std::int32_t number, std::string source, std::string description, int line, int col, int sourceIndex) {
    ScriptErrorInfo info;
    info.number = number;
    info.source = std::move(source);
    info.description = std::move(description);
    info.line = line + state->sourceStartLines[static_cast<std::size_t>(sourceIndex)];
    info.column = col;
    info.lineText = lineOf(state->sources[static_cast<std::size_t>(sourceIndex)], line);
    site.onScriptError(info);
  }
};

ScriptEngine::ScriptEngine(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ScriptEngine::~ScriptEngine() {
  // close() throws while a script is marked as running, and an exception leaving a destructor
  // would end the process.
  impl_->running = false;
  close();
}

std::unique_ptr<ScriptEngine> ScriptEngine::create(std::string_view engineId, ScriptSite& site, ScriptLimits limits) {
  if (!equalsIgnoreCase(engineId, kVBScriptClassId) && !equalsIgnoreCase(engineId, kVBScriptName))
    throw ScriptEngineError("Class not registered");
  auto impl = std::make_unique<Impl>(site, limits);
  // The script's Err and the object handed to the machine are the same one. The entry also makes
  // addNamedItem refuse "err" as already defined.
  impl->addGlobalObject("ERR", ScriptVariant::fromObject(impl->err));
  return std::unique_ptr<ScriptEngine>(new ScriptEngine(std::move(impl)));
}

void ScriptEngine::addNamedItem(std::string_view name) {
  Impl& m = *impl_;
  if (m.closed) throw ScriptEngineError("The scripting engine is closed");
  if (m.running) throw ScriptEngineError("The scripting engine is running a script");
  bool valid = false;
  try {
    valid = isIdentifier(name);
  } catch (const CompileError&) {
    // A name the lexer cannot read is no identifier either.
  }
  if (!valid) throw ScriptEngineError("'" + std::string(name) + "' cannot name a script item");
  std::string upper = upperAscii(name);
  if (m.state->globalNames.count(upper)) throw ScriptEngineError("The name '" + std::string(name) + "' is already defined");
  // The site is asked last, once the name is known to be valid and free.
  std::shared_ptr<ScriptObject> object = m.site.getItemObject(name);
  if (!object) throw ScriptEngineError("The script site has no item named '" + std::string(name) + "'");
  m.addGlobalObject(upper, ScriptVariant::fromObject(std::move(object)));
}

bool ScriptEngine::parseScriptText(std::string_view text, int startLine) {
  Impl& m = *impl_;
  if (m.closed) throw ScriptEngineError("The scripting engine is closed");
  if (m.running) throw ScriptEngineError("The scripting engine is running a script");
  // Cleared before compiling, so statementCount gives 0 for a text that did not get as far as
  // running.
  m.statements = 0;
  ProgramState& st = *m.state;
  int source = static_cast<int>(st.sources.size());
  // Stored before compiling because report() reads the failing line from here. A text that fails
  // stays in the list, which keeps the indexes of later ones in step with sourceStartLines.
  st.sources.emplace_back(text);
  st.sourceStartLines.push_back(startLine);

  std::unique_ptr<Proc> global;
  try {
    Program program = parse(tokenize(text));
    global = compile(st, program, source);
  } catch (const CompileError& e) {
    m.report(e.number, "VBScript compilation error", std::string(scriptErrorDescription(e.number)), e.line, e.col, source);
    return false;
  } catch (const std::bad_alloc&) {
    m.report(ScriptException::kOutOfMemory, "VBScript compilation error",
             std::string(scriptErrorDescription(ScriptException::kOutOfMemory)), 0, 0, source);
    return false;
  }

  if (!m.arena) m.arena = std::make_unique<CellArena>(kArenaCells);
  Machine machine(st, *m.arena, *m.err, m.limits);
  bool ok = true;
  // Set before the site is told, so calls from the site or the script back into addNamedItem,
  // parseScriptText or close are refused. It is still set while a runtime error is reported.
  m.running = true;
  m.site.onEnterScript();
  try {
    machine.run(*global);
  } catch (const RunError& e) {
    ok = false;
    // The source index comes from the error, so the line is looked up in the text the error names,
    // not necessarily the one just passed in.
    m.report(e.number, e.source.empty() ? std::string("VBScript runtime error") : e.source, e.description, e.line, e.col,
             e.sourceIndex);
  }
  m.statements = machine.statements();
  m.running = false;
  m.site.onLeaveScript();
  return ok;
}

void ScriptEngine::close() {
  Impl& m = *impl_;
  // A second close does nothing. The statement count lives outside the released state and can
  // still be read afterwards.
  if (m.closed) return;
  if (m.running) throw ScriptEngineError("The scripting engine is running a script");
  m.closed = true;
  m.state.reset();
  m.arena.reset();
  m.err.reset();
}

std::uint64_t ScriptEngine::statementCount() const { return impl_->statements; }

}  // namespace plat
