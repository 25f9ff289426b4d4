// The workbench's loaders of whole inputs, one fuzz target each (FUZZ_LOADER): the ETK import of a
// small kit made from the input, Load Project of a project file, Load Workspace of a workspace
// file, and the CESYSGEN.BAT import, which runs the input as a batch file in the command
// interpreter. Each input gets a fresh CE object database; the tree lies in a private folder seen
// as drive W:, its root W:\WINCE.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "workbench_fuzz.h"
#include "plat/fs/drives.h"
#include "plat/gui/dialog.h"
#include "plat/gui/fakes.h"
#include "plat/process.h"
#include "plat/program.h"
#include "quvstore/QuvClass.h"
#include "quvstore/QuvObjectDatabase.h"
#include "quvstore/QuvObjectReference.h"
#include "quvutil/QuvUserInterface.h"
#include "zarvobjects/ZarvObjectDatabase.h"
#include "zarvobjects/ZarvVocabulary.h"
#include "zarvtools/ZarvFileImports.h"
#include "zarvtools/ZarvLoaders.h"

namespace {

namespace fs = std::filesystem;

fs::path g_folder;                   // drive W:
const CString kRoot = "W:\\WINCE";  // the tree's root

using fuzz::WriteFile;

fs::path Tree(const std::string& relative) { return g_folder / "WINCE" / relative; }

// The input's parts, between lines "%%": as many as asked, the last ones empty when it has fewer.
[[maybe_unused]] std::vector<std::string_view> Parts(std::string_view input, std::size_t count) {
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < count) {
    const std::size_t at = input.find("\n%%\n");
    if (at == std::string_view::npos) break;
    parts.push_back(input.substr(0, at + 1));
    input.remove_prefix(at + 4);
  }
  parts.push_back(input);
  parts.resize(count);
  return parts;
}

// Ends a tool's work that outlasts its time (a batch file that loops), as the user's Stop would.
// One thread watches the tools of every input in turn, for the whole process: a thread started
// and joined for each input cost as much as the rest of a short input's run.
class Watchdog {
 public:
  using Clock = std::chrono::steady_clock;

  // The tool of the input now running is watched while this lives.
  class Watch {
   public:
    Watch(CQuvTool& tool, std::chrono::milliseconds limit) { Instance().Start(tool, Clock::now() + limit); }
    ~Watch() { Instance().Stop(); }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
  };

 private:
  // Never destroyed: its thread waits until the process ends.
  static Watchdog& Instance() {
    static Watchdog* const watchdog = new Watchdog;
    return *watchdog;
  }

  Watchdog() { std::thread([this] { Run(); }).detach(); }

  void Start(CQuvTool& tool, Clock::time_point deadline) {
    std::lock_guard lock(m_mutex);
    m_tool = &tool;
    m_deadline = deadline;
    // A watcher that waits for an earlier deadline wakes in time to see this one; only an idle one
    // or one waiting longer is woken, so that most inputs cost it no wake.
    if (m_waitingUntil > deadline) m_changed.notify_one();
  }

  void Stop() {
    std::lock_guard lock(m_mutex);
    m_tool = nullptr;
  }

  // The tool is aborted under the lock, so that it cannot be one whose input has ended.
  void Run() {
    std::unique_lock lock(m_mutex);
    while (true) {
      if (!m_tool) {
        m_waitingUntil = Clock::time_point::max();
        m_changed.wait(lock);
      } else if (Clock::now() < m_deadline) {
        m_waitingUntil = m_deadline;
        m_changed.wait_until(lock, m_deadline);
      } else {
        m_tool->Abort();
        m_tool = nullptr;
      }
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  CQuvTool* m_tool = nullptr;
  Clock::time_point m_deadline;
  Clock::time_point m_waitingUntil = Clock::time_point::max();
};

#if FUZZ_LOADER == 4
// The import with the child runner's poll shortened to a millisecond, as the runner's tests
// shorten it. The runner sees the interpreter's end at once, but it drains the output and answers
// a prompt once a poll: at its 200 ms, a batch file that asks often would wait that long each time.
class CesysgenbatImport : public CZarvCesysgenbatFileImport {
 public:
  CesysgenbatImport() { SetChildPollInterval(std::chrono::milliseconds(1)); }
};
#endif

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The component description file and the command interpreter are looked for beside the program.
  g_folder = fuzz::PrivateDriveW("pw-fuzz-load");
  fs::create_directories(g_folder / "temp");
  ::setenv("_WINCEROOT", kRoot.c_str(), 1);
  ::setenv("TMPDIR", (g_folder / "temp").c_str(), 1);
#ifdef FUZZ_ZARVCMD
  // What a batch file of the input starts stays within the private folder: its process knows no
  // drive but W: and a Z: inside the folder, and looks for commands in a folder that holds only the
  // symbolizer (which this process's own reports look for on the PATH). On the system's PATH an
  // input could name any program of the machine, run with the fuzzer's rights.
  const fs::path commands = g_folder / "commands";
  fs::create_directories(commands);
  fs::create_directories(g_folder / "Z");
  if (const auto symbolizer = plat::findOnPath("llvm-symbolizer"))
    fs::create_symlink(*symbolizer, commands / "llvm-symbolizer");
  ::setenv("PATH", commands.c_str(), 1);
  ::setenv("PW_DRIVES", ("W=" + g_folder.string() + ";Z=" + (g_folder / "Z").string()).c_str(), 1);
  // The interpreter is a build of its own without sanitizers (fuzz/CMakeLists.txt).
  fs::create_symlink(FUZZ_ZARVCMD, g_folder / "program" / "zarvcmd");
#endif
  // The kit's folders every target needs, and a project that loads.
  for (const char* folder : {"PUBLIC/COMMON/OAK/TARGET/x86", "PUBLIC/COMMON/SDK/LIB/x86/i486", "PLATFORM/CEPC",
                             "PUBLIC/COMMON/OAK/LIB/x86/i486/CE/DEBUG", "PUBLIC/COMMON/OAK/MISC", "PUBLIC/SAMPLE"})
    fs::create_directories(Tree(folder));
  WriteFile(Tree("PUBLIC/SAMPLE/SAMPLE.zvp"),
            "<PropertyList>\r\n <String Name = \"CPU Type\" Value = \"x86\"/>\r\n <String Name = \"CPU\" Value = "
            "\"i486\"/>\r\n <String Name = \"Platform\" Value = \"CEPC\"/>\r\n</>\r\n");
  WriteFile(Tree("PUBLIC/COMMON/OAK/MISC/WINCE.BAT"),
            "@echo off\r\nset _TGTCPUTYPE=%1\r\nset _TGTPROJ=%4\r\nset _FLATRELEASEDIR=%_WINCEROOT%\\PUBLIC\\%4\\RELEASE\r\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<CZarvObjectDatabase> database = fuzz::NewCeDatabase();
  fuzz::QuietListener listener;
  // Boxes are answered OK and dialogs cancelled, as a user who wants nothing changed would.
  CQuvNoUserInterface boxes;
  QuvSetUserInterface(&boxes);
  plat::gui::ScriptedDialogs dialogs;
#if FUZZ_LOADER == 1
  // A kit made of five parts of the input: makefile, COMMON.BIB, COMMON.REG, a .def and
  // ZARVCOMP.TXT.
  const std::vector<std::string_view> parts = Parts(input, 5);
  WriteFile(Tree("PUBLIC/COMMON/CESYSGEN/MAKEFILE"), parts[0]);
  WriteFile(Tree("PUBLIC/COMMON/OAK/FILES/COMMON.BIB"), parts[1]);
  WriteFile(Tree("PUBLIC/COMMON/OAK/FILES/COMMON.REG"), parts[2]);
  WriteFile(Tree("PUBLIC/COMMON/OAK/LIB/x86/i486/CE/DEBUG/coredll.def"), parts[3]);
  WriteFile(g_folder / "program" / "ZARVCOMP.TXT", parts[4]);
  CZarvEtkImport etk;
  etk.SetMakefilePauses(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
  etk.Create(&listener);
  (void)etk.ImportEtk();
#elif FUZZ_LOADER == 2
  // The project file of a project whose batch files cannot run (no interpreter): what the file
  // holds decides whether the load asks, refuses or goes on.
  WriteFile(Tree("PUBLIC/FUZZ/FUZZ.zvp"), input);
  CZarvLoadProject load;
  load.Create(&listener);
  (void)load.LoadProject(kRoot, "FUZZ");
#elif FUZZ_LOADER == 3
  // A workspace file; the project SAMPLE exists, others do not.
  WriteFile(g_folder / "test.zvw", input);
  CZarvLoadWorkspace load;
  load.Create(&listener);
  (void)load.ProcessFile("W:\\test.zvw");
  CQuvProperty workspace;
  if (!CQuvObjectReference(g_cWorkspaceKey).GetProperties(workspace).IsError())
    FUZZ_CHECK(workspace.GetType() == QUV_PROPERTY_TYPE_PROPERTY_LIST);
#elif FUZZ_LOADER == 4
  // A project's CESYSGEN.BAT run by the interpreter after WINCE.BAT; one that loops is stopped.
  WriteFile(Tree("PUBLIC/FUZZ/OAK/MISC/CESYSGEN.BAT"), input);
  CQuvObjectReference project;
  FUZZ_CHECK(!project
                  .Create(fuzz::List({CQuvProperty(g_cClassName, g_cCZarvProject.str()), CQuvProperty(g_cProjectName, CString("FUZZ")),
                                CQuvProperty(g_cCPUType, CString("x86")), CQuvProperty(g_cCPU, CString("i486")),
                                CQuvProperty(g_cPlatform, CString("CEPC"))}),
                          true, false)
                  .IsError());
  CesysgenbatImport import;
  import.Create(&listener);
  import.m_projectKey = project.GetObjectKey();
  {
    Watchdog::Watch watch(import, std::chrono::seconds(3));
    (void)import.ProcessFile(CString());
  }
  // The dump was private to the import and is gone.
  FUZZ_CHECK(fs::is_empty(g_folder / "temp"));
#else
#error "FUZZ_LOADER names the loader"
#endif
  QuvSetUserInterface(nullptr);
  return 0;
}
