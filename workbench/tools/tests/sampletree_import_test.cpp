// The importers on the sample build tree of the project: the kit's makefile, COMMON.BIB,
// COMMON.REG, its .def files and the component description file beside the program, and a
// project's and a platform's own files. The tree is read where it lies, through drive W:; its
// names differ in case from the ones the tools spell.
#include "plat/program.h"
#include "tools_test_support.h"
#include "zarvtools/ZarvFileImports.h"

namespace {

// Runs one importer at a time on fixed paths and compares what it leaves in the database with
// lists written out in the tests. Catalogue() shows the modules, components and variables with
// what they contain, need or exclude; FileContents() shows the entries of one file object in
// order. The kit's files are expected to fill the catalogue, while files imported under a project
// or a platform must leave it empty and have their conditions reported through the listener. Where
// imports build on each other, Added() singles out the part of the last step.
const char* const kDefDirectory = "W:\\PUBLIC\\COMMON\\OAK\\LIB\\x86\\i486\\CE\\DEBUG\\";

class SampleTreeImportTest : public ToolsTest {
 protected:
  // A fatal failure here keeps the test body from running, so a missing tree is reported once,
  // with its path, and not as a row of failed imports. The base class comes first, then the drive,
  // then the program folder.
  void SetUp() override {
    ToolsTest::SetUp();
    const std::filesystem::path tree = pwtest::sourceDir() / "workbench" / "sampletree";
    ASSERT_TRUE(std::filesystem::is_directory(tree / "WINCE")) << tree;
    // The drive stands for the WINCE folder itself, so W:\PUBLIC\COMMON in a test is
    // WINCE/PUBLIC/COMMON on disk. It has to be set before the first import, since every path
    // given to an importer here starts with W: or is empty.
    plat::fs::setDrive('W', (tree / "WINCE").string());
    program = std::make_unique<ProgramFolder>(tree / "program");
  }

  // A template, because it asks no more of an importer than Create and ProcessFile. The importer
  // is taken by reference, so a caller can set it up beforehand, as ImportMakefile does with the
  // pauses and the last test with the parents. Create must come first: it ties the importer to the
  // listener that records its messages.
  template <class Importer>
  CQuvError Import(Importer& importer, const CString& path) {
    importer.Create(&listener);
    return importer.ProcessFile(path);
  }
  CQuvError ImportMakefile() {
    CZarvCesysgenMakefileImport makefile;
    // The pauses are cut to nothing so that the tests don't wait, and this has to happen before
    // Import, which runs the whole import before it returns.
    makefile.SetPauses(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    return Import(makefile, "W:\\PUBLIC\\COMMON\\CESYSGEN\\MAKEFILE");
  }
  // The lines of the catalogue that the step added.
  std::vector<std::string> Added(const std::function<void()>& step) {
    // The catalogue is taken before and after the step, and the step may hold several imports. A
    // line that was already there is left out even if the step would have made it too, so the
    // expected lists depend on what was imported earlier in the test.
    std::vector<std::string> before = Catalogue();
    step();
    std::vector<std::string> after = Catalogue(), added;
    // set_difference needs both ranges sorted, so this relies on Catalogue() giving its lines in
    // order. It works one way only: a line the step removed is not reported. A line found once
    // before and twice after is reported once.
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    return added;
  }
  // One listener serves all the imports of a test, so what it has recorded must be read with the
  // order of the imports in mind.
  RecordingToolListener listener;
  // Held by pointer because it can be made only in SetUp, once the tree is known to be there. It
  // then lasts as long as the fixture, and so through every import of the test.
  std::unique_ptr<ProgramFolder> program;
};

TEST_F(SampleTreeImportTest, TheMakefileGivesTheModulesAndTheirComponents) {
  ASSERT_FALSE(ImportMakefile().IsError());
  // NK has a line to itself because the makefile gives it no components; the other modules show up
  // through the components they contain.
  EXPECT_EQ(Catalogue(), (std::vector<std::string>{
                             "MODULE COREDLL contains COMPONENT COREMAIN",
                             "MODULE COREDLL contains COMPONENT CORESTR",
                             "MODULE COREDLL contains COMPONENT FMTMSG",
                             "MODULE COREDLL contains COMPONENT HEAP",
                             "MODULE COREDLL contains COMPONENT LMEM",
                             "MODULE FILESYS contains COMPONENT FSMAIN",
                             "MODULE FILESYS contains COMPONENT FSREPLXFILT",
                             "MODULE GWES contains COMPONENT GWESMAIN",
                             "MODULE GWES contains COMPONENT MSGQUE",
                             "MODULE GWES contains COMPONENT WMBASE",
                             "MODULE NK",
                             "MODULE SHELLMOD contains COMPONENT EXPLORER",
                             "MODULE SHELLMOD contains COMPONENT TASKBAR",
                             "MODULE WININET contains COMPONENT INETCORE",
                             "MODULE WININET contains COMPONENT URLCACHE",
                         }));
  // Every object sits in its collection of the ETK catalogue.
  EXPECT_EQ(Children(g_cCeCeModulesKey).GetCount(), 6u);
  // The lines above give 5 components for COREDLL, 2 for FILESYS, 3 for GWES, 2 for SHELLMOD and 2
  // for WININET, 14 in all. A component missing from the collection, or entered twice, would
  // change the count.
  EXPECT_EQ(Children(g_cCeCeComponentsKey).GetCount(), 14u);
}

TEST_F(SampleTreeImportTest, CommonBibPutsItsEntriesIntoTheirConditions) {
  // The makefile is not imported first, so the modules, the components and the links between them
  // that are expected below come from the conditions of this file alone.
  CZarvBibFileImport bib;
  ASSERT_FALSE(Import(bib, "W:\\PUBLIC\\COMMON\\OAK\\FILES\\COMMON.BIB").IsError());
  const std::string flat = "$(_FLATRELEASEDIR)\\";
  // An entry shows up here once for each owner: gwes.exe stands under both MSGQUE and WMBASE,
  // though the file holds it once. Entries such as nk.exe and initobj.dat, which have no owner in
  // the catalogue, are seen only in the file's contents below.
  EXPECT_EQ(Catalogue(), (std::vector<std::string>{
                             "COMPONENT MSGQUE contains ENTRY " + flat + "gwes.exe",
                             "COMPONENT MSGQUE needs MODULE WININET",
                             "COMPONENT TASKBAR contains ENTRY " + flat + "taskbar.bmp",
                             "COMPONENT WMBASE contains ENTRY " + flat + "gwes.exe",
                             "COMPONENT WMBASE needs MODULE WININET",
                             "MODULE FILESYS contains ENTRY " + flat + "filesys.exe",
                             "MODULE GWES contains COMPONENT MSGQUE",
                             "MODULE GWES contains COMPONENT WMBASE",
                             "MODULE SHELLMOD contains COMPONENT TASKBAR",
                             "MODULE WININET contains ENTRY " + flat + "wininet.dll",
                             "VAR IMGNODEBUGGER! contains ENTRY " + flat + "kd.dll",
                             "VAR IMGPROFILER contains ENTRY " + flat + "profiler.dll",
                         }));
  CQuvProperty file = Key(g_cCZarvBibFile, g_cPath, "W:\\PUBLIC\\COMMON\\OAK\\FILES\\COMMON.BIB");
  // All ten entries hang from the file object in order, with or without an owner in the catalogue.
  // The catalogue therefore adds links to the entries and does not take them away from their file.
  EXPECT_EQ(FileContents(file), (std::vector<std::string>{
                                    "MODULES|nk.exe|" + flat + "nk.exe|NK|SH",
                                    "MODULES|coredll.dll|" + flat + "coredll.dll|NK|SH",
                                    "MODULES|filesys.exe|" + flat + "filesys.exe|NK|SH",
                                    "MODULES|gwes.exe|" + flat + "gwes.exe|NK|SH",
                                    "MODULES|wininet.dll|" + flat + "wininet.dll|NK|SH",
                                    "MODULES|kd.dll|" + flat + "kd.dll|NK|SH",
                                    "MODULES|profiler.dll|" + flat + "profiler.dll|NK|",
                                    "FILES|initobj.dat|" + flat + "initobj.dat|NK|SH",
                                    "FILES|default.fdf|" + flat + "default.fdf|NK|SH",
                                    "FILES|taskbar.bmp|" + flat + "taskbar.bmp|NK|",
                                }));
  // Filling the file object by an import must not count as a change to it, or a file just read
  // would look as if it had to be saved.
  EXPECT_EQ(Modified(file), "0");
}

TEST_F(SampleTreeImportTest, CommonRegPutsItsKeysAndValuesIntoTheirConditions) {
  CZarvRegFileImport reg;
  ASSERT_FALSE(Import(reg, "W:\\PUBLIC\\COMMON\\OAK\\FILES\\COMMON.REG").IsError());
  const std::string storage = "HKEY_LOCAL_MACHINE\\System\\StorageManager", gwe = "HKEY_LOCAL_MACHINE\\System\\GWE",
                    shell = "HKEY_LOCAL_MACHINE\\Software\\Sample Shell";
  // The Sample Shell key and its two values appear under GWES as well as SHELLMOD, and SHELLMOD
  // also needs GWES.
  EXPECT_EQ(Catalogue(), (std::vector<std::string>{
                             "COMPONENT WMBASE contains KEY " + gwe,
                             "COMPONENT WMBASE contains VALUE " + gwe + "/@",
                             "COMPONENT WMBASE contains VALUE " + gwe + "/Animate",
                             "COMPONENT WMBASE contains VALUE " + gwe + "/Names",
                             "COMPONENT WMBASE contains VALUE " + gwe + "/Palette",
                             "COMPONENT WMBASE contains VALUE " + gwe + "/Window Title",
                             "MODULE FILESYS contains KEY " + storage,
                             "MODULE FILESYS contains VALUE " + storage + "/Dll",
                             "MODULE FILESYS contains VALUE " + storage + "/Flags",
                             "MODULE GWES contains COMPONENT WMBASE",
                             "MODULE GWES contains KEY " + shell,
                             "MODULE GWES contains VALUE " + shell + "/Desktop",
                             "MODULE GWES contains VALUE " + shell + "/Taskbar",
                             "MODULE SHELLMOD contains KEY " + shell,
                             "MODULE SHELLMOD contains VALUE " + shell + "/Desktop",
                             "MODULE SHELLMOD contains VALUE " + shell + "/Taskbar",
                             "MODULE SHELLMOD needs MODULE GWES",
                         }));
  const CQuvProperty file = Key(g_cCZarvRegFile, g_cPath, "W:\\PUBLIC\\COMMON\\OAK\\FILES\\COMMON.REG");
  std::vector<std::string> contents = FileContents(file);
  // The parts of a value are its key, name, type and data, parted by bars; a plain string has an
  // empty type, and @ is the key's default value. The comma inside "second, with comma" must not
  // split that string in two.
  const std::string expectedGwe[] = {
      "KEY " + gwe,
      gwe + "|Animate|dword:|1",
      gwe + "|Window Title||\"Sample Kit\"",
      gwe + "|@||\"default value\"",
      gwe + "|Names|multi_sz:|\"first\",\"second, with comma\"",
      gwe + "|Palette|hex:|01,02,03,04,05",
  };
  // The block is found by its key and compared as a run, so the values must follow their key
  // directly and in this order, wherever the key stands in the file.
  auto at = std::find(contents.begin(), contents.end(), expectedGwe[0]);
  ASSERT_NE(at, contents.end());
  // The length is capped at what is left after the key: with four lines remaining, four are copied
  // and the comparison fails, where a fixed six would read past the end of the vector.
  EXPECT_EQ(std::vector<std::string>(at, at + std::min<std::ptrdiff_t>(6, contents.end() - at)),
            std::vector<std::string>(std::begin(expectedGwe), std::end(expectedGwe)));
  EXPECT_EQ(std::count_if(contents.begin(), contents.end(), [](const std::string& l) { return l.rfind("KEY ", 0) == 0; }),
            5);
  // Five keys and 15 values make 20 lines. The GWE block accounts for one key and five values; the
  // catalogue above names three of the five keys, so the rest of the file is checked by these
  // counts.
  EXPECT_EQ(contents.size(), 5u + 3 + 2 + 5 + 2 + 3);
  EXPECT_EQ(Modified(file), "0");
}

TEST_F(SampleTreeImportTest, TheDefFilesGiveTheFunctionsOfTheirModules) {
  // The cases share one database, so their order matters: each list holds only what its file adds
  // to the makefile's catalogue and to the files before it. COREDLL's list doesn't name CORESTR as
  // a component of COREDLL, which the makefile already gave, while NK's names KCORE and KDBG,
  // which it did not.
  struct Case {
    const char* file;
    std::vector<std::string> added;
  } const cases[] = {
      {"COREDLL.def",
       {"COMPONENT CORESTR contains FUNCTION wcscpy", "COMPONENT CORESTR contains FUNCTION wcslen",
        "COMPONENT HEAP contains FUNCTION HeapAlloc", "COMPONENT LMEM contains FUNCTION HeapAlloc",
        "MODULE COREDLL contains FUNCTION CloseHandle", "MODULE COREDLL contains FUNCTION CreateFileW",
        "MODULE COREDLL contains FUNCTION CreateThread", "MODULE COREDLL contains FUNCTION DragonStart", "MODULE COREDLL contains FUNCTION HeapAllocStub",
        "MODULE COREDLL contains FUNCTION LocalAlloc", "MODULE COREDLL contains FUNCTION LocalFree"}},
      // A module named on a component's line has no level of its own and stays open after the ENDIF.
      {"FILESYS.def",
       {"COMPONENT FSREPLXFILT contains FUNCTION FsReplicate", "MODULE COREDLL contains FUNCTION FsUnmount",
        "MODULE FILESYS contains FUNCTION FsMount",
        "MODULE FILESYS contains FUNCTION FsUnmount"}},
      {"GWES.def",
       {"COMPONENT WMBASE contains FUNCTION CreateWindowExW", "COMPONENT WMBASE contains FUNCTION GetMessageW",
        "COMPONENT WMBASE needs MODULE COREDLL", "MODULE COREDLL contains FUNCTION RegisterClassW",
        "MODULE GWES contains FUNCTION DefWindowProcW",
        "MODULE GWES contains FUNCTION RegisterClassW"}},
      {"NK.def",
       {"COMPONENT KCORE contains FUNCTION KernelDebug", "COMPONENT KDBG contains FUNCTION KernelDebug",
        "MODULE NK contains COMPONENT KCORE", "MODULE NK contains COMPONENT KDBG",
        "MODULE NK contains FUNCTION KernelIoControl", "MODULE NK contains FUNCTION NKDbgPrintfW"}},
  };
  // On top of the makefile's catalogue, which already holds the modules' components.
  ASSERT_FALSE(ImportMakefile().IsError());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Each file gets an importer of its own, so that nothing one file left open can reach the
    // next; only the catalogue carries over.
    CZarvDefFileImport def;
    std::vector<std::string> added = Added([&] {
      CQuvError error = Import(def, CString(kDefDirectory) + c.file);
      EXPECT_FALSE(error.IsError()) << Message(error);
    });
    EXPECT_EQ(added, c.added);
  }
  CZarvDefFileImport broken;
  // The import must fail with a message that says where the second statement stands. What the
  // catalogue holds after the failure is not checked.
  CQuvError error = Import(broken, CString(kDefDirectory) + "BROKEN.def");
  EXPECT_EQ(Message(error), "Unexpected second LIBRARY statement at line 3.");
}

TEST_F(SampleTreeImportTest, TheComponentFileTiesTheCatalogueTogether) {
  ASSERT_FALSE(ImportMakefile().IsError());
  // The makefile and COMMON.BIB go in first so that their links count as present. WMBASE's need of
  // WININET, which COMMON.BIB gives, is therefore absent from the list below.
  CZarvBibFileImport bib;
  ASSERT_FALSE(Import(bib, "W:\\PUBLIC\\COMMON\\OAK\\FILES\\COMMON.BIB").IsError());
  CZarvComptxtFileImport comptxt;
  std::vector<std::string> added = Added([&] {
    // No path is passed: the importer is left to find the description file beside the program,
    // which is what the folder made in SetUp is for.
    CQuvError error = Import(comptxt, CString());
    EXPECT_FALSE(error.IsError()) << Message(error);
  });
  // Only needs and exclusions are added, no new members. A component needed from another module
  // comes with that module: TASKBAR needs WMBASE and also GWES. One needed from the same module
  // comes alone, as INETCORE does for URLCACHE.
  EXPECT_EQ(added, (std::vector<std::string>{
                       "COMPONENT EXPLORER excludes COMPONENT URLCACHE",
                       "COMPONENT EXPLORER needs COMPONENT WMBASE",
                       "COMPONENT EXPLORER needs MODULE GWES",
                       "COMPONENT FSREPLXFILT needs COMPONENT FSMAIN",
                       "COMPONENT FSREPLXFILT needs MODULE COREDLL",
                       "COMPONENT INETCORE needs COMPONENT CORESTR or COMPONENT HEAP, COMPONENT LMEM",
                       "COMPONENT INETCORE needs MODULE COREDLL",
                       "COMPONENT TASKBAR excludes COMPONENT URLCACHE",
                       "COMPONENT TASKBAR needs COMPONENT WMBASE",
                       "COMPONENT TASKBAR needs MODULE GWES",
                       "COMPONENT URLCACHE needs COMPONENT INETCORE",
                       "COMPONENT URLCACHE needs MODULE FILESYS or COMPONENT FSMAIN",
                       "COMPONENT WMBASE needs COMPONENT LMEM",
                       "COMPONENT WMBASE needs COMPONENT MSGQUE",
                       "COMPONENT WMBASE needs MODULE COREDLL",
                   }));
}

TEST_F(SampleTreeImportTest, AProjectsAndAPlatformsFilesGoUnderThemWithTheirConditionsReported) {
  struct Case {
    CQuvProperty owner;
    const char* bib;
    const char* reg;
    std::vector<std::string> contents;
    std::vector<std::string> ignored;
  } const cases[] = {
      {Key(g_cCZarvProject, g_cProjectName, "SAMPLE"),
       "W:\\PUBLIC\\SAMPLE\\OAK\\FILES\\PROJECT.BIB",
       "W:\\PUBLIC\\SAMPLE\\OAK\\FILES\\PROJECT.REG",
       {"MODULES|sample.exe|$(_FLATRELEASEDIR)\\sample.exe|NK|S",
        "MODULES|samplesh.dll|$(_FLATRELEASEDIR)\\samplesh.dll|NK|SH",
        "FILES|sample.ini|$(_FLATRELEASEDIR)\\sample.ini|NK|", "KEY HKEY_LOCAL_MACHINE\\Software\\Sample",
        "HKEY_LOCAL_MACHINE\\Software\\Sample|Greeting||\"Hello\"", "HKEY_LOCAL_MACHINE\\Software\\Sample|Shell|dword:|1"},
       {"CZarvBibFileImport message Load .BIB file: Ignoring module or component definition - CE_MODULES_SHELLMOD",
        "CZarvRegFileImport message Load .REG file: Ignoring module or component definition - CE_MODULES_SHELLMOD"}},
      {Key(g_cCZarvProject, g_cProjectName, "Kiosk"),
       "W:\\PUBLIC\\Kiosk\\OAK\\FILES\\PROJECT.BIB",
       "W:\\PUBLIC\\Kiosk\\OAK\\FILES\\PROJECT.REG",
       {"MODULES|kiosk.exe|$(_FLATRELEASEDIR)\\kiosk.exe|NK|S", "MODULES|kioskdbg.dll|$(_FLATRELEASEDIR)\\kioskdbg.dll|NK|SH",
        "KEY HKEY_LOCAL_MACHINE\\Software\\Kiosk", "HKEY_LOCAL_MACHINE\\Software\\Kiosk|Locked|dword:|1"},
       {"CZarvBibFileImport message Load .BIB file: Ignoring environment variable - KIOSK_DEBUG"}},
      // Odo's PLATFORM.REG ends in a quoted value without a final line end.
      {Key(g_cCZarvPlatform, g_cName, "Odo"),
       "W:\\PLATFORM\\Odo\\FILES\\PLATFORM.BIB",
       "W:\\PLATFORM\\Odo\\FILES\\PLATFORM.REG",
       {"MODULES|odo.dll|$(_FLATRELEASEDIR)\\odo.dll|NK|SH", "KEY HKEY_LOCAL_MACHINE\\Drivers\\Builtin\\Odo",
        "HKEY_LOCAL_MACHINE\\Drivers\\Builtin\\Odo|Dll||\"odo.dll\""},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bib);
    // Each case starts with a new database, or the files and the catalogue of the case before
    // would spoil the count of two files and the empty catalogue expected below.
    OpenDatabase();
    CQuvObjectReference owner;
    ASSERT_FALSE(owner.Create(c.owner, false, false).IsError());
    CZarvBibFileImport bib;
    CZarvRegFileImport reg;
    // Both members of both importers must name the owner before Import is called. The two file
    // objects then become children of the project or platform, and the conditions are reported
    // instead of being made into catalogue objects.
    bib.m_importInto = bib.m_fileParent = reg.m_importInto = reg.m_fileParent = owner.GetObjectKey();
    CQuvError error = Import(bib, c.bib);
    ASSERT_FALSE(error.IsError()) << Message(error);
    error = Import(reg, c.reg);
    ASSERT_FALSE(error.IsError()) << Message(error);
    std::vector<std::string> contents;
    CQuvProperty files = Children(owner.GetObjectKey());
    // The loop below joins the entries of both files in the order of the children, so the expected
    // contents list the .BIB entries before the .REG ones, as they were imported.
    ASSERT_EQ(files.GetCount(), 2u);
    for (unsigned i = 0; i < files.GetCount(); ++i) {
      std::vector<std::string> more = FileContents(files.GetProperty(i));
      contents.insert(contents.end(), more.begin(), more.end());
      EXPECT_EQ(Modified(files.GetProperty(i)), "0");
    }
    EXPECT_EQ(contents, c.contents);
    // The messages must be those of this case alone, though the listener is shared: Kiosk expects
    // one, not SAMPLE's two and its own. The .BIB message comes first because that file is
    // imported first.
    EXPECT_EQ(listener.Only("message"), c.ignored);
    EXPECT_EQ(Catalogue(), std::vector<std::string>{});
  }
}

}  // namespace
