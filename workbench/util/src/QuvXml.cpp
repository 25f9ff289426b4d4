#include "quvutil/QuvXml.h"

#include <new>

#include "QuvInternal.h"
#include "quvutil/QuvConvert.h"

namespace {
const CString kDelimiters = " \t\n\r</=\">";

bool IsSpace(const CString& t) { return t == " " || t == "\t" || t == "\r" || t == "\n"; }

CString LineText(CQuvTokenizer& t) { return QuvStringFromUINT(t.GetCurrentLine()); }
}  // namespace

CQuvXmlParser::CQuvXmlParser() = default;
CQuvXmlParser::~CQuvXmlParser() = default;

CQuvError CQuvXmlParser::Create(const CString& path, DWORD shareMode) {
  m_pTokenizer.reset();
  auto* tokenizer = new (std::nothrow) CQuvFileTokenizer;
  if (!tokenizer) return CQuvError(QUV_OUT_OF_MEMORY);
  m_pTokenizer.reset(tokenizer);
  CQuvError inner = tokenizer->Create(path, shareMode, kDelimiters);
  if (inner.IsError()) return QuvChainError(inner, QuvLoadUtilString(600));
  return CQuvError();
}

CQuvError CQuvXmlParser::Create(const char* buffer, DWORD length, DWORD firstLine) {
  m_pTokenizer.reset();
  auto* tokenizer = new (std::nothrow) CQuvTokenizer;
  if (!tokenizer) return CQuvError(QUV_OUT_OF_MEMORY);
  m_pTokenizer.reset(tokenizer);
  CQuvError inner = tokenizer->Create(buffer, length, kDelimiters, firstLine);
  if (inner.IsError()) return QuvChainError(inner, QuvLoadUtilString(600));
  return CQuvError();
}

UINT CQuvXmlParser::GetCurrentLine() { return m_pTokenizer ? m_pTokenizer->GetCurrentLine() : 0; }

CQuvError CQuvXmlParser::GetNextTag(DWORD& kind, CString& name, CQuvStringList& names, CQuvStringList& values) {
  kind = QUV_TAG_EMPTY;
  name.clear();
  names.clear();
  values.clear();
  if (!m_pTokenizer) return CQuvError(QUV_FAILURE, (QuvLoadUtilString(606) + ".").c_str());
  CQuvTokenizer& t = *m_pTokenizer;
  CString raw;  // the value being collected
  int state = 0;
  auto unescape = [&](const CString& text, CString& out) -> CQuvError {
    CQuvError e = QuvStringFromXmlString(text, out);
    if (e.IsError())
      return QuvChainError(e, QuvLoadUtilString(608) + " " + text + " " + QuvLoadUtilString(605) + " " + LineText(t));
    return CQuvError();
  };
  for (;;) {
    CString token;
    CQuvError read = t.GetNextToken(token);
    if (read.IsError()) {
      // The last token of the data comes with the end code; it is never a whole tag.
      if (read == QUV_END_OF_DATA)
        return CQuvError(QUV_FAILURE, (QuvLoadUtilString(601) + " " + LineText(t) + ".").c_str());
      return QuvChainError(read, QuvLoadUtilString(602));
    }
    switch (state) {
      case 0:
        if (token == "<") state = 1;
        break;
      case 1:
        if (IsSpace(token)) break;
        if (token == "/") {
          kind = QUV_TAG_END;
          break;
        }
        if (token == ">") return CQuvError();
        if (kind != QUV_TAG_END) kind = QUV_TAG_START;
        if (CQuvError e = unescape(token, name); e.IsError()) return e;
        state = kind == QUV_TAG_START ? 2 : 5;
        break;
      case 2:
        if (IsSpace(token)) break;
        if (token == "/") {
          kind = QUV_TAG_EMPTY_ELEMENT;
          state = 5;
          break;
        }
        if (token == ">") return CQuvError();
        {
          CString attribute;
          CQuvError e = unescape(token, attribute);
          if (e.IsError()) return e;
          names.push_back(attribute);
        }
        state = 3;
        break;
      case 3:
        if (IsSpace(token) || token == "=") break;
        if (token == "\"") {
          state = 4;
          break;
        }
        if (token == ">") return CQuvError(QUV_FAILURE, (QuvLoadUtilString(603) + " " + LineText(t) + ".").c_str());
        return CQuvError(QUV_FAILURE, (QuvLoadUtilString(604) + " \"" + token + "\" " + QuvLoadUtilString(605) + " " +
                                       LineText(t) + ".")
                                          .c_str());
      case 4:
        if (token == "\"") {
          CString value;
          CQuvError e = unescape(raw, value);
          if (e.IsError()) return e;
          values.push_back(value);
          raw.clear();
          state = 2;
        } else {
          raw += token;
        }
        break;
      case 5:
        if (token == ">") return CQuvError();
        break;
    }
  }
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
  CString out;
  out.reserve(text.size());
  char previous = 'A';
  for (char c : text) {
    out += QuvXmlStringFromCharacter(c, previous);
    previous = c;
  }
  return out;
}

CQuvError QuvCharacterFromXmlString(const CString& entity, char& c) {
  c = ' ';
  static const struct {
    const char* entity;
    char c;
  } kEntities[] = {{"&amp;", '&'}, {"&gt;", '>'}, {"&lt;", '<'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&nbsp;", ' '}};
  for (const auto& e : kEntities) {
    if (quv::EqualsIgnoreCase(entity, e.entity)) {
      c = e.c;
      return CQuvError();
    }
  }
  return CQuvError(QUV_FAILURE, (QuvLoadUtilString(607) + " " + entity + ".").c_str());
}

CQuvError QuvStringFromXmlString(const CString& text, CString& out) {
  out = text;
  size_t pos = 0;
  for (;;) {
    size_t amp = out.find('&', pos);
    if (amp == CString::npos) return CQuvError();
    size_t semi = out.find(';', amp);
    if (semi == CString::npos) return CQuvError();
    char c;
    CQuvError e = QuvCharacterFromXmlString(out.substr(amp, semi - amp + 1), c);
    if (e.IsError()) return e;
    out.replace(amp, semi - amp + 1, 1, c);
    pos = amp + 1;
  }
}
