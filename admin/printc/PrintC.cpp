/*
 * Adds a single page with one setting, the spool folder, to the shared configuration form. Loading
 * fills the edit box from the settings file, the check refuses an empty or relative path, and
 * saving writes the text back. The check, the save and the list of places each trim the text
 * themselves, so all three see the same path.
 */
#include "PrintC.h"

#include <filesystem>

#include "pw/KvErrors.h"
#include "pw/KvProgramIni.h"
#include "pw/Strings.h"

using namespace plat::gui;

TConfigPrinterForm::TConfigPrinterForm() : TConfigFormOf("PrintAgent", "PrinterAgent") {
  AddPage(std::make_unique<cfg::TConfigPage>(
      "tabSpool", DialogTemplate{"Spool",
                                 276,
                                 176,
                                 {
                                     {lblSpoolDir, ControlKind::Static, "", 10, 10, 256, 40, 0, {}, "lblSpoolDir"},
                                     {-1, ControlKind::Static, "Spool &Folder:", 10, 60, 60, 8},
                                     {edtSpoolDir, ControlKind::Edit, "", 70, 58, 196, 12, kAutoHScroll, {},
                                      "edtSpoolDir"},
                                 },
                                 "tabSpool"}));
}

void TConfigPrinterForm::LoadOwnSettings(pw::TPelliwenPrinterIniFile& Ini) {
  Spool().SetText(lblSpoolDir, "Print jobs that a client sends to a file are written to this folder, and only "
                               "to this folder. The " + pw::ProductDisplayName +
                               " PrintAgent creates it when it is missing.");
  Spool().SetText(edtSpoolDir, Ini.GetSpoolDir());
}

bool TConfigPrinterForm::ValidateSettings() {
  // The shared checks go first, so a fault they report is settled before this page is looked at.
  if (!TConfigForm::ValidateSettings()) return false;
  std::string dir = pw::Trim(Spool().Text(edtSpoolDir));
  if (dir.empty()) return Fail(Spool(), edtSpoolDir, "Spool folder is required.");
  // "spool/out" is refused here, "/var/spool/pelliwen" passes. A relative path would depend on the
  // working directory of whichever process reads it.
  if (!std::filesystem::path(dir).is_absolute())
    return Fail(Spool(), edtSpoolDir, "The spool folder needs a full path.");
  return true;
}

void TConfigPrinterForm::SaveOwnSettings(pw::TPelliwenPrinterIniFile& Ini) {
  Ini.SetSpoolDir(pw::Trim(Spool().Text(edtSpoolDir)));
}

std::vector<cfg::TServicePlace> TConfigPrinterForm::ServicePlaces() {
  const std::string dir = pw::Trim(Spool().Text(edtSpoolDir));
  // An empty box gives no place at all instead of one with an empty path.
  if (dir.empty()) return {};
  return {{dir, "its spool folder", true, true, true}};
}
