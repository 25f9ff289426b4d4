// The tag reader of the property text and its escaping.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "quvutil/QuvLists.h"
#include "quvutil/QuvTokenizer.h"

inline constexpr DWORD QUV_TAG_EMPTY = 0;  // "<>"
inline constexpr DWORD QUV_TAG_START = 1;
inline constexpr DWORD QUV_TAG_EMPTY_ELEMENT = 2;
inline constexpr DWORD QUV_TAG_END = 3;

// One tag as CQuvXmlParser::ReadNextTag hands it over. The texts are views into the text being
// read, or into the tag's own storage where entities were decoded: they stay valid until the tag
// is read into again, and as long as the text being read lives.
class CQuvXmlTag {
 public:
  DWORD kind = QUV_TAG_EMPTY;
  std::string_view name;
  std::vector<std::string_view> attributeNames;
  std::vector<std::string_view> attributeValues;

 private:
  friend class CQuvXmlParser;
  void Clear();
  // A string for one more decoded text. The strings are kept from tag to tag, so that reading
  // settles into reusing the same memory; each lives in a block of its own and never moves.
  CString& NewText();

  std::vector<std::unique_ptr<CString>> m_texts;
  std::size_t m_nUsed = 0;
};

class CQuvXmlParser {
 public:
  CQuvXmlParser();
  CQuvXmlParser(const CQuvXmlParser&) = delete;
  CQuvXmlParser& operator=(const CQuvXmlParser&) = delete;
  virtual ~CQuvXmlParser();
  CQuvError Create(const CString& path, DWORD shareMode);
  CQuvError Create(const char* buffer, DWORD length, DWORD firstLine);
  virtual CQuvError GetNextTag(DWORD& kind, CString& name, CQuvStringList& attributeNames,
                               CQuvStringList& attributeValues);
  virtual UINT GetCurrentLine();
  // The next tag with the kind, texts, errors and line count of GetNextTag, without a string for
  // every text: the form for readers of long texts. A reader class that overrides GetNextTag is
  // read through its override.
  CQuvError ReadNextTag(CQuvXmlTag& tag);

 private:
  CQuvError ScanTag(CQuvXmlTag& tag);

  std::unique_ptr<CQuvTokenizer> m_pTokenizer;
  // The bytes the tokenizer walks, taken when it was created.
  const char* m_pData = nullptr;
  std::size_t m_nData = 0;
  CQuvXmlTag m_tag;  // GetNextTag's, kept for its memory
};

CString QuvXmlStringFromCharacter(char c, char previous);
CString QuvXmlStringFromString(const CString& text);
CQuvError QuvCharacterFromXmlString(const CString& entity, char& c);
CQuvError QuvStringFromXmlString(const CString& text, CString& out);
