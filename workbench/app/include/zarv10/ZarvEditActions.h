// The editing actions on the selection: cut (copy, then delete), pasting a selection into a
// target (copies re-keyed to the target, or references in a project's collection), and deleting
// (a reference from its collection, an entry with what it holds, a file from the project and the
// disk, a project from the workspace).
//
// queryOnly asks (QUV_ANSWER_YES, or QUV_SKIPPED when the action does not apply); otherwise the
// action is done.
#pragma once

#include "quvstore/QuvProperty.h"
#include "quvutil/QuvError.h"

class CZarvWorkbenchApp;

class CZarvEditActions {
 public:
  explicit CZarvEditActions(CZarvWorkbenchApp& app);

  CQuvError CanCutSelection(const CQuvProperty& selection);
  CQuvError CutSelection(const CQuvProperty& selection);
  // madeNewObject, when given, is set when the paste put anything new into the target.
  CQuvError PasteSelectionItem(const CQuvProperty& pasted, const CQuvProperty& target, bool queryOnly,
                               bool* madeNewObject = nullptr);
  CQuvError CanPasteSelection(const CQuvProperty& pasted, const CQuvProperty& target);
  CQuvError PasteSelection(const CQuvProperty& pasted, const CQuvProperty& target, bool& madeNewObject);
  CQuvError DeleteSelectionItem(const CQuvProperty& item, bool queryOnly);
  CQuvError CanDeleteSelection(const CQuvProperty& selection);
  CQuvError DeleteSelection(const CQuvProperty& selection);

 private:
  CZarvWorkbenchApp& m_app;
};
