// PwFileC: the configuration program of the file agent: the base form, the home folder against
// which the agent resolves names, and the memory-mapped file aliases, with a test that maps an
// alias's file as the alias describes. Paths are in Windows form, as the file agent reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cfg/AliasList.h"
#include "cfg/CfgBase.h"
#include "pw/KvProgramIni.h"

enum : int {
  lblHomeDir = 1200, edtHomeDir,
  idEdtName = 1001, idEdtFileName, idBtnBrowse, idEdtFileSize, idCbReadOnly, idCbMapAll, idCbMemoryFile, idMemo1,
};

// True when the path names a folder that exists.
bool FolderExists(const std::string& Path);
// "1.5KB  (1,536 bytes)": a size in its largest fitting unit and in bytes.
std::string FileSizeText(std::int32_t Size);

class TConfigFileForm : public cfg::TConfigFormOf<pw::TPelliwenFileIniFile> {
 public:
  TConfigFileForm();
  cfg::TConfigPage& Folders() { return Page("TabDirectories"); }
  cfg::TConfigPage& Aliases() { return Page("tabAliases"); }
  cfg::TAliasList<pw::TMemMapFileAlias>& AliasList() { return FAliases; }
  bool ValidateSettings() override;
  // Maps the selected alias's file as the alias says.
  void TestAlias();

 protected:
  void LoadOwnSettings(pw::TPelliwenFileIniFile& Ini) override;
  void SaveOwnSettings(pw::TPelliwenFileIniFile& Ini) override;
  // The home folder and the files of the aliases (the memory-only ones have none).
  std::vector<cfg::TServicePlace> ServicePlaces() override;

 private:
  cfg::TConfigPage& AddOwnPages();
  cfg::TAliasList<pw::TMemMapFileAlias> FAliases;
};
