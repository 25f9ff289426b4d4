// TServiceManager: the services of one computer whose names begin with a prefix, kept up to date by
// a timer on the calling thread's message loop, with their start and stop.
//
// How to use
// ----------
//   pw::TServiceManager m;
//   m.SetFilter("Pelliwen");
//   m.OnInitialize = m.OnChange = [&] { showList(m); };
//   m.SetActive(true);                 // reads the list now (raises on failure) and starts the timer
//   for (int i = 1; i <= m.Count(); ++i) use(m.Name(i), m.StatusString(i));
//   m.StartService(m.Name(1));         // the state shows on a later refresh
//
// Every call raises pw::Exception with the texts of the service manager; a refresh made by the
// timer hands its failure to OnRefreshError (once, until a refresh succeeds again) with the timer
// held while the handler runs, so that a message box it opens is not followed by one per tick.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plat/msg.h"
#include "plat/scm.h"

namespace pw {

class TServiceManager {
 public:
  TServiceManager();
  ~TServiceManager();
  TServiceManager(const TServiceManager&) = delete;
  TServiceManager& operator=(const TServiceManager&) = delete;

  using TNotifyEvent = std::function<void()>;
  TNotifyEvent OnInitialize;  // after the first successful refresh
  TNotifyEvent OnChange;      // after a refresh that found a change
  TNotifyEvent OnRefresh;     // after every refresh that succeeded (after the two above)
  // A refresh of the timer failed; the message of its exception.
  std::function<void(const std::string& Message)> OnRefreshError;

  const std::string& Filter() const { return FFilter; }
  const std::string& MachineName() const { return FMachineName; }
  int RefreshInterval() const { return FRefreshInterval; }
  // A different value while active restarts the component (a refresh now, OnInitialize again).
  void SetFilter(const std::string& Value);
  void SetMachineName(const std::string& Value);
  void SetRefreshInterval(int Value);

  bool Active() const { return FActive; }
  // Activating refreshes at once (the component stays inactive when that raises) and starts the
  // timer; deactivating stops it and arms OnInitialize for the next activation.
  void SetActive(bool Value);

  int Count() const { return static_cast<int>(FEntries.size()); }
  // 1 <= Index <= Count(); any other index raises "Index out of range for <property> property".
  const std::string& Name(int Index) const;
  const std::string& DisplayName(int Index) const;
  const std::string& ExeName(int Index) const;
  int Status(int Index) const;
  std::string StatusString(int Index) const;

  void StartService(const std::string& ServiceName);
  void StopService(const std::string& ServiceName);
  void Refresh();

  // The Status ordinal and the StatusString text of a state of the service control.
  static int StatusOrdinal(std::uint32_t State);
  static std::string StatusText(int Ordinal);

 protected:
  virtual void DoInitialize();
  virtual void DoChange();

 private:
  struct TEntry {
    std::string Name, DisplayName, ExeName;
    plat::scm::ServiceStatus Status;
  };
  std::unique_ptr<plat::scm::ServiceManager> OpenManager() const;
  void Fill(plat::scm::ServiceManager& Manager, const std::vector<plat::scm::ServiceEntry>& All);
  bool Passes(const std::string& ServiceName) const;
  // The services read now differ from those of the last fill (in number, names or states).
  bool Changed(const std::vector<plat::scm::ServiceEntry>& All) const;
  const TEntry& At(int Index, const char* Property) const;
  void Restart();
  void StartTimer();
  void StopTimer();
  void TimerTick();

  std::string FFilter;
  std::string FMachineName;
  int FRefreshInterval = 250;
  bool FActive = false;
  bool FFirstRefresh = true;
  bool FReportedFailure = false;
  std::size_t FRawCount = 0;
  std::vector<TEntry> FEntries;
  plat::WindowHandle FWindow = 0;
  bool FTimerRunning = false;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

}  // namespace pw
