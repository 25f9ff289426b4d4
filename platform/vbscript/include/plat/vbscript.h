// A VBScript engine of our own, driven by a host the way a scripting host drives a script engine:
// create it for a site, add the host's named objects, parse and run a script's global code, and
// hear about compilation and run-time errors through the site.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "plat/script_variant.h"

namespace plat {

// Where a script stops when it runs away. A run that goes past either budget ends with a run-time
// error that On Error Resume Next does not catch.
struct ScriptLimits {
  std::uint64_t maxStatements = 0;                              // 0: no statement budget
  std::chrono::milliseconds maxRunTime = std::chrono::minutes(10);  // 0: no time budget
  // Asked between statements, as often as the budgets are looked at (every thousand statements or
  // so): a text ends the run the same way, with that text as the error's description; null lets
  // it go on. Called on the thread that runs the script.
  std::function<const char*()> stopReason;
};

// A compilation or run-time error as the engine reports it to its site.
struct ScriptErrorInfo {
  std::int32_t number = 0;   // VBScript's number (11, 1002, ...) or the host object's own
  std::string source;        // "VBScript runtime error", "VBScript compilation error" or the host's
  std::string description;
  int line = 0;              // counted from 0 (plus the start line given to parseScriptText)
  int column = 0;            // byte offset in the line, counted from 0; of the failing statement
                             // for a run-time error
  std::string lineText;      // the source line, without its line break
};

// What the host provides to the engine.
class ScriptSite {
 public:
  virtual ~ScriptSite() = default;
  // The object behind a named item the host added; null when it has none of that name.
  virtual std::shared_ptr<ScriptObject> getItemObject(std::string_view name) = 0;
  // A compilation error (nothing ran) or a run-time error that ended the script.
  virtual void onScriptError(const ScriptErrorInfo& error) = 0;
  virtual void onEnterScript() {}
  virtual void onLeaveScript() {}
};

// A failure of the engine itself (unknown engine, closed engine, refused named item); script errors
// never raise it.
class ScriptEngineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ScriptEngine {
 public:
  // The class id and the name under which the VBScript engine is created.
  static constexpr std::string_view kVBScriptClassId = "{B54F3741-5B07-11CF-A4B0-00AA004A55E8}";
  static constexpr std::string_view kVBScriptName = "VBScript";

  // Creates an engine for the site, which must outlive it. engineId is kVBScriptClassId or
  // kVBScriptName (any case); anything else throws ScriptEngineError ("Class not registered").
  static std::unique_ptr<ScriptEngine> create(std::string_view engineId, ScriptSite& site,
                                              ScriptLimits limits = {});
  ~ScriptEngine();
  ScriptEngine(const ScriptEngine&) = delete;
  ScriptEngine& operator=(const ScriptEngine&) = delete;

  // Makes the site's object of that name visible to scripts under the name (any case). Throws
  // ScriptEngineError for a name that is not an identifier, is already taken, or that the site
  // does not know.
  void addNamedItem(std::string_view name);

  // Compiles the text and runs its global code. Procedures and global variables stay defined for
  // later texts of the same engine. Returns false when an error was reported to the site.
  bool parseScriptText(std::string_view text, int startLine = 0);

  // Releases the named items and everything the scripts hold; the engine takes no more scripts.
  // Refused (ScriptEngineError) while a script runs.
  void close();

  // Statements executed by the last parseScriptText.
  std::uint64_t statementCount() const;

 private:
  struct Impl;
  explicit ScriptEngine(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace plat
