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
// it, and tests drive a grid without a window the same way. Everything runs on one thread. Each
// request gets the next transaction ID (01 to 99, from 01 on every connection) and takes only the
// reply that carries it; while it waits, a waiter given with SetWaiter may serve the window's
// event loop and end the wait at the user's Escape. A request that got no reply (time-out,
// Escape, the server or the agent gone) closes the connection: the session is disconnected and
// the next Connect connects afresh, so a late reply can never answer a later request.
//
// Painting never waits for the network: a cell of a row not fetched yet paints empty, and the
// rows painted so are fetched after the paint, one request each, top to bottom, each repainted
// as it comes. Message boxes go through plat::gui::prompts(); a problem found while the grid
// paints or fetches is told later (QuerySurface::Later), once.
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
  // The field delimiter the session asks the agent for; a value cannot hold it.
  static constexpr char kDelimiter = '|';

  explicit CQuerySession(QuerySurface& surface);
  ~CQuerySession() override;
  CQuerySession(const CQuerySession&) = delete;
  CQuerySession& operator=(const CQuerySession&) = delete;

  void Attach(grid::Control& grid) { m_grid = &grid; }
  // How long the connect, the greeting and each reply are waited for.
  void SetTimeouts(const CTcpLineClient::Timeouts& timeouts) { m_client.SetTimeouts(timeouts); }
  // How the waits are made (null: the thread blocks); the waiter stays the caller's.
  void SetWaiter(CTcpLineClient::Waiter* waiter) { m_client.SetWaiter(waiter); }

  // ---- The view's commands (each does nothing while a request is waiting for its reply)
  void Connect();
  // Forgets the connection and closes the socket; nothing is sent.
  void Disconnect();
  // 1 when the query is open and its columns are shown, else 0.
  int ExecuteQuery();
  void DeleteRow();
  // Before the rows shown go (another statement, the end of the program): changes to a row not
  // yet sent are offered for saving, with Yes, No and Cancel. False when nothing more should
  // happen: the user cancelled, the save failed, or a request is waiting.
  bool OfferUnsavedRow();
  // In row editing mode: on the open in-place edit, or on one begun for the current cell when none
  // is open. 0 when not editing.
  int EditCut() { return EditCommand(QuerySurface::kCut); }
  int EditCopy() { return EditCommand(QuerySurface::kCopy); }
  int EditPaste() { return EditCommand(QuerySurface::kPaste); }
  int EditUndo() { return EditCommand(QuerySurface::kUndo); }

  // ---- State, for the view's enabling rules and for tests
  bool IsConnected() const { return m_connected; }
  bool IsEditing() const { return m_editing; }
  bool IsRowHighlighted() const { return m_rowHighlighted; }
  bool IsDatabaseOpen() const { return m_databaseOpen; }
  // A request is waiting for its reply.
  bool IsWaiting() const { return m_waiting; }
  const std::string& OpenDatabaseName() const { return m_openDatabase; }
  int RowLimit() const { return m_rowLimit; }
  // The empty row after the last one, where a new row is typed; -1 until the rows have ended.
  int InsertRow() const { return m_insertRow; }
  // The cached text of a cell (row -1: the column names), if fetched.
  std::optional<std::string> CachedCell(int column, int row) const;
  // A fetched row whose values could not be told apart (one held the delimiter): shown whole in
  // its first cell, and not editable.
  bool IsRowUnreadable(int row) const { return m_unreadableRows.count(row) != 0; }
  // Requests sent since the session was made.
  int RequestsSent() const { return m_requestsSent; }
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
  bool OnCanMoveCell(int oldColumn, int oldRow, int newColumn, int newRow) override;
  void OnNeedMoreRows(int rowCount, int rowsMissing, int storeAnswer) override;
  bool OnCanResizeRow(int row) override { return false; }
  void OnRowChanged(int oldRow, int newRow) override;
  void OnCellClicked(int column, int row, int buttonDown, const grid::Rect& cell, const grid::Point& point,
                     int typeResult) override;
  void OnCellDoubleClicked(int column, int row, const grid::Rect& cell, const grid::Point& point,
                           int typeResult) override;
  void OnRowHeadingClicked(int row, int buttonDown) override;
  void OnFetchCell(int column, int row, CCellGridCell* cell) override;
  bool OnCanBeginEdit(int column, int row, CCellGridMaskEdit* edit) override;
  bool OnEditEnd(int column, int row, CCellGridMaskEdit* edit) override;
  bool OnEditMoveCell(int column, int row, int* newColumn, int* newRow) override;
  int OnGetEditStyle(int column, int row, grid::Rect* editRect, CCellGridCell* cell, std::uint32_t* style,
                     int reserved) override;

 private:
  // Transact's results, and one of the session's own: a request asked for while another waits.
  static constexpr int kBusy = -1;
  struct Reply {
    int result = 0;  // the line client's Transact result, or kBusy
    int code = 0;
    std::string text;
    // What the wait was for, as a cancelled wait names it.
    std::string awaited;
  };
  // The edit whose end was refused (its notice given), so that it is told once.
  struct Refusal {
    int column = -1;
    int row = -1;
    std::string text;
  };
  class Waiting;
  class WaitScope;

  void LoadSettings();
  std::string WhyNotConnected() const;
  // Shows the failure text when sending failed or no reply came, else the reply's text when its
  // code is not 0; returns what it was given (0: go on).
  int ReportError(const Reply& reply, const std::string& failure);
  // What the reply says went wrong, as a notice: the failure text with the reason, or the
  // reply's text; with the way back when the connection was closed.
  std::string FailureText(const Reply& reply, const std::string& failure) const;
  // Sends the command (without transaction ID and CR) and reads its reply. A request that got
  // no reply, or a reply that says the agent is gone, closes the connection.
  Reply Submit(const std::string& command);
  std::string NextTag();
  // Sends and judges one step; false when it failed (and was reported).
  bool Step(const std::string& command, const std::string& failure, Reply* reply = nullptr);
  bool CheckLength(const std::string& command);
  void Message(const std::string& text);
  // Runs fn from the event loop, once no request is waiting.
  void Soon(std::function<void()> fn);
  void TellLater(const std::string& text);
  void ResetGrid(bool clearHighlight);
  void FreeCache();
  void FreeRow(int row);
  std::optional<std::string>& Slot(int column, int row);
  bool IsFetched(int row);
  bool RowVisible(int row) const;
  void ScheduleFetch();
  void FetchWanted();
  // Fetches the row and caches its cells; false when the connection went with it.
  bool FetchRow(int row);
  void CacheRow(int row, const std::string& text);
  bool CheckRowCap();
  // The row can be edited: fetched (now, when it was not), readable. Says why not otherwise.
  bool RowEditable(int row);
  void BeginEditHere();
  bool RefusedEditOpen();
  std::string RefusalOf(int column, int row, const std::string& text);
  std::vector<std::pair<int, std::string>> DirtyValues(int row) const;
  std::string SaveCommand(bool isNew, const std::vector<std::pair<int, std::string>>& values) const;
  // What became of the changes to a row offered for saving.
  enum class RowSave { kNothing, kSaved, kDropped, kCancelled, kFailed, kInsertKept };
  // Asks with the buttons (Yes and No when the row was left, Yes, No and Cancel before the rows go)
  // and saves on Yes.
  RowSave SaveRow(int row, unsigned buttons);
  // After the row was left, its refused insert is gone back to once the current event is over.
  void ReturnToKeptInsert(int row);
  int EditCommand(QuerySurface::EditCommand command);
  std::string Prefix() const { return "Odbc." + m_openDatabase + "."; }

  QuerySurface& m_surface;
  grid::Control* m_grid = nullptr;
  CTcpLineClient m_client;
  int m_port = 0;
  std::string m_portText;
  std::string m_host;
  int m_nextTag = 1;
  int m_requestsSent = 0;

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
  // Counts the queries run, so that work put off for one is not done for the next.
  int m_queryNumber = 0;
  // The sizes the headings had when the grid was made, which every new query shows again.
  int m_headingHeight = 0;
  int m_rowNumbersWidth = 0;
  // Row -1 holds the column names, rows 0 .. 499 the data rows.
  std::vector<std::optional<std::string>> m_cache;
  // The values in a row of the result, as the column names counted them.
  int m_fieldCount = 0;
  std::set<int> m_unreadableRows;
  bool m_unreadableTold = false;
  bool m_capChecked = false;
  // Rows whose fetch the agent refused with a message: told once, not asked again until the
  // query runs again.
  std::set<int> m_failedRows;
  // Rows painted before they were fetched, fetched after the paint.
  std::set<int> m_wanted;
  bool m_fetchScheduled = false;
  Refusal m_refusal;
  bool m_noticePending = false;

  bool m_waiting = false;
  // Work from the event loop that came while a request waited: it runs after the wait.
  std::vector<std::function<void()>> m_heldBack;
};

}  // namespace pw
