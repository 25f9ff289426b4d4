// The five pages that edit properties.
#include <algorithm>

#include "ZarvObjectsInternal.h"
#include "ZarvText.h"
#include "plat/gui/prompts.h"
#include "quvstore/QuvObjectReference.h"
#include "quvutil/QuvConvert.h"
#include "quvutil/QuvDialogs.h"
#include "quvutil/QuvPath.h"
#include "zarvobjects/ZarvBuildTree.h"
#include "zarvobjects/ZarvSheetLogic.h"
#include "zarvobjects/ZarvVocabulary.h"

using namespace zarv::strings;

namespace {

std::vector<CString> Entries(const CStringList& names) {
  std::vector<CString> entries(names.begin(), names.end());
  zarv::SortEntries(entries);
  return entries;
}

}  // namespace

// ---- .BIB file entry

namespace {

struct AttributeLetter {
  char letter;
  bool CZarvBibFileFilePageLogic::*flag;
};

// In the order they are written.
constexpr AttributeLetter kAttributeLetters[] = {
    {'S', &CZarvBibFileFilePageLogic::m_system},       {'H', &CZarvBibFileFilePageLogic::m_hidden},
    {'R', &CZarvBibFileFilePageLogic::m_readOnly},     {'C', &CZarvBibFileFilePageLogic::m_compressed},
    {'U', &CZarvBibFileFilePageLogic::m_uncompressed},
};

const char* const kFlatReleaseDir = "$(_FLATRELEASEDIR)";

}  // namespace

void CZarvBibFileFilePageLogic::Fill(const CQuvProperty& objectProperties) {
  m_target = objectProperties.GetString(g_cTarget);
  m_sourcePath = objectProperties.GetString(g_cSourcePath);
  const CString storedSection = objectProperties.GetString(g_cSection);
  m_sections = zarv::EntriesShowing({"MODULES", "FILES"}, storedSection);
  m_section = zarv::SelectedEntry(m_sections, storedSection);
  m_memoryRegions = {"NK"};
  m_memoryRegion = objectProperties.GetString(g_cMemoryRegion);
  const CString attributes = plat::upperAscii(objectProperties.GetString(g_cTargetAttributes));
  for (const AttributeLetter& a : kAttributeLetters) this->*a.flag = attributes.find(a.letter) != CString::npos;
}

namespace {

// The words the .BIB reader takes at the start of a line for a section or a condition.
bool IsBibKeyword(const CString& word) {
  for (const char* keyword : {"MODULES", "FILES", "CONFIG", "MEMORY", "IF", "ENDIF"})
    if (plat::equalsIgnoreCase(word, keyword)) return true;
  return false;
}

}  // namespace

CQuvError CZarvBibFileFilePageLogic::Extract(CQuvProperty& newProperties) {
  // The entry is one line of fields separated by blanks: each field has to be there and be one
  // word, or the line reads back as another entry or none.
  const struct {
    const CString& text;
    UINT field;
    int control;
  } fields[] = {{m_target, kBibFieldName, zarv::kBibName},
                {m_sourcePath, kBibFieldPath, zarv::kBibPath},
                {m_memoryRegion, kBibFieldMemoryBlock, zarv::kBibMemoryBlock}};
  for (const auto& f : fields) {
    const CString field = ZarvObjectsLoadString(f.field);
    if (f.text.empty()) return Refuse(QuvFormat(ZarvObjectsLoadString(kBibFieldEmpty).c_str(), field.c_str()), f.control);
    if (f.text.find_first_of(" \t\r\n;") != CString::npos)
      return Refuse(QuvFormat(ZarvObjectsLoadString(kBibFieldBlanks).c_str(), field.c_str()), f.control);
  }
  if (IsBibKeyword(m_target)) return Refuse(kBibNameKeyword, zarv::kBibName);
  // An entry of any other section is not written at all.
  if (!plat::equalsIgnoreCase(m_section, "MODULES") && !plat::equalsIgnoreCase(m_section, "FILES"))
    return Refuse(kBibSectionUnknown, zarv::kBibSection);
  newProperties.AddProperty(CQuvProperty(g_cTarget, m_target));
  newProperties.AddProperty(CQuvProperty(g_cSourcePath, m_sourcePath));
  newProperties.AddProperty(CQuvProperty(g_cSection, m_section));
  newProperties.AddProperty(CQuvProperty(g_cMemoryRegion, m_memoryRegion));
  CString attributes;
  for (const AttributeLetter& a : kAttributeLetters)
    if (this->*a.flag) attributes += a.letter;
  newProperties.AddProperty(CQuvProperty(g_cTargetAttributes, attributes));
  return CQuvError();
}

CString CZarvBibFileFilePageLogic::GetBrowseStartFile() const {
  CString drive, directory, name, extension;
  QuvSplitPath(m_sourcePath, drive, directory, name, extension);
  if (!drive.empty()) return m_sourcePath;
  CString root;
  if (ZarvGetWinceRoot(root).IsError()) root.clear();
  return QuvNormalizePath(root + "\\" + name + "." + extension, false, true);
}

CString CZarvBibFileFilePageLogic::GetInsertFlatReleaseDirQuestion() {
  return ZarvObjectsLoadString(kInsertFlatReleaseDir) + "?";
}

void CZarvBibFileFilePageLogic::ChooseFile(const CString& chosenPath, bool inFlatReleaseDir) {
  const CString fileName = QuvGetFilenameAndExtensionFromPath(chosenPath);
  m_sourcePath = inFlatReleaseDir ? kFlatReleaseDir + ("\\" + fileName) : chosenPath;
  m_target = fileName;
}

void CZarvBibFileFilePageLogic::Browse(QWidget* owner) {
  plat::gui::FileDialogRequest request;
  request.owner = owner;
  request.initialFile = GetBrowseStartFile();
  request.filter = kBrowseFilter;
  request.flags = kBrowseFlags;
  const auto chosen = plat::gui::prompts().fileDialog(request);
  if (!chosen || chosen->empty()) return;
  // A box that could not be shown counts as No.
  const bool yes =
      QuvShowAppError(GetInsertFlatReleaseDirQuestion(), MB_YESNO | MB_ICONQUESTION, nullptr, 0) == QUV_ANSWER_YES;
  ChooseFile(chosen->front(), yes);
}

// ---- environment variable

namespace {

// A line break or NUL would end the line of the batch file the variable is written into.
bool HoldsLineBreakOrNul(const CString& text) { return text.find_first_of(CString("\r\n\0", 3)) != CString::npos; }

// A name that SET cannot take as written: blanks and '=' end it, the others are CMD's operators,
// quotes and expansions, and control characters have no place in it.
bool IsLegalVariableName(const CString& untrimmed, const CString& trimmed) {
  for (char c : untrimmed)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return trimmed.find_first_of(" =&|<>^()%!\"") == CString::npos;
}

}  // namespace

void CZarvEnvironmentVarPageLogic::Fill(const CQuvProperty& objectProperties) {
  m_name = objectProperties.GetString(g_cName);
  m_value = objectProperties.GetString(g_cValue);
}

CQuvError CZarvEnvironmentVarPageLogic::Extract(CQuvProperty& newProperties) {
  // The name is stored without the blanks around it: SET would keep a blank before "=" in the
  // name, which the environment dump gives back without it.
  const CString trimmedName = zarv::TrimWhiteSpace(m_name);
  if (trimmedName.empty()) return Refuse(kVariableNameBlank, zarv::kVariableName);
  if (!IsLegalVariableName(m_name, trimmedName)) return Refuse(kVariableNameIllegal, zarv::kVariableName);
  if (trimmedName.front() == '/') return Refuse(kVariableNameSwitch, zarv::kVariableName);
  if (ZarvIsVariableNeverRecorded(trimmedName))
    return Refuse(QuvFormat(ZarvObjectsLoadString(kVariableNotReadBack).c_str(), trimmedName.c_str()),
                  zarv::kVariableName);
  if (m_value.empty()) return Refuse(kVariableValueBlank, zarv::kVariableValue);
  if (HoldsLineBreakOrNul(m_value)) return Refuse(kVariableValueIllegal, zarv::kVariableValue);
  newProperties.AddProperty(CQuvProperty(g_cName, trimmedName));
  newProperties.AddProperty(CQuvProperty(g_cValue, m_value));
  return CQuvError();
}

// ---- project

void CZarvProjectPageLogic::Fill(const CQuvProperty& objectProperties) {
  m_name = objectProperties.GetString(g_cProjectName);
  m_platform = objectProperties.GetString(g_cPlatform);
  m_cpuType = objectProperties.GetString(g_cCPUType);
  m_cpu = objectProperties.GetString(g_cCPU);
}

CQuvError CZarvProjectPageLogic::Extract(CQuvProperty&) {
  return CQuvError(QUV_FAILURE, (ZarvObjectsLoadString(kProjectNotChangeable) + ".").c_str());
}

namespace {

// A query's answer becomes the entries of a list; its failure is shown to the user and leaves the
// list as it was.
bool Shown(const CQuvError& error, const CStringList& names, std::vector<CString>& entries) {
  if (error.IsError()) {
    QuvShowAppError(static_cast<CString>(error), MB_ICONSTOP, nullptr, 0);
    return false;
  }
  entries = Entries(names);
  return true;
}

bool Query(CQuvError (*query)(CStringList&), std::vector<CString>& entries) {
  CStringList names;
  CQuvError error = query(names);
  return Shown(error, names, entries);
}

bool QueryCpus(const CString& cpuType, std::vector<CString>& entries) {
  CStringList names;
  CQuvError error = ZarvGetListOfCPUsForCPUType(cpuType, names);
  return Shown(error, names, entries);
}

}  // namespace

void CZarvProjectPageLogic::InitDialog() {
  // A failing query ends the filling; the lists filled so far stay. Without a CPU type there are
  // no CPUs to list (and no folder name to ask for).
  (void)(Query(ZarvGetListOfPlatforms, m_platforms) && Query(ZarvGetListOfCPUTypes, m_cpuTypes) &&
         (m_cpuTypes.empty() || m_cpuType.empty() || QueryCpus(m_cpuType, m_cpus)));
  m_platform = zarv::SelectedEntry(m_platforms, m_platform);
  m_cpuType = zarv::SelectedEntry(m_cpuTypes, m_cpuType);
  m_cpu = zarv::SelectedEntry(m_cpus, m_cpu);
}

void CZarvProjectPageLogic::SelectPlatform(const CString& platform) {
  m_platform = zarv::SelectedEntry(m_platforms, platform);
  if (plat::equalsIgnoreCase(m_platform, "CEPC")) m_cpuType = zarv::SelectedEntry(m_cpuTypes, "X86");
  LoadCpus();
}

void CZarvProjectPageLogic::SelectCpuType(const CString& cpuType) {
  m_cpuType = zarv::SelectedEntry(m_cpuTypes, cpuType);
  LoadCpus();
}

void CZarvProjectPageLogic::LoadCpus() {
  if (m_cpuType.empty() || !QueryCpus(m_cpuType, m_cpus)) return;
  m_cpu = m_cpus.empty() ? CString() : m_cpus.front();
}

// ---- .REG file key

namespace {

const std::vector<CString> kPredefinedKeys = {"HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                              "HKEY_USERS"};

CString StripBlanksAndBackslashes(CString text) {
  auto strip = [](char c) { return c == ' ' || c == '\\'; };
  std::size_t begin = 0, end = text.size();
  while (begin < end && strip(text[begin])) ++begin;
  while (end > begin && strip(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

void CZarvRegFileKeyPageLogic::Fill(const CQuvProperty& objectProperties) {
  const CString path = objectProperties.GetString(g_cPath);
  CString first, rest;
  QuvSplitRegFilePath(path, first, rest);
  // A path of a root key alone is that key with an empty subkey, not nothing.
  if (first.empty() && rest.empty()) first = QuvNormalizePath(path, false, true);
  m_predefinedKeys = zarv::EntriesShowing(kPredefinedKeys, first);
  m_predefinedKey = zarv::SelectedEntry(m_predefinedKeys, first);
  m_subkey = rest;
}

CQuvError CZarvRegFileKeyPageLogic::Extract(CQuvProperty& newProperties) {
  // The key's path is written between square brackets on a line of its own.
  if (m_subkey.find_first_of("]\r\n") != CString::npos) return Refuse(kRegSubkeyIllegal, zarv::kRegKeySubkey);
  newProperties.AddProperty(CQuvProperty(g_cPath, m_predefinedKey + "\\" + StripBlanksAndBackslashes(m_subkey)));
  return CQuvError();
}

void CZarvRegFileKeyPageLogic::AfterApply(const CQuvProperty& oldProperties, const CQuvProperty& newProperties) {
  const CString newPath = newProperties.GetString(g_cPath);
  if (oldProperties.GetString(g_cPath) == newPath) return;
  CQuvProperty children;
  if (CQuvObjectReference(newProperties).GetChildObjects(g_cContainsRelationshipKey, children).IsError()) return;
  CString failures;
  for (unsigned i = 0; i < children.GetCount(); ++i) {
    CQuvObjectReference child(children.GetProperty(i));
    const CString description = child.GetShortUserDescription();
    CQuvProperty properties;
    CQuvError error = child.GetProperties(properties);
    if (!error.IsError()) {
      properties.AddProperty(CQuvProperty(g_cPath, newPath));
      error = child.Update(properties, true);
    }
    if (error.IsError()) failures += "\n" + description + ": " + static_cast<CString>(error);
  }
  if (!failures.empty())
    QuvShowAppError(ZarvObjectsLoadString(kValuesKeepOldPath) + ":" + failures, MB_ICONEXCLAMATION, nullptr, 0);
}

// ---- .REG file value

namespace {

struct ValueType {
  const char* entry;
  const char* stored;
  const char* example;
};

const ValueType kValueTypes[] = {
    {"hex - REG_BINARY", "hex:", "01, AB"},
    {"dword - REG_DWORD", "dword:", "0x01F5"},
    {"multi_sz - REG_MULTI_SZ", "multi_sz:", "\"My First String\", \"My Second String\""},
    {"string - REG_SZ", "", "\"My String\""},
};

const ValueType* TypeOfEntry(const CString& entry) {
  for (const ValueType& type : kValueTypes)
    if (plat::equalsIgnoreCase(entry, type.entry)) return &type;
  return nullptr;
}

const ValueType* TypeOfStored(const CString& stored) {
  for (const ValueType& type : kValueTypes)
    if (plat::equalsIgnoreCase(stored, type.stored)) return &type;
  return nullptr;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// DWORD data: "0x" and the number in hexadecimal digits alone, no more than 32 bits of it.
bool IsDwordData(const CString& data) {
  if (data.size() <= 2 || data[0] != '0' || (data[1] != 'x' && data[1] != 'X')) return false;
  const CString digits = data.substr(2);
  if (!std::all_of(digits.begin(), digits.end(), IsHexDigit)) return false;
  const std::size_t significant = digits.size() - std::min(digits.find_first_not_of('0'), digits.size());
  UINT value = 0;
  return significant <= 8 && QuvUint32FromHexString(digits, value);
}

bool IsBinaryData(const CString& data) { return data.find_first_not_of("ABCDEFabcdef0123456789 ,") == CString::npos; }

// How a value's data comes back from its line of a .REG file. The reader cuts a line into words at
// blanks, tabs and the characters ; = [ ] , : (each of them a word of its own); the writer breaks
// the line after every comma outside quotes, a quote switching in and out unless it follows another.

bool IsRegDelimiter(char c) { return std::string_view(" \t\r\n;=[],:").find(c) != std::string_view::npos; }

// The items of a list as the writer breaks it: at the commas outside quotes, each item trimmed.
std::vector<CString> ListItems(const CString& data) {
  std::vector<CString> items(1);
  bool quoted = false;
  char previous = 0;
  for (char c : data) {
    if (c == '"' && previous != '"') quoted = !quoted;
    if (c == ',' && !quoted)
      items.emplace_back();
    else
      items.back() += c;
    previous = c;
  }
  for (CString& item : items) item = zarv::TrimWhiteSpace(item);
  return items;
}

// A string in quotes that the reader ends at its last quote only: it ends a string at a word that
// ends in a quote, unless (for the first item of a line, escapesKeepOpen) the word is longer than
// two characters and its quote follows a backslash.
bool IsWholeQuotedString(const CString& text, bool escapesKeepOpen) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
  std::size_t wordStart = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (IsRegDelimiter(text[i])) {
      wordStart = i + 1;
      continue;
    }
    if (i == 0 || text[i] != '"' || !IsRegDelimiter(text[i + 1])) continue;
    if (escapesKeepOpen && i - wordStart + 1 > 2 && text[i - 1] == '\\') continue;
    return false;
  }
  return true;
}

// String data is one item, which the writer leaves on its line only when no comma is outside
// quotes.
bool IsStringData(const CString& data) { return IsWholeQuotedString(data, true) && ListItems(data).size() == 1; }

// Each item of a multi-string list is a string in quotes or a word the reader keeps whole.
bool IsMultiStringData(const CString& data) {
  for (const CString& item : ListItems(data)) {
    if (item.empty()) return false;
    if (item.front() == '"' ? !IsWholeQuotedString(item, false) : item.find_first_of(" \t;=[]\"") != CString::npos)
      return false;
  }
  return true;
}

// Binary data is a list of numbers, none empty and each one word.
bool IsBinaryList(const CString& data) {
  for (const CString& item : ListItems(data))
    if (item.empty() || item.find_first_of(" \t") != CString::npos) return false;
  return true;
}

}  // namespace

void CZarvRegFileValuePageLogic::Fill(const CQuvProperty& objectProperties) {
  m_name = objectProperties.GetString(g_cValueName);
  const CString storedType = objectProperties.GetString(g_cValueType);
  const ValueType* type = TypeOfStored(storedType);
  const CString typeText = type ? CString(type->entry) : storedType;
  std::vector<CString> entries;
  for (const ValueType& t : kValueTypes) entries.emplace_back(t.entry);
  m_types = zarv::EntriesShowing(entries, typeText);
  m_type = zarv::SelectedEntry(m_types, typeText);
  const CString data = objectProperties.GetString(g_cValueData);
  if (m_type == "dword - REG_DWORD")
    m_data = "0x" + plat::upperAscii(data);
  else if (m_type == "hex - REG_BINARY")
    m_data = plat::upperAscii(data);
  else
    m_data = data;
  m_defaultValue = m_name == "@";
  m_nameEnabled = true;
}

void CZarvRegFileValuePageLogic::InitDialog() {
  if (!m_defaultValue) return;
  m_name = "@";
  m_nameEnabled = false;
}

void CZarvRegFileValuePageLogic::ClickDefaultValue(bool checked) {
  m_defaultValue = checked;
  m_name = checked ? "@" : "Value Name";
  m_nameEnabled = !checked;
}

void CZarvRegFileValuePageLogic::TypeName(const CString& text) {
  m_name = text;
  if (m_name != "@") return;
  m_nameEnabled = false;
  m_defaultValue = true;
}

void CZarvRegFileValuePageLogic::SelectType(const CString& typeEntry) {
  const CString before = m_type;
  m_type = zarv::SelectedEntry(m_types, typeEntry);
  if (m_type == before) return;
  if (const ValueType* type = TypeOfEntry(m_type)) m_data = type->example;
}

CQuvError CZarvRegFileValuePageLogic::Extract(CQuvProperty& newProperties) {
  const ValueType* type = TypeOfEntry(m_type);
  const CString storedType = type ? CString(type->stored) : m_type;
  const CString name = zarv::TrimWhiteSpace(m_name);
  // Checked before the data: the name is what the user sees first, and the value is one line of
  // the file, its name in quotes before "=".
  if (name.find_first_of(";=[\r\n") != CString::npos) return Refuse(kRegValueNameIllegal, zarv::kRegValueName);
  CString data = zarv::TrimWhiteSpace(m_data);
  if (data.find_first_of("\r\n") != CString::npos) return Refuse(kRegDataLineBreak, zarv::kRegValueData);
  if (storedType.empty()) {
    if (data.size() < 2 || data.front() != '"' || data.back() != '"')
      return Refuse(kStringDataInQuotes, zarv::kRegValueData);
    if (!IsStringData(data)) return Refuse(kRegStringDataWhole, zarv::kRegValueData);
  } else if (storedType == "dword:") {
    if (!IsDwordData(data)) return Refuse(kInvalidDword, zarv::kRegValueData);
    data = plat::upperAscii(data.substr(2));
  } else if (storedType == "hex:") {
    if (!IsBinaryData(data)) return Refuse(kInvalidBinary, zarv::kRegValueData);
    if (!IsBinaryList(data)) return Refuse(kRegBinaryDataItems, zarv::kRegValueData);
    data = plat::upperAscii(data);
  } else if (storedType == "multi_sz:") {
    if (!IsMultiStringData(data)) return Refuse(kRegMultiStringData, zarv::kRegValueData);
  }
  newProperties.AddProperty(CQuvProperty(g_cValueName, name));
  newProperties.AddProperty(CQuvProperty(g_cValueType, storedType));
  newProperties.AddProperty(CQuvProperty(g_cValueData, data));
  return CQuvError();
}
