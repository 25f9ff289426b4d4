// A project's P.BAT by difference: the build environment is dumped once with the batch file set
// aside and once with it in place, and the variables it adds or changes are recorded.
#include "ZarvLoadersInternal.h"
#include "quvstore/QuvClass.h"
#include "quvutil/QuvConvert.h"
#include "quvutil/QuvFile.h"
#include "quvutil/QuvPath.h"
#include "quvutil/QuvTokenizer.h"
#include "zarvobjects/ZarvVocabulary.h"
#include "zarvtools/ZarvLoaders.h"
#include "zarvtools/ZarvTools.h"

using namespace zarv::tools;

namespace {

// The build environment's own project variables and the selections of CESYSGEN.BAT.
bool NeverRecorded(const CString& name) {
  auto endsWith = [&](const char* tail) {
    std::size_t n = std::char_traits<char>::length(tail);
    return name.size() >= n && name.compare(name.size() - n, n, tail) == 0;
  };
  return name == "CE_MODULES" || endsWith("_COMPONENTS") || name.rfind("_PROJECT", 0) == 0 || name == "_TGTPROJ" ||
         name == "_CURSLMTREE";
}

CString WithContext(UINT id, const CString& more = CString()) { return ZarvLoadToolString(id) + more; }

}  // namespace

// ----------------------------------------------------------------- the dump parser

CZarvParseEnvironmentVariables::CZarvParseEnvironmentVariables() = default;

CZarvParseEnvironmentVariables::~CZarvParseEnvironmentVariables() { Join(); }

CString CZarvParseEnvironmentVariables::GetClassNameA() { return "CZarvParseEnvironmentVariables"; }

CString CZarvParseEnvironmentVariables::GetToolName() { return "Parse Environment Variables"; }

CQuvError CZarvParseEnvironmentVariables::ParseFile(const CString& path, CQuvProperty& variables) {
  variables.Clear();
  variables.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  ReportPercentComplete(path, 0);
  CQuvFileTokenizer tokenizer;
  if (CQuvError error = tokenizer.Create(path, 0, " \n\r\t="); error.IsError()) return error;

  enum { kLineStart, kAfterName, kValue } state = kLineStart;
  CString name, value, token;
  for (;;) {
    if (Aborted()) return ZarvImportAborted();
    CQuvError read = tokenizer.GetNextToken(token);
    if (read == QUV_END_OF_DATA) {
      if (state == kLineStart) break;
      return CQuvError(QUV_FAILURE, (ZarvLoadToolString(kUnexpectedEndOfFile) + " " +
                                     QuvStringFromUINT(tokenizer.GetCurrentLine()) + " in " + ZarvQuoted(path) + ".")
                                        .c_str());
    }
    if (read.IsError()) return QuvChainError(read, ZarvLoadToolString(kFailedToReadTokenFrom) + " " + ZarvQuoted(path));
    ReportPercentComplete(tokenizer.GetPercentComplete());
    switch (state) {
      case kLineStart:
        if (token == "\n" || token == "\r" || token == " ") break;
        name = token;
        value.clear();
        state = kAfterName;
        break;
      case kAfterName:
        if (token == "=") {
          state = kValue;
        } else if (token != " " && token != "\t") {
          return CQuvError(QUV_FAILURE, (ZarvLoadToolString(kUnexpectedToken) + " " + ZarvQuoted(token) + " " +
                                         ZarvLoadToolString(kAtLine) + " " +
                                         QuvStringFromUINT(tokenizer.GetCurrentLine()) + " in " + ZarvQuoted(path) + ".")
                                            .c_str());
        }
        break;
      case kValue:
        if (token == "\n" || token == "\r") {
          variables.AddProperty(CQuvProperty(name, value));
          name.clear();
          value.clear();
          state = kLineStart;
        } else {
          value += token;
        }
        break;
    }
  }
  ReportPercentComplete(100);
  return CQuvError();
}

// ----------------------------------------------------------------- the loader

CZarvLoadProjectbatFile::CZarvLoadProjectbatFile() = default;

CZarvLoadProjectbatFile::~CZarvLoadProjectbatFile() { Join(); }

CString CZarvLoadProjectbatFile::GetClassNameA() { return "CZarvLoadProjectbatFile"; }

CString CZarvLoadProjectbatFile::GetToolName() { return "Load PROJECT.BAT"; }

CQuvError CZarvLoadProjectbatFile::LoadProjectbatFile(const CString& winceRoot, CQuvProperty& projectKey) {
  CString root, cpuType, cpu, project, platform;
  if (CQuvError error = ZarvGetProjectBuildParameters(projectKey, root, cpuType, cpu, project, platform);
      error.IsError())
    return QuvChainError(error, WithContext(kFailedToGetProjectProperties));
  const CString batch = root + "\\PUBLIC\\" + project + "\\" + project + ".BAT";
  ReportPercentComplete(QuvNormalizePath(batch, false, true), 0);

  CStringList marked;
  const CString projectDirectory = root + "\\PUBLIC\\" + project;
  const bool written = QuvGrep(projectDirectory.c_str(), (project + ".BAT").c_str(), "ZW-CE", marked) && !marked.empty();

  // What every way out undoes: the temporary files go, the batch file comes back, the file object
  // is as read.
  const CString aside = batch + ".tmp";
  bool isAside = false;
  CString dumps[2];
  CQuvProperty batchFileKey;
  CQuvError result;
  auto finish = [&](CQuvError error) {
    for (const CString& dump : dumps) (void)QuvDeleteFile(dump);
    if (!batchFileKey.IsEmpty()) (void)CQuvObjectReference(batchFileKey).SetModifiedFlag(false);
    if (isAside) (void)QuvMoveFile(aside, batch);
    if (!error.IsError()) ReportPercentComplete(100);
    return error;
  };

  // A load that ended without putting the batch file back (the program was killed) left it aside.
  if (!QuvDoesFileExist(batch, true) && QuvDoesFileExist(aside, true))
    if (CQuvError error = QuvMoveFile(aside, batch); error.IsError())
      return finish(QuvChainError(error, WithContext(kFailedToRestoreProjectBat)));
  if (QuvDoesFileExist(batch, true)) {
    if (CQuvError error = QuvMoveFile(batch, aside); error.IsError())
      return finish(QuvChainError(error, WithContext(kFailedToMoveProjectBat)));
    isAside = true;
  }

  // The environment of WINCE.BAT alone, then with the batch file run after it.
  CZarvParseEnvironmentVariables parser;
  parser.Create(this);
  CQuvProperty environments[2];
  for (int run = 0; run < 2; ++run) {
    if (CQuvError error = ZarvCreatePrivateTemporaryFile(dumps[run]); error.IsError()) return finish(error);
    const CString commandLine =
        QuvFormat("CMD.EXE /c \"%s &%s\\PUBLIC\\%s\\%s.BAT >/nul 2>&1&set > %s\"",
                  ZarvWinceBatCommandLine(root, cpuType, cpu, project, platform).c_str(), root.c_str(), project.c_str(),
                  project.c_str(), dumps[run].c_str());
    DWORD exitCode = 0;
    if (CQuvError error = CreateProcessAndWaitForCompletion(commandLine, CREATE_NO_WINDOW, exitCode, false, false);
        error.IsError())
      return finish(QuvChainError(error, WithContext(kFailedToCreateProcessWithCommandLine, " " + ZarvQuoted(commandLine))));
    if (run == 0 && isAside) {
      if (CQuvError error = QuvMoveFile(aside, batch); error.IsError())
        return finish(QuvChainError(error, WithContext(kFailedToRestoreProjectBat)));
      isAside = false;
    }
    if (CQuvError error = parser.ParseFile(dumps[run], environments[run]); error.IsError())
      return finish(
          QuvChainError(error, WithContext(kFailedToParseEnvironmentVariablesFor, " " + ZarvQuoted("WINCE.BAT"))));
  }

  // What the batch file added or changed; what it removed is not recorded.
  CQuvProperty changed = environments[1];
  for (unsigned i = 0; i < environments[0].GetCount(); ++i) {
    const CQuvProperty* before = environments[0].GetPropertyPointer(i);
    const CQuvProperty* after = environments[1].GetPropertyPointer(before->GetName());
    if (after && *after == *before) changed.RemoveProperty(before->GetName());
  }

  CQuvObjectReference batchFile;
  CQuvProperty properties = ZarvPropertyList(
      {CQuvProperty(g_cClassName, g_cCZarvProjectbatFile.str()), CQuvProperty(g_cProjectName, project),
       CQuvProperty(g_cPath, QuvFormat("%s\\PUBLIC\\%s\\%s.BAT", winceRoot.c_str(), project.c_str(), project.c_str())),
       CQuvProperty(g_cRepresentsFile, 1), CQuvProperty(g_cFileWasWrittenByZwForCe, written ? 1 : 0)});
  if (CQuvError error = batchFile.Create(properties, true, false); error.IsError()) return finish(error);
  batchFileKey = batchFile.GetObjectKey();
  if (CQuvError error = batchFile.AddParent(projectKey, g_cContainsRelationshipKey); error.IsError())
    return finish(error);

  const unsigned n = changed.GetCount();
  for (unsigned i = 0; i < n; ++i) {
    ReportPercentComplete(100 * i / n);
    const CQuvProperty* variable = changed.GetPropertyPointer(i);
    if (NeverRecorded(variable->GetName())) continue;
    CQuvObjectReference object;
    if (CQuvError error = object.Create(ZarvPropertyList({CQuvProperty(g_cClassName, g_cCZarvEnvironmentVar.str()),
                                                          CQuvProperty(g_cProjectName, project),
                                                          CQuvProperty(g_cName, variable->GetName()),
                                                          CQuvProperty(g_cValue, variable->GetString())}),
                                        true, false);
        error.IsError())
      return finish(error);
    if (CQuvError error = object.AddParent(batchFileKey, g_cContainsRelationshipKey); error.IsError())
      return finish(error);
  }
  return finish(result);
}
