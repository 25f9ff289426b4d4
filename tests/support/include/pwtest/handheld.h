// The handheld query client's session on the suite's sample database (the ODBC alias Pubs, made
// from services/odbc/sample/Pubs.sql), as the client sends it: every request ends with a single
// CR and uses the tag "01". The session connects (delimiter, aliases), runs a query and paints
// its rows up to the empty insert row, saves an edited row, saves a new row, runs the query again,
// deletes the new row, runs the query once more and closes the database.
#pragma once

#include <string>
#include <vector>

#include "pwtest/support.h"

namespace pwtest {

struct Exchange {
  std::string Request;  // without the CR
  std::string Reply;    // without the CR LF
};

// The session's requests and the replies each must get. Via stands between the tag's period and
// the command: "Odbc." for requests to the communications server, "" for the agent itself.
std::vector<Exchange> HandheldSession(const std::string& Via);

// The sample database's titles after the session, as "title_id|title|kind|price" lines.
std::vector<std::string> TitlesAfterHandheldSession();

// Sends each request ended by a single CR and reads its reply; returns the requests whose reply
// differed, each with the reply that came ("" when none came), for a test to report.
std::vector<std::string> RunExchanges(LineClient& Client, const std::vector<Exchange>& Exchanges);

}  // namespace pwtest
