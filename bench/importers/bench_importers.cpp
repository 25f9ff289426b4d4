// Imports a generated build tree of 200 .bib, .reg and .def files of the sizes a kit's files have
// into a fresh CE object database, as the workbench imports a tree, and sets the speed beside
// reading the same files in the same run: the kit's COMMON.BIB and COMMON.REG and its .def files
// into the ETK catalogue, each platform's PLATFORM.BIB and PLATFORM.REG into its platform. The
// files carry the conditions a kit's files carry: module and component conditions, "||" between
// operands, nested levels and plain IF blocks.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "plat/fs/drives.h"
#include "plat/fs/file.h"
#include "zarvobjects/ZarvObjectDatabase.h"
#include "zarvobjects/ZarvVocabulary.h"
#include "quvstore/QuvObjectReference.h"
#include "zarvtools/ZarvFileImports.h"
#include "pwbench/generated_tree.h"

namespace {

using namespace pwbench;

constexpr int kPlatforms = 64;  // a PLATFORM.BIB and a PLATFORM.REG each
constexpr int kDefFiles = 70;   // with COMMON.BIB and COMMON.REG, 200 files
constexpr int kRounds = 3;      // the best round counts

// The path is in the form "W:\...", for the mapped drive. A platform of 0 or more is an index into
// the vector of platform keys that each round builds anew, so the entries stay valid from one
// round's database to the next.
struct GeneratedFile {
  CString path;
  enum Kind { kBib, kReg, kDef } kind;
  int platform;  // the platform the file is imported into, -1 for the kit's catalogue
};

// Runs the work once and returns its wall time on a clock that never steps back. The time comes
// back even when the work failed, so callers look at ok before they trust it.
double Seconds(const std::function<bool()>& work, bool& ok) {
  auto start = std::chrono::steady_clock::now();
  ok = work();
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count();
}

// The caller picks the importer by the file's kind. Each file gets an importer of its own, so
// nothing one importer holds carries over to the next file.
template <class Importer>
bool ImportWith(const GeneratedFile& file, const std::vector<CQuvProperty>& platforms) {
  Importer importer;
  // With -1 both members keep the importer's defaults; otherwise both take the same platform key.
  if (file.platform >= 0) importer.m_importInto = importer.m_fileParent = platforms[file.platform];
  CQuvError error = importer.ProcessFile(file.path);
  if (!error.IsError()) return true;
  std::fprintf(stderr, "import of %s failed: %s\n", file.path.c_str(), static_cast<const char*>(error));
  return false;
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  // The process id keeps two runs at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("bench_importers." + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Must come before the first read or import, since the recorded paths name drive W.
  plat::fs::setDrive('W', dir.string());

  std::vector<GeneratedFile> files;
  std::uintmax_t bytes = 0;
  // Writes one file and records it under its drive path: "PLATFORM/P0/FILES/PLATFORM.BIB" is
  // written below dir and recorded as "W:\PLATFORM\P0\FILES\PLATFORM.BIB".
  auto add = [&](const std::string& name, const std::string& text, GeneratedFile::Kind kind, int platform) {
    fs::create_directories((dir / name).parent_path());
    // Binary mode writes the text unchanged, and the temporary stream closes at the end of the
    // statement, before anything reads the file.
    std::ofstream(dir / name, std::ios::binary) << text;
    bytes += text.size();
    CString path = "W:\\" + name;
    std::replace(path.begin(), path.end(), '/', '\\');
    files.push_back({path, kind, platform});
  };
  // Files are imported in the order they are added here, the kit's own before those of the
  // platforms.
  add("COMMON.BIB", BibFile(0, 110), GeneratedFile::kBib, -1);
  add("COMMON.REG", RegFile(0, 160), GeneratedFile::kReg, -1);
  for (int i = 0; i < kDefFiles; ++i) add("GEN" + std::to_string(i) + ".DEF", DefFile(i), GeneratedFile::kDef, -1);
  for (int i = 0; i < kPlatforms; ++i) {
    std::string folder = "PLATFORM/P" + std::to_string(i) + "/FILES/";
    add(folder + "PLATFORM.BIB", BibFile(i + 1, 40), GeneratedFile::kBib, i);
    add(folder + "PLATFORM.REG", RegFile(i + 1, 45), GeneratedFile::kReg, i);
  }
  const double megabytes = static_cast<double>(bytes) / 1e6;

  bool ok = true;
  // Larger than any real time, so the first round always replaces it.
  double readBest = 1e30, importBest = 1e30;
  std::size_t objects = 0;
  for (int round = 0; round < kRounds && ok; ++round) {
    // Starts at zero in every round, because the total is compared with the bytes written once.
    std::size_t read = 0;
    readBest = std::min(readBest, Seconds(
                                      [&] {
                                        for (const GeneratedFile& file : files) {
                                          std::string data;
                                          if (plat::fs::readWholeFile(file.path, data) != plat::fs::kOk) return false;
                                          read += data.size();
                                        }
                                        // A file that came back shorter or longer than written
                                        // fails the run instead of skewing the rate.
                                        return read == bytes;
                                      },
                                      ok));
    if (!ok) break;

    // A new database each round keeps objects of an earlier round out of the import. Creating it
    // and its platforms stays outside the timed part.
    CZarvObjectDatabase db;
    CQuvError opened = db.Create(Parameters(), nullptr);
    std::vector<CQuvProperty> platforms;
    // The condition also covers a failed Create above: then no platform is made and the check
    // below ends the run.
    for (int i = 0; i < kPlatforms && !opened.IsError(); ++i) {
      CQuvProperty properties;
      properties.AddProperty(CQuvProperty(g_cClassName, g_cCZarvPlatform.str()));
      properties.AddProperty(CQuvProperty(g_cName, "P" + std::to_string(i)));
      CQuvObjectReference platform;
      opened = platform.Create(properties, false, false);
      // Pushed in order of i, so platforms[i] is the key for files recorded with platform i.
      platforms.push_back(platform.GetObjectKey());
    }
    if (opened.IsError()) {
      std::fprintf(stderr, "database: %s\n", static_cast<const char*>(opened));
      ok = false;
      break;
    }
    importBest = std::min(importBest, Seconds(
                                          [&] {
                                            for (const GeneratedFile& file : files) {
                                              bool imported =
                                                  file.kind == GeneratedFile::kBib
                                                      ? ImportWith<CZarvBibFileImport>(file, platforms)
                                                  : file.kind == GeneratedFile::kReg
                                                      ? ImportWith<CZarvRegFileImport>(file, platforms)
                                                      : ImportWith<CZarvDefFileImport>(file, platforms);
                                              // The first failed import stops the round; its short
                                              // time may land in importBest, but ok is then false
                                              // and no figure is printed.
                                              if (!imported) return false;
                                            }
                                            return true;
                                          },
                                          ok));
    // Counted after the clock has stopped and while the database still exists; the last round's
    // count stands.
    objects = ImportedObjects(db);
  }
  // Failures inside the loop break out rather than return, so the folder is removed for them too.
  fs::remove_all(dir);
  // Zero objects counts as a failure, which also keeps the cost per object from dividing by zero.
  if (!ok || objects == 0) return 1;

  const double readRate = megabytes / readBest, importRate = megabytes / importBest;
  std::printf("importers: %zu .bib, .reg and .def files, %.1f MB, %zu objects made\n", files.size(), megabytes,
              objects);
  std::printf("  read the files   %9.1f MB/s\n", readRate);
  std::printf("  import the files %9.1f MB/s  (%.4f of reading)\n", importRate, importRate / readRate);
  // For example, 0.5 s over 20,000 objects gives 25 us each.
  std::printf("  cost per object  %9.2f us  (import time over the %zu objects made)\n",
              importBest / static_cast<double>(objects) * 1e6, objects);
  return 0;
}
