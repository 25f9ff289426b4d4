// The view and its two pages: the statement's editor and the query grid.
#include <QApplication>
#include <QLineEdit>
#include <QTabBar>
#include <QVBoxLayout>

#include "palmsift/Shell.h"
#include "plat/gui/prompts.h"
#include "plat/gui/win.h"

namespace pw::palmsift {

namespace win = plat::gui::win;

CSqlEdit::CSqlEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setObjectName(QStringLiteral("id%1").arg(kSqlEditId));
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  connect(this, &QPlainTextEdit::textChanged, this, [this] { OnChange(); });
}

void CSqlEdit::SetProgramText(const std::string& text) {
  m_setting = true;
  setPlainText(QString::fromStdString(text));
  m_setting = false;
}

void CSqlEdit::OnChange() {
  if (m_setting) return;
  // The editor's parent's parent is the view (through the tab control's page stack).
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* view = dynamic_cast<CPalmsiftView*>(w)) {
      if (view->document()) view->document()->setModifiedFlag(true);
      break;
    }
  }
  g_strSqlText = toPlainText().toStdString();
}

CQueryTabCtrl::CQueryTabCtrl(QWidget* parent) : QTabWidget(parent) {
  setObjectName(QStringLiteral("id%1").arg(kTabControlId));
  setDocumentMode(true);
  m_edit = new CSqlEdit(this);
  m_grid = new CQueryGrid;
  m_grid->CreateGrid(0, {0, 0, 240, 240}, this, kQueryGridId);
  addTab(m_edit, QStringLiteral("SQL"));
  addTab(m_grid, QStringLiteral("View"));
  // Wide tabs, as easy to hit with a stylus as the pages are wide.
  tabBar()->setExpanding(true);
  tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 90px; }"));
  setCurrentIndex(0);
  // Whichever way a page comes, by the program or by a tap on its tab.
  connect(this, &QTabWidget::currentChanged, this, [this] { FocusPage(); });
}

void CQueryTabCtrl::ShowPage(int page) {
  if (page != 0 && page != 1) return;
  setCurrentIndex(page);
  FocusPage();
}

void CQueryTabCtrl::FocusPage() {
  QWidget* page = currentIndex() == 0 ? static_cast<QWidget*>(m_edit) : m_grid;
  // An open in-place edit keeps the keys it has.
  if (!page->isAncestorOf(QApplication::focusWidget())) page->setFocus(Qt::OtherFocusReason);
}

CPalmsiftView::CPalmsiftView() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_tabs = new CQueryTabCtrl(this);
  layout->addWidget(m_tabs);
  CQuerySession& session = m_tabs->Grid().Session();

  onCommand(ID_QUERY_CONNECT, [&session] { session.Connect(); });
  onCommand(ID_QUERY_DISCONNECT, [&session] { session.Disconnect(); });
  onCommand(ID_QUERY_EXECUTE, [this] { OnQueryExecute(); });
  onCommand(ID_QUERY_DELETEROW, [&session] { session.DeleteRow(); });
  CommandTarget::onUpdate(ID_QUERY_DELETEROW, [this](plat::gui::CmdUI& ui) { ui.enable(!OnSqlPage()); });

  onCommand(win::ID_EDIT_CUT, [this] { EditCommand(QuerySurface::kCut); });
  onCommand(win::ID_EDIT_COPY, [this] { EditCommand(QuerySurface::kCopy); });
  onCommand(win::ID_EDIT_PASTE, [this] { EditCommand(QuerySurface::kPaste); });
  onCommand(win::ID_EDIT_UNDO, [this] { EditCommand(QuerySurface::kUndo); });
  auto cutCopy = [this](plat::gui::CmdUI& ui) {
    if (OnSqlPage()) ui.enable(m_tabs->Editor().textCursor().hasSelection());
    else ui.enable(GridEdit() && GridEdit()->hasSelectedText());
  };
  CommandTarget::onUpdate(win::ID_EDIT_CUT, cutCopy);
  CommandTarget::onUpdate(win::ID_EDIT_COPY, cutCopy);
  CommandTarget::onUpdate(win::ID_EDIT_PASTE, [this](plat::gui::CmdUI& ui) {
    const bool target = OnSqlPage() || m_tabs->Grid().Session().IsEditing();
    ui.enable(target && plat::gui::clipboard().hasText());
  });
  CommandTarget::onUpdate(win::ID_EDIT_UNDO, [this](plat::gui::CmdUI& ui) {
    if (OnSqlPage()) ui.enable(m_tabs->Editor().document()->isUndoAvailable());
    else ui.enable(GridEdit() && GridEdit()->isUndoAvailable());
  });
}

QLineEdit* CPalmsiftView::GridEdit() const {
  CQueryGrid& grid = m_tabs->Grid();
  return grid.Session().IsEditing() ? grid.EditWindow() : nullptr;
}

void CPalmsiftView::onInitialUpdate() {
  plat::gui::View::onInitialUpdate();
  m_tabs->Editor().SetProgramText(g_strSqlText);
}

void CPalmsiftView::OnQueryExecute() {
  CQuerySession& session = m_tabs->Grid().Session();
  // Cancel on the question about a row not yet saved leaves everything as it was, the page too.
  if (!session.OfferUnsavedRow()) return;
  // A successful query shows the "View" page, a failed one the "SQL" page, and that page has the keys.
  m_tabs->ShowPage(session.ExecuteQuery());
}

void CPalmsiftView::EditCommand(QuerySurface::EditCommand command) {
  if (!OnSqlPage()) {
    CQuerySession& session = m_tabs->Grid().Session();
    switch (command) {
      case QuerySurface::kCut: session.EditCut(); break;
      case QuerySurface::kCopy: session.EditCopy(); break;
      case QuerySurface::kPaste: session.EditPaste(); break;
      case QuerySurface::kUndo: session.EditUndo(); break;
    }
    return;
  }
  CSqlEdit& edit = m_tabs->Editor();
  switch (command) {
    case QuerySurface::kCut: edit.cut(); break;
    case QuerySurface::kCopy: edit.copy(); break;
    case QuerySurface::kPaste: edit.paste(); break;
    case QuerySurface::kUndo: edit.undo(); break;
  }
}

}  // namespace pw::palmsift
