// What the service manager's main window decides, apart from its widgets: how a refresh of the
// component changes the list, which commands the selected row allows, the launches of console
// runs and configuration programs, and the computer list kept in an INI file.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "plat/gui/prompts.h"

class QWidget;

namespace pw {

class TServiceManager;

// The application's report of an exception: an error box with the program's title.
void ShowException(QWidget* Owner, const std::string& Message);

// ---- the list of services --------------------------------------------------------------------------

// One row of the list: what it shows, and the service key name it stands for.
struct TServiceRow {
  std::string Computer;
  std::string Service;  // display name
  std::string State;
  std::string Name;     // the service's key name (not shown)
  bool operator==(const TServiceRow&) const = default;
};

// The computer column's text: the machine name, "(Local)" for the local computer.
std::string ComputerText(const std::string& MachineName);

class TStartWatch;

// The rows the component's services make now; with a watch, a service that stopped right after
// the user started it shows "Stopped".
std::vector<TServiceRow> RowsOf(const TServiceManager& Manager, const TStartWatch* Watch = nullptr);

// The services the user has just started, watched for a while: one that stops meanwhile has
// failed to start (a service reports that it runs before it has set itself up, so running is
// not yet success). It stays marked, and its row shows "Stopped", until it leaves the stopped
// state or is started again.
class TStartWatch {
 public:
  using TClock = std::function<std::chrono::steady_clock::time_point()>;
  explicit TStartWatch(std::chrono::milliseconds Window = std::chrono::seconds(15),
                       TClock Now = [] { return std::chrono::steady_clock::now(); });

  // Before the start of a service: how many records its event log holds now.
  static std::size_t LogRecords(const std::string& Name);
  // The start succeeded; Records: LogRecords before it.
  void Started(const std::string& Name, std::size_t Records);

  struct TService {
    std::string Name;
    int Status = 0;  // the component's Status ordinal: 0 stopped, 3 running
  };
  // The user stops it: its stop is no failure.
  void Forget(const std::string& Name) { FWatched.erase(Name); }
  // Whether a watched service that has stopped did so in error (rather than being stopped),
  // given the number of its log records before the start.
  using TFailedStop = std::function<bool(const std::string& Name, std::size_t Records)>;
  // After a refresh, with the services as the component has them now: the watched services that
  // have stopped in error, each once, with the number of their log records before the start.
  std::vector<std::pair<std::string, std::size_t>> Check(const std::vector<TService>& Services,
                                                         const TFailedStop& InError);
  bool Failed(const std::string& Name) const { return FFailed.count(Name) != 0; }
  bool Watching(const std::string& Name) const { return FWatched.count(Name) != 0; }

 private:
  struct TWatched {
    std::size_t Records = 0;
    std::chrono::steady_clock::time_point Until;
  };
  std::chrono::milliseconds FWindow;
  TClock FNow;
  std::map<std::string, TWatched> FWatched;
  std::set<std::string> FFailed;
};

// A service stopped in error: its event log got an error record since it held Records, or its
// last status reports an exit code.
bool StoppedInError(const std::string& Name, std::size_t Records);

// The message for a service that stopped right after its start: where its event log is, and the
// records it got since (Records: how many it held before).
std::string StoppedAfterStartText(const std::string& DisplayName, const std::string& Name, std::size_t Records);

// The message for a start that failed before the service ran (Failure: the system's text): the
// service, the account it was to run as and, when that account cannot run its program, the
// program and the first folder on the way that is closed to the account, with what to change.
std::string StartFailedText(const std::string& DisplayName, const std::string& Name, const std::string& Failure);

enum class TRefreshAction { Nothing, UpdateInPlace, Rebuild };

// What a refresh does to the list: nothing to an empty list for no services; the states (and the
// computer) updated in place when every row still stands for the service the component holds at
// its place; otherwise the list is rebuilt.
TRefreshAction PlanRefresh(const std::vector<TServiceRow>& Rows, const std::vector<TServiceRow>& Now);

// ---- commands of the selected service ----------------------------------------------------------------

struct TCommandStates {
  bool Start = false;
  bool Stop = false;
  bool RunConsole = false;
  bool RunDebug = false;
  bool Properties = false;
  bool operator==(const TCommandStates&) const = default;
};

// The states after a click on the list. Selected: the Status ordinal of the first selected
// service, none without a selection. A stopped service can be started, a running one stopped; in
// any other state Start keeps PreviousStart. Console runs and the configuration program are
// offered for the local computer only.
TCommandStates CommandStatesFor(std::optional<int> SelectedStatus, bool PreviousStart, bool LocalComputer);

// ---- launches ---------------------------------------------------------------------------------------

enum class TRunMode { Console, Debug };

// The service program of a binary path as the service control holds it (quotes removed).
std::string ServiceProgram(const std::string& ExeName);

// The launch of a console run: the command file PwConsol.cmd (PwDebug.cmd) of the service
// program's folder with the program as its one argument, in a new terminal window titled
// DisplayName + " [CONSOLE]" (" [DEBUG]"), started in that folder. False with the message to show
// when the folder or the command file is not there or not a program.
bool RunRequest(TRunMode Mode, const std::string& DisplayName, const std::string& ExeName,
                plat::gui::LaunchRequest& Request, std::string& Error);

// The launch of the service's configuration program, which lies beside it with a "C" after its
// name, started in that folder.
bool PropertiesRequest(const std::string& ExeName, plat::gui::LaunchRequest& Request, std::string& Error);

// ---- the computer list --------------------------------------------------------------------------------

enum class TShowItems { siKeys, siValues, siKeysAndValues };

// The items of one INI section and the saving of a selection, as the INI combo box has them.
class TIniItems {
 public:
  // A relative name is taken from the current folder now, once: the file stays where it was
  // named whatever folder the program is in later.
  void SetIniFileName(const std::string& Name);
  const std::string& IniFileName() const { return FIniFileName; }

  TShowItems ShowItems = TShowItems::siKeys;
  std::string Section;
  std::string SaveKey;
  std::string SaveSection;
  std::string DefaultValue;

  // The items of Section in file order (empty unless the file name and the section are set).
  std::vector<std::string> LoadItems() const;
  // Writes SaveSection/SaveKey = Selected (DefaultValue when nothing is selected); an empty SaveKey
  // becomes "Selected" and an empty SaveSection becomes Section first. Raises "Unable to write to "
  // + the file name.
  void SaveSelection(const std::optional<std::string>& Selected);

 private:
  std::string FIniFileName;
};

// Records a computer name in the list: nothing for the empty name (the local computer); a name
// that is there (same case) is selected and nothing is written; otherwise it takes the place of a
// lone empty item or is appended, is saved under its position, and is selected. Returns the index
// to select (-1: none).
int SaveMachineName(std::vector<std::string>& Items, const std::string& Name, TIniItems& Ini);

}  // namespace pw
