// The output file of the writers, the scan for what a file holds that they cannot write back,
// and the escaping of batch-file text.
#include "ZarvWriterSupport.h"

#include "plat/fs/file.h"
#include "quvutil/QuvDialogs.h"
#include "zarvtools/ZarvWriters.h"

using namespace zarv::tools;

CZarvWriterText::~CZarvWriterText() {
  if (m_file != INVALID_HANDLE_VALUE) (void)ZarvCloseFile(m_file);
}

CQuvError CZarvWriterText::Open(const CString& path) {
  m_path = path;
  return ZarvOpenFileWithBackup(path, m_file);
}

CQuvError CZarvWriterText::Write(const CString& text) {
  CQuvError error = ZarvWriteFile(m_file, text);
  if (error.IsError()) return QuvChainError(error, ZarvLoadToolString(kFailedToWriteTo) + " " + ZarvQuoted(m_path));
  return error;
}

CQuvError CZarvWriterText::Close() {
  HANDLE file = m_file;
  m_file = INVALID_HANDLE_VALUE;
  return ZarvCloseFile(file);
}

// ----------------------------------------------------------------- content the writers drop

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The words of a line as the importers cut them: runs between blanks, tabs and ';', with every
// ';' a word of its own.
std::vector<CString> Words(const CString& line) {
  std::vector<CString> words;
  CString word;
  for (char c : line) {
    if (IsBlank(c) || c == ';') {
      if (!word.empty()) words.push_back(word);
      word.clear();
      if (c == ';') words.emplace_back(";");
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

}  // namespace

std::vector<CString> ZarvContentTheWriterDrops(const CString& path, bool sections) {
  std::string text;
  if (plat::fs::readWholeFile(path, text) != plat::fs::kOk) return {};
  bool config = false, memory = false, conditions = false;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    const std::vector<CString> words = Words(text.substr(from, end - from));
    from = end + 1;
    if (words.empty()) continue;
    const CString& first = words.front();
    if (sections && plat::equalsIgnoreCase(first, "CONFIG")) config = true;
    if (sections && plat::equalsIgnoreCase(first, "MEMORY")) memory = true;
    if (plat::equalsIgnoreCase(first, "IF") || plat::equalsIgnoreCase(first, "ENDIF")) conditions = true;
    // A condition in a comment: "@CESYSGEN" followed by IF or ENDIF.
    bool comment = false;
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
      if (words[i] == ";") comment = true;
      if (comment && plat::equalsIgnoreCase(words[i], "@CESYSGEN") &&
          (plat::equalsIgnoreCase(words[i + 1], "IF") || plat::equalsIgnoreCase(words[i + 1], "ENDIF")))
        conditions = true;
    }
  }
  std::vector<CString> kinds;
  if (config) kinds.push_back(ZarvLoadToolString(kConfigSection));
  if (memory) kinds.push_back(ZarvLoadToolString(kMemorySection));
  if (conditions) kinds.push_back(ZarvLoadToolString(kConditionalBlocks));
  return kinds;
}

CQuvError ZarvConfirmDroppingContent(const CString& path, bool sections) {
  const std::vector<CString> kinds = ZarvContentTheWriterDrops(path, sections);
  if (kinds.empty()) return CQuvError();
  CString what;
  for (const CString& kind : kinds) what += (what.empty() ? "" : ", ") + kind;
  const CString question = "The file " + ZarvQuoted(path) + " " + ZarvLoadToolString(kHoldsWhatCannotBeWritten) + ": " +
                           what + ". " + ZarvLoadToolString(kSavingDropsIt) + " " + ZarvQuoted(path + ".bak") + ". " +
                           ZarvLoadToolString(kSaveAnyway);
  CQuvError answer = QuvShowAppError(question, MB_YESNO | MB_ICONQUESTION, nullptr, 0);
  if (answer.GetErrorCode() == QUV_ANSWER_YES) return CQuvError();
  const CString notSaved = ZarvLoadToolString(kFileNotSaved) + " " + ZarvQuoted(path);
  if (answer.IsError() && answer.GetErrorCode() != QUV_ANSWER_NO && answer.GetErrorCode() != QUV_CANCELLED)
    return QuvChainError(answer, notSaved);
  return CQuvError(QUV_CANCELLED, (notSaved + ".").c_str());
}

// ----------------------------------------------------------------- batch files

CString ZarvBatchText(const CString& text) {
  CString out;
  bool quoted = false;
  for (char c : text) {
    if (c == '%') {
      // Percent signs are read before anything else, quotes or not.
      out += "%%";
      continue;
    }
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == '&' || c == '|' || c == '<' || c == '>' || c == '^')) out += '^';
    out += c;
  }
  return out;
}

CQuvError ZarvCannotBeWritten(const CString& text) {
  return CQuvError(QUV_FAILURE, (ZarvQuoted(text) + " " + ZarvLoadToolString(kCannotBeWrittenToBatchFile) + ".").c_str());
}

CQuvError ZarvBatchValue(const CString& text, CString& out) {
  if (text.find_first_of("\r\n") != CString::npos) return ZarvCannotBeWritten(text);
  out = ZarvBatchText(text);
  return CQuvError();
}

// ----------------------------------------------------------------- small helpers

CQuvProperty ZarvObjectProperties(const CQuvProperty& key) {
  CQuvProperty properties;
  (void)CQuvObjectReference(key).GetProperties(properties);
  return properties;
}
