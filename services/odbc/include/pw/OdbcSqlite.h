// What a client of the ODBC agent may not do on an SQLite data source: reach any file but the
// database its alias names. SQLite runs in the agent's process with the agent's rights, so a
// statement that attaches a database, vacuums into a file, names a folder for temporary files or
// loads a library would open or write whatever the agent's account can (another service's message
// store, a file anywhere as root in console mode). A server database decides by its own roles.
//
// Two layers guard it:
//  * SqliteRefusal reads every statement of an Execute or OpenQuery text as SQLite and the SQLite
//    driver read it (comments, quotes, case, blanks, several statements, the driver's ODBC escapes)
//    and says why it is refused, for a reply the client can read;
//  * InstallSqliteGuard gives every SQLite connection the process opens an authorizer with the
//    same rules and SQLite's defensive mode, so that a statement no text check foresaw (or one the
//    driver builds itself) is refused by SQLite's own parser ("not authorized").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pw {

// Why the statement text is refused on an SQLite data source; empty when it is not.
std::string SqliteRefusal(std::string_view Sql);

// Why a PRAGMA (its name without schema, its value when one is set) is refused; empty when it is
// not. Names and values compare ignoring case.
std::string SqlitePragmaRefusal(std::string_view Name, std::optional<std::string_view> Value);

// Installs, once per process, the guard that every SQLite connection of the process gets when it
// opens (an automatic extension of the process's SQLite library). Reaches the driver's
// connections when the driver uses that library, as the system's SQLite driver does.
void InstallSqliteGuard();

}  // namespace pw
