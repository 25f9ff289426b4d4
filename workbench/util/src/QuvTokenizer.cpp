#include "quvutil/QuvTokenizer.h"

#include "QuvInternal.h"
#include "plat/fs/file.h"

namespace {
// What the system reports when a file of zero bytes is to be mapped.
constexpr DWORD kErrorFileInvalid = 1006;
constexpr DWORD kErrorFileNotFound = 2;

UINT Percent(std::size_t cursor, std::size_t length) {
  if (length == 0) return 100;
  return static_cast<UINT>(static_cast<unsigned long long>(cursor) * 100ull / length);
}
}  // namespace

CQuvTokenizer::CQuvTokenizer() { SetDelimiters(""); }
CQuvTokenizer::~CQuvTokenizer() = default;

void CQuvTokenizer::SetDelimiters(const CString& delimiters) {
  m_delimiters = delimiters;
  m_isDelimiter.fill(false);
  for (unsigned char c : delimiters) m_isDelimiter[c] = true;
  m_isDelimiter[0] = true;  // a NUL in the data always delimits
}

CQuvError CQuvTokenizer::Create(const char* buffer, UINT length, const CString& delimiters, UINT firstLine) {
  if (!buffer) return CQuvError(QUV_OUT_OF_MEMORY, (QuvLoadUtilString(114) + ".").c_str());
  m_pBuffer = buffer;
  m_nLength = length;
  SetDelimiters(delimiters);
  m_tokenStart = m_cursor = 0;
  m_nLine = firstLine;
  return CQuvError();
}

bool CQuvTokenizer::NextToken(const char* data, std::size_t length, CString& token) {
  token.clear();
  m_tokenStart = m_cursor;
  while (m_cursor < length) {
    auto c = static_cast<unsigned char>(data[m_cursor]);
    if (m_isDelimiter[c]) {
      if (m_cursor == m_tokenStart) {
        ++m_cursor;
        if (c == '\n') ++m_nLine;
      }
      token.assign(data + m_tokenStart, m_cursor - m_tokenStart);
      return true;
    }
    ++m_cursor;
  }
  if (m_tokenStart < length) token.assign(data + m_tokenStart, length - m_tokenStart);
  m_tokenStart = m_cursor = length;
  return false;
}

CQuvError CQuvTokenizer::GetNextToken(CString& token) {
  if (NextToken(m_pBuffer, m_pBuffer ? m_nLength : 0, token)) return CQuvError();
  return CQuvError(QUV_END_OF_DATA, (QuvLoadUtilString(113) + ".").c_str());
}

UINT CQuvTokenizer::GetCurrentLine() { return m_nLine; }

UINT CQuvTokenizer::GetPercentComplete() { return Percent(m_cursor, m_pBuffer ? m_nLength : 0); }

// ----------------------------------------------------------------- file tokenizer

CQuvFileTokenizer::CQuvFileTokenizer() = default;

CQuvFileTokenizer::~CQuvFileTokenizer() { Close(); }

CQuvError CQuvFileTokenizer::Create(const CString& path, DWORD /*shareMode*/, const CString& delimiters) {
  CQuvError error;
  auto fail = [&](CQuvError e) {
    Close();
    if (e.GetErrorCode() == QUV_SUCCESS) e = QUV_FAILURE;
    return e;
  };
  if (m_bOpen) return fail(CQuvError(QUV_FAILURE, (QuvLoadUtilString(100) + ".").c_str()));
  m_path = path;
  plat::fs::File file;
  if (plat::fs::Error e = file.open(path, plat::fs::Access::Read, plat::fs::Disposition::OpenExisting)) {
    quv::SetLastSystemError(e);
    if (e == kErrorFileNotFound)
      return fail(CQuvError(QUV_NOT_FOUND, (QuvLoadUtilString(101) + ": " + path + ".").c_str()));
    return fail(QuvChainError(QuvErrorFromWin32Error(e, QUV_SYSTEM_ERROR), QuvLoadUtilString(101) + ": " + path));
  }
  std::uint64_t size = 0;
  if (plat::fs::Error e = file.size(size)) {
    quv::SetLastSystemError(e);
    return fail(QuvChainError(QuvErrorFromWin32Error(e, QUV_SYSTEM_ERROR), QuvLoadUtilString(102) + ": " + path));
  }
  if (size >> 32) return fail(CQuvError(QUV_FAILURE, (path + " " + QuvLoadUtilString(103) + ".").c_str()));
  if (size == 0) {
    quv::SetLastSystemError(kErrorFileInvalid);
    return fail(QuvChainError(QuvErrorFromWin32Error(kErrorFileInvalid, QUV_SYSTEM_ERROR),
                              QuvLoadUtilString(104) + " " + path));
  }
  // The whole file is read at once; tokens are cut from that one copy.
  CString data;
  data.resize(static_cast<std::size_t>(size));
  std::size_t have = 0;
  while (have < data.size()) {
    std::size_t got = 0;
    if (plat::fs::Error e = file.read(data.data() + have, data.size() - have, got)) {
      quv::SetLastSystemError(e);
      return fail(QuvChainError(QuvErrorFromWin32Error(e, QUV_SYSTEM_ERROR), QuvLoadUtilString(105) + " " + path));
    }
    if (got == 0) break;  // the file shrank meanwhile
    have += got;
  }
  data.resize(have);
  m_data = std::move(data);
  m_nFileSize = static_cast<DWORD>(m_data.size());
  m_bOpen = true;
  SetDelimiters(delimiters);
  m_tokenStart = m_cursor = 0;
  return error;
}

CQuvError CQuvFileTokenizer::Close() {
  // Releasing the bytes cannot fail; nothing held is success as well.
  m_bOpen = false;
  m_data.clear();
  m_data.shrink_to_fit();
  m_nFileSize = 0;
  m_path.clear();
  SetDelimiters("");
  m_tokenStart = m_cursor = 0;
  return CQuvError();
}

CQuvError CQuvFileTokenizer::GetNextToken(CString& token) {
  if (NextToken(m_data.data(), m_bOpen ? m_data.size() : 0, token)) return CQuvError();
  return CQuvError(QUV_END_OF_DATA, (QuvLoadUtilString(110) + ".").c_str());
}

UINT CQuvFileTokenizer::GetCurrentLine() { return m_nLine; }

UINT CQuvFileTokenizer::GetPercentComplete() { return Percent(m_cursor, m_bOpen ? m_data.size() : 0); }
