// zarvcmd: the command interpreter of the workbench's build tree.
//
//   zarvcmd /c TEXT   runs TEXT and ends with its error level
//   zarvcmd /k TEXT   runs TEXT, then reads commands from standard input until EXIT or its end
//   zarvcmd           reads commands from standard input
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "plat/cmd/args.h"
#include "plat/cmd/interpreter.h"

extern char** environ;

int main(int argc, char** argv) {
  // Redirections and started programs expect the three standard descriptors to exist.
  for (int fd = 0; fd <= 2; ++fd)
    if (::fcntl(fd, F_GETFD) < 0) ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);

  plat::cmd::Interpreter interpreter(plat::cmd::Environment::fromProcess(environ));
  if (argc < 2) return plat::cmd::Interpreter::exitStatus(interpreter.runInteractive());

  std::string option = argv[1];
  bool keep = plat::cmd::equalsIgnoreCase(option, "/k");
  if (!keep && !plat::cmd::equalsIgnoreCase(option, "/c")) {
    std::string message = "Invalid switch - " + option + "\r\n";
    (void)!::write(STDERR_FILENO, message.data(), message.size());
    return 1;
  }
  std::string text;
  for (int i = 2; i < argc; ++i) {
    if (i > 2) text += ' ';
    text += argv[i];
  }
  interpreter.runLine(plat::cmd::stripOuterQuotes(text));
  if (keep && !interpreter.exitRequested()) interpreter.runInteractive();
  return plat::cmd::Interpreter::exitStatus(interpreter.errorLevel());
}
