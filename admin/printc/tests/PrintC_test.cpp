// PwPrintC: its names (the service word differs from the program word), its listen defaults, the
// spool folder, and its window with every page.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "PrintC.h"
#include "cfgtest/fixture.h"
#include "cfgtest/screens.h"
#include "pw/KvProgramIni.h"
#include "pwtest/cups_server.h"
#include "pwtest/require.h"

namespace {

using namespace cfg;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

// The set-up of the README, as root: configure, install, OK, start as the service's account, and
// the agent prints a job to a file of its spool folder, which it makes beside its program.
TEST_F(PrintConfig, InstalledTheAgentWritesItsOutputFilesToItsSpoolFolderAsItsAccount) {
  PWTEST_REQUIRE(::geteuid() == 0, "a service runs as an account of its own only when root installs it");
  PWTEST_REQUIRE_CUPSD();
  pwtest::CupsServer cups;
  // The print server of the machine, as the service manager passes it on.
  ::setenv("CUPS_SERVER", cups.address().c_str(), 1);
  copyProgram("PwPrint");
  const std::uint16_t port = pwtest::freePort();
  auto form = open<TConfigPrinterForm>("PwPrintC");
  form->Listen().type(edtTcpPort, std::to_string(port));
  form->NTService().click(btnInstallService1);
  EXPECT_EQ(boxes(), std::vector<std::string>{"Successfully installed as a Windows NT Service."});
  form->btnOKClick();
  ASSERT_TRUE(form->Closed());
  auto account = service("PelliwenPrinterAgent")->runAccount();
  ASSERT_TRUE(account);
  struct stat st {};
  ASSERT_EQ(::stat(file("Spool").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, account->uid);

  pwtest::LineClient client;
  ASSERT_TRUE(startAndConnect("PelliwenPrinterAgent", port, client));
  EXPECT_EQ(client.request("01.setname " + cups.queue()), "01 000");
  EXPECT_EQ(client.request("02.append to the file"), "02 000");
  EXPECT_EQ(client.request("03.setfile out.prn"), "03 000");
  EXPECT_EQ(client.request("04.print").substr(0, 7), "04 000 ");
  client.close();
  ::unsetenv("CUPS_SERVER");
  EXPECT_EQ(read("Spool/out.prn"), "to the file");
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
