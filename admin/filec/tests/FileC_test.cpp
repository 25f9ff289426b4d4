// PwFileC: the home folder's checks, the alias dialog's checks, the size texts, and the mapping test
// on files of a temporary folder (created, grown, never shrunk, a read-only file only opened when
// it exists); its window and dialog offscreen.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLineEdit>

#include "FileC.h"
#include "cfgtest/fixture.h"
#include "cfgtest/screens.h"
#include "plat/fs/path.h"
#include "pwtest/require.h"

namespace {

using namespace cfg;
using namespace plat::gui;
using namespace plat::gui::win;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Adds to the shared fixture a settings file with one alias, names in Windows form and a size
// probe, all for files under the folder that file() resolves against.
class FileConfig : public cfgtest::ConfigFixture {
 protected:
  // The forms, dialogs and settings take Windows paths while the checks on disk use the native
  // ones, so a test passes win(name) to the program and file(name) to the file system.
  std::string win(const std::string& name) const { return plat::fs::toWindows(file(name).string()); }
  // A settings file with one alias.
  void alias(const std::string& fileName, int size, bool readOnly, bool memory, bool mapAll = false) {
    // The first section maps the key A to the alias name test, and section A holds its fields. A
    // memory-only alias passes an empty file name, which leaves the FileName key without a value.
    write("PwFile.INI", "[Memory Mapped File Aliases]\nA=test\n[A]\nFileName=" + fileName +
                            "\nFileSize=" + std::to_string(size) + "\nMapAll=" + (mapAll ? "1" : "0") +
                            "\nReadOnly=" + (readOnly ? "1" : "0") + "\nMemoryFile=" + (memory ? "1" : "0") + "\n");
  }
  // An error gives -1 converted to the unsigned type, its largest value, rather than an exception,
  // so a missing file can be compared like a size.
  std::uintmax_t sizeOf(const std::string& name) {
    std::error_code ec;
    auto n = fs::file_size(file(name), ec);
    return ec ? static_cast<std::uintmax_t>(-1) : n;
  }
};

TEST_F(FileConfig, TheHomeFolderNeedsADriveAndMustExist) {
  auto form = open<TConfigFileForm>("PwFileC");
  // With no settings file the form proposes Home, which does not exist yet. That is why the last
  // case below is refused although it types the same path.
  EXPECT_EQ(form->Folders().Text(edtHomeDir), win("Home"));
  // Checking a folder must not leave the process in another working directory, so the directory is
  // noted here and compared after the refusals.
  char before[4096];
  ASSERT_TRUE(::getcwd(before, sizeof before));
  struct Case {
    std::string home;
    const char* message;
  };
  const Case cases[] = {
      {"\\DATA", "The home folder needs a drive designator."},
      {"Z:\\nowhere\\at\\all", "The home folder is not valid."},
      {win("Home"), "The home folder is not valid."},
  };
  for (const Case& k : cases) {
    form->Folders().type(edtHomeDir, k.home);
    // Leaves the Folders page before OK, so that finding it active afterwards proves the failed
    // check brought the user back to it.
    form->SetActivePage(form->Listen());
    form->btnOKClick();
    // Each round expects exactly one message, which holds only because boxes() hands over what was
    // shown since its last call.
    EXPECT_EQ(boxes(), std::vector<std::string>{k.message}) << k.home;
    EXPECT_EQ(form->ActivePage(), &form->Folders());
    EXPECT_EQ(form->Folders().Focus(), edtHomeDir);
  }
  char after[4096];
  ASSERT_TRUE(::getcwd(after, sizeof after));
  EXPECT_STREQ(before, after);
  // Three refused OKs must not have written any settings.
  EXPECT_EQ(read("PwFile.INI"), "<none>");
  // The field still holds Home from the last case, so making the folder is the one change that
  // turns the same OK from refused to accepted.
  fs::create_directory(file("Home"));
  form->btnOKClick();
  EXPECT_TRUE(form->Closed());
  EXPECT_EQ(pw::TPelliwenFileIniFile(file("PwFile.INI")).GetHomeDir(), win("Home"));
}

TEST_F(FileConfig, TheAliasDialogChecksInOrder) {
  // Size 0 is accepted only for a file that exists: this one serves the accepted case, while x.mem
  // is not created and serves the refused one.
  pwtest::writeFile(file("exists.mem"), std::string(10, 'x'));
  struct Case {
    const char* what;
    std::string name, fileName, size;
    bool readOnly, memory;
    // The control that must hold the focus after a refusal; it is not compared for accepted rows,
    // which carry 0.
    int focus;
    std::string message;  // empty: accepted
  };
  // The lower bound depends on the kind: a memory-only alias needs at least 1 byte, a file alias
  // may say 0. 2147483648 is one more than a signed 32-bit size can hold, so it tests the upper
  // edge.
  const std::vector<Case> cases = {
      {"memory with file", "M", win("x.mem"), "10", false, true, idEdtFileName, "Memory only files don't use a file name"},
      {"memory size 0", "M", "", "0", false, true, idEdtFileSize, "File size should be between 1 and 2147483647 bytes."},
      {"memory read only", "M", "", "10", true, true, idEdtFileSize, "Set file size to zero for read only files"},
      {"no folder", "D", "C:X.MEM", "10", false, false, idEdtFileName, "A fully qualified file name is required."},
      {"bare name", "D", "X.MEM", "10", false, false, idEdtFileName, "A fully qualified file name is required."},
      {"missing folder", "D", "Z:\\nowhere\\X.MEM", "10", false, false, idEdtFileName,
       "The file name directory is not valid."},
      {"letters", "D", win("x.mem"), "abc", false, false, idEdtFileSize,
       "File size should be between 0 and 2147483647 bytes."},
      {"negative", "D", win("x.mem"), "-5", false, false, idEdtFileSize,
       "File size should be between 0 and 2147483647 bytes."},
      {"too large", "D", win("x.mem"), "2147483648", false, false, idEdtFileSize,
       "File size should be between 0 and 2147483647 bytes."},
      {"zero missing", "D", win("x.mem"), "0", false, false, idEdtFileSize,
       "To use a file size of zero the file must exist."},
      {"bad name", "A B", win("x.mem"), "1", false, false, idEdtName, "No spaces or periods allowed in alias name."},
      {"zero existing read only", "D", win("exists.mem"), "0", true, false, 0, ""},
      {"memory", "M", "", "4096", false, true, 0, ""},
  };
  for (const Case& k : cases) {
    ScriptedDialogs dialogs;
    // A new form for each case starts with an empty list, since no case presses OK on the form and
    // so none saves its alias.
    auto form = open<TConfigFileForm>("PwFileC");
    // Drops whatever opening the form showed, so the comparison below sees the dialog's messages
    // alone.
    boxes();
    bool ended = false;
    // No control in the table has the id -1, so a refusal case whose script did not run fails on
    // the focus.
    int focus = -1;
    // Queued before the click on Add, because the dialog runs inside that click. The results are
    // copied out here, while the dialog is still at hand.
    dialogs.next([&](Dialog& d) {
      d.type(idEdtName, k.name);
      d.type(idEdtFileName, k.fileName);
      d.type(idEdtFileSize, k.size);
      // A click toggles the box, so the script relies on both boxes being clear for a new alias.
      if (k.readOnly) d.click(idCbReadOnly);
      if (k.memory) d.click(idCbMemoryFile);
      d.click(IDOK);
      ended = d.ended();
      focus = d.controls().focus();
    });
    form->Aliases().click(idAliasAdd);
    EXPECT_EQ(ended, k.message.empty()) << k.what;
    if (k.message.empty()) {
      EXPECT_TRUE(boxes().empty()) << k.what;
      // Stops the test here when the record is missing, since the next line indexes it.
      ASSERT_EQ(form->AliasList().Records().size(), 1u) << k.what;
      EXPECT_EQ(form->AliasList().Records()[0].MemoryFile, k.memory) << k.what;
    } else {
      EXPECT_EQ(boxes(), std::vector<std::string>{k.message}) << k.what;
      EXPECT_EQ(focus, k.focus) << k.what;
      EXPECT_TRUE(form->AliasList().Records().empty()) << k.what;
    }
  }
}

TEST(FileSizeText, LargestFittingUnit) {
  struct Case {
    std::int32_t size;
    const char* text;
  };
  // The rows show three significant digits with trailing zeros dropped: 10342 / 1024 = 10.0996
  // becomes 10.1KB. The largest size is one byte short of 2GB and rounds up to it, and zero is
  // still given in KB.
  const Case cases[] = {
      {0, "0KB  (0 bytes)"},
      {1536, "1.5KB  (1,536 bytes)"},
      {10240, "10KB  (10,240 bytes)"},
      {10342, "10.1KB  (10,342 bytes)"},
      {204800, "200KB  (204,800 bytes)"},
      {1572864, "1.5MB  (1,572,864 bytes)"},
      {10485760, "10MB  (10,485,760 bytes)"},
      {157286400, "150MB  (157,286,400 bytes)"},
      {2147483647, "2GB  (2,147,483,647 bytes)"},
  };
  for (const Case& k : cases) EXPECT_EQ(FileSizeText(k.size), k.text) << k.size;
}

TEST_F(FileConfig, TheMappingTestCreatesGrowsAndNeverShrinks) {
  const std::string success = "You have successfully opened the memory mapped\r\nfile specified in the selected alias.";
  const std::string smaller =
      "You are using a file size smaller than the actual file\r\nsize.  You will not have access to the entire file.";
  // Builds the expected question. The size in it is the alias's, not the file's: growing 1000
  // bytes to 5000 asks about 4.88KB, as 5000 / 1024 = 4.88.
  auto confirmation = [&](const std::string& what, const std::string& name, const std::string& size) {
    return "You are about to " + what + " file.\r\n\r\nFile name:  " + win(name) + "\r\n\r\nFile size:    " + size +
           "\r\n\r\nDo you wish to proceed?";
  };
  struct Case {
    const char* what;
    std::function<void()> setUp;
    int answer;
    // Questions and results together, in the order they appear.
    std::vector<std::string> shown;
    std::uintmax_t sizeAfter;  // -1: no file
  };
  const std::uintmax_t none = static_cast<std::uintmax_t>(-1);
  // A size below the file's draws a warning and no question, because the file stays as it is: 100
  // against 1000 leaves 1000. Only creating or growing asks first, and a No leaves the disk
  // untouched.
  const std::vector<Case> cases = {
      {"new, yes", [&] { alias(win("new.mem"), 1536, false, false, true); }, IDYES,
       {confirmation("create a new", "new.mem", "1.5KB  (1,536 bytes)"), success}, 1536},
      {"new, no", [&] { alias(win("new.mem"), 1536, false, false); }, IDNO,
       {confirmation("create a new", "new.mem", "1.5KB  (1,536 bytes)"), "The test has been canceled."}, none},
      {"smaller size",
       [&] {
         pwtest::writeFile(file("new.mem"), std::string(1000, 'x'));
         alias(win("new.mem"), 100, false, false, true);
       },
       IDYES, {smaller, success}, 1000},
      {"larger size",
       [&] {
         pwtest::writeFile(file("new.mem"), std::string(1000, 'x'));
         alias(win("new.mem"), 5000, false, false);
       },
       IDYES, {confirmation("increase the size of an existing", "new.mem", "4.88KB  (5,000 bytes)"), success}, 5000},
      {"read only",
       [&] {
         pwtest::writeFile(file("new.mem"), std::string(1000, 'x'));
         // Without write permission, a mapping that asked for write access would fail here, unless
         // the tests run as root, whom the mode does not stop.
         fs::permissions(file("new.mem"), fs::perms(0444));
         alias(win("new.mem"), 0, true, false, true);
       },
       IDYES, {success}, 1000},
      {"read only, missing", [&] { alias(win("new.mem"), 0, true, false); }, IDYES,
       {"Test failed on the selected alias.\r\n\r\nThe file was not found"}, none},
      {"memory only", [&] { alias("", 4096, false, true, true); }, IDYES, {success}, none},
  };
  for (const Case& k : cases) {
    std::error_code ec;
    // The cases share one file name, so each starts by removing what the last one left. The error
    // code absorbs the first round, when there is nothing to remove; a read-only file goes too, as
    // removal depends on the folder's permission.
    fs::remove(file("new.mem"), ec);
    // Must come before the form opens, because the form reads the alias from the settings file
    // then.
    k.setUp();
    auto form = open<TConfigFileForm>("PwFileC");
    ASSERT_EQ(form->AliasList().Records().size(), 1u) << k.what;
    boxes();
    // The answer is set ahead, since the question is asked inside the click. Cases that ask
    // nothing leave it unused.
    prompts_.answer(k.answer);
    form->Aliases().click(idAliasTest);
    EXPECT_EQ(boxes(), k.shown) << k.what;
    EXPECT_EQ(sizeOf("new.mem"), k.sizeAfter) << k.what;
  }
}

// The set-up of the README, as root: configure with an alias tested (which creates its file),
// install, OK, start as the service's account, and the agent works in its home.
TEST_F(FileConfig, InstalledTheAgentWorksInItsHomeAndOnItsAliasFilesAsItsAccount) {
  PWTEST_REQUIRE(::geteuid() == 0, "a service runs as an account of its own only when root installs it");
  copyProgram("PwFile");
  fs::create_directory(file("Home"));
  // Set explicitly so that the umask has no say: root owns the folder and others may not write, so
  // the agent can work there only if installing hands it over.
  fs::permissions(file("Home"), fs::perms(0755));
  // The same port goes into the form and to the client that connects below.
  const std::uint16_t port = pwtest::freePort();
  ScriptedDialogs dialogs;
  auto form = open<TConfigFileForm>("PwFileC");
  form->Listen().type(edtTcpPort, std::to_string(port));
  dialogs.next([&](Dialog& d) {
    d.type(idEdtName, "MEMA");
    d.type(idEdtFileName, win("Home") + "\\cust.MEM");
    d.type(idEdtFileSize, "1536");
    d.click(IDOK);
  });
  form->Aliases().click(idAliasAdd);
  ASSERT_EQ(form->AliasList().Records().size(), 1u);
  // Tested before installing, so that cust.MEM exists, made by root, when the installer looks for
  // places to hand over.
  prompts_.answer(IDYES);
  form->Aliases().click(idAliasTest);
  // Only the last box is checked, as the question about creating the file comes before it.
  ASSERT_EQ(boxes().back(), "You have successfully opened the memory mapped\r\nfile specified in the selected alias.");
  form->NTService().click(btnInstallService1);
  EXPECT_EQ(boxes(), std::vector<std::string>{"Successfully installed as a Windows NT Service."});
  form->btnOKClick();
  ASSERT_TRUE(form->Closed());
  EXPECT_EQ(boxes(), std::vector<std::string>{"Your changes will take effect the next time you \r\nstart the "
                                              "Pelliwen FileAgent."});
  auto account = service("PelliwenFileAgent")->runAccount();
  ASSERT_TRUE(account);
  EXPECT_EQ(account->name, "pw-pelliwenfileagent");
  // Both the home folder and the alias's file must have passed from root to the service's account.
  for (const char* place : {"Home", "Home/cust.MEM"}) {
    struct stat st {};
    ASSERT_EQ(::stat(file(place).c_str(), &st), 0) << place;
    EXPECT_EQ(st.st_uid, account->uid) << place;
  }

  pwtest::LineClient client;
  ASSERT_TRUE(startAndConnect("PelliwenFileAgent", port, client));
  // The name has no folder, so finding the file as Home/new.txt below shows that the agent
  // resolves names against its home.
  EXPECT_EQ(client.request("01.create f1 new.txt"), "01 000 ReadWrite/Shared");
  // ReadWrite here means the account can write to the file that root created.
  EXPECT_EQ(client.request("02.mmopen MEMA"), "02 000 ReadWrite");
  EXPECT_EQ(client.request("03.createdir sub"), "03 000");
  client.close();
  EXPECT_TRUE(fs::is_directory(file("Home/sub")));
  struct stat made {};
  ASSERT_EQ(::stat(file("Home/new.txt").c_str(), &made), 0);
  // A file made by the agent belongs to the account, which shows the process really runs as that
  // account and not as root.
  EXPECT_EQ(made.st_uid, account->uid);
}

// Places outside the tree beside the program are not the installer's to give away: it names them,
// the account, and what to do.
TEST_F(FileConfig, APlaceOutsideTheProgramsTreeIsNamedNotTaken) {
  PWTEST_REQUIRE(::geteuid() == 0, "a service runs as an account of its own only when root installs it");
  copyProgram("PwFile");
  const fs::path elsewhere = registry_.path() / "data";
  fs::create_directory(elsewhere);
  // Others may enter and read but not write, so the warning expected below is about writing.
  fs::permissions(elsewhere, fs::perms(0755));
  const std::string home = plat::fs::toWindows(elsewhere.string());
  // Written before the form opens, so that the form loads this folder as its home.
  write("PwFile.INI", "[General]\nHomeDir=" + home + "\n");
  auto form = open<TConfigFileForm>("PwFileC");
  form->NTService().click(btnInstallService1);
  // Installing still succeeds, with the warning as a second box. The warning gives the native
  // path, since the chown command it suggests needs that form.
  EXPECT_EQ(boxes(), (std::vector<std::string>{"Successfully installed as a Windows NT Service.",
                                               "Warning: The service's account pw-pelliwenfileagent cannot write to "
                                               "its home folder " + elsewhere.string() +
                                                   ". Give it to that account (chown pw-pelliwenfileagent '" +
                                                   elsewhere.string() + "') or choose a place it may use."}));
  struct stat st {};
  ASSERT_EQ(::stat(elsewhere.c_str(), &st), 0);
  // Still root's: the folder was named in the warning but not taken.
  EXPECT_EQ(st.st_uid, 0u);

  // Nor through a link in the program's folder that leads out of it.
  form->NTService().click(btnRemoveService);
  // By its text the path lies in the program's folder, and only resolving the link shows that it
  // leads out. A check on the text alone would give the outside folder away.
  fs::create_directory_symlink(elsewhere, file("Home"));
  write("PwFile.INI", "[General]\nHomeDir=" + win("Home") + "\n");
  // Drops the messages of the removal, so that exactly two boxes are counted after the second
  // installation.
  boxes();
  auto linked = open<TConfigFileForm>("PwFileC");
  linked->NTService().click(btnInstallService1);
  const auto shown = boxes();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[1].find("cannot write to its home folder"), std::string::npos) << shown[1];
  // Looks at the link's target, the folder whose owner must not change.
  ASSERT_EQ(::stat(elsewhere.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
}

TEST_F(FileConfig, WindowShowsEveryPageAndTheAliasDialog) {
  // Qt needs its application object before any widget is made.
  testkit::ensureApp();
  // Gives the list a row, without which Edit would have nothing to open.
  alias(win("data.mem"), 1536, false, false);
  TConfigFileForm form;
  form.ProgramFile = file("PwFileC").string();
  TConfigWindow window(form);
  ASSERT_TRUE(window.Opened());
  // The file agent's own pages follow the four shared ones, which puts Aliases at index 5, the tab
  // chosen below.
  EXPECT_EQ(cfgtest::grabEveryPage(window, "PwFileC"),
            (std::vector<std::string>{"Listen", "Buffers", "NT Service", "About", "Folders", "Aliases"}));
  // Registered before the click on Edit, because that click does not return until the dialog
  // closes; the Cancel at the end of this action closes it.
  testkit::whenModal([](QWidget& modal) {
    testkit::saveScreen(modal, "PwFileC", "AliasForm");
    // A full path of a few folders shows whole.
    auto* name = modal.findChild<QLineEdit*>("edtFileName");
    ASSERT_TRUE(name);
    // The field must be wider than the sample path by more than 8 pixels, which leaves room for
    // its frame and margins.
    EXPECT_GT(name->width(), name->fontMetrics().horizontalAdvance(QStringLiteral("Z:\\srv\\pelliwen\\data\\mapped\\shared.mem")) + 8);
    testkit::click(modal, "btnCancel");
  });
  window.Tabs()->setCurrentIndex(5);
  testkit::click(window, "btnEdit");
  // Proves the action above ran; otherwise its checks could be skipped unnoticed.
  EXPECT_TRUE(testkit::modalActionsDone());
}

}  // namespace
