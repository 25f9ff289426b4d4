// The selection of the tree views as the application's actions take it, and the clipboard: the
// checks every selection action makes, copy and the clipboard side of paste with the cache of the
// clipboard's selection, and the properties of the selection.
//
// A selection is the property list the tree views build from their selected items (each item a
// list holding "Object Properties"); its property text is the clipboard and drag-and-drop format.
#pragma once

#include <optional>

#include "quvstore/QuvProperty.h"
#include "quvutil/QuvError.h"

class CZarvApp;

// An empty selection, or a list whose every child is a list holding "Object Properties".
CQuvError ZarvCheckSelection(const CQuvProperty& selection);
// Every selected object is of the class (also when nothing is selected).
bool ZarvIsSelectionOfClass(const CQuvProperty& selection, const CString& className);
// Reads a selection list from clipboard or dropped text, which may come from another program:
// with the property-text reader's bounds, only up to a size a selection can have, and only when
// it forms a valid selection.
CQuvError ZarvReadSelectionText(const CString& text, CQuvProperty& selection);
// A list of unnamed copies of the selected objects' properties, in selection order; empty for a
// selection that fails the check.
CQuvProperty ZarvGetSelectedObjects(const CQuvProperty& selection);

// Queries answer QUV_ANSWER_YES or QUV_SKIPPED (not for this selection); perform forms success or
// a failure.
class CZarvSelection {
 public:
  explicit CZarvSelection(CZarvApp& app);

  // ---- copy and paste
  CQuvError CopySelectionItem(const CQuvProperty& item, bool queryOnly);
  CQuvError CanCopySelection(const CQuvProperty& selection);
  CQuvError CopySelection(const CQuvProperty& selection);
  // The clipboard's selection onto the target selection, through the application's paste of a
  // selection.
  CQuvError CanPaste(const CQuvProperty& target);
  CQuvError Paste(const CQuvProperty& target);

  // The clipboard may hold something new (the clipboard's change signal, and our own copy).
  void ClipboardChanged() { ++m_clipboardSerial; }
  // How often the clipboard text was read (for the tests of the cache).
  unsigned ClipboardReads() const { return m_clipboardReads; }

  // ---- properties: the one object's sheet, or the multiple-selection sheet
  CQuvError ShowSelectionProperties(const CQuvProperty& selection, bool readOnly, bool queryOnly);
  CQuvError ShowSelectionItemProperties(const CQuvProperty& item, bool readOnly, bool queryOnly);

  // ---- drag and drop
  // The drag this process runs now (its text), set while the drag runs, from any of its views; a
  // drop deletes its source only when the text is that of this process's own drag.
  void SetOutgoingDrag(const CString* text);
  bool IsOutgoingDrag(const CString& text) const { return m_outgoingDrag && *m_outgoingDrag == text; }

 private:
  // Reads the clipboard only when it may have changed.
  CQuvError RefreshClipboardSelection();

  CZarvApp& m_app;
  // The clipboard cache of the paste action.
  bool m_bClipboardSelectionValid = false;
  CQuvProperty m_clipboardSelection;
  CString m_clipboardText;
  unsigned m_clipboardSerial = 1;
  unsigned m_clipboardSeen = 0;
  unsigned m_clipboardReads = 0;
  std::optional<CString> m_outgoingDrag;
};
