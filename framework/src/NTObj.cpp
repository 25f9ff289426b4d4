/*
 * Writes a service's entries to the application event log and keeps the registry key that
 * describes their source. Each write opens the source by name and holds nothing in the object
 * between calls. Registering and unregistering work on the same key path and turn a failure into
 * false instead of raising.
 */
#include "pw/NTObj.h"

#include "plat/eventlog.h"
#include "plat/registry.h"
#include "pw/KvTrace.h"

namespace pw {

namespace {

struct KindRow {
  plat::eventlog::EventType Type;
  std::uint32_t Id;
};

// Indexed by the Kind given to WriteEvent, so the order of the rows matters. The last two rows
// share the type Error and differ only in their id.
constexpr KindRow kKinds[] = {
    {plat::eventlog::EventType::Success, EventIdSuccess}, {plat::eventlog::EventType::Information, EventIdInformation},
    {plat::eventlog::EventType::Warning, EventIdWarning}, {plat::eventlog::EventType::Error, EventIdError},
    {plat::eventlog::EventType::Error, EventIdError4},
};

}  // namespace

std::string EventSourceKey(const std::string& SourceName) {
  return "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\" + SourceName;
}

TEventLog::TEventLog(std::string SourceName) : FSourceName(std::move(SourceName)) {}

void TEventLog::WriteEvent(std::uint8_t Kind, std::string_view Text) {
  if (Kind >= std::size(kKinds)) return;
  auto source = plat::eventlog::EventSource::open("", FSourceName);
  if (!source) return;
  source->report(kKinds[Kind].Type, kKinds[Kind].Id, Text);
}

bool TEventLog::RegisterSource(const std::string& MessageFile) {
  Trace(350);
  // A name with a backslash would make a key below another source's.
  if (FSourceName.empty() || FSourceName.find('\\') != std::string::npos) return false;
  try {
    plat::RegKey key = plat::RegKey::create(plat::RegRoot::LocalMachine, EventSourceKey(FSourceName));
    key.setString("EventMessageFile", MessageFile, plat::RegType::ExpandString);
    key.setDword("TypesSupported", 7);
    return true;
  } catch (...) {
    return false;
  }
}

bool TEventLog::UnregisterSource() {
  Trace(351);
  // An empty name would leave the path at the Application key, the parent of the sources, and the
  // removal would aim at that.
  if (FSourceName.empty() || FSourceName.find('\\') != std::string::npos) return false;
  try {
    return plat::RegKey::remove(plat::RegRoot::LocalMachine, EventSourceKey(FSourceName));
  } catch (...) {
    return false;
  }
}

}  // namespace pw
