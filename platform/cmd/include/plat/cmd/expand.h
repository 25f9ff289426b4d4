// Percent expansion, the first thing done to every line, and the substitution of FOR variables,
// done to a command each time it runs.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::cmd {

// The arguments of a running batch file: %0 is the name it was started by.
struct BatchArguments {
  std::vector<std::string> args;  // [0] is %0
  std::string all;                // %*, which SHIFT does not change
  std::size_t shift = 0;
};

using VariableLookup = std::function<std::optional<std::string>(std::string_view name)>;

// Expands %NAME% through lookup (names ignoring case is the lookup's business). On a command line
// (batch == nullptr) an undefined name stays as written, and %% and lone % stay. In a batch file
// an undefined name gives nothing, %% gives %, %0 to %9 and %* give the arguments, and a % that
// opens nothing is dropped.
std::string expandPercent(std::string_view line, const VariableLookup& lookup, const BatchArguments* batch);

// Replaces %X for every FOR variable X that is set (letters compared with their case).
std::string substituteForVariables(std::string_view text, const std::map<char, std::string>& vars);

}  // namespace plat::cmd
