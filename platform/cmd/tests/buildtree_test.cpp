// The command lines the workbench's build tools run, exactly as they compose them, against a copy
// of the sample build tree: environment dumps, builds, cleans, the console and the library
// listings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <set>
#include <sstream>

#include "plat/cmd/args.h"
#include "zarvcmd_run.h"

namespace {

using namespace zarvcmdtest;
using Env = std::map<std::string, std::string>;

// Fills a printf pattern; the result is cut at 4095 characters. The patterns hold shell text, so a
// '%' meant for the shell is doubled: "%%TEMP%%" comes out as "%TEMP%".
std::string format(const char* pattern, ...) {
  char buffer[4096];
  va_list args;
  va_start(args, pattern);
  vsnprintf(buffer, sizeof buffer, pattern, args);
  va_end(args);
  return buffer;
}

// A copy of the sample tree: its root (the WINCE folder) and the folder of the program's files.
class BuildTree : public ::testing::Test {
 protected:
  // Runs before each test on a new fixture object, so a test may delete or rename files of its
  // tree without affecting the next one.
  void SetUp() override {
    fs::path source = pwtest::sourceDir() / "workbench" / "sampletree";
    fs::copy(source / "WINCE", dir_ / "WINCE", fs::copy_options::recursive);
    fs::copy(source / "program", dir_ / "program", fs::copy_options::recursive);
    fs::create_directories(dir_ / "temp");
    root_ = windowsForm(dir_ / "WINCE");
    // PATH starts without the tree's own tools, and _WINCEROOT names the copy, not the source
    // tree.
    env_ = {{"PATH", "/usr/bin:/bin"}, {"_WINCEROOT", root_}, {"TEMP", (dir_ / "temp").string()}};
  }

  // Runs a command line as the child-process runner starts it.
  Result run(const std::string& commandLine, const std::string& input = "", const Env& extra = {}) {
    // A line that yields no arguments fails the expectation, and the run goes on with an empty
    // list.
    std::optional<std::vector<std::string>> args = plat::cmd::interpreterArguments(commandLine);
    EXPECT_TRUE(args.has_value()) << commandLine;
    Env env = env_;
    // Extra entries replace those of the same name, for this run only.
    for (const auto& [k, v] : extra) env[k] = v;
    return runZarvcmd(args.value_or(std::vector<std::string>{}), input, dir_.path(), env);
  }

  // The line every tool starts from: WINCE.BAT and the five build parameters.
  std::string wince(const char* cpuType, const char* cpu, const char* project, const char* platform) const {
    // The parameters come out as "x86 i486 CE SAMPLE CEPC", the third one being fixed. The line
    // ends right after the platform, so callers add the blank and the '&' themselves.
    return format("%s\\PUBLIC\\COMMON\\OAK\\MISC\\WINCE.BAT %s %s CE %s %s", root_.c_str(), cpuType, cpu, project, platform);
  }

  // Gives the host path for checks on files; unlike the paths built from root_, it is written with
  // forward slashes.
  fs::path onDisk(const std::string& relative) const { return dir_ / "WINCE" / relative; }

  pwtest::TempDir dir_{"zarvcmd-tree"};
  // The copied WINCE folder in Windows form, for use inside command lines.
  std::string root_;
  Env env_;
};

// Splits at newlines and leaves a carriage return at the end of the line, so callers must strip it
// or expect it.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Whole lines have to match: "A=1" does not find "A=10".
bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Runs WINCE.BAT and the project's CESYSGEN.BAT in one shell and checks the variables that set
// dumps afterwards. Joined by '&', the later commands run even if WINCE.BAT refuses its
// parameters, which is why the last case still has a dump to check.
TEST_F(BuildTree, CesysgenBatFileEnvironmentDump) {
  struct Case {
    const char* cpuType;
    const char* cpu;
    const char* project;
    const char* platform;
    int status;
    std::string err;
    std::vector<std::string> present, absent;  // dump lines without their CR
  } cases[] = {
      {"x86", "i486", "SAMPLE", "CEPC", 0, "",
       {"CE_MODULES=nk coredll filesys gwes shellmod wininet", "GWES_COMPONENTS=gwe1 gwe2 wmbase msgque",
        "SHELLMOD_COMPONENTS=taskbar explorer", "_TGTPROJ=SAMPLE", "_TGTCPUTYPE=x86",
        "_FLATRELEASEDIR=" + root_ + "\\PUBLIC\\SAMPLE\\RELEASE", "IMGNODEBUGGER=1"},
       {}},
      {"x86", "i486", "Kiosk", "Odo", 0, "",
       {"CE_MODULES=nk coredll  gwes", "GWES_COMPONENTS=gwe3 gwe4 msgque", "KIOSK_EXTRA_COMPONENTS_LIST=taskbar",
        "ce_modules_note=not a selection: the name differs in case"},
       {}},
      {"SH3", "SH3", "WRITTEN", "Odo", 0, "", {"CE_MODULES=nk coredll", "COREDLL_COMPONENTS=coremain", "IMGPROFILER=1"}, {}},
      // WINCE.BAT refuses the platform: the shell ends with its error level
      {"x86", "i486", "SAMPLE", "NOPE", 1, crlf("WINCE: no platform NOPE in " + root_ + "\\PLATFORM \n"), {"CE_MODULES=nk coredll filesys gwes shellmod"}, {"_TGTPROJ=SAMPLE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.project);
    // The redirection to /nul belongs to CESYSGEN.BAT alone: a complaint from WINCE.BAT still
    // reaches r.err, and set writes to the file.
    std::string line = format("CMD.EXE /c \"%s &%s\\PUBLIC\\%s\\OAK\\MISC\\CESYSGEN.BAT >/nul 2>&1&set > %%TEMP%%\\temp_env.txt\"",
                              wince(c.cpuType, c.cpu, c.project, c.platform).c_str(), root_.c_str(), c.project);
    // A dump left by the previous case must not stand in for one that this run failed to write.
    fs::remove(dir_ / "temp" / "temp_env.txt");
    Result r = run(line);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    std::string dump = pwtest::readFile(dir_ / "temp" / "temp_env.txt");
    std::vector<std::string> got;
    for (std::string l : lines(dump)) {
      // Every dump line has to end in CR LF. The CR is taken off here so that the lines compare
      // with the table.
      ASSERT_TRUE(!l.empty() && l.back() == '\r') << l;
      l.pop_back();
      got.push_back(l);
    }
    for (const std::string& l : c.present) EXPECT_TRUE(contains(got, l)) << l;
    for (const std::string& l : c.absent) EXPECT_FALSE(contains(got, l)) << l;
    // The dump has to be ordered by name, ignoring case. Comparing whole lines would give another
    // order: '1' comes before '=', so "A1=x" would precede "A=x", while by name A comes first.
    std::vector<std::string> sorted = got;
    std::stable_sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
      return plat::cmd::upperCase(a.substr(0, a.find('='))) < plat::cmd::upperCase(b.substr(0, b.find('=')));
    });
    EXPECT_EQ(got, sorted);
  }
}

// Finds what a project's own batch file adds to the environment: one dump with the file moved
// aside, one with it back in place, and the difference between the two.
TEST_F(BuildTree, ProjectBatFileEnvironmentDifference) {
  struct Case {
    const char* project;
    const char* platform;
    std::set<std::string> added;  // dump lines only the second environment holds
  } cases[] = {
      {"SAMPLE", "CEPC",
       {"IMGNODEBUGGER=1\r", "SAMPLE_EQUATION=a=b c\r", "SAMPLE_GREETING=Hello from SAMPLE\r",
        "_PROJECTNOTE=the build environment's own kind of name\r"}},
      {"Kiosk", "Odo", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.project);
    fs::path bat = onDisk(std::string("PUBLIC/") + c.project + "/" + c.project + ".BAT");
    fs::path aside = bat;
    aside += ".tmp";
    auto dump = [&](const char* name) {
      std::string file = windowsForm(dir_ / "temp") + "\\" + name;
      std::string line = format("CMD.EXE /c \"%s &%s\\PUBLIC\\%s\\%s.BAT >/nul 2>&1&set > %s\"",
                                wince("x86", "i486", c.project, c.platform).c_str(), root_.c_str(), c.project, c.project,
                                file.c_str());
      // The result is ignored, because the call of a batch file that was moved aside may fail;
      // what counts is the dump.
      run(line);
      return lines(pwtest::readFile(dir_ / "temp" / name));
    };
    // A project without a batch file runs the same way twice, so its expected difference is empty.
    bool hasBat = fs::exists(bat);
    if (hasBat) fs::rename(bat, aside);
    std::vector<std::string> baseline = dump("first.tmp");
    if (hasBat) fs::rename(aside, bat);
    std::vector<std::string> result = dump("second.tmp");
    // With an empty first dump, every line of the second would look added.
    ASSERT_FALSE(baseline.empty());
    std::set<std::string> added;
    for (const std::string& l : result)
      if (!contains(baseline, l)) added.insert(l);
    EXPECT_EQ(added, c.added);
    // A changed value would also show up as an added line; the line counts tell it from a new
    // variable. With four additions the second dump must be exactly four lines longer.
    EXPECT_EQ(baseline.size() + c.added.size(), result.size());
  }
}

// Checks that a build's output, error text and exit status come through the shell separately, and
// that the files it makes are on disk.
TEST_F(BuildTree, BuildRelaysBothStreamsAndEndsAsAsked) {
  std::string line = format("CMD.EXE /c \"%s &BLDDEMO \"", wince("x86", "i486", "SAMPLE", "CEPC").c_str());
  // BLDDEMO is the last command of the line, so its status 4 becomes the shell's.
  Result r = run(line, "", {{"BLDDEMO_EXITCODE", "4"}});
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, crlf("BLDDEMO: building SAMPLE for CEPC on x86 i486\n"
                        "BLDDEMO: modules nk coredll filesys gwes shellmod wininet\nBLDDEMO: done\n"));
  EXPECT_EQ(r.err, crlf("BLDDEMO: warning: the sample tree builds nothing real \n"));
  EXPECT_EQ(pwtest::readFile(onDisk("PUBLIC/SAMPLE/build.log")), crlf("build of SAMPLE\n"));
  EXPECT_EQ(pwtest::readFile(onDisk("PUBLIC/SAMPLE/RELEASE/NK.BIN")), crlf("image of SAMPLE\n"));
  EXPECT_EQ(pwtest::readFile(onDisk("PLATFORM/CEPC/CEPC.bif")), crlf("image of CEPC\n"));

  // Parameters WINCE.BAT refuses: it says why and leaves PATH without the tree's tools.
  Result bad = run(format("CMD.EXE /c \"%s &BLDDEMO \"", wince("x86", "i486", "SAMPLE", "NOPE").c_str()));
  // A process's exit status keeps its low eight bits: 9009 is 35 * 256 + 49, so 49 is expected.
  EXPECT_EQ(bad.status, 9009 & 0xFF);
  EXPECT_EQ(bad.out, "");
  // Both messages are expected, in the order of the commands: '&' goes on to BLDDEMO although
  // WINCE.BAT has failed.
  EXPECT_EQ(bad.err, crlf("WINCE: no platform NOPE in " + root_ + "\\PLATFORM \n'BLDDEMO' is not recognized as an "
                          "internal or external command,\noperable program or batch file.\n"));

  // The endless build goes on for as long as its input answers.
  Result loop = run(line, std::string("Y\n\0Y\n\0", 6), {{"BLDDEMO_LOOP", "1"}});
  EXPECT_EQ(loop.status, 1);
  EXPECT_EQ(loop.out, crlf("BLDDEMO: building SAMPLE for CEPC on x86 i486\n"
                           "BLDDEMO: modules nk coredll filesys gwes shellmod wininet\n"
                           "BLDDEMO: still building\nBLDDEMO: still building\nBLDDEMO: still building\n"));
  EXPECT_EQ(loop.err, crlf("BLDDEMO: warning: the sample tree builds nothing real \nBLDDEMO: no more input, stopping \n"));
}

// Each batch file has files it must delete and files it must leave. The cases share one tree and
// run in order: NK.BIN has to survive the first two and go in the third.
TEST_F(BuildTree, CleansRunTheBatchFilesBesideTheProgram) {
  std::string setup = wince("x86", "i486", "SAMPLE", "CEPC");
  // A finished build supplies files to clean; without it the checks for deleted files could pass
  // with nothing deleted.
  ASSERT_EQ(run(format("CMD.EXE /c \"%s &BLDDEMO \"", setup.c_str())).status, 0);
  std::string program = windowsForm(dir_ / "program") + "\\";
  struct Case {
    const char* file;
    const char* out;
    std::vector<const char*> gone, kept;
  } cases[] = {
      {"ZARVCLPR.BAT", "SYSGEN: cleaning SAMPLE\nZARVCLPR: project SAMPLE cleaned\n",
       {"PUBLIC/SAMPLE/build.log", "PUBLIC/SAMPLE/build.wrn", "PUBLIC/SAMPLE/build.dat", "PUBLIC/SAMPLE/sources.gen"},
       {"PLATFORM/CEPC/build.log", "PUBLIC/SAMPLE/SAMPLE.BAT", "PUBLIC/SAMPLE/RELEASE/NK.BIN"}},
      {"ZARVCLPF.BAT", "BUILD: cleaning CEPC\nZARVCLPF: platform CEPC cleaned\n",
       {"PLATFORM/CEPC/build.log", "PLATFORM/CEPC/CEPC.bif"},
       {"PLATFORM/CEPC/CEPC.zvp", "PUBLIC/SAMPLE/RELEASE/NK.BIN"}},
      {"ZARVCLFR.BAT", "ZARVCLFR: the files of {R}\\PUBLIC\\SAMPLE\\RELEASE deleted\n",
       {"PUBLIC/SAMPLE/RELEASE/NK.BIN", "PUBLIC/SAMPLE/RELEASE/README.TXT"},
       {"PUBLIC/SAMPLE/SAMPLE.zvp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The batch file's path has quotes of its own inside the quoted command, which keep it one
    // word if the folder's name holds a blank.
    Result r = run(format("CMD.EXE /c \"%s &\"%s%s\" \"", setup.c_str(), program.c_str(), c.file));
    std::string out = c.out;
    // The root is known only at run time, so the table marks its place with {R}.
    if (std::size_t at = out.find("{R}"); at != std::string::npos) out.replace(at, 3, root_);
    EXPECT_EQ(r.out, crlf(out));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    for (const char* f : c.gone) EXPECT_FALSE(fs::exists(onDisk(f))) << f;
    for (const char* f : c.kept) EXPECT_TRUE(fs::exists(onDisk(f))) << f;
  }
}

// Gives ZARVCLFR.BAT values of _FLATRELEASEDIR that it has to refuse with status 1 and a message
// of its own. README.TXT in the real release folder has to outlast each refusal.
TEST_F(BuildTree, ReleaseFolderCleanRefusesAFolderItMustNotEmpty) {
  std::string program = windowsForm(dir_ / "program") + "\\";
  std::string release = root_ + "\\PUBLIC\\SAMPLE\\RELEASE";
  struct Case {
    std::string value;  // of _FLATRELEASEDIR
    std::string err;
  } cases[] = {
      {"", "ZARVCLFR: run WINCE.BAT first \n"},
      {release + "\\README.TXT",
       "ZARVCLFR: _FLATRELEASEDIR \"" + release + "\\README.TXT\" is not an existing folder \n"},
      {"Z:\\", "ZARVCLFR: _FLATRELEASEDIR \"Z:\\\" is the root of a drive \n"},
      // A drive without a folder names the current folder of that drive, and a relative name some
      // folder below the current one: neither is the full path of the folder to empty.
      {"Z:", "ZARVCLFR: _FLATRELEASEDIR \"Z:\" is not the full path of a folder \n"},
      {"RELEASE", "ZARVCLFR: _FLATRELEASEDIR \"RELEASE\" is not the full path of a folder \n"},
  };
  fs::create_directories(dir_ / "RELEASE");  // where the relative name would lead
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // WINCE.BAT is not run here, so the batch file starts with _FLATRELEASEDIR as the case sets
    // it.
    Result r = run(format("CMD.EXE /c \"\"%sZARVCLFR.BAT\" \"", program.c_str()), "", {{"_FLATRELEASEDIR", c.value}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, crlf(c.err));
    EXPECT_TRUE(fs::exists(onDisk("PUBLIC/SAMPLE/RELEASE/README.TXT")));
  }
  // A release folder that is not there (a project never built) has nothing to clean.
  Result missing = run(format("CMD.EXE /c \"\"%sZARVCLFR.BAT\" \"", program.c_str()), "",
                       {{"_FLATRELEASEDIR", release + "\\MISSING"}});
  EXPECT_EQ(missing.status, 0);
  EXPECT_EQ(missing.out, crlf("ZARVCLFR: " + release + "\\MISSING is not there: nothing to clean\n"));
}

TEST_F(BuildTree, ConsoleKeepsTheBuildEnvironment) {
  // /k runs WINCE.BAT and then reads commands from the input, so the echo shows whether the
  // variables are still set. The input does not pass through format(), hence the single '%' signs.
  Result r = run(format("CMD.EXE /k \"%s ", wince("x86", "i486", "SAMPLE", "CEPC").c_str()),
                 "echo %_TGTPROJ% in %_FLATRELEASEDIR%\nexit\n");
  std::string prompt = "\n" + windowsForm(dir_.path()) + ">";
  // One prompt comes before echo and one before exit; the input lines themselves do not appear in
  // the output.
  EXPECT_EQ(r.out, crlf(prompt + "SAMPLE in " + root_ + "\\PUBLIC\\SAMPLE\\RELEASE\n" + prompt));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// Lists the imports and then the publics of the libraries into text files beside them, and deletes
// the listings again.
TEST_F(BuildTree, LibraryListingsMadeAndDeleted) {
  std::string libraries = root_ + "\\PUBLIC\\COMMON\\OAK\\LIB\\x86\\i486\\CE\\DEBUG";
  std::string coffup = root_ + "\\PUBLIC\\COMMON\\OAK\\BIN\\I386\\COFFUP.EXE";
  for (const char* kind : {"imports", "publics"}) {
    std::string suffix = kind[0] == 'i' ? "imp" : "exp";
    // The shell gets "for %i in (...) do @... -imports %i > %i.imp.txt". %i is the library's path,
    // so COREDLL.lib gives COREDLL.lib.imp.txt in the same folder. The '@' keeps the commands from
    // being echoed into r.out, which has to be empty.
    Result r = run(format("cmd /c \"for %%i in (%s\\*.lib) do @%s -%s %%i > %%i.%s.txt\"", libraries.c_str(),
                          coffup.c_str(), kind, suffix.c_str()));
    EXPECT_EQ(r.status, 0) << kind;
    EXPECT_EQ(r.out, "") << kind;
    EXPECT_EQ(r.err, "") << kind;
  }
  // The spelling differs from the command lines, Debug here and DEBUG there, so on a
  // case-sensitive disk the run also depends on names being matched without regard to case.
  fs::path debug = onDisk("PUBLIC/Common/OAK/Lib/x86/i486/CE/Debug");
  EXPECT_EQ(pwtest::readFile(debug / "COREDLL.lib.imp.txt"),
            crlf("COFFUP listing of COREDLL.lib\n\nIMPORTS\n\n    [_KernelIoControl]\n    [?Decorated@@YAXXZ]\n"
                 "    [@FastCall@8]\n    [$Helper]\n    [_dpCurSettings]\n"));
  // A library without imports still gets a listing with the headings.
  EXPECT_EQ(pwtest::readFile(debug / "NK.lib.imp.txt"), crlf("COFFUP listing of NK.lib\n\nIMPORTS\n\n"));
  EXPECT_EQ(pwtest::readFile(debug / "FILESYS.lib.exp.txt"),
            crlf("COFFUP listing of FILESYS.lib\n\nPUBLICS\n\n    _FsMount\n    _FsOpenVolume\n"));

  // The pattern covers both kinds of listing, as "imp" and "exp" both end in p, and leaves the
  // .lib and .def files.
  Result del = run(format("cmd /c \"del %s\\*.*p.txt\"", libraries.c_str()));
  EXPECT_EQ(del.status, 0);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(debug)) left.push_back(e.path().filename().string());
  // A directory is read in no fixed order, so the names are sorted before the comparison.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"BROKEN.def", "COREDLL.def", "COREDLL.lib", "FILESYS.def", "FILESYS.lib",
                                            "GWES.def", "GWES.lib", "NK.def", "NK.lib"}));
}

}  // namespace
