/*
 * Replaces percent references in two passes: expandPercent works on a line before it is parsed,
 * substituteForVariables on the parsed text when a command runs, because a FOR variable changes
 * with each turn. Neither pass rescans what it has just inserted.
 */
#include "plat/cmd/expand.h"

namespace plat::cmd {

std::string expandPercent(std::string_view line, const VariableLookup& lookup, const BatchArguments* batch) {
  std::string out;
  out.reserve(line.size());
  std::size_t i = 0, n = line.size();
  while (i < n) {
    char c = line[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    if (batch) {
      // Tested before names, so %%i in a batch file becomes %i, which the FOR pass can then read.
      if (i + 1 < n && line[i + 1] == '%') {
        out += '%';
        i += 2;
        continue;
      }
      if (i + 1 < n && line[i + 1] >= '0' && line[i + 1] <= '9') {
        // SHIFT moves the digits along the list: after one, %1 reads args[2]. An index past the
        // end gives nothing.
        std::size_t index = batch->shift + static_cast<std::size_t>(line[i + 1] - '0');
        if (index < batch->args.size()) out += batch->args[index];
        i += 2;
        continue;
      }
      if (i + 1 < n && line[i + 1] == '*') {
        out += batch->all;
        i += 2;
        continue;
      }
    }
    std::size_t close = line.find('%', i + 1);
    if (close == std::string_view::npos) {
      // Nothing closes it: kept on a command line, dropped in a batch file.
      if (!batch) out += c;
      ++i;
      continue;
    }
    std::string_view name = line.substr(i + 1, close - i - 1);
    // An empty name, from %% on a command line, is not looked up, so both signs stay.
    std::optional<std::string> value = name.empty() ? std::nullopt : lookup(name);
    if (value) {
      out += *value;
      i = close + 1;
    } else if (batch) {
      i = close + 1;
    } else {
      // The undefined name stays, and so does the closing %, which opens nothing new.
      out.append(line.substr(i, close - i + 1));
      i = close + 1;
    }
  }
  return out;
}

std::string substituteForVariables(std::string_view text, const std::map<char, std::string>& vars) {
  if (vars.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size()) {
      auto it = vars.find(text[i + 1]);
      if (it != vars.end()) {
        out += it->second;
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace plat::cmd
