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

namespace {

constexpr int kPlatforms = 64;  // a PLATFORM.BIB and a PLATFORM.REG each
constexpr int kDefFiles = 70;   // with COMMON.BIB and COMMON.REG, 200 files
constexpr int kRounds = 3;      // the best round counts

CString Module(unsigned i) { return "MOD" + std::to_string(i % 40); }
CString Component(unsigned i) { return "COMP" + std::to_string(i % 200); }

// A condition line of the kind the files mix: a module, a component, or two alternatives.
std::string Condition(unsigned i) {
  switch (i % 3) {
    case 0:
      return "; @CESYSGEN IF CE_MODULES_" + Module(i);
    case 1:
      return "; @CESYSGEN IF " + Module(i) + "_" + Component(i);
    default:
      return "; @CESYSGEN IF " + Module(i) + "_" + Component(i) + " || CE_MODULES_" + Module(i + 7);
  }
}

// Two sections of entries, a condition around every eight lines, nested now and then, plain IF
// blocks, comments: about 30 KB for 55 blocks.
std::string BibFile(int file, int blocks) {
  std::string text = "; Image content, generated.\r\n\r\nMODULES\r\n";
  unsigned n = static_cast<unsigned>(file) * 1000;
  for (int block = 0; block < blocks; ++block, ++n) {
    if (block == blocks / 2) text += "\r\nFILES\r\n";
    bool plainIf = block % 9 == 4;
    text += plainIf ? "IF IMGFLAG" + std::to_string(block % 5) + " !\r\n" : Condition(n) + "\r\n";
    if (block % 6 == 1) text += Condition(n + 3) + "\r\n";
    for (int line = 0; line < 8; ++line) {
      std::string name = "file" + std::to_string(file) + "_" + std::to_string(block) + "_" + std::to_string(line);
      char entry[160];
      std::snprintf(entry, sizeof entry, "   %-20s $(_FLATRELEASEDIR)\\%-24s NK  %s\r\n", (name + ".dll").c_str(),
                    (name + ".dll").c_str(), line % 3 ? "SH" : "");
      text += entry;
    }
    if (block % 6 == 1) text += "; @CESYSGEN ENDIF\r\n";
    text += plainIf ? "ENDIF\r\n" : "; @CESYSGEN ENDIF\r\n";
    text += "\r\n";
  }
  return text;
}

// Keys of eight values of every type under conditions: about 40 KB for 70 keys.
std::string RegFile(int file, int keys) {
  std::string text = "; Registry content, generated.\r\n\r\n";
  unsigned n = static_cast<unsigned>(file) * 1000 + 5;
  for (int key = 0; key < keys; ++key, ++n) {
    text += Condition(n) + "\r\n";
    text += "[HKEY_LOCAL_MACHINE\\Drivers\\Generated" + std::to_string(file) + "\\Key " + std::to_string(key) + "]\r\n";
    text += "   \"Dll\"=\"driver" + std::to_string(key) + ".dll\"\r\n";
    text += "   \"Prefix\"=\"DRV\"\r\n";
    text += "   \"Index\"=dword:" + std::to_string(key % 10) + "\r\n";
    text += "   \"Order\"=dword:00000010\r\n";
    text += "   @=\"Generated driver\"\r\n";
    if (key % 4 == 0) text += "IF IMGNOTHING\r\n   \"Skipped\"=dword:1\r\nENDIF\r\n";
    text += "   \"Data\"=hex:01,02,03,04,05,06,07,08,\\\r\n        09,0a,0b,0c\r\n";
    text += "   \"Names\"=multi_sz:\"first\",\"second, with comma\",\"third\"\r\n";
    text += "   \"Title\"=\"A driver of the generated tree, number " + std::to_string(key) + "\"\r\n";
    text += "; @CESYSGEN ENDIF\r\n\r\n";
  }
  return text;
}

// About 15 KB: a header, then exports with ordinals, some under conditions: mostly on components
// of the file's own module, now and then on another module of the kit.
std::string DefFile(int file) {
  std::string text = "; Module definition, generated.\r\nLIBRARY GEN" + std::to_string(file) +
                     "\r\nDESCRIPTION \"Generated module\"\r\n\r\nEXPORTS\r\n";
  unsigned n = static_cast<unsigned>(file) * 1000 + 11;
  for (int block = 0; block < 40; ++block, ++n) {
    bool conditional = block % 3 == 0;
    if (conditional)
      text += block % 4 == 0 ? Condition(n) + "\r\n"
                             : "; @CESYSGEN IF GEN" + std::to_string(file) + "_PART" + std::to_string(block % 5) + "\r\n";
    for (int line = 0; line < 12; ++line) {
      int ordinal = block * 12 + line;
      // Some names repeat from file to file, as the kit's libraries export the same functions.
      std::string name = line == 0 ? "SharedFunction" + std::to_string(block)
                                   : "Gen" + std::to_string(file) + "Function" + std::to_string(ordinal);
      text += "    " + name + " @" + std::to_string(ordinal + 1) + (line % 5 == 0 ? " NONAME" : "") + "\r\n";
    }
    if (conditional) text += "; @CESYSGEN ENDIF\r\n";
  }
  return text;
}

struct GeneratedFile {
  CString path;
  enum Kind { kBib, kReg, kDef } kind;
  int platform;  // the platform the file is imported into, -1 for the kit's catalogue
};

double Seconds(const std::function<bool()>& work, bool& ok) {
  auto start = std::chrono::steady_clock::now();
  ok = work();
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count();
}

CQuvProperty Parameters() {
  auto list = [](const CString& name, std::initializer_list<CQuvProperty> children) {
    CQuvProperty p(name);
    p.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
    for (const CQuvProperty& child : children) p.AddProperty(child);
    return p;
  };
  return list("", {list(g_cClassTable, {CQuvProperty(g_cTableSize, 40u)}),
                   list(g_cThreadTable, {CQuvProperty(g_cTableSize, 20u)}),
                   CQuvProperty(g_cThreadPropertySheetImplementationModule, CString("ZARVOBJECTS.DLL")),
                   CQuvProperty(g_cThreadPropertySheetClassName, CString("CZarvThreadPropertySheet")),
                   CQuvProperty(g_cRelationshipPropertySheetImplementationModule, CString("ZARVOBJECTS.DLL")),
                   CQuvProperty(g_cRelationshipPropertySheetClassName, CString("CZarvRelationshipPropertySheet"))});
}

template <class Importer>
bool ImportWith(const GeneratedFile& file, const std::vector<CQuvProperty>& platforms) {
  Importer importer;
  if (file.platform >= 0) importer.m_importInto = importer.m_fileParent = platforms[file.platform];
  CQuvError error = importer.ProcessFile(file.path);
  if (!error.IsError()) return true;
  std::fprintf(stderr, "import of %s failed: %s\n", file.path.c_str(), static_cast<const char*>(error));
  return false;
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("bench_importers." + std::to_string(::getpid()));
  fs::create_directories(dir);
  plat::fs::setDrive('W', dir.string());

  std::vector<GeneratedFile> files;
  std::uintmax_t bytes = 0;
  auto add = [&](const std::string& name, const std::string& text, GeneratedFile::Kind kind, int platform) {
    fs::create_directories((dir / name).parent_path());
    std::ofstream(dir / name, std::ios::binary) << text;
    bytes += text.size();
    CString path = "W:\\" + name;
    std::replace(path.begin(), path.end(), '/', '\\');
    files.push_back({path, kind, platform});
  };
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
  double readBest = 1e30, importBest = 1e30;
  std::size_t objects = 0;
  for (int round = 0; round < kRounds && ok; ++round) {
    std::size_t read = 0;
    readBest = std::min(readBest, Seconds(
                                      [&] {
                                        for (const GeneratedFile& file : files) {
                                          std::string data;
                                          if (plat::fs::readWholeFile(file.path, data) != plat::fs::kOk) return false;
                                          read += data.size();
                                        }
                                        return read == bytes;
                                      },
                                      ok));
    if (!ok) break;

    CZarvObjectDatabase db;
    CQuvError opened = db.Create(Parameters(), nullptr);
    std::vector<CQuvProperty> platforms;
    for (int i = 0; i < kPlatforms && !opened.IsError(); ++i) {
      CQuvProperty properties;
      properties.AddProperty(CQuvProperty(g_cClassName, g_cCZarvPlatform.str()));
      properties.AddProperty(CQuvProperty(g_cName, "P" + std::to_string(i)));
      CQuvObjectReference platform;
      opened = platform.Create(properties, false, false);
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
                                              if (!imported) return false;
                                            }
                                            return true;
                                          },
                                          ok));
    CQuvProperty all;
    for (const CZarvName* name : {&g_cCZarvBibFileFile, &g_cCZarvRegFileKey, &g_cCZarvRegFileValue, &g_cCZarvFunction,
                                  &g_cCZarvCeModule, &g_cCZarvCeComponent, &g_cCZarvDependency}) {
      CQuvProperty criteria;
      criteria.AddProperty(CQuvProperty(g_cClassName, name->str()));
      db.SelectObjects(criteria, all, true);
    }
    objects = all.GetCount();
  }
  fs::remove_all(dir);
  if (!ok) return 1;

  const double readRate = megabytes / readBest, importRate = megabytes / importBest;
  std::printf("importers: %zu .bib, .reg and .def files, %.1f MB, %zu objects made\n", files.size(), megabytes,
              objects);
  std::printf("  read the files   %9.1f MB/s\n", readRate);
  std::printf("  import the files %9.1f MB/s  (%.4f of reading)\n", importRate, importRate / readRate);
  return 0;
}
