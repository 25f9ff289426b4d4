// In-place editing: starting, ending and moving the edit, and the edit's own handling of keys,
// characters, its mask and its focus.
#include <algorithm>
#include <climits>

#include "cellgrid/Control.h"

namespace pw {

using grid::vk::kDown;
using grid::vk::kEscape;
using grid::vk::kReturn;
using grid::vk::kTab;
using grid::vk::kUp;

// ---- The edit's logic

std::u16string CCellGridMaskEdit::GetText16() const { return m_box ? m_box->GetText() : std::u16string(); }

std::string CCellGridMaskEdit::GetText() const { return grid::Utf8FromUtf16(GetText16()); }

// Starts from a clean state so that nothing of the previous edit's mask or flags carries over. The
// mask is cleared too, so BeginEdit has to set it after this call.
void CCellGridMaskEdit::Attach(grid::TextBox* box) {
  m_box = box;
  m_active = m_endPending = m_modified = false;
  m_hasMask = m_maskActive = m_reformatting = false;
  m_mask.Set(u"");
}

void CCellGridMaskEdit::Detach() {
  m_box = nullptr;
  m_active = m_endPending = false;
  m_maskActive = false;
}

void CCellGridMaskEdit::SetMask(std::string_view mask) {
  m_mask.Set(grid::Utf16FromUtf8(mask));
  m_hasMask = m_maskActive = m_mask.IsActive();
  if (!m_maskActive || !m_box) return;
  // An active mask replaces the limit BeginEdit gave the box; without a mask that limit stays.
  m_box->SetLimit(m_mask.Length());
  Reformat();
}

// Lays the text over the mask again and keeps the selection, clamped to the new length. Empty text
// is left empty, so literals do not appear until something is typed.
void CCellGridMaskEdit::Reformat() {
  if (!m_maskActive || m_reformatting || !m_box) return;
  std::u16string text = m_box->GetText();
  if (text.empty()) return;
  std::u16string rebuilt = m_mask.Rebuild(text);
  if (rebuilt == text) return;
  // Setting the text can report a change back through TextEdited, which calls Reformat again; the
  // flag stops that loop.
  m_reformatting = true;
  int start = 0, end = 0;
  m_box->GetSelection(&start, &end);
  m_box->SetText(rebuilt);
  const int length = static_cast<int>(rebuilt.size());
  m_box->SetSelection(std::clamp(start, 0, length), std::clamp(end, 0, length));
  m_box->ScrollCaretIntoView();
  m_reformatting = false;
}

void CCellGridMaskEdit::Insert(char16_t c) {
  std::u16string before = m_box->GetText();
  m_box->Insert(std::u16string_view(&c, 1));
  // The box may refuse the character, for instance at its length limit, so the text is compared
  // before the edit counts as modified.
  if (m_box->GetText() != before) m_modified = true;
  Reformat();
}

// Tells whether the character fits at the caret, but may change the text on the way: a removed
// selection or an added literal stays even when the answer is no. If position 3 of the mask is the
// literal '-', typing 4 there inserts '-', moves the caret to 4 and tests the 4 against that
// position.
bool CCellGridMaskEdit::PassesMask(char16_t c) {
  if (!m_maskActive || !grid::Mask::IsPrintable(c)) return true;
  // Typing replaces the selection whether or not the character then fits.
  int start = 0, end = 0;
  m_box->GetSelection(&start, &end);
  if (start != end) {
    m_box->Insert(u"");
    m_modified = true;
    Reformat();
  }
  m_box->GetSelection(&start, &end);
  int p = end;
  if (p >= m_mask.Length()) return false;
  // The literal under the caret comes first, one per typed character.
  if (m_mask.IsLiteral(p)) {
    Insert(m_mask.Literal(p));
    m_box->GetSelection(&start, &end);
    p = end;
  }
  return m_mask.Fits(p, c);
}

void CCellGridMaskEdit::Char(char16_t c) {
  if (!m_box) return;
  if (!PassesMask(c)) return;
  if (!m_box) return;
  char16_t typed = c;
  // The owner can swallow the character, replace it or close the edit, which is why the box is
  // tested again afterwards and the replacement is what gets inserted.
  if (!m_control.Owner().OnEditChar(m_control.GetCurrentColumn(), m_control.GetCurrentRow(), this, &typed)) return;
  // Tab and Return end or move the edit as keys; as characters they are dropped, and so are the
  // other control characters, which the text box handles itself.
  if (!m_box || !grid::Mask::IsPrintable(typed)) return;
  Insert(typed);
}

void CCellGridMaskEdit::TextEdited() {
  if (!m_box) return;
  m_modified = true;
  Reformat();
}

bool CCellGridMaskEdit::WantsKey(int key) const { return key == kTab || key == kReturn || key == kEscape; }

bool CCellGridMaskEdit::KeyDown(int key, unsigned modifiers) {
  if (!m_box) return false;
  int columnStep = 0, rowStep = 0;
  switch (key) {
    case kTab: columnStep = (modifiers & grid::kShift) ? -1 : 1; break;
    case kReturn: columnStep = 1; break;
    case kUp: rowStep = -1; break;
    case kDown: rowStep = 1; break;
    case kEscape: m_control.CancelEdit(); return true;
    default: return false;
  }
  // A result of 0 means the owner refused to end the edit, so the edit stays where it is; the key
  // still counts as handled.
  if (m_control.EndEdit() == 1) m_control.EditMoveCell(columnStep, rowStep);
  return true;
}

void CCellGridMaskEdit::FocusIn() {
  if (!m_box) return;
  m_active = true;
  m_endPending = true;
  // FocusOut switches the mask off, so an edit that stays open and regains the focus needs it
  // switched on again.
  m_maskActive = m_hasMask;
}

void CCellGridMaskEdit::FocusOut() {
  if (!m_active) return;
  // The text is not laid over the mask again while the window goes.
  m_maskActive = false;
  // Cleared before EndEdit, so a second focus loss set off by the owner's handler returns at once.
  m_active = false;
  if (m_control.EndEdit() == 1) m_control.CancelEdit();
}

}  // namespace pw

namespace pw::grid {

// ---- The control's side

void Control::DestroyEditWindow() {
  if (!m_edit.IsOpen()) return;
  // Detaching comes first: a focus loss reported while the view destroys the window then finds the
  // edit inactive and does not try to store text.
  m_edit.Detach();
  m_view.DestroyEditor();
}

void Control::CancelEdit() {
  m_edit.SetEndPending(false);
  DestroyEditWindow();
}

void Control::FocusEdit() {
  if (m_edit.IsOpen()) m_view.FocusToEditor();
}

// Opens an editor on the current cell and returns 0, or returns 1 if none was opened. An edit
// already open is destroyed without being written, so callers that want its text kept must call
// EndEdit first.
int Control::BeginEdit(char16_t first) {
  const int column = m_currentColumn, row = m_currentRow;
  if (column < 0 || row < 0 || column >= m_columns.Count() || row >= m_rows.Count()) return 1;
  CCellGridCell cell;
  GetCell(column, row, &cell);
  if (cell.readOnly == 1) return 1;
  // The ranges must be read before Clear, which would leave nothing to tell what needs repainting.
  for (const CellRange& r : m_selection.RepaintRanges(m_leftColumn, m_columns.Count() - 1)) InvalidateCells(r);
  m_selection.Clear();
  CCellGridCellType* type = TypeOf(cell);
  if (!type->IsEditable()) return 1;
  DestroyEditWindow();

  Rect rect;
  CellRect(column, row, &rect);
  Insets in = BorderInsets(cell.borderStyle, m_frameWidth);
  rect = rect.Inset(in.left, in.top, in.right, in.bottom);
  type->AdjustEditRect(&rect);
  std::uint32_t editStyle = style::kChild | style::kAutoHScroll;
  m_owner.OnGetEditStyle(column, row, &rect, &cell, &editStyle, 0);
  EditorSpec spec;
  spec.rect = rect;
  spec.style = editStyle;
  spec.font = cell.font ? cell.font : m_font;
  // The bound is a double, and converting one outside the range of int is undefined, so it is
  // clamped first: -5 gives 0 and 1e12 gives INT_MAX.
  if (cell.limitKind == 1) spec.limit = static_cast<int>(std::clamp(cell.upperBound, 0.0, static_cast<double>(INT_MAX)));
  TextBox* box = m_view.CreateEditor(spec);
  if (!box) return 1;
  m_edit.Attach(box);
  box->SetLimit(spec.limit);
  box->SetText(Utf16FromUtf8(cell.text));
  // Set after the text, because the mask is laid over what the box already holds and does nothing
  // to an empty one.
  m_edit.SetMask(cell.mask);
  m_edit.SetModify(false);
  if (!m_owner.OnCanBeginEdit(column, row, &m_edit)) {
    DestroyEditWindow();
    return 1;
  }
  m_editColumn = column;
  m_editRow = row;
  m_view.ShowEditor();
  // The window has the focus now, whether or not the widget has reported it yet.
  m_edit.FocusIn();
  const int length = static_cast<int>(box->GetText().size());
  // With everything selected, the first character typed replaces the old text.
  box->SetSelection(0, length);
  box->ScrollCaretIntoView();
  m_edit.SetEndPending(true);
  if (first) m_edit.Char(first);
  return 0;
}

// Returns 1 when the caller may go on, also when nothing was pending, and 0 when the owner
// refuses. The window is left open; closing it is up to the caller. The pending flag is dropped
// before the owner is asked, so a nested call does not ask or store twice.
int Control::EndEdit() {
  if (!m_edit.IsEndPending()) return 1;
  m_edit.SetEndPending(false);
  if (!m_owner.OnEditEnd(m_editColumn, m_editRow, &m_edit)) {
    // The text is neither written nor dropped: the next attempt asks the owner again.
    m_edit.SetEndPending(true);
    return 0;
  }
  CCellGridCell stored;
  // Starting from the stored cell keeps its other attributes; only the text is replaced.
  GetStoredCell(m_editColumn, m_editRow, &stored);
  stored.SetText(m_edit.GetText());
  SetCell(m_editColumn, m_editRow, stored);
  RedrawCell(m_editColumn, m_editRow);
  return 1;
}

// Steps past a row's end go to the next row, and rows stop at the edges. In a grid of 4 columns
// and 3 rows, Tab from column 3, row 0 leads to column 0, row 1; from column 3, row 2 it leads to
// column 0 of the same row.
int Control::EditMoveCell(int columnStep, int rowStep) {
  const int columns = m_columns.Count(), rows = m_rows.Count();
  if (columns == 0 || rows == 0) return 1;
  auto wrap = [&](int& column, int& row) {
    if (column >= columns) {
      column = 0;
      ++row;
    } else if (column < 0) {
      column = columns - 1;
      --row;
    }
    column = std::clamp(column, 0, columns - 1);
    row = std::clamp(row, 0, rows - 1);
  };
  int column = m_editColumn + columnStep, row = m_editRow + rowStep;
  wrap(column, row);
  if (!m_owner.OnEditMoveCell(m_currentColumn, m_currentRow, &column, &row)) {
    DestroyEditWindow();
    return 1;
  }
  // The owner may have written its own target, so that is brought into range as well.
  wrap(column, row);
  GotoCell(column, row);
  return BeginEdit(0);
}

// ---- Drop-down list window

void Control::DropListChoose(const std::string& text) { m_dropListType.Choose(text); }
void Control::DropListCancel() { m_dropListType.Cancel(); }
void Control::DropListFocusLost() { m_dropListType.FocusLost(); }

}  // namespace pw::grid
