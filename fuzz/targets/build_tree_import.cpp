// A file of a build tree as the workbench imports it into its object database: the importer that
// FUZZ_IMPORTER names (one fuzz target each) reads the input as its file into a fresh CE object
// database. The files lie in a private folder seen as drive W:.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "workbench_fuzz.h"
#include "plat/fs/drives.h"
#include "plat/program.h"
#include "quvstore/QuvClass.h"
#include "quvstore/QuvObjectDatabase.h"
#include "zarvobjects/ZarvObjectDatabase.h"
#include "zarvtools/ZarvFileImports.h"
#include "zarvtools/ZarvLoaders.h"

namespace {

std::filesystem::path g_folder;

// Writes the input as the importer's file and imports it; the database holds what it made.
template <class Importer>
void Import(const std::filesystem::path& file, const CString& path, const std::uint8_t* data, std::size_t size,
            CQuvToolListener& listener, void (*prepare)(Importer&) = nullptr) {
  fuzz::WriteFile(file, data, size);
  Importer importer;
  importer.Create(&listener);
  if (prepare) prepare(importer);
  importer.ProcessFile(path);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The component description file is looked for beside the program.
  g_folder = fuzz::PrivateDriveW("pw-fuzz-import");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<CZarvObjectDatabase> database = fuzz::NewCeDatabase();
  fuzz::QuietListener listener;
#if FUZZ_IMPORTER == 1
  Import<CZarvBibFileImport>(g_folder / "test.bib", "W:\\test.bib", data, size, listener);
#elif FUZZ_IMPORTER == 2
  Import<CZarvRegFileImport>(g_folder / "test.reg", "W:\\test.reg", data, size, listener);
#elif FUZZ_IMPORTER == 3
  Import<CZarvDefFileImport>(g_folder / "coredll.def", "W:\\coredll.def", data, size, listener);
#elif FUZZ_IMPORTER == 4
  Import<CZarvCesysgenMakefileImport>(g_folder / "makefile", "W:\\makefile", data, size, listener,
                                      [](CZarvCesysgenMakefileImport& importer) {
                                        importer.SetPauses(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
                                      });
#elif FUZZ_IMPORTER == 5
  // The component description file is always the one beside the program.
  Import<CZarvComptxtFileImport>(g_folder / "program" / "ZARVCOMP.TXT", "not looked at", data, size, listener);
#elif FUZZ_IMPORTER == 6
  // The environment dump the command interpreter's SET leaves, read into a property list.
  fuzz::WriteFile(g_folder / "environment.txt", data, size);
  CZarvParseEnvironmentVariables reader;
  reader.Create(&listener);
  CQuvProperty variables;
  if (!reader.ParseFile("W:\\environment.txt", variables).IsError())
    FUZZ_CHECK(variables.GetType() == QUV_PROPERTY_TYPE_PROPERTY_LIST);
#else
#error "FUZZ_IMPORTER names the importer"
#endif
  return 0;
}
