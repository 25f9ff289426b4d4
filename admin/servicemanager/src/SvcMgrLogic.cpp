/*
 * Decides what the service manager's window shows, enables and launches, mostly in functions that
 * work on plain data handed to them. Rows are made from the component's entries and compared with
 * those on show to choose between a rebuild and an update in place. A start is noted with the
 * length of the service's event log; later checks find services that stopped, and the log records
 * past that length tell whether and why they failed. Launches are checked first and then described
 * in a request. The computer list is kept in an ini file.
 */
#include "SvcMgrLogic.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>

#include "ServiceManager.h"
#include "plat/eventlog.h"
#include "plat/gui/win.h"
#include "plat/ini.h"
#include "plat/scm.h"
#include "pw/Exception.h"

namespace pw {

namespace fs = std::filesystem;

void ShowException(QWidget* Owner, const std::string& Message) {
  plat::gui::prompts().messageBox({Owner, Message, "", plat::gui::win::MB_OK | plat::gui::win::MB_ICONSTOP});
}

std::string ComputerText(const std::string& MachineName) { return MachineName.empty() ? "(Local)" : MachineName; }

// Row k stands for the component's index k + 1. A stopped service has an empty status text; if the
// watch has marked it as failed, the row says "Stopped" instead.
std::vector<TServiceRow> RowsOf(const TServiceManager& Manager, const TStartWatch* Watch) {
  std::vector<TServiceRow> rows;
  for (int i = 1; i <= Manager.Count(); ++i) {
    const bool failed = Watch && Manager.Status(i) == 0 && Watch->Failed(Manager.Name(i));
    rows.push_back({ComputerText(Manager.MachineName()), Manager.DisplayName(i),
                    failed ? "Stopped" : Manager.StatusString(i), Manager.Name(i)});
  }
  return rows;
}

std::size_t TStartWatch::LogRecords(const std::string& Name) {
  auto records = plat::eventlog::readLog(Name);
  // A log that cannot be read counts as 0, so all records found later are taken as new.
  return records ? records->size() : 0;
}

TStartWatch::TStartWatch(std::chrono::milliseconds Window, TClock Now) : FWindow(Window), FNow(std::move(Now)) {}

// A new start replaces an earlier watch of the same name, with a new deadline, and takes back its
// failure mark.
void TStartWatch::Started(const std::string& Name, std::size_t Records) {
  FWatched[Name] = {Records, FNow() + FWindow};
  FFailed.erase(Name);
}

// Takes one refresh's services and returns those that stopped, each with its log length at the
// start. A stopped service leaves the watch whether or not InError confirms a failure, so it is
// reported at most once per start. With a window of 5000 ms, a service seen running after 4900 ms
// stays watched; seen running after 5100 ms it is dropped, and a later stop is not reported.
std::vector<std::pair<std::string, std::size_t>> TStartWatch::Check(const std::vector<TService>& Services,
                                                                    const TFailedStop& InError) {
  std::vector<std::pair<std::string, std::size_t>> stopped;
  std::map<std::string, TWatched> still;
  const auto now = FNow();
  for (const TService& s : Services) {
    // The failure mark lasts until the service is seen in any state other than stopped, even if it
    // was started by other means.
    if (s.Status != 0) FFailed.erase(s.Name);
    auto watched = FWatched.find(s.Name);
    if (watched == FWatched.end()) continue;
    if (s.Status == 0) {
      // Seen stopped for the first time since the start (refreshes come often).
      if (!InError || InError(s.Name, watched->second.Records)) {
        FFailed.insert(s.Name);
        stopped.emplace_back(s.Name, watched->second.Records);
      }
    } else if (now < watched->second.Until) {
      still.insert(*watched);
    }
  }
  // Services that are gone from the list are watched no more either.
  FWatched = std::move(still);
  return stopped;
}

namespace {

// The records a service's event log got after the first Records, of the types asked for.
std::vector<plat::eventlog::EventRecord> RecordsSince(const std::string& Name, std::size_t Records,
                                                      std::initializer_list<plat::eventlog::EventType> Types) {
  std::vector<plat::eventlog::EventRecord> out;
  // With 12 records before the start and 15 now, the last three are looked at. A log that has
  // since become shorter than the old count yields nothing.
  if (auto records = plat::eventlog::readLog(Name); records && records->size() > Records) {
    for (auto r = records->begin() + static_cast<long>(Records); r != records->end(); ++r)
      if (std::find(Types.begin(), Types.end(), r->type) != Types.end()) out.push_back(*r);
  }
  return out;
}

}  // namespace

// An error record in the log is enough; otherwise the exit codes of the local service manager
// decide. If the status cannot be read, the stop does not count as an error.
bool StoppedInError(const std::string& Name, std::size_t Records) {
  if (!RecordsSince(Name, Records, {plat::eventlog::EventType::Error}).empty()) return true;
  auto manager = plat::scm::ServiceManager::open("");
  auto service = manager ? manager->openService(Name) : nullptr;
  auto status = service ? service->queryStatus() : std::nullopt;
  return status && (status->win32ExitCode != 0 || status->serviceSpecificExitCode != 0);
}

std::string StoppedAfterStartText(const std::string& DisplayName, const std::string& Name, std::size_t Records) {
  const std::string file = plat::eventlog::logFile(Name).string();
  std::string text = DisplayName + " stopped right after it was started.\r\n\r\n";
  // The warnings and errors since the start tell why; the rest is the start and stop.
  auto fresh = RecordsSince(Name, Records, {plat::eventlog::EventType::Error, plat::eventlog::EventType::Warning});
  if (fresh.empty()) return text + "Its event log is " + file + ".";
  constexpr std::size_t kShown = 8;
  // Drops the oldest: of 11 records the first three go and the latest eight are shown.
  if (fresh.size() > kShown) fresh.erase(fresh.begin(), fresh.end() - static_cast<long>(kShown));
  text += "Its event log, " + file + ", says:";
  for (const auto& r : fresh) text += "\r\n" + plat::eventlog::typeName(r.type) + ": " + r.text;
  return text;
}

// Looks for a permission that explains the failure: first the program as a whole, then each folder
// above it from the root down. Without the service's configuration or account there is nothing to
// test, and the plain failure is told.
std::string StartFailedText(const std::string& DisplayName, const std::string& Name, const std::string& Failure) {
  auto manager = plat::scm::ServiceManager::open("");
  auto service = manager ? manager->openService(Name) : nullptr;
  auto config = service ? service->queryConfig() : std::nullopt;
  auto account = service ? service->runAccount() : std::nullopt;
  const std::string head = DisplayName + " could not be started";
  if (!config || !account) return head + ": " + Failure + ".";
  const fs::path program = ServiceProgram(config->binaryPath);
  const std::string as = "its account " + account->name;
  // The account can run the program, so access is not the cause and the failure text stands alone.
  if (plat::scm::accountMayAccess(*account, program, X_OK)) return head + " as " + account->name + ": " + Failure + ".";
  std::string text = head + ": " + as + " cannot run its program " + program.string() + " (" + Failure + ").\r\n\r\n";
  // The first folder on the way that the account may not enter is the one to change.
  fs::path folder;
  for (const fs::path& part : program.parent_path()) {
    // For /opt/pw/svc this tests "/", "/opt" and "/opt/pw" in turn; execute permission on a folder
    // is the right to enter it.
    folder /= part;
    if (!plat::scm::accountMayAccess(*account, folder, X_OK))
      return text + "The folder " + folder.string() + " is closed to " + account->name +
             ". Let the account enter it (chmod o+x " + folder.string() +
             ") or move the program to a folder it may enter, then start the service again.";
  }
  return text + "The program may not be run by " + account->name + ". Let the account run it (chmod o+rx " +
         program.string() + "), then start the service again.";
}

TRefreshAction PlanRefresh(const std::vector<TServiceRow>& Rows, const std::vector<TServiceRow>& Now) {
  if (Rows.size() != Now.size()) return TRefreshAction::Rebuild;
  // The sizes are equal here, so both lists are empty; this must come before the calls to front().
  if (Rows.empty()) return TRefreshAction::Nothing;
  if (Rows.front().Computer != Now.front().Computer && Rows.front().Computer != "(Local)") return TRefreshAction::Rebuild;
  // A row kept in place must still stand for the service at its place: Start and Stop act on
  // the component's service of the row's index.
  for (std::size_t k = 0; k < Rows.size(); ++k)
    if (Rows[k].Name != Now[k].Name || Rows[k].Service != Now[k].Service) return TRefreshAction::Rebuild;
  return TRefreshAction::UpdateInPlace;
}

TCommandStates CommandStatesFor(std::optional<int> SelectedStatus, bool PreviousStart, bool LocalComputer) {
  TCommandStates s;
  if (!SelectedStatus) return s;
  // Stopped (0) offers Start and started (3) offers Stop. Other states keep the previous choice:
  // after a start, 0, 1, 3 gives true, true, false, so the commands switch once, when the service
  // runs.
  s.Start = *SelectedStatus == 0 ? true : *SelectedStatus == 3 ? false : PreviousStart;
  s.Stop = !s.Start;
  s.RunConsole = s.RunDebug = s.Start && LocalComputer;
  s.Properties = LocalComputer;
  return s;
}

std::string ServiceProgram(const std::string& ExeName) {
  // The length test keeps a lone quote from counting as both the opening and the closing one.
  if (ExeName.size() >= 2 && ExeName.front() == '"' && ExeName.back() == '"') return ExeName.substr(1, ExeName.size() - 2);
  return ExeName;
}

namespace {

bool IsRegularProgram(const fs::path& File) {
  struct stat st {};
  // A folder can have execute permission too, hence the test for a regular file. stat follows
  // links, so a link to a program passes.
  return ::stat(File.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(File.c_str(), X_OK) == 0;
}

bool IsFolder(const fs::path& Folder) {
  std::error_code ec;
  // The error code overload makes a failed lookup answer false instead of raising.
  return Folder.is_absolute() && fs::is_directory(Folder, ec);
}

// The service program and its folder; false when the folder cannot be used.
bool ProgramAndFolder(const std::string& ExeName, fs::path& Program, fs::path& Folder) {
  // Normalized before the folder is taken: /opt/pw/bin/../svc becomes /opt/pw/svc, with the folder
  // /opt/pw. This works on the text alone.
  Program = fs::path(ServiceProgram(ExeName)).lexically_normal();
  Folder = Program.parent_path();
  return Program.is_absolute() && Program.has_filename() && IsFolder(Folder);
}

std::string NotAProgram(const fs::path& File) {
  return "Unable to run " + File.string() + ": it is not a program file in the folder of the service program.";
}

}  // namespace

// The launch runs a command file from the service program's folder and hands it the program's path
// as its argument, so both files must be runnable. Request is written after all checks have
// passed; on failure it is untouched and Error holds the reason.
bool RunRequest(TRunMode Mode, const std::string& DisplayName, const std::string& ExeName,
                plat::gui::LaunchRequest& Request, std::string& Error) {
  const bool debug = Mode == TRunMode::Debug;
  fs::path program, folder;
  if (!ProgramAndFolder(ExeName, program, folder)) {
    Error = debug ? "Unable to set current path for DEBUG mode." : "Unable to set current path for CONSOLE mode.";
    return false;
  }
  const fs::path command = folder / (debug ? "PwDebug.cmd" : "PwConsol.cmd");
  for (const fs::path& f : {command, program}) {
    if (!IsRegularProgram(f)) {
      Error = NotAProgram(f);
      return false;
    }
  }
  Request = {};
  Request.argv = {command.string(), program.string()};
  Request.directory = folder.string();
  Request.newConsole = true;
  Request.consoleTitle = DisplayName + (debug ? " [DEBUG]" : " [CONSOLE]");
  return true;
}

bool PropertiesRequest(const std::string& ExeName, plat::gui::LaunchRequest& Request, std::string& Error) {
  fs::path program, folder;
  if (!ProgramAndFolder(ExeName, program, folder)) {
    Error = "Unable to set current path for Configuration.";
    return false;
  }
  // The configuration program's name is the service program's with a "C" before its extension.
  const fs::path configuration = folder / (program.stem().string() + "C" + program.extension().string());
  if (!IsRegularProgram(configuration)) {
    Error = NotAProgram(configuration);
    return false;
  }
  Request = {};
  Request.argv = {configuration.string()};
  Request.directory = folder.string();
  return true;
}

void TIniItems::SetIniFileName(const std::string& Name) {
  if (Name.empty()) {
    FIniFileName.clear();
    return;
  }
  std::error_code ec;
  fs::path p(Name);
  // Resolved now, so a later change of the current folder does not move the file. An empty name,
  // handled above, turns loading and saving into no-ops.
  if (p.is_relative()) p = fs::current_path(ec) / p;
  FIniFileName = p.lexically_normal().string();
}

std::vector<std::string> TIniItems::LoadItems() const {
  std::vector<std::string> items;
  if (FIniFileName.empty() || Section.empty()) return items;
  const plat::IniDocument doc = plat::IniFile(FIniFileName).snapshot();
  for (const std::string& key : doc.keys(Section)) {
    std::string value = doc.get(Section, key).value_or("");
    // A key without a value is listed with DefaultValue.
    if (value.empty()) value = DefaultValue;
    switch (ShowItems) {
      case TShowItems::siKeys: items.push_back(key); break;
      case TShowItems::siValues: items.push_back(value); break;
      case TShowItems::siKeysAndValues: items.push_back(key + "=" + value); break;
    }
  }
  return items;
}

void TIniItems::SaveSelection(const std::optional<std::string>& Selected) {
  if (FIniFileName.empty() || Section.empty()) return;
  // The defaults are stored in the members and so hold for later calls too. With no selection,
  // DefaultValue is written.
  if (SaveKey.empty()) SaveKey = "Selected";
  if (SaveSection.empty()) SaveSection = Section;
  try {
    plat::IniFile(FIniFileName).write(SaveSection, SaveKey, Selected.value_or(DefaultValue));
  } catch (const std::exception&) {
    throw Exception("Unable to write to " + FIniFileName);
  }
}

// Returns the name's index in Items, or -1 for an empty name. A name already listed is neither
// added nor written again; case counts in the comparison.
int SaveMachineName(std::vector<std::string>& Items, const std::string& Name, TIniItems& Ini) {
  if (Name.empty()) return -1;
  for (std::size_t i = 0; i < Items.size(); ++i)
    if (Items[i] == Name) return static_cast<int>(i);
  // A single empty item is a placeholder and is replaced, so the first computer gets index 0.
  if (Items.empty() || (Items.size() == 1 && Items.front().empty())) {
    Items.assign(1, Name);
  } else {
    Items.push_back(Name);
  }
  const int last = static_cast<int>(Items.size()) - 1;
  // The new index serves as the key: adding "c" to "a" and "b" writes 2=c and returns 2. Items
  // already holds the name if the write raises.
  Ini.SaveKey = std::to_string(last);
  Ini.SaveSelection(Items.back());
  return last;
}

}  // namespace pw
