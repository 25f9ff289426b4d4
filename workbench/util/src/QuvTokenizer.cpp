/*
 * Hands out tokens from a buffer in memory or from a file mapped into memory. Create sets the
 * data, the delimiters and the cursor; GetNextToken then advances until it returns
 * QUV_END_OF_DATA. Delimiters are kept as a table indexed by byte, so testing a character is a
 * single lookup. The file variant points its view into the mapping, which therefore has to live
 * until Close.
 */
#include "quvutil/QuvTokenizer.h"

#include "QuvInternal.h"
#include "QuvStringIds.h"
#include "plat/fs/mapping.h"
#include "plat/fs/winfile.h"

using namespace quv::strings;

namespace {
constexpr DWORD kErrorFileNotFound = 2;

UINT Percent(std::size_t cursor, std::size_t length) {
  // Empty or absent data counts as finished, which also avoids dividing by zero. The product is
  // formed in 64 bits so that large files do not overflow, and the result is rounded down: 999 of
  // 1000 gives 99.
  if (length == 0) return 100;
  return static_cast<UINT>(static_cast<unsigned long long>(cursor) * 100ull / length);
}
}  // namespace

CQuvTokenizer::CQuvTokenizer() { SetDelimiters(""); }
CQuvTokenizer::~CQuvTokenizer() = default;

void CQuvTokenizer::SetDelimiters(const CString& delimiters) {
  m_delimiters = delimiters;
  m_isDelimiter.fill(false);
  // The unsigned type matters: as a negative char, a byte from 0x80 up would index before the
  // table.
  for (unsigned char c : delimiters) m_isDelimiter[c] = true;
  m_isDelimiter[0] = true;  // a NUL in the data always delimits
}

CQuvError CQuvTokenizer::Create(const char* buffer, UINT length, const CString& delimiters, UINT firstLine) {
  if (!buffer) return CQuvError(QUV_OUT_OF_MEMORY, (QuvLoadUtilString(kUnexpectedNullParameter) + ".").c_str());
  // Only the pointer is stored, so the buffer has to outlive the reading of tokens. A null buffer
  // returns earlier and leaves the former state in place.
  m_pBuffer = buffer;
  m_nLength = length;
  SetDelimiters(delimiters);
  m_tokenStart = m_cursor = 0;
  m_nLine = firstLine;
  return CQuvError();
}

CQuvError CQuvTokenizer::GetNextToken(CString& token) {
  if (NextToken(m_pBuffer, m_pBuffer ? m_nLength : 0, token)) return CQuvError();
  return CQuvError(QUV_END_OF_DATA, (QuvLoadUtilString(kEndOfStringWasReached) + ".").c_str());
}

UINT CQuvTokenizer::GetCurrentLine() { return m_nLine; }

UINT CQuvTokenizer::GetPercentComplete() { return Percent(m_cursor, m_pBuffer ? m_nLength : 0); }

// ----------------------------------------------------------------- file tokenizer

struct CQuvFileTokenizer::MappedFile {
  // Members are destroyed in reverse order, so the view goes before the mapping and the mapping
  // before the file.
  plat::fs::WinFile file;
  plat::fs::FileMapping mapping;
  plat::fs::MappedView view;
};

CQuvFileTokenizer::CQuvFileTokenizer() = default;

CQuvFileTokenizer::~CQuvFileTokenizer() { Close(); }

CQuvError CQuvFileTokenizer::Create(const CString& path, DWORD shareMode, const CString& delimiters) {
  // Each failure leaves the tokenizer closed and never returns a success code: QUV_SUCCESS is
  // replaced by QUV_FAILURE.
  auto fail = [&](CQuvError e) {
    Close();
    if (e.GetErrorCode() == QUV_SUCCESS) e = QUV_FAILURE;
    return e;
  };
  auto systemFailure = [&](plat::fs::Error e, UINT what, const CString& text) {
    quv::SetLastSystemError(e);
    return fail(QuvChainError(QuvErrorFromWin32Error(e, QUV_SYSTEM_ERROR), QuvLoadUtilString(what) + text));
  };
  // This failure also goes through Close, so the file that was open is released and its position
  // lost.
  if (m_file) return fail(CQuvError(QUV_FAILURE, (QuvLoadUtilString(kFileAlreadyOpen) + ".").c_str()));
  m_path = path;
  m_file = std::make_shared<MappedFile>();
  if (plat::fs::Error e = m_file->file.openPath(path, plat::fs::Access::Read, plat::fs::Disposition::OpenExisting,
                                                  static_cast<unsigned>(shareMode))) {
    // A missing file gets a code of its own, so callers can tell it from other failures to open.
    if (e == kErrorFileNotFound) {
      quv::SetLastSystemError(e);
      return fail(CQuvError(QUV_NOT_FOUND, (QuvLoadUtilString(kFailedToOpen) + ": " + path + ".").c_str()));
    }
    return systemFailure(e, 101, ": " + path);
  }
  // An empty file cannot be mapped: the mapping refuses it. The mapping tells the file's size, as
  // it found it.
  if (plat::fs::Error e = m_file->mapping.create(m_file->file, plat::fs::Protection::ReadOnly, 0))
    return systemFailure(e, 104, " " + path);
  const std::uint64_t size = m_file->mapping.size();
  // m_nFileSize has 32 bits; sizes up to 4294967295 pass, so the later cast loses nothing.
  if (size >> 32)
    return fail(CQuvError(QUV_FAILURE, (path + " " + QuvLoadUtilString(kFileTooBigToParse) + ".").c_str()));
  if (plat::fs::Error e = m_file->view.map(m_file->mapping, plat::fs::Protection::ReadOnly, 0, 0))
    return systemFailure(e, 105, " " + path);
  m_pView = reinterpret_cast<const char*>(m_file->view.data());
  m_file->view.willReadAll();
  m_nFileSize = static_cast<DWORD>(size);
  SetDelimiters(delimiters);
  m_tokenStart = m_cursor = 0;
  return CQuvError();
}

// Releases the view, then the mapping, then the file, and carries on after a failure so that
// nothing stays held; the failures are joined into one message. m_path is cleared only after those
// messages have used it. With nothing open it succeeds, so repeated calls do no harm.
CQuvError CQuvFileTokenizer::Close() {
  CString failures;
  auto failed = [&](UINT what) {
    if (!failures.empty()) failures += " " + QuvLoadUtilString(kAnd) + " ";
    failures += QuvLoadUtilString(what) + " " + m_path;
  };
  if (m_file) {
    if (m_file->view.isMapped() && m_file->view.unmap()) failed(106);
    m_file->mapping.close();
    if (m_file->file.isOpen() && m_file->file.close()) failed(109);
  }
  m_file.reset();
  m_pView = nullptr;
  m_nFileSize = 0;
  m_path.clear();
  SetDelimiters("");
  m_tokenStart = m_cursor = 0;
  if (failures.empty()) return CQuvError();
  return CQuvError(QUV_FAILURE, (failures + ".").c_str());
}

CQuvError CQuvFileTokenizer::GetNextToken(CString& token) {
  if (ReadToken(token)) return CQuvError();
  return CQuvError(QUV_END_OF_DATA, (QuvLoadUtilString(kEndOfFileWasReached) + ".").c_str());
}

void CQuvFileTokenizer::SkipBlankTokens() {
  if (!m_pView) return;
  std::size_t cursor = m_cursor;
  const std::size_t start = cursor;
  while (cursor < m_nFileSize) {
    const auto c = static_cast<unsigned char>(m_pView[cursor]);
    // A blank or tab is skipped only if it is a delimiter; otherwise it belongs to the next token.
    if ((c != ' ' && c != '\t') || !m_isDelimiter[c]) break;
    ++cursor;
  }
  if (cursor == start) return;
  // As after the last of them: the token began at its byte.
  m_tokenStart = cursor - 1;
  m_cursor = cursor;
}

UINT CQuvFileTokenizer::GetCurrentLine() { return m_nLine; }

// Without a view the length is 0, so a closed tokenizer reports 100.
UINT CQuvFileTokenizer::GetPercentComplete() { return Percent(m_cursor, m_pView ? m_nFileSize : 0); }
