// A temporary folder seen as drive T: for the file layer's tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "plat/fs/drives.h"
#include "plat/fs/winfile.h"
#include "pwtest/support.h"

// Both kinds of sharing, the mode most of the tests open with.
inline constexpr unsigned kRW = plat::fs::kShareRead | plat::fs::kShareWrite;

class FsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::fs::resetDrives();
    plat::fs::setDrive('T', tmp.path().string());
  }
  void TearDown() override { plat::fs::resetDrives(); }

  // The POSIX path of a name below the temporary folder ("a/b").
  std::filesystem::path at(const std::string& rel) const { return tmp.path() / rel; }
  void mkdirs(const std::string& rel) const { std::filesystem::create_directories(at(rel)); }
  void write(const std::string& rel, const std::string& content) const { pwtest::writeFile(at(rel), content); }

  pwtest::TempDir tmp{"platfs"};
};
