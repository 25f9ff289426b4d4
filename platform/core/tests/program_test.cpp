/*
 * Starts a probe program through a symbolic link in a temporary folder, by relative path, absolute
 * path and bare name, and compares the path it prints with the link's own absolute path. The last
 * test asks the test process itself, whose stored path can be replaced.
 */
#include "plat/program.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "pwtest/support.h"

namespace {

namespace fs = std::filesystem;

// The probe changes its working folder to / and prints its program file.
std::string startProbe(const std::vector<std::string>& argv, const fs::path& cwd) {
  pwtest::Process::Options options;
  options.cwd = cwd;
  pwtest::Process p(argv, options);
  auto code = p.wait();
  EXPECT_EQ(code, 0);
  std::string out = p.output();
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

class ProgramFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "sub");
    // The folder must exist before the link is made in it.
    fs::create_symlink(PLAT_CORE_PROBE, dir_ / "sub" / "PwLinked");
  }
  pwtest::TempDir dir_{"platprog"};
};

TEST_F(ProgramFileTest, RelativeStartIsMadeAbsoluteAgainstTheStartFolder) {
  // With D as the temporary folder, ./sub/PwLinked started in D gives D/sub/PwLinked; resolved
  // after the probe's move to / it would give /sub/PwLinked.
  EXPECT_EQ(startProbe({"./sub/PwLinked"}, dir_.path()), (dir_.path() / "sub" / "PwLinked").string());
  EXPECT_EQ(startProbe({"../sub/./PwLinked"}, dir_.path() / "sub"), (dir_.path() / "sub" / "PwLinked").string());
}

TEST_F(ProgramFileTest, LinksAreNotResolved) {
  std::string got = startProbe({(dir_.path() / "sub" / "PwLinked").string()}, "/");
  EXPECT_EQ(got, (dir_.path() / "sub" / "PwLinked").string());
  EXPECT_NE(got, fs::canonical(PLAT_CORE_PROBE).string());
}

TEST_F(ProgramFileTest, BareNameIsFoundAlongPath) {
  // env looks the name up along the PATH it was given and starts the program with argv[0] bare.
  std::string path = "PATH=/nonexistent-dir:" + (dir_.path() / "sub").string() + ":/usr/bin";
  EXPECT_EQ(startProbe({"/usr/bin/env", path, "PwLinked"}, "/"), (dir_.path() / "sub" / "PwLinked").string());
}

TEST(ProgramFile, OfThisProgramIsAbsoluteAndCanBeReplaced) {
  std::string own = plat::programFile();
  EXPECT_TRUE(fs::path(own).is_absolute()) << own;
  EXPECT_TRUE(fs::exists(own)) << own;
  plat::setProgramFile("/opt/pw/PwEcho");
  EXPECT_EQ(plat::programFile(), "/opt/pw/PwEcho");
  // The path is state of the whole process, so tests that run later need the real one back.
  plat::setProgramFile(own);
}

}  // namespace
