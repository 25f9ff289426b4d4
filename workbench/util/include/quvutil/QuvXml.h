// The tag reader of the property text and its escaping.
#pragma once

#include <memory>

#include "quvutil/QuvLists.h"
#include "quvutil/QuvTokenizer.h"

inline constexpr DWORD QUV_TAG_EMPTY = 0;  // "<>"
inline constexpr DWORD QUV_TAG_START = 1;
inline constexpr DWORD QUV_TAG_EMPTY_ELEMENT = 2;
inline constexpr DWORD QUV_TAG_END = 3;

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

 private:
  std::unique_ptr<CQuvTokenizer> m_pTokenizer;
};

CString QuvXmlStringFromCharacter(char c, char previous);
CString QuvXmlStringFromString(const CString& text);
CQuvError QuvCharacterFromXmlString(const CString& entity, char& c);
CQuvError QuvStringFromXmlString(const CString& text, CString& out);
