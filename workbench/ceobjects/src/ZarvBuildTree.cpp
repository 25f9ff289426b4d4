// The build-tree queries.
#include "zarvobjects/ZarvBuildTree.h"

#include "ZarvObjectsInternal.h"
#include "ZarvText.h"
#include "plat/error.h"
#include "quvutil/QuvConvert.h"
#include "quvutil/QuvFile.h"
#include "quvutil/QuvPath.h"

namespace {

const char* const kRootVariable = "_WINCEROOT";

// The directory below the root, listed; the list is empty on any failure.
CQuvError ListBelowRoot(const CString& tail, CStringList& names) {
  names.clear();
  CString root;
  CQuvError error = ZarvGetWinceRoot(root);
  if (error.IsError()) return error;
  error = QuvGetListOfDirectories(root + tail, false, names);
  if (error.IsError()) names.clear();
  return error;
}

bool IsOneFolderName(const CString& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || CString("\\/:*?\"<>|").find(c) != CString::npos) return false;
  return true;
}

}  // namespace

CQuvError ZarvGetWinceRoot(CString& root) {
  if (QuvExpandEnvironmentVariable(kRootVariable, root)) return CQuvError();
  root.clear();
  CQuvError error = QuvErrorFromWin32Error(plat::lastError(), QUV_SYSTEM_ERROR);
  error.PrependMsg(ZarvObjectsLoadString(zarv::strings::kFailedToExpand) + " %" + kRootVariable + "%. " +
                   QuvErrorWas() + " ");
  return error;
}

CQuvError ZarvGetProjectRoot(CString& root) {
  CQuvError error = ZarvGetWinceRoot(root);
  if (error.IsError()) return error;
  root = QuvNormalizePath(root + "\\PUBLIC", false, true);
  return CQuvError();
}

CQuvError ZarvGetListOfProjects(CStringList& projects) {
  CQuvError error = ListBelowRoot("\\PUBLIC", projects);
  if (error.IsError()) return error;
  // The build tree's own parts under PUBLIC, which are no projects.
  static const char* const kNotProjects[] = {"common", "blddtk", "ceapps", "ceshell", "ceconn"};
  projects.remove_if([](const CString& name) {
    for (const char* excluded : kNotProjects)
      if (zarv::EqualsIgnoreCase(name, excluded)) return true;
    return false;
  });
  return CQuvError();
}

CQuvError ZarvGetListOfCPUTypes(CStringList& cpuTypes) {
  return ListBelowRoot("\\PUBLIC\\COMMON\\OAK\\TARGET", cpuTypes);
}

CQuvError ZarvGetListOfCPUsForCPUType(const CString& cpuType, CStringList& cpus) {
  cpus.clear();
  if (!IsOneFolderName(cpuType))
    return CQuvError(QUV_FAILURE,
                     (ZarvObjectsLoadString(zarv::strings::kInvalidCpuType) + " \"" + cpuType + "\".").c_str());
  return ListBelowRoot("\\PUBLIC\\COMMON\\SDK\\LIB\\" + cpuType, cpus);
}

CQuvError ZarvGetListOfPlatforms(CStringList& platforms) { return ListBelowRoot("\\PLATFORM", platforms); }
