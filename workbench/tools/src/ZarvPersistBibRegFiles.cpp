// The .bib and .reg writers: a file object's entries, or its keys with their values, written back
// as the build tree's image-content and registry files, between marker comments.
#include "ZarvWriterSupport.h"
#include "zarvtools/ZarvWriters.h"

using namespace zarv::tools;

namespace {

CQuvError InsufficientData(const CQuvError& error) {
  return QuvChainError(error, ZarvLoadToolString(kInsufficientProjectData));
}

// The heading row begins with a semicolon, so it stands as a comment in the file. Target and path
// are padded to 20 and 40 characters, the widths EntryLine uses for the same two columns, which
// keeps the headings roughly over their entries.
CString SectionHead(UINT section) {
  return kLineEnd + ZarvLoadToolString(section) + kLineEnd + kLineEnd +
         QuvFormat("; %-*s%-*s %*s", 20, ZarvLoadToolString(kName).c_str(), 40, ZarvLoadToolString(kPath).c_str(), 10,
                   ZarvLoadToolString(kMemoryType).c_str()) +
         kLineEnd + kLineEnd;
}

// The widths only pad and never cut: a target of 25 characters is written whole and pushes the
// rest to the right. The tabs between the columns keep such a long field apart from the next one.
CString EntryLine(const CQuvProperty& entry) {
  return QuvFormat("%-*s\t%-*s\t%*s\t%*s", 20, ZarvGetStringProperty(entry, g_cTarget).c_str(), 40,
                   ZarvGetStringProperty(entry, g_cSourcePath).c_str(), 5,
                   ZarvGetStringProperty(entry, g_cMemoryRegion).c_str(), 5,
                   ZarvGetStringProperty(entry, g_cTargetAttributes).c_str()) +
         kLineEnd;
}

// A list of strings breaks into indented continuation lines at every comma outside quotes.
CString MultiStringLayout(const CString& text) {
  const std::size_t colon = text.find(':');
  // Text with another type before its first colon, such as dword:1, stays on one line. Text
  // without a colon goes on to the loop, where it changes only if it has a comma outside quotes.
  if (colon != CString::npos && !plat::equalsIgnoreCase(text.substr(0, colon), "MULTI_SZ")) return text;
  CString out;
  bool quoted = false;
  char previous = 0;
  for (char c : text) {
    if (c == '"' && previous != '"') quoted = !quoted;
    // MULTI_SZ:"a","b" is cut after the comma, and "b" follows on a new line behind two tabs. The
    // .reg importer reads this back, since it allows one line break after a comma and skips blanks
    // before the next item. A comma within quotes belongs to the string and must not break it.
    if (c == ',' && !quoted)
      out += CString(",") + kLineEnd + "\t\t";
    else
      out += c;
    previous = c;
  }
  return out;
}

// The importer strips the quotes from a value name and keeps "@" bare, so the quotes are put back
// here for names other than "@". Type and data are joined with nothing between them, so the colon
// MultiStringLayout looks for has to be in one of the two properties.
CString ValueLine(const CQuvProperty& value) {
  const CString name = ZarvGetStringProperty(value, g_cValueName);
  const CString data = ZarvGetStringProperty(value, g_cValueType) + ZarvGetStringProperty(value, g_cValueData);
  return QuvFormat("\t%s=%s", (name == "@" ? name : ZarvQuoted(name)).c_str(), MultiStringLayout(data).c_str()) +
         kLineEnd;
}

}  // namespace

// ----------------------------------------------------------------- .bib

CZarvPersistBibFile::CZarvPersistBibFile() = default;
CZarvPersistBibFile::~CZarvPersistBibFile() { Join(); }
CString CZarvPersistBibFile::GetClassNameA() { return g_cCZarvPersistBibFile; }
CString CZarvPersistBibFile::GetToolName() { return ZarvLoadToolString(kSaveBibFile); }

CQuvError CZarvPersistBibFile::PersistBibFile(CQuvProperty& bibFileKey, const CString& path) {
  ReportPercentComplete(path, 0);
  CQuvProperty entryKeys;
  if (CQuvError error = ZarvGetChildObjects(bibFileKey, g_cContainsRelationshipKey, g_cCZarvBibFileFile, entryKeys);
      error.IsError())
    return InsufficientData(error);
  // The properties are fetched once into memory, because the loop below goes through the entries
  // twice, once for each section.
  std::vector<CQuvProperty> entries;
  for (unsigned i = 0; i < entryKeys.GetCount(); ++i) entries.push_back(ZarvObjectProperties(entryKeys.GetProperty(i)));

  // The question comes before Open, so an error returned here ends the save with the file not yet
  // opened for writing.
  if (CQuvError error = ZarvConfirmDroppingContent(path, true); error.IsError()) return error;
  CZarvWriterText file;
  if (CQuvError error = file.Open(path); error.IsError()) return error;
  CString text = kLineEnd + ZarvLoadToolString(kStartOfBibFile) + kLineEnd;
  if (CQuvError error = file.Write(text); error.IsError()) return error;
  // The section words of the entries are matched as the importer reads them, ignoring case.
  const struct {
    UINT section;
    const char* word;
  } sections[] = {{kModules, "MODULES"}, {kFiles, "FILES"}};
  for (const auto& section : sections) {
    if (CQuvError error = file.Write(SectionHead(section.section)); error.IsError()) return error;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // Progress is reported in the first pass only; otherwise it would fall back to 0 when the
      // second section starts. The division is safe from zero because the loop body runs only when
      // there are entries: with 8 of them, index 2 reports 25.
      if (section.section == kModules) ReportPercentComplete(static_cast<unsigned>(i * 100 / entries.size()));
      if (!plat::equalsIgnoreCase(ZarvGetStringProperty(entries[i], g_cSection), section.word)) continue;
      if (CQuvError error = file.Write(EntryLine(entries[i])); error.IsError()) return error;
    }
  }
  if (CQuvError error = file.Write(kLineEnd + ZarvLoadToolString(kEndOfBibFile) + kLineEnd); error.IsError())
    return error;
  // Close can fail too, and its error is returned like that of a write, so 100 percent is reported
  // only once the file is closed successfully.
  if (CQuvError error = file.Close(); error.IsError()) return error;
  ReportPercentComplete(100);
  return CQuvError();
}

// ----------------------------------------------------------------- .reg

CZarvPersistRegFile::CZarvPersistRegFile() = default;
CZarvPersistRegFile::~CZarvPersistRegFile() { Join(); }
CString CZarvPersistRegFile::GetClassNameA() { return g_cCZarvPersistRegFile; }
CString CZarvPersistRegFile::GetToolName() { return ZarvLoadToolString(kSaveRegFile); }

CQuvError CZarvPersistRegFile::PersistRegFile(CQuvProperty& regFileKey, const CString& path) {
  ReportPercentComplete(path, 0);
  CQuvProperty keys;
  if (CQuvError error = ZarvGetChildObjects(regFileKey, g_cContainsRelationshipKey, g_cCZarvRegFileKey, keys);
      error.IsError())
    return InsufficientData(error);

  if (CQuvError error = ZarvConfirmDroppingContent(path, false); error.IsError()) return error;
  CZarvWriterText file;
  if (CQuvError error = file.Open(path); error.IsError()) return error;
  if (CQuvError error = file.Write(ZarvLoadToolString(kStartOfRegFile) + kLineEnd); error.IsError()) return error;
  for (unsigned k = 0; k < keys.GetCount(); ++k) {
    const CQuvProperty key = keys.GetProperty(k);
    // The leading line end leaves an empty line before the key's bracketed path, setting it off
    // from the marker or from the values of the key before.
    const CString head = kLineEnd + ("[" + ZarvGetStringProperty(ZarvObjectProperties(key), g_cPath) + "]") + kLineEnd;
    if (CQuvError error = file.Write(head); error.IsError()) return error;
    // A key whose values cannot be listed is written without them.
    CQuvProperty values;
    if (ZarvGetChildObjects(key, g_cContainsRelationshipKey, g_cCZarvRegFileValue, values).IsError()) continue;
    for (unsigned v = 0; v < values.GetCount(); ++v) {
      // The percentage covers the values of the current key and starts again with the next one: a
      // key with 4 values reports 0, 25, 50 and 75.
      ReportPercentComplete(v * 100 / values.GetCount());
      if (CQuvError error = file.Write(ValueLine(ZarvObjectProperties(values.GetProperty(v)))); error.IsError()) return error;
    }
  }
  if (CQuvError error = file.Write(kLineEnd + ZarvLoadToolString(kEndOfRegFile) + kLineEnd); error.IsError())
    return error;
  if (CQuvError error = file.Close(); error.IsError()) return error;
  ReportPercentComplete(100);
  return CQuvError();
}
