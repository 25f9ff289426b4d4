// The writers of a project's batch files: CESYSGEN.BAT with the modules and components the
// project selects, and the project's own .BAT with its environment variables. Every value is
// written so that running the file gives it back.
#include "ZarvWriterSupport.h"
#include "plat/text.h"
#include "zarvtools/ZarvStringMap.h"
#include "zarvtools/ZarvWriters.h"

using namespace zarv::tools;

namespace {

CString NameOf(const CQuvProperty& key) { return ZarvGetStringProperty(ZarvObjectProperties(key), g_cName); }

// The modules of the file, each with the keys of its components, walked in the map's fixed order.
using CZarvModuleTable = CZarvStringMap<std::vector<CQuvProperty>>;

// A module or component name goes into variable names and word lists: it has to be one word
// without the characters that change what a set line means.
CQuvError CheckName(const CString& name, CString& out) {
  if (name.find_first_of(" \t\r\n%\"=") != CString::npos) return ZarvCannotBeWritten(name);
  out = ZarvBatchText(name);
  return CQuvError();
}

// A line that sets CE_MODULES or a variable whose name holds COMPONENTS (what the importer reads)
// to words and the variable's own earlier value alone, with no condition or other reference: what
// it selects is what the written file selects, in the writer's own form.
bool IsPlainSelectionLine(const CString& text) {
  if (text.size() < 4 || !plat::equalsIgnoreCase(text.substr(0, 4), "set ")) return false;
  const CString assignment = ZarvTrim(text.substr(4));
  const std::size_t equals = assignment.find('=');
  if (equals == CString::npos) return false;
  const CString name = assignment.substr(0, equals);
  if (name != "CE_MODULES" && name.find("COMPONENTS") == CString::npos) return false;
  const CString value = assignment.substr(equals + 1);
  const CString self = "%" + name + "%";
  for (std::size_t at = value.find('%'); at != CString::npos; at = value.find('%', at + self.size())) {
    if (!plat::equalsIgnoreCase(value.substr(at, self.size()), self)) return false;
  }
  return value.find_first_of("&|<>^") == CString::npos;
}

}  // namespace

// ----------------------------------------------------------------- CESYSGEN.BAT

CZarvPersistCesysgenbatFile::CZarvPersistCesysgenbatFile() = default;
CZarvPersistCesysgenbatFile::~CZarvPersistCesysgenbatFile() { Join(); }
CString CZarvPersistCesysgenbatFile::GetClassNameA() { return g_cCZarvPersistCesysgenbatFile; }
CString CZarvPersistCesysgenbatFile::GetToolName() { return ZarvLoadToolString(kSaveCesysgenbat); }

CQuvError CZarvPersistCesysgenbatFile::PersistCesysgenbatFile(CQuvProperty& cesysgenbatFileKey, const CString& path) {
  ReportPercentComplete(path, 0);
  CQuvProperty modulesList, componentsList, modules, components;
  CQuvError error = ZarvGetChildObject(cesysgenbatFileKey, g_cContainsRelationshipKey, g_cCZarvCeModules, modulesList);
  if (!error.IsError())
    error = ZarvGetChildObjects(modulesList, g_cReferencesRelationshipKey, g_cCZarvCeModule, modules);
  if (!error.IsError())
    error = ZarvGetChildObject(cesysgenbatFileKey, g_cContainsRelationshipKey, g_cCZarvCeComponents, componentsList);
  if (!error.IsError())
    error = ZarvGetChildObjects(componentsList, g_cReferencesRelationshipKey, g_cCZarvCeComponent, components);
  if (error.IsError()) return QuvChainError(error, ZarvLoadToolString(kInsufficientProjectData));

  CZarvModuleTable table;
  for (unsigned i = 0; i < modules.GetCount(); ++i) (void)table[plat::upperAscii(NameOf(modules.GetProperty(i)))];
  for (unsigned i = 0; i < components.GetCount(); ++i) {
    const CQuvProperty component = components.GetProperty(i);
    const CString name = plat::upperAscii(NameOf(component));
    CString module = "FILESYS";
    if (name != "PMSTUB") {
      CQuvProperty parent;
      module = ZarvGetParentObject(component, g_cContainsRelationshipKey, g_cCZarvCeModule, parent).IsError()
                   ? CString()
                   : plat::upperAscii(NameOf(parent));
    }
    std::vector<CQuvProperty>* entry = table.Lookup(module);
    if (!entry)
      return CQuvError(QUV_FAILURE, (ZarvLoadToolString(kModule) + " " + ZarvQuoted(module) + " " +
                                     ZarvLoadToolString(kNotFoundForComponent) + " " + ZarvQuoted(name) + ".")
                                        .c_str());
    entry->push_back(component);
  }

  // Every name is checked, and the file composed, before the file is touched: each line with the
  // progress to report before it is written (none: -1).
  for (const auto& [module, members] : table) {
    CString checked;
    if (error = CheckName(module, checked); error.IsError()) return error;
    for (const CQuvProperty& component : members)
      if (error = CheckName(NameOf(component), checked); error.IsError()) return error;
  }
  std::vector<std::pair<CString, int>> lines;
  auto line = [&lines](const CString& text, int percent = -1) { lines.emplace_back(text, percent); };
  line(ZarvLoadToolString(kStartOfCesysgenbat));
  for (const auto& [module, members] : table) {
    CString upper, lower;
    (void)CheckName(module, upper);
    (void)CheckName(plat::lowerAscii(module), lower);
    line("");
    line(ZarvLoadToolString(kStartOfModule) + " " + upper);
    line(QuvFormat("set CE_MODULES=%%CE_MODULES%% %s", lower.c_str()));
    const std::size_t count = members.size();
    const bool gwes = module == "GWES";
    const std::size_t groupSize = count < 4 ? 1 : count / 4;
    bool groupUsed[5] = {};
    for (std::size_t i = 0; i < count; ++i) {
      const int percent = static_cast<int>(i * 100 / count);
      CString component;
      (void)CheckName(plat::lowerAscii(NameOf(members[i])), component);
      if (gwes) {
        const int group = static_cast<int>(std::min<std::size_t>(i / groupSize + 1, 4));
        groupUsed[group] = true;
        line(QuvFormat("set GWE%d_COMPONENTS=%%GWE%d_COMPONENTS%% %s", group, group, component.c_str()), percent);
      } else {
        line(QuvFormat("set %s_COMPONENTS=%%%s_COMPONENTS%% %s", upper.c_str(), upper.c_str(), component.c_str()),
             percent);
      }
    }
    if (gwes && count > 0) {
      CString groups = "set GWES_COMPONENTS=gwe1";
      for (int group = 2; group <= 4; ++group)
        if (groupUsed[group]) groups += QuvFormat(" gwe%d", group);
      line(groups);
    }
  }
  line("");
  line(ZarvLoadToolString(kEndOfCesysgenbat));

  // What the file holds beyond a selection the load read whole is asked about first.
  const CString incomplete = ZarvGetStringProperty(ZarvObjectProperties(cesysgenbatFileKey), g_cLoadIncomplete);
  std::vector<CString> texts;
  for (const auto& [text, percent] : lines) texts.push_back(text);
  const std::vector<CString> lost = ZarvBatchLinesNotWrittenBack(
      path, texts, [&](const CString& text, bool) { return incomplete.empty() && IsPlainSelectionLine(text); });
  if (error = ZarvConfirmReplacingBatchFile(path, incomplete, lost); error.IsError()) return error;

  CZarvWriterText file;
  if (error = file.Open(path); error.IsError()) return error;
  for (const auto& [text, percent] : lines) {
    if (percent >= 0) ReportPercentComplete(static_cast<unsigned>(percent));
    if (error = file.Write(text + kLineEnd); error.IsError()) return error;
  }
  if (error = file.Close(); error.IsError()) return error;
  if (!incomplete.empty())
    if (error = ZarvMarkLoadIncomplete(cesysgenbatFileKey, CString()); error.IsError()) return error;
  ReportPercentComplete(100);
  return CQuvError();
}

// ----------------------------------------------------------------- the project's .BAT

namespace {

// The value of "set NAME=..." so that running the line gives the value back, except the
// variable's own name between percent signs, which stays a reference to its earlier value (as
// the loader records a batch file's PATH=x;%PATH%).
CQuvError VariableValue(const CString& name, const CString& text, CString& out) {
  if (text.find_first_of("\r\n") != CString::npos) return ZarvCannotBeWritten(text);
  const CString reference = "%" + name + "%";
  out.clear();
  std::size_t from = 0;
  for (std::size_t at; (at = plat::findIgnoreCase(text, reference, from)) != CString::npos; from = at + reference.size())
    out += ZarvBatchText(text.substr(from, at - from)) + text.substr(at, reference.size());
  out += ZarvBatchText(text.substr(from));
  return CQuvError();
}

bool IsSetLine(const CString& text) { return text.size() > 4 && plat::equalsIgnoreCase(text.substr(0, 4), "set "); }

bool IsEchoTypeLine(const CString& text) {
  const CString echo = "ECHO Type 'BLDDEMO' to build ";
  return text.size() > echo.size() && plat::equalsIgnoreCase(text.substr(0, echo.size()), echo);
}

}  // namespace

CZarvSaveProjectbatFile::CZarvSaveProjectbatFile() = default;
CZarvSaveProjectbatFile::~CZarvSaveProjectbatFile() { Join(); }
CString CZarvSaveProjectbatFile::GetClassNameA() { return "CZarvSaveProjectbatFile"; }
CString CZarvSaveProjectbatFile::GetToolName() { return ZarvLoadToolString(kSaveProjectbat); }

CQuvError CZarvSaveProjectbatFile::SaveProjectbatFile(CQuvProperty& projectbatFileKey, const CString& path) {
  ReportPercentComplete(path, 0);
  const CString failedToGet = ZarvLoadToolString(kFailedToGetObjectProperties);
  CQuvObjectReference batchFile(projectbatFileKey);
  CQuvProperty children, properties;
  CQuvError error = batchFile.GetChildObjects(g_cContainsRelationshipKey, children);
  if (!error.IsError()) error = batchFile.GetProperties(properties);
  if (error.IsError()) return QuvChainError(error, failedToGet);

  // The variables are read and checked before the file is touched.
  std::vector<CString> lines;
  for (unsigned i = 0; i < children.GetCount(); ++i) {
    CQuvProperty variable;
    if (error = CQuvObjectReference(children.GetProperty(i)).GetProperties(variable); error.IsError())
      return QuvChainError(error, failedToGet);
    const CString name = ZarvGetStringProperty(variable, g_cName);
    CString value;
    if (name.empty() || name.find('=') != CString::npos) return ZarvCannotBeWritten(name);
    CString setName;
    if (error = ZarvBatchValue(name, setName); error.IsError()) return error;
    if (error = VariableValue(name, ZarvGetStringProperty(variable, g_cValue), value); error.IsError()) return error;
    lines.push_back("set " + setName + "=" + value);
  }
  const CString project = ZarvGetStringProperty(properties, g_cProjectName);
  CString echoed;
  if (error = ZarvBatchValue(project, echoed); error.IsError()) return error;
  std::vector<CString> text = {"REM // ZW-CE: Start of " + project + ".BAT ", "", "@ECHO OFF",
                               "ECHO Type 'BLDDEMO' to build " + echoed + ".", ""};
  const std::size_t firstVariable = text.size();
  text.insert(text.end(), lines.begin(), lines.end());
  text.insert(text.end(), {"", "REM // ZW-CE: End of " + project + ".BAT ", ""});

  // What the file holds beyond the variables of a whole load is asked about first. Of a file the
  // workbench wrote, the set lines are its own: their variables are the ones it holds now.
  const CString incomplete = ZarvGetStringProperty(properties, g_cLoadIncomplete);
  const std::vector<CString> lost = ZarvBatchLinesNotWrittenBack(path, text, [&](const CString& line, bool marked) {
    return incomplete.empty() && marked && (IsSetLine(line) || IsEchoTypeLine(line));
  });
  if (error = ZarvConfirmReplacingBatchFile(path, incomplete, lost); error.IsError()) return error;

  CZarvWriterText file;
  if (error = file.Open(path); error.IsError()) return error;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i >= firstVariable && i < firstVariable + lines.size())
      ReportPercentComplete(static_cast<unsigned>((i - firstVariable) * 100 / lines.size()));
    if (error = file.Write(text[i] + kLineEnd); error.IsError()) return error;
  }
  if (error = file.Close(); error.IsError()) return error;
  if (!incomplete.empty())
    if (error = ZarvMarkLoadIncomplete(projectbatFileKey, CString()); error.IsError()) return error;
  ReportPercentComplete(100);
  return CQuvError();
}
