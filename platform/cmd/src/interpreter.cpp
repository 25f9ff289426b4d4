// The interpreter's engine: statements and blocks, batch files and their frames, redirections and
// the programs it starts. The built-in commands are in builtins.cpp.
#include "plat/cmd/interpreter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "internal.h"
#include "plat/cmd/args.h"
#include "plat/cmd/lookup.h"
#include "plat/fs/dir.h"
#include "plat/fs/ops.h"
#include "plat/fs/path.h"
#include "plat/process.h"
#include "plat/text.h"

namespace plat::cmd {

using namespace detail;

namespace {

constexpr int kNotRecognizedErrorLevel = 9009;
// Batch files and CALLed labels nest on the interpreter's own stack.
constexpr std::size_t kMaxFrames = 200;

// A file named nul in any folder, in any case, is the null device.
bool isNullDevice(std::string name) {
  while (!name.empty() && name.back() == ':') name.pop_back();
  return equalsIgnoreCase(lastName(name), "nul");
}

// The redirections of one command: applied onto the process's own descriptors, so that built-ins
// and started programs alike write where they point, and put back afterwards.
class Redirector {
 public:
  // Undoes the saved descriptors, also those of an apply that failed halfway. A negative copy
  // means the descriptor was not open before, so it is closed again.
  ~Redirector() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second >= 0) {
        ::dup2(it->second, it->first);
        ::close(it->second);
      } else {
        ::close(it->first);
      }
    }
  }

  bool apply(const std::vector<Redirection>& redirections, const std::map<char, std::string>& forVariables) {
    // Order matters: >file 2>&1 sends both streams to the file, while 2>&1 >file leaves errors on
    // the old output.
    for (const Redirection& r : redirections) {
      if (r.kind == Redirection::Kind::Duplicate) {
        save(r.fd);
        if (::dup2(r.sourceFd, r.fd) < 0) {
          errLine("The handle could not be duplicated during redirection of handle " + std::to_string(r.fd) + ".");
          return false;
        }
        continue;
      }
      std::string name = withoutQuotes(substituteForVariables(r.target, forVariables));
      std::string posix;
      if (isNullDevice(name)) {
        posix = "/dev/null";
      } else {
        plat::fs::Resolved resolved = plat::fs::resolve(name);
        // A missing file is no error when writing, as open creates it; the path that came with the
        // error is used.
        bool creating = r.kind != Redirection::Kind::Read && resolved.error == plat::fs::kFileNotFound;
        if (resolved.error != plat::fs::kOk && !creating) {
          errLine(messageFor(resolved.error));
          return false;
        }
        posix = resolved.posix;
      }
      // Keeps this temporary descriptor out of started programs; the copy dup2 makes does not
      // carry the flag.
      int flags = O_CLOEXEC;
      if (r.kind == Redirection::Kind::Read)
        flags |= O_RDONLY;
      else
        flags |= O_WRONLY | O_CREAT | (r.kind == Redirection::Kind::Append ? O_APPEND : O_TRUNC);
      int fd = ::open(posix.c_str(), flags, 0666);
      if (fd < 0) {
        errLine(messageFor(plat::fs::fromErrno(errno == EISDIR ? EACCES : errno)));
        return false;
      }
      save(r.fd);
      ::dup2(fd, r.fd);
      ::close(fd);
    }
    return true;
  }

 private:
  void save(int fd) {
    // Only the first copy is the original. Saving again for a second redirection of the same
    // descriptor would restore the first redirection's file.
    for (const auto& s : saved_)
      if (s.first == fd) return;
    // Copies are numbered from 10 up to stay clear of single-digit handles; fcntl gives -1 for a
    // closed descriptor, which the destructor relies on.
    saved_.emplace_back(fd, ::fcntl(fd, F_DUPFD_CLOEXEC, 10));
  }
  std::vector<std::pair<int, int>> saved_;
};

// Tells whether a line is continued. Carets pair up, so a^ is continued and a^^ is not, and inside
// quotes a caret is plain.
bool endsWithCaret(const std::string& line) {
  bool quoted = false, escaped = false;
  for (char c : line) {
    if (escaped) {
      escaped = false;
      continue;
    }
    if (c == '"') quoted = !quoted;
    if (c == '^' && !quoted) escaped = true;
  }
  return escaped;
}

}  // namespace

Interpreter::Interpreter(Environment env) : env_(std::move(env)) {}
Interpreter::~Interpreter() = default;

int Interpreter::exitStatus(int errorLevel) {
  if (errorLevel == 0) return 0;
  // 9009 leaves as 49, its low byte; 256 would leave as 0 and becomes 255.
  int low = errorLevel & 0xFF;
  return low == 0 ? 0xFF : low;
}

bool Interpreter::fail(int level) {
  errorLevel_ = level;
  return false;
}

// Checked between the parts of a statement, so that EXIT, EXIT /B and GOTO cut short the blocks
// and loops around them. Only the innermost frame counts: a subroutine that ended does not stop
// its caller.
bool Interpreter::stopped() const {
  return exit_ || (!frames_.empty() && (frames_.back()->ended || frames_.back()->jumped));
}

std::optional<std::string> Interpreter::variable(std::string_view name) const {
  // The environment comes first, so a variable the user named CD or ERRORLEVEL hides the computed
  // value.
  if (auto value = env_.get(name)) return value;
  if (equalsIgnoreCase(name, "CD")) return plat::fs::currentDirectory();
  if (equalsIgnoreCase(name, "ERRORLEVEL")) return std::to_string(errorLevel_);
  return std::nullopt;
}

std::string Interpreter::expandLine(const std::string& line) const {
  // A null pointer selects the command-line rules of expandPercent, where undefined names stay as
  // written.
  const BatchArguments* batch = frames_.empty() ? nullptr : &frames_.back()->args;
  return expandPercent(line, [this](std::string_view name) { return variable(name); }, batch);
}

std::string Interpreter::prompt() const { return plat::fs::currentDirectory() + ">"; }

bool Interpreter::changeDirectory(const std::string& win) {
  plat::fs::Resolved r = plat::fs::resolve(win);
  struct stat st;
  if (r.error != plat::fs::kOk || ::stat(r.posix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return ::chdir(r.posix.c_str()) == 0;
}

int Interpreter::runLine(const std::string& text) {
  // The whole line is expanded before any of it runs: in set A=1& echo %A% the echo shows the
  // value from before the line.
  ParseResult parsed = parseStatement(expandLine(text));
  if (parsed.status != ParseResult::Status::Ok) {
    errLine(parsed.status == ParseResult::Status::Error ? parsed.error : kSyntaxError);
    errorLevel_ = kSyntaxErrorLevel;
    return errorLevel_;
  }
  execute(*parsed.node);
  return errorLevel_;
}

int Interpreter::runInteractive() {
  while (!exit_) {
    if (echo_) out("\r\n" + prompt());
    std::optional<std::string> line = readInputLine();
    if (!line) break;
    std::string text = expandLine(*line);
    ParseResult parsed = parseStatement(text);
    while (parsed.status == ParseResult::Status::Incomplete) {
      out("More? ");
      std::optional<std::string> more = readInputLine();
      if (!more) break;
      text += "\n" + expandLine(*more);
      parsed = parseStatement(text);
    }
    if (parsed.status != ParseResult::Status::Ok) {
      errLine(parsed.status == ParseResult::Status::Error ? parsed.error : kSyntaxError);
      errorLevel_ = kSyntaxErrorLevel;
      continue;
    }
    execute(*parsed.node);
  }
  return errorLevel_;
}

bool Interpreter::execute(const Node& node) {
  if (stopped()) return true;
  switch (node.kind) {
    case Node::Kind::Empty: return true;
    case Node::Kind::Simple: return executeSimple(node);
    case Node::Kind::Block: return executeBlock(node);
    case Node::Kind::If: return executeIf(node);
    case Node::Kind::For: return executeFor(node);
    case Node::Kind::Sequence:
      execute(*node.children[0]);
      return execute(*node.children[1]);
    case Node::Kind::And: {
      // The operators test the returned result, not the error level, because a built-in that
      // succeeds can leave an older failure level in place.
      bool ok = execute(*node.children[0]);
      if (!ok || stopped()) return ok;
      return execute(*node.children[1]);
    }
    case Node::Kind::Or: {
      bool ok = execute(*node.children[0]);
      if (ok || stopped()) return ok;
      return execute(*node.children[1]);
    }
  }
  return true;
}

bool Interpreter::executeSimple(const Node& node) {
  // Lives until runText returns, and that waits for a started program, so the descriptors are put
  // back only when the command is done.
  Redirector redirector;
  if (!redirector.apply(node.redirections, forVariables_)) return fail(1);
  return runText(substituteForVariables(node.text, forVariables_), false);
}

bool Interpreter::executeBlock(const Node& node) {
  // Applied once around the block, so its commands share one open file and do not truncate each
  // other's output.
  Redirector redirector;
  if (!redirector.apply(node.redirections, forVariables_)) return fail(1);
  bool ok = true;
  for (const NodePtr& child : node.children) {
    if (stopped()) break;
    ok = execute(*child);
  }
  return ok;
}

bool Interpreter::executeIf(const Node& node) {
  std::string left = substituteForVariables(node.left, forVariables_);
  bool result = false;
  switch (node.test) {
    case Node::Test::Compare: {
      std::string right = substituteForVariables(node.right, forVariables_);
      // Compared as text with the quotes kept, so "a" and a differ.
      result = node.ignoreCase ? equalsIgnoreCase(left, right) : left == right;
      break;
    }
    case Node::Test::Exist: {
      std::string name = withoutQuotes(left);
      if (hasWildcard(name)) {
        std::vector<plat::fs::DirEntry> entries;
        result = plat::fs::findFiles(name, entries) == plat::fs::kOk && !entries.empty();
      } else {
        plat::fs::Attributes attributes;
        result = plat::fs::getAttributes(name, attributes) == plat::fs::kOk;
      }
      break;
    }
    // Asks the environment alone; CD and ERRORLEVEL count only when someone has set them.
    case Node::Test::Defined: result = env_.contains(left); break;
    case Node::Test::ErrorLevel: {
      int level = 0;
      if (!parseNumber(left, level)) {
        errLine(kSyntaxError);
        return fail(kSyntaxErrorLevel);
      }
      // At or above: level 3 also meets IF ERRORLEVEL 1.
      result = errorLevel_ >= level;
      break;
    }
  }
  if (node.negate) result = !result;
  if (result) return execute(*node.then);
  if (node.otherwise) return execute(*node.otherwise);
  return true;
}

bool Interpreter::executeFor(const Node& node) {
  // The list is complete before the first turn, so files the body creates or deletes do not change
  // it. Plain items keep their quotes; a pattern that finds no files adds no turns.
  std::vector<std::string> values;
  for (const std::string& raw : node.set) {
    std::string item = substituteForVariables(raw, forVariables_);
    std::string name = withoutQuotes(item);
    if (!hasWildcard(name)) {
      values.push_back(item);
      continue;
    }
    std::vector<plat::fs::DirEntry> entries;
    if (plat::fs::findFiles(name, entries) != plat::fs::kOk) continue;
    for (const plat::fs::DirEntry& e : entries)
      if (!e.directory) values.push_back(folderOf(name) + e.name);
  }
  auto previous = forVariables_.find(node.variable);
  // The value an outer loop gave the same variable is put back afterwards.
  std::optional<std::string> saved;
  if (previous != forVariables_.end()) saved = previous->second;
  bool ok = true;
  for (const std::string& value : values) {
    forVariables_[node.variable] = value;
    if (echo_ && !node.body->quiet)
      out("\r\n" + prompt() + trim(substituteForVariables(node.body->source, forVariables_)) + "\r\n");
    ok = execute(*node.body);
    if (stopped()) break;
  }
  if (saved)
    forVariables_[node.variable] = *saved;
  else
    forVariables_.erase(node.variable);
  return ok;
}

bool Interpreter::runText(const std::string& rawText, bool call) {
  std::string text = trimLeft(rawText);
  if (text.empty()) return true;

  // A built-in is its name followed by the end or a delimiter ("echo.", "cd..", "cd\").
  std::size_t nameEnd = 0;
  while (nameEnd < text.size() && plat::isAsciiLetter(text[nameEnd])) ++nameEnd;
  // "cd.." splits into CD and the rest "..", while set1 is no built-in, since a digit does not end
  // a name. notepad.exe passes this test too, but finds no built-in and goes on to the file
  // search.
  if (nameEnd > 0 && (nameEnd == text.size() || std::string_view(" \t.:(/\\+,;=[]").find(text[nameEnd]) != std::string_view::npos)) {
    std::string name = upperCase(std::string_view(text).substr(0, nameEnd));
    std::string rest = text.substr(nameEnd);
    if (std::optional<bool> ran = runBuiltin(name, rest)) return *ran;
  }

  std::size_t wordEnd = 0;
  std::string word = commandWord(text, wordEnd);
  std::string name = withoutQuotes(word);
  std::optional<FoundCommand> found = findCommand(name, env_);
  if (!found) {
    errLine("'" + name + "' is not recognized as an internal or external command,\r\noperable program or batch file.");
    return fail(kNotRecognizedErrorLevel);
  }
  // A batch file gets the raw text after the word; a program gets the whole line, because its
  // first word becomes argv[0].
  if (found->kind == FoundCommand::Kind::Batch) return runBatch(found->posixPath, word, text.substr(wordEnd), call);
  return runProgram(found->posixPath, text);
}

bool Interpreter::runBatch(const std::string& posixPath, const std::string& name, const std::string& arguments,
                           bool call) {
  std::string content;
  int fd = ::open(posixPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    errLine("The batch file cannot be found.");
    return fail(1);
  }
  char buffer[8192];
  // The file is read whole before its first line runs, so changes made to it meanwhile have no
  // effect on this run.
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) content.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);

  auto lines = std::make_shared<std::vector<std::string>>();
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines->push_back(std::move(line));
    start = end + 1;
  }

  Frame frame;
  frame.lines = lines;
  frame.args.args.push_back(name);
  for (std::string& a : splitBatchArguments(arguments)) frame.args.args.push_back(std::move(a));
  // %* keeps the arguments as written, with their commas and quotes; only the delimiters in front
  // go.
  std::size_t first = arguments.find_first_not_of(" \t,;=");
  frame.args.all = first == std::string::npos ? "" : arguments.substr(first);

  Frame* caller = frames_.empty() ? nullptr : frames_.back();
  bool echo = echo_;
  runFrame(frame);
  if (!caller) echo_ = echo;  // a batch file run from the command line leaves the echo state as it found it
  if (caller && !call) caller->ended = true;  // one started without CALL does not return to its caller
  return errorLevel_ == 0;
}

void Interpreter::runFrame(Frame& frame) {
  // Refused before the frame is pushed, so there is nothing to pop.
  if (frames_.size() >= kMaxFrames) {
    // Endless recursion ends every batch file that is running, as CMD ends them.
    errLine("Batch recursion exceeds stack limits.");
    for (Frame* f : frames_) f->ended = true;
    errorLevel_ = 1;
    return;
  }
  frames_.push_back(&frame);
  const std::vector<std::string>& lines = *frame.lines;
  while (!exit_ && !frame.ended && frame.next < lines.size()) {
    frame.jumped = false;
    // next moves on before the statement runs, so that GOTO can overwrite it and a CALL returns to
    // the following line.
    std::string raw = lines[frame.next++];
    while (endsWithCaret(raw) && frame.next < lines.size()) {
      // The caret goes and the next line joins directly: "echo a^" and "b" give "echo ab".
      raw.pop_back();
      raw += lines[frame.next++];
    }
    std::string first = trimLeft(raw);
    // Skipped before expansion, so percent signs in labels and :: comments have no effect.
    if (!first.empty() && first[0] == ':') continue;
    std::string text = expandLine(raw);
    ParseResult parsed = parseStatement(text);
    while (parsed.status == ParseResult::Status::Incomplete && frame.next < lines.size()) {
      // The lines of a block are expanded before it runs, so a variable set inside it still shows
      // its old value there.
      text += "\n" + expandLine(lines[frame.next++]);
      parsed = parseStatement(text);
    }
    if (parsed.status != ParseResult::Status::Ok) {
      errLine(parsed.status == ParseResult::Status::Error ? parsed.error : kSyntaxError);
      errorLevel_ = kSyntaxErrorLevel;
      // A syntax error ends this batch file, also when a parenthesis is still open at its end.
      frame.ended = true;
      break;
    }
    std::string shown = trim(text);
    if (echo_ && !shown.empty() && shown[0] != '@') out("\r\n" + prompt() + shown + "\r\n");
    execute(*parsed.node);
  }
  if (!frame.locals.empty()) {
    // The oldest snapshot holds the state before the first open SETLOCAL, so restoring it undoes
    // the later ones as well.
    Saved& outer = frame.locals.front();
    env_ = std::move(outer.env);
    (void)::chdir(outer.directory.c_str());
  }
  frames_.pop_back();
}

bool Interpreter::runProgram(const std::string& posixPath, const std::string& commandLine) {
  plat::ProcessOptions options;
  // argv[0] stays the name as typed; the file to run is passed apart.
  options.argv = splitCommandLine(commandLine);
  if (options.argv.empty()) options.argv.push_back(posixPath);
  options.program = posixPath;
  options.environment = env_.forChild();
  pid_t pid = -1;
  if (int rc = plat::startProcess(options, &pid); rc != 0) {
    // The file was found but cannot be run: level 5. Below, a missing file gives 2 and other
    // failures 1.
    if (rc == EACCES || rc == ENOEXEC) {
      errLine(kAccessDenied);
      return fail(5);
    }
    errLine(messageFor(plat::fs::fromErrno(rc)));
    return fail(rc == ENOENT ? 2 : 1);
  }
  int status = 0;
  if (plat::waitForProcess(pid, &status) != 0) return fail(1);
  errorLevel_ = plat::exitCodeOf(status);
  return errorLevel_ == 0;
}

}  // namespace plat::cmd
