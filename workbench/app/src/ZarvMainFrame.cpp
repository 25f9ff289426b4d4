// The MDI main frame: menus, tool bar, status bar with the progress control, the views' commands,
// the arrangements, and the application object's way to the user-interface thread.
#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScreen>
#include <QToolBar>

#include "plat/gui/app.h"
#include "plat/gui/prompts.h"
#include "plat/gui/text.h"
#include "quvutil/QuvDialogs.h"
#include "quvutil/QuvMessages.h"
#include "zarv10/ZarvAppStringIds.h"
#include "zarv10/ZarvAppStrings.h"
#include "zarv10/ZarvCommandIds.h"
#include "zarv10/ZarvDialogs.h"
#include "zarv10/ZarvPictures.h"
#include "zarv10/ZarvWindows.h"
#include "zarvtools/ZarvFileImports.h"
#include "zarvtools/ZarvLoaders.h"

using namespace zarv::app;
using plat::gui::MenuItem;

namespace {

// The kinds travel as plain int through Pair, ActivateOrCreateView and OpenFrame; a value that is
// neither of the first two is treated there as the output view.
enum ViewKind { kWorkspace, kGallery, kOutput };

// The menus of the main frame (the same with and without a document).
std::vector<MenuItem> MainMenu() {
  const MenuItem sep = MenuItem::separator();
  return {
      MenuItem::menu("&File",
                     {{ID_ZARV_NEW, "&New...\tCtrl+N"},
                      sep,
                      {ID_ZARV_OPEN_WORKSPACE, "Open &Workspace"},
                      {ID_ZARV_SAVE_WORKSPACE, "Sa&ve Workspace"},
                      {ID_ZARV_CLOSE_WORKSPACE, "Close Wor&kspace"},
                      sep,
                      {ID_ZARV_SAVE, "&Save\tCtrl+S"},
                      {ID_ZARV_SAVE_ALL, "Save A&ll"},
                      sep,
                      MenuItem::menu("Recent Wo&rkspaces", {{ID_ZARV_RECENT_WORKSPACE, "Recent Workspace", {}, true}}),
                      sep,
                      {ID_APP_EXIT, "E&xit"}}),
      MenuItem::menu("&Edit", {{ID_EDIT_CUT, "Cu&t\tCtrl+X"},
                               {ID_EDIT_COPY, "&Copy\tCtrl+C"},
                               {ID_EDIT_PASTE, "&Paste\tCtrl+V", {}, true},
                               {ID_ZARV_DELETE, "&Delete\tDel"}}),
      MenuItem::menu("&View", {{ID_ZARV_VIEW_WORKSPACE, "Wor&kspace\tAlt+0"},
                               {ID_ZARV_VIEW_GALLERY, "&Gallery\tAlt+1"},
                               {ID_ZARV_VIEW_OUTPUT, "&Output\tAlt+2"},
                               sep,
                               {ID_VIEW_TOOLBAR, "&Toolbar"},
                               {ID_VIEW_STATUS_BAR, "&Status Bar"},
                               sep,
                               {ID_ZARV_PROPERTIES, "&Properties...\tAlt+Enter"}}),
      MenuItem::menu("&Insert", {{ID_ZARV_INSERT_ENVIRONMENT_VAR, "&Environment Variable..."},
                                 sep,
                                 {ID_ZARV_INSERT_MODULE, "CE &Module..."},
                                 {ID_ZARV_INSERT_COMPONENT, "CE &Component..."},
                                 sep,
                                 {ID_ZARV_INSERT_BIB_ENTRY, ".BIB &File Entry..."},
                                 {ID_ZARV_INSERT_REG_KEY, ".REG File &Key..."},
                                 {ID_ZARV_INSERT_REG_VALUE, ".REG File &Value..."},
                                 sep,
                                 {ID_ZARV_INSERT_PROJECT, "&Project into Workspace..."}}),
      MenuItem::menu("&Build", {{ID_ZARV_BUILD_PROJECT, "Build &Project\tCtrl+F7"},
                                {ID_ZARV_BUILD_ACTIVE, "&Build Active Project\tF7"},
                                {ID_ZARV_CLEAN_PROJECT, "Clean Project"},
                                {ID_ZARV_CLEAN_ACTIVE, "Cl&ean Active Project"},
                                {ID_ZARV_CLEAN_ALL, "Clean All"},
                                {ID_ZARV_STOP_BUILD, "&Stop Build/Clean\tCtrl+Break"},
                                sep,
                                {ID_ZARV_CHECK_PROJECT_DEPENDENCIES, "Check Project Dependencies..."},
                                {ID_ZARV_CHECK_ACTIVE_DEPENDENCIES, "Check Active Project &Dependencies..."},
                                {ID_ZARV_CHECK_ALL_DEPENDENCIES, "Check All Dependencies..."},
                                sep,
                                {ID_ZARV_SET_ACTIVE_PROJECT, "&Set Acti&ve Project..."}}),
      MenuItem::menu("&Tools", {{ID_ZARV_ETK_IMPORT, "ETK Import..."},
                                sep,
                                {ID_ZARV_PROJECT_CONSOLE, "Project Console"},
                                sep,
                                {ID_ZARV_STOP_TOOL, "&Stop Tool"},
                                sep,
                                {ID_ZARV_OPTIONS, "&Options..."}}),
      MenuItem::menu("&Window", {{ID_WINDOW_NEW, "&New Window"},
                                 {ID_ZARV_WINDOW_CLOSE, "Cl&ose"},
                                 sep,
                                 {ID_WINDOW_CASCADE, "&Cascade"},
                                 {ID_WINDOW_TILE_HORZ, "Tile &Horizontally"},
                                 {ID_WINDOW_TILE_VERT, "&Tile Vertically"},
                                 {ID_ZARV_AUTO_ARRANGE, "&Auto Arrange"}}),
      MenuItem::menu("&Help", {{ID_HELP_FINDER, "&Contents..."},
                               {ID_HELP_INDEX, "&Index..."},
                               sep,
                               {ID_ZARV_WEB_PAGE, "Vantorine on the &Web..."},
                               sep,
                               {ID_APP_ABOUT, "&About Zarv Workbench..."}}),
  };
}

// The command ids of each recent list (32802-32811 workspaces, 32792-32801 files).
constexpr unsigned kRecentEntries = 10;
constexpr unsigned kFirstRecentFile = 32792;

// Each string holds the status bar prompt, then after the newline the short text for the tool tip.
// BuildMenusAndBars registers them by command id.
const std::pair<unsigned, const char*> kPrompts[] = {
    {ID_ZARV_VIEW_WORKSPACE, "Activates the Workspace View\nWorkspace View"},
    {ID_ZARV_VIEW_GALLERY, "Activates the Gallery View\nGallery View"},
    {ID_ZARV_VIEW_OUTPUT, "Activates the Output View\nOutput View"},
    {ID_WINDOW_NEW, "Open another window for the active document\nNew Window"},
    {ID_ZARV_WINDOW_CLOSE, "Closes active window\nClose Window"},
    {ID_WINDOW_CASCADE, "Arrange windows so they overlap\nCascade Windows"},
    {ID_WINDOW_TILE_HORZ, "Arrange windows as non-overlapping tiles\nTile Windows"},
    {ID_WINDOW_TILE_VERT, "Arrange windows as non-overlapping tiles\nTile Windows"},
    {ID_ZARV_AUTO_ARRANGE, "Automatically sizes and arranges all active windows\nAuto Arrange Windows"},
    {ID_VIEW_TOOLBAR, "Shows or hides the toolbar\nToggle Toolbar"},
    {ID_VIEW_STATUS_BAR, "Shows or hides the status bar\nToggle Status bar"},
    {ID_APP_EXIT, "Quit the application; prompts to save documents\nExit"},
    {ID_HELP_INDEX, "Opens Help\nHelp Topics"},
    {ID_HELP_FINDER, "List Help topics\nHelp Topics"},
    {ID_CONTEXT_HELP, "Display help for clicked on buttons, menus and windows\nHelp"},
    {ID_HELP, "Display help for current task or command\nHelp"},
    {ID_ZARV_CLEAR_OUTPUT, "Clears the output view\nClear Output View"},
    {ID_ZARV_OUTPUT_FONT, "Sets the font for the output view\nSet Output View Font"},
    {ID_ZARV_NEW, "Creates a new file, project or workspace\nNew File, Project or Workspace"},
    {ID_ZARV_OPEN_WORKSPACE, "Opens a workspace\nOpen Workspace"},
    {ID_ZARV_SAVE_WORKSPACE, "Saves the workspace\nSave Workspace"},
    {ID_ZARV_CLOSE_WORKSPACE, "Closes the workspace\nClose Workspace"},
    {ID_ZARV_SAVE, "Saves the selected objects\nSave"},
    {ID_ZARV_SAVE_ALL, "Saves the workspace and all open files\nSave All"},
    {ID_ZARV_INSERT_PROJECT, "Inserts an existing project into the workspace\nInsert Project into Workspace"},
    {ID_ZARV_CLEAN_ACTIVE, "Cleans the active project\nClean Active Project"},
    {ID_ZARV_CLEAN_ALL, "Cleans all projects in the current workspace\nClean All"},
    {ID_ZARV_CHECK_ACTIVE_DEPENDENCIES,
     "Checks the dependencies in the active project to see if they are satisfied\nCheck Active Project Dependencies"},
    {ID_ZARV_CHECK_ALL_DEPENDENCIES,
     "Checks the dependencies in all projects to see if they are satisfied\nCheck All Dependencies"},
    {ID_ZARV_SET_ACTIVE_PROJECT, "Sets a project as the active project for builds\nSet Active Project"},
    {ID_ZARV_ETK_IMPORT, "Imports the entire ETK into the Gallery\nETK Import"},
    {ID_ZARV_OPTIONS, "Displays the application settings\nApplication Settings"},
    {ID_ZARV_REMOVE_FROM_WORKSPACE, "Removes the projects that were not loaded from the workspace\nRemove from Workspace"},
    {ID_EDIT_CUT, "Cuts the selection to the clipboard\nCut"},
    {ID_EDIT_COPY, "Copies the selection to the clipboard\nCopy"},
    {ID_EDIT_PASTE, "Pastes the clipboard onto the selection\nPaste"},
    {ID_ZARV_BUILD_ACTIVE, "Builds the active project\nBuild Active Project"},
    {ID_ZARV_STOP_BUILD, "Stops the active build or clean\nStop Build/Clean"},
    {ID_ZARV_STOP_TOOL, "Stops execution of the active tool\nStop Tool"},
    {ID_APP_ABOUT, "Displays program information\nAbout"},
    {ID_ZARV_WEB_PAGE, "Opens the maker's web page\nVantorine on the Web"},
};

}  // namespace

// The order matters: the document template must exist before a document or frame can be opened
// through m_template, and the bars are built from settings that m_app already has to supply. The
// application object is held by reference and must outlive the frame.
CZarvMainFrame::CZarvMainFrame(CZarvApp& app) : MainFrame(true), m_app(app) {
  setObjectName("Zarv10MainFrame");
  setAppTitle("Zarv Workbench");
  setWindowIcon(QIcon(QPixmap::fromImage(ZarvApplicationIcon(32))));
  m_docApp = std::make_unique<plat::gui::DocumentApp>(*this, "Zarv Workbench");
  // The application object's handlers are on the route, not the layer's document commands.
  setApplicationTarget(&app);
  // The same Pair that serves the template here serves OpenFrame later, so a frame opened by
  // command is made in the same way as the first ones.
  auto pair = [this](int kind) { return Pair(kind); };
  auto tmpl = std::make_unique<CZarvMultiViewDocTemplate>(
      "\nUntitled\nWorkspace\nZW Workspace (*.zvw)\n.zvw\nZW.Document\nZW Workspace",
      [] { return std::make_unique<CZarvWorkspaceDocument>(); }, pair(kWorkspace));
  tmpl->AddFrameAndView(pair(kGallery));
  tmpl->AddFrameAndView(pair(kOutput));
  // The raw pointer is taken before the move, since the template then belongs to m_docApp.
  // OpenNewDocument and OpenFrame use it, so it is valid only as long as m_docApp keeps the
  // template.
  m_template = tmpl.get();
  m_docApp->addDocTemplate(std::move(tmpl));
  BuildMenusAndBars();
  // The frame's close question is answered by the application's SaveAllModified, whichever way
  // close() was reached.
  canClose = [this] { return m_app.SaveAllModified(); };
  resize(1000, 700);
}

// The flag goes down first, so that work handed to Post and not yet run finds it false and does
// nothing while the frame is being taken apart. The bar state is saved next, while the bars still
// exist.
CZarvMainFrame::~CZarvMainFrame() {
  *m_alive = false;
  m_app.DetachMainWindow();
  saveBarState(m_app.Settings().Profile(), "Control Bars");
  // Deleting a Qt child widget also takes it off its parent, so the pane does not delete it a
  // second time when the base class destroys the status bar.
  delete m_pProgressCtrl;
  m_pProgressCtrl = nullptr;
}

// Makes no window itself: it returns two factories, one for the frame and one for the view, which
// the template calls when it needs a new window. The factories copy plain pointers to the
// application and the main frame, because the locals here are gone by the time they run.
ZarvFrameAndView CZarvMainFrame::Pair(int kind) {
  CZarvApp* app = &m_app;
  CZarvMainFrame* self = this;
  ZarvFrameAndView pair;
  const char* title = kind == kWorkspace ? "Workspace" : kind == kGallery ? "Gallery" : "Output";
  // The title is captured as a pointer, which stays good after Pair returns because it points to a
  // string literal.
  pair.frame = [self, title] {
    auto* frame = new CZarvChildFrame(title);
    frame->setObjectName(QString(title) + "Frame");
    // The icon is read when the child frame is made, not when Pair is called, so it is the main
    // frame's icon at that moment.
    frame->setWindowIcon(self->windowIcon());
    // Closing a frame destroys it with its view; the document stays.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    // A frame the user moves or sizes makes the main frame forget its arrangement.
    frame->onUserMoveOrSize = [self] { self->m_nLastArrangement = 0; };
    return frame;
  };
  // The views get the application object, not the main frame; the frame finds them again through
  // the document's list of views.
  if (kind == kWorkspace)
    pair.view = [app] { return new CZarvWorkspaceView(*app); };
  else if (kind == kGallery)
    pair.view = [app] { return new CZarvGalleryView(*app); };
  else
    pair.view = [app] { return new CZarvOutputView(*app); };
  return pair;
}

// Fills the frame in one pass: prompts, menus, tool bar, accelerators, status panes, stored bar
// state, then the frame's own command handlers. Commands without a handler here are left to the
// application target set in the constructor.
void CZarvMainFrame::BuildMenusAndBars() {
  plat::gui::Commands& cmds = commands();
  for (const auto& [id, prompt] : kPrompts) cmds.setPrompt(id, prompt);
  // The entries of the two recent lists: a prompt without a tool tip.
  for (unsigned i = 0; i < kRecentEntries; ++i) {
    // The entries of a list have consecutive ids, the base plus the index. With ten entries the
    // file ids run from 32792 to 32792 + 9 = 32801.
    cmds.setPrompt(ID_ZARV_RECENT_WORKSPACE + i, "Open this workspace");
    cmds.setPrompt(kFirstRecentFile + i, "Open this file");
  }
  for (const MenuItem& popup : MainMenu()) menuBar()->addMenu(cmds.buildMenu(popup, menuBar()));
  // The recent workspaces in place of the placeholder each time the pop-up opens.
  for (QMenu* menu : menuBar()->findChildren<QMenu*>())
    if (menu->title() == "Recent Wo&rkspaces") {
      // The pop-up is recognised by its title, ampersand included, and findChildren also looks
      // into nested menus. If the title in MainMenu changes and this comparison does not, the
      // placeholder entry stays.
      menu->setObjectName("recentWorkspaces");
      CZarvApp* app = &m_app;
      // The lambda gives the list's address when it is called, so the menu sees workspaces added
      // later; the size passed after it is read once, at this point.
      plat::gui::attachRecentFileMenu(
          cmds, menu, [app] { return &app->Settings().RecentWorkspaceList(); }, ID_ZARV_RECENT_WORKSPACE,
          app->Settings().RecentWorkspaceList().size(), "Recent Workspace");
    }
  // Each entry pairs a command id with an image index in the picture from ZarvToolBarImages. The
  // entries {0, -1} are separators and use no image, so the twelve buttons keep the indexes 0 to
  // 11 without gaps; a new button needs an image at its index.
  const std::vector<plat::gui::ToolBarButton> buttons = {{ID_ZARV_NEW, 0},
                                                         {ID_ZARV_OPEN_WORKSPACE, 1},
                                                         {ID_ZARV_SAVE, 2},
                                                         {ID_ZARV_SAVE_ALL, 3},
                                                         {0, -1},
                                                         {ID_EDIT_CUT, 4},
                                                         {ID_EDIT_COPY, 5},
                                                         {ID_EDIT_PASTE, 6},
                                                         {0, -1},
                                                         {ID_ZARV_BUILD_ACTIVE, 7},
                                                         {ID_ZARV_STOP_BUILD, 8},
                                                         {0, -1},
                                                         {ID_ZARV_STOP_TOOL, 9},
                                                         {0, -1},
                                                         {ID_APP_ABOUT, 10},
                                                         {ID_CONTEXT_HELP, 11}};
  QToolBar* bar = cmds.buildToolBar(buttons, ZarvToolBarImages(), this);
  bar->setObjectName("toolBar");
  addToolBar(bar);
  using plat::gui::Accelerator;
  // The key texts in MainMenu and this table are written separately, so a changed key has to be
  // changed in both. Cut, copy and paste have two keys each, for instance Ctrl+C and Ctrl+Insert
  // for copy. Dump, the HTTP gallery and undo have a key but no entry in MainMenu.
  cmds.addAccelerators({
      {QKeySequence(Qt::ALT | Qt::Key_0), ID_ZARV_VIEW_WORKSPACE},
      {QKeySequence(Qt::ALT | Qt::Key_1), ID_ZARV_VIEW_GALLERY},
      {QKeySequence(Qt::ALT | Qt::Key_2), ID_ZARV_VIEW_OUTPUT},
      {QKeySequence(Qt::CTRL | Qt::Key_C), ID_EDIT_COPY},
      {QKeySequence(Qt::CTRL | Qt::Key_D), ID_ZARV_DUMP},
      {QKeySequence(Qt::CTRL | Qt::Key_H), ID_ZARV_HTTP_GALLERY},
      {QKeySequence(Qt::CTRL | Qt::Key_N), ID_ZARV_NEW},
      {QKeySequence(Qt::CTRL | Qt::Key_S), ID_ZARV_SAVE},
      {QKeySequence(Qt::CTRL | Qt::Key_V), ID_EDIT_PASTE},
      {QKeySequence(Qt::Key_Delete), ID_ZARV_DELETE},
      {QKeySequence(Qt::SHIFT | Qt::Key_Delete), ID_EDIT_CUT},
      {QKeySequence(Qt::Key_F1), ID_HELP},
      {QKeySequence(Qt::SHIFT | Qt::Key_F1), ID_CONTEXT_HELP},
      {QKeySequence(Qt::Key_F7), ID_ZARV_BUILD_ACTIVE},
      {QKeySequence(Qt::CTRL | Qt::Key_F7), ID_ZARV_BUILD_PROJECT},
      {QKeySequence(Qt::CTRL | Qt::Key_Insert), ID_EDIT_COPY},
      {QKeySequence(Qt::SHIFT | Qt::Key_Insert), ID_EDIT_PASTE},
      // Ctrl+Break has no key of its own here: Ctrl+Pause stands for it.
      {QKeySequence(Qt::CTRL | Qt::Key_Pause), ID_ZARV_STOP_BUILD},
      {QKeySequence(Qt::ALT | Qt::Key_Return), ID_ZARV_PROPERTIES},
      {QKeySequence(Qt::CTRL | Qt::Key_X), ID_EDIT_CUT},
      {QKeySequence(Qt::CTRL | Qt::Key_Z), ID_EDIT_UNDO},
  });
  statusPanes().setIdleMessage(ZarvLoadAppString(kForHelpPressF1));
  // The position in this list is the pane number that the calls below and SetPaneText use: 0 is
  // the message, 1 the progress control, 2 the ETK label, 3 its state, and 4 to 6 the keyboard
  // indicators. Inserting a pane shifts the numbers after it.
  statusPanes().setIndicators({plat::gui::win::ID_SEPARATOR, 150, 151, 152, plat::gui::win::ID_INDICATOR_CAPS,
                               plat::gui::win::ID_INDICATOR_NUM, plat::gui::win::ID_INDICATOR_SCRL},
                              [](unsigned id) -> std::string {
                                switch (id) {
                                  case 150:
                                    return "PROGRESS CONTROL";
                                  case 151:
                                    return "ETK Load Status:";
                                  case 152:
                                    return "xFull completex";
                                  case plat::gui::win::ID_INDICATOR_CAPS:
                                    return "CAP";
                                  case plat::gui::win::ID_INDICATOR_NUM:
                                    return "NUM";
                                  case plat::gui::win::ID_INDICATOR_SCRL:
                                    return "SCRL";
                                  default:
                                    // The separator, pane 0, also ends here: its text comes from
                                    // the idle message and setMessage instead.
                                    return {};
                                }
                              });
  // Pane 1 has no text of its own; it is not disabled, as the progress control in it would be.
  statusPanes().setPaneStyle(1, true, false);
  statusPanes().setPaneStyle(2, true, false);
  // A narrow bar drops the keyboard indicators first, then "ETK Load Status:" and its state, then
  // the progress control.
  statusPanes().setGiveWay({6, 5, 4, 2, 3, 1});
  statusPanes().setPaneText(2, "ETK Load Status:");
  // Pane 2 is a fixed label and pane 3 the state that changes. This call replaces the text given
  // for id 152 above.
  statusPanes().setPaneText(3, "Not loaded");
  // Command prompts go to the message pane, the same place that SetPaneText writes to for pane 0.
  cmds.onPrompt = [this](const std::string& prompt) { statusPanes().setMessage(prompt); };
  // The stored state is loaded after the tool bar has been made, named and added, so that there is
  // a bar to apply it to. The destructor saves under the same section name; the two must agree.
  loadBarState(m_app.Settings().Profile(), "Control Bars");

  // The frame's own commands.
  onCommand(ID_ZARV_VIEW_WORKSPACE, [this] { ActivateOrCreateView(kWorkspace); });
  onCommand(ID_ZARV_VIEW_GALLERY, [this] { ActivateOrCreateView(kGallery); });
  onCommand(ID_ZARV_VIEW_OUTPUT, [this] { ActivateOrCreateView(kOutput); });
  // The three view commands need a document to find or open a view in. The handler speaks up only
  // when there is none and otherwise leaves the state as it was.
  for (unsigned id : {ID_ZARV_VIEW_WORKSPACE, ID_ZARV_VIEW_GALLERY, ID_ZARV_VIEW_OUTPUT})
    onUpdate(id, [this](plat::gui::CmdUI& ui) {
      if (!m_document) ui.enable(false);
    });
  onCommand(ID_WINDOW_NEW, [this] { OnNewWindow(); });
  // The id is captured by value, so that each handler passes its own command to Arrange, which
  // also remembers it.
  for (unsigned id : {ID_WINDOW_CASCADE, ID_WINDOW_TILE_HORZ, ID_WINDOW_TILE_VERT, ID_ZARV_AUTO_ARRANGE})
    onCommand(id, [this, id] { Arrange(id); });
  // Exit goes through close() rather than ending the event loop, so the canClose question is asked
  // first.
  onCommand(ID_APP_EXIT, [this] { close(); });
  // Started last, so that the first idle update finds the handlers above in place.
  commands().startIdleUpdates();
}

// ---- IZarvMainWindow

bool CZarvMainFrame::Post(std::function<void()> work) {
  // The work holds a weak pointer to the flag, not the frame, and tests it when it runs, not when
  // it is posted. The lock fails once the frame is gone, and a false flag covers the time in which
  // the destructor is still running.
  std::weak_ptr<bool> alive = m_alive;
  return plat::gui::runOnUiThread([alive, work = std::move(work)] {
    if (auto flag = alive.lock(); flag && *flag) work();
  });
}

bool CZarvMainFrame::OpenNewDocument() {
  // The cast holds because the template's document factory makes nothing but
  // CZarvWorkspaceDocument. A failed open leaves m_document null, and the methods that need a
  // document then return early.
  m_document = static_cast<CZarvWorkspaceDocument*>(m_template->openDocumentFile("", true));
  return m_document != nullptr;
}

// Without a document the title is an empty string, so a caller cannot tell that from an untitled
// document by the text alone.
CString CZarvMainFrame::GetDocumentTitle() const { return m_document ? m_document->title() : CString(); }

void CZarvMainFrame::SetDocumentTitle(const CString& title) {
  if (!m_document) return;
  m_document->setTitle(title);
  // The main frame and the child frames have captions of their own, so both are refreshed after
  // the document takes the new title.
  onUpdateFrameTitle();
  for (plat::gui::ChildFrame* child : children()) child->onUpdateFrameTitle();
}

void CZarvMainFrame::UpdateAllViews(long hint, const void* hintObject) {
  // The null sender means that no view is left out as the origin of the change. The hint and its
  // object are passed on unread.
  if (m_document) m_document->UpdateAllViewsOnce(nullptr, hint, hintObject);
}

void CZarvMainFrame::AppendOutputText(const CString& text) {
  // Output goes through the document rather than to one view, since New Window can open several
  // output views. Text that arrives before there is a document is dropped.
  if (m_document) m_document->AppendOutputText(text);
}
void CZarvMainFrame::ClearOutputView() {
  if (m_document) m_document->ClearOutputView();
}
void CZarvMainFrame::MoveOutputCaretToEnd() {
  if (m_document) m_document->MoveOutputCaretToEnd();
}

void CZarvMainFrame::ShowMainWindow() {
  // Only a hidden window is centred; one already on screen stays where the user put it and is just
  // brought to the front.
  if (isHidden()) {
    if (QScreen* screen = QApplication::primaryScreen()) {
      const QRect desk = screen->availableGeometry();
      // Takes half the frame's size off the centre of the desktop area. For 1920 by 1040 and a
      // frame of 1000 by 700 that is (959, 519) less (499, 349), so the window goes to (460, 170).
      move(desk.center() - rect().center());
    }
  }
  // show() would leave a minimized window minimized. showNormal() is kept to that case, since it
  // would also undo a maximized state.
  if (isMinimized())
    showNormal();
  else
    show();
  raise();
  activateWindow();
}

void CZarvMainFrame::SetPaneText(int pane, const CString& text) {
  // Pane 0 is the message pane and has its own setter; the other numbers are positions in the
  // indicator list of BuildMenusAndBars.
  if (pane == 0)
    statusPanes().setMessage(text);
  else
    statusPanes().setPaneText(pane, text);
}

bool CZarvMainFrame::SetProgress(unsigned percent) {
  // The control is made only when PlaceProgressControl first finds a pane with a size. Until then
  // the answer is false and the value is not kept.
  if (!m_pProgressCtrl) return false;
  // The limit is applied while the value is still unsigned, so a very large number shows as 100
  // and cannot turn negative in the cast.
  m_pProgressCtrl->setValue(static_cast<int>(std::min(percent, 100u)));
  return true;
}

void CZarvMainFrame::Later(std::function<void(CZarvMainFrame&)> step) {
  // The QPointer becomes null when the frame is destroyed, so a step that comes too late is
  // skipped. The step receives the frame as an argument and need not capture this, which would get
  // round the check.
  QPointer<CZarvMainFrame> self(this);
  plat::gui::runOnUiThread([self, step = std::move(step)] {
    if (self) step(*self);
  });
}

void CZarvMainFrame::PostClose() {
  // This ends in the same close() as the Exit command, so the save question applies here as well.
  Later([](CZarvMainFrame& frame) { frame.close(); });
}

// ---- views and arrangements

void CZarvMainFrame::ActivateOrCreateView(int kind) {
  if (!m_document) return;
  // Takes the first view of the wanted kind in the document's own order, even if New Window has
  // opened more of them. A new frame is opened only when the loop finds none.
  for (plat::gui::View* view : m_document->views()) {
    const bool match = kind == kWorkspace ? dynamic_cast<CZarvWorkspaceView*>(view) != nullptr
                       : kind == kGallery ? dynamic_cast<CZarvGalleryView*>(view) != nullptr
                                          : dynamic_cast<CZarvOutputView*>(view) != nullptr;
    if (match) {
      // A match without a frame also ends the search, so that no second view of the kind is opened
      // for it.
      if (plat::gui::ChildFrame* frame = view->frame()) mdiArea()->setActiveSubWindow(frame);
      return;
    }
  }
  OpenFrame(kind);
}

void CZarvMainFrame::OpenFrame(int kind) {
  // The new frame's own sizing would make the frame forget the arrangement.
  const unsigned kept = m_nLastArrangement;
  // During creation the frame's onUserMoveOrSize may set m_nLastArrangement to 0. The saved value
  // is put back before ReapplyArrangement, which would otherwise see 0 and leave the new window
  // outside the arrangement.
  if (m_template->CreateFrame(Pair(kind), m_document)) {
    m_nLastArrangement = kept;
    ReapplyArrangement();
  }
}

void CZarvMainFrame::OnNewWindow() {
  // Opens another window of the active view's kind. Unlike ActivateOrCreateView it does not look
  // for an existing one, and this is how a document comes to have several views of one kind.
  plat::gui::ChildFrame* active = activeChild();
  plat::gui::View* view = active ? active->activeView() : nullptr;
  if (!view || !m_document) return;
  // A view that is neither a workspace nor a gallery view counts as output.
  const int kind = dynamic_cast<CZarvWorkspaceView*>(view) ? kWorkspace
                   : dynamic_cast<CZarvGalleryView*>(view) ? kGallery
                                                           : kOutput;
  OpenFrame(kind);
}

// The single entry for the four arrangement commands, from the menu and from ReapplyArrangement
// alike. An unknown id returns without being remembered.
void CZarvMainFrame::Arrange(unsigned command) {
  switch (command) {
    case ID_WINDOW_CASCADE:
      cascade();
      break;
    case ID_WINDOW_TILE_HORZ:
      tileHorizontally();
      break;
    case ID_WINDOW_TILE_VERT:
      tileVertically();
      break;
    case ID_ZARV_AUTO_ARRANGE:
      AutoArrange();
      break;
    default:
      return;
  }
  // Recorded after the windows have moved, so that a reset to 0 by a child frame's
  // onUserMoveOrSize during the move does not last.
  m_nLastArrangement = command;
}

void CZarvMainFrame::ReapplyArrangement() {
  // Zero means that no arrangement is in force. After Cascade a resize of the main frame cascades
  // again; once the user drags a child window the value is 0 and a resize leaves the windows
  // alone.
  if (m_nLastArrangement) Arrange(m_nLastArrangement);
}

void CZarvMainFrame::AutoArrange() {
  // Nothing is placed without a document, yet Arrange still records the command, so the layout is
  // applied at the next reapply after a document exists.
  if (!m_document) return;
  std::vector<plat::gui::ChildFrame*> frames;
  std::vector<ZarvViewGroup> groups;
  for (plat::gui::View* view : m_document->views()) {
    plat::gui::ChildFrame* frame = view->frame();
    // A view without a frame is left out of both lists. They must stay the same length, because
    // the rectangles come back by index.
    if (!frame) continue;
    frames.push_back(frame);
    groups.push_back(dynamic_cast<CZarvWorkspaceView*>(view) ? ZarvViewGroup::Workspace
                     : dynamic_cast<CZarvOutputView*>(view)  ? ZarvViewGroup::Output
                     : dynamic_cast<CZarvGalleryView*>(view) ? ZarvViewGroup::Gallery
                                                             : ZarvViewGroup::Other);
  }
  // The viewport is the part of the MDI area without its scroll bars, and the child windows are
  // placed in its coordinates.
  const QRect area = mdiArea()->viewport()->rect();
  const std::vector<plat::gui::Rect> placed = ZarvAutoArrange(groups, area.width(), area.height());
  // ZarvAutoArrange returns edges, while QRect takes a corner with width and height, hence the
  // conversion.
  for (std::size_t i = 0; i < frames.size(); ++i)
    placeChild(frames[i], QRect(placed[i].left, placed[i].top, placed[i].width(), placed[i].height()));
  m_nLastArrangement = ID_ZARV_AUTO_ARRANGE;
}

void CZarvMainFrame::PlaceProgressControl() {
  const QRect pane = statusPanes().paneRect(1);
  // Both tests leave the control alone until the pane has been laid out; a later resizeEvent or
  // showEvent tries again.
  if (pane.top() == 0 && pane.bottom() == 0) return;
  if (pane.isEmpty()) return;
  QWidget* paneWidget = statusPanes().paneWidget(1);
  if (!paneWidget) return;
  // Made once and then reused; later calls only fit it to the pane.
  if (!m_pProgressCtrl) {
    // A child of its pane, it goes where the pane goes, and away with it when the bar is too
    // narrow for the pane.
    m_pProgressCtrl = new QProgressBar(paneWidget);
    m_pProgressCtrl->setObjectName("id150");
    m_pProgressCtrl->setRange(0, 100);
    m_pProgressCtrl->setValue(0);
    m_pProgressCtrl->setTextVisible(false);
  }
  // The control is a child of the pane, so the pane's own rect is the right coordinate system. The
  // inset is 1 pixel at the sides and 2 above and below: a pane of 100 by 20 gives a control of 98
  // by 16.
  m_pProgressCtrl->setGeometry(paneWidget->rect().adjusted(1, 2, -1, -2));
  // Qt does not show a child that is added to an already visible parent until it is asked to.
  m_pProgressCtrl->show();
}

void CZarvMainFrame::resizeEvent(QResizeEvent* event) {
  MainFrame::resizeEvent(event);
  // After the layout has followed the new size.
  Later([](CZarvMainFrame& frame) {
    // Both steps read sizes that the layout has to settle first: the arrangement fits the child
    // windows to the MDI area, and the progress control follows its pane.
    frame.ReapplyArrangement();
    frame.PlaceProgressControl();
  });
}

void CZarvMainFrame::showEvent(QShowEvent* event) {
  MainFrame::showEvent(event);
  // At the first showing the panes may only now get their size, which makes this the first real
  // chance to create the control.
  Later([](CZarvMainFrame& frame) { frame.PlaceProgressControl(); });
}

// ---- the tools

std::unique_ptr<CQuvTool> CZarvToolFactory::CreateMinimumEtkLoad() {
  // The caller owns the tool that each of these factory methods returns; nothing is started here.
  return std::make_unique<CZarvCesysgenMakefileImport>();
}

std::unique_ptr<CQuvTool> CZarvToolFactory::CreateFullEtkLoad() {
  // Its default construction includes the makefile import, so the full load begins with it.
  return std::make_unique<CZarvEtkImport>();
}

std::unique_ptr<CQuvTool> CZarvToolFactory::CreateLoadWorkspace(const CString& path) {
  auto tool = std::make_unique<CZarvLoadWorkspace>();
  // The path is set while the concrete type is still known, because the caller receives the tool
  // as a CQuvTool.
  tool->m_workspacePath = path;
  return tool;
}
