// The delivered programs as files: none of them carries a switch meant for tests. Such a switch
// (a PW_..._TEST_... variable) is read by the test builds alone, and whoever can set a service's
// environment must not be able to slow its requests or change its waits with one.
#include <gtest/gtest.h>

#include <string.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pwtest/support.h"

namespace {

namespace fs = std::filesystem;

bool Printable(char c) { return c >= 0x20 && c < 0x7f; }

// Every run of printable bytes in the file that holds "_TEST_", as strings(1) shows it. The
// programs of a sanitizer build are large: the file is read in one piece and searched with memmem.
std::vector<std::string> TestNames(const fs::path& File) {
  std::ifstream in(File, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << File;
  std::string bytes(static_cast<std::size_t>(fs::file_size(File)), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  static constexpr char kMark[] = "_TEST_";
  std::vector<std::string> found;
  const char* data = bytes.data();
  for (std::size_t from = 0; from < bytes.size();) {
    const void* hit = ::memmem(data + from, bytes.size() - from, kMark, sizeof kMark - 1);
    if (!hit) break;
    std::size_t begin = static_cast<const char*>(hit) - data, end = begin;
    while (begin > 0 && Printable(data[begin - 1])) --begin;
    while (end < bytes.size() && Printable(data[end])) ++end;
    found.push_back(bytes.substr(begin, end - begin));
    from = end;
  }
  return found;
}

std::vector<std::string> Programs() {
  std::vector<std::string> names;
  std::stringstream list(PW_PROGRAMS);
  for (std::string name; std::getline(list, name, ',');) names.push_back(name);
  return names;
}

TEST(Shipped, NoProgramCarriesATestSwitch) {
  const std::vector<std::string> programs = Programs();
  ASSERT_FALSE(programs.empty());
  for (const std::string& name : programs) {
    const fs::path file = pwtest::binDir() / name;
    ASSERT_TRUE(fs::is_regular_file(file)) << file;
    EXPECT_EQ(TestNames(file), std::vector<std::string>{}) << file;
  }
  // The shared libraries beside them ship as well.
  for (const auto& entry : fs::directory_iterator(pwtest::binDir())) {
    if (entry.path().extension() != ".so") continue;
    EXPECT_EQ(TestNames(entry.path()), std::vector<std::string>{}) << entry.path();
  }
}

}  // namespace
