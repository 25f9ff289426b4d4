/*
 * Checks the well-known folder queries and the search order of QuvLocateDLL. The search tests
 * build a small folder tree and map it to drive W:, so the results can be compared as Windows
 * paths. Identical file names in several folders reveal which place was searched first. The
 * current folder and PATH are process-wide, so the tests that change them put them back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "plat/fs/drives.h"
#include "plat/fs/path.h"
#include "pwtest/support.h"
#include "quvutil/QuvFile.h"
#include "quvutil/QuvSysDir.h"

namespace sfs = std::filesystem;

TEST(QuvSysDir, WellKnownFolders) {
  CString dir;
  ASSERT_FALSE(QuvGetCurrentDirectory(dir).IsError());
  EXPECT_EQ(dir, plat::fs::currentDirectory());
  ASSERT_FALSE(QuvGetSystemDirectory(dir).IsError());
  EXPECT_TRUE(QuvDoesDirectoryExist(dir, false)) << dir;
  EXPECT_NE(dir.back(), '\\');
  ASSERT_FALSE(QuvGetWindowsDirectory(dir).IsError());
  EXPECT_EQ(dir, "Z:\\");
  ASSERT_FALSE(QuvGetExeDirectory(dir).IsError());
  // This folder comes with a trailing separator, the system folder above without one. Code that
  // appends a file name has to treat the two differently.
  EXPECT_EQ(dir.back(), '\\');
  EXPECT_TRUE(QuvDoesDirectoryExist(dir, false)) << dir;
}

class QuvLocateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The mapping must be set before a test uses a W: path. TearDown takes it back while the
    // folder still exists, as tmp is destroyed after it.
    plat::fs::setDrive('W', tmp.path().string());
    sfs::create_directories(tmp.path() / "first");
    sfs::create_directories(tmp.path() / "listed");
    sfs::create_directories(tmp.path() / "sub");
    // This file is in "listed" alone and needs the list to be found, both.dll is in two folders to
    // show their order, and rel.so is in "sub" and "listed" to tell a relative match from a match
    // by name.
    pwtest::writeFile(tmp.path() / "listed/Tool.DLL", "");
    pwtest::writeFile(tmp.path() / "first/both.dll", "");
    pwtest::writeFile(tmp.path() / "listed/both.dll", "");
    pwtest::writeFile(tmp.path() / "sub/rel.so", "");
    pwtest::writeFile(tmp.path() / "listed/rel.so", "");
  }
  void TearDown() override { plat::fs::setDrive('W', ""); }
  pwtest::TempDir tmp{"quvlocate"};
};

TEST_F(QuvLocateTest, SearchOrder) {
  CStringList list{"W:\\listed"};
  CString out;
  ASSERT_FALSE(QuvLocateDLL("tool", "W:\\first", out, &list, false).IsError());
  EXPECT_EQ(out, "W:\\listed\\tool.DLL");  // the extension DLL is added; names match in any case
  ASSERT_FALSE(QuvLocateDLL("both.dll", "W:\\first", out, &list, false).IsError());
  EXPECT_EQ(out, "W:\\first\\both.dll");  // the first folder comes before the list

  CQuvError e = QuvLocateDLL("absent", "W:\\first", out, &list, false);
  EXPECT_TRUE(e == QUV_DLL_NOT_FOUND);
  // The same error compares equal to the general code too, so callers may test for either;
  // GetErrorCode gives the specific one.
  EXPECT_TRUE(e == QUV_NOT_FOUND);
  EXPECT_EQ(CString(e), "DLL absent.DLL could not be found.");
  // On failure the output is the name as passed, while the message shows it with the added
  // extension.
  EXPECT_EQ(out, "absent");

  // A name with a folder is looked for against the current folder first.
  char cwd[4096];
  ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
  ASSERT_EQ(::chdir(tmp.path().c_str()), 0);
  ASSERT_FALSE(QuvLocateDLL("sub\\rel.so", "W:\\first", out, &list, false).IsError());
  EXPECT_EQ(out, "W:\\sub\\rel.so");
  e = QuvLocateDLL("nodir\\rel.so", "W:\\first", out, &list, false);
  EXPECT_EQ(e.GetErrorCode(), QUV_DLL_NOT_FOUND);
  EXPECT_EQ(CString(e), "DLL nodir\\rel.so could not be found.");
  // With the last argument true, a name whose folder does not lead to the file is searched again
  // without that folder, so rel.so turns up in the list.
  ASSERT_FALSE(QuvLocateDLL("nodir\\rel.so", "W:\\first", out, &list, true).IsError());
  EXPECT_EQ(out, "W:\\listed\\rel.so");
  ASSERT_EQ(::chdir(cwd), 0);
}

TEST_F(QuvLocateTest, SystemFoldersAndPath) {
  CString system;
  ASSERT_FALSE(QuvGetSystemDirectory(system).IsError());
  CString out;
  // The C library sits in the system folder.
  ASSERT_FALSE(QuvLocateDLL("libc.so.6", "W:\\first", out, nullptr, false).IsError());
  EXPECT_EQ(out, system + "\\libc.so.6");
  // PATH is searched without a list, with POSIX entries.
  std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", ("/nonexistent:" + (tmp.path() / "listed").string()).c_str(), 1);
  CQuvError e = QuvLocateDLL("tool", "W:\\first", out, nullptr, false);
  ::setenv("PATH", oldPath.c_str(), 1);
  // Checked after PATH is restored, because a failing ASSERT leaves the test at once.
  ASSERT_FALSE(e.IsError()) << CString(e);
  EXPECT_TRUE(QuvDoesFileExist(out, false));
  // Eight characters are just the file name, so the spelling of the folder is left open.
  EXPECT_EQ(out.substr(out.size() - 8), "tool.DLL");
}
