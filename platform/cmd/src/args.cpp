/*
 * Takes raw command text apart without keeping state, by two sets of rules. Argument vectors for
 * started programs follow the C runtime's backslash and quote rules and drop the quotes; batch
 * arguments keep their quotes and also end at commas, semicolons and equals signs. The splitting
 * scans carry a quote flag, so a quote left open runs to the end of the text instead of failing.
 */
#include "plat/cmd/args.h"
#include "plat/text.h"

#include "internal.h"

namespace plat::cmd {

namespace {

using detail::isBlank;

bool isArgumentDelimiter(char c) { return isBlank(c) || c == ',' || c == ';' || c == '='; }

}  // namespace

std::vector<std::string> splitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0, n = line.size();
  while (true) {
    while (i < n && isBlank(line[i])) ++i;
    if (i >= n) break;
    std::string word;
    bool quoted = false;
    while (i < n && (quoted || !isBlank(line[i]))) {
      if (line[i] == '\\') {
        std::size_t backslashes = 0;
        while (i < n && line[i] == '\\') ++backslashes, ++i;
        // Backslashes escape only in front of a quote: each pair gives one, and an odd one makes
        // the quote plain text. Three and a quote give \", while the one in C:\dir stays.
        if (i < n && line[i] == '"') {
          word.append(backslashes / 2, '\\');
          if (backslashes % 2) {
            word += '"';
            ++i;
          }
        } else {
          word.append(backslashes, '\\');
        }
      } else if (line[i] == '"') {
        // Inside quotes a doubled quote gives one and quoting goes on, so "a""b" becomes a"b.
        if (quoted && i + 1 < n && line[i + 1] == '"') {
          word += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        word += line[i++];
      }
    }
    words.push_back(std::move(word));
  }
  return words;
}

std::vector<std::string> splitBatchArguments(std::string_view text) {
  std::vector<std::string> args;
  std::size_t i = 0, n = text.size();
  while (true) {
    while (i < n && isArgumentDelimiter(text[i])) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    while (i < n && (quoted || !isArgumentDelimiter(text[i]))) {
      if (text[i] == '"') quoted = !quoted;
      arg += text[i++];
    }
    args.push_back(std::move(arg));
  }
  return args;
}

std::string commandWord(std::string_view text, std::size_t& end) {
  std::size_t i = 0, n = text.size();
  while (i < n && isBlank(text[i])) ++i;
  std::size_t start = i;
  bool quoted = false;
  while (i < n && (quoted || !isArgumentDelimiter(text[i]))) {
    if (text[i] == '"') quoted = !quoted;
    ++i;
  }
  // An index into the original text, so the caller can take what follows the word unchanged.
  end = i;
  return std::string(text.substr(start, i - start));
}

std::string withoutQuotes(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '"') out += c;
  return out;
}

std::string stripOuterQuotes(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && isBlank(text[first])) ++first;
  if (first >= text.size() || text[first] != '"') return std::string(text);
  std::string out(text.substr(first + 1));
  // Only the last quote goes, wherever it stands: "a" b "c" becomes a" b "c.
  if (std::size_t last = out.rfind('"'); last != std::string::npos) out.erase(last, 1);
  return out;
}

std::optional<std::vector<std::string>> interpreterArguments(std::string_view line) {
  // The first word, by the runtime's rules, and where it ends in the raw line.
  std::size_t i = 0, n = line.size();
  while (i < n && isBlank(line[i])) ++i;
  std::size_t start = i;
  bool quoted = false;
  while (i < n && (quoted || !isBlank(line[i]))) {
    if (line[i] == '"') quoted = !quoted;
    ++i;
  }
  std::string first = withoutQuotes(line.substr(start, i - start));
  // Nothing tells the caller that the line starts some other program.
  if (!equalsIgnoreCase(first, "cmd") && !equalsIgnoreCase(first, "cmd.exe")) return std::nullopt;
  while (i < n && isBlank(line[i])) ++i;
  std::string_view rest = line.substr(i);
  std::vector<std::string> args;
  // After /c or /k the rest stays one raw string, as splitting it here would lose quotes the
  // command line still needs.
  if (rest.size() >= 2 && rest[0] == '/' && (toUpperAscii(rest[1]) == 'C' || toUpperAscii(rest[1]) == 'K') &&
      (rest.size() == 2 || isBlank(rest[2]) || rest[2] == '"')) {
    args.push_back(std::string(rest.substr(0, 2)));
    std::size_t j = 2;
    while (j < rest.size() && isBlank(rest[j])) ++j;
    args.push_back(std::string(rest.substr(j)));
    return args;
  }
  return splitCommandLine(rest);
}

}  // namespace plat::cmd
