// Saving the workspace's files: one object through the writer of its class, the pass that asks
// before it saves each modified file (over the workspace, or over one project before its build),
// and the save of the selection.
#pragma once

#include "quvstore/QuvProperty.h"
#include "quvutil/QuvError.h"

class CZarvWorkbenchApp;

class CZarvSaving {
 public:
  explicit CZarvSaving(CZarvWorkbenchApp& app);

  // queryOnly asks whether the object is one of the savable files; otherwise it is written.
  CQuvError SaveObject(const CQuvProperty& object, bool queryOnly);
  // saveFailed, when given, is set when the save of an object failed (its box was shown and the
  // pass went on).
  CQuvError SaveObjectsWithPrompt(const CQuvProperty& keys, bool* saveFailed = nullptr);
  // The pass over the workspace's modified files.
  CQuvError SaveModifiedFiles();
  // The pass over the modified files under the project; 4 when the user cancelled.
  CQuvError SaveModifiedFilesOf(const CQuvProperty& project);
  CQuvError SaveSelection(const CQuvProperty& selection, bool queryOnly);
  CQuvError SaveSelectionItem(const CQuvProperty& item, bool queryOnly);

 private:
  // The text of the box of a failed save of the object: it names the file's project and path.
  CString SaveFailureText(const CQuvProperty& key);

  CZarvWorkbenchApp& m_app;
};
