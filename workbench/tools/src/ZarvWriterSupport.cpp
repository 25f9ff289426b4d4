// The output file of the writers, the scan for what a file holds that they cannot write back,
// and the escaping of batch-file text.
#include "ZarvWriterSupport.h"

#include <algorithm>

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

namespace {

// The lines of a file of the build tree, CR LF or LF, as many as a question could name and more;
// none for a missing or unreadable file.
constexpr std::size_t kMostLinesLookedAt = 100000;

std::vector<CString> FileLines(const CString& path) {
  std::string text;
  if (plat::fs::readWholeFile(path, text) != plat::fs::kOk) return {};
  std::vector<CString> lines;
  std::size_t from = 0;
  while (from < text.size() && lines.size() < kMostLinesLookedAt) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    CString line = text.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    from = end + 1;
  }
  return lines;
}

// Lines named in a question: indented, each cut to a length a box can show, and no more than a
// box can hold, the rest counted.
constexpr std::size_t kMostLinesNamed = 10;
constexpr std::size_t kLongestLineNamed = 120;

CString Listed(const std::vector<CString>& lines) {
  CString out;
  for (std::size_t i = 0; i < lines.size() && i < kMostLinesNamed; ++i) {
    const CString& line = lines[i];
    out += "\n    " + (line.size() > kLongestLineNamed ? line.substr(0, kLongestLineNamed) + "..." : line);
  }
  if (lines.size() > kMostLinesNamed)
    out += "\n    " + QuvFormat(ZarvLoadToolString(kAndMoreLines).c_str(), static_cast<unsigned>(lines.size() - kMostLinesNamed));
  return out;
}

// The writers' questions default to No: the file stays as it is unless the user says otherwise.
CQuvError AskBeforeDropping(const CString& path, const CString& question) {
  CQuvError answer = QuvShowAppError(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, nullptr, 0);
  if (answer.GetErrorCode() == QUV_ANSWER_YES) return CQuvError();
  const CString notSaved = ZarvLoadToolString(kFileNotSaved) + " " + ZarvQuoted(path);
  if (answer.IsError() && answer.GetErrorCode() != QUV_ANSWER_NO && answer.GetErrorCode() != QUV_CANCELLED)
    return QuvChainError(answer, notSaved);
  return CQuvError(QUV_CANCELLED, (notSaved + ".").c_str());
}

bool IsCommentLine(const std::vector<CString>& words) { return !words.empty() && words.front() == ";"; }

// The comment lines the writers write themselves: their markers and the column header.
bool IsWritersOwnComment(const CString& line, const std::vector<CString>& words) {
  if (line.find("ZW-CE") != CString::npos) return true;
  const std::vector<CString> header = {";", ZarvLoadToolString(kName), ZarvLoadToolString(kPath), "Memory", "Type"};
  return words == header;
}

}  // namespace

std::vector<CString> ZarvContentTheWriterDrops(const CString& path, bool sections) {
  bool config = false, memory = false, conditions = false;
  std::vector<CString> comments;
  for (const CString& line : FileLines(path)) {
    const std::vector<CString> words = Words(line);
    if (words.empty()) continue;
    const CString& first = words.front();
    if (sections && plat::equalsIgnoreCase(first, "CONFIG")) config = true;
    if (sections && plat::equalsIgnoreCase(first, "MEMORY")) memory = true;
    if (plat::equalsIgnoreCase(first, "IF") || plat::equalsIgnoreCase(first, "ENDIF")) conditions = true;
    // A condition in a comment: "@CESYSGEN" followed by IF or ENDIF.
    bool comment = false, condition = false;
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
      if (words[i] == ";") comment = true;
      if (comment && plat::equalsIgnoreCase(words[i], "@CESYSGEN") &&
          (plat::equalsIgnoreCase(words[i + 1], "IF") || plat::equalsIgnoreCase(words[i + 1], "ENDIF")))
        condition = true;
    }
    conditions = conditions || condition;
    if (IsCommentLine(words) && !condition && !IsWritersOwnComment(line, words)) comments.push_back(ZarvTrim(line));
  }
  std::vector<CString> kinds;
  if (config) kinds.push_back(ZarvLoadToolString(kConfigSection));
  if (memory) kinds.push_back(ZarvLoadToolString(kMemorySection));
  if (conditions) kinds.push_back(ZarvLoadToolString(kConditionalBlocks));
  if (!comments.empty()) kinds.push_back(ZarvLoadToolString(kTheCommentLines) + ":" + Listed(comments));
  return kinds;
}

CQuvError ZarvConfirmDroppingContent(const CString& path, bool sections) {
  const std::vector<CString> kinds = ZarvContentTheWriterDrops(path, sections);
  if (kinds.empty()) return CQuvError();
  CString what;
  for (const CString& kind : kinds) what += (what.empty() ? "" : ", ") + kind;
  // A list of lines ends on a line of its own.
  what += kinds.back().find('\n') != CString::npos ? "\n\n" : ". ";
  const CString question = "The file " + ZarvQuoted(path) + " " + ZarvLoadToolString(kHoldsWhatCannotBeWritten) + ": " +
                           what + ZarvLoadToolString(kSavingDropsIt) + " " + ZarvQuoted(path + ".bak") + ". " +
                           ZarvLoadToolString(kSaveAnyway);
  return AskBeforeDropping(path, question);
}

CString ZarvBatchLineText(const CString& line) {
  CString text = ZarvTrim(line);
  while (!text.empty() && text.front() == '@') text = ZarvTrim(text.substr(1));
  return text;
}

namespace {

bool IsMarkerComment(const CString& text) {
  const CString upper = plat::upperAscii(text);
  return (upper.rfind("REM ", 0) == 0 || upper == "REM") && text.find("ZW-CE") != CString::npos;
}

}  // namespace

std::vector<CString> ZarvBatchLinesNotWrittenBack(
    const CString& path, const std::vector<CString>& newLines,
    const std::function<bool(const CString& text, bool fileMarked)>& carried) {
  std::vector<CString> written;
  for (const CString& line : newLines) written.push_back(plat::upperAscii(ZarvBatchLineText(line)));
  const std::vector<CString> lines = FileLines(path);
  const bool marked = std::any_of(lines.begin(), lines.end(),
                                  [](const CString& line) { return IsMarkerComment(ZarvBatchLineText(line)); });
  std::vector<CString> lost;
  for (const CString& line : lines) {
    const CString text = ZarvBatchLineText(line);
    const CString upper = plat::upperAscii(text);
    if (text.empty() || upper == "ECHO OFF" || IsMarkerComment(text)) continue;
    if (std::find(written.begin(), written.end(), upper) != written.end()) continue;
    if (carried && carried(text, marked)) continue;
    lost.push_back(ZarvTrim(line));
  }
  return lost;
}

CQuvError ZarvConfirmReplacingBatchFile(const CString& path, const CString& whyIncomplete,
                                        const std::vector<CString>& lost) {
  if (lost.empty()) return CQuvError();
  CString question;
  if (!whyIncomplete.empty())
    question = ZarvLoadToolString(kCouldNotReadTheWholeOf) + " " + ZarvQuoted(path) + ": " + whyIncomplete +
               (whyIncomplete.back() == '.' ? "\n\n" : ".\n\n");
  question += QuvFormat(ZarvLoadToolString(kLinesNotWrittenBack).c_str(), ZarvQuoted(path).c_str()) + ":" + Listed(lost) +
              "\n\n" + ZarvLoadToolString(kSavingDropsThem) + " " + ZarvQuoted(path + ".bak") + ". " +
              ZarvLoadToolString(kSaveAnyway);
  return AskBeforeDropping(path, question);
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
