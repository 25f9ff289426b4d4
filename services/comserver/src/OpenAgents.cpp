// The agents a reader or a parked connection holds.
#include <algorithm>

#include "pw/ComThread.h"
#include "pw/NTSrvc.h"

namespace pw {

// ---- the agent lists -----------------------------------------------------------------------------

TOpenAgents::~TOpenAgents() { Clear(); }

TAgentSocket* TOpenAgents::Find(const std::string& Alias) const {
  for (const auto& a : FItems)
    if (a->Alias() == Alias) return a.get();
  return nullptr;
}

std::size_t TOpenAgents::ResultBytes() const {
  std::size_t bytes = 0;
  for (const auto& a : FItems) bytes += a->ResultBytes();
  return bytes;
}

std::int64_t TOpenAgents::Outstanding() const {
  std::int64_t owed = 0;
  for (const auto& a : FItems) owed += a->Outstanding();
  return owed;
}

void TOpenAgents::Add(std::shared_ptr<TAgentSocket> Agent) {
  Agent->FOwner = &FOwner;
  FItems.push_back(std::move(Agent));
}

void TOpenAgents::Remove(const TAgentSocket& Agent) {
  auto it = std::find_if(FItems.begin(), FItems.end(), [&](const auto& a) { return a.get() == &Agent; });
  if (it == FItems.end()) return;
  std::shared_ptr<TAgentSocket> agent = std::move(*it);
  FItems.erase(it);
  agent->Detach();
}

void TOpenAgents::MoveTo(TOpenAgents& Other) {
  for (auto& a : FItems) {
    a->FOwner = &Other.FOwner;
    Other.FItems.push_back(std::move(a));
  }
  FItems.clear();
}

void TOpenAgents::Clear() {
  try {
    while (!FItems.empty()) Remove(*FItems.front());
  } catch (...) {
    LogCurrentException("OpenAgents.Destroy");
    // The rest go without their goodbye, but none of them may refer to this list any more.
    for (auto& a : FItems) a->FOwner = nullptr;
    FItems.clear();
  }
}

}  // namespace pw
