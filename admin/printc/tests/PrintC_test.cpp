// PwPrintC: its names (the service word differs from the program word), its listen defaults, the
// spool folder, and its window with every page.
#include <gtest/gtest.h>

#include "PrintC.h"
#include "cfgtest/fixture.h"
#include "cfgtest/screens.h"
#include "pw/KvProgramIni.h"

namespace {

using namespace cfg;
namespace fs = std::filesystem;

class PrintConfig : public cfgtest::ConfigFixture {};

TEST_F(PrintConfig, InstallsThePrinterAgentUnderItsDisplayName) {
  pwtest::writeFile(file("PwPrint"), "program");
  fs::permissions(file("PwPrint"), fs::perms(0755));
  auto form = open<TConfigPrinterForm>("PwPrintC");
  EXPECT_EQ(form->Caption(), "Pelliwen PrintAgent Configuration");
  form->Listen().click(btnListenDefaults);
  EXPECT_EQ(form->Listen().Text(edtNetbiosName), "PelliwenPrint");
  EXPECT_EQ(form->Listen().Text(edtTcpPort), "25253");
  form->NTService().click(btnInstallService1);
  EXPECT_EQ(boxes(), std::vector<std::string>{"Successfully installed as a Windows NT Service."});
  auto s = service("PelliwenPrinterAgent");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->queryConfig()->displayName, "Pelliwen PrintAgent");
}

TEST_F(PrintConfig, TheSpoolFolderIsLoadedCheckedAndSaved) {
  // Missing: the folder beside the settings file.
  auto form = open<TConfigPrinterForm>("PwPrintC");
  EXPECT_EQ(form->Spool().Text(edtSpoolDir), file("Spool").string());
  struct Case {
    const char* typed;
    const char* message;
  };
  const Case cases[] = {{"  ", "Spool folder is required."}, {"spool/out", "The spool folder needs a full path."}};
  for (const Case& k : cases) {
    form->Spool().type(edtSpoolDir, k.typed);
    form->SetActivePage(form->Listen());
    form->btnOKClick();
    EXPECT_EQ(boxes(), std::vector<std::string>{k.message});
    EXPECT_EQ(form->ActivePage(), &form->Spool());
    EXPECT_EQ(form->Spool().Focus(), edtSpoolDir);
    EXPECT_EQ(read("PwPrint.INI"), "<none>");
  }
  form->Spool().type(edtSpoolDir, " /var/spool/pelliwen ");
  form->btnOKClick();
  EXPECT_TRUE(form->Closed());
  pw::TPelliwenPrinterIniFile ini(file("PwPrint.INI"));
  EXPECT_EQ(ini.ReadString("General", "SpoolDir", ""), "/var/spool/pelliwen");
  auto again = open<TConfigPrinterForm>("PwPrintC");
  EXPECT_EQ(again->Spool().Text(edtSpoolDir), "/var/spool/pelliwen");
}

TEST_F(PrintConfig, WindowShowsEveryPage) {
  plat::gui::testkit::ensureApp();
  TConfigPrinterForm form;
  form.ProgramFile = file("PwPrintC").string();
  TConfigWindow window(form);
  ASSERT_TRUE(window.Opened());
  EXPECT_EQ(cfgtest::grabEveryPage(window, "PwPrintC"),
            (std::vector<std::string>{"Listen", "Buffers", "NT Service", "About", "Spool"}));
}

}  // namespace
