// A whole generated kit as the workbench loads it at start-up: a CESYSGEN makefile of 40 modules,
// COMMON.BIB and COMMON.REG, 40 .def files, the component description file beside the program and
// 32 platforms with their PLATFORM.BIB and PLATFORM.REG, half of them with a project file: some
// 30,000 entries. The ETK import benchmark times it; the workbench's own test loads it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pwbench/generated_tree.h"

namespace pwbench {

struct GeneratedKit {
  std::filesystem::path root;     // the kit's WINCE folder, for _WINCEROOT
  std::filesystem::path program;  // the program file whose folder holds the component descriptions
  std::vector<std::filesystem::path> files;
  std::uintmax_t bytes = 0;
};

namespace kit {

constexpr int kModules = 40;
constexpr int kComponentsPerModule = 5;
constexpr int kDefFiles = 40;
constexpr int kPlatforms = 32;

// Every module a rule with its components, after the rule the catalogue starts with, and the
// closing list of modules.
inline std::string Makefile() {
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
inline std::string ComponentDescriptions() {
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

}  // namespace kit

// Writes the kit below dir: dir/WINCE and dir/program.
inline GeneratedKit WriteGeneratedKit(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  GeneratedKit made;
  made.root = dir / "WINCE";
  made.program = dir / "program" / "Zarv10";
  auto add = [&](const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    made.bytes += text.size();
    made.files.push_back(file);
  };
  const fs::path oak = made.root / "PUBLIC/COMMON/OAK";
  add(made.root / "PUBLIC/COMMON/CESYSGEN/MAKEFILE", kit::Makefile());
  add(oak / "FILES/COMMON.BIB", BibFile(0, 110));
  add(oak / "FILES/COMMON.REG", RegFile(0, 120));
  for (int i = 0; i < kit::kDefFiles; ++i)
    add(oak / "LIB/x86/i486/CE/DEBUG" / ("GEN" + std::to_string(i) + ".DEF"), DefFile(i));
  add(made.program.parent_path() / "ZARVCOMP.TXT", kit::ComponentDescriptions());
  for (int i = 0; i < kit::kPlatforms; ++i) {
    const std::string name = "P" + std::to_string(i);
    const fs::path platform = made.root / "PLATFORM" / name;
    if (i % 2 == 0)
      add(platform / (name + ".zvp"), "<PropertyList>\r\n <String Name = \"Description\" Value = \"Generated\"/>\r\n</>\r\n");
    add(platform / "FILES/PLATFORM.BIB", BibFile(i + 1, 40));
    add(platform / "FILES/PLATFORM.REG", RegFile(i + 1, 45));
  }
  return made;
}

}  // namespace pwbench
