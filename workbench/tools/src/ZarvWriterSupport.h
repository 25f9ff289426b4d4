// What the writers share: the output file with its backups and checked writes, their progress
// line and the question before content of the old file is dropped.
#pragma once

#include <functional>
#include <vector>

#include "ZarvToolsInternal.h"
#include "zarvtools/ZarvTools.h"

// The build tree's files end their lines as the platform they serve does.
inline constexpr const char* kLineEnd = "\r\n";

// A file of the build tree being written anew (ZarvOpenFileWithBackup): every write is checked,
// and a file that was not closed after writes that all succeeded leaves the old one in place.
class CZarvWriterText {
 public:
  CZarvWriterText() = default;
  ~CZarvWriterText();
  CZarvWriterText(const CZarvWriterText&) = delete;
  CZarvWriterText& operator=(const CZarvWriterText&) = delete;

  CQuvError Open(const CString& path);
  // One write of the text; a failure reads "Failed to write to "path"." before the system's text.
  CQuvError Write(const CString& text);
  CQuvError Close();

 private:
  CString m_path;
  HANDLE m_file = INVALID_HANDLE_VALUE;
};

// What the existing file at path holds that the writer will not write back: the names of the
// kinds found (CONFIG and MEMORY sections only when sections is set, conditional blocks always)
// and, as the last item, the comment lines other than the writer's own, each on a line of its own.
// A missing or unreadable file holds nothing.
std::vector<CString> ZarvContentTheWriterDrops(const CString& path, bool sections);

// When the file holds such content the user is asked, naming it (No is the default); success when
// there is nothing to lose or the answer is Yes, otherwise QUV_CANCELLED (or the failure to ask)
// and nothing is written.
CQuvError ZarvConfirmDroppingContent(const CString& path, bool sections);

// The lines of the batch file at path that the text about to replace it will not hold, as they
// stand in the file: every line but the empty ones, ECHO OFF, the workbench's own marker comments
// (REM lines holding "ZW-CE"), the lines the new text holds too (compared without the blanks
// around them and a leading '@', ignoring case), and those carried says the new text holds in a
// form of its own; carried is told each line's text and whether the file bears the workbench's
// marker comments. A missing or unreadable file holds none.
std::vector<CString> ZarvBatchLinesNotWrittenBack(
    const CString& path, const std::vector<CString>& newLines,
    const std::function<bool(const CString& text, bool fileMarked)>& carried);
// A batch-file line without the blanks around it and a leading '@'.
CString ZarvBatchLineText(const CString& line);
// Before a batch file is replaced: when lost holds lines the user is asked, naming them, and why
// the load of the file was incomplete when it was (No is the default); success when nothing is
// lost or the answer is Yes, otherwise QUV_CANCELLED (or the failure to ask) and nothing is
// written.
CQuvError ZarvConfirmReplacingBatchFile(const CString& path, const CString& whyIncomplete,
                                        const std::vector<CString>& lost);

// The text for a batch file line (ZarvBatchText); QUV_FAILURE when it holds a line break, which would
// end the line and start another command.
CQuvError ZarvBatchValue(const CString& text, CString& out);
// QUV_FAILURE: the text "cannot be written to a batch file".
CQuvError ZarvCannotBeWritten(const CString& text);

// The object's properties; empty when it cannot be read.
CQuvProperty ZarvObjectProperties(const CQuvProperty& key);
