#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include "palmsift/Shell.h"

namespace pw::palmsift {

std::string g_strSqlText;
QComboBox* g_hAliasCombo = nullptr;
QWidget* g_hMainWnd = nullptr;

CQueryGrid::CQueryGrid(QWidget* parent) : CCellGrid(parent), m_session(*this) { m_session.Attach(*this); }

CQueryGrid::~CQueryGrid() = default;

std::string CQueryGrid::AliasText() const {
  return g_hAliasCombo ? g_hAliasCombo->currentText().toStdString() : std::string();
}

void CQueryGrid::SetAliases(const std::vector<std::string>& aliases) {
  if (!g_hAliasCombo) return;
  g_hAliasCombo->clear();
  for (const std::string& alias : aliases) g_hAliasCombo->addItem(QString::fromStdString(alias));
  g_hAliasCombo->setCurrentIndex(aliases.empty() ? -1 : 0);
}

void CQueryGrid::SetWaitCursor(bool on) {
  if (on && !m_wait) m_wait.emplace();
  if (!on) m_wait.reset();
}

int CQueryGrid::EditWindowCommand(EditCommand command) {
  switch (command) {
    case kCut: return EditCut();
    case kCopy: return EditCopy();
    case kPaste: return EditPaste();
    case kUndo: return EditUndo();
  }
  return 0;
}

void CQueryGrid::Later(std::function<void()> fn) {
  QTimer::singleShot(0, this, [fn = std::move(fn)] { fn(); });
}

void CQueryGrid::OnGridCreated() { m_session.OnGridCreated(); }
void CQueryGrid::OnNeedMoreRows(int rowCount, int rowsMissing, int storeAnswer) {
  m_session.OnNeedMoreRows(rowCount, rowsMissing, storeAnswer);
}
bool CQueryGrid::OnCanResizeRow(int row) { return m_session.OnCanResizeRow(row); }
void CQueryGrid::OnRowChanged(int oldRow, int newRow) { m_session.OnRowChanged(oldRow, newRow); }
void CQueryGrid::OnCellClicked(int column, int row, int buttonDown, const grid::Rect& cell, const grid::Point& point,
                               int typeResult) {
  m_session.OnCellClicked(column, row, buttonDown, cell, point, typeResult);
}
void CQueryGrid::OnCellDoubleClicked(int column, int row, const grid::Rect& cell, const grid::Point& point,
                                     int typeResult) {
  m_session.OnCellDoubleClicked(column, row, cell, point, typeResult);
}
void CQueryGrid::OnRowHeadingClicked(int row, int buttonDown) { m_session.OnRowHeadingClicked(row, buttonDown); }
void CQueryGrid::OnFetchCell(int column, int row, CCellGridCell* cell) { m_session.OnFetchCell(column, row, cell); }
bool CQueryGrid::OnEditEnd(int column, int row, CCellGridMaskEdit* edit) { return m_session.OnEditEnd(column, row, edit); }
bool CQueryGrid::OnEditMoveCell(int column, int row, int* newColumn, int* newRow) {
  return m_session.OnEditMoveCell(column, row, newColumn, newRow);
}
int CQueryGrid::OnCompareCells(const CCellGridCell* a, const CCellGridCell* b) { return CompareCellTexts(a, b); }
int CQueryGrid::OnGetEditStyle(int column, int row, grid::Rect* editRect, CCellGridCell* cell, std::uint32_t* style,
                               int reserved) {
  m_session.OnGetEditStyle(column, row, editRect, cell, style, reserved);
  return CCellGrid::OnGetEditStyle(column, row, editRect, cell, style, reserved);
}

}  // namespace pw::palmsift
