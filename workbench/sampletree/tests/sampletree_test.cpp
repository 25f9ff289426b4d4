// The data files of the sample tree that other readers than the build tree's own tools take in.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "plat/fs/path.h"
#include "pwtest/support.h"
#include "quvstore/QuvProperty.h"

namespace {

namespace fs = std::filesystem;

fs::path tree() { return pwtest::sourceDir() / "workbench" / "sampletree"; }

// The project files of the projects and platforms, with what the loaders read from them.
TEST(SampleTree, ProjectFilesReadBackAsTheyAreWritten) {
  struct Case {
    const char* file;
    std::vector<std::pair<const char*, const char*>> strings;  // String children the loaders read
  } cases[] = {
      {"WINCE/PUBLIC/SAMPLE/SAMPLE.zvp", {{"CPU Type", "X86"}, {"CPU", "I486"}, {"Platform", "CEPC"}}},
      {"WINCE/PUBLIC/WRITTEN/WRITTEN.zvp", {{"CPU Type", "SH3"}, {"CPU", "SH3"}, {"Platform", "Odo"}}},
      {"WINCE/PLATFORM/CEPC/CEPC.zvp", {{"Name", "PC platform"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    fs::path file = tree() / c.file;
    CQuvProperty properties;
    CQuvError read = properties.FromXmlFile(plat::fs::toWindows(file.string()), 0);
    ASSERT_FALSE(read.IsError()) << static_cast<const char*>(read);
    EXPECT_EQ(properties.GetType(), 11u);
    EXPECT_EQ(properties.GetName(), "");
    for (const auto& [name, value] : c.strings) {
      const CQuvProperty* child = properties.GetPropertyPointer(CString(name));
      ASSERT_NE(child, nullptr) << name;
      EXPECT_EQ(child->GetType(), 1u) << name;
      EXPECT_EQ(child->GetString(), value) << name;
    }
    // Written in the writer's own form, byte for byte: a save of an unchanged project changes nothing.
    EXPECT_EQ(properties.ToXml(0), pwtest::readFile(file));
  }
}

// Every record of the component description file carries its own requirement line, and the file
// ends with the empty line that closes its last record.
TEST(SampleTree, EveryComponentRecordHasItsRequirements) {
  std::string text = pwtest::readFile(tree() / "program" / "ZARVCOMP.TXT");
  std::regex record("Component:[^\r\n]*\r\n[^\r\n]*\r\nRequires:[^\r\n]*\r\n\r\n");
  auto records = std::distance(std::sregex_iterator(text.begin(), text.end(), record), std::sregex_iterator());
  std::regex header("Component:");
  auto headers = std::distance(std::sregex_iterator(text.begin(), text.end(), header), std::sregex_iterator());
  EXPECT_GT(records, 0);
  EXPECT_EQ(records, headers);
  EXPECT_TRUE(text.ends_with("\r\n\r\n"));
}

}  // namespace
