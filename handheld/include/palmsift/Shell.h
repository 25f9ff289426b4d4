// The handheld query client's windows: the main frame with its command bar (menu, buttons and the
// alias list), the single document (the SQL statement), the view with its two pages ("SQL", the
// statement's editor, and "View", the query grid), and the two dialogs.
//
// How to use
// ----------
//   plat::gui::Application app(argc, argv, "Palmsift");
//   pw::palmsift::CPalmsiftApp palmsift;
//   if (!palmsift.InitInstance(arguments)) return 1;       // a new document or the file named
//   return app.exec();
//
// The three program-wide values the session and the windows share are g_strSqlText (the
// document's statement), g_hAliasCombo (the command bar's alias list) and g_hMainWnd (the main
// frame). Every control keeps its number as its object name ("id10001" the tab control, "id10002"
// the editor, "id10003" the grid, "id10005" the alias list).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPlainTextEdit>
#include <QTabWidget>

#include "cellgrid/CellGrid.h"
#include "palmsift/QuerySession.h"
#include "plat/gui/app.h"
#include "plat/gui/dialog.h"
#include "plat/gui/draw.h"
#include "plat/gui/docview.h"
#include "plat/gui/frame.h"
#include "plat/gui/prompts.h"

class QComboBox;
class QDialog;
class QLabel;
class QTimer;

namespace pw::palmsift {

// Command ids of the program's own commands.
inline constexpr unsigned ID_PROPERTIES = 32771;
inline constexpr unsigned ID_QUERY_CONNECT = 32772;
inline constexpr unsigned ID_QUERY_DISCONNECT = 32773;
inline constexpr unsigned ID_QUERY_EXECUTE = 32774;
inline constexpr unsigned ID_QUERY_DELETEROW = 32777;
// The framework's help and pane commands.
inline constexpr unsigned ID_HELP = 57670;
inline constexpr unsigned ID_NEXT_PANE = 57680;
inline constexpr unsigned ID_PREV_PANE = 57681;
// Window ids.
inline constexpr int kTabControlId = 10001;
inline constexpr int kSqlEditId = 10002;
inline constexpr int kQueryGridId = 10003;
inline constexpr int kAliasComboId = 10005;
inline constexpr int kAddressEditId = 1003;
inline constexpr int kPortEditId = 1004;

extern std::string g_strSqlText;
extern QComboBox* g_hAliasCombo;
extern QWidget* g_hMainWnd;

// The grid on the "View" page: the grid widget whose events the query session handles.
class CQueryGrid : public CCellGrid, public QuerySurface {
 public:
  explicit CQueryGrid(QWidget* parent = nullptr);
  ~CQueryGrid() override;
  CQuerySession& Session() { return m_session; }
  // The least the heading row may be high and the row numbers wide: a line of the grid's font,
  // the widest row number, and never less than a stylus can hit.
  QSize SmallestHeadings() const;

  // The window's bottom line while a wait for the server goes on ("waitLine"); null before the
  // first long wait.
  QLabel* WaitLine() const { return m_waitLine; }

  // QuerySurface
  std::string SqlText() const override { return g_strSqlText; }
  std::string AliasText() const override;
  void SetAliases(const std::vector<std::string>& aliases) override;
  void SetWaitCursor(bool on) override;
  QWidget* GridWindow() override { return this; }
  QWidget* MainWindow() override { return g_hMainWnd; }
  int EditWindowCommand(EditCommand command) override;
  void Later(std::function<void()> fn) override;

  // The grid's events, handed to the session.
  void OnGridCreated() override;
  bool OnCanMoveCell(int oldColumn, int oldRow, int newColumn, int newRow) override;
  bool OnCanBeginEdit(int column, int row, CCellGridMaskEdit* edit) override;
  void OnNeedMoreRows(int rowCount, int rowsMissing, int storeAnswer) override;
  bool OnCanResizeRow(int row) override;
  void OnRowChanged(int oldRow, int newRow) override;
  void OnCellClicked(int column, int row, int buttonDown, const grid::Rect& cell, const grid::Point& point,
                     int typeResult) override;
  void OnCellDoubleClicked(int column, int row, const grid::Rect& cell, const grid::Point& point,
                           int typeResult) override;
  void OnRowHeadingClicked(int row, int buttonDown) override;
  void OnFetchCell(int column, int row, CCellGridCell* cell) override;
  bool OnEditEnd(int column, int row, CCellGridMaskEdit* edit) override;
  bool OnEditMoveCell(int column, int row, int* newColumn, int* newRow) override;
  int OnCompareCells(const CCellGridCell* a, const CCellGridCell* b) override;
  // A drag of the corner keeps both headings at least as large as SmallestHeadings.
  bool OnColumnHeadingResized(int* height) override;
  bool OnRowHeadingResized(int* width) override;
  int OnGetEditStyle(int column, int row, grid::Rect* editRect, CCellGridCell* cell, std::uint32_t* style,
                     int reserved) override;

 private:
  class ReplyWait;
  void ShowWaitLine(bool on);
  std::unique_ptr<ReplyWait> m_replyWait;
  CQuerySession m_session;
  // Work put off while a box or dialog is open, and the timer that looks for it to close.
  std::vector<std::function<void()>> m_afterModal;
  QTimer* m_modalWatch = nullptr;
  std::optional<plat::gui::WaitCursor> m_wait;
  QLabel* m_waitLine = nullptr;
};

// The statement's editor on the "SQL" page.
class CSqlEdit : public QPlainTextEdit {
 public:
  explicit CSqlEdit(QWidget* parent = nullptr);
  // Sets the text as the program does: the document stays unmodified.
  void SetProgramText(const std::string& text);

 private:
  void OnChange();
  bool m_setting = false;
};

// The two pages.
class CQueryTabCtrl : public QTabWidget {
 public:
  explicit CQueryTabCtrl(QWidget* parent = nullptr);
  CSqlEdit& Editor() { return *m_edit; }
  CQueryGrid& Grid() { return *m_grid; }
  // Selects the page (0 "SQL", 1 "View") as the program does; the page's editor or grid gets the
  // keys.
  void ShowPage(int page);
  // The keys go to the page shown: the statement's editor, or the grid.
  void FocusPage();

 private:
  CSqlEdit* m_edit;
  CQueryGrid* m_grid;
};

class CPalmsiftView : public plat::gui::View {
 public:
  CPalmsiftView();
  CQueryTabCtrl& Tabs() { return *m_tabs; }
  void onInitialUpdate() override;

 private:
  void OnQueryExecute();
  void EditCommand(QuerySurface::EditCommand command);
  // The in-place edit of the grid when a row is being edited on the "View" page.
  QLineEdit* GridEdit() const;
  bool OnSqlPage() const { return m_tabs->currentIndex() == 0; }
  CQueryTabCtrl* m_tabs;
};

class CPalmsiftDoc : public plat::gui::Document {
 public:
  bool onNewDocument() override;
  bool onOpenDocument(const std::string& path) override;
  void deleteContents() override;
  // The framework's question, naming the file by the path the user chose it by.
  bool saveModified() override;
  // A ".sql" file is the statement's bytes exactly as typed, nothing added.
  void serialize(plat::gui::Archive& archive) override;

 private:
  void BackToSqlPage();
};

class CMainFrame : public plat::gui::MainFrame {
 public:
  CMainFrame();
  QComboBox* AliasCombo() const { return m_alias; }
  QToolBar* CommandBar() const { return m_bar; }

 private:
  QComboBox* m_alias = nullptr;
  QToolBar* m_bar = nullptr;
};

// The settings dialog: the server's address and port.
class CPropertiesDlg : public plat::gui::Dialog {
 public:
  CPropertiesDlg();
  ~CPropertiesDlg() override;
  std::string m_address, m_port;

 protected:
  void doDataExchange(plat::gui::DataExchange& dx) override;
};

class CAboutDlg : public plat::gui::Dialog {
 public:
  CAboutDlg();
};

// ---- Boxes and dialogs on a handheld's screen

inline constexpr int kHandheldWidth = 240;
inline constexpr int kHandheldHeight = 320;

// The most a box or dialog may take: the window's size, never more than the handheld's screen.
QSize BoxLimit(const QSize& window);
// Where a box or dialog of the size opens: centred over the window, inside it where it fits,
// and inside the screen (when one is given).
QRect PlaceOverWindow(const QRect& window, const QSize& size, const QRect& screen);

// The program's message boxes: owned by the main window when the caller names no owner, their
// text wrapped to the window's width (and scrolled when it is taller), the buttons, answers and
// Escape of the GUI layer's boxes. The common dialogs are the GUI layer's, owned by the main
// window.
class HandheldPrompts : public plat::gui::Prompts {
 public:
  int messageBox(const plat::gui::MessageBoxRequest& request) override;
  std::optional<std::vector<std::string>> fileDialog(const plat::gui::FileDialogRequest& request) override;
  std::optional<std::string> folderDialog(QWidget* owner, const std::string& title) override;
  bool fontDialog(QWidget* owner, plat::gui::LogFont& font, unsigned flags) override;
};

// While it lives, every dialog the program shows opens over the main window and no larger than
// it (a file dialog shows only what fits a handheld).
class DialogPlacer : public QObject {
 public:
  DialogPlacer();
  ~DialogPlacer() override;
  static void Fit(QDialog& dialog);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// The application: its frame and its document commands, which also serve About, Help and
// Properties.
class CPalmsiftApp {
 public:
  CPalmsiftApp();
  ~CPalmsiftApp();
  CPalmsiftApp(const CPalmsiftApp&) = delete;
  CPalmsiftApp& operator=(const CPalmsiftApp&) = delete;
  // Makes the frame, the document and the view: a new document, or the file named by the first
  // argument that is not a switch. "/connect" connects to the server once the window is up.
  // Unless another message-box seam is in force (a test's), the program's own boxes are.
  bool InitInstance(const std::vector<std::string>& arguments);

  CMainFrame& Frame() { return *m_frame; }
  CPalmsiftView* View() const;
  CPalmsiftDoc* Doc() const;

 private:
  std::unique_ptr<DialogPlacer> m_placer;
  // The program's boxes, in force unless another seam was installed before it started.
  std::unique_ptr<HandheldPrompts> m_prompts;
  plat::gui::Prompts* m_previousPrompts = nullptr;
  std::unique_ptr<CMainFrame> m_frame;
  std::unique_ptr<plat::gui::DocumentApp> m_documents;
};

// The pictures of the command bar's buttons, 16 by 16: new, open, save, cut, copy, paste, (unused),
// execute, (unused).
plat::gui::ImageList CommandBarImages();

}  // namespace pw::palmsift
