// The tools that run the build tree's own commands for projects, each in the project's build
// environment (WINCE.BAT): the build, the cleans, the build console; and the listing of which
// libraries of the tree depend on which others.
//
// How to use
// ----------
//   CZarvBuildProject* build = new CZarvBuildProject;
//   build->m_projectList.AddProperty(projectKey);     // in the order they are built
//   build->Create(threadId, &listener);
//   build->Start();                                    // the output comes as tool messages
#pragma once

#include "quvstore/QuvProperty.h"
#include "quvstore/QuvTool.h"

// Builds every project of the list with BLDDEMO; a command that fails ends the tool.
class CZarvBuildProject : public CQuvTool {
 public:
  CZarvBuildProject();
  ~CZarvBuildProject() override;
  CString GetClassNameA() override;
  CString GetToolName() override;
  CQuvError BuildProject(CQuvProperty& projectKey);

  // Keys of CZarvProject objects.
  CQuvProperty m_projectList;

 protected:
  CQuvError DoToolAction() override;
};

// Asks once which cleans to run (the Clean Project dialog), then runs them for every project.
class CZarvBuildCleanProject : public CQuvTool {
 public:
  CZarvBuildCleanProject();
  ~CZarvBuildCleanProject() override;
  CString GetClassNameA() override;
  CString GetToolName() override;
  CQuvError CleanProject(CQuvProperty& projectKey, bool project, bool platform, bool flatReleaseDir);

  CQuvProperty m_projectList;

 protected:
  CQuvError DoToolAction() override;
};

// Opens a command window in each project's build environment and leaves it to the user.
class CZarvCreateProjectConsole : public CQuvTool {
 public:
  CZarvCreateProjectConsole();
  ~CZarvCreateProjectConsole() override;
  CString GetClassNameA() override;
  CString GetToolName() override;
  virtual CQuvError CreateProjectConsole(CQuvProperty& projectKey);

  CQuvProperty m_projectList;

 protected:
  CQuvError DoToolAction() override;
};

// Runs the tree's COFF utility over the debug libraries of the first processor and reports, for
// each library, the export listings that hold the symbols it imports. Creates no objects.
class CZarvLibsToDependencies : public CQuvTool {
 public:
  CZarvLibsToDependencies();
  ~CZarvLibsToDependencies() override;
  CString GetClassNameA() override;
  CString GetToolName() override;
  // The path is not used.
  CQuvError ProcessFile(const CString& path);
  CQuvError ParseFile(CString& directory, CString& fileName);

 protected:
  CQuvError DoToolAction() override;
};
