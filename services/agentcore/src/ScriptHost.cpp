/*
 * Runs a script file for a worker thread's request and lets the script talk back to that worker.
 * RunScriptRequest, registered as the runner by EnableScriptHost, splits the request into file
 * name and parameters, loads the text, and hands it to a TScriptHost with the worker exposed as
 * "KvAgent". Calls from the script arrive by name in memberId and then by number in invoke, which
 * reads the worker's parameters, sets its reply or submits a further command. Runs share one
 * process-wide turn, so Execute may wait before it creates an engine.
 */
#include "pw/ScriptHost.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "plat/program.h"
#include "plat/text.h"
#include "pw/LineProtocol.h"
#include "pw/Strings.h"

namespace pw {

namespace fs = std::filesystem;
using plat::InvokeKind;
using plat::ScriptException;
using plat::ScriptVariant;

namespace {

// One script at a time per process: a run holds the turn from the engine's creation to its close.
// A run waiting for it asks now and then whether it should still wait.
class TScriptTurn {
 public:
  static constexpr std::chrono::milliseconds kCheck{50};

  // Takes the turn; false, without it, once Stopped says so first.
  template <class F>
  bool Take(F Stopped) {
    // Stopped runs with FLock held, so it must not take or give the turn itself. It is asked
    // before FTaken is looked at: a run that should end does not start even when the turn is free.
    std::unique_lock lock(FLock);
    for (;;) {
      if (Stopped()) return false;
      if (!FTaken) return FTaken = true;
      // Releases the lock while waiting. A notification, a timeout and a spurious wakeup are
      // treated alike: the loop asks both questions again.
      FFree.wait_for(lock, kCheck);
    }
  }
  void Give() {
    {
      std::lock_guard lock(FLock);
      FTaken = false;
    }
    FFree.notify_all();
  }

 private:
  std::mutex FLock;
  std::condition_variable FFree;
  bool FTaken = false;
};

TScriptTurn& ScriptTurn() {
  static TScriptTurn turn;
  return turn;
}

std::string UpperCaseName(std::string_view Name) { return plat::upperAscii(Name); }

// The entry of Folder called Name: the exact name when it is there, else the first name in byte
// order that equals it ignoring case.
std::optional<fs::path> FindEntry(const fs::path& Folder, const std::string& Name) {
  std::error_code ec;
  fs::path exact = Folder / Name;
  // symlink_status does not follow links, so a link counts as an entry even when its target is
  // missing.
  if (fs::exists(fs::symlink_status(exact, ec))) return exact;
  std::optional<std::string> found;
  // A folder that cannot be read sets ec and ends the loop, which counts as not found. Directory
  // order is unspecified, hence the smallest name: with "Run.vbs" and "run.vbs" present, "RUN.VBS"
  // gives "Run.vbs", since 'R' sorts before 'r'.
  for (fs::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (plat::equalsIgnoreCase(name, Name) && (!found || name < *found)) found = std::move(name);
  }
  if (!found) return std::nullopt;
  return Folder / *found;
}

void NeedArguments(std::span<plat::ScriptArg> Args, std::size_t Count) {
  if (Args.size() != Count) throw ScriptException(ScriptException::kWrongArgumentCount);
}

}  // namespace

// ---- the road -------------------------------------------------------------------------------------

void EnableScriptHost() { SetScriptRunner(RunScriptRequest); }

void RunScriptRequest(TWorkerThread& Worker) {
  // A reference to the worker's own list, cleared first so that a request whose file cannot be
  // read leaves no parameters of an earlier one behind.
  std::vector<std::string>& parameters = Worker.ScriptParameters();
  parameters.clear();
  std::string rest = Worker.Arguments();
  std::string fileName;
  SplitFirst(rest, " ", fileName);
  std::optional<std::string> text = ReadScriptFile(ScriptsFolder(), fileName);
  if (!text) {
    Worker.SetScriptReply(ScriptFileReply(fileName));
    return;
  }
  // Must be filled before Execute, because the script reads the list through the worker while it
  // runs.
  parameters = SplitScriptParameters(std::move(rest));

  TScriptHost host;
  host.OnScriptError = [&Worker](const std::string& Text) { Worker.ScriptError(Text); };
  // A run, or its wait for its turn, ends when its client leaves or the agent stops.
  plat::ScriptLimits limits = ScriptLimitsOf(Worker.SocketThread().IniFile());
  // The same callback serves twice: Execute polls it while waiting for the turn, and the engine
  // receives it with the limits.
  limits.stopReason = [&Worker] { return Worker.EndReason(); };
  try {
    host.AddNamedItem("KvAgent", std::make_shared<TExposeWorkerThread>(Worker));
    if (!host.Execute(plat::ScriptEngine::kVBScriptClassId, *text, limits)) Worker.SetScriptReply(kReplyShuttingDown);
  } catch (...) {
    Worker.SetScriptReply(kReplyScriptEngineError);
  }
}

// A negative MaxRunSeconds falls back to the default, while 0 is passed on as it is. For
// MaxStatements everything below 1 becomes 0, so -5 and 0 give the same limit.
plat::ScriptLimits ScriptLimitsOf(const TPelliwenIniFile& IniFile) {
  plat::ScriptLimits limits;
  int seconds = IniFile.ReadInteger(kScriptLimitsSection, "MaxRunSeconds", kDefaultMaxRunSeconds);
  if (seconds < 0) seconds = kDefaultMaxRunSeconds;
  limits.maxRunTime = std::chrono::seconds(seconds);
  int statements = IniFile.ReadInteger(kScriptLimitsSection, "MaxStatements", 0);
  limits.maxStatements = statements > 0 ? static_cast<std::uint64_t>(statements) : 0;
  return limits;
}

fs::path ScriptsFolder() {
  fs::path programFolder = fs::path(plat::programFile()).parent_path();
  return FindEntry(programFolder, "Scripts").value_or(programFolder / "Scripts");
}

bool IsScriptFileName(std::string_view FileName) {
  // The explicit length 4 makes the NUL part of the set; without it the view would end before that
  // character.
  return !FileName.empty() && FileName.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos &&
         FileName.find("..") == std::string_view::npos;
}

std::optional<std::string> ReadScriptFile(const fs::path& Folder, std::string_view FileName) {
  if (!IsScriptFileName(FileName)) return std::nullopt;
  std::optional<fs::path> file = FindEntry(Folder, std::string(FileName));
  std::error_code ec;
  // Only a plain file: opening a pipe or a device would wait for a writer that never comes.
  if (!file || !fs::is_regular_file(*file, ec)) return std::nullopt;
  try {
    return ReadFileToString(file->string());
  } catch (const Exception&) {
    return std::nullopt;
  }
}

// Each '|' ends one parameter, so empty ones in the middle are kept but a trailing one is not:
// "a||b" gives "a", "" and "b", while "a|" gives only "a".
std::vector<std::string> SplitScriptParameters(std::string Rest) {
  std::vector<std::string> out;
  while (Rest.find('|') != std::string::npos) {
    std::string piece;
    SplitFirst(Rest, "|", piece);
    out.push_back(StripQuotes(piece));
  }
  if (!Rest.empty()) out.push_back(StripQuotes(Rest));
  return out;
}

std::string ScriptErrorText(const plat::ScriptErrorInfo& Error) {
  std::string text = "[Script Error]";
  if (!Error.source.empty() || !Error.description.empty()) text += "[" + Error.source + "][" + Error.description + "]";
  text += "[Line " + std::to_string(Error.line + 1) + ", Column " + std::to_string(Error.column + 1) + "]";
  return text;
}

// ---- the script object ----------------------------------------------------------------------------

std::optional<std::int32_t> TExposeWorkerThread::memberId(std::string_view Name) const {
  static const std::pair<std::string_view, std::int32_t> members[] = {{"PARAMETERS", DispParameters},
                                                                      {"PARAMETERCOUNT", DispParameterCount},
                                                                      {"SETSCRIPTRESULT", DispSetScriptResult},
                                                                      {"SUBMITCOMMAND", DispSubmitCommand}};
  std::string upper = UpperCaseName(Name);
  for (const auto& [name, id] : members)
    if (upper == name) return id;
  return std::nullopt;
}

ScriptVariant TExposeWorkerThread::invoke(std::int32_t Id, InvokeKind Kind, std::span<plat::ScriptArg> Args) {
  bool property = Id == DispParameters || Id == DispParameterCount;
  bool method = Id == DispSetScriptResult || Id == DispSubmitCommand;
  // An unknown Id is neither property nor method and is refused here, so the default branch below
  // is reached by DispSubmitCommand alone.
  if ((!property || !plat::allows(Kind, InvokeKind::PropertyGet)) && (!method || !plat::allows(Kind, InvokeKind::Method)))
    throw ScriptException(ScriptException::kNotSupported);
  switch (Id) {
    case DispParameters: {
      NeedArguments(Args, 1);
      std::int32_t index = Args[0].value->toLong();
      const std::vector<std::string>& parameters = FWorker.ScriptParameters();
      // An index outside the list, negative ones included, yields an empty string and not a script
      // error.
      if (index < 0 || static_cast<std::size_t>(index) >= parameters.size()) return ScriptVariant::fromString("");
      return ScriptVariant::fromString(parameters[static_cast<std::size_t>(index)]);
    }
    case DispParameterCount:
      NeedArguments(Args, 0);
      return ScriptVariant::fromLong(static_cast<std::int32_t>(FWorker.ScriptParameters().size()));
    case DispSetScriptResult: {
      NeedArguments(Args, 2);
      std::int32_t code = Args[0].value->toLong();
      std::string data = Args[1].value->toString();
      char digits[16];
      // Pads to at least three digits: 7 becomes "007". The longest 32-bit value takes 11
      // characters with its sign, so the buffer suffices.
      std::snprintf(digits, sizeof digits, "%3.3d", code);
      FWorker.SetScriptReply(std::string(digits) + " " + data);
      return {};
    }
    default: {
      NeedArguments(Args, 3);
      // The second and third arguments are outputs, overwritten with the reply's code and data.
      // Both stay untouched when the reply has no code, because the exception is thrown before
      // either is assigned.
      std::string reply = FWorker.ExecuteCommandFromScript(Args[0].value->toString());
      int code = 0;
      try {
        code = GetResultCode(reply);
      } catch (const EConvertError&) {
        throw ScriptException(ScriptException::kTypeMismatch, "The agent's reply has no result code: '" + reply + "'");
      }
      *Args[1].value = ScriptVariant::fromLong(code);
      *Args[2].value = ScriptVariant::fromString(GetResultData(reply));
      return {};
    }
  }
}

// ---- the site and the host ------------------------------------------------------------------------

void TScriptSite::AddNamedItem(const std::string& Name, std::shared_ptr<plat::ScriptObject> Item) {
  // The upper-case key makes lookups ignore case, while the item keeps its given spelling for
  // NamedItems. Names that differ only in case therefore collide and throw.
  if (!FItems.try_emplace(UpperCaseName(Name), TItem{Name, std::move(Item)}).second)
    throw Exception("The script site already has an item named '" + Name + "'");
}

std::vector<std::string> TScriptSite::NamedItems() const {
  std::vector<std::string> names;
  for (const auto& [upper, item] : FItems) names.push_back(item.Name);
  return names;
}

std::shared_ptr<plat::ScriptObject> TScriptSite::getItemObject(std::string_view Name) {
  auto it = FItems.find(UpperCaseName(Name));
  return it == FItems.end() ? nullptr : it->second.Object;
}

void TScriptSite::onScriptError(const plat::ScriptErrorInfo& Error) {
  if (OnScriptError) OnScriptError(ScriptErrorText(Error));
}

std::unique_ptr<plat::ScriptEngine> CreateScriptEngine(std::string_view EngineId, TScriptSite* Site,
                                                       plat::ScriptLimits Limits) {
  if (!Site) throw Exception("A script site is required to create a scripting engine");
  try {
    return plat::ScriptEngine::create(EngineId, *Site, Limits);
  } catch (const plat::ScriptEngineError& e) {
    throw Exception(e.what());
  }
}

bool TScriptHost::Execute(std::string_view EngineId, std::string_view ScriptText, plat::ScriptLimits Limits) {
  // False means the turn was never taken, so there is nothing to give back. Without a stopReason
  // the wait has no end but the turn itself.
  if (!ScriptTurn().Take([&Limits] { return Limits.stopReason && Limits.stopReason(); })) return false;
  // Gives the turn back on every way out, exceptions included. It is declared outside the try
  // block so that the engine is destroyed before the next run may start.
  struct Turn {
    ~Turn() { ScriptTurn().Give(); }
  } turn;
  try {
    std::unique_ptr<plat::ScriptEngine> engine = CreateScriptEngine(EngineId, this, Limits);
    for (const std::string& name : NamedItems()) engine->addNamedItem(name);
    // Script errors come through onScriptError; the result says nothing more.
    engine->parseScriptText(ScriptText);
    engine->close();
  } catch (const plat::ScriptEngineError& e) {
    throw Exception(e.what());
  }
  return true;
}

}  // namespace pw
