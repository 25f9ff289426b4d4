// The build-tree queries.
#include "zarvobjects/ZarvBuildTree.h"

#include <functional>
#include <string_view>

#include "ZarvObjectsInternal.h"
#include "ZarvText.h"
#include "plat/error.h"
#include "quvutil/QuvConvert.h"
#include "quvutil/QuvFile.h"
#include "quvutil/QuvPath.h"

namespace {

// Resolves the root folder of the build tree from an environment variable, lists folders beneath
// it and composes the paths of the tree's files. The listing functions go through ListBelowRoot,
// which asks for the root on each call, hands it to a layout function such as ZarvPublicFolder and
// lists the folder that comes back. The layout functions further down only join text: they take
// the root as a parameter, read neither the environment nor the disk, and so give a path whether
// or not anything stands there.
const char* const kRootVariable = "_WINCEROOT";

// The folders in the folder the root gives, listed; the list is empty on any failure.
CQuvError ListBelowRoot(const std::function<CString(const CString& root)>& folderOf, CStringList& names) {
  // Cleared before the root is fetched, so that the early return below leaves no entries from an
  // earlier call.
  names.clear();
  CString root;
  CQuvError error = ZarvGetWinceRoot(root);
  if (error.IsError()) return error;
  error = QuvGetListOfDirectories(folderOf(root), false, names);
  // Names gathered before the listing failed are dropped, so a caller never takes part of a list
  // for the whole.
  if (error.IsError()) names.clear();
  return error;
}

// Accepts only text that stays one component when it is joined into a path: "ARM" passes, while
// "..", "ARM\\X" and "C:" are refused, so the result cannot name a folder elsewhere in the tree.
bool IsOneFolderName(const CString& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The cast matters where char is signed: bytes from 0x80 up would be negative there, count as
  // below 0x20 and make names with such letters fail.
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || CString("\\/:*?\"<>|").find(c) != CString::npos) return false;
  return true;
}

}  // namespace

// On success root holds the expanded value as it is, not normalized; on failure it is empty and
// the error carries a message naming the variable.
CQuvError ZarvGetWinceRoot(CString& root) {
  if (QuvExpandEnvironmentVariable(kRootVariable, root)) return CQuvError();
  root.clear();
  // The system's error code is read before the message text is loaded, since later calls could
  // replace it.
  CQuvError error = QuvErrorFromWin32Error(plat::lastError(), QUV_SYSTEM_ERROR);
  error.PrependMsg(ZarvObjectsLoadString(zarv::strings::kFailedToExpand) + " %" + kRootVariable + "%. " +
                   QuvErrorWas() + " ");
  return error;
}

// The result is the PUBLIC folder, not the tree's root: the same parameter first receives the root
// and is then overwritten. After a failure it is empty, as ZarvGetWinceRoot left it.
CQuvError ZarvGetProjectRoot(CString& root) {
  CQuvError error = ZarvGetWinceRoot(root);
  if (error.IsError()) return error;
  root = QuvNormalizePath(ZarvPublicFolder(root), false, true);
  return CQuvError();
}

CQuvError ZarvGetListOfProjects(CStringList& projects) {
  CQuvError error = ListBelowRoot(ZarvPublicFolder, projects);
  if (error.IsError()) return error;
  // The build tree's own parts under PUBLIC, which are no projects.
  static const char* const kNotProjects[] = {"common", "blddtk", "ceapps", "ceshell", "ceconn"};
  // Whole names are compared without regard to case, so "COMMON" and "Common" both go, while a
  // project called "common2" stays.
  projects.remove_if([](const CString& name) {
    for (const char* excluded : kNotProjects)
      if (plat::equalsIgnoreCase(name, excluded)) return true;
    return false;
  });
  return CQuvError();
}

CQuvError ZarvGetListOfCPUTypes(CStringList& cpuTypes) {
  return ListBelowRoot(ZarvCpuTypesFolder, cpuTypes);
}

// The CPU type becomes part of a path, so it is checked first, and a bad name is answered with an
// error that quotes it.
CQuvError ZarvGetListOfCPUsForCPUType(const CString& cpuType, CStringList& cpus) {
  // Needed here as well as in ListBelowRoot, because a refused name returns before that function
  // is reached.
  cpus.clear();
  if (!IsOneFolderName(cpuType))
    return CQuvError(QUV_FAILURE,
                     (ZarvObjectsLoadString(zarv::strings::kInvalidCpuType) + " \"" + cpuType + "\".").c_str());
  // Holding cpuType by reference is enough, because ListBelowRoot calls the function before it
  // returns and keeps no copy.
  return ListBelowRoot([&](const CString& root) { return ZarvCpusFolder(root, cpuType); }, cpus);
}

CQuvError ZarvGetListOfPlatforms(CStringList& platforms) { return ListBelowRoot(ZarvPlatformsFolder, platforms); }

// ---- the layout of the tree

CString ZarvBuildTreePath(const CString& root, const CString& below) {
  // Trailing separators go first so that exactly one stands at the joint: "C:\\WINCE\\" and
  // "C:\\WINCE" both give "C:\\WINCE\\PUBLIC". The part below must come without a leading
  // separator.
  CString joined = root;
  while (!joined.empty() && (joined.back() == '\\' || joined.back() == '/')) joined.pop_back();
  return joined + "\\" + below;
}

CString ZarvPublicFolder(const CString& root) { return ZarvBuildTreePath(root, "PUBLIC"); }
CString ZarvProjectFolder(const CString& root, const CString& project) {
  return ZarvBuildTreePath(root, "PUBLIC\\" + project);
}
// The project's name occurs twice, as folder and as file: for "DEMO" the path ends in
// "PUBLIC\\DEMO\\DEMO.zvp".
CString ZarvProjectFilePath(const CString& root, const CString& project) {
  return ZarvProjectFolder(root, project) + "\\" + project + ".zvp";
}
CString ZarvProjectBatPath(const CString& root, const CString& project) {
  return ZarvProjectFolder(root, project) + "\\" + project + ".BAT";
}
CString ZarvProjectMiscFolder(const CString& root, const CString& project) {
  return ZarvProjectFolder(root, project) + "\\OAK\\MISC";
}
CString ZarvCesysgenBatPath(const CString& root, const CString& project) {
  return ZarvProjectMiscFolder(root, project) + "\\CESYSGEN.BAT";
}
CString ZarvProjectFilesFolder(const CString& root, const CString& project) {
  return ZarvProjectFolder(root, project) + "\\OAK\\FILES";
}
CString ZarvProjectBibPath(const CString& root, const CString& project) {
  return ZarvProjectFilesFolder(root, project) + "\\PROJECT.BIB";
}
CString ZarvProjectRegPath(const CString& root, const CString& project) {
  return ZarvProjectFilesFolder(root, project) + "\\PROJECT.REG";
}
CString ZarvPlatformsFolder(const CString& root) { return ZarvBuildTreePath(root, "PLATFORM"); }
CString ZarvPlatformFolder(const CString& root, const CString& platform) {
  return ZarvBuildTreePath(root, "PLATFORM\\" + platform);
}
// A platform keeps its FILES folder directly under its own folder, whereas a project has OAK in
// between.
CString ZarvPlatformBibPath(const CString& root, const CString& platform) {
  return ZarvPlatformFolder(root, platform) + "\\FILES\\PLATFORM.BIB";
}
CString ZarvPlatformRegPath(const CString& root, const CString& platform) {
  return ZarvPlatformFolder(root, platform) + "\\FILES\\PLATFORM.REG";
}
CString ZarvWinceBatPath(const CString& root) { return ZarvBuildTreePath(root, "PUBLIC\\COMMON\\OAK\\MISC\\WINCE.BAT"); }
CString ZarvCommonMakefilePath(const CString& root) {
  return ZarvBuildTreePath(root, "PUBLIC\\COMMON\\CESYSGEN\\MAKEFILE");
}
CString ZarvCommonBibPath(const CString& root) { return ZarvBuildTreePath(root, "PUBLIC\\COMMON\\OAK\\FILES\\COMMON.BIB"); }
CString ZarvCommonRegPath(const CString& root) { return ZarvBuildTreePath(root, "PUBLIC\\COMMON\\OAK\\FILES\\COMMON.REG"); }
CString ZarvCoffupPath(const CString& root) {
  return ZarvBuildTreePath(root, "PUBLIC\\COMMON\\OAK\\BIN\\I386\\COFFUP.EXE");
}
CString ZarvOakLibFolder(const CString& root) { return ZarvBuildTreePath(root, "PUBLIC\\COMMON\\OAK\\LIB"); }
CString ZarvCpuTypesFolder(const CString& root) { return ZarvBuildTreePath(root, "PUBLIC\\COMMON\\OAK\\TARGET"); }
// The CPUs are read from SDK\\LIB, although the types themselves are listed from OAK\\TARGET. An
// empty type would name the LIB folder itself.
CString ZarvCpusFolder(const CString& root, const CString& cpuType) {
  return ZarvBuildTreePath(root, "PUBLIC\\COMMON\\SDK\\LIB\\" + cpuType);
}

// The comparison heeds case and mixes three tests: whole names such as "CE_MODULES", an ending, so
// that "X_COMPONENTS" matches, and a beginning, so that "_PROJECTROOT" matches.
bool ZarvIsVariableNeverRecorded(const CString& name) {
  const std::string_view n(name);
  return n == "CE_MODULES" || n.ends_with("_COMPONENTS") || n.starts_with("_PROJECT") || n == "_TGTPROJ" ||
         n == "_CURSLMTREE";
}
