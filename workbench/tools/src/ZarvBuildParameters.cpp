// The five values every tool puts into a project's WINCE.BAT command line. They come from a
// project file, which a user may have been sent, and go unquoted into a command line: each is
// checked to be what it names, a plain folder name, and the root to hold nothing the command
// interpreter would read as its own.
#include <sys/stat.h>

#include <fstream>

#include "ZarvLoadersInternal.h"
#include "plat/fs/path.h"
#include "plat/text.h"
#include "quvutil/QuvFile.h"
#include "zarvobjects/ZarvBuildTree.h"
#include "zarvobjects/ZarvVocabulary.h"

using namespace zarv::tools;

bool ZarvIsPlainFolderName(const CString& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
          c == '-'))
      return false;
  return true;
}

namespace {

bool FitsOnCommandLine(const CString& root) {
  for (unsigned char c : root)
    if (c <= ' ' || CString("&|<>^()%!\";,=").find(static_cast<char>(c)) != CString::npos) return false;
  return true;
}

CQuvError Failure(const CString& text) { return CQuvError(QUV_FAILURE, text.c_str()); }

// "CPU type "x&y" of project "P" is not one plain folder name (...)."
CQuvError NotPlain(UINT what, const CString& value, const CString& projectName) {
  CString text = ZarvLoadToolString(what) + " " + ZarvQuoted(value);
  if (what != kProjectNameText) text += " " + ZarvLoadToolString(kOfProject) + " " + ZarvQuoted(projectName);
  return Failure(text + " " + ZarvLoadToolString(kNotPlainFolderName) + ".");
}

}  // namespace

CQuvError ZarvGetProjectBuildParameters(const CQuvProperty& projectKey, CString& winceRoot, CString& cpuType,
                                        CString& cpu, CString& projectName, CString& platform,
                                        CQuvObjectDatabase* database) {
  if (CQuvError error = ZarvGetWinceRoot(winceRoot); error.IsError()) return error;
  if (!FitsOnCommandLine(winceRoot))
    return Failure(ZarvLoadToolString(kRootNotForCommandLine) + ": " + ZarvQuoted(winceRoot) + ".");

  CQuvProperty properties;
  (void)CQuvObjectReference(database, projectKey).GetProperties(properties);  // a project not found has no values

  projectName = ZarvGetStringProperty(properties, g_cProjectName);
  if (projectName.empty()) return Failure("Failed to get project name.");
  if (!ZarvIsPlainFolderName(projectName)) return NotPlain(kProjectNameText, projectName, projectName);

  cpuType = ZarvGetStringProperty(properties, g_cCPUType);
  for (char& c : cpuType)
    if (c == 'X') c = 'x';
  if (cpuType.empty()) return Failure("Failed to get CPU type for project " + ZarvQuoted(projectName) + ".");
  if (!ZarvIsPlainFolderName(cpuType)) return NotPlain(kCpuTypeText, cpuType, projectName);

  cpu = ZarvGetStringProperty(properties, g_cCPU);
  if (!cpu.empty() && cpu[0] == 'I') cpu = plat::lowerAscii(cpu);
  if (cpu.empty()) return Failure("Failed to get CPU for project " + ZarvQuoted(projectName) + ".");
  if (!ZarvIsPlainFolderName(cpu)) return NotPlain(kCpuText, cpu, projectName);

  platform = ZarvGetStringProperty(properties, g_cPlatform);
  if (platform.empty()) return Failure("Failed to get platform for project " + ZarvQuoted(projectName) + ".");
  if (!ZarvIsPlainFolderName(platform)) return NotPlain(kPlatformText, platform, projectName);
  return CQuvError();
}

CString ZarvWinceBatCommandLine(const CString& winceRoot, const CString& cpuType, const CString& cpu,
                                const CString& projectName, const CString& platform) {
  return QuvFormat("%s %s %s CE %s %s", ZarvWinceBatPath(winceRoot).c_str(), cpuType.c_str(), cpu.c_str(),
                   projectName.c_str(), platform.c_str());
}

CQuvError ZarvCheckFolderName(UINT what, const CString& value, const CString& projectName) {
  if (ZarvIsPlainFolderName(value)) return CQuvError();
  return NotPlain(what, value, projectName);
}

CQuvError ZarvCreatePrivateTemporaryFile(CString& path) {
  if (CQuvError error = QuvCreateTemporaryFile(path); error.IsError())
    return QuvChainError(error, ZarvLoadToolString(kFailedToCreateTemporaryFile));
  // Made anew (never an existing file), it is closed to others before anything is written to it.
  plat::fs::Resolved file = plat::fs::resolve(path);
  if (file.error != plat::fs::kOk || ::chmod(file.posix.c_str(), S_IRUSR | S_IWUSR) != 0) {
    CQuvError error = QuvErrorFromWin32Error(file.error != plat::fs::kOk ? file.error : plat::fs::kAccessDenied, 1017);
    (void)QuvDeleteFile(path);
    path.clear();
    return QuvChainError(error, ZarvLoadToolString(kFailedToCreateTemporaryFile));
  }
  return CQuvError();
}

namespace {

// What a batch file writes to its error output is a message or a few; more is cut.
constexpr std::size_t kMostBytesSaid = 2000;
constexpr std::size_t kMostLinesSaid = 10;

}  // namespace

CString ZarvRunFailure(UINT ended, DWORD exitCode, const CString& saidPath) {
  CString said;
  plat::fs::Resolved file = plat::fs::resolve(saidPath);
  std::ifstream in;
  if (file.error == plat::fs::kOk) in.open(file.posix, std::ios::binary);
  std::string text(kMostBytesSaid, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(in.is_open() ? static_cast<std::size_t>(in.gcount()) : 0);
  std::size_t lines = 0;
  for (std::size_t from = 0; from < text.size() && lines < kMostLinesSaid;) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    const CString line = ZarvTrim(text.substr(from, end - from));
    from = end + 1;
    if (line.empty()) continue;
    said += (said.empty() ? "" : "\n") + line;
    ++lines;
  }
  const CString failure = QuvFormat(ZarvLoadToolString(ended).c_str(), static_cast<unsigned>(exitCode));
  if (said.empty()) return failure + ".";
  return failure + ": " + said + (said.back() == '.' ? "" : ".");
}

CQuvError ZarvUserAbort() { return CQuvError(QUV_ABORTED, "User abort."); }

namespace {

// The first subdirectory of a folder, in the order the listing gives; text 70 naming the folder
// when it has none.
CQuvError FirstSubdirectory(const CString& folder, CString& first) {
  CStringList subdirectories;
  if (CQuvError error = QuvGetListOfDirectories(folder, true, subdirectories); error.IsError()) return error;
  if (subdirectories.empty())
    return CQuvError(QUV_FAILURE, (ZarvLoadToolString(kLibDirectoryIsEmpty) + " " + folder + ".").c_str());
  first = subdirectories.front();
  return CQuvError();
}

}  // namespace

CQuvError ZarvFirstCpuDirectory(const CString& winceRoot, CString& directory) {
  CString cpuType;
  if (CQuvError error = FirstSubdirectory(ZarvOakLibFolder(winceRoot), cpuType); error.IsError())
    return error;
  return FirstSubdirectory(cpuType, directory);
}
