// The ODBC agent's replies (without transaction ID), beside those every agent gives
// (pw/LineProtocol.h). The reply of a step that failed is followed by " > " and the failure's
// message; when the ODBC library itself reports the failure, the reply is kReplyOdbcError in place
// of the step's.
#pragma once

namespace pw::odbcagent {

inline constexpr char kReplyOdbcError[] = "140 ODBC error";
inline constexpr char kReplyDatabaseAlreadyOpen[] = "142 Database already open";
inline constexpr char kReplyDatabaseNotOpen[] = "143 Database not open";
inline constexpr char kReplyOpenDatabaseFailed[] = "144 Error opening database";
inline constexpr char kReplyQueryAlreadyOpen[] = "146 Query already open";
inline constexpr char kReplyQueryNotOpen[] = "147 Query not open";
inline constexpr char kReplyOpenQueryFailed[] = "148 Error opening query";
inline constexpr char kReplyFetchError[] = "150 Fetch error";
inline constexpr char kReplyEndOfData[] = "151 End of data";
inline constexpr char kReplyBeginningOfData[] = "152 Beginning of data";
inline constexpr char kReplyExecuteFailed[] = "153 Error executing SQL";
inline constexpr char kReplyTransactionError[] = "154 Transaction error";
inline constexpr char kReplyBookmarkError[] = "155 Error retrieving bookmark";
inline constexpr char kReplyUpdateError[] = "156 Positioned update error";
inline constexpr char kReplyInsertError[] = "157 Positioned insert error";
inline constexpr char kReplyDeleteError[] = "158 Positioned delete error";
inline constexpr char kReplyRefreshError[] = "159 Positioned refresh error";
inline constexpr char kReplyInvalidAlias[] = "160 Invalid ODBC alias";
inline constexpr char kReplySelectTestFailed[] = "161 Error testing for selected records";

// What follows kReplyCommandSyntaxError and " - " (SyntaxErrorReply).
inline constexpr char kNeedAliasName[] = "Need ODBC alias name";
inline constexpr char kNeedSql[] = "Need SQL statement";
inline constexpr char kNeedQueryName[] = "Need query name";
inline constexpr char kInvalidFetchParameter[] = "Invalid fetch parameter";
inline constexpr char kNeedUpdateValues[] = "Need update values";

}  // namespace pw::odbcagent
