// The relationship tree's drag and drop: what a drag from the tree carries and allows, and where a
// drop of a selection's text may land and what it does.
#include "zarv10/ZarvTree.h"

#include "plat/gui/dragdrop.h"
#include "quvutil/QuvUserInterface.h"
#include "zarv10/ZarvApp.h"
#include "zarv10/ZarvAppStringIds.h"
#include "zarv10/ZarvAppStrings.h"
#include "zarv10/ZarvTreeInternal.h"

using namespace zarv::app;
using namespace zarvtree;
using plat::gui::DROPEFFECT_COPY;
using plat::gui::DROPEFFECT_MOVE;
using plat::gui::DROPEFFECT_NONE;
using plat::gui::TVIS_DROPHILITED;

// Turns the selection into drag text, and drag text back into a paste on the item under the
// pointer. BeginDrag writes the selection as XML with the effects allowed. While a drag moves over
// the tree, ReadDraggedText parses the text and keeps the outcome in m_dragSelection,
// m_dragDataValid and m_dragSourceDeletable until another text comes. OnDrop pastes this kept
// selection and not its own text argument, so OnDragEnter or OnDragOver must have read the text
// before.
CZarvRelationshipTree::DragStart CZarvRelationshipTree::BeginDrag(unsigned keyFlags, ZarvTreeItem item) {
  DragStart drag;
  if (!(keyFlags & ZARV_MK_LBUTTON) || !item) return drag;
  CQuvProperty selection;
  if (GetSelection(selection).IsError()) return drag;
  const CQuvError copy = m_app.CanCopySelection(selection);
  if (copy.IsError()) return drag;
  const CQuvError move = m_app.CanCutSelection(selection);
  if (move.IsError()) return drag;
  // A query that fails cancels the drag, while a plain No only takes its effect away: a selection
  // that can be copied but not cut still drags as a copy.
  if (IsYes(copy)) drag.effects |= DROPEFFECT_COPY;
  if (IsYes(move)) drag.effects |= DROPEFFECT_MOVE;
  if (!drag.effects) return drag;
  drag.text = selection.ToXml(0);
  drag.start = true;
  return drag;
}

void CZarvRelationshipTree::ClearDropHighlight() {
  if (!m_dropHighlightItem) return;
  m_tree.SetItemState(m_dropHighlightItem, 0, TVIS_DROPHILITED);
  m_dropHighlightItem = 0;
}

void CZarvRelationshipTree::EndDrag() { ClearDropHighlight(); }
void CZarvRelationshipTree::OnDragLeave() { ClearDropHighlight(); }

bool CZarvRelationshipTree::ReadDraggedText(const CString& text) {
  // OnDragOver asks again on every call, so the same text is parsed once and its verdict reused.
  if (text == m_dragText) return m_dragDataValid;
  m_dragText = text;
  m_dragDataValid = false;
  m_dragSourceDeletable = false;
  m_dragSelection.Clear();
  if (ZarvReadSelectionText(text, m_dragSelection).IsError()) return false;
  m_dragDataValid = true;
  // A failed query gives no effect this once; later moves go on with a source not deletable.
  const CQuvError deletable = m_app.CanDeleteSelection(m_dragSelection);
  if (deletable.IsError()) return false;
  m_dragSourceDeletable = IsYes(deletable);
  return true;
}

bool CZarvRelationshipTree::OnDragEnter(const CString& text) {
  if (m_readOnly) return false;
  ReadDraggedText(text);
  // Goes by the parsed text alone: text that reads well is accepted even when the delete query
  // failed.
  return m_dragDataValid;
}

unsigned CZarvRelationshipTree::OnDragOver(const CString* text, unsigned keyState, ZarvTreeItem item) {
  auto none = [this] {
    ClearDropHighlight();
    return DROPEFFECT_NONE;
  };
  if (!text || m_readOnly || !item) return none();
  CQuvProperty targetItem;
  if (GetSelectionItem(item, targetItem).IsError()) return none();
  // The target is wrapped as a list of one entry, the same form a selection has.
  CQuvProperty target;
  target.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  target.AddProperty(targetItem);
  if (!ReadDraggedText(*text)) return none();
  const CQuvError paste = m_app.CanPasteSelection(m_dragSelection, target);
  if (paste.IsError()) {
    ShowError(ZarvAppTextChained(kFailedToDetermineIfSelectionCanBePasted, paste));
    return none();
  }
  if (!IsYes(paste)) return none();
  // The highlight is moved only when the item changes; otherwise each call would clear and set it
  // again.
  if (m_dropHighlightItem != item) {
    ClearDropHighlight();
    m_tree.SetItemState(item, TVIS_DROPHILITED, TVIS_DROPHILITED);
    m_dropHighlightItem = item;
  }
  // Control forces a copy. Without it the drag is a move if the source can be deleted, else a
  // copy.
  if (keyState & ZARV_MK_CONTROL) return DROPEFFECT_COPY;
  return m_dragSourceDeletable ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
}

bool CZarvRelationshipTree::OnDrop(const CString* text, unsigned effect, ZarvTreeItem item) {
  if (!text || !item) return false;
  CQuvProperty targetItem;
  if (GetSelectionItem(item, targetItem).IsError()) return false;
  if (!m_dragDataValid) return false;
  CQuvProperty target;
  target.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  target.AddProperty(targetItem);
  bool madeNewObject = false;
  CQuvError error = m_app.PasteSelection(m_dragSelection, target, madeNewObject);
  // Part of the paste was refused because objects exist already. The drop still counts as done,
  // but returning here leaves the source undeleted, even for a move.
  if (error == QUV_ALREADY_EXISTS) {
    ShowError(ZarvAppText(kNotAllObjectsWerePastedBecause), MB_ICONEXCLAMATION);
    return true;
  }
  if (error.IsError()) {
    ShowError(ZarvAppTextChained(kFailedToPasteSelection, error));
    return false;
  }
  // A move deletes its source only when the drag is this program's own (what the text claims of
  // its process is not enough) and the paste put something new into the target.
  const bool ownDrag = m_app.Selection().IsOutgoingDrag(m_dragText);
  if (effect == DROPEFFECT_MOVE && ownDrag && madeNewObject) {
    error = m_app.DeleteSelection(m_dragSelection);
    if (error.IsError()) {
      ShowError(ZarvAppTextChained(kFailedToDeleteSelection, error));
      return false;
    }
  }
  return true;
}
