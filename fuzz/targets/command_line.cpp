// A line of a batch file in a build tree as zarvcmd reads it: percent expansion, the statement
// grammar with its blocks, IF, FOR and redirections, and the ways a command line is split into
// words.
#include <map>

#include "fuzz_support.h"
#include "plat/cmd/args.h"
#include "plat/cmd/expand.h"
#include "plat/cmd/parse.h"

namespace {

std::size_t Walk(const plat::cmd::Node* node, std::size_t depth) {
  if (!node) return 0;
  FUZZ_CHECK(depth < 100000);
  std::size_t count = 1;
  for (const plat::cmd::NodePtr& child : node->children) count += Walk(child.get(), depth + 1);
  count += Walk(node->then.get(), depth + 1) + Walk(node->otherwise.get(), depth + 1) + Walk(node->body.get(), depth + 1);
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::uint8_t mode = input.byte();
  const std::string_view variable = input.piece();
  const std::string_view line = input.rest();

  // Expansion as on a command line and as in a batch file, with one variable set.
  const plat::cmd::VariableLookup lookup = [&](std::string_view name) -> std::optional<std::string> {
    if (plat::cmd::equalsIgnoreCase(name, "X")) return std::string(variable);
    return std::nullopt;
  };
  plat::cmd::BatchArguments batch;
  batch.args = {"build.bat", "one", std::string(variable)};
  batch.all = "one " + std::string(variable);
  batch.shift = mode % 3;
  const std::string expanded = plat::cmd::expandPercent(line, lookup, mode & 8 ? &batch : nullptr);
  const std::string substituted = plat::cmd::substituteForVariables(expanded, {{'i', std::string(variable)}, {'A', "a"}});

  const plat::cmd::ParseResult parsed = plat::cmd::parseStatement(substituted);
  if (parsed.status == plat::cmd::ParseResult::Status::Ok) Walk(parsed.node.get(), 0);
  if (parsed.status == plat::cmd::ParseResult::Status::Error) FUZZ_CHECK(!parsed.error.empty());

  for (const std::string& word : plat::cmd::splitCommandLine(line)) FUZZ_CHECK(word.size() <= line.size());
  for (const std::string& word : plat::cmd::splitBatchArguments(line)) FUZZ_CHECK(word.size() <= line.size());
  std::size_t end = 0;
  const std::string word = plat::cmd::commandWord(line, end);
  FUZZ_CHECK(end <= line.size() && word.size() <= end);
  plat::cmd::interpreterArguments(line);
  FUZZ_CHECK(plat::cmd::stripOuterQuotes(line).size() <= line.size());
  FUZZ_CHECK(plat::cmd::withoutQuotes(line).size() <= line.size());
  return 0;
}
