/*
 * Keeps a list of one computer's services and refreshes it from the timer of a window of its own.
 * SetActive reads the list first and starts the timer after that; each tick then calls Refresh,
 * which opens the service control manager anew and has Fill rebuild the entries when Changed finds
 * a difference. The accessors read those entries through At. A start or stop leaves the entries
 * alone, so its effect is seen after a later refresh.
 */
#include "ServiceManager.h"

#include "plat/error.h"
#include "pw/Exception.h"
#include "pw/Strings.h"

namespace pw {

namespace {

constexpr std::uintptr_t kRefreshTimer = 1;

[[noreturn]] void RaiseLastError() { throw Exception(LastErrorText()); }

}  // namespace

TServiceManager::TServiceManager() {
  FWindow = plat::MessageLoop::current().createWindow([this](const plat::Message& m) {
    if (m.message == plat::kTimerMessage && m.wParam == kRefreshTimer) TimerTick();
  });
}

TServiceManager::~TServiceManager() {
  *FAlive = false;
  StopTimer();
  plat::destroyWindow(FWindow);
}

void TServiceManager::SetFilter(const std::string& Value) {
  if (Value == FFilter) return;
  FFilter = Value;
  Restart();
}

void TServiceManager::SetMachineName(const std::string& Value) {
  if (Value == FMachineName) return;
  FMachineName = Value;
  Restart();
}

void TServiceManager::SetRefreshInterval(int Value) {
  if (Value == FRefreshInterval) return;
  FRefreshInterval = Value;
  Restart();
}

// Deactivating arms the first refresh again, so OnInitialize reports the new list. The setters
// store their value before this, so when the refresh raises, the component is left inactive with
// the new value.
void TServiceManager::Restart() {
  if (!FActive) return;
  SetActive(false);
  SetActive(true);
}

void TServiceManager::SetActive(bool Value) {
  if (Value == FActive) return;
  if (!Value) {
    StopTimer();
    FActive = false;
    FFirstRefresh = true;
    return;
  }
  Refresh();  // raises: the component stays inactive, without a timer
  FActive = true;
  FReportedFailure = false;
  StartTimer();
}

void TServiceManager::StartTimer() {
  if (FTimerRunning) return;
  // An interval of 0 or less is passed as 1.
  FTimerRunning = plat::setTimer(FWindow, kRefreshTimer, static_cast<std::uint32_t>(FRefreshInterval > 0 ? FRefreshInterval : 1));
}

void TServiceManager::StopTimer() {
  if (!FTimerRunning) return;
  plat::killTimer(FWindow, kRefreshTimer);
  FTimerRunning = false;
}

void TServiceManager::TimerTick() {
  if (!FActive) return;
  try {
    Refresh();
    FReportedFailure = false;
  } catch (const std::exception& e) {
    // A computer that stays unreachable would otherwise open one box per tick; the box is shown
    // once, with the timer held while it is open, and again only after a refresh has succeeded.
    if (FReportedFailure) return;
    FReportedFailure = true;
    StopTimer();
    // The handler may destroy this object. The copied pointer keeps the flag readable after that,
    // and it must be tested before FActive, which is a member. A handler that deactivates the
    // component also keeps the timer from coming back.
    auto alive = FAlive;
    if (OnRefreshError) {
      OnRefreshError(e.what());
    } else {
      HandleApplicationException(e);
    }
    if (*alive && FActive) StartTimer();
  }
}

std::unique_ptr<plat::scm::ServiceManager> TServiceManager::OpenManager() const {
  auto manager = plat::scm::ServiceManager::open(FMachineName);
  if (manager) return manager;
  if (plat::lastError() == plat::kErrorRpcServerUnavailable) throw Exception("Can not find computer named " + FMachineName);
  RaiseLastError();
}

bool TServiceManager::Passes(const std::string& ServiceName) const {
  // Case counts. With the filter "Pw", "PwMail" passes, while "pwMail" and the shorter "P" do not.
  return FFilter.empty() || ServiceName.compare(0, FFilter.size(), FFilter) == 0;
}

void TServiceManager::Refresh() {
  auto manager = OpenManager();
  auto all = manager->enumServices(plat::scm::kServiceWin32, plat::scm::kServiceStateAll);
  if (!all) RaiseLastError();
  if (FFirstRefresh) {
    FFirstRefresh = false;
    Fill(*manager, *all);
    DoInitialize();
  } else if (Changed(*all)) {
    Fill(*manager, *all);
    DoChange();
  }
  if (OnRefresh) OnRefresh();
}

bool TServiceManager::Changed(const std::vector<plat::scm::ServiceEntry>& All) const {
  // The raw count includes services that the filter drops, so going from 80 to 81 services refills
  // the list even when the new one does not pass.
  if (All.size() != FRawCount) return true;
  std::size_t k = 0;
  for (const auto& e : All) {
    if (!Passes(e.name)) continue;
    // Entries are compared by position, so a mere change of order counts too. Display name and
    // program path are not compared; a new path shows after the next fill.
    if (k >= FEntries.size() || e.name != FEntries[k].Name || e.status.currentState != FEntries[k].Status.currentState)
      return true;
    ++k;
  }
  return k != FEntries.size();
}

void TServiceManager::Fill(plat::scm::ServiceManager& Manager, const std::vector<plat::scm::ServiceEntry>& All) {
  // Collected apart and moved in at the end: when one service cannot be opened or queried, the
  // raise leaves the previous entries and raw count as they were.
  std::vector<TEntry> entries;
  for (const auto& e : All) {
    if (!Passes(e.name)) continue;
    auto service = Manager.openService(e.name);
    if (!service) RaiseLastError();
    auto config = service->queryConfig();
    if (!config) RaiseLastError();
    entries.push_back({e.name, e.displayName, config->binaryPath, e.status});
  }
  FEntries = std::move(entries);
  FRawCount = All.size();
}

void TServiceManager::DoInitialize() {
  if (OnInitialize) OnInitialize();
}

void TServiceManager::DoChange() {
  if (OnChange) OnChange();
}

const TServiceManager::TEntry& TServiceManager::At(int Index, const char* Property) const {
  if (Index < 1 || Index > Count()) throw Exception(std::string("Index out of range for ") + Property + " property");
  return FEntries[static_cast<std::size_t>(Index - 1)];
}

const std::string& TServiceManager::Name(int Index) const { return At(Index, "Name").Name; }
const std::string& TServiceManager::DisplayName(int Index) const { return At(Index, "DisplayName").DisplayName; }
const std::string& TServiceManager::ExeName(int Index) const { return At(Index, "ExeName").ExeName; }
int TServiceManager::Status(int Index) const { return StatusOrdinal(At(Index, "Status").Status.currentState); }
std::string TServiceManager::StatusString(int Index) const {
  return StatusText(StatusOrdinal(At(Index, "StatusString").Status.currentState));
}

int TServiceManager::StatusOrdinal(std::uint32_t State) {
  // The states 1 to 7 become the ordinals 0 to 6, so running, 4, gives 3; any other state gives 7.
  return State >= plat::scm::kServiceStopped && State <= plat::scm::kServicePaused ? static_cast<int>(State) - 1 : 7;
}

std::string TServiceManager::StatusText(int Ordinal) {
  // Ordinal 0, a stopped service, has an empty text on purpose of the table's order: the index is
  // the ordinal.
  static const char* const kTexts[] = {"",         "Start Pending", "Stop Pending", "Started",
                                       "Continue Pending", "Pause Pending", "Paused", "Unknown Status"};
  return kTexts[Ordinal >= 0 && Ordinal <= 7 ? Ordinal : 7];
}

void TServiceManager::StartService(const std::string& ServiceName) {
  auto manager = OpenManager();
  auto service = manager->openService(ServiceName);
  // Nothing here waits for the service to be running; success means that the start request was
  // accepted.
  if (!service || !service->start()) RaiseLastError();
}

void TServiceManager::StopService(const std::string& ServiceName) {
  auto manager = OpenManager();
  auto service = manager->openService(ServiceName);
  plat::scm::ServiceStatus status;
  if (!service || !service->control(plat::scm::kServiceControlStop, status)) RaiseLastError();
}

}  // namespace pw
