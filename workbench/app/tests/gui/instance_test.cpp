// The channel between two starts of the workbench: a forwarded open arrives whole, only through a
// private folder, and only one program listens.
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include <QApplication>

#include "plat/fs/drives.h"
#include "plat/gui/profile.h"
#include "plat/gui/testing.h"
#include "pwtest/support.h"
#include "zarv10/ZarvInstance.h"

namespace testkit = plat::gui::testkit;

namespace {

// A second start's forward, from a thread of its own as from a process of its own: the running
// program's loop (this thread's) answers meanwhile.
bool Forward(const std::string& command, const std::string& folder) {
  std::atomic<int> result{-1};
  std::thread start([&] { result = ZarvForwardToRunningInstance(command, folder) ? 1 : 0; });
  testkit::pumpUntil([&] { return result >= 0; }, std::chrono::seconds(30));
  start.join();
  return result == 1;
}

TEST(ZarvInstance, AForwardedCommandReachesTheRunningProgram) {
  testkit::ensureApp();
  pwtest::TempDir dir("zarv10chan");
  const std::string folder = (dir / "chan").string();
  std::vector<std::string> received;
  EXPECT_FALSE(Forward("[open(\"C:\\\\a.zvw\")]", folder)) << "nobody listens yet";
  {
    CZarvInstanceServer server([&](const std::string& c) { received.push_back(c); }, folder);
    ASSERT_TRUE(server.Listening());
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Only one program keeps the channel.
    CZarvInstanceServer second([](const std::string&) {}, folder);
    EXPECT_FALSE(second.Listening());

    ASSERT_TRUE(Forward("[open(\"C:\\\\a.zvw\")]", folder));
    ASSERT_TRUE(testkit::pumpUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, std::vector<std::string>{"[open(\"C:\\\\a.zvw\")]"});
    // More than a command can be is not a command: it is not taken.
    EXPECT_FALSE(Forward(std::string(70 * 1024, 'x'), folder));
    ASSERT_TRUE(Forward("[open(\"C:\\\\b.zvw\")]", folder));
    ASSERT_TRUE(testkit::pumpUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received.back(), "[open(\"C:\\\\b.zvw\")]");
  }
  EXPECT_FALSE(Forward("[open(\"C:\\\\c.zvw\")]", folder)) << "the channel went with the program";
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
  const std::string path = folder + "/" + ZarvInstanceChannel();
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
  ASSERT_TRUE(Forward("[open(\"C:\\\\a.zvw\")]", folder));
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

// The channel is the session's: a start on another display, or with another drive mapping, finds
// no program to hand its workspace to; the screen of a display is no other display.
TEST(ZarvInstance, ACommandGoesOnlyToTheProgramOfTheSameDisplayAndDriveMapping) {
  testkit::ensureApp();
  pwtest::TempDir dir("zarv10chan");
  const std::string folder = (dir / "chan").string();
  const char* display = std::getenv("DISPLAY");
  const std::string previous = display ? display : "";
  setenv("DISPLAY", ":71", 1);
  std::vector<std::string> received;
  {
    CZarvInstanceServer server([&](const std::string& c) { received.push_back(c); }, folder);
    ASSERT_TRUE(server.Listening());
    setenv("DISPLAY", ":72", 1);
    EXPECT_FALSE(Forward("[open(\"W:\\\\a.zvw\")]", folder)) << "another display";
    setenv("DISPLAY", ":71.0", 1);
    EXPECT_TRUE(Forward("[open(\"W:\\\\b.zvw\")]", folder)) << "the same display";
    ASSERT_TRUE(plat::fs::setDrive('Q', dir.path().string()));
    EXPECT_FALSE(Forward("[open(\"W:\\\\c.zvw\")]", folder)) << "another drive mapping";
    plat::fs::setDrive('Q', "");
    EXPECT_TRUE(Forward("[open(\"W:\\\\d.zvw\")]", folder));
    ASSERT_TRUE(testkit::pumpUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received, (std::vector<std::string>{"[open(\"W:\\\\b.zvw\")]", "[open(\"W:\\\\d.zvw\")]"}));
  }
  if (previous.empty())
    unsetenv("DISPLAY");
  else
    setenv("DISPLAY", previous.c_str(), 1);
}

// A start whose command the running program did not take is told so: the program cannot open a
// workspace now, or it closed the connection unread (past its waiting clients).
TEST(ZarvInstance, ACommandNotTakenIsNoForward) {
  testkit::ensureApp();
  pwtest::TempDir dir("zarv10chan");
  const std::string folder = (dir / "chan").string();
  std::vector<std::string> received;
  bool takes = false;
  CZarvInstanceServer server([&](const std::string& c) { received.push_back(c); }, folder,
                             [&](const std::string&) { return takes; });
  ASSERT_TRUE(server.Listening());
  EXPECT_FALSE(Forward("[open(\"C:\\\\a.zvw\")]", folder)) << "not taken now";
  takes = true;
  // Sixteen peers that say nothing fill the waiting clients: the next is closed unread.
  const std::string path = folder + "/" + ZarvInstanceChannel();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  std::vector<int> silent;
  for (int i = 0; i < 16; ++i) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    silent.push_back(fd);
    QApplication::processEvents();  // the server takes each, as its backlog is short
  }
  testkit::pumpUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_FALSE(Forward("[open(\"C:\\\\b.zvw\")]", folder)) << "closed unread";
  for (int fd : silent) ::close(fd);
  testkit::pumpUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_TRUE(Forward("[open(\"C:\\\\c.zvw\")]", folder));
  ASSERT_TRUE(testkit::pumpUntil([&] { return !received.empty(); }));
  EXPECT_EQ(received, std::vector<std::string>{"[open(\"C:\\\\c.zvw\")]"});
}

TEST(ZarvInstance, AFolderOthersMayEnterIsNotUsed) {
  testkit::ensureApp();
  pwtest::TempDir dir("zarv10chan");
  const std::string folder = (dir / "open").string();
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  CZarvInstanceServer server([](const std::string&) {}, folder);
  EXPECT_FALSE(server.Listening());
  EXPECT_FALSE(Forward("[open(\"C:\\\\a.zvw\")]", folder));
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
  auto listening = [&] {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(runtime / "zarv10", error))
      if (entry.path().filename().string().rfind("instance-", 0) == 0) return true;
    return false;
  };
  ASSERT_TRUE(pwtest::waitUntil(listening, std::chrono::seconds(60)))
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
