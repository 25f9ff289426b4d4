// The channel between two starts of the workbench: a forwarded open arrives whole, only through a
// private folder, and only one program listens.
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "plat/gui/profile.h"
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

// A local process of the user that connects and says nothing holds up nobody: a forwarded command
// that comes meanwhile is heard while the silent one is still connected, and the silent one is
// closed after its time-out.
TEST(ZarvInstance, ASilentPeerDoesNotHoldUpTheWindow) {
  testkit::ensureApp();
  pwtest::TempDir dir("zarv10chan");
  const std::string folder = (dir / "chan").string();
  std::vector<std::string> received;
  CZarvInstanceServer server([&](const std::string& c) { received.push_back(c); }, folder);
  ASSERT_TRUE(server.Listening());
  const std::string path = folder + "/instance";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  std::vector<int> silent;
  for (int i = 0; i < 3; ++i) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    silent.push_back(fd);
  }
  auto closedByServer = [](int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;  // the end of the stream (the server never writes)
  };
  ASSERT_TRUE(ZarvForwardToRunningInstance("[open(\"C:\\\\a.zvw\")]", folder));
  ASSERT_TRUE(testkit::pumpUntil([&] { return !received.empty(); }));
  EXPECT_EQ(received, std::vector<std::string>{"[open(\"C:\\\\a.zvw\")]"});
  for (int fd : silent) EXPECT_FALSE(closedByServer(fd)) << "the command was heard while the silent peers wait";
  EXPECT_TRUE(testkit::pumpUntil([&] {
    for (int fd : silent)
      if (!closedByServer(fd)) return false;
    return true;
  }));
  for (int fd : silent) ::close(fd);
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

namespace {

// The programs themselves: the first start listens once it runs; a second start that names a
// workspace hands it over and ends at once, and the first opens that workspace (the second never
// reads it, so the file being opened is the first one's load).
TEST(ZarvInstance, ASecondStartHandsItsWorkspaceToTheFirst) {
  pwtest::TempDir dir("zarv10two");
  const std::filesystem::path runtime = dir / "runtime";
  std::filesystem::create_directory(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  const std::string registry = (dir / "user.ini").string();
  {
    setenv("PW_REGISTRY_USER", registry.c_str(), 1);
    plat::gui::Profile("Vantorine", "ZW for CE").writeInt("Start Up", "Show ETK Load Options Dialog", 0);
    unsetenv("PW_REGISTRY_USER");
  }
  pwtest::Process::Options options;
  options.env = {{"QT_QPA_PLATFORM", "offscreen"},
                 {"XDG_RUNTIME_DIR", runtime.string()},
                 {"PW_REGISTRY_USER", registry},
                 {"PW_DRIVES", "W=" + (pwtest::sourceDir() / "workbench" / "sampletree" / "WINCE").string() +
                                   ";T=" + (dir / "work").string()},
                 {"_WINCEROOT", "W:\\"}};
  std::filesystem::create_directory(dir / "work");
  const std::filesystem::path workspace = dir / "work" / "A.zvw";
  std::ofstream(workspace) << "<PropertyList>\n <PropertyList Name = \"Project Names\">\n </>\n</>\n";
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, workspace.c_str(), IN_OPEN), 0);
  auto opened = [watch] {
    alignas(inotify_event) char events[4096];
    return ::read(watch, events, sizeof events) > 0;
  };
  const std::string program = (pwtest::binDir() / "Zarv10").string();
  pwtest::Process first({program}, options);
  ASSERT_TRUE(pwtest::waitUntil([&] { return std::filesystem::exists(runtime / "zarv10" / "instance"); },
                                std::chrono::seconds(60)))
      << first.output();
  EXPECT_FALSE(opened()) << "the first start opened no workspace of its own";
  pwtest::Process second({program, "T:\\A.zvw"}, options);
  EXPECT_EQ(second.wait(std::chrono::seconds(30)), 0) << second.output();
  EXPECT_TRUE(pwtest::waitUntil(opened, std::chrono::seconds(60))) << first.output();
  EXPECT_TRUE(first.running());
  ::close(watch);
  first.signal(SIGKILL);
  first.wait();
}

}  // namespace
