#include "quvutil/QuvXml.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <typeinfo>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "QuvInternal.h"
#include "plat/text.h"
#include "quvutil/QuvConvert.h"

namespace {

// Ids of the string table.
constexpr UINT kFailedToCreateTokenizer = 600;
constexpr UINT kAtLine = 605;
constexpr UINT kInvalidInternalState = 606;
constexpr UINT kUnrecognizedXMLString = 607;
constexpr UINT kFailedToParse = 608;

}  // namespace

namespace {
constexpr std::string_view kDelimiterBytes = " \t\n\r</=\">";
const CString kDelimiters(kDelimiterBytes);

// The same set as a table, with the NUL byte that delimits in every tokenizer.
constexpr auto kIsDelimiter = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : kDelimiterBytes) table[c] = true;
  table[0] = true;
  return table;
}();

// The character of an entity, compared without regard to case.
bool EntityCharacter(std::string_view entity, char& c) {
  static constexpr struct {
    std::string_view entity;
    char c;
  } kEntities[] = {{"&amp;", '&'}, {"&gt;", '>'}, {"&lt;", '<'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&nbsp;", ' '}};
  char folded[6];
  if (entity.size() > sizeof folded) return false;
  for (std::size_t i = 0; i < entity.size(); ++i) folded[i] = plat::toLowerAscii(entity[i]);
  const std::string_view name(folded, entity.size());
  for (const auto& e : kEntities) {
    if (name == e.entity) {
      c = e.c;
      return true;
    }
  }
  return false;
}

CQuvError UnknownEntity(std::string_view entity) {
  return CQuvError(QUV_FAILURE, (QuvLoadUtilString(kUnrecognizedXMLString) + " " + CString(entity) + ".").c_str());
}

// The text with its entities replaced, into out (which must not be the text). Each entity runs
// from a '&' to the next ';'; a '&' without one keeps the rest as it stands. On failure out holds
// the text decoded up to the entity that failed and the rest unchanged.
CQuvError Decode(std::string_view text, CString& out) {
  out.resize(text.size());  // decoding never makes a text longer
  char* written = out.data();
  auto copy = [&](std::size_t from, std::size_t to) {
    std::memcpy(written, text.data() + from, to - from);
    written += to - from;
  };
  std::size_t pos = 0;
  for (;;) {
    std::size_t amp = text.find('&', pos);
    if (amp == std::string_view::npos) break;
    std::size_t semi = text.find(';', amp);
    if (semi == std::string_view::npos) break;
    copy(pos, amp);
    pos = amp;
    std::string_view entity = text.substr(amp, semi - amp + 1);
    char c;
    if (!EntityCharacter(entity, c)) {
      copy(pos, text.size());
      out.resize(static_cast<std::size_t>(written - out.data()));
      return UnknownEntity(entity);
    }
    *written++ = c;
    pos = semi + 1;
  }
  copy(pos, text.size());
  out.resize(static_cast<std::size_t>(written - out.data()));
  return CQuvError();
}

}  // namespace

void CQuvXmlTag::Clear() {
  kind = QUV_TAG_EMPTY;
  name = {};
  attributeNames.clear();
  attributeValues.clear();
  m_nUsed = 0;
}

CString& CQuvXmlTag::NewText() {
  if (m_nUsed == m_texts.size()) m_texts.push_back(std::make_unique<CString>());
  CString& text = *m_texts[m_nUsed++];
  text.clear();
  return text;
}

CQuvXmlParser::CQuvXmlParser() = default;
CQuvXmlParser::~CQuvXmlParser() = default;

CQuvError CQuvXmlParser::Create(const CString& path, DWORD shareMode) {
  m_pTokenizer.reset();
  m_pData = nullptr;
  m_nData = 0;
  auto* tokenizer = new (std::nothrow) CQuvFileTokenizer;
  if (!tokenizer) return CQuvError(QUV_OUT_OF_MEMORY);
  m_pTokenizer.reset(tokenizer);
  CQuvError inner = tokenizer->Create(path, shareMode, kDelimiters);
  m_pData = tokenizer->m_pView;
  m_nData = tokenizer->m_pView ? tokenizer->m_nFileSize : 0;
  if (inner.IsError()) return QuvChainError(inner, QuvLoadUtilString(kFailedToCreateTokenizer));
  return CQuvError();
}

CQuvError CQuvXmlParser::Create(const char* buffer, DWORD length, DWORD firstLine) {
  m_pTokenizer.reset();
  m_pData = nullptr;
  m_nData = 0;
  auto* tokenizer = new (std::nothrow) CQuvTokenizer;
  if (!tokenizer) return CQuvError(QUV_OUT_OF_MEMORY);
  m_pTokenizer.reset(tokenizer);
  CQuvError inner = tokenizer->Create(buffer, length, kDelimiters, firstLine);
  m_pData = tokenizer->m_pBuffer;
  m_nData = tokenizer->m_pBuffer ? tokenizer->m_nLength : 0;
  if (inner.IsError()) return QuvChainError(inner, QuvLoadUtilString(kFailedToCreateTokenizer));
  return CQuvError();
}

UINT CQuvXmlParser::GetCurrentLine() { return m_pTokenizer ? m_pTokenizer->GetCurrentLine() : 0; }

CQuvError CQuvXmlParser::GetNextTag(DWORD& kind, CString& name, CQuvStringList& names, CQuvStringList& values) {
  kind = QUV_TAG_EMPTY;
  name.clear();
  names.clear();
  values.clear();
  CQuvXmlTag& tag = m_tag;
  CQuvError error = ScanTag(tag);
  kind = tag.kind;
  name.assign(tag.name);
  // In the order they were read, which matters only to a caller passing one list for both.
  for (std::size_t i = 0; i < tag.attributeNames.size(); ++i) {
    names.emplace_back(tag.attributeNames[i]);
    if (i < tag.attributeValues.size()) values.emplace_back(tag.attributeValues[i]);
  }
  return error;
}

CQuvError CQuvXmlParser::ReadNextTag(CQuvXmlTag& tag) {
  if (typeid(*this) == typeid(CQuvXmlParser)) return ScanTag(tag);
  tag.Clear();
  CString name;
  CQuvStringList names, values;
  CQuvError error = GetNextTag(tag.kind, name, names, values);
  CString& kept = tag.NewText();
  kept = std::move(name);
  tag.name = kept;
  for (CString& text : names) {
    CString& keptName = tag.NewText();
    keptName = std::move(text);
    tag.attributeNames.emplace_back(keptName);
  }
  for (CString& text : values) {
    CString& keptValue = tag.NewText();
    keptValue = std::move(text);
    tag.attributeValues.emplace_back(keptValue);
  }
  return error;
}

// The tokens of the tag reader's delimiters, read straight from the bytes: a token is one
// delimiter, or a run of other bytes that a delimiter ends (a run that the end of the data ends
// comes with the end of the data), and the states below are those of the token loop. Blanks
// that a state ignores are skipped in one go. The tokenizer's cursor and line count are kept up
// to date, so that GetCurrentLine and GetNextTag go on where this left off.
CQuvError CQuvXmlParser::ScanTag(CQuvXmlTag& tag) {
  tag.Clear();
  if (!m_pTokenizer) return CQuvError(QUV_FAILURE, (QuvLoadUtilString(kInvalidInternalState) + ".").c_str());
  CQuvTokenizer& tokenizer = *m_pTokenizer;
  const char* const begin = m_pData;
  const char* const end = begin + m_nData;
  const char* p = begin + std::min(tokenizer.m_cursor, m_nData);
  UINT line = tokenizer.m_nLine;
  bool entity = false;  // whether the text scanned last holds a '&'

  auto settle = [&] {
    tokenizer.m_cursor = tokenizer.m_tokenStart = static_cast<std::size_t>(p - begin);
    tokenizer.m_nLine = line;
  };
  auto failure = [&](UINT id, const CString& token) {
    settle();
    CString text = QuvLoadUtilString(id);
    if (id == 604) text += " \"" + token + "\" " + QuvLoadUtilString(kAtLine);
    return CQuvError(QUV_FAILURE, (text + " " + QuvStringFromUINT(line) + ".").c_str());
  };
  auto endOfData = [&] {
    line += static_cast<UINT>(std::count(p, end, '\n'));
    p = end;
    return failure(601, CString());
  };
  // A name or value: the text itself when it holds no entity, else decoded into the tag (where
  // a failed decoding leaves what it had decoded).
  CQuvError decodeError;
  auto decode = [&](std::string_view raw, std::string_view& out) {
    if (!entity) {
      out = raw;
      return true;
    }
    CString& text = tag.NewText();
    decodeError = Decode(raw, text);
    out = text;
    return !decodeError.IsError();
  };
  auto decodeFailure = [&](std::string_view raw) {
    settle();
    return QuvChainError(decodeError, QuvLoadUtilString(kFailedToParse) + " " + CString(raw) + " " +
                                          QuvLoadUtilString(kAtLine) + " " + QuvStringFromUINT(line));
  };
  // On to the next byte c, counting line ends; false at the end of the data.
  auto scanTo = [&](char c) {
    entity = false;
#if defined(__SSE2__)
    // Sixteen bytes at a time: values and the room between tags are mostly shorter than that.
    const __m128i wanted = _mm_set1_epi8(c);
    const __m128i lineEnd = _mm_set1_epi8('\n');
    const __m128i ampersand = _mm_set1_epi8('&');
    while (end - p >= 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
      auto lines = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lineEnd)));
      auto amps = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, ampersand)));
      if (found) {
        const unsigned before = (found & (0u - found)) - 1;  // the bytes ahead of the first c
        lines &= before;
        amps &= before;
      }
      if (lines) line += static_cast<UINT>(std::popcount(lines));
      entity |= amps != 0;
      if (found) {
        p += std::countr_zero(found);
        return true;
      }
      p += 16;
    }
#endif
    for (; p < end; ++p) {
      const char b = *p;
      if (b == c) return true;
      line += b == '\n';
      entity |= b == '&';
    }
    return false;
  };
  // Past the blanks (and in an attribute, equals signs) that a state ignores; false at the end.
  auto skipBlanks = [&](bool equals) {
    for (; p < end; ++p) {
      const auto b = static_cast<unsigned char>(*p);
      if (b > ' ') {  // above every blank
        if (equals && b == '=') continue;
        return true;
      }
      if (b == '\n')
        ++line;
      else if (b != ' ' && b != '\t' && b != '\r')
        return true;
    }
    return false;
  };
  // The token here that is not one of the delimiters a state looks for: one delimiter, or a
  // run; empty when the run meets the end of the data.
  auto token = [&] {
    const char* start = p;
    if (kIsDelimiter[static_cast<unsigned char>(*p)]) {
      line += *p++ == '\n';
      return std::string_view(start, 1);
    }
    entity = false;
    for (;;) {
      // Every delimiter lies below '?', as do '&' and the digits; letters pass in one go.
      while (p < end && static_cast<unsigned char>(*p) > '>') ++p;
      if (p == end) return std::string_view();
      if (kIsDelimiter[static_cast<unsigned char>(*p)]) break;
      entity |= *p++ == '&';
    }
    return std::string_view(start, static_cast<std::size_t>(p - start));
  };

  // Outside a tag: text between tags is dropped.
  if (!scanTo('<')) return endOfData();
  ++p;

  // After "<".
  for (;;) {
    if (!skipBlanks(false)) return endOfData();
    if (*p == '/') {
      tag.kind = QUV_TAG_END;
      ++p;
      continue;
    }
    if (*p == '>') {
      ++p;
      settle();
      return CQuvError();
    }
    std::string_view name = token();
    if (name.empty()) return endOfData();
    if (tag.kind != QUV_TAG_END) tag.kind = QUV_TAG_START;
    if (!decode(name, tag.name)) return decodeFailure(name);
    break;
  }

  // In a start tag: attributes up to "/" or ">".
  while (tag.kind == QUV_TAG_START) {
    if (!skipBlanks(false)) return endOfData();
    if (*p == '/') {
      tag.kind = QUV_TAG_EMPTY_ELEMENT;
      ++p;
      break;
    }
    if (*p == '>') {
      ++p;
      settle();
      return CQuvError();
    }
    std::string_view attribute = token();
    if (attribute.empty()) return endOfData();
    std::string_view decoded;
    if (!decode(attribute, decoded)) return decodeFailure(attribute);
    tag.attributeNames.push_back(decoded);

    // After an attribute name: the equals sign is optional, then a value in double quotes.
    if (!skipBlanks(true)) return endOfData();
    if (*p == '>') {
      ++p;
      return failure(603, CString());
    }
    if (*p != '"') {
      std::string_view unexpected = token();
      if (unexpected.empty()) return endOfData();
      return failure(604, CString(unexpected));
    }
    const char* start = ++p;
    // A value is everything up to the next double quote, delimiters included.
    if (!scanTo('"')) return endOfData();
    const std::string_view raw(start, static_cast<std::size_t>(p - start));
    ++p;
    if (!decode(raw, decoded)) return decodeFailure(raw);
    tag.attributeValues.push_back(decoded);
  }

  // After the name of an end tag, or after "/": anything up to ">".
  if (!scanTo('>')) return endOfData();
  ++p;
  settle();
  return CQuvError();
}

// ----------------------------------------------------------------- escaping

CString QuvXmlStringFromCharacter(char c, char previous) {
  switch (c) {
    case '"':
      return "&quot;";
    case '&':
      return "&amp;";
    case '\'':
      return "&apos;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case ' ':
      return previous == ' ' ? "&nbsp;" : " ";
    default:
      return CString(1, c);
  }
}

CString QuvXmlStringFromString(const CString& text) {
  // The text goes over in runs between the characters that change.
  CString out;
  out.reserve(text.size());
  const char* run = text.data();
  const char* const end = run + text.size();
  char previous = 'A';
  for (const char* p = run; p < end; ++p) {
    const char c = *p;
    const char* entity = nullptr;
    switch (c) {
      case '"':
        entity = "&quot;";
        break;
      case '&':
        entity = "&amp;";
        break;
      case '\'':
        entity = "&apos;";
        break;
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      case ' ':
        if (previous == ' ') entity = "&nbsp;";
        break;
      default:
        break;
    }
    previous = c;
    if (!entity) continue;
    out.append(run, static_cast<std::size_t>(p - run));
    out.append(entity);
    run = p + 1;
  }
  out.append(run, static_cast<std::size_t>(end - run));
  return out;
}

CQuvError QuvCharacterFromXmlString(const CString& entity, char& c) {
  c = ' ';
  if (EntityCharacter(entity, c)) return CQuvError();
  return UnknownEntity(entity);
}

CQuvError QuvStringFromXmlString(const CString& text, CString& out) {
  if (text.find('&') == CString::npos) {
    out = text;
    return CQuvError();
  }
  // Decoded apart, as out may be the text itself.
  CString decoded;
  CQuvError error = Decode(text, decoded);
  out = std::move(decoded);
  return error;
}
