/*
 * Pins down the textual path rules: normalizing, splitting, joining, making absolute, comparing,
 * and the registry and list variants. Inputs and expected results stand in tables, and no file is
 * touched, so the paths need not exist. Much of the expected output relies on the canonical form
 * of the first test: backslashes, no trailing separator except at a root, and "." and ".."
 * resolved where the text allows it.
 */
#include <gtest/gtest.h>

#include "quvutil/QuvPath.h"

TEST(QuvPath, NormalizeCanonicalForm) {
  struct Case {
    const char* in;
    bool lower;
    const char* out;
  };
  // A ".." removes the part before it; with none left it stays in a relative path and vanishes at
  // a root. So "a\..\..\b" loses "a" to the first ".." and keeps the second, giving "..\b", while
  // "\..\a" gives "\a". "C:x" has a drive but no root, hence "C:..\y". Dots and blanks are cut at
  // the end of a part, not inside it. A hyphen does not fit a machine name, so "\\my-pc" is read
  // as a doubled separator and shrinks to one.
  const Case cases[] = {
      {"  C:\\Dir\\\\Sub\\ ", false, "C:\\Dir\\Sub"},
      {"c:/a/b/", false, "c:\\a\\b"},
      {"C:\\", false, "C:\\"},
      {"C:", false, "C:"},
      {"", false, ""},
      {"   ", false, ""},
      {"a\\.\\b", false, "a\\b"},
      {"a\\..\\b", false, "b"},
      {"a\\..", false, ""},
      {"C:\\a\\b\\..\\..", false, "C:\\"},
      {"\\..\\a", false, "\\a"},
      {"..", false, ".."},
      {"..\\..\\a", false, "..\\..\\a"},
      {"..\\..\\..\\a", false, "..\\..\\..\\a"},
      {"a\\..\\..\\b", false, "..\\b"},
      {".", false, ""},
      {"dir.\\x", false, "dir\\x"},
      {"dir .\\x", false, "dir\\x"},
      {"a..b", false, "a..b"},
      {".txt", false, ".txt"},
      {"a. b", false, "a. b"},
      {"a  b", false, "a  b"},
      {"name. ", false, "name"},
      {"ab:c", false, "abc"},
      {"\\\\Server\\Share\\..\\x", false, "\\\\Server\\x"},
      {"\\\\my-pc\\share", false, "\\my-pc\\share"},
      {"\\\\SRV\\A", true, "\\\\srv\\a"},
      {"C:\\Mixed\\Case", true, "c:\\mixed\\case"},
      {"//srv/x", false, "\\\\srv\\x"},
      {"C: \\x", false, "C:\\x"},
      {"C:x\\..\\..\\y", false, "C:..\\y"},
  };
  for (const Case& c : cases) EXPECT_EQ(QuvNormalizePath(c.in, c.lower, true), c.out) << "[" << c.in << "]";
  EXPECT_EQ(QuvNormalizePath("a/b", false, false), "a/b");  // slashes stay without the flag
}

TEST(QuvPath, PrefixAndSplit) {
  EXPECT_EQ(QuvGetDriveOrMachineFromPath("c:/x", false), "c:");
  EXPECT_EQ(QuvGetDriveOrMachineFromPath("C:\\x", true), "c:");
  EXPECT_EQ(QuvGetDriveOrMachineFromPath("\\\\Host1\\x", false), "\\\\Host1");
  EXPECT_EQ(QuvGetDriveOrMachineFromPath("//host/x", false), "");  // the text as passed
  EXPECT_EQ(QuvGetDriveOrMachineFromPath("\\\\host_1\\x", false), "");
  EXPECT_EQ(QuvGetDriveOrMachineFromPath("1:\\x", false), "");
  CString prefix, rest;
  QuvSplitOffDriveOrMachine("D:rest", prefix, rest);
  // "D:rest" splits without a separator between the two, so joining the pieces again gives back
  // the text as it was.
  EXPECT_EQ(prefix, "D:");
  EXPECT_EQ(rest, "rest");
  QuvSplitOffDriveOrMachine("\\\\m", prefix, rest);
  EXPECT_EQ(prefix, "\\\\m");
  EXPECT_EQ(rest, "");

  struct Case {
    const char* path;
    const char *drive, *dir, *name, *ext;
  };
  // The last dot starts the extension, which is returned without it: "file.tar.gz" gives
  // "file.tar" and "gz", and ".profile" is all extension with an empty name. A file directly at
  // the root keeps "\" as its folder, which tells it from a file with no folder at all.
  const Case cases[] = {
      {"C:\\dir\\file.tar.gz", "C:", "\\dir", "file.tar", "gz"},
      {"C:\\file", "C:", "\\", "file", ""},
      {"file", "", "", "file", ""},
      {"\\\\srv\\share\\f.txt", "\\\\srv", "\\share", "f", "txt"},
      {"a/b/.profile", "", "a\\b", "", "profile"},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    CString d = "x", dir = "x", n = "x", e = "x";
    QuvSplitPath(c.path, d, dir, n, e);
    EXPECT_EQ(d, c.drive) << c.path;
    EXPECT_EQ(dir, c.dir) << c.path;
    EXPECT_EQ(n, c.name) << c.path;
    EXPECT_EQ(e, c.ext) << c.path;
  }
  CString n, e;
  QuvSplitFileName("C:\\x\\y.z", n, e);
  EXPECT_EQ(n + "|" + e, "y|z");
  EXPECT_EQ(QuvGetFilenameAndExtensionFromPath("C:\\x\\y.z"), "y.z");
  EXPECT_EQ(QuvGetFilenameAndExtensionFromPath("C:\\x\\y"), "y");
  EXPECT_EQ(QuvGetFilenameAndExtensionFromPath(""), "");
}

TEST(QuvPath, JoinUpAndFull) {
  // A bare letter gets its colon but no root, giving "C:dir", whereas "C:" is followed by a
  // separator. The dot of the extension is added where it is missing and not doubled where it is
  // given.
  EXPECT_EQ(QuvMakePath("C", "dir", "f", "txt"), "C:dir\\f.txt");
  EXPECT_EQ(QuvMakePath("C:", "dir", "f", ".txt"), "C:\\dir\\f.txt");
  EXPECT_EQ(QuvMakePath("", "", "", ""), "");
  EXPECT_EQ(QuvMakePath("\\\\srv", "share", "", ""), "\\\\srv\\share");

  struct Up {
    const char *in, *out;
  };
  // Going up stops at the drive root, which returns itself, so a loop that climbs must compare
  // with the previous path to end. A lone name goes up to an empty string.
  const Up ups[] = {{"C:\\a\\b", "C:\\a"}, {"C:\\a", "C:\\"}, {"C:\\", "C:\\"}, {"file", ""}, {"a\\b\\", "a"}};
  for (const Up& u : ups) EXPECT_EQ(QuvGetOneDirectoryUp(u.in), u.out) << u.in;

  struct Full {
    const char* path;
    bool nameRequired, full;
  };
  // A full path needs a drive with a root, or a machine with a share. "C:dir\f" and "\dir\f" each
  // lack one half. With nameRequired set, the bare root "C:\" is not enough.
  const Full fulls[] = {
      {"C:\\", false, true},           {"C:\\", true, false},         {"\\\\srv", false, false},
      {"\\\\srv\\share", false, true}, {"C:dir\\f", false, false},    {"\\dir\\f", false, false},
      {"Z:\\tmp\\x", true, true},      {"relative\\f", false, false},
  };
  for (const Full& f : fulls) EXPECT_EQ(QuvIsFullPath(f.path, f.nameRequired), f.full) << f.path;
}

TEST(QuvPath, AbsoluteAndExtension) {
  struct Case {
    const char *path, *base, *out;
  };
  // The path takes from the base just what it lacks: "\x" has a root and takes only the drive.
  // "D:f" names another drive than "C:\base", so the base folder is not used and the file lands at
  // the root of D:. A base without a drive, "\base", supplies its folder and the drive of the path
  // is dropped.
  const Case cases[] = {
      {"sub\\f", "C:\\base", "C:\\base\\sub\\f"},
      {"\\x", "C:\\base", "C:\\x"},
      {"D:f", "C:\\base", "D:\\f"},
      {"D:f", "\\base", "\\base\\f"},
      {"", "C:\\base", "C:\\base"},
      {"..\\up", "C:\\a\\b", "C:\\a\\up"},
      {"f", "C:\\", "C:\\f"},
      {"D:\\x", "C:\\base", "D:\\x"},
      {"f", "", "f"},
  };
  for (const Case& c : cases) EXPECT_EQ(QuvMakeAbsolutePath(c.path, c.base), c.out) << c.path << " on " << c.base;

  // The dot in the folder "d.x" must not be taken for the start of an extension.
  EXPECT_EQ(QuvChangeExtension("C:\\d.x\\file", ".txt"), "C:\\d.x\\file.txt");
  EXPECT_EQ(QuvChangeExtension("a.b", ""), "a");
  EXPECT_EQ(QuvChangeExtension("dir/name.old", ".new"), "dir\\name.new");
}

TEST(QuvPath, ComparisonAndContainment) {
  EXPECT_TRUE(QuvIsEqualPaths("C:\\A", "c:\\a"));
  // The comparison ignores case but does not normalize, so a trailing separator makes two paths
  // differ.
  EXPECT_FALSE(QuvIsEqualPaths("C:\\A", "C:\\A\\"));
  EXPECT_TRUE(QuvIsEqualRegistryPaths("HKEY\\X", "hkey\\x"));
  struct Case {
    const char *p1, *p2;
    bool contains;
  };
  // True when p2 is p1 itself or a folder above it, not the other way round. The match must end at
  // a separator: "C:\A" starts the text "C:\AB" but is no parent of it. An empty p2 matches
  // nothing.
  const Case cases[] = {
      {"C:\\A\\B", "c:\\a", true},      {"C:\\A\\B", "C:\\A\\", true},
      {"C:\\A\\B", "C:\\A\\BC", false}, {"C:\\A\\B", "C:\\AB", false},
      {"C:\\A", "C:\\A", true},         {"C:\\A", "C:\\A\\B", false},
      {"C:\\AB", "C:\\A", false},       {"X", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuvPath1ContainsPath2(c.p1, c.p2), c.contains) << c.p1 << " / " << c.p2;
    EXPECT_EQ(QuvRegistryPath1ContainsPath2(c.p1, c.p2), c.contains) << c.p1 << " / " << c.p2;
  }
}

TEST(QuvPath, RegistryAndLists) {
  // Registry paths get lighter treatment than file paths: runs of backslashes shrink to one, but a
  // trailing one and outer blanks stay.
  EXPECT_EQ(QuvNormalizeRegistryPath("A\\\\\\B\\\\"), "A\\B\\");
  EXPECT_EQ(QuvNormalizeRegistryPath(" x "), " x ");
  CString first = "x", rest = "x";
  QuvSplitRegFilePath("HKEY\\\\Software\\\\", first, rest);
  EXPECT_EQ(first, "HKEY");
  EXPECT_EQ(rest, "Software");
  // Without a separator there is nothing to split, and both outputs are emptied; the name is not
  // returned as the first part.
  QuvSplitRegFilePath("single", first, rest);
  EXPECT_EQ(first, "");
  EXPECT_EQ(rest, "");

  CStringList list{"kept"};
  // Entries are appended after what the list already holds. Blank entries are skipped, the others
  // normalized.
  QuvSplitIntoPathList("a/b;;  ;c:\\x\\", list, ';');
  EXPECT_EQ(list, (CStringList{"kept", "a\\b", "c:\\x"}));
  // The separator ends an entry instead of standing between two, so the result closes with ";",
  // and the empty entry in the middle disappears.
  EXPECT_EQ(QuvNormalizePathList("a;;b", ';', false, true), "a;b;");
  EXPECT_EQ(QuvNormalizePathList("C:\\X;D:/Y", ';', true, true), "c:\\x;d:\\y;");
  EXPECT_EQ(QuvNormalizePathList("", ';', false, true), "");
}
