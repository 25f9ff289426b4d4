// What a launched service process is told about its start, in the variable PW_SCM_START.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plat::scm::detail {

constexpr char kStartVariable[] = "PW_SCM_START";
// The descriptors the launched process finds its lock and its hand-shake pipe on.
constexpr int kLockFd = 3;
constexpr int kPipeFd = 4;

struct StartContext {
  bool valid = false;
  int lockFd = -1;
  int pipeFd = -1;
  std::string name;
  std::filesystem::path dir;
};

// "1\n<lock fd>\n<pipe fd>\n<service name>\n<state folder>": names hold no line ends, and the
// folder, which might, comes last.
std::string formatStartContext(const StartContext& c);
std::optional<StartContext> parseStartContext(std::string_view text);

}  // namespace plat::scm::detail
