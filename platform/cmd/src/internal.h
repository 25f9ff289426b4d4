// What the interpreter's engine and its built-in commands share: the texts of common failures,
// the standard streams, names and numbers of the command line, and the interpreter's frames.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plat/cmd/interpreter.h"
#include "plat/fs/error.h"

namespace plat::cmd {

namespace detail {

constexpr const char* kSyntaxError = "The syntax of the command is incorrect.";
constexpr const char* kPathNotFound = "The system cannot find the path specified.";
constexpr const char* kFileNotFound = "The system cannot find the file specified.";
constexpr const char* kAccessDenied = "Access is denied.";
constexpr int kSyntaxErrorLevel = 255;

inline bool isBlank(char c) { return c == ' ' || c == '\t'; }
// Written whole to standard output or error; a line ends in CR LF.
void out(std::string_view text);
void outLine(std::string_view text);
void errLine(std::string_view text);

std::string trimLeft(std::string_view s);
std::string trim(std::string_view s);

// One line of standard input, read a byte at a time so that programs started later read on from
// where the interpreter stopped. CR and NUL bytes are dropped; nothing at the end of the input.
std::optional<std::string> readInputLine();

bool hasWildcard(std::string_view name);
// The last name of a Windows path, and the folder before it with its separator.
std::string lastName(const std::string& win);
std::string folderOf(const std::string& win);

// The message CMD shows for a file system error.
std::string messageFor(plat::fs::Error e);
// A decimal number up to the first blank.
bool parseNumber(std::string_view text, int& value);

}  // namespace detail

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

}  // namespace plat::cmd
