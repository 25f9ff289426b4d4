#include "palmsift/QuerySession.h"

#include <algorithm>
#include <cstring>

#include "palmsift/Settings.h"
#include "plat/gui/prompts.h"
#include "plat/gui/win.h"
#include "plat/text.h"

namespace pw {

namespace win = plat::gui::win;

namespace {

const char* const kTooLongReply = "The reply was too long to be read; it was dropped.";
const char* const kFetchError = "Fetch error";
const char* const kConnectFailed = "Connection attempt failed";
const char* const kReconnect = "Choose Connect to connect again.";
const char* const kStillWaiting = "Another request is still waiting for its reply.";
const char* const kNoRows = "The query returned no rows.";
// The agent's and the server's answers that say the agent is gone from this connection.
constexpr int kAgentNotOpen = 104;
constexpr int kAgentSendFailed = 105;
constexpr int kNoSuchRow = 150;

bool ShowsAgentGone(int code) { return code == kAgentNotOpen || code == kAgentSendFailed; }

// A request line as it travels: the transaction ID, its period, the command and the CR.
std::size_t LineLength(const std::string& command) { return command.size() + 4; }

std::string RowName(int row) { return "Row " + std::to_string(row + 1); }

// The request's name as the failure texts give it: the last word of the command before its arguments.
std::string RequestName(const std::string& command) {
  const std::string words = command.substr(0, command.find(' '));
  return words.substr(words.rfind('.') + 1);
}

// A time-out as the user reads it: whole seconds, "1 second" at the least.
std::string Seconds(int ms) {
  const int seconds = std::max((ms + 999) / 1000, 1);
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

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

// While the line client waits, the event loop may run: what it brings for the session is held
// back and runs after the wait.
class CQuerySession::WaitScope {
 public:
  explicit WaitScope(CQuerySession& session) : m_session(session) { m_session.m_waiting = true; }
  ~WaitScope() {
    m_session.m_waiting = false;
    std::vector<std::function<void()>> held = std::move(m_session.m_heldBack);
    m_session.m_heldBack.clear();
    for (auto& fn : held) m_session.Soon(std::move(fn));
  }
  WaitScope(const WaitScope&) = delete;
  WaitScope& operator=(const WaitScope&) = delete;

 private:
  CQuerySession& m_session;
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

// Every fetch fills the first cell of its row, whatever it brought.
bool CQuerySession::IsFetched(int row) { return Slot(0, row).has_value(); }

void CQuerySession::FreeCache() {
  for (auto& slot : m_cache) slot.reset();
  m_unreadableRows.clear();
}

void CQuerySession::FreeRow(int row) {
  if (row < -1 || row >= kMaxRows) return;
  for (int c = 0; c < kMaxColumns; ++c) Slot(c, row).reset();
  m_unreadableRows.erase(row);
}

void CQuerySession::Message(const std::string& text) {
  m_surface.SetWaitCursor(false);
  plat::gui::prompts().messageBox({m_surface.GridWindow(), text, "", win::MB_OK});
}

void CQuerySession::Soon(std::function<void()> fn) {
  m_surface.Later([this, fn = std::move(fn)]() mutable {
    if (m_waiting) {
      m_heldBack.push_back(std::move(fn));
      return;
    }
    fn();
  });
}

void CQuerySession::TellLater(const std::string& text) {
  // One notice at a time: the grid may ask again while the first is still waiting to be shown.
  if (m_noticePending) return;
  m_noticePending = true;
  Soon([this, text] {
    m_noticePending = false;
    Message(text);
    // The box took the focus from a refused edit; the user goes on in it.
    if (RefusedEditOpen()) m_grid->FocusEdit();
  });
}

int CQuerySession::CountFields(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), kDelimiter)) + 1;
}

std::string CQuerySession::GetField(const std::string& text, int n) {
  std::size_t start = 0;
  for (int i = 0; i < n; ++i) {
    const std::size_t bar = text.find(kDelimiter, start);
    if (bar == std::string::npos) return {};
    start = bar + 1;
  }
  const std::size_t end = text.find(kDelimiter, start);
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
  m_portText = settings.port;
  const std::optional<int> port = plat::parseDecimal<int>(settings.port);
  m_port = port && *port >= 1 && *port <= 65535 ? *port : -1;
}

std::string CQuerySession::WhyNotConnected() const {
  if (m_port < 0) return "The port \"" + m_portText + "\" is not a number from 1 to 65535.";
  const std::string where = m_host + " port " + std::to_string(m_port);
  const int error = m_client.ConnectError();
  switch (error) {
    case CTcpLineClient::kNotDotted:
      return "\"" + m_host + "\" is not a dotted IPv4 address; names are not looked up.";
    case CTcpLineClient::kNoGreeting:
      return where + " took the connection but sent no greeting within " + Seconds(m_client.GetTimeouts().greetingMs) +
             ".";
    case CTcpLineClient::kGreetingClosed: return where + " closed the connection without a greeting.";
    case ETIMEDOUT:
      return where + ": no answer within " + Seconds(m_client.GetTimeouts().connectMs) + ".";
    case ECANCELED: return "You cancelled the connection to " + where + ".";
    default: return where + ": " + std::strerror(error) + ".";
  }
}

std::string CQuerySession::NextTag() {
  const int tag = m_nextTag;
  m_nextTag = tag >= 99 ? 1 : tag + 1;
  return {static_cast<char>('0' + tag / 10), static_cast<char>('0' + tag % 10)};
}

CQuerySession::Reply CQuerySession::Submit(const std::string& command) {
  Reply reply;
  if (m_waiting) {
    reply.result = kBusy;
    return reply;
  }
  reply.awaited = "the reply to " + RequestName(command);
  const std::string request = NextTag() + "." + command + "\r";
  {
    WaitScope scope(*this);
    reply.result = m_client.Transact(request, nullptr, &reply.code, &reply.text);
  }
  ++m_requestsSent;
  const bool noReply = reply.result != CTcpLineClient::kReplied && reply.result != CTcpLineClient::kReplyTooLong;
  // Its reply may still come, or nothing more will: the connection can serve no further request.
  if (noReply || ShowsAgentGone(reply.code)) Disconnect();
  return reply;
}

std::string CQuerySession::FailureText(const Reply& reply, const std::string& failure) const {
  switch (reply.result) {
    case kBusy: return kStillWaiting;
    case CTcpLineClient::kReplied:
      return ShowsAgentGone(reply.code) ? reply.text + "\n\nThe connection was closed. " + kReconnect : reply.text;
    case CTcpLineClient::kReplyTooLong: return kTooLongReply;
    case CTcpLineClient::kSendFailed:
      return failure + "\n\nThe request could not be sent: the connection is gone. " + kReconnect;
    case CTcpLineClient::kClosed: return failure + "\n\nThe server closed the connection. " + kReconnect;
    case CTcpLineClient::kCancelled:
      return "You cancelled the wait for " + reply.awaited + ", so the connection was closed. " + kReconnect;
    default:
      return failure + "\n\nNo reply came within " + Seconds(m_client.GetTimeouts().replyMs) +
             ", so the connection was closed. " + kReconnect;
  }
}

int CQuerySession::ReportError(const Reply& reply, const std::string& failure) {
  const int outcome = reply.result != 0 ? reply.result : reply.code;
  if (outcome != 0) Message(FailureText(reply, failure));
  return outcome;
}

bool CQuerySession::Step(const std::string& command, const std::string& failure, Reply* out) {
  Reply reply = Submit(command);
  const bool ok = ReportError(reply, failure) == 0;
  if (out) *out = std::move(reply);
  return ok;
}

bool CQuerySession::CheckLength(const std::string& command) {
  if (LineLength(command) <= kRequestLimit) return true;
  Message("The request would be longer than " + std::to_string(kRequestLimit) +
          " characters; it was not sent. Make the statement or the values shorter.");
  return false;
}

void CQuerySession::ResetGrid(bool clearHighlight) {
  // An edit still open belongs to a cell of what is being thrown away.
  if (m_grid->GetEdit().IsOpen()) m_grid->CancelEdit();
  m_grid->EnableRedraw(0);
  if (clearHighlight) m_grid->SetRowHighlight(0);
  // The texts the edits left in the grid's own cells go with the rows they were typed in.
  m_grid->GetStore().Clear();
  m_grid->SetRowCount(kInitialRows, false);
  m_grid->SetColumnCount(kMaxColumns, false);
  // A new query shows as the first did: every column and both headings at their first sizes (a
  // drag may have all but hidden them), from the first row and column.
  for (int c = 0; c < kMaxColumns; ++c) m_grid->SetColumnWidth(c, m_grid->GetDefaultColumnWidth());
  m_grid->SetColumnHeadingHeight(m_headingHeight);
  m_grid->SetRowHeadingWidth(m_rowNumbersWidth);
  m_grid->SetTopRow(0);
  m_grid->SetLeftColumn(0);
  m_grid->GotoCell(0, 0);
  m_grid->EnableRedraw(1);
}

// ---- Commands

void CQuerySession::Connect() {
  if (m_waiting) return;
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
  int connected = 1;
  if (m_port >= 0) {
    WaitScope scope(*this);
    connected = m_client.Connect(m_host, m_port);
  }
  if (connected != 0) {
    const std::string why = WhyNotConnected();
    // A wait the user ended is no failure to report as one.
    Message(m_client.ConnectError() == ECANCELED ? why : std::string(kConnectFailed) + "\n\n" + why);
    Disconnect();
    return;
  }
  m_nextTag = 1;
  Reply aliases;
  if (!Step("OpenAgent ODBC", "Submit failed: OpenAgent") ||
      !Step("Odbc.SetDelimiter |", "Submit failed: SetDelimiter") ||
      !Step("Odbc.FetchAliases |", "Submit failed: FetchAliases", &aliases)) {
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
  if (m_waiting) return;
  m_queryValid = m_editing = m_rowHighlighted = m_rowDirty = false;
  m_connected = m_databaseOpen = m_serverQueryOpen = false;
  m_openDatabase.clear();
  m_wanted.clear();
  m_client.Close();
  // Nothing shown stays as if it still came from the server.
  if (m_grid) m_grid->RedrawAll();
}

int CQuerySession::ExecuteQuery() {
  if (m_waiting) return 0;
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
  const std::string openQuery = "Odbc." + alias + ".OpenQuery Query1 ";
  if (LineLength(openQuery + *sql) > kRequestLimit) {
    const std::size_t most = kRequestLimit - LineLength(openQuery);
    Message("The statement is " + std::to_string(sql->size()) + " characters long and can be at most " +
            std::to_string(most) + ": a request holds at most " + std::to_string(kRequestLimit) +
            " characters, its own start included. It was not sent.");
    return 0;
  }
  // Nothing typed is thrown away unasked.
  if (!OfferUnsavedRow()) return 0;

  Waiting wait(m_surface);
  ++m_queryNumber;
  m_queryValid = m_editing = m_rowHighlighted = m_rowDirty = false;
  m_rowLimit = kMaxRows;
  m_insertRow = -1;
  m_fieldCount = 0;
  m_unreadableTold = m_capChecked = false;
  m_failedRows.clear();
  m_wanted.clear();
  m_refusal = {};
  FreeCache();
  ResetGrid(true);

  if (alias != m_openDatabase) {
    if (m_databaseOpen) {
      if (!Step("Odbc.CloseDatabase " + m_openDatabase, "Submit failed on CloseDatabase.\nAre you connected?")) {
        return 0;
      }
      m_databaseOpen = m_serverQueryOpen = false;
    }
    m_openDatabase.clear();
    if (!Step("Odbc.OpenDatabase " + alias, "Submit failed on OpenDatabase.\nAre you connected?")) return 0;
    m_openDatabase = alias;
    m_databaseOpen = true;
  } else if (m_serverQueryOpen) {
    // What the agent answers does not matter; that it answered does.
    const Reply closed = Submit(Prefix() + "CloseQuery Query1");
    if (!m_connected) {
      ReportError(closed, "Submit failed on CloseQuery.\nAre you connected?");
      return 0;
    }
    m_serverQueryOpen = false;
  }
  if (!Step(openQuery + *sql, "Submit failed on OpenQuery.\nAre you connected?")) return 0;
  m_serverQueryOpen = true;
  Reply columns;
  if (!Step(Prefix() + "Query1.FetchColumns", "Submit failed on FetchColumns.\nAre you connected?", &columns)) {
    return 0;
  }
  m_queryValid = true;
  m_fieldCount = CountFields(columns.text);
  m_grid->SetColumnCount(std::min(m_fieldCount, kMaxColumns), true);
  return 1;
}

void CQuerySession::DeleteRow() {
  if (m_waiting) return;
  if (!m_rowHighlighted) {
    Message("Click a row number to highlight a row, and then execute the delete command again.");
    return;
  }
  const int answer = plat::gui::prompts().messageBox(
      {m_surface.MainWindow(), "Delete selected row?", "Delete", win::MB_YESNO | win::MB_ICONQUESTION});
  if (answer != win::IDYES) return;
  const int n = m_grid->GetCurrentRow() + 1;
  if (!Step(Prefix() + "Query1.FetchAbsolute " + std::to_string(n), "Submit of FetchAbsolute failed.\nAre you connected?") ||
      !Step(Prefix() + "Query1.PosDelete", "Submit failed on PosDelete.\nAre you connected?")) {
    return;
  }
  ExecuteQuery();
}

int CQuerySession::EditCommand(QuerySurface::EditCommand command) {
  if (!m_editing) return 0;
  // An edit already open is the one the command is for: a new one would select all its text.
  if (!m_grid->GetEdit().IsOpen()) BeginEditHere();
  return m_surface.EditWindowCommand(command);
}

// ---- Rows

bool CQuerySession::RowVisible(int row) const {
  // Measured by the heights alone: asking the grid for the cell would ask for its text again.
  if (row < 0) return true;
  const int height = m_grid->AreaSize().height;
  int y = 0;
  for (int r = m_grid->GetTopRow(); r <= row && y < height; ++r) {
    if (r == row) return true;
    y += m_grid->GetRowHeight(r);
  }
  return false;
}

void CQuerySession::ScheduleFetch() {
  if (m_fetchScheduled) return;
  m_fetchScheduled = true;
  Soon([this] {
    m_fetchScheduled = false;
    FetchWanted();
  });
}

void CQuerySession::FetchWanted() {
  if (m_wanted.empty()) return;
  Waiting wait(m_surface);
  // Rows painted while one is being fetched join the pass.
  while (!m_wanted.empty() && m_queryValid && m_connected) {
    const int row = *m_wanted.begin();
    m_wanted.erase(m_wanted.begin());
    if (IsFetched(row) || m_failedRows.count(row)) continue;
    // A row the grid no longer has, or one scrolled away, is asked for when it is painted again.
    if (row >= m_grid->GetRowCount() || !RowVisible(row)) continue;
    if (!FetchRow(row)) break;
  }
  m_wanted.clear();
}

void CQuerySession::CacheRow(int row, const std::string& text) {
  const int columns = std::min(m_grid->GetColumnCount(), kMaxColumns);
  if (row >= 0 && m_fieldCount > 0 && CountFields(text) != m_fieldCount) {
    // A value held the delimiter: where one value ends cannot be told, so none is put in another
    // column's cell. The row shows whole in its first cell.
    m_unreadableRows.insert(row);
    Slot(0, row) = text;
    for (int c = 1; c < columns; ++c) Slot(c, row) = std::string();
    if (!m_unreadableTold) {
      m_unreadableTold = true;
      TellLater(RowName(row) + " holds a value with the character " + std::string(1, kDelimiter) +
                " in it, which also separates the values, so they cannot be told apart. Such a row is shown "
                "whole in its first column and cannot be edited.");
    }
    return;
  }
  for (int c = 0; c < columns; ++c) Slot(c, row) = GetField(text, c);
}

bool CQuerySession::FetchRow(int row) {
  Reply reply = Submit(row < 0 ? Prefix() + "Query1.FetchColumns"
                               : Prefix() + "Query1.FetchAbsolute " + std::to_string(row + 1));
  reply.awaited = row < 0 ? "the column names" : "row " + std::to_string(row + 1);
  const std::string what = row < 0 ? "Fetching the column names failed" : "Fetching row " + std::to_string(row + 1) + " failed";
  if (reply.result == CTcpLineClient::kReplyTooLong) {
    m_failedRows.insert(row);
    TellLater(std::string(kTooLongReply) + " (row " + std::to_string(row + 1) + ")");
    return true;
  }
  if (reply.result != CTcpLineClient::kReplied) {
    TellLater(FailureText(reply, what + "."));
    return m_connected;
  }
  if (reply.code == 0) {
    CacheRow(row, reply.text);
    if (row < 0) {
      m_grid->RedrawAll();
      return true;
    }
    m_grid->RedrawRow(row);
    return row == kMaxRows - 1 ? CheckRowCap() : true;
  }
  if (reply.code == kNoSuchRow && row >= 0 && reply.text == kFetchError) {
    // The agent has no such row: this one becomes the empty insert row, the last of the grid.
    for (int c = 0; c < kMaxColumns; ++c) Slot(c, row) = std::string();
    m_rowLimit = row + 1;
    m_insertRow = row;
    m_grid->SetRowCount(row + 1, true);
    m_grid->RedrawRow(row);
    if (row == 0) TellLater(kNoRows);
    return true;
  }
  // A fetch that failed with a reason is no end of the rows.
  m_failedRows.insert(row);
  TellLater(what + ": " + FailureText(reply, what + "."));
  return m_connected;
}

bool CQuerySession::CheckRowCap() {
  if (m_capChecked) return true;
  m_capChecked = true;
  // The grid ends at the limit; whether the result does is asked once.
  const Reply more = Submit(Prefix() + "Query1.FetchAbsolute " + std::to_string(kMaxRows + 1));
  if (more.result == CTcpLineClient::kReplied && more.code == 0) {
    TellLater("The result has more than " + std::to_string(kMaxRows) + " rows; only the first " +
              std::to_string(kMaxRows) + " are shown.");
  }
  return m_connected;
}

bool CQuerySession::RowEditable(int row) {
  if (row < 0 || row >= kMaxRows) return false;
  if (!IsFetched(row) && !m_failedRows.count(row) && m_connected) FetchRow(row);
  if (IsRowUnreadable(row)) {
    TellLater(RowName(row) + " cannot be edited: a value in it holds the character " + std::string(1, kDelimiter) +
              ", so its values cannot be told apart.");
    return false;
  }
  if (!IsFetched(row)) {
    TellLater(RowName(row) + " could not be read, so it cannot be edited.");
    return false;
  }
  return true;
}

void CQuerySession::BeginEditHere() {
  if (RowEditable(m_grid->GetCurrentRow())) m_grid->BeginEdit();
}

bool CQuerySession::RefusedEditOpen() {
  const CCellGridMaskEdit& edit = m_grid->GetEdit();
  return m_refusal.row >= 0 && edit.IsOpen() && edit.IsEndPending() && m_grid->GetEditColumn() == m_refusal.column &&
         m_grid->GetEditRow() == m_refusal.row;
}

std::vector<std::pair<int, std::string>> CQuerySession::DirtyValues(int row) const {
  std::vector<std::pair<int, std::string>> values;
  for (int c = 0; c < kMaxColumns; ++c) {
    if (m_columnDirty[c]) values.emplace_back(c + 1, CachedCell(c, row).value_or(std::string()));
  }
  return values;
}

std::string CQuerySession::SaveCommand(bool isNew, const std::vector<std::pair<int, std::string>>& values) const {
  return Prefix() + "Query1." + (isNew ? "PosInsert " : "PosUpdate ") + ValueList(values);
}

std::string CQuerySession::RefusalOf(int column, int row, const std::string& text) {
  // A line break would end the request early and send the rest as a request of its own.
  if (text.find_first_of("\r\n") != std::string::npos) return "A value cannot hold a line break.";
  // The row would come back with its values shifted.
  if (text.find(kDelimiter) != std::string::npos) {
    return "A value cannot hold the character " + std::string(1, kDelimiter) +
           ": it separates the values of a row as they come from the server.";
  }
  if (text.size() > kValueLimit) return "A value can be at most " + std::to_string(kValueLimit) + " characters long.";
  if (column < 0 || column >= kMaxColumns || row < 0 || row >= kMaxRows) return {};
  std::vector<std::pair<int, std::string>> values = DirtyValues(row);
  auto it = std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.first == column + 1; });
  if (it != values.end()) it->second = text;
  else values.emplace_back(column + 1, text);
  std::sort(values.begin(), values.end());
  if (LineLength(SaveCommand(row == m_insertRow, values)) > kRequestLimit) {
    return "With this value the changes to the row would make a request longer than " + std::to_string(kRequestLimit) +
           " characters, which cannot be sent. Make the value shorter.";
  }
  return {};
}

CQuerySession::RowSave CQuerySession::SaveRow(int row, unsigned buttons) {
  if (!m_editing || !m_rowDirty) {
    m_editing = false;
    return RowSave::kNothing;
  }
  if (m_grid->GetEdit().IsOpen()) m_grid->CancelEdit();
  const bool isNew = row == m_insertRow;
  const std::string command = SaveCommand(isNew, DirtyValues(row));
  // Every value was measured as it was typed; a request that still cannot go is not asked about.
  int answer = win::IDNO;
  if (CheckLength(command)) {
    answer = plat::gui::prompts().messageBox({m_surface.MainWindow(), isNew ? "Save new row?" : "Save changes to row?",
                                              "Save", buttons | win::MB_ICONQUESTION});
    // The row was left for another: the keys go on in the grid. Otherwise they go back where they were.
    if (buttons == win::MB_YESNO) m_grid->GetView().FocusToArea();
  }
  if (answer == win::IDCANCEL) return RowSave::kCancelled;
  bool saved = false;
  if (answer == win::IDYES) {
    const std::string failure = "Submit of update failed.\nAre you connected?";
    saved = (isNew || Step(Prefix() + "Query1.FetchAbsolute " + std::to_string(row + 1), failure)) &&
            Step(command, failure);
    if (!saved && isNew && m_connected) {
      // The agent refused the new row (its message was shown): what was typed stays in the insert
      // row, to be fixed and sent again.
      m_grid->RedrawRow(row);
      return RowSave::kInsertKept;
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
  m_editing = m_rowDirty = false;
  return saved ? RowSave::kSaved : answer == win::IDYES ? RowSave::kFailed : RowSave::kDropped;
}

bool CQuerySession::OfferUnsavedRow() {
  if (m_waiting) return false;
  if (!m_editing) return true;
  // The text still in the edit counts as typed; a value refused there stays in it, told again.
  m_refusal = {};
  if (m_grid->GetEdit().IsOpen() && m_grid->EndEdit() == 0) return false;
  const RowSave outcome = SaveRow(m_grid->GetCurrentRow(), win::MB_YESNOCANCEL);
  return outcome != RowSave::kCancelled && outcome != RowSave::kFailed && outcome != RowSave::kInsertKept;
}

void CQuerySession::ReturnToKeptInsert(int row) {
  // Away from the row, nothing is taken for it: a tap elsewhere opens no edit.
  m_editing = false;
  Soon([this, row, query = m_queryNumber] {
    if (query != m_queryNumber || !m_rowDirty || row != m_insertRow || !m_queryValid) return;
    m_grid->GotoRow(row);
    m_editing = m_grid->GetCurrentRow() == row;
  });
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
  m_headingHeight = m_grid->GetColumnHeadingHeight();
  m_rowNumbersWidth = m_grid->GetRowHeadingWidth();
}

bool CQuerySession::OnCanMoveCell(int, int, int, int) {
  // The text of a refused edit stays where the user typed it until it is fixed or dropped (Escape).
  return !RefusedEditOpen();
}

void CQuerySession::OnNeedMoreRows(int rowCount, int, int) {
  if (rowCount < m_rowLimit) m_grid->SetRowCount(std::min(rowCount + kRowStep, m_rowLimit), true);
}

void CQuerySession::OnRowChanged(int oldRow, int) {
  if (SaveRow(oldRow, win::MB_YESNO) == RowSave::kInsertKept) ReturnToKeptInsert(oldRow);
}

void CQuerySession::OnCellClicked(int, int row, int buttonDown, const grid::Rect&, const grid::Point&, int) {
  if (buttonDown) return;
  if (m_rowHighlighted) {
    m_grid->SetRowHighlight(0);
    m_grid->RedrawRow(row);
    m_rowHighlighted = false;
  }
  if (RefusedEditOpen()) {
    m_grid->FocusEdit();
    return;
  }
  if (m_editing) BeginEditHere();
}

void CQuerySession::OnCellDoubleClicked(int, int, const grid::Rect&, const grid::Point&, int) {
  // A refused insert's values wait for the user to be taken back to them.
  if (!m_queryValid || m_editing || m_rowDirty || RefusedEditOpen()) return;
  if (!RowEditable(m_grid->GetCurrentRow())) return;
  m_editing = true;
  m_rowDirty = false;
  std::fill(std::begin(m_columnDirty), std::end(m_columnDirty), false);
  m_grid->BeginEdit();
}

void CQuerySession::OnRowHeadingClicked(int row, int buttonDown) {
  // Row editing that changed nothing (left with Escape, or an edit still as it was) holds nothing
  // to save: it ends here, and the row is highlighted.
  const CCellGridMaskEdit& edit = m_grid->GetEdit();
  if (!buttonDown && m_editing && !m_rowDirty && (!edit.IsOpen() || !edit.GetModify())) {
    m_grid->CancelEdit();
    m_editing = false;
  }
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
  const std::optional<std::string>& text = Slot(column, row);
  if (!text && !m_failedRows.count(row)) {
    m_wanted.insert(row);
    ScheduleFetch();
  }
  // Always the session's text, so that nothing else left in the cell (an edit that was not
  // saved) shows as its value.
  cell->SetText(text ? *text : std::string());
}

bool CQuerySession::OnCanBeginEdit(int, int row, CCellGridMaskEdit*) {
  m_refusal = {};
  return !IsRowUnreadable(row);
}

bool CQuerySession::OnEditEnd(int column, int row, CCellGridMaskEdit* edit) {
  if (!edit->GetModify()) return true;
  const std::string text = edit->GetText();
  const std::string why = RefusalOf(column, row, text);
  if (!why.empty()) {
    // Told once for this text: the box's own taking of the focus ends the edit again.
    if (m_refusal.column != column || m_refusal.row != row || m_refusal.text != text) {
      m_refusal = {column, row, text};
      TellLater(why);
    }
    return false;
  }
  m_refusal = {};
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
