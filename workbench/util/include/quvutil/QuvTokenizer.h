// Tokenizers over a caller's buffer and over a whole file. A token is a run of bytes that are not
// delimiters, or one delimiter on its own; a NUL byte always delimits.
#pragma once

#include <array>
#include <cstddef>
#include <memory>

#include "quvutil/QuvError.h"

class CQuvTokenizer {
 public:
  CQuvTokenizer();
  CQuvTokenizer(const CQuvTokenizer&) = default;
  CQuvTokenizer& operator=(const CQuvTokenizer&) = default;
  virtual ~CQuvTokenizer();
  // Null buffer: QUV_OUT_OF_MEMORY. The buffer stays the caller's and must outlive the reading.
  virtual CQuvError Create(const char* buffer, UINT length, const CString& delimiters, UINT firstLine);
  // End of the data: the rest (possibly "") with QUV_END_OF_DATA.
  virtual CQuvError GetNextToken(CString& token);
  virtual UINT GetCurrentLine();
  virtual UINT GetPercentComplete();

 protected:
  // The tag reader walks the bytes itself and keeps the cursor and line count here.
  friend class CQuvXmlParser;

  // The common walk over data[0, length); returns false at the end of the data. Inline, as it
  // runs for every token an importer reads.
  bool NextToken(const char* data, std::size_t length, CString& token) {
    // The scan runs on copies of the cursor and the table: the data's bytes may alias the
    // members, so a loop on the members themselves would store and load the cursor at every byte.
    const std::size_t start = m_cursor;
    const bool* isDelimiter = m_isDelimiter.data();
    m_tokenStart = start;
    std::size_t cursor = start;
    while (cursor < length) {
      const auto c = static_cast<unsigned char>(data[cursor]);
      if (isDelimiter[c]) {
        if (cursor == start) {
          ++cursor;
          if (c == '\n') ++m_nLine;
        }
        m_cursor = cursor;
        token.assign(data + start, cursor - start);
        return true;
      }
      ++cursor;
    }
    if (start < length)
      token.assign(data + start, length - start);
    else
      token.clear();
    m_tokenStart = m_cursor = length;
    return false;
  }
  void SetDelimiters(const CString& delimiters);

  const char* m_pBuffer = nullptr;
  UINT m_nLength = 0;
  CString m_delimiters;
  std::array<bool, 256> m_isDelimiter{};
  std::size_t m_tokenStart = 0;  // offsets into the data
  std::size_t m_cursor = 0;
  UINT m_nLine = 1;
};

class CQuvFileTokenizer : public CQuvTokenizer {
 public:
  CQuvFileTokenizer();
  CQuvFileTokenizer(const CQuvFileTokenizer&) = default;
  CQuvFileTokenizer& operator=(const CQuvFileTokenizer&) = default;
  ~CQuvFileTokenizer() override;
  using CQuvTokenizer::Create;
  CQuvError GetNextToken(CString& token) override;
  UINT GetCurrentLine() override;
  UINT GetPercentComplete() override;
  // Opens the existing file with the share mode (what other opens of this process may do
  // meanwhile) and maps the whole of it read-only; tokens are cut from the mapped bytes. Missing
  // file: QUV_NOT_FOUND; an empty file or other failures: QUV_SYSTEM_ERROR; 4 GB or more: QUV_FAILURE.
  virtual CQuvError Create(const CString& path, DWORD shareMode, const CString& delimiters);
  // Unmaps and closes.
  virtual CQuvError Close();
  // The token GetNextToken of this class hands out, without the error it makes of the end of the
  // file: false there, with the rest (possibly "") in token. For a reader of many tokens that
  // holds a tokenizer of this very class; one of a derived class is read through GetNextToken.
  bool ReadToken(CString& token) { return NextToken(m_pView, m_pView ? m_nFileSize : 0, token); }
  // Steps over the spaces and tabs that come next where they are delimiters, each of which
  // GetNextToken would hand out as a token of its own: as that many calls would, for a reader
  // that passes over them. Padded columns are mostly such tokens.
  void SkipBlankTokens();

 private:
  friend class CQuvXmlParser;

  // The open file, its mapping and its view. A copy of the tokenizer shares them, as a copy of
  // its handles would.
  struct MappedFile;
  std::shared_ptr<MappedFile> m_file;
  const char* m_pView = nullptr;  // the mapped bytes, while a file is held
  DWORD m_nFileSize = 0;
  CString m_path;
};
