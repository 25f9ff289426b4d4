// Moving a query's cursor and the text of a row.
#include "OdbcCommon.h"
#include "pw/LineProtocol.h"
#include "pw/OdbcAgent.h"
#include "pw/OdbcReplies.h"
#include "pw/Strings.h"

namespace pw {

using namespace odbcagent;

namespace {

// The row number after a move of the given mode from Before (see TOdbcQuery::Position).
SQLLEN PositionAfter(int Mode, int N, bool Row, SQLLEN Before) {
  // Steps from a known row number; an unknown one (-1) stays unknown. From row 4, a relative move
  // of 3 that finds a row gives 7.
  auto from = [&](SQLLEN Step) { return Before >= 0 ? Before + Step : -1; };
  switch (Mode) {
    case FetchCurrent: return Row ? Before : -1;
    case FetchNext: return Row ? from(1) : -1;
    case FetchPrev: return Row ? from(-1) : 0;
    case FetchFirst: return Row ? 1 : 0;
    // Without a row, a negative step has run off the front, which is position 0. Running off the
    // end gives -1, as the number of rows is not known.
    case FetchRelative: return Row ? from(N) : N < 0 ? 0 : -1;
    // A negative N counts from the end, so even when a row is found its number is unknown.
    case FetchAbsolute: return Row && N > 0 ? N : N < 0 && !Row ? 0 : -1;
    default: return -1;
  }
}

}  // namespace

// Carries out one cursor move, records where the cursor now stands in the query, and answers with
// the row or with the reason there is none.
void TOdbcWorkerThread::Fetch(int Mode) {
  Named("Fetch", [&] {
    int n = 0;
    if (Mode == FetchRelative || Mode == FetchAbsolute || Mode == FetchBookmark) {
      bool valid = true;
      try {
        n = StrToInt(Word(5));
      } catch (const EConvertError&) {
        valid = false;
      }
      // Zero is accepted only for a relative move, where it reads the current row again.
      if (!valid || (n == 0 && Mode != FetchRelative)) {
        FReply = SyntaxErrorReply(kInvalidFetchParameter);
        return;
      }
    }
    TOdbcQuery* q = NamedQuery();
    if (!q) return;
    THstmt& s = *q->Statement;
    bool row = false;
    try {
      if (Mode == FetchColumns) {
        const std::string& delimiter = CmdSocket().FDelimiter;
        bool scrollable = s.cursorType() != SQL_CURSOR_FORWARD_ONLY;
        s.fetchNext();
        // OnRow takes the result of the step back, and the next line reads that new value.
        // Position stays 0 only when a scrollable cursor was before the first row and the step
        // back found no row; otherwise it becomes unknown.
        q->OnRow = s.fetchPrior();
        q->Position = scrollable && q->Position == 0 && !q->OnRow ? 0 : -1;
        std::string text;
        for (SQLUSMALLINT c = 1; c <= s.columnCount(); ++c) text += s.column(c).name + delimiter;
        if (!text.empty()) text.pop_back();
        FReply = kReplyOkWith + text;
        return;
      }
      // A forward-only cursor can only go to the next row. The refusal comes before any move, so
      // OnRow and Position stay valid.
      if (Mode != FetchNext && s.cursorType() == SQL_CURSOR_FORWARD_ONLY) {
        FReply = kReplyFetchError;
        return;
      }
      switch (Mode) {
        case FetchCurrent:
          // A static cursor works on a fixed picture of the result, so it is refreshed before the
          // current row is read again.
          if (s.cursorType() == SQL_CURSOR_STATIC) s.doRefresh();
          row = s.fetchRelative(0);
          break;
        case FetchNext: row = s.fetchNext(); break;
        case FetchPrev: row = s.fetchPrior(); break;
        case FetchFirst: row = s.fetchFirst(); break;
        case FetchLast: row = s.fetchLast(); break;
        case FetchRelative: row = s.fetchRelative(n); break;
        case FetchAbsolute: row = s.fetchAbsolute(n); break;
        case FetchBookmark: row = s.fetchBookmark(n); break;
      }
    } catch (...) {
      // After a failed move the place of the cursor is not known. Position stays -1 until a move
      // that sets it by itself, such as FetchFirst.
      q->OnRow = false;
      q->Position = -1;
      SendException(kReplyFetchError);
      return;
    }
    q->OnRow = row;
    q->Position = PositionAfter(Mode, n, row, q->Position);
    if (row) {
      SendCurrentRow(s);
      return;
    }
    switch (Mode) {
      case FetchNext: FReply = kReplyEndOfData; break;
      case FetchPrev: FReply = kReplyBeginningOfData; break;
      case FetchRelative:
        // A relative move reports the end it was heading for. A step of zero has no direction, so
        // a missing row is a plain fetch error.
        FReply = n > 0 ? kReplyEndOfData : n < 0 ? kReplyBeginningOfData : kReplyFetchError;
        break;
      default: FReply = kReplyFetchError; break;
    }
  });
}

void TOdbcWorkerThread::Bookmark() {
  Named("Bookmark", [&] {
    TOdbcQuery* q = NamedQuery();
    if (!q) return;
    try {
      // The number can be given back as the parameter of a FetchBookmark move.
      FReply = kReplyOkWith + std::to_string(q->Statement->bookmark());
    } catch (...) {
      SendException(kReplyBookmarkError);
    }
  });
}

// Serves both ExecuteSQL and Fetch, and needs the cursor to be on a row.
void TOdbcWorkerThread::SendCurrentRow(THstmt& Statement) {
  Named("SendCurrentRow", [&] {
    const std::string& delimiter = CmdSocket().FDelimiter;
    std::string text = kReplyOkWith;
    for (SQLUSMALLINT c = 1; c <= Statement.columnCount(); ++c) {
      // A NULL or binary column adds no text but still gets its delimiter, so the reply has one
      // field per column and the two cases look alike to the client.
      if (!Statement.isNull(c)) {
        switch (Statement.column(c).cType) {
          case SQL_C_BINARY: break;  // binary data is never sent
          case SQL_C_FLOAT:
          case SQL_C_DOUBLE: text += FormatFloat(Statement.asDouble(c)); break;
          case SQL_C_TYPE_TIMESTAMP: text += FormatTimeStamp(Statement.text(c)); break;
          default: text += Statement.text(c); break;
        }
      }
      text += delimiter;
    }
    text.pop_back();
    FReply = text;
  });
}

}  // namespace pw
