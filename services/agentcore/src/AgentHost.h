// What the framework needs of the service host: its logging calls, the debug switch and the
// service's display name.
#pragma once

#include <exception>
#include <string>

namespace pw::agenthost {

void LogMessage(int Kind, const std::string& Text);
void LogException(const std::exception& E, const std::string& Where);
// Inside a catch block: logs the exception being handled.
void LogCurrentException(const std::string& Where);
bool DebugMode();
std::string ServiceDisplayName();

}  // namespace pw::agenthost
