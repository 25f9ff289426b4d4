// The build tools library's tools behind the actions' seam. Writers, the dependency check and the
// remote gallery are not part of the library yet: the program says so when they are asked for.
#include "zarv10/ZarvActionTools.h"

#include "zarvtools/ZarvBuildTools.h"
#include "zarvtools/ZarvLoaders.h"
#include "zarvtools/ZarvTools.h"

namespace {

template <typename Tool>
std::unique_ptr<CQuvTool> WithProjects(const CQuvProperty& projects) {
  auto tool = std::make_unique<Tool>();
  tool->m_projectList = projects;
  return tool;
}

}  // namespace

std::unique_ptr<CQuvTool> CZarvActionTools::CreateProjectTool(const CString& className, const CQuvProperty& projects) {
  if (className == g_cCZarvBuildProject.str()) return WithProjects<CZarvBuildProject>(projects);
  if (className == g_cCZarvBuildCleanProject.str()) return WithProjects<CZarvBuildCleanProject>(projects);
  if (className == g_cCZarvCreateProjectConsole.str()) return WithProjects<CZarvCreateProjectConsole>(projects);
  return nullptr;
}

std::unique_ptr<CQuvTool> CZarvActionTools::CreateLoadProject(const CString& projectName, const CString& winceRoot) {
  auto tool = std::make_unique<CZarvLoadProject>();
  tool->m_projectName = projectName;
  tool->m_winceRoot = winceRoot;
  return tool;
}

std::unique_ptr<CQuvTool> CZarvActionTools::CreateEtkImport(bool includeMakefile) {
  auto tool = std::make_unique<CZarvEtkImport>();
  tool->m_includeMakefile = includeMakefile;
  return tool;
}

std::unique_ptr<CQuvTool> CZarvActionTools::CreateLoadHttpGallery() { return nullptr; }

bool CZarvActionTools::Offers(const CString& className) {
  return className == g_cCZarvBuildProject.str() || className == g_cCZarvBuildCleanProject.str() ||
         className == g_cCZarvCreateProjectConsole.str() || className == g_cCZarvLoadProject.str() ||
         className == g_cCZarvEtkImport.str();
}

bool CZarvActionTools::HasWriter(const CString&) { return false; }

CQuvError CZarvActionTools::WriteFile(const CString& className, CQuvProperty&, const CString&) {
  return CQuvError(QUV_FAILURE, ("There is no writer for files of class \"" + className + "\".").c_str());
}
