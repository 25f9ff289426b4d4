// Rows fetched per second, one row per request as the handheld client fetches them: through the
// communications server and the ODBC agent (PwCom and PwOdbc, started as processes in console
// mode on loopback), through the agent alone, and, as the baseline, the same rows fetched
// directly through ODBC in this process and turned into the same row text. The three are measured
// by turns, in slices, on the same SQLite database.
//
// Usage: bench_odbc [SECONDS] (default 2 seconds each).
#include <netinet/tcp.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "plat/odbc.h"
#include "pwbench/loopback.h"
#include "pwbench/program.h"

namespace fs = std::filesystem;
using pwbench::Clock;

namespace {

constexpr int kRows = 1000;
const std::string kQuery = "select id, name, price, added, note from items order by id";

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

std::optional<fs::path> SqliteDriver() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/usr/lib", ec)) {
    fs::path p = entry.path() / "odbc" / "libsqlite3odbc.so";
    if (fs::exists(p, ec)) return p;
  }
  return std::nullopt;
}

void Exec(plat::THdbc& Db, const std::string& Sql, const std::vector<std::optional<std::string>>& Params = {}) {
  plat::THstmt s(Db);
  s.setSql(Sql);
  s.prepare();
  for (std::size_t i = 0; i < Params.size(); ++i) {
    s.bindParameter(static_cast<SQLUSMALLINT>(i + 1), plat::TParamType::Input, Params[i]);
  }
  s.execute();
}

// One way to the rows: Fetch gets one row (by its number, 1 to kRows); what it did, in how long.
struct Road {
  const char* Name;
  std::function<void(int Row)> Fetch;
  long long Rows = 0;
  Clock::duration Time{};
};

// The roads by turns, in slices of 100 ms, until the first has had Seconds.
void Measure(std::vector<Road>& Roads, double Seconds) {
  auto slice = std::chrono::milliseconds(100);
  auto total = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(Seconds));
  std::vector<int> next(Roads.size(), 1);
  for (Road& r : Roads) r.Fetch(1);  // warm up
  while (Roads.front().Time < total) {
    for (std::size_t i = 0; i < Roads.size(); ++i) {
      auto t0 = Clock::now();
      long long n = 0;
      while (Clock::now() - t0 < slice) {
        Roads[i].Fetch(next[i]);
        next[i] = next[i] % kRows + 1;
        ++n;
      }
      Roads[i].Time += Clock::now() - t0;
      Roads[i].Rows += n;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::max(0.2, std::atof(argv[1])) : 2.0;
  fs::path bin = PW_BENCH_BIN_DIR;
  char tmpl[] = "/tmp/bench_odbc.XXXXXX";
  if (!::mkdtemp(tmpl)) fail("mkdtemp");
  fs::path dir = tmpl;
  int status = 0;
  try {
    auto driver = SqliteDriver();
    if (!driver) throw std::runtime_error("the SQLite ODBC driver is not installed");
    // A private ODBC registration with one data source.
    std::ofstream(dir / "odbcinst.ini") << "[SQLite3]\nDriver = " << driver->string() << "\n";
    std::ofstream(dir / "odbc.ini") << "[bench]\nDriver = SQLite3\nDatabase = " << (dir / "bench.db").string()
                                    << "\nTimeout = 10000\n";
    std::vector<std::string> odbcEnv = {"ODBCSYSINI=" + dir.string(), "ODBCINI=" + (dir / "odbc.ini").string()};
    ::setenv("ODBCSYSINI", dir.c_str(), 1);
    ::setenv("ODBCINI", (dir / "odbc.ini").c_str(), 1);

    plat::THdbc db;
    db.setDataSource("bench");
    db.connect();
    Exec(db, "create table items (id integer primary key, name varchar(40), price double, added date, note varchar(80))");
    db.beginTransaction();
    for (int i = 1; i <= kRows; ++i) {
      Exec(db, "insert into items values (?, ?, ?, ?, ?)",
           {std::to_string(i), "item number " + std::to_string(i), std::to_string(i * 0.25),
            "1998-05-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1),
            "a note of a few words for row " + std::to_string(i)});
    }
    db.endTransaction();

    // The baseline: the same query, the same absolute fetches, the same row text.
    plat::THstmt direct(db);
    direct.setConcurrency(SQL_CONCUR_LOCK);
    direct.setCursorType(SQL_CURSOR_STATIC);
    direct.setSql(kQuery);
    direct.prepare();
    direct.execute();
    std::size_t sink = 0;
    auto fetchDirect = [&](int Row) {
      if (!direct.fetchAbsolute(Row)) throw std::runtime_error("no row " + std::to_string(Row));
      std::string text = "000 ";
      for (SQLUSMALLINT c = 1; c <= direct.columnCount(); ++c) text += direct.text(c) + "|";
      sink += text.size();
    };

    pwbench::Program odbc(bin, dir / "odbc", "PwOdbc", "[ODBC Aliases]\nBench=The benchmark's database\n[Bench]\nDSN=bench\n",
                          odbcEnv);
    pwbench::Program com(bin, dir / "com", "PwCom",
                         "[Agent Aliases]\nODBC=The ODBC agent\n[ODBC]\nProtocol=TCP/IP\nTcpAddress=127.0.0.1\nTcpPort=" +
                             std::to_string(odbc.port()) + "\n");
    pwbench::LineClient agent(odbc.port());
    agent.expectStart("01.SetDelimiter |", "01 000");
    agent.expectStart("01.OpenDatabase Bench", "01 000");
    agent.expectStart("01.Bench.OpenQuery Q " + kQuery, "01 000");
    pwbench::LineClient server(com.port());
    if (server.readLine().rfind("00 000 ", 0) != 0) throw std::runtime_error("PwCom sent no greeting");
    server.expectStart("01.OpenAgent ODBC", "01 000");
    server.expectStart("01.Odbc.SetDelimiter |", "01 000");
    server.expectStart("01.Odbc.OpenDatabase Bench", "01 000");
    server.expectStart("01.Odbc.Bench.OpenQuery Q " + kQuery, "01 000");
    std::vector<Road> roads = {
        {"direct through ODBC", fetchDirect},
        {"through PwCom and PwOdbc",
         [&](int Row) { server.expectStart("01.Odbc.Bench.Q.FetchAbsolute " + std::to_string(Row), "01 000 "); }},
        {"through PwOdbc", [&](int Row) { agent.expectStart("01.Bench.Q.FetchAbsolute " + std::to_string(Row), "01 000 "); }},
    };
    Measure(roads, seconds);
    double base = static_cast<double>(roads[0].Rows) / std::chrono::duration<double>(roads[0].Time).count();
    std::printf("rows fetched per second, one row per request (FetchAbsolute over %d rows of 5 columns)\n", kRows);
    for (const Road& r : roads) {
      double rate = static_cast<double>(r.Rows) / std::chrono::duration<double>(r.Time).count();
      std::printf("%-26s %10.0f rows/s   ratio to direct %.4f\n", r.Name, rate, rate / base);
    }
    if (sink == 0) std::printf("(no row text)\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_odbc: %s\n", e.what());
    status = 1;
  }
  fs::remove_all(dir);
  return status;
}
