// The helpers every tool shares: object-graph lookups, the string getter, the active project, a
// project's build parameters and the backed-up file of the writers.
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>

#include "ZarvToolsInternal.h"
#include "tools_test_support.h"
#include "zarvtools/ZarvTools.h"

namespace {

// Tests that look at the object graph build it with the three helpers below, each of which works
// on keys: Make turns a property list into a stored object and returns its key, Project uses it
// for projects, and Relate links two such keys.
class HelpersTest : public ToolsTest {
 protected:
  // The environment belongs to the whole process, so a root set by one test would still be seen by
  // the next. Unsetting it is harmless in tests that never set it.
  void TearDown() override {
    ::unsetenv("_WINCEROOT");
    ToolsTest::TearDown();
  }
  // Returns a value, so it can only use EXPECT: the fatal ASSERT macros need a void function.
  // After a failed creation the test therefore goes on with whatever key the reference holds.
  CQuvProperty Make(const CQuvProperty& properties) {
    CQuvObjectReference object;
    CQuvError error = object.Create(properties, false, false);
    EXPECT_FALSE(error.IsError()) << Message(error);
    return object.GetObjectKey();
  }
  // The parent comes first. A failed ASSERT here leaves only this helper, not the test that called
  // it.
  void Relate(const CQuvProperty& parent, const CQuvProperty& child) {
    ASSERT_FALSE(CQuvObjectReference(parent).AddChild(child, g_cContainsRelationshipKey).IsError());
  }
  // The extra properties are added before the object is created, so a project can start in a state
  // that the tools would not give it, such as two projects that are both marked active.
  CQuvProperty Project(const CString& name, std::initializer_list<CQuvProperty> more = {}) {
    CQuvProperty project = Key(g_cCZarvProject, g_cProjectName, name);
    for (const CQuvProperty& p : more) project.AddProperty(p);
    return Make(project);
  }
};

// The .reg file sits between the two .bib files, so a lookup that ignored the class would show up
// both in the count and in the order of the keys.
TEST_F(HelpersTest, ChildAndParentLookupsMatchTheClassExactly) {
  CQuvProperty project = Project("p");
  CQuvProperty first = Make(Key(g_cCZarvBibFile, g_cPath, "W:\\a.bib"));
  CQuvProperty reg = Make(Key(g_cCZarvRegFile, g_cPath, "W:\\a.reg"));
  CQuvProperty second = Make(Key(g_cCZarvBibFile, g_cPath, "W:\\b.bib"));
  for (const CQuvProperty& child : {first, reg, second}) Relate(project, child);

  CQuvProperty found;
  // Two children match and the one related first is returned. The path in the returned key is
  // lower-case, though the object was made with "W:\a.bib".
  ASSERT_FALSE(ZarvGetChildObject(project, g_cContainsRelationshipKey, g_cCZarvBibFile, found).IsError());
  EXPECT_EQ(Describe(found), "CZarvBibFile");
  EXPECT_EQ(found.GetString(g_cPath), "w:\\a.bib");
  // Only the case of the class name differs, and nothing is found. No match gives QUV_FAILURE
  // without a message, which a caller can tell from the QUV_NOT_FOUND of a failing query below.
  CQuvError none = ZarvGetChildObject(project, g_cContainsRelationshipKey, "czarvbibfile", found);
  EXPECT_EQ(none.GetErrorCode(), QUV_FAILURE);
  EXPECT_FALSE(none.HasErrorMsg());

  // The list is added to, not emptied first.
  CQuvProperty keys = List({CQuvProperty(CString(), CString("kept"))});
  ASSERT_FALSE(ZarvGetChildObjects(project, g_cContainsRelationshipKey, g_cCZarvBibFile, keys).IsError());
  // One entry that was there before plus two .bib files; the .reg file is left out.
  ASSERT_EQ(keys.GetCount(), 3u);
  EXPECT_EQ(keys.GetProperty(0u).GetString(), "kept");
  EXPECT_EQ(keys.GetProperty(1u).GetString(g_cPath), "w:\\a.bib");
  EXPECT_EQ(keys.GetProperty(2u).GetString(g_cPath), "w:\\b.bib");
  // For the list lookup no match is a success, unlike for the lookup of a single child.
  EXPECT_FALSE(ZarvGetChildObjects(project, g_cContainsRelationshipKey, g_cCZarvStrFile, keys).IsError());

  // The same relationship read upwards, from the child to its project.
  ASSERT_FALSE(ZarvGetParentObject(second, g_cContainsRelationshipKey, g_cCZarvProject, found).IsError());
  EXPECT_EQ(found.GetString(g_cProjectName), "p");
  // A failing query is answered as it is.
  CQuvError missing = ZarvGetChildObject(Key(g_cCZarvProject, g_cProjectName, "gone"), g_cContainsRelationshipKey,
                                         g_cCZarvBibFile, found);
  // The project was never created, so the query itself fails, and its code comes through instead
  // of being turned into the QUV_FAILURE of an empty result.
  EXPECT_TRUE(missing == QUV_NOT_FOUND) << missing.GetErrorCode();
}

// "text" finds "Text", so the name is matched without regard to case. The number 7 gives an empty
// string and not "7", which makes a wrong type look the same as a missing property.
TEST_F(HelpersTest, StringPropertyIsEmptyUnlessAString) {
  CQuvProperty list = List({CQuvProperty("Text", CString("value")), CQuvProperty("Number", 7)});
  EXPECT_EQ(ZarvGetStringProperty(list, "text"), "value");
  EXPECT_EQ(ZarvGetStringProperty(list, "Number"), "");
  EXPECT_EQ(ZarvGetStringProperty(list, "Missing"), "");
}

// ----------------------------------------------------------------- active project

TEST_F(HelpersTest, AskingChangesNothingAndOnlyProjectsCanBeActive) {
  CQuvProperty project = Project("p");
  // With true as its second argument the call only asks whether the object could be activated; the
  // answer is the error code, so a caller has to compare codes.
  CQuvError answer = ZarvSetActiveProject(project, true);
  EXPECT_EQ(answer.GetErrorCode(), QUV_ANSWER_YES);
  EXPECT_EQ(Properties(project).GetInt32(g_cIsActiveProject), 0);

  // No such object is created here: the class in the key is enough to turn it down. Asking gives
  // QUV_SKIPPED, while trying to activate it is a failure with a message.
  CQuvProperty bib = Key(g_cCZarvBibFile, g_cPath, "x");
  EXPECT_EQ(ZarvSetActiveProject(bib, true).GetErrorCode(), QUV_SKIPPED);
  CQuvError refused = ZarvSetActiveProject(bib, false);
  EXPECT_EQ(refused.GetErrorCode(), QUV_FAILURE);
  EXPECT_EQ(Message(refused), "Internal error.");
  for (bool askOnly : {true, false}) {
    // Without a class the two modes no longer differ: the key is invalid for a question as well as
    // for a change.
    CQuvProperty classless = List({CQuvProperty(g_cProjectName, CString("p"))});
    CQuvError invalid = ZarvSetActiveProject(classless, askOnly);
    EXPECT_EQ(invalid.GetErrorCode(), QUV_FAILURE);
    EXPECT_EQ(Message(invalid), "The object is invalid. Object properties must include a class.");
  }
}

// Activation moves a flag between projects without counting as an edit of them; the workspace is
// what gets marked as modified.
TEST_F(HelpersTest, ActivatingMarksOneProjectAndTheWorkspace) {
  CQuvProperty first = Project("first");
  CQuvProperty second = Project("second");
  CQuvProperty edited = Project("edited");
  // This project is modified before anything is activated and takes no part in it, so its flag
  // must still be set at the end.
  ASSERT_FALSE(CQuvObjectReference(edited).SetModifiedFlag(true).IsError());
  // Cleared first, so that the "1" found at the end can only come from the activations.
  ASSERT_FALSE(db.SetObjectModifiedFlag(g_cWorkspaceKey, false).IsError());

  ASSERT_FALSE(ZarvSetActiveProject(first, false).IsError());
  // The second activation has to take the flag away from the first project as well as set its own.
  ASSERT_FALSE(ZarvSetActiveProject(second, false).IsError());
  // The expected state after both calls: first was active and lost it, second has it, and edited
  // keeps the modified flag it had. The modified flag is compared as text because that is how
  // Modified returns it.
  struct Expected {
    CQuvProperty key;
    int active;
    const char* modified;
  } const expected[] = {{first, 0, "0"}, {second, 1, "0"}, {edited, 0, "1"}};
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.key.GetString(g_cProjectName));
    const CQuvProperty properties = Properties(e.key);
    EXPECT_EQ(properties.GetInt32(g_cIsActiveProject), e.active);
    // Bold display follows the active flag in both directions, so the project that was deactivated
    // must lose it too.
    EXPECT_EQ(properties.GetInt32(g_cDisplayBold), e.active);
    EXPECT_EQ(Modified(e.key), e.modified);
  }
  EXPECT_EQ(Modified(g_cWorkspaceKey), "1");

  CQuvProperty active;
  ASSERT_FALSE(ZarvGetActiveProject(active).IsError());
  EXPECT_EQ(active.GetString(g_cProjectName), "second");

  // A project that is not there: the message says so in words, and the active one stays.
  CQuvProperty gone = Key(g_cCZarvProject, g_cProjectName, "gone");
  CQuvError error = ZarvSetActiveProject(gone, false);
  EXPECT_TRUE(error == QUV_NOT_FOUND);
  EXPECT_EQ(Message(error),
            "The project \"gone\" is not loaded, so it cannot be made the active project; the active project stays "
            "as it was.");
  // Reading the active project again shows that the failed call did not take the flag from second
  // on its way.
  ASSERT_FALSE(ZarvGetActiveProject(active).IsError());
  EXPECT_EQ(active.GetString(g_cProjectName), "second");
}

// Both cases share one code and differ only in the message, so a caller that checks the code
// treats them alike.
TEST_F(HelpersTest, NoActiveProjectAndTwoAreBothNotFound) {
  CQuvProperty active;
  CQuvError none = ZarvGetActiveProject(active);
  EXPECT_EQ(none.GetErrorCode(), QUV_NOT_FOUND);
  EXPECT_EQ(Message(none), "No active project was found.");
  // The flags are set at creation, because ZarvSetActiveProject would leave only one of the two
  // active.
  Project("a", {CQuvProperty(g_cIsActiveProject, 1)});
  Project("b", {CQuvProperty(g_cIsActiveProject, 1)});
  CQuvError two = ZarvGetActiveProject(active);
  EXPECT_EQ(two.GetErrorCode(), QUV_NOT_FOUND);
  EXPECT_EQ(Message(two), "Internal error.");
  // With two candidates none is picked: the output stays empty.
  EXPECT_TRUE(active.IsEmpty());
}

// ----------------------------------------------------------------- build parameters

struct Parameters {
  // Holds the five outputs together, so that a test can also look at what was filled in before a
  // failure.
  CString root, cpuType, cpu, name, platform;
};

// Passes the outputs in the order the function takes them. All five are strings, so the compiler
// would not notice two that were swapped.
CQuvError BuildParameters(const CQuvProperty& project, Parameters& out) {
  return ZarvGetProjectBuildParameters(project, out.root, out.cpuType, out.cpu, out.name, out.platform);
}

// X86 and I486 become lower-case, SHX changes only its last letter to give SHx, and Ix becomes ix.
// MIPS, R4100, SH4 and ARM pass unchanged, as do names that are already lower-case.
TEST_F(HelpersTest, BuildParametersLowerTheProcessorNamesAsWinceBatWantsThem) {
  ::setenv("_WINCEROOT", "W:\\tree", 1);
  struct Case {
    const char* cpuType;
    const char* cpu;
    const char* expectedType;
    const char* expectedCpu;
  } const cases[] = {
      {"X86", "I486", "x86", "i486"}, {"MIPS", "R4100", "MIPS", "R4100"}, {"x86", "i486", "x86", "i486"},
      {"SHX", "SH4", "SHx", "SH4"},   {"ARM", "Ix", "ARM", "ix"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cpuType);
    // Each case makes a project named "P", so each needs a database that does not hold one yet.
    OpenDatabase();
    CQuvProperty project = Project("P", {CQuvProperty(g_cCPUType, CString(c.cpuType)), CQuvProperty(g_cCPU, CString(c.cpu)),
                                         CQuvProperty(g_cPlatform, CString("CEPC"))});
    Parameters p;
    CQuvError error = BuildParameters(project, p);
    ASSERT_FALSE(error.IsError()) << Message(error);
    EXPECT_EQ(p.root, "W:\\tree");
    EXPECT_EQ(p.cpuType, c.expectedType);
    EXPECT_EQ(p.cpu, c.expectedCpu);
    EXPECT_EQ(p.name, "P");
    EXPECT_EQ(p.platform, "CEPC");
  }
  // The literal CE goes between the CPU and the project name. The one-letter arguments make the
  // order of the parts visible.
  EXPECT_EQ(ZarvWinceBatCommandLine("R", "x86", "i486", "P", "Q"), "R\\PUBLIC\\COMMON\\OAK\\MISC\\WINCE.BAT x86 i486 CE P Q");
}

// The messages show the order of the checks: the project name, then the CPU type, the CPU and the
// platform, each failing before the next is looked at.
TEST_F(HelpersTest, MissingBuildParametersFailAfterTheOnesBefore) {
  ::setenv("_WINCEROOT", "W:\\tree", 1);
  Parameters p;
  CQuvProperty noPlatform = Project("P", {CQuvProperty(g_cCPUType, CString("X86")), CQuvProperty(g_cCPU, CString("I486"))});
  CQuvError error = BuildParameters(noPlatform, p);
  EXPECT_EQ(error.GetErrorCode(), QUV_FAILURE);
  EXPECT_EQ(Message(error), "Failed to get platform for project \"P\".");
  // Outputs obtained before the failure stay filled in, already with their case adjusted, so a
  // caller must go by the error and not by whether they are empty.
  EXPECT_EQ(p.root + " " + p.cpuType + " " + p.cpu, "W:\\tree x86 i486");

  EXPECT_EQ(Message(BuildParameters(Project("Q"), p)), "Failed to get CPU type for project \"Q\".");
  EXPECT_EQ(Message(BuildParameters(Project("R", {CQuvProperty(g_cCPUType, CString("X86"))}), p)),
            "Failed to get CPU for project \"R\".");
  // A project that does not exist fails at its name, so this message cannot quote one.
  EXPECT_EQ(Message(BuildParameters(Key(g_cCZarvProject, g_cProjectName, "gone"), p)), "Failed to get project name.");
}

// Each row spoils a single value, and the whole message is compared, so the right parameter must
// be blamed. ".." and "." consist of permitted characters only and are still refused, because they
// are not plain folder names.
TEST_F(HelpersTest, BuildParametersThatWouldChangeTheCommandLineAreRefused) {
  const char* const plain = "(letters, digits, '_', '.' and '-').";
  struct Case {
    const char* name;
    const char* cpuType;
    const char* cpu;
    const char* platform;
    std::string message;
  } const cases[] = {
      {"a&b", "X86", "I486", "CEPC", std::string("Project name \"a&b\" is not one plain folder name ") + plain},
      {"..", "X86", "I486", "CEPC", std::string("Project name \"..\" is not one plain folder name ") + plain},
      {"P", "x86 & calc", "I486", "CEPC",
       std::string("CPU type \"x86 & calc\" of project \"P\" is not one plain folder name ") + plain},
      {"P", "X86", "..\\..\\x", "CEPC",
       std::string("CPU \"..\\..\\x\" of project \"P\" is not one plain folder name ") + plain},
      {"P", "X86", "I486", "CEPC>out", std::string("Platform \"CEPC>out\" of project \"P\" is not one plain folder name ") + plain},
      {"P", "X86", "I486", ".", std::string("Platform \".\" of project \"P\" is not one plain folder name ") + plain},
  };
  ::setenv("_WINCEROOT", "W:\\tree", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Several rows use the project name "P", which must not meet the project of the row before.
    OpenDatabase();
    CQuvProperty project = Project(c.name, {CQuvProperty(g_cCPUType, CString(c.cpuType)), CQuvProperty(g_cCPU, CString(c.cpu)),
                                            CQuvProperty(g_cPlatform, CString(c.platform))});
    Parameters p;
    CQuvError error = BuildParameters(project, p);
    EXPECT_EQ(error.GetErrorCode(), QUV_FAILURE);
    EXPECT_EQ(Message(error), c.message);
  }
  // The plain names pass: letters, digits, "_", "." and "-".
  OpenDatabase();
  Parameters p;
  CQuvError error = BuildParameters(Project("My_Project-2.0", {CQuvProperty(g_cCPUType, CString("X86")),
                                                               CQuvProperty(g_cCPU, CString("I486")),
                                                               CQuvProperty(g_cPlatform, CString("CEPC"))}),
                                    p);
  EXPECT_FALSE(error.IsError()) << Message(error);

  // A space, "&", "%" and parentheses in the root are each refused.
  for (const char* root : {"W:\\my tree", "W:\\a&b", "W:\\%x%", "W:\\(x)"}) {
    SCOPED_TRACE(root);
    ::setenv("_WINCEROOT", root, 1);
    // No project "P" exists in this database, yet the message is about the root: the root is
    // checked before the project is read.
    error = BuildParameters(Key(g_cCZarvProject, g_cProjectName, "P"), p);
    EXPECT_EQ(error.GetErrorCode(), QUV_FAILURE);
    // Only the first 51 characters are compared, the part that does not depend on the root.
    EXPECT_EQ(Message(error).substr(0, 51), "The WINCE root cannot be put on a command line: it ");
  }
}

// ----------------------------------------------------------------- backed-up files

class BackupFileTest : public ToolsTest {
 protected:
  // Writes the text through a backed-up open and closes the file.
  CQuvError Save(const CString& path, const std::string& text) {
    // Starts as null, so that INVALID_HANDLE_VALUE after a failed open shows that the open itself
    // set it.
    HANDLE file = nullptr;
    CQuvError error = ZarvOpenFileWithBackup(path, file);
    if (error.IsError()) {
      EXPECT_EQ(file, INVALID_HANDLE_VALUE);
      return error;
    }
    if ((error = ZarvWriteFile(file, text)).IsError()) return error;
    return ZarvCloseFile(file);
  }
  // Reads from the disk directly, past the functions under test. The drive W: is the temporary
  // folder, so "new/dir/COMMON.BIB" is the file saved as "W:\new\dir\COMMON.BIB".
  std::string Read(const std::string& relative) { return pwtest::readFile(tmp / relative); }
  bool Has(const std::string& relative) { return std::filesystem::exists(tmp / relative); }
};

// The first save finds nothing to keep, so it makes no copies. The second keeps "one", and the
// third puts "two" into .bak while .ori stays at "one", since .ori is not replaced once it exists.
TEST_F(BackupFileTest, TheFirstVersionStaysInOriAndTheLastInBak) {
  // The folders new\dir do not exist yet; the open has to make them.
  ASSERT_FALSE(Save("W:\\new\\dir\\COMMON.BIB", "one").IsError());
  EXPECT_EQ(Read("new/dir/COMMON.BIB"), "one");
  EXPECT_FALSE(Has("new/dir/COMMON.BIB.ori"));
  EXPECT_FALSE(Has("new/dir/COMMON.BIB.bak"));

  ASSERT_FALSE(Save("W:\\new\\dir\\COMMON.BIB", "two").IsError());
  ASSERT_FALSE(Save("W:\\new\\dir\\COMMON.BIB", "three").IsError());
  EXPECT_EQ(Read("new/dir/COMMON.BIB"), "three");
  EXPECT_EQ(Read("new/dir/COMMON.BIB.ori"), "one");
  EXPECT_EQ(Read("new/dir/COMMON.BIB.bak"), "two");
}

TEST_F(BackupFileTest, TheFileKeepsItsContentUntilTheNewOneIsComplete) {
  Write("x.reg", "old");
  HANDLE file = nullptr;
  ASSERT_FALSE(ZarvOpenFileWithBackup("W:\\x.reg", file).IsError());
  ASSERT_FALSE(ZarvWriteFile(file, "new content").IsError());
  // The write has already succeeded here, but the new text takes the file's place only when the
  // handle is closed.
  EXPECT_EQ(Read("x.reg"), "old");
  ASSERT_FALSE(ZarvCloseFile(file).IsError());
  EXPECT_EQ(Read("x.reg"), "new content");

  // A write that fails leaves the old file in place, and nothing more goes into the new one.
  ASSERT_FALSE(ZarvOpenFileWithBackup("W:\\x.reg", file).IsError());
  // Going over the file size limit raises this signal, which by default ends the process. Ignored,
  // it lets the write fail with an error that the code can report.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  rlimit small = previous;
  // Only the soft limit is lowered, so it can be raised again without special rights. The text
  // written below has 24 bytes, of which at most 4 fit.
  small.rlim_cur = 4;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The limit holds for every file the process writes, so it is put back right after this call and
  // before anything is checked.
  CQuvError failed = ZarvWriteFile(file, "far more than four bytes");
  ::setrlimit(RLIMIT_FSIZE, &previous);
  EXPECT_EQ(failed.GetErrorCode(), QUV_SYSTEM_ERROR);
  // The limit is gone by now and one byte would fit, so this failure shows that the handle
  // remembers the earlier one.
  EXPECT_TRUE(ZarvWriteFile(file, "x").IsError());
  // The close reports no error although it discards the new text, so a caller learns of the loss
  // only from the result of the write.
  EXPECT_FALSE(ZarvCloseFile(file).IsError());
  EXPECT_EQ(Read("x.reg"), "new content");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), std::filesystem::directory_iterator()), 3)
      << "the file, its .ori and .bak copies, and no temporary file";
}

// Keeping the old version is a condition for writing at all: when the copy fails, the open fails
// and the original is left as it was.
TEST_F(BackupFileTest, AnOpenThatCannotKeepTheOldVersionFails) {
  Write("x.bib", "precious");
  std::filesystem::create_directory(tmp / "x.bib.bak");  // the copy cannot be made
  CQuvError error = Save("W:\\x.bib", "new");
  EXPECT_EQ(error.GetErrorCode(), QUV_SYSTEM_ERROR);
  // The comparison stops before the part that names the cause in detail.
  EXPECT_EQ(Message(error).substr(0, 51), "Failed to open \"W:\\x.bib\". The error was: Failed to");
  EXPECT_EQ(Read("x.bib"), "precious");

  // A folder in the file's place cannot be written.
  std::filesystem::create_directory(tmp / "folder.reg");
  error = Save("W:\\folder.reg", "x");
  EXPECT_EQ(error.GetErrorCode(), QUV_SYSTEM_ERROR);
  EXPECT_EQ(Message(error).substr(0, 45), "Failed to open \"W:\\folder.reg\". The error was");

  // The handle that a failed open leaves behind gives an error from both functions, so a caller
  // that missed the failure is told again.
  EXPECT_TRUE(ZarvWriteFile(INVALID_HANDLE_VALUE, "x").IsError());
  EXPECT_TRUE(ZarvCloseFile(INVALID_HANDLE_VALUE).IsError());
}

}  // namespace
