// The start-up of a service program and its stop watchdog, shared by every service program: each
// program's main passes its two words and how to make its socket thread, and is done.
//
//   int main(int argc, char** argv) {
//     return pw::RunServiceProgram("EchoAgent", "EchoAgent",
//                                  [] { return std::make_shared<TEchoSocketThread>(); }, argc, argv);
//   }
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "pw/MsgThrd.h"

namespace pw {

// Makes the program's socket thread, not yet started.
using TSocketThreadFactory = std::function<std::shared_ptr<TMsgThread>()>;

// The service name: ProductNamePrefix + Word, followed by the service number of the settings file
// (section "NT Services", key ServiceNumber) when it is above 0.
void SetServiceName(const std::string& Word);
// The display name: ProductDisplayName + " " + Word, followed by " (n)" for a service number n > 0.
void SetServiceDisplayName(const std::string& Word);

// The whole program: names, accepted controls (stop and shutdown), hooks, the host's thread, and
// the main thread's wait for it, pumping the main thread's messages every 250 ms. Returns the
// process's exit code.
int RunServiceProgram(const std::string& ServiceWord, const std::string& DisplayWord,
                      TSocketThreadFactory SocketThreadFactory, int argc, char** argv);

// The hooks the host calls (RunServiceProgram installs them).
void StartHook();
void PauseHook();
void ResumeHook();
void StopHook();
void ShutdownHook();

// The stop watchdog's passes and their length (60 of 1000 ms); tests shorten them.
void SetKillThreadTiming(int Steps, int StepMs);

// For tests of the hooks: ends the watchdogs of earlier stops (waiting for them) and starts afresh
// with this factory, no stop requested and no socket thread.
void ResetStartUpForTests(TSocketThreadFactory SocketThreadFactory);

}  // namespace pw
