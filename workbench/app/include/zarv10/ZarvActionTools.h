// The tools of the build tools library as the workbench's actions make them.
#pragma once

#include "zarv10/ZarvActions.h"

class CZarvActionTools : public IZarvActionTools {
 public:
  std::unique_ptr<CQuvTool> CreateProjectTool(const CString& className, const CQuvProperty& projectList) override;
  std::unique_ptr<CQuvTool> CreateLoadProject(const CString& projectName, const CString& winceRoot) override;
  std::unique_ptr<CQuvTool> CreateEtkImport(bool includeMakefile) override;
  std::unique_ptr<CQuvTool> CreateLoadHttpGallery(std::chrono::seconds pageTimeLimit) override;
  bool HasWriter(const CString& className) override;
  CQuvError WriteFile(const CString& className, CQuvProperty& key, const CString& path) override;
};

// The user-visible name of the project tool of the class (the build's, the console's, ...), the
// class name itself for any other class.
CString ZarvProjectToolName(const CString& className);
