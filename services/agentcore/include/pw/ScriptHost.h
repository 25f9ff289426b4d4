// The script host: the runscript road of every agent but the echo agent.
//
//   <id>.runscript <file name> [p1|p2|...]
//
// runs the VBScript file <program folder>/Scripts/<file name> on the worker that took the request,
// in an engine made for this one run. The script sees one object, KvAgent:
//
//   KvAgent.ParameterCount              the number of parameters
//   KvAgent.Parameters(i)               parameter i, counted from 0; "" outside the range
//   KvAgent.SetScriptResult code, text  the reply: the code with at least three digits, a blank, text
//   KvAgent.SubmitCommand cmd, code, data
//                                       runs an agent command (no transaction ID) on the request's
//                                       connection; code and data receive the reply's code and text
//
// Replies of the road: the script's result, or "055 The script never assigned a response", "056
// Couldn't open a script file named '<name>'", "057 [Script Error][<source>][<description>][Line
// l, Column c]", "058 Error initializing scripting engine". Only files directly inside the Scripts
// folder can be run: a name holding a slash, a backslash, a colon, ".." or NUL is treated like a
// missing file. Names are compared ignoring case (an exact match wins).
//
// One script runs at a time in a process; other requests keep running on the other workers. A run
// ends with a run-time error when it goes past the budgets of the settings section "Script Limits":
// MaxRunSeconds (default 600; 0 for none) and MaxStatements (default 0: none); and when its client
// closes the connection or the agent stops (once the stop has given running requests their time),
// with the reason as the error's description. A run that was still waiting for its turn then ends
// without running, answered "108 Agent is shutting down".
//
// An agent program switches the host on with one call before it starts, in its main:
//
//   int main(int argc, char** argv) {
//     pw::EnableScriptHost();
//     return pw::RunServiceProgram(...);
//   }
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plat/vbscript.h"
#include "pw/AgentThrd.h"

namespace pw {

// Installs the script host as the framework's script runner (SetScriptRunner).
void EnableScriptHost();

// The runner: runs the worker's runscript request and sets its reply (see the file comment).
void RunScriptRequest(TWorkerThread& Worker);

// ---- the pieces of a run ----------------------------------------------------------------------------

inline constexpr char kScriptLimitsSection[] = "Script Limits";
inline constexpr int kDefaultMaxRunSeconds = 600;

// The budgets of a run as the settings give them; negative values read as the defaults.
plat::ScriptLimits ScriptLimitsOf(const TPelliwenIniFile& IniFile);

// The folder the scripts are taken from: "Scripts" beside the program file.
std::filesystem::path ScriptsFolder();

// True for a name that can only name a file directly inside the Scripts folder.
bool IsScriptFileName(std::string_view FileName);

// The text of the script file of that name inside Folder, read as bytes; nothing when the name is
// refused (IsScriptFileName), no file matches it or the file cannot be read.
std::optional<std::string> ReadScriptFile(const std::filesystem::path& Folder, std::string_view FileName);

// The runscript parameters after the file name: split at every "|", each piece trimmed and
// stripped of one pair of enclosing quotes; a trailing "|" adds nothing.
std::vector<std::string> SplitScriptParameters(std::string Rest);

// The text of a script error: "[Script Error][source][description][Line l, Column c]", the line
// and column counted from 1; the source and description parts are left out when empty.
std::string ScriptErrorText(const plat::ScriptErrorInfo& Error);

// ---- the script object ----------------------------------------------------------------------------

// KvAgent: the worker that runs the script as the script sees it. Lives for one run, on the
// worker's thread.
class TExposeWorkerThread : public plat::ScriptObject {
 public:
  enum : std::int32_t { DispParameters = 1, DispParameterCount = 2, DispSetScriptResult = 3, DispSubmitCommand = 4 };

  explicit TExposeWorkerThread(TWorkerThread& Worker) : FWorker(Worker) {}

  std::optional<std::int32_t> memberId(std::string_view Name) const override;
  plat::ScriptVariant invoke(std::int32_t Id, plat::InvokeKind Kind, std::span<plat::ScriptArg> Args) override;
  std::string typeName() const override { return "IExposeWorkerThread"; }

 private:
  TWorkerThread& FWorker;
};

// ---- the site and the host ------------------------------------------------------------------------

// What the engine asks of its host: the named items (found by name ignoring case) and the errors
// of a run.
class TScriptSite : public plat::ScriptSite {
 public:
  // Refuses (Exception) a name that is already there, in any case.
  void AddNamedItem(const std::string& Name, std::shared_ptr<plat::ScriptObject> Item);
  // The items' names as given, in the order of their upper-cased forms.
  std::vector<std::string> NamedItems() const;

  // Called with ScriptErrorText of every error the engine reports.
  std::function<void(const std::string& Text)> OnScriptError;

  std::shared_ptr<plat::ScriptObject> getItemObject(std::string_view Name) override;
  void onScriptError(const plat::ScriptErrorInfo& Error) override;

 private:
  struct TItem {
    std::string Name;
    std::shared_ptr<plat::ScriptObject> Object;
  };
  std::map<std::string, TItem> FItems;  // by upper-cased name
};

// Creates the engine named by EngineId for Site. Raises Exception "A script site is required to
// create a scripting engine" without a site, and the engine's own failure for an unknown engine.
std::unique_ptr<plat::ScriptEngine> CreateScriptEngine(std::string_view EngineId, TScriptSite* Site,
                                                       plat::ScriptLimits Limits = {});

// The site a run uses: Execute makes the engine, gives it the named items, runs the script's global
// code and closes the engine, all in the process's one turn for scripts. Script errors arrive
// through OnScriptError; a failure of the engine itself raises. False, and nothing run, when the
// limits' stop reason came while the run waited for its turn.
class TScriptHost : public TScriptSite {
 public:
  bool Execute(std::string_view EngineId, std::string_view ScriptText, plat::ScriptLimits Limits = {});
};

}  // namespace pw
