// A project's CESYSGEN.BAT: the command interpreter runs it after WINCE.BAT, SET writes the
// environment it leaves into a private temporary file, and CE_MODULES and the variables named
// ...COMPONENTS... are read back as the project's selection.
#include <fstream>

#include "ZarvLoadersInternal.h"
#include "plat/fs/path.h"
#include "quvstore/QuvClass.h"
#include "quvutil/QuvDialogs.h"
#include "quvutil/QuvFile.h"
#include "quvutil/QuvPath.h"
#include "zarvobjects/ZarvBuildTree.h"
#include "zarvobjects/ZarvVocabulary.h"
#include "zarvtools/ZarvLoaders.h"
#include "zarvtools/ZarvTools.h"

using namespace zarv::tools;

namespace {

// The words of a value: after its leading white space, every run of characters other than a
// blank (a TAB belongs to the word), each once, ignoring case.
CQuvProperty Words(const CString& name, const CString& value) {
  CQuvProperty words(name);
  words.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  std::size_t at = value.find_first_not_of(" \t");
  const CString text = (at == CString::npos ? CString() : value.substr(at)) + " ";
  CString word;
  for (char c : text) {
    if (c != ' ') {
      word += c;
      continue;
    }
    if (!word.empty()) words.AddProperty(CQuvProperty(word));
    word.clear();
  }
  return words;
}

bool CountsAsSelection(const CString& name) {
  return name == "CE_MODULES" || name.find("COMPONENTS") != CString::npos;
}

}  // namespace

CZarvCesysgenbatFileImport::CZarvCesysgenbatFileImport() = default;

CZarvCesysgenbatFileImport::~CZarvCesysgenbatFileImport() { Join(); }

CString CZarvCesysgenbatFileImport::GetClassNameA() { return g_cCZarvCesysgenbatFileImport; }

CString CZarvCesysgenbatFileImport::GetToolName() { return ZarvLoadToolString(kLoadCesysgenBat); }

void CZarvCesysgenbatFileImport::ResetMachineData() { CZarvFileImportBase::ResetMachineData(); }

CQuvError CZarvCesysgenbatFileImport::DoToolAction() {
  return ImportFilesChosenByUser("BAT Files (*.bat)|*.bat|All Files (*.*)|*.*||",
                                 [this](const CString& path) { return ProcessFile(path); });
}

CQuvError CZarvCesysgenbatFileImport::ProcessFile(const CString&) {
  ResetMachineData();
  CString root, cpuType, cpu, project, platform;
  if (CQuvError error = ZarvGetProjectBuildParameters(m_projectKey, root, cpuType, cpu, project, platform, Database());
      error.IsError())
    return error;
  ReportPercentComplete(QuvNormalizePath(ZarvCesysgenBatPath(root, project), false, true), 0);

  CStringList marked;
  const CString miscDirectory = ZarvProjectMiscFolder(root, project);
  const bool written = QuvGrep(miscDirectory.c_str(), "CESYSGEN.BAT", "ZW-CE", marked) && !marked.empty();

  // The dump goes to a file of our own, made before the command and removed once read: a fixed
  // name in a shared folder could be planted by another user, and two loads would share it.
  // What the batch files say when they stop goes to another such file, for the user to read.
  CString dump, said;
  struct RemoveDump {
    CString& path;
    ~RemoveDump() { (void)QuvDeleteFile(path); }
  } removeDump{dump}, removeSaid{said};
  if (CQuvError error = ZarvCreatePrivateTemporaryFile(dump); error.IsError()) return error;
  if (CQuvError error = ZarvCreatePrivateTemporaryFile(said); error.IsError()) return error;

  // CESYSGEN.BAT runs only in an environment WINCE.BAT set up whole; SET keeps the error level
  // of what ran last as the exit code.
  const CString commandLine =
      QuvFormat("CMD.EXE /c \"%s 2>>%s &&%s >/nul 2>>%s &set > %s\"",
                ZarvWinceBatCommandLine(root, cpuType, cpu, project, platform).c_str(), said.c_str(),
                ZarvCesysgenBatPath(root, project).c_str(), said.c_str(), dump.c_str());
  DWORD exitCode = 0;
  if (CQuvError error = CreateProcessAndWaitForCompletion(commandLine, CREATE_NO_WINDOW, exitCode, false, false);
      error.IsError()) {
    // The user who aborted needs no box telling so.
    if (Aborted()) return error;
    (void)QuvShowAppError(commandLine + static_cast<const char*>(error), MB_OK, nullptr, 0);
    return QUV_FAILURE;
  }
  if (exitCode != 0)
    return CQuvError(QUV_FAILURE, (ZarvLoadToolString(kFailedToExecuteCesysgenBat) + " " +
                                   ZarvQuoted(ZarvCesysgenBatPath(root, project)) + ". " +
                                   ZarvRunFailure(kBatchFilesEndedWith, exitCode, said))
                                      .c_str());

  plat::fs::Resolved dumpFile = plat::fs::resolve(dump);
  std::ifstream in;
  if (dumpFile.error == plat::fs::kOk) in.open(dumpFile.posix, std::ios::binary);
  if (!in.is_open())
    return CQuvError(QUV_FAILURE, (ZarvLoadToolString(kFailedToOpen) + " " + ZarvQuoted(dump) + ".").c_str());
  CQuvProperty selections;
  for (CString line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    std::size_t equals = line.find('=');
    if (equals == CString::npos) continue;
    const CString name = line.substr(0, equals);
    if (!CountsAsSelection(name)) continue;
    selections.AddProperty(Words(name, line.substr(equals + 1)));
  }
  if (in.bad())
    return CQuvError(QUV_FAILURE, (ZarvLoadToolString(kFailedToReadFrom) + " " + ZarvQuoted(dump) + ".").c_str());

  // The file object, its two lists, and a reference from them to each module and component.
  CQuvObjectReference file(Database());
  CQuvProperty fileKey;
  struct ClearModified {
    CQuvObjectDatabase* database;
    CQuvProperty& key;
    ~ClearModified() {
      if (!key.IsEmpty()) (void)CQuvObjectReference(database, key).SetModifiedFlag(false);
    }
  } clearModified{Database(), fileKey};
  CQuvProperty fileProperties = ZarvPropertyList({CQuvProperty(g_cClassName, g_cCZarvCesysgenbatFile.str()),
                                      CQuvProperty(g_cProjectName, project),
                                      CQuvProperty(g_cPath, ZarvCesysgenBatPath(root, project)),
                                      CQuvProperty(g_cRepresentsFile, 1),
                                      CQuvProperty(g_cFileWasWrittenByZwForCe, written ? 1 : 0),
                                      CQuvProperty(g_cLoadIncomplete, CString())});
  if (CQuvError error = file.Create(fileProperties, true, false); error.IsError()) return error;
  fileKey = file.GetObjectKey();
  if (CQuvError error = file.AddParent(m_projectKey, g_cContainsRelationshipKey); error.IsError()) return error;
  CQuvObjectReference modules(Database()), components(Database());
  for (auto [list, className] : {std::pair{&modules, &g_cCZarvCeModules}, std::pair{&components, &g_cCZarvCeComponents}}) {
    CQuvProperty properties = ZarvPropertyList({CQuvProperty(g_cClassName, className->str()), CQuvProperty(g_cProjectName, project)});
    if (CQuvError error = list->Create(properties, true, false); error.IsError()) return error;
    if (CQuvError error = file.AddChild(list->GetObjectKey(), g_cContainsRelationshipKey); error.IsError()) return error;
  }

  const unsigned n = selections.GetCount();
  for (unsigned i = 0; i < n; ++i) {
    ReportPercentComplete(100 * i / n);
    const CQuvProperty* variable = selections.GetPropertyPointer(i);
    const bool isModules = variable->GetName() == "CE_MODULES";
    for (unsigned j = 0; j < variable->GetCount(); ++j) {
      CString name = variable->GetPropertyPointer(j)->GetName();
      name = plat::upperAscii(name);
      if (!isModules && (name == "GWE1" || name == "GWE2" || name == "GWE3" || name == "GWE4")) continue;
      CQuvObjectReference item(Database());
      const CZarvName& className = isModules ? g_cCZarvCeModule : g_cCZarvCeComponent;
      if (CQuvError error = item.Create(ZarvPropertyList({CQuvProperty(g_cClassName, className.str()), CQuvProperty(g_cName, name)}),
                                        true, false);
          error.IsError())
        return error;
      CQuvObjectReference& list = isModules ? modules : components;
      if (CQuvError error = list.AddChild(item.GetObjectKey(), g_cReferencesRelationshipKey); error.IsError())
        return error;
    }
  }
  ReportPercentComplete(100);
  return CQuvError();
}
