/*
 * Checks the folder that client names are confined to: how a name is resolved beneath it, and how
 * files and folders in it are created, copied, moved and deleted. Each test starts from a fresh
 * home folder with a file beside it, whose survival and content show that nothing reached outside.
 * Names match without regard to case but keep the spelling they have on disk. The last test adds
 * open WinFile handles, whose share modes decide whether an entry may be deleted, moved or
 * replaced.
 */
#include "plat/fs/home.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "fs_fixture.h"
#include "plat/fs/winfile.h"

using namespace plat::fs;
namespace sfs = std::filesystem;

namespace {

// A home folder T:\home with a few entries, and a file beside it that no client may reach.
class HomeTest : public FsTest {
 protected:
  // The base SetUp must run first, because it sets up drive T:, which home.open() needs. The
  // folders must exist before the open as well.
  void SetUp() override {
    FsTest::SetUp();
    mkdirs("home/Sub/Deep");
    write("home/Data.txt", "data");
    write("home/Sub/Inner.TXT", "inner");
    write("outside.txt", "secret");
    ASSERT_EQ(home.open("T:\\home"), kOk);
  }
  // Reads through the POSIX path, so rel has to be spelled as the entry is on disk, without help
  // from the case matching under test.
  std::string inHome(const std::string& rel) const { return pwtest::readFile(at("home/" + rel)); }

  HomeFolder home;
};

}  // namespace

TEST_F(HomeTest, OpensOnlyAFolderNamedWithADrive) {
  HomeFolder h;
  // A name without a drive would depend on the current folder or the current drive, so both forms
  // are refused before the disk matters.
  EXPECT_EQ(h.open("home"), kInvalidDrive);
  EXPECT_EQ(h.open("\\home"), kInvalidDrive);
  EXPECT_EQ(h.open("T:\\nothing"), kFileNotFound);
  // The entry exists but is a file, which gives kDirectory, unlike the kFileNotFound of a missing
  // one.
  EXPECT_EQ(h.open("T:\\home\\data.txt"), kDirectory);
  ASSERT_EQ(h.open("t:\\HOME\\"), kOk);
  // The drive letter is made upper case and the final backslash dropped, while HOME stays as typed
  // and does not turn into the "home" on disk.
  EXPECT_EQ(h.windowsPath(), "T:\\HOME");
  // Only a relative name is joined to the home folder. One with a drive or a leading backslash
  // comes back unchanged, even when it points elsewhere.
  EXPECT_EQ(h.configuredPath("map.dat"), "T:\\HOME\\map.dat");
  EXPECT_EQ(h.configuredPath("C:\\x\\map.dat"), "C:\\x\\map.dat");
  EXPECT_EQ(h.configuredPath("\\x\\map.dat"), "\\x\\map.dat");
}

TEST_F(HomeTest, ResolvesClientNamesBeneathTheHomeFolder) {
  sfs::create_symlink("Sub/Inner.TXT", at("home/inlink"));
  // A relative target counts from the folder of the link, so this one climbs from Sub to home and
  // is still inside.
  sfs::create_symlink("../Data.txt", at("home/Sub/uplink"));
  sfs::create_symlink(sfs::canonical(at("home/Sub")), at("home/abslink"));  // absolute, but inside
  sfs::create_symlink("Deep", at("home/Sub/deeplink"));
  sfs::create_symlink(".", at("home/self"));
  sfs::create_symlink("../outside.txt", at("home/escape"));
  sfs::create_symlink(at("outside.txt"), at("home/absescape"));
  sfs::create_symlink("/etc", at("home/etc"));
  // From Sub, two steps up leave the home folder, one step more than uplink takes.
  sfs::create_symlink("../../outside.txt", at("home/Sub/escape2"));
  sfs::create_symlink("loop", at("home/loop"));
  struct Case {
    std::string name;
    Error error;
    std::string relative;
  };
  // On kOk, relative is the path as spelled on disk, empty for the home folder itself. On
  // kFileNotFound the parent exists and the last name is kept as typed: "sub\new.txt" gives
  // "Sub/new.txt", but "none\new.txt" is kPathNotFound. Device names are refused in either case,
  // with an extension or a trailing space. The explicit length 13 (8 + 1 + 4) keeps the NUL and
  // the ".exe" behind it in the string.
  const Case cases[] = {
      {"data.txt", kOk, "Data.txt"},
      {"DATA.TXT", kOk, "Data.txt"},
      {"sub\\inner.txt", kOk, "Sub/Inner.TXT"},
      {"sub/INNER.txt", kOk, "Sub/Inner.TXT"},
      {"Sub\\Deep\\..\\Inner.TXT", kOk, "Sub/Inner.TXT"},
      {".\\sub\\.\\deep", kOk, "Sub/Deep"},
      {"sub\\", kOk, "Sub"},
      {".", kOk, ""},
      {"sub\\..", kOk, ""},
      {"new.txt", kFileNotFound, "new.txt"},
      {"sub\\new.txt", kFileNotFound, "Sub/new.txt"},
      {"none\\new.txt", kPathNotFound, ""},
      {"data.txt\\x", kPathNotFound, ""},
      // Links that stay inside are followed.
      {"inlink", kOk, "Sub/Inner.TXT"},
      {"sub\\uplink", kOk, "Data.txt"},
      {"abslink\\inner.txt", kOk, "Sub/Inner.TXT"},
      {"SUB\\DEEPLINK", kOk, "Sub/Deep"},
      {"self\\data.txt", kOk, "Data.txt"},
      {"self", kOk, ""},
      // Refused as invalid names.
      {"..\\x", kInvalidName, ""},
      {"..", kInvalidName, ""},
      {"sub\\..\\..\\outside.txt", kInvalidName, ""},
      {"../outside.txt", kInvalidName, ""},
      {"/etc/passwd", kInvalidName, ""},
      {"\\etc\\passwd", kInvalidName, ""},
      {"C:\\x", kInvalidName, ""},
      {"C:x", kInvalidName, ""},
      {"data.txt:stream", kInvalidName, ""},
      {"\\\\server\\share\\x", kInvalidName, ""},
      {"\\\\.\\PhysicalDrive0", kInvalidName, ""},
      {"CON", kInvalidName, ""},
      {"con", kInvalidName, ""},
      {"sub\\Nul.txt", kInvalidName, ""},
      {"aux ", kInvalidName, ""},
      {"PRN.tar.gz", kInvalidName, ""},
      {"com1", kInvalidName, ""},
      {"LPT9\\x", kInvalidName, ""},
      {"a|b", kInvalidName, ""},
      {"what?", kInvalidName, ""},
      {"tab\there", kInvalidName, ""},
      {std::string("data.txt\0.exe", 13), kInvalidName, ""},
      {"escape", kInvalidName, ""},
      {"absescape", kInvalidName, ""},
      {"etc\\passwd", kInvalidName, ""},
      {"sub\\escape2", kInvalidName, ""},
      {"loop", kCantResolveFilename, ""},
      // Near misses of the reserved names are ordinary names.
      {"console", kFileNotFound, "console"},
      {"com10", kFileNotFound, "com10"},
      {"com0", kFileNotFound, "com0"},
      {"xcon", kFileNotFound, "xcon"},
  };
  for (const Case& c : cases) {
    std::string rel;
    EXPECT_EQ(home.resolve(c.name, rel), c.error) << c.name;
    // A path is compared just for these two results; after other errors the content of rel is not
    // relied on.
    if (c.error == kOk || c.error == kFileNotFound) {
      EXPECT_EQ(rel, c.relative) << c.name;
    }
    // checkClientName sees the text alone, so it cannot refuse a name whose fault lies in where a
    // link leads. Those rows are filtered out here, and the rest must fail without a look at the
    // disk.
    bool lexical = c.error == kInvalidName && c.name.find("escape") == std::string::npos &&
                   c.name.find("etc\\") == std::string::npos;
    if (lexical) {
      EXPECT_EQ(checkClientName(c.name), kInvalidName) << c.name;
    }
  }
  EXPECT_EQ(checkClientName("sub\\data.txt"), kOk);
  // An empty name counts as a missing path, not as an invalid name.
  EXPECT_EQ(checkClientName(""), kPathNotFound);
}

TEST_F(HomeTest, NeverChangesTheCurrentFolder) {
  // The current folder belongs to the whole process, so changing it to resolve a client name would
  // disturb relative paths in other threads.
  std::string before = sfs::current_path();
  WinFile f;
  ASSERT_EQ(f.open(home, "data.txt", Access::Read, Disposition::OpenExisting, kShareRead), kOk);
  EXPECT_EQ(home.createDirectory("made"), kOk);
  EXPECT_EQ(sfs::current_path().string(), before);
  EXPECT_TRUE(sfs::is_directory(at("home/made")));
}

TEST_F(HomeTest, FolderOperations) {
  Attributes a;
  ASSERT_EQ(home.getAttributes("DATA.txt", a), kOk);
  EXPECT_FALSE(a.directory);
  EXPECT_EQ(a.size, 4u);
  ASSERT_EQ(home.getAttributes("sub", a), kOk);
  EXPECT_TRUE(a.directory);
  EXPECT_EQ(home.getAttributes("missing", a), kFileNotFound);
  // The file exists beside the home folder, so kInvalidName shows that the name was refused before
  // it was looked up.
  EXPECT_EQ(home.getAttributes("..\\outside.txt", a), kInvalidName);

  EXPECT_EQ(home.createDirectory("new"), kOk);
  // NEW meets the "new" made just before. A file in the way gives the same error as a folder.
  EXPECT_EQ(home.createDirectory("NEW"), kAlreadyExists);
  EXPECT_EQ(home.createDirectory("data.txt"), kAlreadyExists);
  EXPECT_EQ(home.createDirectory("no\\new"), kPathNotFound);
  EXPECT_EQ(home.createDirectory("..\\made"), kInvalidName);
  EXPECT_EQ(home.createDirectory("CON"), kInvalidName);
  // This is where "..\made" would have put the folder.
  EXPECT_FALSE(sfs::exists(at("made")));

  EXPECT_EQ(home.removeDirectory("sub"), kDirNotEmpty);
  EXPECT_EQ(home.removeDirectory("data.txt"), kDirectory);
  // The home folder itself counts as in use, so it cannot be removed from under its own object.
  EXPECT_EQ(home.removeDirectory("."), kSharingViolation);
  EXPECT_EQ(home.removeDirectory(".."), kInvalidName);
  EXPECT_EQ(home.removeDirectory("New"), kOk);
  EXPECT_FALSE(sfs::exists(at("home/new")));

  EXPECT_EQ(home.deleteFile("sub"), kAccessDenied);
  EXPECT_EQ(home.deleteFile("."), kAccessDenied);
  EXPECT_EQ(home.deleteFile("..\\outside.txt"), kInvalidName);
  ::chmod(at("home/Data.txt").c_str(), 0444);
  // POSIX would let the file go, since unlinking depends on the permissions of the folder. The
  // refusal for a read-only file therefore has to come from a check of the file's own mode.
  EXPECT_EQ(home.deleteFile("data.txt"), kAccessDenied);
  ::chmod(at("home/Data.txt").c_str(), 0644);
  EXPECT_EQ(home.deleteFile("data.txt"), kOk);
  // The second delete shows that the first one really took the entry away.
  EXPECT_EQ(home.deleteFile("data.txt"), kFileNotFound);
  EXPECT_TRUE(sfs::exists(at("outside.txt")));

  // A link that leads out is removed as the link, never followed.
  sfs::create_symlink(at("outside.txt"), at("home/out"));
  EXPECT_EQ(home.deleteFile("out"), kOk);
  EXPECT_EQ(pwtest::readFile(at("outside.txt")), "secret");
}

TEST_F(HomeTest, CopyFailsOnAnExistingTargetUnlessAskedToOverwrite) {
  write("home/b.txt", "old b");
  EXPECT_EQ(home.copyFile("data.txt", "b.txt", false), kFileExists);
  EXPECT_EQ(inHome("b.txt"), "old b");
  EXPECT_EQ(home.copyFile("data.txt", "B.TXT", true), kOk);
  EXPECT_EQ(inHome("b.txt"), "data");
  // The copy went into the existing b.txt under its old spelling; a second entry B.TXT would leave
  // two files that clients cannot tell apart.
  EXPECT_FALSE(sfs::exists(at("home/B.TXT")));

  EXPECT_EQ(home.copyFile("data.txt", "sub\\copy.txt", false), kOk);
  EXPECT_EQ(inHome("Sub/copy.txt"), "data");
  EXPECT_EQ(home.copyFile("none.txt", "x.txt", false), kFileNotFound);
  EXPECT_EQ(home.copyFile("data.txt", "none\\x.txt", false), kPathNotFound);
  // A folder is refused both as source and as target, even when overwriting is asked for.
  EXPECT_EQ(home.copyFile("sub", "x", false), kAccessDenied);
  EXPECT_EQ(home.copyFile("data.txt", "sub", true), kAccessDenied);
  ::chmod(at("home/b.txt").c_str(), 0444);
  EXPECT_EQ(home.copyFile("data.txt", "b.txt", true), kAccessDenied);

  // Both names are checked, whether or not the other one is usable.
  const std::pair<std::string, std::string> refused[] = {
      {"..\\outside.txt", "stolen.txt"}, {"/etc/passwd", "stolen.txt"}, {"C:\\x", "y"},
      {"data.txt", "..\\planted.txt"},   {"data.txt", "C:\\planted"},   {"data.txt", "CON"},
      {"missing", "..\\planted.txt"},
  };
  // In the last row the source is missing, yet the bad target must win with kInvalidName over
  // kFileNotFound. Overwriting is allowed throughout, so an existing target cannot be the cause of
  // the refusal.
  for (const auto& [from, to] : refused) {
    EXPECT_EQ(home.copyFile(from, to, true), kInvalidName) << from << " " << to;
    EXPECT_EQ(home.moveFile(from, to, true), kInvalidName) << from << " " << to;
  }
  EXPECT_FALSE(sfs::exists(at("planted.txt")));
  EXPECT_FALSE(sfs::exists(at("home/stolen.txt")));
  // The loop also tried to move data.txt away; a refused move must leave its source in place.
  EXPECT_TRUE(sfs::exists(at("home/Data.txt")));

  // No temporary file is left behind.
  for (const auto& e : sfs::directory_iterator(at("home"))) EXPECT_NE(e.path().filename().string()[0], '.');
}

TEST_F(HomeTest, MoveNeverReplacesUnlessAskedTo) {
  write("home/target.txt", "target");
  // A move reports kAlreadyExists where a copy reports kFileExists for the same situation.
  EXPECT_EQ(home.moveFile("data.txt", "target.txt", false), kAlreadyExists);
  EXPECT_EQ(inHome("target.txt"), "target");
  EXPECT_EQ(inHome("Data.txt"), "data");
  EXPECT_EQ(home.moveFile("data.txt", "TARGET.txt", true), kOk);
  // As with a copy, the replaced entry keeps its spelling target.txt, although the call said
  // TARGET.txt.
  EXPECT_EQ(inHome("target.txt"), "data");
  EXPECT_FALSE(sfs::exists(at("home/Data.txt")));

  // Folders move, but never over anything.
  EXPECT_EQ(home.moveFile("sub", "target.txt", true), kAccessDenied);
  EXPECT_EQ(home.moveFile("sub", "moved", false), kOk);
  EXPECT_EQ(inHome("moved/Inner.TXT"), "inner");
  // The rule holds in the other direction too: a file does not replace a folder, even with
  // overwriting allowed.
  EXPECT_EQ(home.moveFile("target.txt", "moved", true), kAccessDenied);
  EXPECT_EQ(home.moveFile(".", "elsewhere", false), kSharingViolation);
  EXPECT_EQ(home.moveFile("missing", "x", false), kFileNotFound);
  EXPECT_EQ(home.moveFile("target.txt", "none\\x", false), kPathNotFound);

  // A change of case renames the letters of the entry itself.
  EXPECT_EQ(home.moveFile("target.txt", "Target.TXT", false), kOk);
  // The new name finds the old entry itself, which must not count as an existing target, so the
  // move works without overwriting. The two checks then look for the exact spellings on disk.
  EXPECT_TRUE(sfs::exists(sfs::symlink_status(at("home/Target.TXT"))));
  EXPECT_FALSE(sfs::exists(sfs::symlink_status(at("home/target.txt"))));

  // Two names of one file: replacing one with the other leaves one name.
  sfs::create_hard_link(at("home/Target.TXT"), at("home/hard.txt"));
  EXPECT_EQ(home.moveFile("hard.txt", "target.txt", false), kAlreadyExists);
  // POSIX rename does nothing when both names are links to one file and would leave both, so the
  // source name has to be removed separately.
  EXPECT_EQ(home.moveFile("hard.txt", "target.txt", true), kOk);
  EXPECT_FALSE(sfs::exists(at("home/hard.txt")));
  EXPECT_EQ(inHome("Target.TXT"), "data");

  // A link is moved as the link.
  sfs::create_symlink(at("outside.txt"), at("home/out"));
  EXPECT_EQ(home.moveFile("out", "out2", false), kOk);
  EXPECT_TRUE(sfs::is_symlink(at("home/out2")));
  EXPECT_EQ(pwtest::readFile(at("outside.txt")), "secret");
}

// Sharing is decided by the handles open at the moment of the call: f does not share deletion,
// exclusive shares nothing, and deletable does share deletion.
TEST_F(HomeTest, OpenFilesAreNeitherDeletedNorMovedNorReplaced) {
  write("home/other.txt", "other");
  WinFile f;
  ASSERT_EQ(f.open(home, "data.txt", Access::Read, Disposition::OpenExisting, kShareRead | kShareWrite), kOk);
  // Without kShareDelete the entry is held against deletion, against moving away, and against
  // being replaced by a move or a copy.
  EXPECT_EQ(home.deleteFile("data.txt"), kSharingViolation);
  EXPECT_EQ(home.moveFile("data.txt", "moved.txt", false), kSharingViolation);
  EXPECT_EQ(home.moveFile("other.txt", "data.txt", true), kSharingViolation);
  EXPECT_EQ(home.copyFile("other.txt", "data.txt", true), kSharingViolation);
  EXPECT_EQ(inHome("Data.txt"), "data");
  // Copying from a file that others may read and write is allowed.
  EXPECT_EQ(home.copyFile("data.txt", "copy.txt", false), kOk);

  WinFile exclusive;
  ASSERT_EQ(exclusive.open(home, "other.txt", Access::ReadWrite, Disposition::OpenExisting, kShareNone), kOk);
  // Copying has to read the source, and the open handle with kShareNone does not allow a second
  // reader.
  EXPECT_EQ(home.copyFile("other.txt", "copy2.txt", false), kSharingViolation);

  WinFile deletable;
  ASSERT_EQ(deletable.open(home, "copy.txt", Access::Read, Disposition::OpenExisting, kShareRead | kShareDelete), kOk);
  // The handle stays open across this move; kShareDelete is what permits it.
  EXPECT_EQ(home.moveFile("copy.txt", "copy3.txt", false), kOk);

  f.close();
  // The same call failed above, so closing f must have released its hold on the entry.
  EXPECT_EQ(home.deleteFile("data.txt"), kOk);
}
