#include "plat/cmd/interpreter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <limits.h>

#include "plat/cmd/args.h"
#include "plat/cmd/lookup.h"
#include "plat/error.h"
#include "plat/fs/dir.h"
#include "plat/fs/ops.h"
#include "plat/fs/path.h"
#include "plat/process.h"
#include "plat/text.h"

namespace plat::cmd {

namespace {

constexpr const char* kSyntaxError = "The syntax of the command is incorrect.";
constexpr const char* kPathNotFound = "The system cannot find the path specified.";
constexpr const char* kFileNotFound = "The system cannot find the file specified.";
constexpr const char* kAccessDenied = "Access is denied.";
constexpr int kSyntaxErrorLevel = 255;
constexpr int kNotRecognizedErrorLevel = 9009;
// Batch files and CALLed labels nest on the interpreter's own stack.
constexpr std::size_t kMaxFrames = 200;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}
void out(std::string_view text) { writeAll(STDOUT_FILENO, text); }
void outLine(std::string_view text) { out(std::string(text) + "\r\n"); }
void errLine(std::string_view text) { writeAll(STDERR_FILENO, std::string(text) + "\r\n"); }

std::string trimLeft(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && isBlank(s[i])) ++i;
  return std::string(s.substr(i));
}
std::string trim(std::string_view s) {
  std::string t = trimLeft(s);
  while (!t.empty() && isBlank(t.back())) t.pop_back();
  return t;
}

// One line of standard input, read a byte at a time so that programs started later read on from
// where the interpreter stopped. CR and NUL bytes are dropped; nothing at the end of the input.
std::optional<std::string> readInputLine() {
  std::string line;
  bool any = false;
  while (true) {
    char c;
    ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    any = true;
    if (c == '\n') return line;
    if (c != '\r' && c != '\0') line += c;
  }
  if (!any) return std::nullopt;
  return line;
}

bool hasWildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

std::string lastName(const std::string& win) {
  std::size_t cut = win.find_last_of("\\/:");
  return cut == std::string::npos ? win : win.substr(cut + 1);
}
std::string folderOf(const std::string& win) {
  std::size_t cut = win.find_last_of("\\/:");
  return cut == std::string::npos ? "" : win.substr(0, cut + 1);
}

// The full Windows form of a name for messages; the last name may hold wildcards.
std::string absoluteText(const std::string& win) {
  std::string folder = folderOf(win), name = lastName(win);
  plat::fs::WindowsPath path;
  if (plat::fs::parse(folder.empty() ? "." : folder, path) != plat::fs::kOk) return win;
  std::string text = path.text();
  if (text.back() != '\\') text += '\\';
  return text + name;
}

// A file named nul in any folder, in any case, is the null device.
bool isNullDevice(std::string name) {
  while (!name.empty() && name.back() == ':') name.pop_back();
  return equalsIgnoreCase(lastName(name), "nul");
}

std::string messageFor(plat::fs::Error e) {
  switch (e) {
    case plat::fs::kFileNotFound: return kFileNotFound;
    case plat::fs::kPathNotFound: return kPathNotFound;
    case plat::fs::kAccessDenied: return kAccessDenied;
    default: return plat::findErrorText(e).value_or(kAccessDenied);
  }
}

bool parseNumber(std::string_view text, int& value) {
  text = std::string_view(text).substr(0, text.find_first_of(" \t"));
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// The redirections of one command: applied onto the process's own descriptors, so that built-ins
// and started programs alike write where they point, and put back afterwards.
class Redirector {
 public:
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
        bool creating = r.kind != Redirection::Kind::Read && resolved.error == plat::fs::kFileNotFound;
        if (resolved.error != plat::fs::kOk && !creating) {
          errLine(messageFor(resolved.error));
          return false;
        }
        posix = resolved.posix;
      }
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
    for (const auto& s : saved_)
      if (s.first == fd) return;
    saved_.emplace_back(fd, ::fcntl(fd, F_DUPFD_CLOEXEC, 10));
  }
  std::vector<std::pair<int, int>> saved_;
};

// A label line (":name") that names the label, ignoring case.
bool isLabel(const std::string& line, std::string_view name) {
  std::string t = trimLeft(line);
  if (t.empty() || t[0] != ':') return false;
  std::size_t end = t.find_first_of(" \t,;=&|<>", 1);
  return equalsIgnoreCase(std::string_view(t).substr(1, end == std::string::npos ? std::string::npos : end - 1), name);
}

// The label a GOTO or CALL names, and what follows it.
std::string labelName(const std::string& rest, std::string* arguments = nullptr) {
  std::string t = trimLeft(rest);
  if (!t.empty() && t[0] == ':') t.erase(0, 1);
  std::size_t end = t.find_first_of(" \t,;=&|<>");
  if (arguments) *arguments = end == std::string::npos ? "" : t.substr(end);
  return end == std::string::npos ? t : t.substr(0, end);
}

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

std::string currentPosixDirectory() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string("/");
}

}  // namespace

struct Interpreter::Saved {
  Environment env;
  std::string directory;
};

struct Interpreter::Frame {
  std::shared_ptr<const std::vector<std::string>> lines;
  std::size_t next = 0;
  BatchArguments args;
  bool ended = false;
  bool jumped = false;
  std::vector<Saved> locals;
};

Interpreter::Interpreter(Environment env) : env_(std::move(env)) {}
Interpreter::~Interpreter() = default;

int Interpreter::exitStatus(int errorLevel) {
  if (errorLevel == 0) return 0;
  int low = errorLevel & 0xFF;
  return low == 0 ? 0xFF : low;
}

bool Interpreter::fail(int level) {
  errorLevel_ = level;
  return false;
}

bool Interpreter::stopped() const {
  return exit_ || (!frames_.empty() && (frames_.back()->ended || frames_.back()->jumped));
}

std::optional<std::string> Interpreter::variable(std::string_view name) const {
  if (auto value = env_.get(name)) return value;
  if (equalsIgnoreCase(name, "CD")) return plat::fs::currentDirectory();
  if (equalsIgnoreCase(name, "ERRORLEVEL")) return std::to_string(errorLevel_);
  return std::nullopt;
}

std::string Interpreter::expandLine(const std::string& line) const {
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
  Redirector redirector;
  if (!redirector.apply(node.redirections, forVariables_)) return fail(1);
  return runText(substituteForVariables(node.text, forVariables_), false);
}

bool Interpreter::executeBlock(const Node& node) {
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
    case Node::Test::Defined: result = env_.contains(left); break;
    case Node::Test::ErrorLevel: {
      int level = 0;
      if (!parseNumber(left, level)) {
        errLine(kSyntaxError);
        return fail(kSyntaxErrorLevel);
      }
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
  while (nameEnd < text.size() && ((text[nameEnd] >= 'a' && text[nameEnd] <= 'z') ||
                                   (text[nameEnd] >= 'A' && text[nameEnd] <= 'Z')))
    ++nameEnd;
  if (nameEnd > 0 && (nameEnd == text.size() || std::string_view(" \t.:(/\\+,;=[]").find(text[nameEnd]) != std::string_view::npos)) {
    std::string name = upperCase(std::string_view(text).substr(0, nameEnd));
    std::string rest = text.substr(nameEnd);
    if (name == "ECHO") return builtinEcho(rest);
    if (name == "SET") return builtinSet(rest);
    if (name == "CD" || name == "CHDIR") return builtinCd(rest);
    if (name == "PUSHD") return builtinPushd(rest);
    if (name == "POPD") return builtinPopd();
    if (name == "DEL" || name == "ERASE") return builtinDel(rest);
    if (name == "GOTO") return builtinGoto(rest);
    if (name == "CALL") return builtinCall(rest);
    if (name == "EXIT") return builtinExit(rest);
    if (name == "SHIFT") return builtinShift();
    if (name == "SETLOCAL") return builtinSetlocal(rest);
    if (name == "ENDLOCAL") return builtinEndlocal();
    if (name == "PAUSE") return builtinPause();
    if (name == "REM") return true;
  }

  std::size_t wordEnd = 0;
  std::string word = commandWord(text, wordEnd);
  std::string name = withoutQuotes(word);
  std::optional<FoundCommand> found = findCommand(name, env_);
  if (!found) {
    errLine("'" + name + "' is not recognized as an internal or external command,\r\noperable program or batch file.");
    return fail(kNotRecognizedErrorLevel);
  }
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
    std::string raw = lines[frame.next++];
    while (endsWithCaret(raw) && frame.next < lines.size()) {
      raw.pop_back();
      raw += lines[frame.next++];
    }
    std::string first = trimLeft(raw);
    if (!first.empty() && first[0] == ':') continue;
    std::string text = expandLine(raw);
    ParseResult parsed = parseStatement(text);
    while (parsed.status == ParseResult::Status::Incomplete && frame.next < lines.size()) {
      text += "\n" + expandLine(lines[frame.next++]);
      parsed = parseStatement(text);
    }
    if (parsed.status != ParseResult::Status::Ok) {
      errLine(parsed.status == ParseResult::Status::Error ? parsed.error : kSyntaxError);
      errorLevel_ = kSyntaxErrorLevel;
      frame.ended = true;
      break;
    }
    std::string shown = trim(text);
    if (echo_ && !shown.empty() && shown[0] != '@') out("\r\n" + prompt() + shown + "\r\n");
    execute(*parsed.node);
  }
  if (!frame.locals.empty()) {
    Saved& outer = frame.locals.front();
    env_ = std::move(outer.env);
    (void)::chdir(outer.directory.c_str());
  }
  frames_.pop_back();
}

bool Interpreter::runProgram(const std::string& posixPath, const std::string& commandLine) {
  plat::ProcessOptions options;
  options.argv = splitCommandLine(commandLine);
  if (options.argv.empty()) options.argv.push_back(posixPath);
  options.program = posixPath;
  options.environment = env_.forChild();
  pid_t pid = -1;
  if (int rc = plat::startProcess(options, &pid); rc != 0) {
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

bool Interpreter::builtinEcho(const std::string& rest) {
  auto state = [this] { outLine(echo_ ? "ECHO is on." : "ECHO is off."); };
  if (rest.empty()) {
    state();
    return true;
  }
  if (!isBlank(rest[0])) {
    outLine(rest.substr(1));  // "ECHO." and its kin
    return true;
  }
  std::string text = rest.substr(1);
  std::string word = trim(text);
  if (word.empty())
    state();
  else if (equalsIgnoreCase(word, "on"))
    echo_ = true;
  else if (equalsIgnoreCase(word, "off"))
    echo_ = false;
  else
    outLine(text);
  return true;
}

bool Interpreter::builtinSet(const std::string& rest) {
  std::string s = trimLeft(rest);
  if (s.empty()) {
    std::string dump;
    for (const auto& [name, value] : env_.sorted()) {
      if (name.empty() || name[0] == '=' || value.find_first_of("\r\n") != std::string::npos) continue;
      dump += name + "=" + value + "\r\n";
    }
    out(dump);
    return true;
  }
  bool prompting = false;
  if (startsWithIgnoreCase(s, "/p") && (s.size() == 2 || isBlank(s[2]))) {
    prompting = true;
    s = trimLeft(s.substr(2));
  } else if (s[0] == '/') {
    errLine(kSyntaxError);
    return fail(1);
  }
  if (!s.empty() && s[0] == '"') {
    std::size_t last = s.rfind('"');
    s = last > 0 ? s.substr(1, last - 1) : s.substr(1);
  }
  std::size_t eq = s.find('=');
  if (eq == 0 || (prompting && eq == std::string::npos)) {
    errLine(kSyntaxError);
    return fail(1);
  }
  if (eq == std::string::npos) {
    std::string prefix = trim(s), shown;
    for (const auto& [name, value] : env_.sorted())
      if (startsWithIgnoreCase(name, prefix)) shown += name + "=" + value + "\r\n";
    if (shown.empty()) {
      errLine("Environment variable " + prefix + " not defined");
      return fail(1);
    }
    out(shown);
    return true;
  }
  std::string name = s.substr(0, eq), value = s.substr(eq + 1);
  if (prompting) {
    out(value);
    std::optional<std::string> line = readInputLine();
    if (!line || line->empty()) return fail(1);
    value = *line;
  }
  env_.set(name, value);
  return true;
}

bool Interpreter::builtinCd(const std::string& rest) {
  std::string s = trim(rest);
  if (startsWithIgnoreCase(s, "/d") && (s.size() == 2 || isBlank(s[2]))) s = trim(s.substr(2));
  s = trim(withoutQuotes(s));
  if (s.empty()) {
    outLine(plat::fs::currentDirectory());
    return true;
  }
  if (changeDirectory(s)) return true;
  errLine(kPathNotFound);
  return fail(1);
}

bool Interpreter::builtinPushd(const std::string& rest) {
  std::string s = trim(withoutQuotes(rest));
  if (s.empty()) return true;
  std::string here = plat::fs::currentDirectory();
  if (!changeDirectory(s)) {
    errLine(kPathNotFound);
    return fail(1);
  }
  directoryStack_.push_back(here);
  return true;
}

bool Interpreter::builtinPopd() {
  if (directoryStack_.empty()) return true;
  std::string back = directoryStack_.back();
  directoryStack_.pop_back();
  return changeDirectory(back) ? true : fail(1);
}

bool Interpreter::builtinDel(const std::string& rest) {
  bool quiet = false, force = false;
  std::vector<std::string> names;
  for (const std::string& arg : splitBatchArguments(rest)) {
    if (arg[0] != '/') {
      names.push_back(withoutQuotes(arg));
      continue;
    }
    for (std::size_t i = 1; i < arg.size(); ++i) {
      char c = toUpperAscii(arg[i]);
      if (c == 'Q')
        quiet = true;
      else if (c == 'F')
        force = true;
      else {
        errLine("Invalid switch - " + arg);
        return fail(1);
      }
    }
  }
  if (names.empty()) {
    errLine(kSyntaxError);
    return fail(1);
  }
  bool ok = true;
  auto deleteOne = [&](const std::string& win) {
    plat::fs::Attributes attributes;
    if (force && plat::fs::getAttributes(win, attributes) == plat::fs::kOk && attributes.readOnly)
      plat::fs::setReadOnly(win, false);
    if (plat::fs::Error e = plat::fs::deleteFile(win); e != plat::fs::kOk) {
      errLine(absoluteText(win));
      errLine(messageFor(e));
      ok = false;
    }
  };
  for (std::string name : names) {
    plat::fs::Attributes attributes;
    bool exists = plat::fs::getAttributes(name, attributes) == plat::fs::kOk;
    if (!hasWildcard(name) && exists && attributes.directory) name += "\\*";
    if (!hasWildcard(name)) {
      if (exists)
        deleteOne(name);
      else {
        errLine("Could Not Find " + absoluteText(name));
        ok = false;
      }
      continue;
    }
    std::string pattern = lastName(name);
    if (!quiet && (pattern == "*" || pattern == "*.*")) {
      out(absoluteText(name) + ", Are you sure (Y/N)? ");
      std::optional<std::string> answer = readInputLine();
      out("\r\n");
      if (!answer || answer->empty() || ((*answer)[0] != 'Y' && (*answer)[0] != 'y')) continue;
    }
    std::vector<plat::fs::DirEntry> entries;
    plat::fs::findFiles(name, entries);
    bool any = false;
    for (const plat::fs::DirEntry& e : entries) {
      if (e.directory) continue;
      any = true;
      deleteOne(folderOf(name) + e.name);
    }
    if (!any) {
      errLine("Could Not Find " + absoluteText(name));
      ok = false;
    }
  }
  return ok ? true : fail(1);
}

bool Interpreter::builtinGoto(const std::string& rest) {
  if (frames_.empty()) return true;
  Frame& frame = *frames_.back();
  std::string name = labelName(rest);
  if (equalsIgnoreCase(name, "eof")) {
    frame.ended = true;
    return true;
  }
  const std::vector<std::string>& lines = *frame.lines;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    std::size_t index = (frame.next + k) % lines.size();
    if (isLabel(lines[index], name)) {
      frame.next = index + 1;
      frame.jumped = true;
      return true;
    }
  }
  errLine("The system cannot find the batch label specified - " + name);
  frame.ended = true;
  return fail(1);
}

bool Interpreter::builtinCall(const std::string& rest) {
  std::string s = trimLeft(rest);
  if (s.empty()) return true;
  if (s[0] != ':') return runText(s, true);
  if (frames_.empty()) {
    errLine("Invalid attempt to call batch label outside of batch script.");
    return fail(1);
  }
  Frame& current = *frames_.back();
  std::string arguments;
  std::string name = labelName(s, &arguments);
  const std::vector<std::string>& lines = *current.lines;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    std::size_t index = (current.next + k) % lines.size();
    if (!isLabel(lines[index], name)) continue;
    Frame frame;
    frame.lines = current.lines;
    frame.next = index + 1;
    frame.args.args.push_back(":" + name);
    for (std::string& a : splitBatchArguments(arguments)) frame.args.args.push_back(std::move(a));
    frame.args.all = trimLeft(arguments);
    runFrame(frame);
    return errorLevel_ == 0;
  }
  errLine("The system cannot find the batch label specified - " + name);
  return fail(1);
}

bool Interpreter::builtinExit(const std::string& rest) {
  std::vector<std::string> args = splitBatchArguments(rest);
  std::size_t i = 0;
  bool batchOnly = !args.empty() && equalsIgnoreCase(args[0], "/b");
  if (batchOnly) ++i;
  if (i < args.size()) {
    int code = 0;
    errorLevel_ = parseNumber(args[i], code) ? code : 0;
  }
  if (batchOnly && !frames_.empty())
    frames_.back()->ended = true;
  else
    exit_ = true;
  return errorLevel_ == 0;
}

bool Interpreter::builtinShift() {
  if (!frames_.empty()) ++frames_.back()->args.shift;
  return true;
}

bool Interpreter::builtinSetlocal(const std::string& rest) {
  for (const std::string& arg : splitBatchArguments(rest)) {
    if (!equalsIgnoreCase(arg, "enableextensions") && !equalsIgnoreCase(arg, "disabledelayedexpansion")) {
      errLine(kSyntaxError);
      return fail(1);
    }
  }
  if (!frames_.empty()) frames_.back()->locals.push_back(Saved{env_, currentPosixDirectory()});
  return true;
}

bool Interpreter::builtinEndlocal() {
  if (frames_.empty() || frames_.back()->locals.empty()) return true;
  Saved saved = std::move(frames_.back()->locals.back());
  frames_.back()->locals.pop_back();
  env_ = std::move(saved.env);
  (void)::chdir(saved.directory.c_str());
  return true;
}

bool Interpreter::builtinPause() {
  out("Press any key to continue . . . ");
  readInputLine();
  out("\r\n");
  return true;
}

}  // namespace plat::cmd
