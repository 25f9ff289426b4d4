// Installing and removing the service against a service store of the test's own: the record, the
// event source, a service already there, one that is not, a caller without the right, and a
// service program that others may change.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cfgtest/fixture.h"
#include "plat/error.h"
#include "pw/KvErrors.h"
#include "pw/KvProgramIni.h"

namespace {

using namespace cfg;
using namespace plat::scm;
using namespace plat::gui::win;
namespace fs = std::filesystem;

class TFileForm : public TConfigForm {
 protected:
  void FormCreate() override {
    IniFileClass = IniFileClassOf<pw::TPelliwenFileIniFile>();
    ProgramName = pw::ProductDisplayName + " FileAgent";
    ServiceName = pw::ProductNamePrefix + "FileAgent";
    TConfigForm::FormCreate();
  }
};

class Install : public cfgtest::ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    pwtest::writeFile(file("PwFile"), "a program");
    fs::permissions(file("PwFile"), fs::perms(0755));
  }
  std::string machineRegistry() {
    std::error_code ec;
    auto f = registry_.path() / "machine.ini";
    return fs::exists(f, ec) ? pwtest::readFile(f) : std::string();
  }
  std::string text(std::uint32_t code) { return plat::findErrorText(code).value_or("?"); }
  static std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.pop_back();
    return s;
  }
};

TEST_F(Install, ServiceNumberTwoInstallsTheNumberedServiceAndItsSource) {
  write("PwFile.INI", "[NT Services]\nServiceNumber=2\n");
  auto form = open<TFileForm>("PwFileC");
  form->NTService().click(btnInstallService2);
  EXPECT_EQ(boxes(), std::vector<std::string>{"Successfully installed as a Windows NT Service."});
  EXPECT_EQ(lastIcon(), MB_ICONINFORMATION);
  auto s = service("PelliwenFileAgent2");
  ASSERT_TRUE(s);
  auto c = s->queryConfig();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->displayName, "Pelliwen FileAgent (2)");
  EXPECT_EQ(c->startType, kServiceAutoStart);
  EXPECT_EQ(c->binaryPath, file("PwFile").string());
  EXPECT_NE(machineRegistry().find("PelliwenFileAgent2"), std::string::npos);

  // A second install finds it there.
  form->NTService().click(btnInstallService1);
  EXPECT_EQ(boxes(), std::vector<std::string>{"Error in CreateService.\r\n" + trimmed(text(1073)) + "."});
  EXPECT_EQ(lastIcon(), MB_ICONERROR);

  form->NTService().click(btnRemoveService);
  EXPECT_EQ(boxes(), std::vector<std::string>{"Successfully removed from Windows NT Services."});
  EXPECT_FALSE(service("PelliwenFileAgent2"));
  EXPECT_EQ(machineRegistry().find("PelliwenFileAgent2"), std::string::npos);

  // Gone: the remove names the failing call.
  form->NTService().click(btnRemoveService);
  EXPECT_EQ(boxes(), std::vector<std::string>{"Error in OpenService.\r\n" + trimmed(text(1060)) + "."});
}

TEST_F(Install, AProgramOthersMayChangeIsNotInstalled) {
  auto form = open<TFileForm>("PwFileC");
  struct Case {
    fs::perms program, folder;
    bool refused;
  };
  const Case cases[] = {
      {fs::perms(0775), fs::perms(0755), true},
      {fs::perms(0757), fs::perms(0755), true},
      {fs::perms(0755), fs::perms(0777), true},
      {fs::perms(0755), fs::perms(0775), true},
      {fs::perms(0755), fs::perms(0755), false},
  };
  for (const Case& k : cases) {
    fs::permissions(file("PwFile"), k.program);
    fs::permissions(programs_.path(), k.folder);
    form->NTService().click(btnInstallService1);
    auto shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].find("may be written by users other than its owner") != std::string::npos, k.refused)
        << shown[0];
    EXPECT_EQ(static_cast<bool>(service("PelliwenFileAgent")), !k.refused);
  }
  fs::permissions(programs_.path(), fs::perms(0755));
}

TEST_F(Install, ACallerWithoutTheRightGetsTheSystemsText) {
  if (::geteuid() != 0) {
    // Not root: the store of another account is out of reach already.
    fs::permissions(state_.path(), fs::perms(0555));
    auto form = open<TFileForm>("PwFileC");
    form->NTService().click(btnInstallService1);
    auto shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].substr(0, 25), "Error in CreateService.\r\n");
    fs::permissions(state_.path(), fs::perms(0755));
    return;
  }
  // As root, the install runs in a child that has become an account without rights on the store,
  // whose folders exist (made by an install and remove of root's).
  {
    auto form = open<TFileForm>("PwFileC");
    form->NTService().click(btnInstallService1);
    form->NTService().click(btnRemoveService);
    ASSERT_EQ(boxes().size(), 2u);
  }
  passwd* nobody = ::getpwnam("nobody");
  ASSERT_TRUE(nobody);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeFds[0]);
    std::string out;
    if (::setgid(nobody->pw_gid) == 0 && ::setuid(nobody->pw_uid) == 0) {
      TFileForm form;
      form.ProgramFile = file("PwFileC").string();
      form.Open();
      boxes();
      form.NTService().click(btnInstallService1);
      for (const std::string& t : boxes()) out += t + "\n";
    } else {
      out = "setuid failed";
    }
    [[maybe_unused]] ssize_t n = ::write(pipeFds[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string got;
  char buf[512];
  ssize_t n;
  while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(got, "Error in CreateService.\r\n" + trimmed(text(5)) + ".\n");
  EXPECT_FALSE(service("PelliwenFileAgent"));
}

}  // namespace
