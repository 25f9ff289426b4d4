// The document, its template, the child frames, the tree views and the output view.
#include <algorithm>
#include <cmath>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMdiArea>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include "plat/gui/app.h"
#include "plat/gui/text.h"
#include "quvstore/QuvPictures.h"
#include "quvutil/QuvDialogs.h"
#include "quvutil/QuvMessages.h"
#include "zarv10/ZarvAppStringIds.h"
#include "zarv10/ZarvAppStrings.h"
#include "zarv10/ZarvCommandIds.h"
#include "zarv10/ZarvDialogs.h"
#include "zarv10/ZarvWindows.h"

using namespace zarv::app;
using plat::gui::Point;
using plat::gui::TreeItem;

namespace {

// Ids of the string table.

// A pop-up's states come through the route of the active frame: the clicked view's frame becomes
// active, with the focus in the clicked widget, before its menu is updated and shown, also when
// another view had the focus until this click.
void ActivateForPopup(plat::gui::MainFrame& main, plat::gui::View& view, QWidget* clicked) {
  if (plat::gui::ChildFrame* own = view.frame(); own && main.mdiArea() && main.activeChild() != own)
    main.mdiArea()->setActiveSubWindow(own);
  if (clicked && !clicked->hasFocus()) clicked->setFocus(Qt::MouseFocusReason);
}

// The output view's edit. Its document has no margin: the plain text edit counts a margin twice
// when it works out how far down the view can scroll, which left up to two empty lines under the
// newest one. The few pixels before the text come from the viewport's margin instead, filled
// with the text's background.
class OutputEdit : public QPlainTextEdit {
 public:
  explicit OutputEdit(QWidget* parent) : QPlainTextEdit(parent) {
    document()->setDocumentMargin(0);
    setViewportMargins(kTextIndent, 0, 0, 0);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
  }

 private:
  static constexpr int kTextIndent = 3;
};

}  // namespace

// ---- document

CZarvWorkspaceDocument::CZarvWorkspaceDocument() {
  autoDelete = false;
  onCommand(ID_ZARV_CLEAR_OUTPUT, [this] { ClearOutputView(); });
  onUpdate(ID_ZARV_CLEAR_OUTPUT, [this](plat::gui::CmdUI& ui) { ui.enable(FirstOutputView() != nullptr); });
}

void CZarvWorkspaceDocument::UpdateAllViewsOnce(plat::gui::View* sender, long hint, const void* hintObject) {
  if (m_bUpdating) return;
  m_bUpdating = true;
  updateAllViews(sender, hint, const_cast<void*>(hintObject));
  m_bUpdating = false;
}

CZarvOutputView* CZarvWorkspaceDocument::FirstOutputView() const {
  for (plat::gui::View* view : views())
    if (auto* output = dynamic_cast<CZarvOutputView*>(view)) return output;
  return nullptr;
}

void CZarvWorkspaceDocument::AppendOutputText(const CString& text) {
  if (CZarvOutputView* output = FirstOutputView()) output->AppendText(text);
}
void CZarvWorkspaceDocument::ClearOutputView() {
  if (CZarvOutputView* output = FirstOutputView()) output->Clear();
}
void CZarvWorkspaceDocument::MoveOutputCaretToEnd() {
  if (CZarvOutputView* output = FirstOutputView()) output->MoveCaretToEnd();
}

// ---- frames and template

CZarvChildFrame::CZarvChildFrame(std::string title) : m_title(std::move(title)) {
  onCommand(ID_ZARV_WINDOW_CLOSE, [this] { close(); });
}

CZarvMultiViewDocTemplate::CZarvMultiViewDocTemplate(std::string resource, DocumentFactory documents,
                                                     ZarvFrameAndView first)
    : DocTemplate(std::move(resource), std::move(documents), first.view), m_first(std::move(first)) {}

plat::gui::ChildFrame* CZarvMultiViewDocTemplate::CreateFrame(const ZarvFrameAndView& pair, plat::gui::Document* doc) {
  plat::gui::ChildFrame* frame = createFrame(doc, pair.frame, pair.view);
  if (frame) initialUpdateFrame(frame, doc, true);
  return frame;
}

plat::gui::Document* CZarvMultiViewDocTemplate::openDocumentFile(const std::string&, bool makeVisible) {
  plat::gui::Document* doc = createNewDocument();
  if (!doc) return nullptr;
  doc->setTitle(untitledTitle(false));
  doc->onNewDocument();
  plat::gui::ChildFrame* first = createFrame(doc, m_first.frame, m_first.view);
  if (!first) {
    removeDocument(doc);
    return nullptr;
  }
  initialUpdateFrame(first, doc, makeVisible);
  for (const ZarvFrameAndView& pair : m_pairs) {
    plat::gui::ChildFrame* frame = createFrame(doc, pair.frame, pair.view);
    if (!frame) return nullptr;
    initialUpdateFrame(frame, doc, makeVisible);
  }
  return doc;
}

// ---- the tree widget: mouse input to the logic

CZarvTreeWidget::CZarvTreeWidget(CZarvRelationshipView& view) : TreeCtrl(&view), m_view(view) {}

ZarvTreeItem CZarvTreeWidget::Hit(Point p) const {
  unsigned flags = 0;
  TreeItem item = hitTest(p, &flags);
  return item && (flags & plat::gui::TVHT_ONITEM) ? m_view.Control().IdOf(item) : 0;
}

void CZarvTreeWidget::onLButtonDown(unsigned keys, Point p) {
  if (m_view.Logic().OnLButtonDown(keys, Hit(p))) TreeCtrl::onLButtonDown(keys, p);
  viewport()->update();
}

void CZarvTreeWidget::onLButtonUp(unsigned keys, Point p) {
  if (m_view.Logic().OnLButtonUp(keys, Hit(p))) TreeCtrl::onLButtonUp(keys, p);
  viewport()->update();
}

void CZarvTreeWidget::onRButtonDown(unsigned keys, Point p) {
  m_view.Logic().OnRButtonDown(keys, Hit(p));
  viewport()->update();
  TreeCtrl::onRButtonDown(keys, p);
}

void CZarvTreeWidget::onMouseMove(unsigned keys, Point p) {
  if (keys & plat::gui::win::MK_LBUTTON) {
    if (ZarvTreeItem item = Hit(p)) {
      CZarvRelationshipTree::DragStart drag = m_view.Logic().BeginDrag(keys, item);
      if (drag.start) {
        m_view.m_app.Selection().SetOutgoingDrag(&drag.text);
        QPointer<CZarvTreeWidget> alive(this);
        plat::gui::doDragDropText(this, drag.text, drag.effects);
        m_view.m_app.Selection().SetOutgoingDrag(nullptr);
        if (!alive) return;
        m_view.Logic().EndDrag();
      }
    }
  }
  TreeCtrl::onMouseMove(keys, p);
}

bool CZarvTreeWidget::onItemExpanding(TreeItem item, unsigned action, bool*) {
  plat::gui::WaitCursor wait;
  if (m_view.Control().onItemExpanding) m_view.Control().onItemExpanding(m_view.Control().IdOf(item), action);
  return false;
}

// ---- adapter

TreeItem CZarvQtTreeCtrl::ItemOf(ZarvTreeItem id) const {
  auto found = m_items.find(id);
  return found == m_items.end() ? nullptr : found->second;
}

ZarvTreeItem CZarvQtTreeCtrl::IdOf(TreeItem item) const {
  return item ? static_cast<ZarvTreeItem>(m_tree.getItemData(item)) : 0;
}

ZarvTreeItem CZarvQtTreeCtrl::InsertItem(ZarvTreeItem parent, const CString& text, int image, int selectedImage,
                                         bool bold) {
  TreeItem parentItem = parent ? ItemOf(parent) : plat::gui::kTreeRoot;
  if (parent && !parentItem) return 0;
  TreeItem item = m_tree.insertItem(text, image, selectedImage, parentItem);
  if (!item) return 0;
  const ZarvTreeItem id = m_next++;
  m_tree.setItemData(item, static_cast<std::uintptr_t>(id));
  m_items[id] = item;
  if (bold) m_tree.setItemState(item, plat::gui::TVIS_BOLD, plat::gui::TVIS_BOLD);
  return id;
}

void CZarvQtTreeCtrl::Forget(TreeItem item) {
  for (int i = 0; i < item->childCount(); ++i) Forget(item->child(i));
  const ZarvTreeItem id = IdOf(item);
  m_items.erase(id);
  m_fixedCounts.erase(id);
}

bool CZarvQtTreeCtrl::DeleteItem(ZarvTreeItem id) {
  TreeItem item = ItemOf(id);
  if (!item) return false;
  // An item that goes with the caret in it leaves no caret behind. The view would hand it to a
  // neighbour, selected then, which a Delete right after a Cut would delete.
  for (TreeItem caret = m_tree.getSelectedItem(); caret; caret = caret->parent()) {
    if (caret != item) continue;
    m_tree.selectItem(nullptr);
    break;
  }
  Forget(item);
  return m_tree.deleteItem(item);
}

ZarvTreeItem CZarvQtTreeCtrl::GetRootItem() const { return IdOf(m_tree.getRootItem()); }
ZarvTreeItem CZarvQtTreeCtrl::GetChildItem(ZarvTreeItem id) const { return IdOf(m_tree.getChildItem(ItemOf(id))); }
ZarvTreeItem CZarvQtTreeCtrl::GetNextSiblingItem(ZarvTreeItem id) const {
  return IdOf(m_tree.getNextSiblingItem(ItemOf(id)));
}
ZarvTreeItem CZarvQtTreeCtrl::GetParentItem(ZarvTreeItem id) const { return IdOf(m_tree.getParentItem(ItemOf(id))); }
ZarvTreeItem CZarvQtTreeCtrl::GetNextVisibleItem(ZarvTreeItem id) const {
  return IdOf(m_tree.getNextVisibleItem(ItemOf(id)));
}
bool CZarvQtTreeCtrl::ItemHasChildren(ZarvTreeItem id) const {
  TreeItem item = ItemOf(id);
  return item && item->childCount() > 0;
}
unsigned CZarvQtTreeCtrl::GetItemState(ZarvTreeItem id, unsigned mask) const {
  return m_tree.getItemState(ItemOf(id), mask);
}
void CZarvQtTreeCtrl::SetItemState(ZarvTreeItem id, unsigned state, unsigned mask) {
  m_tree.setItemState(ItemOf(id), state, mask);
}
CString CZarvQtTreeCtrl::GetItemText(ZarvTreeItem id) const { return m_tree.getItemText(ItemOf(id)); }
void CZarvQtTreeCtrl::SetItemText(ZarvTreeItem id, const CString& text) { m_tree.setItemText(ItemOf(id), text); }
void CZarvQtTreeCtrl::SetItemImages(ZarvTreeItem id, int image, int selectedImage) {
  m_tree.setItemImage(ItemOf(id), image, selectedImage);
  m_tree.viewport()->update();
}
void CZarvQtTreeCtrl::SetChildCount(ZarvTreeItem id, int count) {
  m_fixedCounts[id] = count;
  m_tree.setItemHasChildren(ItemOf(id), count > 0);
}
void CZarvQtTreeCtrl::RefreshChildCount(ZarvTreeItem id) {
  TreeItem item = ItemOf(id);
  if (!item) return;
  auto fixed = m_fixedCounts.find(id);
  const int count = fixed != m_fixedCounts.end() ? fixed->second : (childCount ? childCount(id) : 0);
  m_tree.setItemHasChildren(item, count > 0);
}
void CZarvQtTreeCtrl::SortChildren(ZarvTreeItem id) {
  TreeItem item = ItemOf(id);
  if (!item) return;
  QList<QTreeWidgetItem*> children = item->takeChildren();
  std::stable_sort(children.begin(), children.end(), [](QTreeWidgetItem* a, QTreeWidgetItem* b) {
    return a->text(0).compare(b->text(0), Qt::CaseInsensitive) < 0;
  });
  item->addChildren(children);
}
void CZarvQtTreeCtrl::Expand(ZarvTreeItem id, unsigned action) { m_tree.expand(ItemOf(id), action); }
ZarvTreeItem CZarvQtTreeCtrl::GetCaretItem() const { return IdOf(m_tree.getSelectedItem()); }
void CZarvQtTreeCtrl::SelectCaretItem(ZarvTreeItem id) { m_tree.selectItem(ItemOf(id)); }
void CZarvQtTreeCtrl::SetFont(const LOGFONT* font) {
  if (font) m_tree.setFont(plat::gui::toQFont(ZarvToGuiFont(*font)));
}
void CZarvQtTreeCtrl::SetImageList(const CImageList& images) { m_tree.setImageList(QuvToGuiImageList(images)); }

// ---- the tree views

CZarvRelationshipView::CZarvRelationshipView(CZarvApp& app, bool workspace) : m_app(app), m_workspace(workspace) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_widget = new CZarvTreeWidget(*this);
  m_widget->setObjectName(workspace ? "workspaceTree" : "galleryTree");
  layout->addWidget(m_widget);
  m_control = std::make_unique<CZarvQtTreeCtrl>(*m_widget);
  m_logic = std::make_unique<CZarvRelationshipTree>(*m_control, app, [workspace](CQuvProperty& configuration) {
    configuration = workspace ? ZarvWorkspaceViewConfiguration() : ZarvGalleryViewConfiguration();
    return CQuvError();
  });
  m_logic->WireCommands(*this, workspace);
  if (!workspace)
    onCommand(ID_ZARV_PROPERTIES, [this] {
      CQuvProperty selection;
      CQuvError error = m_logic->GetSelection(selection);
      if (error.IsError()) {
        QuvShowAppError(ZarvAppTextChained(kFailedToGetCurrentSelection, error), MB_ICONSTOP, nullptr, 0);
        return;
      }
      error = m_app.ShowSelectionProperties(selection, true);
      if (error.IsError())
        QuvShowAppError(ZarvAppTextChained(kFailedToViewPropertiesForSelection, error), MB_ICONSTOP, nullptr, 0);
    });
  m_widget->onNotify = [this](const plat::gui::TreeNotify& n) {
    if (n.code == plat::gui::NM_RCLICK) ShowPopup();
  };
  QWidget* viewport = m_widget->viewport();
  m_dropTarget = std::make_unique<plat::gui::TextDropTarget>(
      viewport,
      [this](const std::string* text, unsigned keys, Point p) {
        const unsigned effect = m_logic->OnDragOver(text, keys, m_widget->Hit(p));
        m_widget->viewport()->update();
        return effect;
      },
      [this](const std::string* text, unsigned effect, Point p) {
        const bool done = m_logic->OnDrop(text, effect, m_widget->Hit(p));
        m_logic->OnDragLeave();
        m_widget->viewport()->update();
        return done;
      },
      [this] {
        m_logic->OnDragLeave();
        m_widget->viewport()->update();
      },
      [this](const std::string& text) { return m_logic->OnDragEnter(text); });
}

CZarvRelationshipView::~CZarvRelationshipView() {
  m_dropTarget.reset();
  plat::gui::WaitCursor wait;
  m_logic->Destroy();
}

void CZarvRelationshipView::onInitialUpdate() {
  m_logic->InitialUpdate();
  View::onInitialUpdate();
}

void CZarvRelationshipView::onUpdate(plat::gui::View*, long hint, void* hintObject) {
  if (m_logic->OnUpdate(hint, hintObject)) m_widget->viewport()->update();
}

unsigned CZarvRelationshipView::PopupMenuId() {
  return m_workspace ? m_logic->ChooseWorkspacePopup() : IDR_POPUP_GALLERY;
}

void CZarvRelationshipView::ShowPopup() {
  auto* frame = dynamic_cast<plat::gui::MainFrame*>(window());
  if (!frame) return;
  ActivateForPopup(*frame, *this, m_widget);
  const unsigned id = PopupMenuId();
  if (!id) return;
  QMenu* menu = frame->commands().buildMenu(ZarvPopupMenu(id), this);
  menu->setObjectName("popup" + QString::number(id));
  menu->exec(QCursor::pos());
  delete menu;
}

// ---- output view

CZarvOutputView::CZarvOutputView(CZarvApp& app) : m_app(app) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_edit = new OutputEdit(this);
  m_edit->setObjectName("outputEdit");
  m_edit->setMaximumBlockCount(static_cast<int>(kMaxLines));
  m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  // What the tools wrote is not the user's to change: no typing, deleting or pasting; the caret,
  // the keys that move it and the selection stay, for reading and copying.
  m_edit->setReadOnly(true);
  m_edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  m_edit->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(m_edit);
  QObject::connect(m_edit, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    auto* frame = dynamic_cast<plat::gui::MainFrame*>(window());
    if (!frame) return;
    ActivateForPopup(*frame, *this, m_edit);
    QMenu* menu = frame->commands().buildMenu(ZarvPopupMenu(IDR_POPUP_OUTPUT), this);
    menu->setObjectName("popup1206");
    menu->exec(m_edit->mapToGlobal(at));
    delete menu;
  });
  // The view follows the newest line until the user scrolls up to read, and again once the user is
  // back at the end. The range grows after an append too (a horizontal bar that appears, a larger
  // font, a late layout), so following is kept as a state and applied on every change of range.
  QScrollBar* bar = m_edit->verticalScrollBar();
  QObject::connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
    if (!m_appending) m_follow = value >= bar->maximum();
  });
  QObject::connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int) {
    if (!m_fitting) {
      m_fitting = true;
      FitVerticalRange();
      m_fitting = false;
    }
    if (m_follow && bar->value() != bar->maximum()) bar->setValue(bar->maximum());
  });
  QObject::connect(m_edit->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { FitHorizontalRange(); });
  onCommand(ID_EDIT_COPY, [this] { m_edit->copy(); });
  CommandTarget::onUpdate(ID_EDIT_COPY,
                          [this](plat::gui::CmdUI& ui) { ui.enable(m_edit->textCursor().hasSelection()); });
  onCommand(ID_ZARV_OUTPUT_FONT, [this] {
    if (!ZarvChooseFont(*m_app.GetOutputViewFont())) return;
    m_app.SetOutputViewFontSet();
    ApplyFont();
  });
}

void CZarvOutputView::ApplyFont() {
  if (!m_app.IsOutputViewFontSet()) return;
  m_edit->setFont(plat::gui::toQFont(ZarvToGuiFont(*m_app.GetOutputViewFont())));
  // Every line has a new width.
  m_widest = 0;
  QAbstractTextDocumentLayout* layout = m_edit->document()->documentLayout();
  for (QTextBlock b = m_edit->document()->firstBlock(); b.isValid(); b = b.next())
    m_widest = std::max(m_widest, layout->blockBoundingRect(b).width());
  FitHorizontalRange();
}

// The plain text edit lets the view scroll down only as far as shows the last line with a pixel
// to spare; when the lines fill the view exactly, that leaves one empty line under the newest. The
// view scrolls as far as its whole lines fill it.
void CZarvOutputView::FitVerticalRange() {
  if (!m_edit->isVisible()) return;
  QTextDocument* doc = m_edit->document();
  if (doc->lineCount() != doc->blockCount()) return;  // every line one block (no wrap)
  const qreal line = doc->documentLayout()->blockBoundingRect(doc->lastBlock()).height();
  if (line <= 0) return;
  const int shown = static_cast<int>(m_edit->viewport()->height() / line);
  const int fitted = std::max(0, doc->blockCount() - shown);
  QScrollBar* bar = m_edit->verticalScrollBar();
  if (fitted < bar->maximum()) bar->setMaximum(fitted);
}

// The plain text edit knows the width only of the lines laid out since its last change of width,
// those it painted; the view remembers the widest line it was given.
void CZarvOutputView::FitHorizontalRange() {
  QScrollBar* bar = m_edit->horizontalScrollBar();
  const int wanted = static_cast<int>(std::ceil(m_widest)) - m_edit->viewport()->width();
  if (wanted > bar->maximum()) bar->setMaximum(wanted);
}

void CZarvOutputView::onInitialUpdate() {
  ApplyFont();
  View::onInitialUpdate();
}

void CZarvOutputView::onUpdate(plat::gui::View* sender, long hint, void* hintObject) {
  if (hint == HINT_TREE_FONT_CHANGED) ApplyFont();
  View::onUpdate(sender, hint, hintObject);
}

void CZarvOutputView::AppendText(const CString& text) {
  const std::size_t before = m_text.LineCount();
  m_text.Append(text);
  const std::size_t dropped = m_text.TakeDropped();
  // The document mirrors the line model: the unfinished last line is rewritten, new lines added;
  // lines the model dropped leave the edit by its own block limit.
  const auto& lines = m_text.Lines();
  const std::size_t firstChanged = before > dropped ? before - 1 - dropped : 0;
  QScrollBar* bar = m_edit->verticalScrollBar();
  m_appending = true;
  QTextCursor cursor(m_edit->document());
  cursor.movePosition(QTextCursor::End);
  cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  QTextBlock changed = cursor.block();
  for (std::size_t i = firstChanged; i < lines.size(); ++i) {
    if (i > firstChanged) cursor.insertBlock();
    cursor.insertText(plat::gui::toQt(lines[i]));
  }
  // The new lines are measured now, not once they are painted: a line wider than the view brings
  // the horizontal bar also when the lines after it scroll it away unpainted.
  QAbstractTextDocumentLayout* layout = m_edit->document()->documentLayout();
  for (; changed.isValid(); changed = changed.next())
    m_widest = std::max(m_widest, layout->blockBoundingRect(changed).width());
  FitHorizontalRange();
  m_appending = false;
  if (m_follow) bar->setValue(bar->maximum());
}

void CZarvOutputView::Clear() {
  m_text.Clear();
  m_widest = 0;
  m_edit->clear();
  m_follow = true;
}

void CZarvOutputView::MoveCaretToEnd() {
  QTextCursor cursor = m_edit->textCursor();
  cursor.movePosition(QTextCursor::End);
  m_edit->setTextCursor(cursor);
  m_edit->ensureCursorVisible();
}
