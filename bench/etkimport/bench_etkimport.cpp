// The ETK import of a generated kit of thousands of entries into a fresh CE object database, as
// the workbench loads a build tree at start-up, set beside reading the same files in the same
// run: a CESYSGEN makefile of 40 modules, COMMON.BIB and COMMON.REG, 40 .def files, the
// component description file and 32 platforms with their PLATFORM.BIB and PLATFORM.REG, half of
// them with a project file: some 30,000 entries.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plat/fs/file.h"
#include "plat/fs/path.h"
#include "plat/program.h"
#include "pwbench/generated_tree.h"
#include "pwbench/timing.h"
#include "quvstore/QuvClass.h"
#include "zarvobjects/ZarvObjectDatabase.h"
#include "zarvobjects/ZarvVocabulary.h"
#include "zarvtools/ZarvLoaders.h"

namespace {

using namespace pwbench;

constexpr int kModules = 40;
constexpr int kComponentsPerModule = 5;
constexpr int kDefFiles = 40;
constexpr int kPlatforms = 32;
constexpr int kRounds = 3;

// Every module a rule with its components, after the rule the catalogue starts with, and the
// closing list of modules.
std::string Makefile() {
  std::string text = "# Generated CESYSGEN makefile.\r\n\r\nprep::\r\n\techo prep\r\n\r\ngwe1::\r\n";
  for (int c = 0; c < kComponentsPerModule; ++c) text += Component(static_cast<unsigned>(c)) + " ";
  text += ": $(GWES_COMPONENTS)\r\n\r\n";
  for (int m = 0; m < kModules; ++m) {
    text += Module(static_cast<unsigned>(m)) + "::\r\n\techo module " + std::to_string(m) + "\r\n";
    for (int c = 0; c < kComponentsPerModule; ++c)
      text += Component(static_cast<unsigned>(m * kComponentsPerModule + c)) + (c + 1 < kComponentsPerModule ? " " : "");
    text += " : $(" + Module(static_cast<unsigned>(m)) + "_COMPONENTS)\r\n\r\n";
  }
  text += "nk: $(NK_OBJECTS)\r\n\techo kernel\r\n\r\n";
  for (int m = 0; m < kModules; ++m) text += Module(static_cast<unsigned>(m)) + " ";
  return text + ":\r\n";
}

// A record per component: it needs its neighbour, and now and then either of two others.
std::string ComponentDescriptions() {
  std::string text = "Generated component descriptions.\r\n\r\n";
  for (int c = 0; c < kModules * kComponentsPerModule; ++c) {
    text += "Component: " + Component(static_cast<unsigned>(c)) + "\r\nDesc: generated\r\nRequires: " +
            Component(static_cast<unsigned>(c + 1));
    if (c % 4 == 0)
      text += " " + Component(static_cast<unsigned>(c + 2)) + " or " + Component(static_cast<unsigned>(c + 3));
    text += "\r\n\r\n";
  }
  return text;
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("bench_etkimport." + std::to_string(::getpid()));
  const fs::path root = dir / "WINCE";
  std::vector<CString> files;
  std::uintmax_t bytes = 0;
  auto add = [&](const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    bytes += text.size();
    files.push_back(plat::fs::toWindows(file.string()));
  };
  const fs::path oak = root / "PUBLIC/COMMON/OAK";
  add(root / "PUBLIC/COMMON/CESYSGEN/MAKEFILE", Makefile());
  add(oak / "FILES/COMMON.BIB", BibFile(0, 110));
  add(oak / "FILES/COMMON.REG", RegFile(0, 120));
  for (int i = 0; i < kDefFiles; ++i)
    add(oak / "LIB/x86/i486/CE/DEBUG" / ("GEN" + std::to_string(i) + ".DEF"), DefFile(i));
  add(dir / "program/ZARVCOMP.TXT", ComponentDescriptions());
  for (int i = 0; i < kPlatforms; ++i) {
    const std::string name = "P" + std::to_string(i);
    const fs::path platform = root / "PLATFORM" / name;
    if (i % 2 == 0)
      add(platform / (name + ".zvp"), "<PropertyList>\r\n <String Name = \"Description\" Value = \"Generated\"/>\r\n</>\r\n");
    add(platform / "FILES/PLATFORM.BIB", BibFile(i + 1, 40));
    add(platform / "FILES/PLATFORM.REG", RegFile(i + 1, 45));
  }
  ::setenv("_WINCEROOT", plat::fs::toWindows(root.string()).c_str(), 1);
  plat::setProgramFile((dir / "program" / "Zarv10").string());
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
  const double importBest = bestSeconds(kRounds, [&] {
    CZarvObjectDatabase db;
    if (CQuvError error = db.Create(Parameters(), nullptr); error.IsError()) {
      std::fprintf(stderr, "database: %s\n", static_cast<const char*>(error));
      ok = false;
      return;
    }
    CZarvEtkImport etk;
    etk.SetMakefilePauses(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    etk.Create(static_cast<CQuvToolListener*>(nullptr));
    if (CQuvError error = etk.ImportEtk(); error.IsError()) {
      std::fprintf(stderr, "import: %s\n", static_cast<const char*>(error));
      ok = false;
      return;
    }
    objects = ImportedObjects(db);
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
