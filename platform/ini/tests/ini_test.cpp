/*
 * Checks parsing and editing on text in memory, then the behaviour on real files in a temporary
 * folder. Two parameterised suites run tables of cases through IniDocument: one looks up a value,
 * the other applies an edit and compares the whole resulting text, so a stray change elsewhere
 * shows too. The file tests go through IniFile and then look at the bytes, mode, owner or folder
 * content. The last two let several processes, then several threads, write one file and count the
 * keys that survive.
 */
#include "plat/ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "pwtest/require.h"
#include "pwtest/support.h"

namespace {

using plat::IniDocument;
using plat::IniError;
using plat::IniFile;

// One row of the lookup table. An expected nullopt means that the key is not found, while an empty
// string means that it is found with an empty value; what names the row in a failure message.
struct LookupCase {
  const char* what;
  std::string text;
  std::string section;
  std::string key;
  std::optional<std::string> expected;
};

class IniLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(IniLookup, FindsTheValueAsTheProfileFunctionsDo) {
  const LookupCase& c = GetParam();
  EXPECT_EQ(IniDocument::parse(c.text).get(c.section, c.key), c.expected) << c.what;
}

// Some results follow from how lines are classified. "[A" without its "]" opens no section, so the
// "k=v" below it stands before any section and is not found. "[A\xC4]" is found as "a\xC4" because
// the ASCII letter is folded and the high byte has to match exactly.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniLookup,
    ::testing::Values(
        LookupCase{"plain", "[Listen]\nTcpListenPort=25251\n", "Listen", "TcpListenPort", "25251"},
        LookupCase{"section and key in any case", "[LISTEN]\ntcplistenport=1\n", "listen", "TcpListenPort", "1"},
        LookupCase{"CR LF lines", "[A]\r\nk=v\r\nx=y\r\n", "A", "k", "v"},
        LookupCase{"blanks around name and value", "  [ A ]  \n\t k \t=  v w \t\n", "A", "k", "v w"},
        LookupCase{"value holding =", "[A]\nk=a=b\n", "A", "k", "a=b"},
        LookupCase{"empty value", "[A]\nk=\n", "A", "k", ""},
        LookupCase{"missing key", "[A]\nk=v\n", "A", "x", std::nullopt},
        LookupCase{"missing section", "[A]\nk=v\n", "B", "k", std::nullopt},
        LookupCase{"key of another section", "[A]\n[B]\nk=v\n", "A", "k", std::nullopt},
        LookupCase{"key before any section", "k=v\n[A]\n", "A", "k", std::nullopt},
        LookupCase{"comment is no key", "[A]\n;k=v\n", "A", "k", std::nullopt},
        LookupCase{"indented comment", "[A]\n  ; k=v\n", "A", ";k", std::nullopt},
        LookupCase{"unclosed bracket is no section", "[A\nk=v\n", "A", "k", std::nullopt},
        LookupCase{"first of two keys wins", "[A]\nk=1\nK=2\n", "A", "k", "1"},
        LookupCase{"second place of a section", "[A]\nx=1\n[B]\n[a]\nk=2\n", "A", "k", "2"},
        LookupCase{"no line end at the end", "[A]\nk=v", "A", "k", "v"},
        LookupCase{"CRs before the line end belong to it", "[A]\nk=v\r\r\nj=w\r", "A", "k", "v"},
        LookupCase{"high bytes pass through", "[A\xC4]\nk\xE9=\x80\xFF\xC1\n", "a\xC4", "k\xE9", "\x80\xFF\xC1"},
        LookupCase{"other bytes after the bracket", "[A] trailing\nk=v\n", "A", "k", "v"}));

TEST(IniDocument, HasNoSizeLimits) {
  // One value of 100000 characters and 3000 short keys would expose a fixed buffer for a value as
  // well as one for a list of names.
  std::string big(100000, 'x');
  std::string text = "[A]\nbig=" + big + "\n";
  for (int i = 0; i < 3000; ++i) text += "key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  IniDocument doc = IniDocument::parse(text);
  EXPECT_EQ(doc.get("A", "big"), big);
  std::vector<std::string> keys = doc.keys("A");
  // "big" and the 3000 numbered keys make 3001. "big" was written first, so key2999 ends up at
  // index 3000.
  ASSERT_EQ(keys.size(), 3001u);
  EXPECT_EQ(keys[0], "big");
  EXPECT_EQ(keys[3000], "key2999");
}

TEST(IniDocument, ListsKeysAndSectionsInFileOrderOnce) {
  IniDocument doc = IniDocument::parse(
      "[Agent Aliases]\nZeta=z\nalpha=a\n;Commented=c\nMid=m\nALPHA=again\n[Zeta]\n[agent aliases]\nlate=l\n");
  // "ALPHA" repeats "alpha" and the commented line is no key. "late" comes from the second place
  // of the section, so it follows the keys of the first.
  EXPECT_EQ(doc.keys("AGENT ALIASES"), (std::vector<std::string>{"Zeta", "alpha", "Mid", "late"}));
  EXPECT_EQ(doc.sections(), (std::vector<std::string>{"Agent Aliases", "Zeta"}));
  EXPECT_TRUE(doc.keys("nosuch").empty());
  EXPECT_TRUE(doc.hasSection("zeta"));
  // A name has to match in full; the beginning of one is not enough.
  EXPECT_FALSE(doc.hasSection("Zet"));
}

// One row of the edit table. The expected text is the whole document, and edit may hold
// expectations of its own, as some removal rows do for the returned bool.
struct EditCase {
  const char* what;
  std::string before;
  std::function<void(IniDocument&)> edit;
  std::string after;
};

class IniEdit : public ::testing::TestWithParam<EditCase> {};

TEST_P(IniEdit, ChangesOnlyWhatItNames) {
  const EditCase& c = GetParam();
  IniDocument doc = IniDocument::parse(c.before);
  c.edit(doc);
  EXPECT_EQ(doc.text(), c.after) << c.what;
}

// In the row with the comment about B, the blank line and the comment still lie in the range of
// [A] but are no keys, so y=2 goes directly below x=1. In the row that removes [B] between blank
// lines, the two blanks above go with the header, and the one after x=2 goes because it lies in
// the range of [B].
INSTANTIATE_TEST_SUITE_P(
    Cases, IniEdit,
    ::testing::Values(
        EditCase{"replace keeps comments and unknown lines", "; top\n[A]\n  ; note\nk = old\nodd line\n[B]\nk=b\n",
                 [](IniDocument& d) { d.set("a", "K", "new"); }, "; top\n[A]\n  ; note\nk=new\nodd line\n[B]\nk=b\n"},
        EditCase{"new key after the last key, before the next section's comment", "[A]\nx=1\n\n; about B\n[B]\n",
                 [](IniDocument& d) { d.set("A", "y", "2"); }, "[A]\nx=1\ny=2\n\n; about B\n[B]\n"},
        EditCase{"new key into an empty section", "[A]\n[B]\n", [](IniDocument& d) { d.set("A", "k", "v"); },
                 "[A]\nk=v\n[B]\n"},
        EditCase{"new section at the end after a blank line", "[A]\nk=v", [](IniDocument& d) { d.set("B", "k", "w"); },
                 "[A]\nk=v\n\n[B]\nk=w\n"},
        EditCase{"first key of an empty document", "", [](IniDocument& d) { d.set("A", "k", "v"); }, "[A]\nk=v\n"},
        EditCase{"CR LF is kept", "[A]\r\nk=v\r\n", [](IniDocument& d) { d.set("A", "j", "w"); },
                 "[A]\r\nk=v\r\nj=w\r\n"},
        // Written back once, the text stays as it is through every later rewrite.
        EditCase{"stray CRs before a line end go with it", "[A]\nB\r\r\nk=v\r\r\n", [](IniDocument& d) { d.set("A", "j", "w"); },
                 "[A]\nB\nk=v\nj=w\n"},
        EditCase{"remove a key everywhere", "[A]\nk=1\nK=2\nj=3\n[a]\nk=4\n",
                 [](IniDocument& d) { EXPECT_TRUE(d.removeKey("A", "k")); }, "[A]\nj=3\n[a]\n"},
        EditCase{"remove a section everywhere, its comments too", "[A]\nk=1\n;c\n[B]\nx=2\n[a]\nk=3\n",
                 [](IniDocument& d) { EXPECT_TRUE(d.removeSection("A")); }, "[B]\nx=2\n"},
        EditCase{"blank lines before a removed section go with it", "[A]\nk=1\n\n\n[B]\nx=2\n\n[C]\n",
                 [](IniDocument& d) { d.removeSection("B"); }, "[A]\nk=1\n[C]\n"},
        EditCase{"remove what is missing", "[A]\nk=1\n",
                 [](IniDocument& d) {
                   EXPECT_FALSE(d.removeSection("B"));
                   // A missing key in a section that exists and a missing section both have to
                   // report false.
                   EXPECT_FALSE(d.removeKey("A", "j"));
                   EXPECT_FALSE(d.removeKey("B", "k"));
                 },
                 "[A]\nk=1\n"},
        EditCase{"high bytes written unchanged", "", [](IniDocument& d) { d.set("S", "k", "\x80\xFE"); },
                 "[S]\nk=\x80\xFE\n"},
        EditCase{"add an existing section changes nothing", "[A]\n", [](IniDocument& d) { d.addSection("a"); },
                 "[A]\n"}));

TEST(IniDocument, RefusesWhatTheFileCannotHold) {
  struct Bad {
    std::string section, key, value;
  };
  // The first two rows break the rule for values, the next six the rules for keys and the last
  // four the rules for section names; the other fields of a row are valid, so one check alone is
  // responsible for the throw.
  const Bad cases[] = {
      {"A", "k", "line\nbreak"},
      {"A", "k", "carriage\rreturn"},
      {"A", "", "v"},
      {"A", "a=b", "v"},
      {"A", "[k", "v"},
      {"A", ";k", "v"},
      {"A", " k", "v"},
      {"A", "k\n", "v"},
      {"", "k", "v"},
      {"A]", "k", "v"},
      {"A\n", "k", "v"},
      {" A", "k", "v"},
  };
  for (const Bad& c : cases) {
    // A new document for each row, with its text compared after the throw, shows that set()
    // refuses before it changes a line.
    IniDocument doc = IniDocument::parse("[A]\nk=v\n");
    EXPECT_THROW(doc.set(c.section, c.key, c.value), IniError) << c.section << "/" << c.key << "/" << c.value;
    EXPECT_EQ(doc.text(), "[A]\nk=v\n");
  }
}

TEST(IniDocument, WrittenNamesAndValuesReadBack) {
  // The length 10 is passed because the constructor would otherwise stop at the NUL. A value may
  // begin with "[" or ";", since its line begins with the key.
  const std::string values[] = {"", "a=b", "[x]", ";not a comment", "\x80\x81\xFF", std::string("nul\0inside", 10)};
  IniDocument doc;
  int i = 0;
  for (const std::string& v : values) doc.set("Sec", "k" + std::to_string(i++), v);
  IniDocument again = IniDocument::parse(doc.text());
  i = 0;
  // Looked up in a different case than written ("sec" and "K0" for "Sec" and "k0"), so the folding
  // of names is covered as well.
  for (const std::string& v : values) EXPECT_EQ(again.get("sec", "K" + std::to_string(i++)), v);
}

// Gives a test its own folder and a path in it. The fixture writes nothing at that path, so a test
// that needs an existing file makes it first.
class IniFileTest : public ::testing::Test {
 protected:
  pwtest::TempDir dir{"plat_ini"};
  // Initialised from dir, so it has to stay declared after it.
  std::filesystem::path path = dir / "PwEcho.INI";
};

TEST_F(IniFileTest, MissingFileReadsAsEmptyAndIsNotCreatedByReadsOrRefusals) {
  IniFile ini(path);
  EXPECT_EQ(ini.read("A", "k"), std::nullopt);
  EXPECT_EQ(ini.readString("A", "k", "def"), "def");
  EXPECT_TRUE(ini.readKeys("A").empty());
  // A removal goes through rewriteLockedFile(), which creates the missing file to have something
  // to lock and has to delete it again when there is nothing to store.
  ini.removeKey("A", "k");
  ini.removeSection("A");
  EXPECT_THROW(ini.write("A", "k", "a\r\nb"), IniError);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));  // no temporary left behind either
}

TEST_F(IniFileTest, EveryReadSeesTheFileAsItIsNow) {
  IniFile ini(path);
  ini.write("A", "k", "1");
  EXPECT_EQ(ini.read("A", "k"), "1");
  // Changed without going through ini: the object holds no content, so it has to see the new value
  // here and no value once the file is removed.
  pwtest::writeFile(path, "[A]\r\nk=2\r\n");
  EXPECT_EQ(ini.read("A", "k"), "2");
  std::filesystem::remove(path);
  EXPECT_EQ(ini.read("A", "k"), std::nullopt);
}

TEST_F(IniFileTest, WriteKeepsOtherLinesModeAndLineEnds) {
  const std::string original = "; hand-written\r\n[Listen]\r\nTcpListenPort = 1\r\nstray text\r\n";
  pwtest::writeFile(path, original);
  ::chmod(path.c_str(), 0640);
  IniFile ini(path);
  ini.write("listen", "TcpListenPort", "2");
  // The edited line loses the blanks around its "=" because set() builds it anew; the comment and
  // the stray line keep their bytes.
  EXPECT_EQ(pwtest::readFile(path), "; hand-written\r\n[Listen]\r\nTcpListenPort=2\r\nstray text\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The temporary file from mkostemp() starts as 0600, so 0640 here shows that the mode of the old
  // file was carried over.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Writing the same value again leaves the bytes alone.
  ini.write("Listen", "TcpListenPort", "2");
  ini.removeKey("Listen", "nosuch");
  EXPECT_EQ(pwtest::readFile(path), "; hand-written\r\n[Listen]\r\nTcpListenPort=2\r\nstray text\r\n");
}

TEST_F(IniFileTest, OwnerOnlyFilesLoseGroupAndOtherAccess) {
  IniFile secret(path, 0666, true);
  secret.write("A", "k", "v");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The create mode 0666 loses its group and other bits before the file is opened, which leaves
  // 0600.
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  ::chmod(path.c_str(), 0644);
  // A changed value takes the path that replaces the file: its mode 0644 is read under the lock
  // and masked to 0600 for the new one.
  secret.write("A", "k", "w");
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  ::chmod(path.c_str(), 0640);
  secret.write("A", "k", "w");  // the same value: the file stays, its mode does not
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(IniFileTest, WriteKeepsTheOwner) {
  PWTEST_REQUIRE(::geteuid() == 0, "changing a file's owner needs root");
  pwtest::writeFile(path, "[A]\nk=1\n");
  // The two numbers differ from each other and from root's, so a lost or swapped owner or group
  // would show.
  ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
  IniFile(path).write("A", "k", "2");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 4322u);
  EXPECT_EQ(IniFile(path).read("A", "k"), "2");
}

TEST_F(IniFileTest, WritesThroughASymbolicLink) {
  std::filesystem::path target = dir / "real.ini";
  pwtest::writeFile(target, "[A]\nk=1\n");
  std::filesystem::create_symlink(target, path);
  IniFile(path).write("A", "k", "2");
  // A rename onto the link itself would leave a plain file here and the old value in the target.
  EXPECT_TRUE(std::filesystem::is_symlink(path));
  EXPECT_EQ(pwtest::readFile(target), "[A]\nk=2\n");
}

TEST_F(IniFileTest, UpdateIsAllOrNothing) {
  IniFile ini(path);
  ini.write("A", "k", "1");
  // The throw comes after removeSection() has already changed the document in memory, so storing
  // anything too early would show as a missing key in the file.
  EXPECT_THROW(ini.update([](IniDocument& doc) {
    doc.removeSection("A");
    doc.set("B", "x", "bad\nvalue");
  }),
               IniError);
  EXPECT_EQ(pwtest::readFile(path), "[A]\nk=1\n");
}

// Writers in several processes at once: each adds its own keys to one shared section while
// readers keep reading. Nothing may be lost, and no reader may see a file cut short.
TEST_F(IniFileTest, ProcessesWritingAtOnceLoseNothing) {
  constexpr int kWriters = 4;
  constexpr int kKeys = 40;
  // The writers below leave this key alone, so the reader can expect its value at every moment.
  IniFile(path).write("Z", "end", "1");
  // A start gate: a child blocks in read() until the last write end is closed and then gets 0 for
  // end of file, not a byte. A child has to close its own copy of the write end first, or it would
  // keep itself waiting.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(go[1]);
      char c;
      if (::read(go[0], &c, 1) < 0) _exit(3);  // all start at the same moment
      try {
        IniFile ini(path);
        for (int k = 0; k < kKeys; ++k) {
          ini.write("Shared", "w" + std::to_string(w) + "k" + std::to_string(k), std::to_string(k));
          // Runs for k = 0, 10, 20 and 30, so 30 is the last count stored. It mixes adding and
          // replacing in a section of the child's own with the additions to the shared one.
          if (k % 10 == 0) ini.write("Own" + std::to_string(w), "count", std::to_string(k));
        }
      } catch (...) {
        // _exit() ends the child without the exit handlers and destructors it inherited from the
        // parent. The codes differ, so the status tells a failed write (2) from a failed wait at
        // the gate (3).
        _exit(2);
      }
      _exit(0);
    }
    children.push_back(pid);
  }
  ::close(go[0]);
  std::atomic<bool> stop{false};
  std::atomic<int> badReads{0};
  // Started after the last fork, so no child is copied while this thread is running, but before
  // the gate opens, so that it reads while they write.
  std::thread reader([&] {
    IniFile ini(path);
    while (!stop) {
      if (ini.read("Z", "end") != "1") ++badReads;
    }
  });
  ::close(go[1]);  // end of file on the pipe releases every child
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  // Set only after the children have been waited for, so the reader covers their whole run.
  stop = true;
  reader.join();
  EXPECT_EQ(badReads, 0);

  IniDocument doc = IniFile(path).snapshot();
  // 4 writers with 40 names each make 160 different keys; a writer that replaced the file from
  // outdated content would lower the number.
  EXPECT_EQ(doc.keys("Shared").size(), static_cast<size_t>(kWriters * kKeys));
  for (int w = 0; w < kWriters; ++w) {
    for (int k = 0; k < kKeys; ++k)
      EXPECT_EQ(doc.get("Shared", "w" + std::to_string(w) + "k" + std::to_string(k)), std::to_string(k));
    EXPECT_EQ(doc.get("Own" + std::to_string(w), "count"), "30");
  }
  // No temporary files left beside it.
  int files = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  // The INI file itself is the one entry that may be left.
  EXPECT_EQ(files, 1);
}

TEST_F(IniFileTest, ThreadsWritingAtOnceLoseNothing) {
  constexpr int kThreads = 4;
  constexpr int kKeys = 25;
  // flock() locks belong to the open file description and not to the process, so threads that each
  // open the file shut one another out just as processes do. The file does not exist yet, so the
  // threads also compete to create it.
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while earlier threads are already
    // running.
    threads.emplace_back([&, t] {
      IniFile ini(path);
      for (int k = 0; k < kKeys; ++k) ini.write("S", "t" + std::to_string(t) + "_" + std::to_string(k), "v");
    });
  }
  for (auto& t : threads) t.join();
  // 4 threads with 25 names each make 100 keys.
  EXPECT_EQ(IniFile(path).readKeys("S").size(), static_cast<size_t>(kThreads * kKeys));
}

}  // namespace
