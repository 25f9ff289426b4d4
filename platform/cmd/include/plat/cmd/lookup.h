// Finding the file a command word names: in the current folder, then along PATH, trying the
// extensions of PATHEXT.
#pragma once

#include <optional>
#include <string>

namespace plat::cmd {

class Environment;

struct FoundCommand {
  enum class Kind { Batch, Program };
  Kind kind = Kind::Program;
  std::string windowsPath;  // as looked for: folder and name, extension added
  std::string posixPath;    // the file on disk
};

// A name holding a folder (a '\', '/' or ':') is looked for there only. In each folder the name
// itself is tried when it has an extension, then the name with each extension of PATHEXT, then,
// for programs of this system, the bare name of an executable file. .BAT and .CMD files are batch
// files; any other match is a program (a file of a PATHEXT extension even when it cannot be run,
// so that starting it says why).
std::optional<FoundCommand> findCommand(const std::string& name, const Environment& env);

}  // namespace plat::cmd
