// The writers of a project's batch files: CESYSGEN.BAT with the modules and components the
// project selects, and the project's own .BAT with its environment variables. Every value is
// written so that running the file gives it back.
#include <array>

#include "ZarvWriterSupport.h"
#include "zarvtools/ZarvWriters.h"

using namespace zarv::tools;

namespace {

constexpr UINT kSaveCesysgenbat = 40;
constexpr UINT kSaveProjectbat = 130;
constexpr UINT kStartOfCesysgenbat = 42;
constexpr UINT kEndOfCesysgenbat = 43;
constexpr UINT kStartOfModule = 44;
constexpr UINT kModule = 91;
constexpr UINT kNotFoundForComponent = 92;

const char* const kLineEnd = "\r\n";

CString UpperCase(CString text) {
  ZarvUpperCase(text);
  return text;
}

CString NameOf(const CQuvProperty& key) { return ZarvGetStringProperty(ZarvObjectProperties(key), g_cName); }

// The modules of the file with the keys of their components. Entries go into 17 buckets by the
// hash of their name (h = h * 33 + c over its bytes); the file lists them bucket by bucket, the
// entry added last first within a bucket.
class CZarvModuleTable {
 public:
  struct Entry {
    CString name;
    std::vector<CQuvProperty> components;
  };

  void Add(const CString& name) {
    if (!Find(name)) m_buckets[Bucket(name)].insert(m_buckets[Bucket(name)].begin(), Entry{name, {}});
  }
  Entry* Find(const CString& name) {
    for (Entry& entry : m_buckets[Bucket(name)])
      if (entry.name == name) return &entry;
    return nullptr;
  }
  template <class Visit>
  CQuvError ForEach(Visit visit) {
    for (std::vector<Entry>& bucket : m_buckets)
      for (Entry& entry : bucket)
        if (CQuvError error = visit(entry); error.IsError()) return error;
    return CQuvError();
  }

 private:
  static std::size_t Bucket(const CString& name) {
    std::uint32_t h = 0;
    for (unsigned char c : name) h = h * 33 + c;
    return h % 17;
  }
  std::array<std::vector<Entry>, 17> m_buckets;
};

// A module or component name goes into variable names and word lists: it has to be one word
// without the characters that change what a set line means.
CQuvError CheckName(const CString& name, CString& out) {
  if (name.find_first_of(" \t\r\n%\"=") != CString::npos) return ZarvCannotBeWritten(name);
  out = ZarvBatchText(name);
  return CQuvError();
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
  for (unsigned i = 0; i < modules.GetCount(); ++i) table.Add(UpperCase(NameOf(modules.GetProperty(i))));
  for (unsigned i = 0; i < components.GetCount(); ++i) {
    const CQuvProperty component = components.GetProperty(i);
    const CString name = UpperCase(NameOf(component));
    CString module = "FILESYS";
    if (name != "PMSTUB") {
      CQuvProperty parent;
      module = ZarvGetParentObject(component, g_cContainsRelationshipKey, g_cCZarvCeModule, parent).IsError()
                   ? CString()
                   : UpperCase(NameOf(parent));
    }
    CZarvModuleTable::Entry* entry = table.Find(module);
    if (!entry)
      return CQuvError(QUV_FAILURE, (ZarvLoadToolString(kModule) + " " + ZarvQuoted(module) + " " +
                                     ZarvLoadToolString(kNotFoundForComponent) + " " + ZarvQuoted(name) + ".")
                                        .c_str());
    entry->components.push_back(component);
  }

  // Every name is checked before the file is touched.
  error = table.ForEach([](CZarvModuleTable::Entry& entry) {
    CString checked;
    CQuvError e = CheckName(entry.name, checked);
    for (std::size_t i = 0; !e.IsError() && i < entry.components.size(); ++i)
      e = CheckName(NameOf(entry.components[i]), checked);
    return e;
  });
  if (error.IsError()) return error;

  CZarvOutputText file;
  if (error = file.Open(path); error.IsError()) return error;
  if (error = file.Write(ZarvLoadToolString(kStartOfCesysgenbat) + kLineEnd); error.IsError()) return error;
  error = table.ForEach([&](CZarvModuleTable::Entry& entry) {
    CString upper, lower;
    (void)CheckName(entry.name, upper);
    (void)CheckName(ZarvLowerCase(entry.name), lower);
    CString text = kLineEnd + ZarvLoadToolString(kStartOfModule) + " " + upper + kLineEnd;
    text += QuvFormat("set CE_MODULES=%%CE_MODULES%% %s", lower.c_str()) + kLineEnd;
    if (CQuvError e = file.Write(text); e.IsError()) return e;
    const std::size_t count = entry.components.size();
    const bool gwes = entry.name == "GWES";
    const std::size_t groupSize = count < 4 ? 1 : count / 4;
    bool groupUsed[5] = {};
    for (std::size_t i = 0; i < count; ++i) {
      ReportPercentComplete(static_cast<unsigned>(i * 100 / count));
      CString component;
      (void)CheckName(ZarvLowerCase(NameOf(entry.components[i])), component);
      CString line;
      if (gwes) {
        const int group = static_cast<int>(std::min<std::size_t>(i / groupSize + 1, 4));
        groupUsed[group] = true;
        line = QuvFormat("set GWE%d_COMPONENTS=%%GWE%d_COMPONENTS%% %s", group, group, component.c_str());
      } else {
        line = QuvFormat("set %s_COMPONENTS=%%%s_COMPONENTS%% %s", upper.c_str(), upper.c_str(), component.c_str());
      }
      if (CQuvError e = file.Write(line + kLineEnd); e.IsError()) return e;
    }
    if (gwes && count > 0) {
      CString line = "set GWES_COMPONENTS=gwe1";
      for (int group = 2; group <= 4; ++group)
        if (groupUsed[group]) line += QuvFormat(" gwe%d", group);
      if (CQuvError e = file.Write(line + kLineEnd); e.IsError()) return e;
    }
    return CQuvError();
  });
  if (error.IsError()) return error;
  if (error = file.Write(kLineEnd + ZarvLoadToolString(kEndOfCesysgenbat) + kLineEnd); error.IsError()) return error;
  if (error = file.Close(); error.IsError()) return error;
  ReportPercentComplete(100);
  return CQuvError();
}

// ----------------------------------------------------------------- the project's .BAT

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
    if (error = ZarvBatchValue(ZarvGetStringProperty(variable, g_cValue), value); error.IsError()) return error;
    lines.push_back("set " + setName + "=" + value + kLineEnd);
  }
  const CString project = ZarvGetStringProperty(properties, g_cProjectName);
  CString echoed;
  if (error = ZarvBatchValue(project, echoed); error.IsError()) return error;

  CZarvOutputText file;
  if (error = file.Open(path); error.IsError()) return error;
  CString head = "REM // ZW-CE: Start of " + project + ".BAT " + kLineEnd + kLineEnd;
  head += "@ECHO OFF" + CString(kLineEnd);
  head += "ECHO Type 'BLDDEMO' to build " + echoed + "." + kLineEnd + kLineEnd;
  if (error = file.Write(head); error.IsError()) return error;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ReportPercentComplete(static_cast<unsigned>(i * 100 / lines.size()));
    if (error = file.Write(lines[i]); error.IsError()) return error;
  }
  if (error = file.Write(kLineEnd + ("REM // ZW-CE: End of " + project + ".BAT ") + kLineEnd + kLineEnd); error.IsError())
    return error;
  if (error = file.Close(); error.IsError()) return error;
  ReportPercentComplete(100);
  return CQuvError();
}
