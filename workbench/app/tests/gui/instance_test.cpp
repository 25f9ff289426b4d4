// The channel between two starts of the workbench: a forwarded open arrives whole, only through a
// private folder, and only one program listens.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "plat/gui/testing.h"
#include "pwtest/support.h"
#include "zarv10/ZarvInstance.h"

namespace testkit = plat::gui::testkit;

namespace {

TEST(ZarvInstance, AForwardedCommandReachesTheRunningProgram) {
  testkit::ensureApp();
  pwtest::TempDir dir("zarv10chan");
  const std::string folder = (dir / "chan").string();
  std::vector<std::string> received;
  EXPECT_FALSE(ZarvForwardToRunningInstance("[open(\"C:\\\\a.zvw\")]", folder)) << "nobody listens yet";
  {
    CZarvInstanceServer server([&](const std::string& c) { received.push_back(c); }, folder);
    ASSERT_TRUE(server.Listening());
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Only one program keeps the channel.
    CZarvInstanceServer second([](const std::string&) {}, folder);
    EXPECT_FALSE(second.Listening());

    ASSERT_TRUE(ZarvForwardToRunningInstance("[open(\"C:\\\\a.zvw\")]", folder));
    ASSERT_TRUE(testkit::pumpUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, std::vector<std::string>{"[open(\"C:\\\\a.zvw\")]"});
    // More than a command can be is not a command.
    ASSERT_TRUE(ZarvForwardToRunningInstance(std::string(70 * 1024, 'x'), folder));
    ASSERT_TRUE(ZarvForwardToRunningInstance("[open(\"C:\\\\b.zvw\")]", folder));
    ASSERT_TRUE(testkit::pumpUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received.back(), "[open(\"C:\\\\b.zvw\")]");
  }
  EXPECT_FALSE(ZarvForwardToRunningInstance("[open(\"C:\\\\c.zvw\")]", folder)) << "the channel went with the program";
}

TEST(ZarvInstance, AFolderOthersMayEnterIsNotUsed) {
  testkit::ensureApp();
  pwtest::TempDir dir("zarv10chan");
  const std::string folder = (dir / "open").string();
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  CZarvInstanceServer server([](const std::string&) {}, folder);
  EXPECT_FALSE(server.Listening());
  EXPECT_FALSE(ZarvForwardToRunningInstance("[open(\"C:\\\\a.zvw\")]", folder));
}

}  // namespace
