// The echo agent: the smallest complete agent. It answers test commands with their own arguments,
// so that a client can check the whole road to an agent, and refuses scripts.
//
//   echo text          "000 " + text without one pair of enclosing quotes
//   bracket text       the same between the connection's bracket pair ("[]" at first)
//   setdelimiter xy    sets the connection's pair to the two characters xy: "000"
#pragma once

#include <mutex>
#include <string>

#include "pw/AgentThrd.h"

namespace pw {

// One client connection: its bracket pair.
class TEchoLineSocket : public TAgentLineSocket {
 public:
  // Each is one indivisible step, so a bracket sees the old pair or the new one, never a mixture.
  std::string Pair() const;
  void SetPair(const std::string& Pair);

 private:
  mutable std::mutex FLock;
  std::string FPair = "[]";
};

class TEchoWorkerThread : public TWorkerThread {
 public:
  using TWorkerThread::TWorkerThread;

 protected:
  void ExecuteCommand() override;
};

class TEchoSocketThread : public TSocketThread {
 public:
  using TSocketThread::TSocketThread;

 protected:
  void Initialize() override;
};

}  // namespace pw
