// The ETK import of a generated kit of thousands of entries (pwbench/generated_kit.h) into a
// fresh CE object database, as the workbench loads a build tree at start-up, set beside reading
// the same files in the same run.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "plat/fs/file.h"
#include "plat/fs/path.h"
#include "plat/program.h"
#include "pwbench/generated_kit.h"
#include "pwbench/timing.h"
#include "quvstore/QuvClass.h"
#include "zarvobjects/ZarvObjectDatabase.h"
#include "zarvobjects/ZarvVocabulary.h"
#include "zarvtools/ZarvLoaders.h"

namespace {

using namespace pwbench;

constexpr int kRounds = 3;

}  // namespace

int main() {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("bench_etkimport." + std::to_string(::getpid()));
  const GeneratedKit kit = WriteGeneratedKit(dir);
  std::vector<CString> files;
  for (const fs::path& file : kit.files) files.push_back(plat::fs::toWindows(file.string()));
  const std::uintmax_t bytes = kit.bytes;
  ::setenv("_WINCEROOT", plat::fs::toWindows(kit.root.string()).c_str(), 1);
  plat::setProgramFile(kit.program.string());
  const double megabytes = static_cast<double>(bytes) / 1e6;

  bool ok = true;
  const double readBest = bestSeconds(kRounds, [&] {
    std::uintmax_t read = 0;
    for (const CString& file : files) {
      std::string data;
      if (plat::fs::readWholeFile(file, data) != plat::fs::kOk) ok = false;
      read += data.size();
    }
    if (read != bytes) ok = false;
  });
  std::size_t objects = 0;
  // From opening the database to closing it again, without the bench's own count of what was made.
  const double importBest = bestTimedSeconds(kRounds, [&] {
    const auto start = std::chrono::steady_clock::now();
    auto db = std::make_unique<CZarvObjectDatabase>();
    if (CQuvError error = db->Create(Parameters(), nullptr); error.IsError()) {
      std::fprintf(stderr, "database: %s\n", static_cast<const char*>(error));
      ok = false;
      return 0.0;
    }
    CZarvEtkImport etk;
    etk.SetMakefilePauses(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    etk.Create(static_cast<CQuvToolListener*>(nullptr));
    if (CQuvError error = etk.ImportEtk(); error.IsError()) {
      std::fprintf(stderr, "import: %s\n", static_cast<const char*>(error));
      ok = false;
      return 0.0;
    }
    const double imported = secondsSince(start);
    objects = ImportedObjects(*db);
    const auto closing = std::chrono::steady_clock::now();
    db.reset();
    return imported + secondsSince(closing);
  });
  // Opening alone, as every import into a fresh database starts: the schema, the class records with
  // their pictures, and the objects every workspace starts with; closing it again counts too.
  constexpr int kOpens = 20;
  const double openBest = bestSeconds(kRounds, [&] {
    for (int i = 0; i < kOpens && ok; ++i) {
      CZarvObjectDatabase db;
      if (db.Create(Parameters(), nullptr).IsError()) ok = false;
    }
  }) / kOpens;
  fs::remove_all(dir);
  if (!ok || objects == 0) return 1;

  const double readRate = megabytes / readBest, importRate = megabytes / importBest;
  std::printf("etkimport: %zu files of a generated kit, %.1f MB, %zu objects made\n", files.size(), megabytes, objects);
  std::printf("  read the files     %9.1f MB/s\n", readRate);
  std::printf("  ETK import         %9.1f MB/s  (%.4f of reading, %.2f s)\n", importRate, importRate / readRate,
              importBest);
  std::printf("  cost per object    %9.2f us  (import time over the %zu objects made)\n",
              importBest / static_cast<double>(objects) * 1e6, objects);
  std::printf("  open a fresh database %6.2f ms  (%.0f opens/s; %.4f of the import)\n", openBest * 1e3, 1.0 / openBest,
              openBest / importBest);
  return 0;
}
