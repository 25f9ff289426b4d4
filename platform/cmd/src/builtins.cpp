// The built-in commands of the interpreter: ECHO, SET, CD, PUSHD, POPD, DEL, GOTO, CALL, EXIT,
// SHIFT, SETLOCAL, ENDLOCAL, PAUSE and REM.
#include <unistd.h>

#include <limits.h>

#include "internal.h"
#include "plat/cmd/args.h"
#include "plat/fs/dir.h"
#include "plat/fs/ops.h"
#include "plat/fs/path.h"
#include "plat/text.h"

namespace plat::cmd {

using namespace detail;

namespace {

// The full Windows form of a name for messages; the last name may hold wildcards.
std::string absoluteText(const std::string& win) {
  // The last name is split off first so that wildcards stay out of the path parser. With C:\work
  // as the current folder, *.txt becomes C:\work\*.txt.
  std::string folder = folderOf(win), name = lastName(win);
  plat::fs::WindowsPath path;
  if (plat::fs::parse(folder.empty() ? "." : folder, path) != plat::fs::kOk) return win;
  std::string text = path.text();
  if (text.back() != '\\') text += '\\';
  return text + name;
}

// A label line (":name") that names the label, ignoring case.
bool isLabel(const std::string& line, std::string_view name) {
  std::string t = trimLeft(line);
  if (t.empty() || t[0] != ':') return false;
  // The label ends at the first delimiter, so ":done and more text" still names done.
  std::size_t end = t.find_first_of(" \t,;=&|<>", 1);
  return equalsIgnoreCase(std::string_view(t).substr(1, end == std::string::npos ? std::string::npos : end - 1), name);
}

// The label a GOTO or CALL names, and what follows it.
std::string labelName(const std::string& rest, std::string* arguments = nullptr) {
  std::string t = trimLeft(rest);
  if (!t.empty() && t[0] == ':') t.erase(0, 1);
  std::size_t end = t.find_first_of(" \t,;=&|<>");
  // The delimiter stays in front of the arguments: ":sub a b" gives sub and " a b".
  if (arguments) *arguments = end == std::string::npos ? "" : t.substr(end);
  return end == std::string::npos ? t : t.substr(0, end);
}

std::string currentPosixDirectory() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string("/");
}

}  // namespace

// Nothing means no built-in has this name, which sends runText on to look for a file; false means
// one ran and failed. The names are compared exactly, so the caller passes upper case.
std::optional<bool> Interpreter::runBuiltin(std::string_view name, const std::string& rest) {
  using Run = bool (Interpreter::*)(const std::string& rest);
  static constexpr struct {
    std::string_view name;
    Run run;
  } kBuiltins[] = {
      {"ECHO", &Interpreter::builtinEcho},         {"SET", &Interpreter::builtinSet},
      {"CD", &Interpreter::builtinCd},             {"CHDIR", &Interpreter::builtinCd},
      {"PUSHD", &Interpreter::builtinPushd},       {"POPD", &Interpreter::builtinPopd},
      {"DEL", &Interpreter::builtinDel},           {"ERASE", &Interpreter::builtinDel},
      {"GOTO", &Interpreter::builtinGoto},         {"CALL", &Interpreter::builtinCall},
      {"EXIT", &Interpreter::builtinExit},         {"SHIFT", &Interpreter::builtinShift},
      {"SETLOCAL", &Interpreter::builtinSetlocal}, {"ENDLOCAL", &Interpreter::builtinEndlocal},
      {"PAUSE", &Interpreter::builtinPause},       {"REM", &Interpreter::builtinRem},
  };
  for (const auto& builtin : kBuiltins)
    if (builtin.name == name) return (this->*builtin.run)(rest);
  return std::nullopt;
}

bool Interpreter::builtinEcho(const std::string& rest) {
  auto state = [this] { outLine(echo_ ? "ECHO is on." : "ECHO is off."); };
  if (rest.empty()) {
    state();
    return true;
  }
  // The rest still starts with the character that ended the name. ECHO.text therefore prints text,
  // and ECHO. alone prints an empty line.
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

// Without text it lists the variables, without an equals sign those with a prefix, and otherwise
// it assigns. Success leaves the error level as it was; failures set it to 1.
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
    // The last quote ends the text and what follows it is ignored: "A=b c" x sets A to b c. If the
    // opening quote is the only one, all after it counts.
    s = last > 0 ? s.substr(1, last - 1) : s.substr(1);
  }
  std::size_t eq = s.find('=');
  if (eq == 0 || (prompting && eq == std::string::npos)) {
    errLine(kSyntaxError);
    return fail(1);
  }
  if (eq == std::string::npos) {
    // SET PA thus shows PATH and PATHEXT.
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
    // An empty answer or the end of the input keeps the old value and counts as a failure.
    if (!line || line->empty()) return fail(1);
    value = *line;
  }
  env_.set(name, value);
  return true;
}

bool Interpreter::builtinCd(const std::string& rest) {
  std::string s = trim(rest);
  // The switch is accepted and dropped; the change is the same without it.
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
  // Taken before the change, but pushed only once that has worked, so a failed PUSHD leaves the
  // stack alone.
  std::string here = plat::fs::currentDirectory();
  if (!changeDirectory(s)) {
    errLine(kPathNotFound);
    return fail(1);
  }
  directoryStack_.push_back(here);
  return true;
}

bool Interpreter::builtinPopd(const std::string&) {
  if (directoryStack_.empty()) return true;
  std::string back = directoryStack_.back();
  // Removed before the change is tried, so a folder that is gone cannot block the entries below
  // it.
  directoryStack_.pop_back();
  return changeDirectory(back) ? true : fail(1);
}

bool Interpreter::builtinDel(const std::string& rest) {
  bool quiet = false, force = false;
  std::vector<std::string> names;
  // All arguments are read before anything is deleted, so a bad switch after a file name still
  // deletes nothing.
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
  // Reports a failure and notes it, but lets the remaining files have their turn.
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
    // A folder stands for its files: temp becomes temp\*, which then asks first unless /Q was
    // given.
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
      // A refusal, or the end of the input, skips this name without counting as a failure.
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
    // The search starts after the current statement and wraps to the top: with 10 lines and next
    // at 7 it tries 7, 8, 9, then 0 to 6. Of two equal labels the first one met in that order
    // wins.
    std::size_t index = (frame.next + k) % lines.size();
    if (isLabel(lines[index], name)) {
      frame.next = index + 1;
      // Makes stopped answer true, so the rest of this line, block or loop is skipped until
      // runFrame takes the next line.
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
  // The flag makes runBatch return here instead of ending the calling batch file.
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
    // The subroutine gets a frame of its own over the same shared lines. GOTO, SHIFT and EXIT /B
    // inside it leave the caller's position and arguments alone, so the caller goes on after the
    // CALL.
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
    // Text that is not a number gives 0; with no argument the current level stays.
    errorLevel_ = parseNumber(args[i], code) ? code : 0;
  }
  // /b ends only the innermost frame; with no batch file running it ends the interpreter, like a
  // plain EXIT.
  if (batchOnly && !frames_.empty())
    frames_.back()->ended = true;
  else
    exit_ = true;
  return errorLevel_ == 0;
}

bool Interpreter::builtinShift(const std::string&) {
  // Only the offset moves; %* keeps the full text.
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
  // A full copy of the environment, kept in the frame so that runFrame can undo it if ENDLOCAL is
  // missing. Outside a batch file there is nothing to hold it and nothing happens.
  if (!frames_.empty()) frames_.back()->locals.push_back(Saved{env_, currentPosixDirectory()});
  return true;
}

bool Interpreter::builtinEndlocal(const std::string&) {
  if (frames_.empty() || frames_.back()->locals.empty()) return true;
  Saved saved = std::move(frames_.back()->locals.back());
  frames_.back()->locals.pop_back();
  env_ = std::move(saved.env);
  (void)::chdir(saved.directory.c_str());
  return true;
}

bool Interpreter::builtinPause(const std::string&) {
  out("Press any key to continue . . . ");
  // What is typed does not matter, and the end of the input also goes on.
  readInputLine();
  out("\r\n");
  return true;
}

bool Interpreter::builtinRem(const std::string&) { return true; }

}  // namespace plat::cmd
