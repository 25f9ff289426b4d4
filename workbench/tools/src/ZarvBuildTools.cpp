// Build, clean and console: each runs the project's WINCE.BAT command line wrapped in its own
// command, through the command interpreter.
#include "ZarvLoadersInternal.h"
#include "plat/cmd/args.h"
#include "plat/fs/path.h"
#include "plat/gui/prompts.h"
#include "quvutil/QuvConvert.h"
#include "quvutil/QuvSysDir.h"
#include "zarvtools/ZarvBuildTools.h"
#include "zarvtools/ZarvToolDialogs.h"
#include "zarvtools/ZarvTools.h"

using namespace zarv::tools;

namespace {

// The first project of the list whose operation fails ends the walk with that failure.
template <class Operation>
CQuvError ForEachProject(CQuvProperty& projects, Operation operation) {
  for (unsigned i = 0; i < projects.GetCount(); ++i) {
    CQuvProperty* key = projects.GetPropertyPointer(i);
    if (CQuvError error = operation(*key); error.IsError()) return error;
  }
  return CQuvError();
}

}  // namespace

// ----------------------------------------------------------------- build

CZarvBuildProject::CZarvBuildProject() = default;

CZarvBuildProject::~CZarvBuildProject() { Join(); }

CString CZarvBuildProject::GetClassNameA() { return g_cCZarvBuildProject; }

CString CZarvBuildProject::GetToolName() { return ZarvLoadToolString(kProjectBuild); }

CQuvError CZarvBuildProject::DoToolAction() {
  return ForEachProject(m_projectList, [this](CQuvProperty& key) { return BuildProject(key); });
}

namespace {

// Runs the command (run relays both its streams to the listener). The run's failure comes back
// under the context (what, and a period); so does a non-zero exit code of the command, which
// the user must not read as a build or clean that worked.
template <class Run>
CQuvError RunCommand(Run run, const CString& commandLine, const CString& what) {
  DWORD exitCode = 0;
  if (CQuvError error = run(commandLine, exitCode); error.IsError()) return QuvChainError(error, what);
  if (exitCode != 0)
    return QuvChainError(CQuvError(QUV_FAILURE, ("exit code " + QuvStringFromUINT(exitCode)).c_str()), what);
  return CQuvError();
}

}  // namespace

CQuvError CZarvBuildProject::BuildProject(CQuvProperty& projectKey) {
  CString root, cpuType, cpu, project, platform;
  if (CQuvError error = ZarvGetProjectBuildParameters(projectKey, root, cpuType, cpu, project, platform);
      error.IsError())
    return error;
  const CString commandLine =
      "CMD.EXE /c \"" + ZarvWinceBatCommandLine(root, cpuType, cpu, project, platform) + " &BLDDEMO \"";
  return RunCommand(
      [this](const CString& line, DWORD& exitCode) {
        return CreateProcessAndWaitForCompletion(line, CREATE_NO_WINDOW, exitCode, true, true);
      },
      commandLine, "Failed to build project");
}

// ----------------------------------------------------------------- clean

CZarvBuildCleanProject::CZarvBuildCleanProject() = default;

CZarvBuildCleanProject::~CZarvBuildCleanProject() { Join(); }

CString CZarvBuildCleanProject::GetClassNameA() { return g_cCZarvBuildCleanProject; }

CString CZarvBuildCleanProject::GetToolName() { return ZarvLoadToolString(kBuildClean); }

CQuvError CZarvBuildCleanProject::DoToolAction() {
  CZarvCleanProjectDialog dialog;
  if (dialog.doModal() != IDOK) return Aborted() ? ZarvUserAbort() : CQuvError();
  // The All box has no effect of its own: its click has set the others. A project that fails does
  // not keep the others from being cleaned; the failures are told together at the end, each
  // naming its project. Only the user's abort ends the walk.
  CString failures;
  DWORD code = QUV_SUCCESS;
  for (unsigned i = 0; i < m_projectList.GetCount(); ++i) {
    CQuvError error = CleanProject(*m_projectList.GetPropertyPointer(i), dialog.m_project != 0,
                                   dialog.m_platform != 0, dialog.m_flatReleaseDir != 0);
    if (!error.IsError()) continue;
    if (error == QUV_ABORTED || Aborted()) return error;
    if (code == QUV_SUCCESS) code = error.GetErrorCode();
    CString failure = error.GetErrorMsg();
    if (!failure.empty() && failure.back() != '.') failure += ".";
    failures += (failures.empty() ? "" : " ") + failure;
  }
  return code == QUV_SUCCESS ? CQuvError() : CQuvError(code, failures.c_str());
}

CQuvError CZarvBuildCleanProject::CleanProject(CQuvProperty& projectKey, bool project, bool platform,
                                               bool flatReleaseDir) {
  CString root, cpuType, cpu, projectName, platformName, programDirectory;
  if (CQuvError error = ZarvGetProjectBuildParameters(projectKey, root, cpuType, cpu, projectName, platformName);
      error.IsError())
    return error;
  if (CQuvError error = QuvGetExeDirectory(programDirectory); error.IsError()) return error;
  const CString wince = ZarvWinceBatCommandLine(root, cpuType, cpu, projectName, platformName);
  struct Clean {
    bool chosen;
    UINT message;
    const char* batchFile;
  } cleans[] = {{project, kCleaningProject, "ZARVCLPR.BAT"},
                {platform, kCleaningPlatform, "ZARVCLPF.BAT"},
                {flatReleaseDir, kCleaningFlatReleaseDir, "ZARVCLFR.BAT"}};
  for (const Clean& clean : cleans) {
    if (!clean.chosen) continue;
    ReportMessage(ZarvLoadToolString(clean.message));
    const CString commandLine = "CMD.EXE /c \"" + wince + " &\"" + programDirectory + clean.batchFile + "\" \"";
    // The project is named: a clean of several projects goes on past one that failed.
    if (CQuvError error = RunCommand(
            [this](const CString& line, DWORD& exitCode) {
              return CreateProcessAndWaitForCompletion(line, CREATE_NO_WINDOW, exitCode, true, true);
            },
            commandLine, "Failed to clean project " + ZarvQuoted(projectName));
        error.IsError())
      return error;
  }
  return CQuvError();
}

// ----------------------------------------------------------------- console

CZarvCreateProjectConsole::CZarvCreateProjectConsole() = default;

CZarvCreateProjectConsole::~CZarvCreateProjectConsole() { Join(); }

CString CZarvCreateProjectConsole::GetClassNameA() { return g_cCZarvCreateProjectConsole; }

CString CZarvCreateProjectConsole::GetToolName() { return ZarvLoadToolString(kCreateProjectConsole); }

CQuvError CZarvCreateProjectConsole::DoToolAction() {
  return ForEachProject(m_projectList, [this](CQuvProperty& key) { return CreateProjectConsole(key); });
}

CQuvError CZarvCreateProjectConsole::CreateProjectConsole(CQuvProperty& projectKey) {
  CString root, cpuType, cpu, project, platform;
  if (CQuvError error = ZarvGetProjectBuildParameters(projectKey, root, cpuType, cpu, project, platform);
      error.IsError())
    return error;
  const CString commandLine = "CMD.EXE /k \"" + ZarvWinceBatCommandLine(root, cpuType, cpu, project, platform) + " ";
  // The interpreter in a terminal window of its own, started with an argument vector and left to
  // the user.
  plat::gui::LaunchRequest request;
  std::optional<std::vector<std::string>> arguments = plat::cmd::interpreterArguments(commandLine);
  CString interpreter;
  if (CQuvError error = QuvGetExeDirectory(interpreter); error.IsError()) return error;
  plat::fs::Resolved program = plat::fs::resolve(interpreter + "zarvcmd");
  request.argv.push_back(program.error == plat::fs::kOk ? program.posix : CString("zarvcmd"));
  if (arguments) request.argv.insert(request.argv.end(), arguments->begin(), arguments->end());
  request.newConsole = true;
  request.consoleTitle = project;
  std::string why;
  if (!plat::gui::launcher().start(request, why))
    return QuvChainError(CQuvError(QUV_SYSTEM_ERROR, why.c_str()), ZarvLoadToolString(kFailedToCreateProcess));
  return CQuvError();
}
