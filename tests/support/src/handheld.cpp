#include "pwtest/handheld.h"

namespace pwtest {

namespace {

const char* const kTitles[] = {
    "1|Bread Without Hurry|cooking|19.5|1996-03-14",
    "2|The Lighthouse Ledger|fiction|12.99|1997-06-01",
    "3|Small Engines, Plainly|technical|34|1995-11-20",
    "4|Garden of Nine Winters|fiction|14.25|1998-02-09",
    "5|Counting the Tides|science|22|1997-09-30",
    "6|Soups of the Coast|cooking|17.75|1998-04-18",
    "7|Handheld Networks at Work|technical|41.5|1998-10-05",
    "8|A Map of Quiet Rooms|fiction|11|1996-12-02",
    "9|Weather for Sailors|science|27.3|1995-05-22",
    "10|The Patient Orchard|general|15|",
};

}  // namespace

std::vector<Exchange> HandheldSession(const std::string& Via) {
  const std::string db = "01." + Via + "Pubs.";
  const std::string q = db + "Query1.";
  const std::string sql = "select title_id, title, kind, price, pubdate from titles order by title_id";
  const std::string columns = "01 000 title_id|title|kind|price|pubdate";
  const std::string added = "11|Notes from the Server Room|technical||";
  const std::string revised = "2|The Lighthouse Ledger, Revised|fiction|13.5|1997-06-01";
  std::vector<std::string> titles(std::begin(kTitles), std::end(kTitles));
  auto fetch = [&](int n) { return q + "FetchAbsolute " + std::to_string(n); };
  auto row = [](const std::string& r) { return "01 000 " + r; };
  // Execute: the query opens and its column names come back; painting asks for the headings and
  // then for every row until the agent has no more (the empty insert row).
  auto execute = [&](std::vector<Exchange>& s, int Rows) {
    s.push_back({db + "OpenQuery Query1 " + sql, "01 000"});
    s.push_back({q + "FetchColumns", columns});
    s.push_back({q + "FetchColumns", columns});
    for (int n = 1; n <= Rows; ++n) s.push_back({fetch(n), row(titles[static_cast<std::size_t>(n - 1)])});
    s.push_back({fetch(Rows + 1), "01 150 Fetch error"});
  };
  std::vector<Exchange> s = {
      {"01." + Via + "SetDelimiter |", "01 000"},
      {"01." + Via + "FetchAliases |", "01 000 Pubs"},
      {"01." + Via + "OpenDatabase Pubs", "01 000 Lock/Static"},
  };
  execute(s, 10);
  // An edited row is fetched again and saved with its changed columns quoted, commas escaped;
  // redrawn, it is fetched once more.
  s.push_back({fetch(2), row(titles[1])});
  s.push_back({q + "PosUpdate 2='The Lighthouse Ledger\\, Revised',4='13.5'", "01 000"});
  titles[1] = revised;
  s.push_back({fetch(2), row(revised)});
  // The insert row, filled in and saved, and redrawn.
  s.push_back({q + "PosInsert 2='Notes from the Server Room',3='technical'", "01 000"});
  s.push_back({fetch(11), row(added)});
  // Delete Row on the new row; then the query runs again (same alias: the old query is closed).
  s.push_back({fetch(11), row(added)});
  s.push_back({q + "PosDelete", "01 000"});
  s.push_back({db + "CloseQuery Query1", "01 000"});
  execute(s, 10);
  return s;
}

std::vector<std::string> TitlesAfterHandheldSession() {
  std::vector<std::string> titles;
  for (const char* t : kTitles) {
    std::string r = t;
    titles.push_back(r.substr(0, r.rfind('|')));
  }
  titles[1] = "2|The Lighthouse Ledger, Revised|fiction|13.5";
  return titles;
}

std::vector<std::string> RunExchanges(LineClient& Client, const std::vector<Exchange>& Exchanges) {
  std::vector<std::string> wrong;
  for (const Exchange& e : Exchanges) {
    Client.sendRaw(e.Request + "\r");
    std::string reply = Client.readLine(std::chrono::seconds(30)).value_or("");
    if (reply != e.Reply) wrong.push_back(e.Request + "\n    got: " + reply + "\n   want: " + e.Reply);
  }
  return wrong;
}

}  // namespace pwtest
