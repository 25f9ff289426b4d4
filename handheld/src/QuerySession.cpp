#include "palmsift/QuerySession.h"

#include <algorithm>

#include "palmsift/Settings.h"
#include "plat/gui/prompts.h"
#include "plat/gui/win.h"

namespace pw {

namespace win = plat::gui::win;

namespace {

const char* const kTooLongReply = "The reply was too long to be read; it was dropped.";
const char* const kFetchError = "Fetch error";

}  // namespace

// The wait cursor while a command runs; a report takes it away before its box shows.
class CQuerySession::Waiting {
 public:
  explicit Waiting(QuerySurface& surface) : m_surface(surface) { m_surface.SetWaitCursor(true); }
  ~Waiting() { m_surface.SetWaitCursor(false); }
  Waiting(const Waiting&) = delete;
  Waiting& operator=(const Waiting&) = delete;

 private:
  QuerySurface& m_surface;
};

CQuerySession::CQuerySession(QuerySurface& surface)
    : m_surface(surface), m_cache(static_cast<std::size_t>(kMaxRows + 1) * kMaxColumns) {}

CQuerySession::~CQuerySession() = default;

// ---- Helpers

std::optional<std::string>& CQuerySession::Slot(int column, int row) {
  return m_cache[static_cast<std::size_t>(row + 1) * kMaxColumns + static_cast<std::size_t>(column)];
}

std::optional<std::string> CQuerySession::CachedCell(int column, int row) const {
  if (column < 0 || column >= kMaxColumns || row < -1 || row >= kMaxRows) return std::nullopt;
  return m_cache[static_cast<std::size_t>(row + 1) * kMaxColumns + static_cast<std::size_t>(column)];
}

void CQuerySession::FreeCache() {
  for (auto& slot : m_cache) slot.reset();
}

void CQuerySession::FreeRow(int row) {
  if (row < -1 || row >= kMaxRows) return;
  for (int c = 0; c < kMaxColumns; ++c) Slot(c, row).reset();
}

void CQuerySession::Message(const std::string& text) {
  m_surface.SetWaitCursor(false);
  plat::gui::prompts().messageBox({m_surface.GridWindow(), text, "", win::MB_OK});
}

void CQuerySession::TellLater(const std::string& text) {
  // One notice at a time: the grid may ask again while the first is still waiting to be shown.
  if (m_noticePending) return;
  m_noticePending = true;
  m_surface.Later([this, text] {
    m_noticePending = false;
    Message(text);
  });
}

int CQuerySession::CountFields(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '|')) + 1;
}

std::string CQuerySession::GetField(const std::string& text, int n) {
  std::size_t start = 0;
  for (int i = 0; i < n; ++i) {
    const std::size_t bar = text.find('|', start);
    if (bar == std::string::npos) return {};
    start = bar + 1;
  }
  const std::size_t end = text.find('|', start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::optional<std::string> CQuerySession::OneLineSql(const std::string& sql, std::string* why) {
  std::string out = sql;
  char quote = 0;        // the quote of the quoted text we are in
  bool comment = false;  // inside /* ... */, where nothing is quoted
  for (std::size_t i = 0; i < out.size(); ++i) {
    char& ch = out[i];
    const auto b = static_cast<unsigned char>(ch);
    const bool plain = b >= 32 && b < 127;
    const char next = i + 1 < out.size() ? out[i + 1] : '\0';
    if (quote) {
      if (ch == quote) {
        quote = 0;  // a doubled quote closes and opens again: still the same text
      } else if (!plain) {
        if (why) {
          *why = b >= 128 ? "The statement holds a character outside ASCII inside quotes; it cannot be sent."
                          : "The statement holds a line break or another control character inside quotes; it "
                            "cannot be sent.";
        }
        return std::nullopt;
      }
    } else if (comment) {
      if (ch == '*' && next == '/') comment = false;
      if (!plain) ch = ' ';
    } else if (ch == '\'' || ch == '"') {
      quote = ch;
    } else if (ch == '/' && next == '*') {
      comment = true;
      ++i;
    } else if (!plain) {
      ch = ' ';
    }
  }
  return out;
}

std::string CQuerySession::ValueList(const std::vector<std::pair<int, std::string>>& values) {
  std::string list;
  for (const auto& [column, value] : values) {
    if (!list.empty()) list += ",";
    list += std::to_string(column) + "='";
    for (char ch : value) {
      if (ch == ',') list += '\\';
      list += ch;
    }
    list += "'";
  }
  return list;
}

void CQuerySession::LoadSettings() {
  const palmsift::ServerSettings settings = palmsift::LoadServerSettings();
  m_host = settings.address;
  m_port = 0;
  for (char ch : settings.port) {
    if (ch < '0' || ch > '9' || m_port > 6553) {
      m_port = -1;
      break;
    }
    m_port = m_port * 10 + (ch - '0');
  }
  if (settings.port.empty() || m_port > 65535) m_port = -1;
}

CQuerySession::Reply CQuerySession::Submit(const std::string& request) {
  Reply reply;
  reply.result = m_client.Transact(request, nullptr, &reply.code, &reply.text);
  return reply;
}

int CQuerySession::ReportError(const Reply& reply, const std::string& failure) {
  if (reply.result == CTcpLineClient::kReplyTooLong) {
    Message(kTooLongReply);
    return reply.result;
  }
  if (reply.result != 0) {
    Message(failure);
    return reply.result;
  }
  if (reply.code != 0) Message(reply.text);
  return reply.code;
}

bool CQuerySession::Step(const std::string& request, const std::string& failure, Reply* out) {
  Reply reply = Submit(request);
  const bool ok = ReportError(reply, failure) == 0;
  if (out) *out = std::move(reply);
  return ok;
}

bool CQuerySession::CheckLength(const std::string& request) {
  if (request.size() <= kRequestLimit) return true;
  Message("The request would be longer than " + std::to_string(kRequestLimit) +
          " characters; it was not sent. Make the statement or the values shorter.");
  return false;
}

void CQuerySession::ResetGrid(bool clearHighlight) {
  // An edit still open belongs to a cell of what is being thrown away.
  if (m_grid->GetEdit().IsOpen()) m_grid->CancelEdit();
  m_grid->EnableRedraw(0);
  if (clearHighlight) m_grid->SetRowHighlight(0);
  m_grid->SetRowCount(kInitialRows, false);
  m_grid->SetColumnCount(kMaxColumns, false);
  m_grid->SetTopRow(0);
  m_grid->SetLeftColumn(0);
  m_grid->EnableRedraw(1);
}

// ---- Commands

void CQuerySession::Connect() {
  if (m_connected) {
    Message("Already connected to server.");
    return;
  }
  Waiting wait(m_surface);
  Disconnect();
  LoadSettings();
  m_queryValid = false;
  ResetGrid(false);
  if (m_host.size() > kHostLimit) {
    Message("The server address is longer than " + std::to_string(kHostLimit) + " characters.");
    return;
  }
  if (m_port < 0 || m_client.Connect(m_host, m_port) != 0) {
    Message("Connection attempt failed");
    Disconnect();
    return;
  }
  Reply aliases;
  if (!Step("01.OpenAgent ODBC\r", "Submit failed: OpenAgent") ||
      !Step("01.Odbc.SetDelimiter |\r", "Submit failed: SetDelimiter") ||
      !Step("01.Odbc.FetchAliases |\r", "Submit failed: FetchAliases", &aliases)) {
    Disconnect();
    return;
  }
  m_connected = true;
  std::vector<std::string> names;
  const int n = CountFields(aliases.text);
  for (int i = 0; i < n; ++i) {
    std::string name = GetField(aliases.text, i);
    if (!name.empty()) names.push_back(std::move(name));
  }
  m_surface.SetAliases(names);
}

void CQuerySession::Disconnect() {
  m_queryValid = m_editing = m_rowHighlighted = m_rowDirty = false;
  m_connected = m_databaseOpen = m_serverQueryOpen = false;
  m_openDatabase.clear();
  m_client.Close();
}

int CQuerySession::ExecuteQuery() {
  if (!m_connected) {
    Message("Not connected to server.");
    return 0;
  }
  const std::string typed = m_surface.SqlText();
  if (typed.empty()) {
    Message("Sql statement is empty.");
    return 0;
  }
  // Everything that can refuse the statement does so before anything shown is thrown away.
  std::string why;
  const std::optional<std::string> sql = OneLineSql(typed, &why);
  if (!sql) {
    Message(why);
    return 0;
  }
  const std::string alias = m_surface.AliasText();
  if (alias.size() > kAliasLimit) {
    Message("The ODBC alias is longer than " + std::to_string(kAliasLimit) + " characters.");
    return 0;
  }
  const std::string openQuery = "01.Odbc." + alias + ".OpenQuery Query1 " + *sql + "\r";
  if (!CheckLength(openQuery)) return 0;

  Waiting wait(m_surface);
  m_queryValid = m_editing = m_rowHighlighted = m_rowDirty = false;
  m_rowLimit = kMaxRows;
  m_insertRow = -1;
  m_failedRows.clear();
  FreeCache();
  ResetGrid(true);

  if (alias != m_openDatabase) {
    if (m_databaseOpen) {
      if (!Step("01.Odbc.CloseDatabase " + m_openDatabase + "\r",
                "Submit failed on CloseDatabase.\nAre you connected?")) {
        return 0;
      }
      m_databaseOpen = m_serverQueryOpen = false;
    }
    m_openDatabase.clear();
    if (!Step("01.Odbc.OpenDatabase " + alias + "\r", "Submit failed on OpenDatabase.\nAre you connected?")) {
      return 0;
    }
    m_openDatabase = alias;
    m_databaseOpen = true;
  } else if (m_serverQueryOpen) {
    Submit(Prefix() + "CloseQuery Query1\r");
    m_serverQueryOpen = false;
  }
  if (!Step(openQuery, "Submit failed on OpenQuery.\nAre you connected?")) return 0;
  m_serverQueryOpen = true;
  Reply columns;
  if (!Step(Prefix() + "Query1.FetchColumns\r", "Submit failed on FetchColumns.\nAre you connected?", &columns)) {
    return 0;
  }
  m_queryValid = true;
  m_grid->SetColumnCount(std::min(CountFields(columns.text), kMaxColumns), true);
  return 1;
}

void CQuerySession::DeleteRow() {
  if (!m_rowHighlighted) {
    Message("Click a row number to highlight a row, and then execute the delete command again.");
    return;
  }
  const int answer = plat::gui::prompts().messageBox(
      {m_surface.MainWindow(), "Delete selected row?", "Delete", win::MB_YESNO | win::MB_ICONQUESTION});
  if (answer != win::IDYES) return;
  const int n = m_grid->GetCurrentRow() + 1;
  if (!Step(Prefix() + "Query1.FetchAbsolute " + std::to_string(n) + "\r",
            "Submit of FetchAbsolute failed.\nAre you connected?") ||
      !Step(Prefix() + "Query1.PosDelete\r", "Submit failed on PosDelete.\nAre you connected?")) {
    return;
  }
  ExecuteQuery();
}

int CQuerySession::EditCommand(QuerySurface::EditCommand command) {
  if (!m_editing) return 0;
  // An edit already open is the one the command is for: a new one would select all its text.
  if (!m_grid->GetEdit().IsOpen()) m_grid->BeginEdit();
  return m_surface.EditWindowCommand(command);
}

// ---- Rows

void CQuerySession::FetchRow(int row) {
  const int columns = std::min(m_grid->GetColumnCount(), kMaxColumns);
  const Reply reply = Submit(row < 0 ? Prefix() + "Query1.FetchColumns\r"
                                     : Prefix() + "Query1.FetchAbsolute " + std::to_string(row + 1) + "\r");
  if (reply.result == CTcpLineClient::kReplyTooLong) {
    m_failedRows.insert(row);
    TellLater(std::string(kTooLongReply) + " (row " + std::to_string(row + 1) + ")");
    return;
  }
  if (reply.result != 0) return;  // tried again at the next paint
  if (reply.code == 0) {
    for (int c = 0; c < columns; ++c) Slot(c, row) = GetField(reply.text, c);
    return;
  }
  if (reply.code == 150 && row >= 0) {
    if (reply.text == kFetchError) {
      // The agent has no such row: this one becomes the empty insert row, the last of the grid.
      for (int c = 0; c < kMaxColumns; ++c) Slot(c, row) = std::string();
      m_rowLimit = row + 1;
      m_insertRow = row;
      m_grid->SetRowCount(row + 1, true);
      return;
    }
    // A fetch that failed with a reason is no end of the rows.
    m_failedRows.insert(row);
    TellLater(reply.text);
  }
}

void CQuerySession::SaveRow(int row, bool ask) {
  if (!m_editing || !m_rowDirty) {
    m_editing = false;
    return;
  }
  // An edit refused by OnEditEnd may still be open on the row being left.
  if (m_grid->GetEdit().IsOpen()) m_grid->CancelEdit();
  const bool isNew = row == m_insertRow;
  bool yes = true;
  if (ask) {
    const int answer = plat::gui::prompts().messageBox({m_surface.MainWindow(),
                                                        isNew ? "Save new row?" : "Save changes to row?", "Save",
                                                        win::MB_YESNO | win::MB_ICONQUESTION});
    yes = answer == win::IDYES;
    m_grid->GetView().FocusToArea();
  }
  bool saved = false;
  if (yes) {
    std::vector<std::pair<int, std::string>> values;
    for (int c = 0; c < kMaxColumns; ++c) {
      if (m_columnDirty[c]) values.emplace_back(c + 1, Slot(c, row).value_or(std::string()));
    }
    const std::string request =
        Prefix() + "Query1." + (isNew ? "PosInsert " : "PosUpdate ") + ValueList(values) + "\r";
    const std::string failure = "Submit of update failed.\nAre you connected?";
    if (CheckLength(request)) {
      saved = (isNew || Step(Prefix() + "Query1.FetchAbsolute " + std::to_string(row + 1) + "\r", failure)) &&
              Step(request, failure);
    }
  }
  FreeRow(row);
  m_grid->RedrawRow(row);
  if (saved && isNew && m_rowLimit < kMaxRows) {
    // A fresh insert row follows the one just saved.
    for (int c = 0; c < kMaxColumns; ++c) Slot(c, row + 1) = std::string();
    m_insertRow = row + 1;
    m_rowLimit = row + 2;
    m_grid->SetRowCount(row + 2, true);
  } else if (saved && isNew) {
    m_insertRow = -1;
  }
  m_editing = false;
}

// ---- Grid notifications

void CQuerySession::OnGridCreated() {
  m_rowLimit = kMaxRows;
  m_insertRow = -1;
  m_queryValid = m_editing = m_rowHighlighted = m_rowDirty = false;
  m_connected = m_databaseOpen = m_serverQueryOpen = false;
  m_openDatabase.clear();
  FreeCache();
  m_grid->SetColumnCount(kMaxColumns, false);
  m_grid->SetRowCount(kInitialRows, false);
  m_grid->SetUniformRowHeight(1);
  m_grid->SetDoubleBuffering(1);
}

void CQuerySession::OnNeedMoreRows(int rowCount, int, int) {
  if (rowCount < m_rowLimit) m_grid->SetRowCount(std::min(rowCount + kRowStep, m_rowLimit), true);
}

void CQuerySession::OnRowChanged(int oldRow, int) { SaveRow(oldRow, true); }

void CQuerySession::OnCellClicked(int, int row, int buttonDown, const grid::Rect&, const grid::Point&, int) {
  if (buttonDown) return;
  if (m_rowHighlighted) {
    m_grid->SetRowHighlight(0);
    m_grid->RedrawRow(row);
    m_rowHighlighted = false;
  }
  if (m_editing) m_grid->BeginEdit();
}

void CQuerySession::OnCellDoubleClicked(int, int, const grid::Rect&, const grid::Point&, int) {
  if (!m_queryValid || m_editing) return;
  m_editing = true;
  m_rowDirty = false;
  std::fill(std::begin(m_columnDirty), std::end(m_columnDirty), false);
  m_grid->BeginEdit();
}

void CQuerySession::OnRowHeadingClicked(int row, int buttonDown) {
  if (buttonDown || !m_queryValid || m_editing || row < 0 || row == m_insertRow) return;
  m_grid->ClearCurrentCell();
  m_grid->SetRowHighlight(1);
  m_grid->GotoRow(row);
  m_rowHighlighted = true;
}

void CQuerySession::OnFetchCell(int column, int row, CCellGridCell* cell) {
  if (column == -1) {
    if (row >= 0) cell->SetText(std::to_string(row + 1));
    return;
  }
  if (column < 0 || column >= kMaxColumns || row < -1 || row >= kMaxRows) return;
  if (!m_queryValid) {
    cell->SetText("");
    return;
  }
  if (!Slot(column, row) && !m_failedRows.count(row)) FetchRow(row);
  if (const std::optional<std::string>& text = Slot(column, row)) cell->SetText(*text);
}

bool CQuerySession::OnEditEnd(int column, int row, CCellGridMaskEdit* edit) {
  if (!edit->GetModify()) return true;
  const std::string text = edit->GetText();
  // A line break would end the request early and send the rest as a request of its own.
  if (text.find_first_of("\r\n") != std::string::npos) {
    TellLater("A value cannot hold a line break.");
    return false;
  }
  if (text.size() > kValueLimit) {
    TellLater("A value can be at most " + std::to_string(kValueLimit) + " characters long.");
    return false;
  }
  if (column < 0 || column >= kMaxColumns || row < 0 || row >= kMaxRows) return true;
  m_rowDirty = true;
  m_columnDirty[column] = true;
  Slot(column, row) = text;
  return true;
}

bool CQuerySession::OnEditMoveCell(int, int row, int* newColumn, int* newRow) {
  if (*newRow == row) return true;
  m_grid->GotoCell(*newColumn, *newRow);
  return false;
}

int CQuerySession::OnGetEditStyle(int, int, grid::Rect*, CCellGridCell*, std::uint32_t* style, int) {
  *style |= 0x1044;  // multi-line, automatic vertical scrolling, Return kept
  return 0;
}

}  // namespace pw
