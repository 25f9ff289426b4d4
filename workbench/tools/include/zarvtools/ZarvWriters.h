// The writers: they put file objects of the database back into the build tree's files (.bib,
// .reg, a project's CESYSGEN.BAT and its own .BAT) and into the workbench's project (.zvp) and
// workspace (.zvw) files.
//
// How to use
// ----------
//   CZarvPersistBibFile writer;
//   writer.Create(&listener);                       // optional: progress goes to the listener
//   CQuvError e = writer.PersistBibFile(fileKey, path);
//
// A writer is never started as a thread: its job does nothing and answers QUV_FAILURE. The write methods
// run on the caller's thread. The build-tree writers keep a first ".ori" and a fresh ".bak" copy
// of the file they replace, the project and workspace writers a ".bak" copy; the new content
// takes the file's place only once it was written whole.
#pragma once

#include "quvstore/QuvProperty.h"
#include "quvstore/QuvTool.h"

// A .bib file object with its entries, written as an image-content file: the MODULES entries,
// then the FILES entries, each section word matched without regard to case.
class CZarvPersistBibFile : public CQuvTool {
 public:
  CZarvPersistBibFile();
  ~CZarvPersistBibFile() override;
  CString GetClassNameA() override;
  CString GetToolName() override;
  // Before it replaces a file that holds what the writer cannot write back (CONFIG or MEMORY
  // sections, conditional blocks), the user is asked; any answer but Yes leaves the file alone
  // and answers QUV_CANCELLED.
  CQuvError PersistBibFile(CQuvProperty& bibFileKey, const CString& path);
};

// A .reg file object with its keys and values, written as a registry file.
class CZarvPersistRegFile : public CQuvTool {
 public:
  CZarvPersistRegFile();
  ~CZarvPersistRegFile() override;
  CString GetClassNameA() override;
  CString GetToolName() override;
  // As the .bib writer, the user is asked before conditional blocks of the old file are dropped.
  CQuvError PersistRegFile(CQuvProperty& regFileKey, const CString& path);
};

// A project's CESYSGEN.BAT: CE_MODULES and one _COMPONENTS variable per module, from the
// project's module and component lists.
class CZarvPersistCesysgenbatFile : public CQuvTool {
 public:
  CZarvPersistCesysgenbatFile();
  ~CZarvPersistCesysgenbatFile() override;
  CString GetClassNameA() override;
  CString GetToolName() override;
  CQuvError PersistCesysgenbatFile(CQuvProperty& cesysgenbatFileKey, const CString& path);
};

// A project's own batch file: one set line per environment variable of the object.
class CZarvSaveProjectbatFile : public CQuvTool {
 public:
  CZarvSaveProjectbatFile();
  ~CZarvSaveProjectbatFile() override;
  CString GetClassNameA() override;
  CString GetToolName() override;
  CQuvError SaveProjectbatFile(CQuvProperty& projectbatFileKey, const CString& path);
};

// A project object as a project file, without the properties the load adds again.
class CZarvPersistProject : public CQuvTool {
 public:
  CZarvPersistProject();
  ~CZarvPersistProject() override;
  CString GetClassNameA() override;
  CString GetToolName() override;
  CQuvError PersistProject(CQuvProperty& projectKey, const CString& path);
};

// The workspace object as a workspace file, with the names of its projects and the active one.
class CZarvPersistWorkspace : public CQuvTool {
 public:
  CZarvPersistWorkspace();
  ~CZarvPersistWorkspace() override;
  CString GetClassNameA() override;
  CString GetToolName() override;
  CQuvError PersistWorkspace(CQuvProperty& workspaceKey, const CString& path);
};

// The text as a line of a batch file gives it back when the file runs: '%' doubled, and outside
// double quotes '&', '|', '<', '>' and '^' escaped with '^'.
CString ZarvBatchText(const CString& text);
