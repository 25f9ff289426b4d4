// The handheld client's query logic: the connection to the communications server, the ODBC agent
// opened through it, the user's statement, the result rows shown in a grid as it paints them, and
// edited, new and deleted rows written back with the agent's positioned operations.
//
// How to use
// ----------
//   class Surface : public pw::QuerySurface { ... };        // the alias list, the SQL text, ...
//   pw::CQuerySession session(surface);
//   pw::grid::Control grid(session, view);                  // the session owns the grid's events
//   session.Attach(grid);                                   // before the grid's created event
//   session.Connect();                                      // the alias list fills
//   if (session.ExecuteQuery() == 1) ...                    // the rows come as cells are painted
//
// The session is the grid's Notifications: the query grid widget forwards every event it gets to
// it, and tests drive a grid without a window the same way. Everything runs on one thread and
// blocks it while a request is under way. Message boxes go through plat::gui::prompts(); a
// problem found while the grid paints is told later, through QuerySurface::Later.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cellgrid/Control.h"
#include "cellgrid/Notifications.h"
#include "palmsift/TcpLineClient.h"

class QWidget;

namespace pw {

// What the session needs of the program around it.
class QuerySurface {
 public:
  enum EditCommand { kCut, kCopy, kPaste, kUndo };

  virtual ~QuerySurface() = default;
  // The document's statement as typed.
  virtual std::string SqlText() const = 0;
  // The alias list on the command bar: its text now, and a new content (the first entry chosen).
  virtual std::string AliasText() const = 0;
  virtual void SetAliases(const std::vector<std::string>& aliases) = 0;
  virtual void SetWaitCursor(bool on) = 0;
  // Owners of the message boxes: the grid for reports, the main window for questions.
  virtual QWidget* GridWindow() { return nullptr; }
  virtual QWidget* MainWindow() { return nullptr; }
  // Runs the command on the grid's open in-place edit: 0 when none is open, else 1.
  virtual int EditWindowCommand(EditCommand command) = 0;
  // Runs fn once the current event (a paint, a focus change) is over.
  virtual void Later(std::function<void()> fn) = 0;
};

class CQuerySession : public grid::Notifications {
 public:
  static constexpr int kMaxColumns = 30;
  static constexpr int kMaxRows = 500;
  static constexpr int kInitialRows = 20;
  static constexpr int kRowStep = 10;
  // A request line, its CR included; an edited value; the alias; the server address.
  static constexpr std::size_t kRequestLimit = 1023;
  static constexpr std::size_t kValueLimit = 1023;
  static constexpr std::size_t kAliasLimit = 127;
  static constexpr std::size_t kHostLimit = 31;

  explicit CQuerySession(QuerySurface& surface);
  ~CQuerySession() override;
  CQuerySession(const CQuerySession&) = delete;
  CQuerySession& operator=(const CQuerySession&) = delete;

  void Attach(grid::Control& grid) { m_grid = &grid; }

  // ---- The view's commands
  void Connect();
  // Forgets the connection and closes the socket; nothing is sent.
  void Disconnect();
  // 1 when the query is open and its columns are shown, else 0.
  int ExecuteQuery();
  void DeleteRow();
  // In row editing mode: on the open in-place edit, or on one begun for the current cell when none
  // is open. 0 when not editing.
  int EditCut() { return EditCommand(QuerySurface::kCut); }
  int EditCopy() { return EditCommand(QuerySurface::kCopy); }
  int EditPaste() { return EditCommand(QuerySurface::kPaste); }
  int EditUndo() { return EditCommand(QuerySurface::kUndo); }

  // ---- State, for the view's enabling rules and for tests
  bool IsConnected() const { return m_connected; }
  bool IsQueryValid() const { return m_queryValid; }
  bool IsEditing() const { return m_editing; }
  bool IsRowHighlighted() const { return m_rowHighlighted; }
  bool IsDatabaseOpen() const { return m_databaseOpen; }
  const std::string& OpenDatabaseName() const { return m_openDatabase; }
  int RowLimit() const { return m_rowLimit; }
  // The empty row after the last one, where a new row is typed; -1 until the rows have ended.
  int InsertRow() const { return m_insertRow; }
  // The cached text of a cell (row -1: the column names), if fetched.
  std::optional<std::string> CachedCell(int column, int row) const;
  CTcpLineClient& LineClient() { return m_client; }

  // The statement as it travels: line breaks, tabs and other control characters, and characters
  // outside ASCII, become blanks, except inside a quoted text, where they would change what the
  // statement says: there they make it refused (nothing returned, the reason in why). Quotes
  // inside a /* comment */ quote nothing.
  static std::optional<std::string> OneLineSql(const std::string& sql, std::string* why);
  // The value list of a positioned edit: "<column>='<value>'" joined by ",", commas escaped.
  static std::string ValueList(const std::vector<std::pair<int, std::string>>& values);
  static int CountFields(const std::string& text);
  static std::string GetField(const std::string& text, int n);

  // ---- Grid notifications
  void OnGridCreated() override;
  void OnNeedMoreRows(int rowCount, int rowsMissing, int storeAnswer) override;
  bool OnCanResizeRow(int row) override { return false; }
  void OnRowChanged(int oldRow, int newRow) override;
  void OnCellClicked(int column, int row, int buttonDown, const grid::Rect& cell, const grid::Point& point,
                     int typeResult) override;
  void OnCellDoubleClicked(int column, int row, const grid::Rect& cell, const grid::Point& point,
                           int typeResult) override;
  void OnRowHeadingClicked(int row, int buttonDown) override;
  void OnFetchCell(int column, int row, CCellGridCell* cell) override;
  bool OnEditEnd(int column, int row, CCellGridMaskEdit* edit) override;
  bool OnEditMoveCell(int column, int row, int* newColumn, int* newRow) override;
  int OnGetEditStyle(int column, int row, grid::Rect* editRect, CCellGridCell* cell, std::uint32_t* style,
                     int reserved) override;

 private:
  struct Reply {
    int result = 0;  // the line client's Transact result
    int code = 0;
    std::string text;
  };
  class Waiting;

  void LoadSettings();
  // Shows the failure text when sending failed or no reply came, else the reply's text when its
  // code is not 0; returns what it was given (0: go on).
  int ReportError(const Reply& reply, const std::string& failure);
  Reply Submit(const std::string& request);
  // Sends and judges one step; false when it failed (and was reported).
  bool Step(const std::string& request, const std::string& failure, Reply* reply = nullptr);
  bool CheckLength(const std::string& request);
  void Message(const std::string& text);
  void TellLater(const std::string& text);
  void ResetGrid(bool clearHighlight);
  void FreeCache();
  void FreeRow(int row);
  std::optional<std::string>& Slot(int column, int row);
  void FetchRow(int row);
  void SaveRow(int row, bool ask);
  int EditCommand(QuerySurface::EditCommand command);
  std::string Prefix() const { return "01.Odbc." + m_openDatabase + "."; }

  QuerySurface& m_surface;
  grid::Control* m_grid = nullptr;
  CTcpLineClient m_client;
  int m_port = 0;
  std::string m_host;

  bool m_connected = false;
  bool m_databaseOpen = false;
  bool m_serverQueryOpen = false;
  std::string m_openDatabase;
  bool m_queryValid = false;
  int m_rowLimit = kMaxRows;
  int m_insertRow = -1;
  bool m_rowHighlighted = false;
  bool m_editing = false;
  bool m_rowDirty = false;
  bool m_columnDirty[kMaxColumns] = {};
  // Row -1 holds the column names, rows 0 .. 499 the data rows.
  std::vector<std::optional<std::string>> m_cache;
  // Rows whose fetch the agent refused with a message: told once, not asked again until the
  // query runs again.
  std::set<int> m_failedRows;
  bool m_noticePending = false;
};

}  // namespace pw
