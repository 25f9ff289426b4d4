// The loaders' and build tools' tests work on a copy of the sample build tree in a temporary
// folder: its WINCE root named in Windows form (through Z:, as the command interpreter that runs
// in a process of its own sees it), the program's files beside a stand-in program file with the
// interpreter linked there, and a temporary folder of its own.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "plat/fs/path.h"
#include "quvutil/QuvUserInterface.h"
#include "tools_test_support.h"

// Sets an environment variable for the life of the object and puts the old value back.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::optional<std::string>& value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_previous = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnvironment() {
    if (m_previous)
      ::setenv(m_name.c_str(), m_previous->c_str(), 1);
    else
      ::unsetenv(m_name.c_str());
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_previous;
};

class SampleTreeTest : public ToolsTest {
 protected:
  void SetUp() override {
    ToolsTest::SetUp();
    const std::filesystem::path source = pwtest::sourceDir() / "workbench" / "sampletree";
    // A test may start over on a fresh copy.
    for (const char* folder : {"WINCE", "program", "temp"}) std::filesystem::remove_all(tmp / folder);
    std::filesystem::copy(source / "WINCE", tmp / "WINCE", std::filesystem::copy_options::recursive);
    std::filesystem::copy(source / "program", tmp / "program", std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(tmp / "temp");
    pwtest::linkProgram(tmp / "program", "zarvcmd");
    program = std::make_unique<ProgramFolder>(tmp / "program");
    // The interpreter runs in a process of its own, which knows no drive but Z:.
    plat::fs::setDrive('W', "");
    root = plat::fs::toWindows((tmp / "WINCE").string());
    winceRoot.emplace("_WINCEROOT", root);
    temp.emplace("TMPDIR", (tmp / "temp").string());
    QuvSetUserInterface(&boxes);
  }
  void TearDown() override {
    QuvSetUserInterface(nullptr);
    temp.reset();
    winceRoot.reset();
    program.reset();
    ToolsTest::TearDown();
  }

  // A file or folder of the copied tree, by its path below the root as it lies on disk.
  std::filesystem::path OnDisk(const std::string& relative) const { return tmp / "WINCE" / relative; }
  // The names in the tree's temporary folder.
  std::vector<std::string> TemporaryFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tmp / "temp"))
      names.push_back(entry.path().filename().string());
    return names;
  }

  // BADPLAT, a copy of SAMPLE whose project file names a platform the tree does not have, with a
  // batch file of its own: WINCE.BAT stops before it would run the batch file.
  void MakeProjectOfAnUnknownPlatform() {
    namespace fs = std::filesystem;
    const fs::path folder = OnDisk("PUBLIC/BADPLAT");
    fs::copy(OnDisk("PUBLIC/SAMPLE"), folder, fs::copy_options::recursive);
    fs::remove(folder / "SAMPLE.BAT");
    fs::rename(folder / "SAMPLE.zvp", folder / "BADPLAT.zvp");
    std::string zvp = pwtest::readFile(folder / "BADPLAT.zvp");
    zvp.replace(zvp.find("\"CEPC\""), 6, "\"OLDBOARD\"");
    pwtest::writeFile(folder / "BADPLAT.zvp", zvp);
    pwtest::writeFile(folder / "BADPLAT.BAT", "@echo off\r\nset IMGFLASH=1\r\nset BADPLAT_OPTION=keep me\r\n");
  }
  // What WINCE.BAT says for BADPLAT.
  std::string NoPlatformOldboard() const { return "WINCE: no platform OLDBOARD in " + root + "\\PLATFORM."; }

  // A project object as Load Project makes it, with its build parameters.
  CQuvProperty MakeProject(const char* name, const char* cpuType, const char* cpu, const char* platform) {
    CQuvObjectReference project;
    EXPECT_FALSE(project
                     .Create(List({CQuvProperty(g_cClassName, g_cCZarvProject.str()), CQuvProperty(g_cProjectName, name),
                                   CQuvProperty(g_cCPUType, cpuType), CQuvProperty(g_cCPU, cpu),
                                   CQuvProperty(g_cPlatform, platform)}),
                             true, false)
                     .IsError());
    return project.GetObjectKey();
  }
  // The classes of an object's children over Contains, in order.
  std::vector<std::string> ChildClasses(const CQuvProperty& key) {
    std::vector<std::string> classes;
    CQuvProperty children = Children(key);
    for (unsigned i = 0; i < children.GetCount(); ++i) classes.push_back(children.GetProperty(i).GetString(g_cClassName));
    return classes;
  }
  // The inline steps the listener heard (and forgets): "<class> start" and "<class> done".
  std::vector<std::string> Steps() {
    std::vector<std::string> steps;
    for (const std::string& event : listener.Take()) {
      std::size_t blank = event.find(' ');
      std::string what = event.substr(blank + 1);
      if (what == "inline start" || what == "inline completion")
        steps.push_back(event.substr(0, blank) + (what == "inline start" ? " start" : " done"));
    }
    return steps;
  }

  CString root;
  std::unique_ptr<ProgramFolder> program;
  std::optional<ScopedEnvironment> winceRoot, temp;
  RecordingToolListener listener;
  // The message boxes shown, answered with OK.
  CQuvNoUserInterface boxes;
};

// Makes folders of the copied tree unwritable for the life of the object, as a tree on a
// read-only share is: marked immutable, which holds for root too (the tests run as root, for whom
// permission bits are no bar). Nothing can be created, renamed or removed in them.
class ReadOnlyFolders {
 public:
  explicit ReadOnlyFolders(std::vector<std::filesystem::path> folders) : m_folders(std::move(folders)) {
    for (const auto& folder : m_folders) EXPECT_TRUE(Set(folder, true)) << folder << ": " << std::strerror(errno);
  }
  ~ReadOnlyFolders() {
    for (const auto& folder : m_folders) Set(folder, false);
  }
  ReadOnlyFolders(const ReadOnlyFolders&) = delete;
  ReadOnlyFolders& operator=(const ReadOnlyFolders&) = delete;

 private:
  static bool Set(const std::filesystem::path& folder, bool immutable) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
      flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
  }
  std::vector<std::filesystem::path> m_folders;
};

// Runs a tool on its own thread with the listener and answers what its job returned.
inline CQuvError RunOnThread(CQuvTool& tool, RecordingToolListener& listener) {
  DWORD id = 0;
  if (CQuvError e = tool.Create(id, &listener); e.IsError()) return e;
  if (CQuvError e = tool.Start(); e.IsError()) return e;
  EXPECT_TRUE(listener.WaitForCompletion());
  tool.Join();
  return tool.GetThreadExitError();
}
