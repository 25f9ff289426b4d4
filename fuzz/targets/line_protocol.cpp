// A request line as any client on the network may send it: the split of its transaction ID, the
// parse of its command words, the debug view and the reply lines built from it.
#include <algorithm>

#include "fuzz_support.h"
#include "pw/LineProtocol.h"

namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }
bool Trimmed(std::string_view s) { return s.empty() || (!IsBlank(s.front()) && !IsBlank(s.back())); }

void CheckParse(const pw::TParsedCommand& parsed) {
  FUZZ_CHECK(parsed.WordCount >= 1 && parsed.WordCount <= pw::TParsedCommand::kMaxWord);
  FUZZ_CHECK(parsed.Words[0].empty() && parsed.Words[1].empty());
  for (int i = 2; i <= pw::TParsedCommand::kMaxWord; ++i) {
    const std::string& word = parsed.Words[static_cast<std::size_t>(i)];
    FUZZ_CHECK((i <= parsed.WordCount) == !word.empty());
    FUZZ_CHECK(Trimmed(word));
  }
  FUZZ_CHECK(Trimmed(parsed.CommandText) && Trimmed(parsed.Arguments));
  FUZZ_CHECK(parsed.CommandText.find(parsed.Arguments) != std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  // The result size is a setting of the agent, never smaller than a reply's code.
  const int maxResultSize = 8 + input.byte() * 4;
  const std::string_view line = input.rest();

  std::string commandText;
  const std::string id = pw::SplitTransactionId(line, commandText);
  FUZZ_CHECK(Trimmed(id) && Trimmed(commandText));
  FUZZ_CHECK(id.find('.') == std::string::npos);

  pw::TParsedCommand parsed;
  pw::ParseCommand(commandText, parsed);
  CheckParse(parsed);
  // The parse of its own command text is the same parse: workers parse again what they stored.
  pw::TParsedCommand again;
  pw::ParseCommand(parsed.CommandText, again);
  FUZZ_CHECK(again.WordCount == parsed.WordCount && again.Words == parsed.Words &&
             again.Arguments == parsed.Arguments);
  for (int i = 2; i <= parsed.WordCount; ++i)
    FUZZ_CHECK(pw::LowerCaseWord(parsed.Words[static_cast<std::size_t>(i)]).size() ==
               parsed.Words[static_cast<std::size_t>(i)].size());

  // The debug view only ever cuts the line.
  const std::string shown = pw::DebugRequestText(line);
  FUZZ_CHECK(line.substr(0, shown.size()) == shown);

  for (const std::string& reply : {pw::AssembleReply(id, commandText, maxResultSize),
                                   pw::ShuttingDownReply(line, maxResultSize)}) {
    FUZZ_CHECK(reply.find("\r\n") == std::string::npos);
    FUZZ_CHECK(static_cast<long long>(reply.size()) <= std::max(maxResultSize - 4, 0) ||
               static_cast<long long>(reply.size()) + 4 <= maxResultSize);
  }
  return 0;
}
