// The full load of the kit and the platforms loader, on a copy of the sample build tree: the
// order of the steps, what they leave in the database, where the chain stops, and aborts.
#include "loaders_test_support.h"
#include "zarvtools/ZarvFileImports.h"
#include "zarvtools/ZarvLoaders.h"

namespace {

// Drives the kit import and the platforms loader through RunOnThread, with one recording listener,
// and then compares what was recorded with what the database holds. A test that needs a damaged
// tree changes the files through OnDisk before the run, since the tools read the tree as they go.
// A test that needs an abort sets listener.onEvent first, so that the abort falls at a known step
// inside the load. Failures are compared as whole messages, which shows each layer of the chain
// adding its own text.
class EtkImportTest : public SampleTreeTest {
 protected:
  // The pauses of the makefile step are set to zero so that the tests don't wait for them. Each
  // call makes a new importer, while the listener is the fixture's own.
  CQuvError Import(bool includeMakefile = true) {
    CZarvEtkImport etk;
    etk.m_includeMakefile = includeMakefile;
    etk.SetMakefilePauses(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    return RunOnThread(etk, listener);
  }
  CQuvProperty Platform(const char* name) { return Key(g_cCZarvPlatform, g_cName, name); }
};

// One .REG and .BIB pair for each platform, CEPC before Odo, nested between the loader's own start
// and done. Within a platform the .REG file comes first; the failure and abort tests rely on both
// orders.
const std::vector<std::string> kPlatformSteps = {
    "CZarvLoadPlatforms start",
    "CZarvRegFileImport start", "CZarvRegFileImport done", "CZarvBibFileImport start", "CZarvBibFileImport done",
    "CZarvRegFileImport start", "CZarvRegFileImport done", "CZarvBibFileImport start", "CZarvBibFileImport done",
    "CZarvLoadPlatforms done",
};

TEST_F(EtkImportTest, RunsEveryStepInOrderAndLoadsTheWholeKit) {
  CQuvError error = Import();
  ASSERT_FALSE(error.IsError()) << Message(error);
  std::vector<std::string> expected = {
      "CZarvCesysgenMakefileImport start", "CZarvCesysgenMakefileImport done",
      "CZarvBibFileImport start", "CZarvBibFileImport done",
      "CZarvRegFileImport start", "CZarvRegFileImport done",
      // BROKEN.def fails and is reported done all the same; the others follow it.
      "CZarvDefFileImport start", "CZarvDefFileImport done", "CZarvDefFileImport start", "CZarvDefFileImport done",
      "CZarvDefFileImport start", "CZarvDefFileImport done", "CZarvDefFileImport start", "CZarvDefFileImport done",
      "CZarvDefFileImport start", "CZarvDefFileImport done",
      "CZarvComptxtFileImport start", "CZarvComptxtFileImport done",
  };
  // The platforms loader is the last step of the kit, so its whole block goes after the component
  // description file.
  expected.insert(expected.end(), kPlatformSteps.begin(), kPlatformSteps.end());
  EXPECT_EQ(Steps(), expected);

  // The catalogue: the makefile's modules, functions of the .def files after the broken one, the
  // dependencies of the component description file.
  EXPECT_TRUE(Exists(Key(g_cCZarvCeModule, g_cName, "SHELLMOD")));
  EXPECT_GT(All(g_cCZarvFunction).GetCount(), 0u);
  EXPECT_GT(All(g_cCZarvDependency).GetCount() + All(g_cCZarvComplexDependency).GetCount(), 0u);
  // Every dependency is held by what needs it: the dependency check reaches none other.
  for (const CZarvName* className : {&g_cCZarvDependency, &g_cCZarvComplexDependency}) {
    const CQuvProperty dependencies = All(*className);
    for (unsigned i = 0; i < dependencies.GetCount(); ++i) {
      CQuvProperty parents;
      ASSERT_FALSE(CQuvObjectReference(dependencies.GetProperty(i)).GetParentObjects(g_cDependenciesRelationshipKey, parents).IsError());
      EXPECT_GT(parents.GetCount(), 0u) << dependencies.GetProperty(i).ToXml(0);
    }
  }
  EXPECT_EQ(All(g_cCZarvBibFile).GetCount(), 3u);  // COMMON.BIB and the two platforms'
  EXPECT_EQ(All(g_cCZarvRegFile).GetCount(), 3u);

  // Both platforms, in the collection; the folder's name wins over the project file's.
  EXPECT_EQ(Children(g_cCeCePlatformsKey).GetCount(), 2u);
  CQuvProperty cepc = Properties(Platform("CEPC"));
  EXPECT_EQ(cepc.GetString(g_cName), "CEPC");
  EXPECT_EQ(cepc.GetString(g_cPath), root + "\\PLATFORM\\CEPC");
  EXPECT_EQ(cepc.GetString("Description"), "PC-based reference platform of the sample kit");
  const CQuvProperty* ports = cepc.GetPropertyPointer("Serial Ports");
  // An assertion rather than an expectation, because the next line dereferences the pointer.
  ASSERT_NE(ports, nullptr);
  EXPECT_EQ(ports->GetInt32(), 2);
  // Without a project file: class, name and path only, and its two files.
  CQuvProperty odo = Properties(Platform("Odo"));
  EXPECT_EQ(odo.GetString(g_cPath), root + "\\PLATFORM\\Odo");
  EXPECT_FALSE(odo.GetPropertyPointer("Description"));
  // The .REG file is listed before the .BIB file, the order in which the loader imports them.
  EXPECT_EQ(ChildClasses(Platform("Odo")), (std::vector<std::string>{"CZarvRegFile", "CZarvBibFile"}));
  EXPECT_EQ(ChildClasses(Platform("CEPC")), (std::vector<std::string>{"CZarvRegFile", "CZarvBibFile"}));
}

TEST_F(EtkImportTest, WithoutTheMakefileTheChainStartsWithCommonBib) {
  // Only the first step is compared; with the makefile left out, the .BIB import that otherwise
  // comes second leads the chain.
  ASSERT_FALSE(Import(false).IsError());
  std::vector<std::string> steps = Steps();
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.front(), "CZarvBibFileImport start");
}

// Each case damages a fresh tree and expects the full chain of messages. The last step tells where
// the chain broke: "start" without its "done" when the importer itself failed on its file, as with
// COMMON.REG, and "CZarvRegFileImport done" when the import failed between two steps, while
// looking for .def files.
TEST_F(EtkImportTest, AFailingStepEndsTheChainWithItsMessage) {
  // Messages name the folders in upper case in Windows form, while the lambdas below use the case
  // of the files on disk.
  const CString lib = root + "\\PUBLIC\\COMMON\\OAK\\LIB";
  const CString debug = lib + "\\x86\\i486\\CE\\DEBUG\\";
  struct Case {
    const char* name;
    std::function<void()> breakTree;
    DWORD code;
    std::string message;
    std::string lastStep;
  } cases[] = {
      {"no COMMON.REG", [&] { std::filesystem::remove(OnDisk("PUBLIC/Common/OAK/FILES/common.reg")); }, QUV_NOT_FOUND,
       "Failed to import ETK. The error was: Failed to load: \"" + root +
           "\\PUBLIC\\COMMON\\OAK\\FILES\\COMMON.REG\". The error was: Failed to open: " + root +
           "\\PUBLIC\\COMMON\\OAK\\FILES\\COMMON.REG.",
       "CZarvRegFileImport start"},
      {"an empty LIB folder", [&] { std::filesystem::remove_all(OnDisk("PUBLIC/Common/OAK/Lib/x86")); }, QUV_FAILURE,
       "Failed to import ETK. The error was: Lib directory is empty, unable to locate .def files. " + lib + ".",
       "CZarvRegFileImport done"},
      {"a CPU folder without .def files",
       [&] {
         for (const auto& f : std::filesystem::directory_iterator(OnDisk("PUBLIC/Common/OAK/Lib/x86/i486/CE/Debug")))
           if (f.path().extension() == ".def") std::filesystem::remove(f.path());
       },
       QUV_FAILURE,
       "Failed to import ETK. The error was: Lib directory is empty, unable to locate .def files. " + debug + "*.def.",
       "CZarvRegFileImport done"},
      {"a platform without PLATFORM.BIB",
       [&] { std::filesystem::remove(OnDisk("PLATFORM/CEPC/FILES/PLATFORM.BIB")); }, QUV_NOT_FOUND,
       "Failed to import ETK. The error was: Failed to imprort platform The error was: Failed to imprort platform. " +
           root + "\\PLATFORM\\CEPC\\FILES\\PLATFORM.BIB The error was: Failed to open: " + root +
           "\\PLATFORM\\CEPC\\FILES\\PLATFORM.BIB.",
       "CZarvBibFileImport start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The test framework sets the fixture up once for the whole test, so each case renews it by
    // hand to get an undamaged tree. The expected messages were built from root before this loop,
    // so root must have the same value after every SetUp. The pair ends with SetUp, which leaves a
    // live fixture for the framework's own TearDown.
    TearDown();
    SetUp();
    // Must follow SetUp, which would otherwise put an undamaged tree in place of the damaged one.
    c.breakTree();
    CQuvError error = Import();
    EXPECT_EQ(error.GetErrorCode(), c.code);
    EXPECT_EQ(Message(error), c.message);
    std::vector<std::string> steps = Steps();
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), c.lastStep);
  }
  // What the steps before the failure imported stays: the CEPC platform with its .REG file.
  EXPECT_TRUE(Exists(Key(g_cCZarvPlatform, g_cName, "CEPC")));
  // These checks see the state of the last case, so the platform without PLATFORM.BIB must stay
  // last in the table. CEPC was created and got its .REG file before its .BIB file failed, and Odo
  // was not reached.
  EXPECT_EQ(ChildClasses(Platform("CEPC")), (std::vector<std::string>{"CZarvRegFile"}));
  EXPECT_FALSE(Exists(Key(g_cCZarvPlatform, g_cName, "Odo")));
}

TEST_F(EtkImportTest, AnAbortDuringCommonBibEndsTheImportWithCode10) {
  CZarvEtkImport etk;
  etk.SetMakefilePauses(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
  // The abort is asked of the outer import at the moment its .BIB step starts. The step then fails
  // with the abort's text, and the outer layers add theirs in front while the code stays
  // QUV_ABORTED.
  listener.onEvent = [&](CQuvTool* tool, const std::string& what) {
    if (what == "inline start" && tool->GetClassNameA() == "CZarvBibFileImport") etk.Abort();
  };
  CQuvError error = RunOnThread(etk, listener);
  EXPECT_EQ(error.GetErrorCode(), QUV_ABORTED);
  EXPECT_EQ(Message(error), "Failed to import ETK. The error was: Failed to load: \"" + root +
                                "\\PUBLIC\\COMMON\\OAK\\FILES\\COMMON.BIB\". The error was: The user aborted the import.");
  // An aborted step is not reported done, and no later step starts.
  EXPECT_EQ(Steps().back(), "CZarvBibFileImport start");
  EXPECT_FALSE(Exists(Key(g_cCZarvPlatform, g_cName, "CEPC")));
}

TEST_F(EtkImportTest, AnAbortDuringAPlatformEndsThePlatformsLoad) {
  CZarvLoadPlatforms platforms;
  listener.onEvent = [&](CQuvTool* tool, const std::string& what) {
    // The first .REG import belongs to CEPC, so the abort falls in the first platform and Odo must
    // not appear. The message lacks the kit's opening words because the loader runs without the
    // kit import around it.
    if (what == "inline start" && tool->GetClassNameA() == "CZarvRegFileImport") platforms.Abort();
  };
  CQuvError error = RunOnThread(platforms, listener);
  EXPECT_EQ(error.GetErrorCode(), QUV_ABORTED);
  EXPECT_EQ(Message(error), "Failed to imprort platform The error was: Failed to imprort platform. " + root +
                                "\\PLATFORM\\CEPC\\FILES\\PLATFORM.REG The error was: The user aborted the import.");
  EXPECT_FALSE(Exists(Platform("Odo")));
}

TEST_F(EtkImportTest, PlatformsLoaderOnItsOwn) {
  // A tree without platform folders loads nothing and succeeds.
  std::filesystem::remove_all(OnDisk("PLATFORM"));
  // The folder is made again, empty, so that the case is a tree without platforms and not one
  // without the PLATFORM folder.
  std::filesystem::create_directories(OnDisk("PLATFORM"));
  CZarvLoadPlatforms empty;
  EXPECT_FALSE(RunOnThread(empty, listener).IsError());
  EXPECT_EQ(Children(g_cCeCePlatformsKey).GetCount(), 0u);

  // The conditions of a platform's files make no catalogue objects; they are reported ignored.
  std::filesystem::copy(pwtest::sourceDir() / "workbench/sampletree/WINCE/PLATFORM", OnDisk("PLATFORM"),
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  CZarvLoadPlatforms platforms;
  // LoadAllPlatforms is called directly here, without RunOnThread, so the listener has to be
  // attached by hand.
  platforms.Create(&listener);
  listener.Take();
  ASSERT_FALSE(platforms.LoadAllPlatforms().IsError());
  EXPECT_EQ(All(g_cCZarvCeModule).GetCount(), 0u);
  std::vector<std::string> ignored = listener.Only("message");
  // Looks for one message among others: the condition CE_MODULES_FILESYS in a platform's .REG file
  // is named as ignored, which goes with the empty list of modules above.
  EXPECT_NE(std::find(ignored.begin(), ignored.end(),
                      "CZarvRegFileImport message Load .REG file: Ignoring module or component definition - "
                      "CE_MODULES_FILESYS"),
            ignored.end());
}

}  // namespace
