// The selection's checks, copy and the clipboard side of paste, and the selection's properties.
#include "zarv10/ZarvSelection.h"

#include <algorithm>

#include "plat/gui/prompts.h"
#include "quvstore/QuvClass.h"
#include "quvstore/QuvObjectReference.h"
#include "zarv10/ZarvActionsInternal.h"
#include "zarv10/ZarvApp.h"
#include "zarv10/ZarvAppStringIds.h"
#include "zarv10/ZarvAppStrings.h"
#include "zarvobjects/ZarvVocabulary.h"

using namespace zarv::app;
using namespace zarvactions;

namespace {

// Clipboard and dropped texts longer than this are not read as a selection.
constexpr std::size_t kMaxSelectionText = 64u << 20;

// Decides by class name, compared exactly, what may be copied. CopySelectionItem is where this
// answer is turned into yes, skip or error.
bool IsCopyableClass(const CString& className) {
  const CString copyable[] = {g_cCZarvEnvironmentVar, g_cCZarvCeModule,   g_cCZarvCeComponent,
                              g_cCZarvBibFileFile,    g_cCZarvRegFileKey, g_cCZarvRegFileValue};
  return std::find(std::begin(copyable), std::end(copyable), className) != std::end(copyable);
}

CQuvError NoMainWindow() { return Fail(ZarvAppText(kFailedToGetMainApplicationWindow)); }

}  // namespace

// ---- the checks

CQuvError ZarvCheckSelection(const CQuvProperty& selection) {
  // A null property passes as a selection with nothing in it, so callers that need a real list
  // must test the type themselves, as Paste does.
  if (selection.GetType() == QUV_PROPERTY_TYPE_NULL) return {};
  if (selection.GetType() != QUV_PROPERTY_TYPE_PROPERTY_LIST)
    return CQuvError(QUV_FAILURE, ZarvAppText(kInternalErrorSelectionInvalid).c_str());
  for (unsigned i = 0; i < selection.GetCount(); ++i) {
    const CQuvProperty* item = selection.GetPropertyPointer(i);
    if (!item) return CQuvError(QUV_FAILURE, ZarvAppText(kInternalError).c_str());
    // Every item must itself be a list holding an object-properties entry. ZarvIsSelectionOfClass
    // and ZarvGetSelectedObjects dereference the result of ObjectPropertiesOf without a test and
    // rely on this check having passed.
    if (item->GetType() != QUV_PROPERTY_TYPE_PROPERTY_LIST || !item->ContainsProperty(g_cObjectProperties))
      return CQuvError(QUV_FAILURE, ZarvAppText(kInternalErrorSelectionInvalid).c_str());
  }
  return {};
}

// On failure the caller's selection is left cleared, not at its old value, because it is emptied
// first and assigned only after the parse and the structure check have both succeeded.
CQuvError ZarvReadSelectionText(const CString& text, CQuvProperty& selection) {
  selection.Clear();
  // The limit is 64 * 1,048,576 = 67,108,864 characters; a text of exactly that length is still
  // read, one more is refused before any parsing.
  if (text.empty() || text.size() > kMaxSelectionText)
    return CQuvError(QUV_FAILURE, ZarvAppText(kInternalErrorSelectionInvalid).c_str());
  CQuvProperty parsed;
  CQuvError error = parsed.FromXml(text.data(), static_cast<unsigned long>(text.size()), 1);
  if (error.IsError()) return error;
  error = ZarvCheckSelection(parsed);
  if (error.IsError()) return error;
  selection = parsed;
  return {};
}

// A malformed selection gives false, but a null or empty one gives true, since no item contradicts
// the class. Callers that need at least one object must check for that separately.
bool ZarvIsSelectionOfClass(const CQuvProperty& selection, const CString& className) {
  if (ZarvCheckSelection(selection).IsError()) return false;
  if (selection.GetType() != QUV_PROPERTY_TYPE_PROPERTY_LIST) return true;
  for (unsigned i = 0; i < selection.GetCount(); ++i) {
    const CQuvProperty* objectProperties = ObjectPropertiesOf(*selection.GetPropertyPointer(i));
    if (QuvClassNameFromProperties(*objectProperties) != className) return false;
  }
  return true;
}

// An invalid selection yields an empty list, not an error, so the caller cannot tell the two apart
// from the result.
CQuvProperty ZarvGetSelectedObjects(const CQuvProperty& selection) {
  CQuvProperty objects = List();
  if (ZarvCheckSelection(selection).IsError()) return objects;
  for (unsigned i = 0; i < selection.GetCount(); ++i) {
    CQuvProperty copy(*ObjectPropertiesOf(*selection.GetPropertyPointer(i)));
    // The name is cleared on the copy, so the entries of the returned list are unnamed while the
    // selection keeps its own.
    copy.SetName("");
    objects.AddProperty(copy);
  }
  return objects;
}

// ---- copy and paste

CZarvSelection::CZarvSelection(CZarvApp& app) : m_app(app) {}

// Copies nothing itself; it only judges one item. For a class that cannot be copied, a query
// answers QUV_SKIPPED, while a call that is not a query is an internal error. An item without a
// class is reported as an invalid selection in both modes.
CQuvError CZarvSelection::CopySelectionItem(const CQuvProperty& item, bool queryOnly) {
  const CQuvProperty* objectProperties = ObjectPropertiesOf(item);
  if (!objectProperties) return InternalError();
  const CString className = ClassOf(*objectProperties);
  if (className.empty()) return InvalidSelected();
  if (IsCopyableClass(className)) return queryOnly ? CQuvError(QUV_ANSWER_YES) : CQuvError();
  return queryOnly ? CQuvError(QUV_SKIPPED) : InternalError();
}

CQuvError CZarvSelection::CanCopySelection(const CQuvProperty& selection) {
  return EveryItem(selection, [this](const CQuvProperty& item) { return CopySelectionItem(item, true); });
}

// The whole selection goes to the clipboard as one XML text, the form that ZarvReadSelectionText
// parses again when pasting.
CQuvError CZarvSelection::CopySelection(const CQuvProperty& selection) {
  CQuvError error = ZarvCheckSelection(selection);
  if (error.IsError()) return error;
  if (!m_app.MainWindow()) return NoMainWindow();
  plat::gui::Clipboard& clipboard = plat::gui::clipboard();
  if (!clipboard.open(&m_app)) return CQuvError(QUV_FAILURE, "Failed to open the clipboard.");
  // The text is set only if the call to empty() succeeded. Both results are folded into one flag
  // so that close() runs on either outcome before the failure is reported.
  const bool written = clipboard.empty() && clipboard.setText(selection.ToXml(0));
  clipboard.close();
  // Runs after a failed write as well, because the first of the two steps may already have changed
  // the clipboard.
  ClipboardChanged();
  if (!written) return CQuvError(QUV_FAILURE, "Failed to put the text on the clipboard.");
  return {};
}

// Keeps a parsed copy of the clipboard for CanPaste and Paste. Two tests avoid work: equal serials
// skip opening the clipboard, and an unchanged text skips the parse and keeps the earlier verdict.
// Text that is no selection is not an error here; it only leaves m_bClipboardSelectionValid false.
CQuvError CZarvSelection::RefreshClipboardSelection() {
  // The text is read and parsed only when the clipboard may have changed since the last look.
  if (m_clipboardSeen == m_clipboardSerial) return {};
  plat::gui::Clipboard& clipboard = plat::gui::clipboard();
  // Returning before m_clipboardSeen is updated means that the next call tries the clipboard
  // again.
  if (!clipboard.open(&m_app)) return CQuvError(QUV_FAILURE, "Failed to open the clipboard.");
  ++m_clipboardReads;
  const std::optional<std::string> read = clipboard.text();
  clipboard.close();
  m_clipboardSeen = m_clipboardSerial;
  // A clipboard that yields no text is treated as empty text, which ZarvReadSelectionText refuses.
  const CString text = read.value_or(CString());
  if (text == m_clipboardText) return {};
  m_clipboardText = text;
  m_bClipboardSelectionValid = false;
  m_bClipboardSelectionValid = !ZarvReadSelectionText(text, m_clipboardSelection).IsError();
  return {};
}

CQuvError CZarvSelection::CanPaste(const CQuvProperty& target) {
  if (!m_app.MainWindow()) return NoMainWindow();
  // A clipboard that cannot be read means "cannot paste" to a query, whereas Paste passes the same
  // error on to its caller.
  if (RefreshClipboardSelection().IsError()) return QUV_SKIPPED;
  if (!m_bClipboardSelectionValid) return QUV_SKIPPED;
  return m_app.CanPasteSelection(m_clipboardSelection, target);
}

CQuvError CZarvSelection::Paste(const CQuvProperty& target) {
  CQuvError error = ZarvCheckSelection(target);
  if (error.IsError()) return error;
  // The check above lets a null target through, so the type is tested again here; exactly one
  // target item is required.
  if (target.GetType() != QUV_PROPERTY_TYPE_PROPERTY_LIST || target.GetCount() != 1) return InternalError();
  if (!m_app.MainWindow()) return NoMainWindow();
  error = RefreshClipboardSelection();
  if (error.IsError()) return error;
  if (!m_bClipboardSelectionValid) return QUV_SKIPPED;
  bool madeNewObject = false;
  return m_app.PasteSelection(m_clipboardSelection, target, madeNewObject);
}

// ---- properties

CQuvError CZarvSelection::ShowSelectionProperties(const CQuvProperty& selection, bool readOnly, bool queryOnly) {
  if (IsEmptyList(selection)) return QUV_SKIPPED;
  CQuvError error = ZarvCheckSelection(selection);
  if (error.IsError()) return error;
  // A single item gets its own sheet and its own checks. With two or more, a query answers yes
  // without looking at their classes, and the shared sheet is shown.
  if (selection.GetCount() == 1) return ShowSelectionItemProperties(*selection.GetPropertyPointer(0u), readOnly, queryOnly);
  if (queryOnly) return QUV_ANSWER_YES;
  m_app.ShowMultipleSelectionSheet();
  return {};
}

CQuvError CZarvSelection::ShowSelectionItemProperties(const CQuvProperty& item, bool readOnly, bool queryOnly) {
  const CQuvProperty* objectProperties = ObjectPropertiesOf(item);
  if (!objectProperties) return InternalError();
  if (ClassOf(*objectProperties).empty()) return InvalidSelected();
  if (queryOnly) return QUV_ANSWER_YES;
  CQuvObjectReference object(*objectProperties);
  m_app.ShowObjectSheet(object, readOnly);  // OK, Cancel and a sheet that could not open all end here
  return {};
}

// A null pointer means no outgoing drag. A pointer to an empty string still stores a text, so the
// two states stay distinct.
void CZarvSelection::SetOutgoingDrag(const CString* text) {
  if (text)
    m_outgoingDrag = *text;
  else
    m_outgoingDrag.reset();
}
