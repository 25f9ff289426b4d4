// A project's P.BAT by difference: the build environment is dumped once with the batch file set
// aside and once with it in place, and the variables it adds or changes are recorded.
#include <algorithm>
#include <fstream>
#include <optional>
#include <vector>

#include "ZarvLoadersInternal.h"
#include "plat/fs/ops.h"
#include "plat/fs/path.h"
#include "plat/text.h"
#include "quvstore/QuvClass.h"
#include "quvutil/QuvConvert.h"
#include "quvutil/QuvFile.h"
#include "quvutil/QuvPath.h"
#include "quvutil/QuvTokenizer.h"
#include "zarvobjects/ZarvBuildTree.h"
#include "zarvobjects/ZarvVocabulary.h"
#include "zarvtools/ZarvLoaders.h"
#include "zarvtools/ZarvTools.h"

using namespace zarv::tools;

namespace {

CString WithContext(UINT id, const CString& more = CString()) { return ZarvLoadToolString(id) + more; }

}  // namespace

// ----------------------------------------------------------------- the dump parser

CZarvParseEnvironmentVariables::CZarvParseEnvironmentVariables() = default;

CZarvParseEnvironmentVariables::~CZarvParseEnvironmentVariables() { Join(); }

CString CZarvParseEnvironmentVariables::GetClassNameA() { return "CZarvParseEnvironmentVariables"; }

CString CZarvParseEnvironmentVariables::GetToolName() { return "Parse Environment Variables"; }

CQuvError CZarvParseEnvironmentVariables::ParseFile(const CString& path, CQuvProperty& variables,
                                                    const CString& shownAs) {
  variables.Clear();
  variables.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  ReportPercentComplete(shownAs.empty() ? path : shownAs, 0);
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

namespace {

// The tree's build environment comes from WINCE.BAT, which calls the project's batch file itself
// when it is there: what the batch file changes is the difference between WINCE.BAT's
// environment with the file aside and with it in place. It is not run a second time after
// WINCE.BAT, which would apply its additions to a list (PATH=x;%PATH%) twice. What WINCE.BAT
// says when it stops goes to a file of its own; SET keeps its error level as the exit code.
CString EnvironmentDumpCommand(const CString& winceBatCommand, const CString& said, const CString& dump) {
  return QuvFormat("CMD.EXE /c \"%s 2>>%s &set > %s\"", winceBatCommand.c_str(), said.c_str(), dump.c_str());
}

bool IsListSeparator(char c) { return c == ';' || c == ' '; }

// A value that adds to the variable's earlier value, in front or behind across a list separator,
// is recorded as the batch file writes it: the earlier value as the reference %NAME%, so that it
// comes from the environment it is run in and not from the one it was read in.
CString AsWrittenByBatchFile(const CString& name, const CString& before, const CString& after) {
  if (before.empty() || after.size() <= before.size()) return after;
  const CString reference = "%" + name + "%";
  if (after.compare(0, before.size(), before) == 0 && IsListSeparator(after[before.size()]))
    return reference + after.substr(before.size());
  const std::size_t tail = after.size() - before.size();
  if (after.compare(tail, before.size(), before) == 0 && IsListSeparator(after[tail - 1]))
    return after.substr(0, tail) + reference;
  return after;
}

// A bound on the lines of a file that is outside input.
constexpr std::size_t kMostVariables = 10000;

// The variables a batch file sets, in the order of their first "set NAME=VALUE" line, each with
// the value of its last one as written. Read where the file cannot be set aside.
std::vector<std::pair<CString, CString>> SetLines(const CString& path) {
  std::vector<std::pair<CString, CString>> found;
  plat::fs::Resolved file = plat::fs::resolve(path);
  std::ifstream in;
  if (file.error == plat::fs::kOk) in.open(file.posix, std::ios::binary);
  for (CString line; found.size() < kMostVariables && std::getline(in, line);) {
    CString text = ZarvTrim(line);
    while (!text.empty() && text[0] == '@') text = ZarvTrim(text.substr(1));
    if (text.size() < 4 || !plat::equalsIgnoreCase(text.substr(0, 3), "SET") || (text[3] != ' ' && text[3] != '\t')) continue;
    text = ZarvTrim(text.substr(4));
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    const std::size_t equals = text.find('=');
    if (equals == CString::npos || equals == 0 || text[0] == '/') continue;
    const CString name = text.substr(0, equals), value = text.substr(equals + 1);
    auto same = std::find_if(found.begin(), found.end(), [&](const auto& entry) { return plat::equalsIgnoreCase(entry.first, name); });
    if (same == found.end())
      found.emplace_back(name, value);
    else
      same->second = value;
  }
  return found;
}

// A value built on the variable's own earlier value as the batch file's last line for it writes it
// (set INCLUDE=%INCLUDE%;x): that line's form, when the line with the earlier value (none: empty)
// put in for the reference gives the value read. Otherwise nothing, and the value stays as read.
std::optional<CString> AsTheLineWritesIt(const std::vector<std::pair<CString, CString>>& lines, const CString& name,
                                         const CString& before, const CString& after) {
  auto line = std::find_if(lines.begin(), lines.end(), [&](const auto& entry) { return plat::equalsIgnoreCase(entry.first, name); });
  if (line == lines.end()) return std::nullopt;
  const CString reference = "%" + name + "%";
  CString expanded;
  std::size_t from = 0, at;
  bool referred = false;
  for (; (at = plat::findIgnoreCase(line->second, reference, from)) != CString::npos; from = at + reference.size()) {
    expanded += line->second.substr(from, at - from) + before;
    referred = true;
  }
  expanded += line->second.substr(from);
  if (!referred || expanded != after) return std::nullopt;
  return line->second;
}

bool CannotBeWritten(plat::fs::Error e) { return e == plat::fs::kAccessDenied || e == plat::fs::kWriteProtect; }

}  // namespace

CQuvError CZarvLoadProjectbatFile::LoadProjectbatFile(const CString& winceRoot, CQuvProperty& projectKey) {
  CString root, cpuType, cpu, project, platform;
  if (CQuvError error = ZarvGetProjectBuildParameters(projectKey, root, cpuType, cpu, project, platform);
      error.IsError())
    return QuvChainError(error, WithContext(kFailedToGetProjectProperties));
  const CString batch = ZarvProjectBatPath(root, project);
  ReportPercentComplete(QuvNormalizePath(batch, false, true), 0);

  // What every way out undoes: the temporary files go, the batch file comes back, the file object
  // is as read.
  const CString aside = batch + ".tmp";
  bool isAside = false;
  CString dumps[2], said;
  CQuvProperty batchFileKey;
  auto finish = [&](CQuvError error) {
    for (const CString& dump : dumps) (void)QuvDeleteFile(dump);
    (void)QuvDeleteFile(said);
    if (!batchFileKey.IsEmpty()) (void)CQuvObjectReference(batchFileKey).SetModifiedFlag(false);
    if (isAside) (void)QuvMoveFile(aside, batch);
    if (!error.IsError()) ReportPercentComplete(100);
    return error;
  };

  // A load that ended without putting the batch file back (the program was killed) left it aside.
  if (!QuvDoesFileExist(batch, true) && QuvDoesFileExist(aside, true))
    if (CQuvError error = QuvMoveFile(aside, batch); error.IsError())
      return finish(QuvChainError(error, WithContext(kFailedToRestoreProjectBat)));

  // The marker is looked for in the file as it is now, put back or not.
  CStringList marked;
  const bool written =
      QuvGrep(ZarvProjectFolder(root, project).c_str(), (project + ".BAT").c_str(), "ZW-CE", marked) && !marked.empty();

  // A folder that cannot be written (a tree on a read-only share, say) keeps the file where it
  // is: WINCE.BAT then always runs it, and what it sets is read from its own lines.
  bool readInPlace = false;
  if (QuvDoesFileExist(batch, true)) {
    if (plat::fs::Error e = plat::fs::moveFile(batch, aside); e == plat::fs::kOk) {
      isAside = true;
    } else if (CannotBeWritten(e)) {
      readInPlace = true;
    } else {
      return finish(QuvChainError(QuvErrorFromWin32Error(e, QUV_SYSTEM_ERROR), WithContext(kFailedToMoveProjectBat)));
    }
  }

  // The environment of WINCE.BAT without the batch file, then with it. A run that WINCE.BAT ended
  // with an error (an unknown platform, say) has not run the batch file: nothing of it is read,
  // and its file object says why, so that no save replaces the file unasked.
  CZarvParseEnvironmentVariables parser;
  parser.Create(this);
  CQuvProperty environments[2];
  CString incomplete;
  const CString winceBat = ZarvWinceBatCommandLine(root, cpuType, cpu, project, platform);
  if (CQuvError error = ZarvCreatePrivateTemporaryFile(said); error.IsError()) return finish(error);
  for (int run = readInPlace ? 1 : 0; run < 2; ++run) {
    if (CQuvError error = ZarvCreatePrivateTemporaryFile(dumps[run]); error.IsError()) return finish(error);
    const CString commandLine = EnvironmentDumpCommand(winceBat, said, dumps[run]);
    DWORD exitCode = 0;
    if (CQuvError error = CreateProcessAndWaitForCompletion(commandLine, CREATE_NO_WINDOW, exitCode, false, false);
        error.IsError()) {
      // A stop is no failure to start the interpreter: the user is told it was stopped, not its
      // command line.
      if (Aborted()) return finish(error);
      return finish(QuvChainError(error, WithContext(kFailedToCreateProcessWithCommandLine, " " + ZarvQuoted(commandLine))));
    }
    if (run == 0 && isAside) {
      if (CQuvError error = QuvMoveFile(aside, batch); error.IsError())
        return finish(QuvChainError(error, WithContext(kFailedToRestoreProjectBat)));
      isAside = false;
    }
    if (exitCode != 0) {
      incomplete = ZarvRunFailure(kWinceBatEndedWith, exitCode, said);
      break;
    }
    // The progress names the file being loaded, not the dump.
    if (CQuvError error = parser.ParseFile(dumps[run], environments[run], QuvNormalizePath(batch, false, true));
        error.IsError())
      return finish(
          QuvChainError(error, WithContext(kFailedToParseEnvironmentVariablesFor, " " + ZarvQuoted("WINCE.BAT"))));
  }

  // What the batch file added or changed; what it removed is not recorded.
  std::vector<std::pair<CString, CString>> changed;
  if (!incomplete.empty()) {
    // Nothing was read.
  } else if (readInPlace) {
    // The variables its lines set, in the order of the environment: a value built on its own
    // earlier one as the line writes it, the others as they came out.
    const std::vector<std::pair<CString, CString>> lines = SetLines(batch);
    for (unsigned i = 0; i < environments[1].GetCount(); ++i) {
      const CQuvProperty* now = environments[1].GetPropertyPointer(i);
      auto line = std::find_if(lines.begin(), lines.end(),
                               [&](const auto& entry) { return plat::equalsIgnoreCase(entry.first, now->GetName()); });
      if (line == lines.end()) continue;
      const bool builtOnItself = plat::findIgnoreCase(line->second, "%" + line->first + "%") != CString::npos;
      changed.emplace_back(now->GetName(), builtOnItself ? line->second : now->GetString());
    }
  } else {
    const std::vector<std::pair<CString, CString>> lines = SetLines(batch);
    for (unsigned i = 0; i < environments[1].GetCount(); ++i) {
      const CQuvProperty* after = environments[1].GetPropertyPointer(i);
      const CQuvProperty* before = environments[0].GetPropertyPointer(after->GetName());
      if (before && *after == *before) continue;
      const CString earlier = before ? before->GetString() : CString();
      const std::optional<CString> written = AsTheLineWritesIt(lines, after->GetName(), earlier, after->GetString());
      changed.emplace_back(after->GetName(),
                           written ? *written : AsWrittenByBatchFile(after->GetName(), earlier, after->GetString()));
    }
  }

  CQuvObjectReference batchFile;
  CQuvProperty properties = ZarvPropertyList(
      {CQuvProperty(g_cClassName, g_cCZarvProjectbatFile.str()), CQuvProperty(g_cProjectName, project),
       CQuvProperty(g_cPath, ZarvProjectBatPath(winceRoot, project)), CQuvProperty(g_cRepresentsFile, 1),
       CQuvProperty(g_cFileWasWrittenByZwForCe, written ? 1 : 0), CQuvProperty(g_cLoadIncomplete, incomplete)});
  if (CQuvError error = batchFile.Create(properties, true, false); error.IsError()) return finish(error);
  batchFileKey = batchFile.GetObjectKey();
  if (CQuvError error = batchFile.AddParent(projectKey, g_cContainsRelationshipKey); error.IsError())
    return finish(error);
  if (!incomplete.empty())
    return finish(CQuvError(QUV_FAILURE, (WithContext(kFailedToLoad, ": ") +
                                          ZarvQuoted(ZarvProjectBatPath(winceRoot, project)) + ". " + incomplete)
                                             .c_str()));

  const std::size_t n = changed.size();
  for (std::size_t i = 0; i < n; ++i) {
    ReportPercentComplete(static_cast<unsigned>(100 * i / n));
    const auto& [name, value] = changed[i];
    if (ZarvIsVariableNeverRecorded(name)) continue;
    CQuvObjectReference object;
    if (CQuvError error = object.Create(ZarvPropertyList({CQuvProperty(g_cClassName, g_cCZarvEnvironmentVar.str()),
                                                          CQuvProperty(g_cProjectName, project),
                                                          CQuvProperty(g_cName, name), CQuvProperty(g_cValue, value)}),
                                        true, false);
        error.IsError())
      return finish(error);
    if (CQuvError error = object.AddParent(batchFileKey, g_cContainsRelationshipKey); error.IsError())
      return finish(error);
  }
  return finish(CQuvError());
}
