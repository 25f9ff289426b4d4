// The utility library's tokenizer and the tag reader over it, on any text. The tokens put
// together give the text back and count its lines; the tag reader's two forms (a string for
// every text, or views into the text) read the same tags, errors and lines.
#include <algorithm>

#include "fuzz_support.h"
#include "quvutil/QuvTokenizer.h"
#include "quvutil/QuvXml.h"

namespace {

void Tokens(std::string_view delimiters, std::string_view text) {
  CQuvTokenizer tokenizer;
  FUZZ_CHECK(!tokenizer.Create(text.data(), static_cast<UINT>(text.size()), CString(delimiters), 1).IsError());
  std::string joined;
  for (std::size_t steps = 0;; ++steps) {
    FUZZ_CHECK(steps <= text.size());
    CString token;
    const bool more = !tokenizer.GetNextToken(token).IsError();
    joined += token;
    FUZZ_CHECK(tokenizer.GetPercentComplete() <= 100);
    if (!more) break;
    FUZZ_CHECK(!token.empty());
  }
  FUZZ_CHECK(joined == text);
  // Lines are counted at line feeds that are delimiters.
  if (delimiters.find('\n') != std::string_view::npos)
    FUZZ_CHECK(tokenizer.GetCurrentLine() == 1 + std::count(text.begin(), text.end(), '\n'));
}

void Tags(std::string_view text) {
  CQuvXmlParser strings, views;
  FUZZ_CHECK(!strings.Create(text.data(), static_cast<DWORD>(text.size()), 1).IsError());
  FUZZ_CHECK(!views.Create(text.data(), static_cast<DWORD>(text.size()), 1).IsError());
  CQuvXmlTag tag;
  for (std::size_t steps = 0;; ++steps) {
    FUZZ_CHECK(steps <= text.size());
    DWORD kind = 0;
    CString name;
    CQuvStringList names, values;
    CQuvError a = strings.GetNextTag(kind, name, names, values);
    CQuvError b = views.ReadNextTag(tag);
    FUZZ_CHECK(a.GetErrorCode() == b.GetErrorCode());
    FUZZ_CHECK(CString(a.GetErrorMsg()) == CString(b.GetErrorMsg()));
    FUZZ_CHECK(strings.GetCurrentLine() == views.GetCurrentLine());
    if (a.IsError()) break;
    FUZZ_CHECK(kind == tag.kind && name == tag.name);
    FUZZ_CHECK(names.size() == tag.attributeNames.size() && values.size() == tag.attributeValues.size());
    auto n = names.begin();
    for (std::string_view v : tag.attributeNames) FUZZ_CHECK(*n++ == v);
    auto value = values.begin();
    for (std::string_view v : tag.attributeValues) FUZZ_CHECK(*value++ == v);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  if (input.byte() & 1) {
    const std::string_view delimiters = input.piece();
    Tokens(delimiters, input.rest());
  } else {
    Tags(input.rest());
  }
  return 0;
}
