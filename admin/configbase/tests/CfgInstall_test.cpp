// Installing and removing the service against a service store of the test's own: the record, the
// event source, a service already there, one that is not, a caller without the right, a service
// program that is missing or that others may change, a settings file that others may change, and
// what the service's account needs of its program and its settings file.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cfgtest/fixture.h"
#include "pwtest/require.h"
#include "plat/error.h"
#include "pw/KvErrors.h"
#include "pw/KvProgramIni.h"

namespace {

using namespace cfg;
using namespace plat::scm;
using namespace plat::gui::win;
namespace fs = std::filesystem;

// The form of the service whose settings file holds no credentials. Opened as PwFileC, it installs
// the program PwFile and reads PwFile.INI beside it, which is why the tests arrange those two
// files.
class TFileForm : public TConfigForm {
 protected:
  // The three members are filled before the base FormCreate runs, so that it already finds the
  // file class and both names set.
  void FormCreate() override {
    IniFileClass = IniFileClassOf<pw::TPelliwenFileIniFile>();
    ProgramName = pw::ProductDisplayName + " FileAgent";
    ServiceName = pw::ProductNamePrefix + "FileAgent";
    TConfigForm::FormCreate();
  }
};

// A form whose settings file holds credentials.
class TOdbcForm : public TConfigForm {
 protected:
  // Program and service names differ in case here: the program is "OdbcAgent", the service
  // "ODBCAgent". Lookups in the tests must therefore ask for "PelliwenODBCAgent".
  void FormCreate() override {
    IniFileClass = IniFileClassOf<pw::TPelliwenOdbcIniFile>();
    ProgramName = pw::ProductDisplayName + " OdbcAgent";
    ServiceName = pw::ProductNamePrefix + "ODBCAgent";
    TConfigForm::FormCreate();
  }
};

// Every test here starts from a program PwFile that an install accepts; each then spoils the one
// thing it is about.
class Install : public cfgtest::ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    pwtest::writeFile(file("PwFile"), "a program");
    // Set outright, because the install looks at these bits: without execute bits (0644) or with
    // write for group or others (0775, 0757) the program is refused.
    fs::permissions(file("PwFile"), fs::perms(0755));
  }
  // The text of the machine's registry file, or an empty string while there is none. A search for
  // a service's name then gives npos both when the file was never made and when the entry is gone.
  std::string machineRegistry() {
    std::error_code ec;
    auto f = registry_.path() / "machine.ini";
    return fs::exists(f, ec) ? pwtest::readFile(f) : std::string();
  }
  // A code without a text gives "?", so a comparison fails with readable output instead of an
  // exception.
  std::string text(std::uint32_t code) { return plat::findErrorText(code).value_or("?"); }
  // stat follows symbolic links, so this answers for the target. If it fails, the check has
  // already recorded that, and the zeroed struct that comes back would read as owner 0 and mode 0.
  struct stat status(const std::string& name) {
    struct stat st {};
    EXPECT_EQ(::stat(file(name).c_str(), &st), 0) << name;
    return st;
  }
  // The account the service runs as: its own, which its first install makes.
  plat::scm::ServiceAccount account(const std::string& service = "PelliwenFileAgent") {
    // Asks for the account first. If there is none yet and the test runs as root, it creates a
    // throwaway service and removes it at once: the account outlasts the service, so the second
    // question finds it and the service's name is free again for the test.
    auto m = plat::scm::ServiceManager::open("");
    auto a = m->runAccount("", service);
    if (!a && ::geteuid() == 0) {
      plat::scm::ServiceSpec spec;
      spec.name = service;
      spec.binaryPath = "/usr/bin/true";
      if (auto s = m->createService(spec)) s->remove();
      a = m->runAccount("", service);
    }
    EXPECT_TRUE(a) << service;
    return a ? *a : plat::scm::ServiceAccount{};
  }
  // Cuts trailing full stops and blanks from a system text, so that the expected message can add
  // exactly one: "Denied. " becomes "Denied", and the test appends ".".
  static std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.pop_back();
    return s;
  }
};

// The number from the settings file goes into every name: 2 gives the service "PelliwenFileAgent2"
// and the display name "Pelliwen FileAgent (2)". Install and remove must both build the name this
// way, or the remove would look for another service.
TEST_F(Install, ServiceNumberTwoInstallsTheNumberedServiceAndItsSource) {
  write("PwFile.INI", "[NT Services]\nServiceNumber=2\n");
  auto form = open<TFileForm>("PwFileC");
  // This button installs with automatic start, which the check of startType below relies on.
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
  // The event source is looked for by the service's name in the machine's registry text; the
  // remove further down has to take it out again.
  EXPECT_NE(machineRegistry().find("PelliwenFileAgent2"), std::string::npos);

  // A second install finds it there.
  form->NTService().click(btnInstallService1);
  // 1073 is the Windows code for a service that already exists. The box names the failing call on
  // its first line and the system's text on the second.
  EXPECT_EQ(boxes(), std::vector<std::string>{"Error in CreateService.\r\n" + trimmed(text(1073)) + "."});
  EXPECT_EQ(lastIcon(), MB_ICONERROR);

  form->NTService().click(btnRemoveService);
  EXPECT_EQ(boxes(), std::vector<std::string>{"Successfully removed from Windows NT Services."});
  EXPECT_FALSE(service("PelliwenFileAgent2"));
  EXPECT_EQ(machineRegistry().find("PelliwenFileAgent2"), std::string::npos);

  // Gone: the remove names the failing call.
  form->NTService().click(btnRemoveService);
  // 1060 is the Windows code for a service that does not exist.
  EXPECT_EQ(boxes(), std::vector<std::string>{"Error in OpenService.\r\n" + trimmed(text(1060)) + "."});
}

// Write permission for group or others is enough for a refusal, on the program or on its folder.
// The folder counts because whoever may write it can replace the program without writing to the
// program itself.
TEST_F(Install, AProgramOthersMayChangeIsNotInstalled) {
  auto form = open<TFileForm>("PwFileC");
  struct Case {
    fs::perms program, folder;
    bool refused;
  };
  // The accepted row has to stay last. It leaves its service installed, so a row after it would
  // meet a service that already exists.
  const Case cases[] = {
      {fs::perms(0775), fs::perms(0755), true},
      {fs::perms(0757), fs::perms(0755), true},
      {fs::perms(0755), fs::perms(0777), true},
      {fs::perms(0755), fs::perms(0775), true},
      {fs::perms(0755), fs::perms(0755), false},
  };
  for (const Case& k : cases) {
    // Both modes are set in every round, so no row inherits anything from the one before.
    fs::permissions(file("PwFile"), k.program);
    fs::permissions(programs_.path(), k.folder);
    form->NTService().click(btnInstallService1);
    auto shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].find("may be written by users other than its owner") != std::string::npos, k.refused)
        << shown[0];
    // The store is checked as well as the text: a refused install must leave no service behind.
    EXPECT_EQ(static_cast<bool>(service("PelliwenFileAgent")), !k.refused);
  }
  fs::permissions(programs_.path(), fs::perms(0755));
}

// Goes through what an install refuses beforehand, each with its own reason, and the settings
// files it accepts. The rows share one folder and build on each other in order.
TEST_F(Install, AServiceThatCannotWorkIsNotInstalled) {
  const bool root = ::geteuid() == 0;
  const std::string program = file("PwFile").string();
  const std::string settings = file("PwFile.INI").string();
  // Returns a function that writes the settings file and gives it the mode; nothing happens until
  // a row's arrange is called. The parameters are captured by copy, since they are gone by then.
  auto settingsMode = [&](mode_t mode, std::optional<gid_t> group = std::nullopt) {
    return [=, this] {
      write("PwFile.INI", "[General]\nHomeDir=Z:\\srv\n");
      if (group) {
        // An owner of -1 leaves the owner as it is and changes the group alone. A failing ASSERT
        // inside this lambda leaves only the lambda, not the test.
        ASSERT_EQ(::chown(settings.c_str(), static_cast<uid_t>(-1), *group), 0);
      }
      ASSERT_EQ(::chmod(settings.c_str(), mode), 0);
    };
  };
  // Kept in one string because the check below also compares against it, to decide whether the
  // advice about removing write permission belongs to the message.
  const std::string othersMayWrite = "its settings file " + settings + " may be written by users other than its owner.";
  struct Case {
    const char* name;
    bool needsRoot;
    std::function<void()> arrange;
    std::string refusal;  // empty: it is installed
  };
  // The first three rows spoil the program, and the fourth makes it good again for all that
  // follow, so the order matters. Mode 0664 appears twice: it is refused for group 4322 and
  // accepted for the service's own group, so the group decides and not the bit alone.
  const std::vector<Case> cases{
      {"missing program", false, [&] { fs::remove(program); }, "it does not exist."},
      {"program without execute bits", false,
       [&] {
         pwtest::writeFile(program, "a program");
         fs::permissions(program, fs::perms(0644));
       },
       "it is not an executable program."},
      {"a folder for a program", false,
       [&] {
         fs::remove(program);
         fs::create_directory(program);
         fs::permissions(program, fs::perms(0755));
       },
       "it is not an executable program."},
      {"settings writable by all", false,
       [&] {
         fs::remove(program);
         pwtest::writeFile(program, "a program");
         fs::permissions(program, fs::perms(0755));
         // The second pair of parentheses runs the returned function at once, within this row's
         // own arrangement.
         settingsMode(0666)();
       },
       othersMayWrite},
      {"settings writable by others", false, settingsMode(0646), othersMayWrite},
      {"settings writable by another group", true, settingsMode(0664, 4322), othersMayWrite},
      {"settings writable by the service's group", true, settingsMode(0664, account().gid), ""},
      {"settings writable by their owner only", false, settingsMode(0644), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Skipped before arrange, so a run without root leaves the files as the previous row had them.
    if (c.needsRoot && !root) continue;
    c.arrange();
    auto form = open<TFileForm>("PwFileC");
    // Drops what opening the form may have shown, so that the first box below is the install's.
    boxes();
    form->NTService().click(btnInstallService1);
    auto shown = boxes();
    ASSERT_FALSE(shown.empty());
    if (c.refusal.empty()) {
      // Only the first box is compared, because a warning about what the service's account can
      // reach may follow it.
      EXPECT_EQ(shown[0], "Successfully installed as a Windows NT Service.");
      ASSERT_TRUE(service("PelliwenFileAgent"));
      // Removed again, or the next row's install would find the service there.
      form->NTService().click(btnRemoveService);
      boxes();
    } else {
      // The whole list is compared, so a refusal shows exactly one box and nothing of an install
      // after it.
      EXPECT_EQ(shown, std::vector<std::string>{"The service program " + program +
                                                " cannot be installed as a service: " + c.refusal +
                                                (c.refusal == othersMayWrite ? "\r\n\r\nRemove the write permission "
                                                                               "of group and others, then install it "
                                                                               "again."
                                                                             : "")});
      EXPECT_EQ(lastIcon(), MB_ICONERROR);
      EXPECT_FALSE(service("PelliwenFileAgent"));
    }
  }
}

// Follows the owner and mode of a credentials file from a save before the install, through the
// install and a later save, to the cases where the file must stay root's.
TEST_F(Install, ASettingsFileOfCredentialsBelongsToTheServicesAccount) {
  PWTEST_REQUIRE(::geteuid() == 0, "giving a file to the service's account needs root");
  pwtest::writeFile(file("PwOdbc"), "a program");
  fs::permissions(file("PwOdbc"), fs::perms(0755));
  const plat::scm::ServiceAccount nobody = account("PelliwenODBCAgent");
  {
    auto form = open<TOdbcForm>("PwOdbcC");
    // OK saves the settings without installing anything. It also closes the form, which is why a
    // new one is opened for the install.
    form->btnOKClick();
    ASSERT_TRUE(form->Closed());
  }
  // Not installed yet: root's own, for nobody else.
  EXPECT_EQ(status("PwOdbc.INI").st_uid, 0u);
  // The mask 07777 drops the file type from st_mode and keeps the permission and set-id bits, so
  // 0600 means exactly that.
  EXPECT_EQ(status("PwOdbc.INI").st_mode & 07777, 0600u);
  EXPECT_FALSE(plat::scm::accountMayAccess(nobody, file("PwOdbc.INI"), R_OK));
  boxes();

  auto form = open<TOdbcForm>("PwOdbcC");
  form->NTService().click(btnInstallService1);
  EXPECT_EQ(boxes(), std::vector<std::string>{"Successfully installed as a Windows NT Service."});
  struct stat st = status("PwOdbc.INI");
  // The file changes hands but keeps mode 0600: the account reads it as its owner, and group and
  // others still get nothing.
  EXPECT_EQ(st.st_uid, nobody.uid);
  EXPECT_EQ(st.st_gid, nobody.gid);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_TRUE(plat::scm::accountMayAccess(nobody, file("PwOdbc.INI"), R_OK));

  // A file made after the install, by a later save, goes the same way.
  fs::remove(file("PwOdbc.INI"));
  // The second entry of the list stands for 4096, which the check below reads back to show that
  // this save really wrote the new file.
  form->Buffers().choose(cbMaxCmd, 1);
  form->btnOKClick();
  ASSERT_TRUE(form->Closed());
  st = status("PwOdbc.INI");
  EXPECT_EQ(st.st_uid, nobody.uid);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(pw::TPelliwenOdbcIniFile(file("PwOdbc.INI")).GetMaxCommandSize(), 4096);

  // Never given through another name of the file.
  form = open<TOdbcForm>("PwOdbcC");
  form->NTService().click(btnRemoveService);
  // The link's target lies outside the program folder. If the install followed the link, this file
  // would change owner.
  const fs::path elsewhere = registry_.path() / "odbc-settings";
  struct Link {
    const char* name;
    std::function<void()> make;
    std::string why;
  };
  const Link links[] = {
      {"hard link", [&] { fs::create_hard_link(elsewhere, file("PwOdbc.INI")); }, "it has other names"},
      {"symbolic link", [&] { fs::create_symlink(elsewhere, file("PwOdbc.INI")); }, "it is a symbolic link"},
  };
  // Each round starts without a service and without PwOdbc.INI, and must end that way, or the next
  // link could not be made.
  for (const Link& l : links) {
    SCOPED_TRACE(l.name);
    fs::remove(file("PwOdbc.INI"));
    pwtest::writeFile(elsewhere, "[Buffers]\nMaxCommandSize=2048\n");
    ASSERT_EQ(::chmod(elsewhere.c_str(), 0600), 0);
    l.make();
    // Discards the boxes of the previous remove.
    boxes();
    form->NTService().click(btnInstallService1);
    // The service is installed all the same. One warning box then carries two findings: why the
    // file was not handed over and, after a blank line, that the service will not start because of
    // it.
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Successfully installed as a Windows NT Service.",
                                                 "Warning: Could not give the settings file " +
                                                     file("PwOdbc.INI").string() + " to the service's account " +
                                                     nobody.name + ": " + l.why +
                                                     ".\r\n\r\nThe service's account " + nobody.name +
                                                     " cannot read its settings file " + file("PwOdbc.INI").string() +
                                                     ", so the service will not start."}));
    struct stat target {};
    // The target itself is asked, not the link: it must still be root's with mode 0600.
    ASSERT_EQ(::stat(elsewhere.c_str(), &target), 0);
    EXPECT_EQ(target.st_uid, 0u);
    EXPECT_EQ(target.st_mode & 07777, 0600u);
    form->NTService().click(btnRemoveService);
    fs::remove(file("PwOdbc.INI"));
    fs::remove(elsewhere);
  }

  // A service of that name that runs another program is not this file's.
  pwtest::writeFile(file("PwOdbc.INI"), "");
  ASSERT_EQ(::chmod(file("PwOdbc.INI").c_str(), 0600), 0);
  plat::scm::ServiceSpec other;
  other.name = "PelliwenODBCAgent";
  other.binaryPath = "/usr/bin/true";
  // The name is free here, since the last round removed its service. The file is root's again, so
  // a save that went by the service's name alone would show up as a changed owner.
  ASSERT_TRUE(plat::scm::ServiceManager::open("")->createService(other));
  form->btnOKClick();
  EXPECT_EQ(status("PwOdbc.INI").st_uid, 0u);
}

// An install goes through even when the account cannot reach something, and says so in a warning.
// What a group read permission can mend is mended without a word.
TEST_F(Install, WhatTheServicesAccountCannotReachIsWarnedOfAtInstall) {
  PWTEST_REQUIRE(::geteuid() == 0, "answering for the service's account needs root");
  // A settings file without credentials keeps its owner and mode; the account's group may read it.
  write("PwFile.INI", "[General]\nHomeDir=Z:\\srv\n");
  fs::permissions(file("PwFile.INI"), fs::perms(0600));
  // Closed to all but root, so the account cannot run the program; this alone causes the first
  // warning.
  fs::permissions(file("PwFile"), fs::perms(0700));
  auto form = open<TFileForm>("PwFileC");
  form->NTService().click(btnInstallService1);
  const plat::scm::ServiceAccount a = account();
  EXPECT_EQ(boxes(), (std::vector<std::string>{
                         "Successfully installed as a Windows NT Service.",
                         "Warning: The service's account " + a.name + " cannot run the service program " +
                             file("PwFile").string() +
                             ": the program and every folder above it must be open to that account."}));
  EXPECT_EQ(lastIcon(), MB_ICONWARNING);
  EXPECT_TRUE(service("PelliwenFileAgent"));
  // 0600 becomes 0640: the file goes to the account's group and gains the group's read bit. Root
  // stays the owner, and the account still may not write.
  EXPECT_EQ(status("PwFile.INI").st_mode & 07777, 0640u);
  EXPECT_EQ(status("PwFile.INI").st_uid, 0u);
  EXPECT_EQ(status("PwFile.INI").st_gid, a.gid);
  EXPECT_TRUE(plat::scm::accountMayAccess(a, file("PwFile.INI"), R_OK));
  EXPECT_FALSE(plat::scm::accountMayAccess(a, file("PwFile.INI"), W_OK));

  // Where it cannot be made readable (the folder on the way is closed), it says so.
  form->NTService().click(btnRemoveService);
  fs::permissions(file("PwFile"), fs::perms(0755));
  fs::create_directory(file("closed"));
  // Program and settings file inside may be as open as they like: without search permission on
  // this folder the account reaches neither. The folder is not writable by others, so the install
  // is not refused.
  fs::permissions(file("closed"), fs::perms(0700));
  pwtest::writeFile(file("closed/PwFile"), "a program");
  fs::permissions(file("closed/PwFile"), fs::perms(0755));
  pwtest::writeFile(file("closed/PwFile.INI"), "");
  boxes();
  auto inner = open<TFileForm>("closed/PwFileC");
  inner->NTService().click(btnInstallService1);
  const std::string settings = file("closed/PwFile.INI").string();
  // Both findings share one box, parted by a blank line, the program first.
  EXPECT_EQ(boxes(), (std::vector<std::string>{
                         "Successfully installed as a Windows NT Service.",
                         "Warning: The service's account " + a.name + " cannot run the service program " +
                             file("closed/PwFile").string() +
                             ": the program and every folder above it must be open to that account.\r\n\r\n"
                             "The service's account " + a.name + " cannot read its settings file " + settings +
                             ", so the service will not start."}));
}

// Mode bits do not hold root back, so the two kinds of run need different ways to lose the right.
TEST_F(Install, ACallerWithoutTheRightGetsTheSystemsText) {
  if (::geteuid() != 0) {
    // Not root: the store of another account is out of reach already.
    fs::permissions(state_.path(), fs::perms(0555));
    auto form = open<TFileForm>("PwFileC");
    form->NTService().click(btnInstallService1);
    auto shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    // The first 25 characters are "Error in CreateService." (23) and the line break (2). The
    // system's text after them is left open here.
    EXPECT_EQ(shown[0].substr(0, 25), "Error in CreateService.\r\n");
    // Writable again, so that the folder can be cleared afterwards.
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
  // Boxes shown in the child stay in the child's memory, so their texts are gathered there and
  // come back as one string, a line break after each.
  const std::string got = asNobody([this] {
    std::string out;
    TFileForm form;
    form.ProgramFile = file("PwFileC").string();
    form.Open();
    boxes();
    form.NTService().click(btnInstallService1);
    for (const std::string& t : boxes()) out += t + "\n";
    return out;
  });
  // 5 is the Windows code for access denied.
  EXPECT_EQ(got, "Error in CreateService.\r\n" + trimmed(text(5)) + ".\n");
  EXPECT_FALSE(service("PelliwenFileAgent"));
}

}  // namespace
