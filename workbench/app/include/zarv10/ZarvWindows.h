// The workbench's windows on the GUI layer: the workspace document and its template, the child
// frames, the tree views and the output view, and the MDI main frame.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "plat/gui/docview.h"
#include "plat/gui/dragdrop.h"
#include "plat/gui/frame.h"
#include "plat/gui/treectrl.h"
#include "zarv10/ZarvApp.h"
#include "zarv10/ZarvLayout.h"
#include "zarv10/ZarvTree.h"

class QPlainTextEdit;
class QProgressBar;
class CZarvMainFrame;

// The one document: no data of its own; its title is the open workspace's path; the channel of
// the database's changes to every view.
class CZarvWorkspaceDocument : public plat::gui::Document {
 public:
  CZarvWorkspaceDocument();
  // An update of all views, dropped while another runs.
  void UpdateAllViewsOnce(plat::gui::View* sender, long hint, const void* hintObject);
  void AppendOutputText(const CString& text);
  void ClearOutputView();
  void MoveOutputCaretToEnd();
  class CZarvOutputView* FirstOutputView() const;

 private:
  bool m_bUpdating = false;
};

// A frame of one view with a fixed title.
class CZarvChildFrame : public plat::gui::ChildFrame {
 public:
  explicit CZarvChildFrame(std::string title);
  std::string fixedTitle() const override { return m_title; }

 private:
  std::string m_title;
};

// The pairs of frame and view every new document gets.
struct ZarvFrameAndView {
  plat::gui::DocTemplate::FrameFactory frame;
  plat::gui::DocTemplate::ViewFactory view;
};

// The template that opens all the views of the document at once.
class CZarvMultiViewDocTemplate : public plat::gui::DocTemplate {
 public:
  CZarvMultiViewDocTemplate(std::string resource, DocumentFactory documents, ZarvFrameAndView first);
  void AddFrameAndView(ZarvFrameAndView pair) { m_pairs.push_back(std::move(pair)); }
  plat::gui::Document* openDocumentFile(const std::string& path, bool makeVisible = true) override;
  // A new frame of the kind with its view for the document, updated and shown.
  plat::gui::ChildFrame* CreateFrame(const ZarvFrameAndView& pair, plat::gui::Document* doc);

 private:
  ZarvFrameAndView m_first;
  std::vector<ZarvFrameAndView> m_pairs;
};

class CZarvRelationshipView;

// The tree control of a view: mouse input goes to the view's tree logic.
class CZarvTreeWidget : public plat::gui::TreeCtrl {
 public:
  explicit CZarvTreeWidget(CZarvRelationshipView& view);
  // The item under the point when the point is on its icon or label.
  ZarvTreeItem Hit(plat::gui::Point p) const;

 protected:
  void onLButtonDown(unsigned keys, plat::gui::Point p) override;
  void onLButtonUp(unsigned keys, plat::gui::Point p) override;
  void onRButtonDown(unsigned keys, plat::gui::Point p) override;
  void onMouseMove(unsigned keys, plat::gui::Point p) override;
  bool onItemExpanding(plat::gui::TreeItem item, unsigned action, bool* prevent) override;

 private:
  CZarvRelationshipView& m_view;
};

// The GUI layer's tree control behind the tree logic's interface.
class CZarvQtTreeCtrl : public IZarvTreeCtrl {
 public:
  explicit CZarvQtTreeCtrl(CZarvTreeWidget& tree) : m_tree(tree) {}
  ZarvTreeItem InsertItem(ZarvTreeItem parent, const CString& text, int image, int selectedImage, bool bold) override;
  bool DeleteItem(ZarvTreeItem item) override;
  ZarvTreeItem GetRootItem() const override;
  ZarvTreeItem GetChildItem(ZarvTreeItem item) const override;
  ZarvTreeItem GetNextSiblingItem(ZarvTreeItem item) const override;
  ZarvTreeItem GetParentItem(ZarvTreeItem item) const override;
  ZarvTreeItem GetNextVisibleItem(ZarvTreeItem item) const override;
  bool ItemHasChildren(ZarvTreeItem item) const override;
  unsigned GetItemState(ZarvTreeItem item, unsigned mask) const override;
  void SetItemState(ZarvTreeItem item, unsigned state, unsigned mask) override;
  CString GetItemText(ZarvTreeItem item) const override;
  void SetItemText(ZarvTreeItem item, const CString& text) override;
  void SetItemImages(ZarvTreeItem item, int image, int selectedImage) override;
  void SetChildCount(ZarvTreeItem item, int count) override;
  void RefreshChildCount(ZarvTreeItem item) override;
  void SortChildren(ZarvTreeItem item) override;
  void Expand(ZarvTreeItem item, unsigned action) override;
  ZarvTreeItem GetCaretItem() const override;
  void SelectCaretItem(ZarvTreeItem item) override;
  void SetFont(const LOGFONT* font) override;
  void SetImageList(const CImageList& images) override;

  plat::gui::TreeItem ItemOf(ZarvTreeItem id) const;
  ZarvTreeItem IdOf(plat::gui::TreeItem item) const;

 private:
  void Forget(plat::gui::TreeItem item);
  CZarvTreeWidget& m_tree;
  std::unordered_map<ZarvTreeItem, plat::gui::TreeItem> m_items;
  std::unordered_map<ZarvTreeItem, int> m_fixedCounts;
  ZarvTreeItem m_next = 1;
};

// The tree view of the database; the workspace and gallery views give it their configuration.
class CZarvRelationshipView : public plat::gui::View {
 public:
  CZarvRelationshipView(CZarvApp& app, bool workspace);
  ~CZarvRelationshipView() override;
  void onInitialUpdate() override;
  void onUpdate(plat::gui::View* sender, long hint, void* hintObject) override;

  CZarvRelationshipTree& Logic() { return *m_logic; }
  CZarvTreeWidget& Tree() { return *m_widget; }
  CZarvQtTreeCtrl& Control() { return *m_control; }
  // The right click's pop-up menu id for the selection now.
  unsigned PopupMenuId();

 private:
  friend class CZarvTreeWidget;
  void ShowPopup();
  CZarvApp& m_app;
  bool m_workspace;
  CZarvTreeWidget* m_widget;
  std::unique_ptr<CZarvQtTreeCtrl> m_control;
  std::unique_ptr<CZarvRelationshipTree> m_logic;
  std::unique_ptr<plat::gui::TextDropTarget> m_dropTarget;
};

class CZarvWorkspaceView : public CZarvRelationshipView {
 public:
  explicit CZarvWorkspaceView(CZarvApp& app) : CZarvRelationshipView(app, true) {}
};
class CZarvGalleryView : public CZarvRelationshipView {
 public:
  explicit CZarvGalleryView(CZarvApp& app) : CZarvRelationshipView(app, false) {}
};

// The text window of tool output.
class CZarvOutputView : public plat::gui::View {
 public:
  explicit CZarvOutputView(CZarvApp& app);
  void onInitialUpdate() override;
  void onUpdate(plat::gui::View* sender, long hint, void* hintObject) override;
  void AppendText(const CString& text);
  void Clear();
  void MoveCaretToEnd();
  QPlainTextEdit* Edit() const { return m_edit; }
  static constexpr std::size_t kMaxLines = 20000;

 private:
  void ApplyFont();
  void FitVerticalRange();
  void FitHorizontalRange();
  CZarvApp& m_app;
  QPlainTextEdit* m_edit;
  CZarvOutputText m_text{kMaxLines};
  // The newest line is kept in view (the user has not scrolled up to read).
  bool m_follow = true;
  bool m_appending = false;
  bool m_fitting = false;
  // The width of the widest line since the last Clear or change of font.
  qreal m_widest = 0;
};

class CZarvMainFrame : public plat::gui::MainFrame, public IZarvMainWindow {
 public:
  explicit CZarvMainFrame(CZarvApp& app);
  ~CZarvMainFrame() override;

  // ---- IZarvMainWindow
  bool Post(std::function<void()> work) override;
  bool OpenNewDocument() override;
  bool HasDocument() const override { return m_document != nullptr; }
  CString GetDocumentTitle() const override;
  void SetDocumentTitle(const CString& title) override;
  void UpdateAllViews(long hint, const void* hintObject) override;
  void AppendOutputText(const CString& text) override;
  void ClearOutputView() override;
  void MoveOutputCaretToEnd() override;
  void AutoArrange() override;
  void ShowMainWindow() override;
  void SetPaneText(int pane, const CString& text) override;
  bool SetProgress(unsigned percent) override;
  void PostClose() override;
  void Beep() override {}

  CZarvWorkspaceDocument* Document() const { return m_document; }
  unsigned LastArrangement() const { return m_nLastArrangement; }
  void ReapplyArrangement();
  QProgressBar* ProgressControl() const { return m_pProgressCtrl; }
  // The views of the document of a kind.
  template <class V>
  std::vector<V*> ViewsOf() const {
    std::vector<V*> found;
    if (m_document)
      for (plat::gui::View* v : m_document->views())
        if (auto* view = dynamic_cast<V*>(v)) found.push_back(view);
    return found;
  }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildMenusAndBars();
  // Runs the step on the user-interface thread once the current event is done, if the frame is
  // still there.
  void Later(std::function<void(CZarvMainFrame&)> step);
  void PlaceProgressControl();
  void ActivateOrCreateView(int kind);
  void OpenFrame(int kind);
  void OnNewWindow();
  void Arrange(unsigned command);
  ZarvFrameAndView Pair(int kind);

  CZarvApp& m_app;
  CZarvMultiViewDocTemplate* m_template = nullptr;
  CZarvWorkspaceDocument* m_document = nullptr;
  QProgressBar* m_pProgressCtrl = nullptr;
  unsigned m_nLastArrangement = 0;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  std::unique_ptr<plat::gui::DocumentApp> m_docApp;
};

// The tools the application object starts, from the build tools library.
class CZarvToolFactory : public IZarvToolFactory {
 public:
  std::unique_ptr<CQuvTool> CreateMinimumEtkLoad() override;
  std::unique_ptr<CQuvTool> CreateFullEtkLoad() override;
  std::unique_ptr<CQuvTool> CreateLoadWorkspace(const CString& path) override;
};
