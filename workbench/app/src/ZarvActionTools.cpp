// The build tools library's tools behind the actions' seam.
#include "zarv10/ZarvActionTools.h"

#include <functional>
#include <map>

#include "zarvobjects/ZarvVocabulary.h"
#include "zarvtools/ZarvBuildTools.h"
#include "zarvtools/ZarvDependencyCheck.h"
#include "zarvtools/ZarvGallery.h"
#include "zarvtools/ZarvLoaders.h"
#include "zarvtools/ZarvTools.h"
#include "zarvtools/ZarvWriters.h"

namespace {

// Creates the build library's tools and runs its file writers, so that callers name a class or a
// few options and need none of the concrete types. The Create functions fill in a tool's fields
// and return it unstarted, owned by the caller. Writing is driven by one map from class name to
// function: HasWriter asks whether an entry exists, and WriteFile calls it.
template <typename Tool>
std::unique_ptr<CQuvTool> WithProjects(const CQuvProperty& projects) {
  auto tool = std::make_unique<Tool>();
  // The template compiles only for tools that have an m_projectList member. The list is set before
  // the caller gets the tool and could start it.
  tool->m_projectList = projects;
  return tool;
}

// Each writer is made for one write on the calling thread and deleted after it.
template <typename Writer, CQuvError (Writer::*write)(CQuvProperty&, const CString&)>
CQuvError Write(CQuvProperty& key, const CString& path) {
  Writer writer;
  // The method is a template argument, so each pair of writer and method becomes a plain function
  // that fits WriteFunction and can stand in the map.
  return (writer.*write)(key, path);
}

using WriteFunction = CQuvError (*)(CQuvProperty&, const CString&);

// A further file class needs one more entry here; HasWriter and WriteFile both read this map and
// so cannot disagree. It is built on first use, which keeps it independent of the order in which
// the globals of other source files are initialised.
const std::map<CString, WriteFunction>& Writers() {
  static const std::map<CString, WriteFunction> writers = {
      {g_cCZarvWorkspace, &Write<CZarvPersistWorkspace, &CZarvPersistWorkspace::PersistWorkspace>},
      {g_cCZarvProject, &Write<CZarvPersistProject, &CZarvPersistProject::PersistProject>},
      {g_cCZarvProjectbatFile, &Write<CZarvSaveProjectbatFile, &CZarvSaveProjectbatFile::SaveProjectbatFile>},
      {g_cCZarvCesysgenbatFile,
       &Write<CZarvPersistCesysgenbatFile, &CZarvPersistCesysgenbatFile::PersistCesysgenbatFile>},
      {g_cCZarvBibFile, &Write<CZarvPersistBibFile, &CZarvPersistBibFile::PersistBibFile>},
      {g_cCZarvRegFile, &Write<CZarvPersistRegFile, &CZarvPersistRegFile::PersistRegFile>},
  };
  return writers;
}

}  // namespace

// A class name that matches none of the four gives nullptr, so the result must be tested before
// use.
std::unique_ptr<CQuvTool> CZarvActionTools::CreateProjectTool(const CString& className, const CQuvProperty& projects) {
  if (className == g_cCZarvBuildProject.str()) return WithProjects<CZarvBuildProject>(projects);
  if (className == g_cCZarvBuildCleanProject.str()) return WithProjects<CZarvBuildCleanProject>(projects);
  if (className == g_cCZarvCreateProjectConsole.str()) return WithProjects<CZarvCreateProjectConsole>(projects);
  if (className == g_cCZarvCheckProjectDependencies.str()) return WithProjects<CZarvCheckProjectDependencies>(projects);
  return nullptr;
}

CString ZarvProjectToolName(const CString& className) {
  // A tool object that is never started only answers its name.
  const std::unique_ptr<CQuvTool> tool = CZarvActionTools().CreateProjectTool(className, CQuvProperty());
  // For an unknown class the class name itself is the answer, so the caller gets a name to show
  // either way.
  return tool ? tool->GetToolName() : className;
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

std::unique_ptr<CQuvTool> CZarvActionTools::CreateLoadHttpGallery(std::chrono::seconds pageTimeLimit) {
  auto tool = std::make_unique<CZarvLoadHttpGallery>();
  tool->m_pageTimeLimit = pageTimeLimit;
  return tool;
}

bool CZarvActionTools::HasWriter(const CString& className) { return Writers().count(className) != 0; }

CQuvError CZarvActionTools::WriteFile(const CString& className, CQuvProperty& key, const CString& path) {
  const auto found = Writers().find(className);
  // Without this test an unknown class would dereference end(). The error carries the class name,
  // while a writer's own error is returned unchanged below.
  if (found == Writers().end())
    return CQuvError(QUV_FAILURE, ("There is no writer for files of class \"" + className + "\".").c_str());
  return found->second(key, path);
}
