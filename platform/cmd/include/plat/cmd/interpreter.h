// The command interpreter: runs command lines, batch files in its own process and environment,
// and other programs as children with an argument vector.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plat/cmd/environment.h"
#include "plat/cmd/expand.h"
#include "plat/cmd/parse.h"

namespace plat::cmd {

class Interpreter {
 public:
  explicit Interpreter(Environment env);
  ~Interpreter();

  // Runs one command line (the text of /c, its outer quotes already removed) and answers the
  // error level it leaves.
  int runLine(const std::string& text);

  // Reads command lines from standard input, each after a prompt while echo is on, until EXIT or
  // the end of the input; answers the error level.
  int runInteractive();

  bool exitRequested() const { return exit_; }
  int errorLevel() const { return errorLevel_; }

  // The exit status of the process for an error level: its low byte, except that an error level
  // that is not 0 never becomes 0.
  static int exitStatus(int errorLevel);

 private:
  struct Frame;
  struct Saved;

  bool execute(const Node& node);
  bool executeSimple(const Node& node);
  bool executeBlock(const Node& node);
  bool executeIf(const Node& node);
  bool executeFor(const Node& node);
  bool runText(const std::string& text, bool call);
  bool runBatch(const std::string& posixPath, const std::string& name, const std::string& arguments, bool call);
  bool runProgram(const std::string& posixPath, const std::string& commandLine);
  void runFrame(Frame& frame);
  bool stopped() const;
  bool fail(int level);

  // The built-in command of an upper-case name, run; nothing when there is none of the name.
  std::optional<bool> runBuiltin(std::string_view name, const std::string& rest);
  // Built-in commands; each answers whether it succeeded.
  bool builtinEcho(const std::string& rest);
  bool builtinSet(const std::string& rest);
  bool builtinCd(const std::string& rest);
  bool builtinPushd(const std::string& rest);
  bool builtinPopd(const std::string& rest);
  bool builtinDel(const std::string& rest);
  bool builtinGoto(const std::string& rest);
  bool builtinCall(const std::string& rest);
  bool builtinExit(const std::string& rest);
  bool builtinShift(const std::string& rest);
  bool builtinSetlocal(const std::string& rest);
  bool builtinEndlocal(const std::string& rest);
  bool builtinPause(const std::string& rest);
  bool builtinRem(const std::string& rest);

  std::string expandLine(const std::string& line) const;
  std::string prompt() const;
  std::optional<std::string> variable(std::string_view name) const;
  bool changeDirectory(const std::string& win);

  Environment env_;
  int errorLevel_ = 0;
  bool echo_ = true;
  bool exit_ = false;
  std::vector<std::string> directoryStack_;
  std::map<char, std::string> forVariables_;
  std::vector<Frame*> frames_;
};

}  // namespace plat::cmd
