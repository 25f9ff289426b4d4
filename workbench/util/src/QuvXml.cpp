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
#include "QuvStringIds.h"
#include "plat/text.h"
#include "quvutil/QuvConvert.h"

using namespace quv::strings;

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

namespace {

// One tag read straight from the bytes: the tokens of the tag reader's delimiters, where a token
// is one delimiter, or a run of other bytes that a delimiter ends (a run that the end of the data
// ends comes with the end of the data); the steps below are the states of the token loop. Blanks
// that a state ignores are skipped in one go. Where the scan stopped (Offset, Line) is where the
// tokenizer goes on.
class TagScanner {
 public:
  // The tag's own storage for one more decoded text, which the tag lets only the parser reach.
  using NewText = CString& (*)(CQuvXmlTag& tag);

  // A failure goes into error, which is left alone when the tag is read.
  TagScanner(const char* begin, std::size_t size, std::size_t offset, UINT line, CQuvXmlTag& tag, NewText newText,
             CQuvError& error)
      : m_begin(begin),
        m_end(begin + size),
        m_p(begin + std::min(offset, size)),
        m_line(line),
        m_tag(tag),
        m_newText(newText),
        m_error(error) {}

  void Scan() {
    if (ScanToTag() && ScanName() && ScanAttributes()) ScanToTagEnd();
  }
  std::size_t Offset() const { return static_cast<std::size_t>(m_p - m_begin); }
  UINT Line() const { return m_line; }

 private:
  // The states, in the order a tag passes them. Each answers whether the tag goes on to the next
  // state; false when it ended there, complete or with its failure in m_error.
  bool ScanToTag();
  bool ScanName();
  bool ScanAttributes();
  bool ScanAttribute();
  bool ScanToTagEnd();

  // Past the byte that ends the tag: the tag is complete.
  bool Close();
  bool Failure(UINT id, const CString& token);
  bool EndOfData();

  // A name or value: the text itself when it holds no entity, else decoded into the tag (where a
  // failed decoding leaves what it had decoded, and the failure goes into m_error).
  bool DecodeText(std::string_view raw, std::string_view& out);
  bool DecodeEntities(std::string_view raw, std::string_view& out);
  // On to the next byte c, counting line ends; false at the end of the data.
  bool ScanTo(char c);
  // Past the blanks (and in an attribute, equals signs) that a state ignores; false at the end.
  bool SkipBlanks(bool equals);
  // The token here that is not one of the delimiters a state looks for: one delimiter, or a run;
  // empty when the run meets the end of the data.
  std::string_view Token();

  const char* const m_begin;
  const char* const m_end;
  const char* m_p;
  UINT m_line;
  CQuvXmlTag& m_tag;
  NewText m_newText;
  CQuvError& m_error;
  bool m_entity = false;  // whether the text scanned last holds a '&'
};

// The steps and scans on the way of every tag are inline, so that they fold into one loop as the
// reader's speed needs; the failures stay apart.

// Outside a tag: text between tags is dropped.
inline bool TagScanner::ScanToTag() {
  if (!ScanTo('<')) return EndOfData();
  ++m_p;
  return true;
}

// After "<": the slash of an end tag, then the name; "<>" is a tag of its own.
inline bool TagScanner::ScanName() {
  for (;;) {
    if (!SkipBlanks(false)) return EndOfData();
    if (*m_p == '/') {
      m_tag.kind = QUV_TAG_END;
      ++m_p;
      continue;
    }
    if (*m_p == '>') return Close();
    std::string_view name = Token();
    if (name.empty()) return EndOfData();
    if (m_tag.kind != QUV_TAG_END) m_tag.kind = QUV_TAG_START;
    return DecodeText(name, m_tag.name);
  }
}

// In a start tag: attributes up to "/" or ">".
inline bool TagScanner::ScanAttributes() {
  while (m_tag.kind == QUV_TAG_START) {
    if (!SkipBlanks(false)) return EndOfData();
    if (*m_p == '/') {
      m_tag.kind = QUV_TAG_EMPTY_ELEMENT;
      ++m_p;
      break;
    }
    if (*m_p == '>') return Close();
    if (!ScanAttribute()) return false;
  }
  return true;
}

// One attribute: its name, an optional equals sign, then a value in double quotes.
inline bool TagScanner::ScanAttribute() {
  std::string_view attribute = Token();
  if (attribute.empty()) return EndOfData();
  std::string_view decoded;
  if (!DecodeText(attribute, decoded)) return false;
  m_tag.attributeNames.push_back(decoded);

  if (!SkipBlanks(true)) return EndOfData();
  if (*m_p == '>') {
    ++m_p;
    return Failure(kUnexpectedEndOfTag, CString());
  }
  if (*m_p != '"') {
    std::string_view unexpected = Token();
    if (unexpected.empty()) return EndOfData();
    return Failure(kUnexpectedToken, CString(unexpected));
  }
  const char* start = ++m_p;
  // A value is everything up to the next double quote, delimiters included.
  if (!ScanTo('"')) return EndOfData();
  const std::string_view raw(start, static_cast<std::size_t>(m_p - start));
  ++m_p;
  if (!DecodeText(raw, decoded)) return false;
  m_tag.attributeValues.push_back(decoded);
  return true;
}

// After the name of an end tag, or after "/": anything up to ">".
inline bool TagScanner::ScanToTagEnd() {
  if (!ScanTo('>')) return EndOfData();
  return Close();
}

inline bool TagScanner::Close() {
  ++m_p;
  return false;
}

bool TagScanner::Failure(UINT id, const CString& token) {
  CString text = QuvLoadUtilString(id);
  if (id == kUnexpectedToken) text += " \"" + token + "\" " + QuvLoadUtilString(kAtLine);
  m_error = CQuvError(QUV_FAILURE, (text + " " + QuvStringFromUINT(m_line) + ".").c_str());
  return false;
}

bool TagScanner::EndOfData() {
  m_line += static_cast<UINT>(std::count(m_p, m_end, '\n'));
  m_p = m_end;
  return Failure(kUnexpectedEndOfData, CString());
}

inline bool TagScanner::DecodeText(std::string_view raw, std::string_view& out) {
  if (!m_entity) {
    out = raw;
    return true;
  }
  return DecodeEntities(raw, out);
}

bool TagScanner::DecodeEntities(std::string_view raw, std::string_view& out) {
  CString& text = m_newText(m_tag);
  const CQuvError error = Decode(raw, text);
  out = text;
  if (!error.IsError()) return true;
  m_error = QuvChainError(error, QuvLoadUtilString(kFailedToParse) + " " + CString(raw) + " " +
                                     QuvLoadUtilString(kAtLine) + " " + QuvStringFromUINT(m_line));
  return false;
}

inline bool TagScanner::ScanTo(char c) {
  m_entity = false;
#if defined(__SSE2__)
  // Sixteen bytes at a time: values and the room between tags are mostly shorter than that.
  const __m128i wanted = _mm_set1_epi8(c);
  const __m128i lineEnd = _mm_set1_epi8('\n');
  const __m128i ampersand = _mm_set1_epi8('&');
  while (m_end - m_p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_p));
    const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
    auto lines = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lineEnd)));
    auto amps = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, ampersand)));
    if (found) {
      const unsigned before = (found & (0u - found)) - 1;  // the bytes ahead of the first c
      lines &= before;
      amps &= before;
    }
    if (lines) m_line += static_cast<UINT>(std::popcount(lines));
    m_entity |= amps != 0;
    if (found) {
      m_p += std::countr_zero(found);
      return true;
    }
    m_p += 16;
  }
#endif
  for (; m_p < m_end; ++m_p) {
    const char b = *m_p;
    if (b == c) return true;
    m_line += b == '\n';
    m_entity |= b == '&';
  }
  return false;
}

inline bool TagScanner::SkipBlanks(bool equals) {
  for (; m_p < m_end; ++m_p) {
    const auto b = static_cast<unsigned char>(*m_p);
    if (b > ' ') {  // above every blank
      if (equals && b == '=') continue;
      return true;
    }
    if (b == '\n')
      ++m_line;
    else if (b != ' ' && b != '\t' && b != '\r')
      return true;
  }
  return false;
}

inline std::string_view TagScanner::Token() {
  const char* start = m_p;
  if (kIsDelimiter[static_cast<unsigned char>(*m_p)]) {
    m_line += *m_p++ == '\n';
    return std::string_view(start, 1);
  }
  m_entity = false;
  for (;;) {
    // Every delimiter lies below '?', as do '&' and the digits; letters pass in one go.
    while (m_p < m_end && static_cast<unsigned char>(*m_p) > '>') ++m_p;
    if (m_p == m_end) return std::string_view();
    if (kIsDelimiter[static_cast<unsigned char>(*m_p)]) break;
    m_entity |= *m_p++ == '&';
  }
  return std::string_view(start, static_cast<std::size_t>(m_p - start));
}

}  // namespace

CQuvError CQuvXmlParser::ScanTag(CQuvXmlTag& tag) {
  tag.Clear();
  CQuvError error;
  if (!m_pTokenizer) {
    error = CQuvError(QUV_FAILURE, (QuvLoadUtilString(kInvalidInternalState) + ".").c_str());
    return error;
  }
  CQuvTokenizer& tokenizer = *m_pTokenizer;
  TagScanner scanner(
      m_pData, m_nData, tokenizer.m_cursor, tokenizer.m_nLine, tag,
      [](CQuvXmlTag& decoded) -> CString& { return decoded.NewText(); }, error);
  scanner.Scan();
  // The tokenizer's cursor and line count follow, so that GetCurrentLine and GetNextTag go on
  // where this left off.
  tokenizer.m_cursor = tokenizer.m_tokenStart = scanner.Offset();
  tokenizer.m_nLine = scanner.Line();
  return error;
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
