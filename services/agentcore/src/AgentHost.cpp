/*
 * Stands in for the service host: log entries of every kind become written lines, debug mode stays
 * off and the display name is fixed.
 */
#include "AgentHost.h"

#include "pw/Exception.h"
#include "pw/Strings.h"

namespace pw::agenthost {

// The kind is ignored, and a failed write is swallowed so that logging an error cannot raise
// another.
void LogMessage(int, const std::string& Text) {
  try {
    ThreadSafeWriteln(Text);
  } catch (...) {
  }
}

void LogException(const std::exception& E, const std::string& Where) {
  LogMessage(3, "[" + Where + "] " + E.what() + ".");
}

void LogCurrentException(const std::string& Where) {
  LogMessage(3, "[" + Where + "] " + CurrentExceptionMessage() + ".");
}

bool DebugMode() { return false; }

std::string ServiceDisplayName() { return "Pelliwen EchoAgent"; }

}  // namespace pw::agenthost
