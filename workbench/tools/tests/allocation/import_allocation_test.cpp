// An import whose allocations fail, one after the other as a system out of memory would fail them:
// the import ends with the error, and the database stays sound.
#include <climits>

#include <gmock/gmock.h>

#include "allocation_faults.h"
#include "tools_test_support.h"
#include "zarvtools/ZarvFileImports.h"

namespace {

// A kit's .bib file with conditions of every kind, as an ETK import reads it.
constexpr const char* kBib =
    "; @CESYSGEN IF CE_MODULES_NK\n"
    "MODULES\n"
    "  nk.exe  $(_FLATRELEASEDIR)\\nk.exe  NK  SH\n"
    "; @CESYSGEN IF COREDLL_CORELOC || COREDLL_COREMAIN\n"
    "  coredll.dll  $(_FLATRELEASEDIR)\\coredll.dll  NK  SH\n"
    "; @CESYSGEN ENDIF\n"
    "; @CESYSGEN ENDIF\n"
    "IF IMGFLASH\n"
    "FILES\n"
    "  a.txt  $(_FLATRELEASEDIR)\\a.txt  NK\n"
    "ENDIF\n";

class ImportAllocationTest : public ToolsTest {
 protected:
  struct Outcome {
    CQuvError error;      // the tool's result
    bool failed = false;  // whether an allocation was made to fail
    long made = 0;        // the allocations the import made (up to the failure)
  };

  // Imports the file on a tool's thread whose allocations fail from the nth (LONG_MAX: none).
  Outcome Import(const CString& path, long nth) {
    Outcome outcome;
    CZarvBibFileImport importer;
    InlineParentTool tool([&](CQuvTool& parent) {
      // Read however the import ends: an exception passes through here on its way to the tool.
      struct Faults {
        Outcome& outcome;
        Faults(Outcome& o, long n) : outcome(o) { quvtest::FailAllocation(n, false); }
        ~Faults() {
          outcome.failed = quvtest::AllocationFailed();
          outcome.made = quvtest::AllocationsMade();
          quvtest::FailNoAllocation();
        }
      } faults(outcome, nth);
      return static_cast<InlineParentTool&>(parent).RunInline(importer, [&] { return importer.ProcessFile(path); });
    });
    DWORD threadId = 0;
    EXPECT_FALSE(tool.Create(threadId, nullptr).IsError());
    EXPECT_FALSE(tool.Start().IsError());
    tool.Join();
    outcome.error = tool.GetThreadExitError();
    return outcome;
  }

  // Every object by its key, with its properties but for the mark of a modified object: objects
  // that a failed import had stored are merged, not made, by the one after it, and so marked
  // modified, as any second import marks them. Those marks aside, the two agree.
  using Objects = std::vector<std::pair<CQuvProperty, CQuvProperty>>;
  Objects Snapshot() {
    CQuvProperty keys;
    EXPECT_FALSE(db.SelectObjects(List({}), keys, false).IsError());
    Objects objects;
    for (unsigned i = 0; i < keys.GetCount(); ++i) {
      CQuvProperty properties = Properties(keys.GetProperty(i));
      properties.RemoveProperty(g_cModified);
      objects.emplace_back(keys.GetProperty(i), properties);
    }
    return objects;
  }

  // Empty when the database holds what expected does; else what differs first. Read from the
  // database, not from the snapshot: the lookup of each key is part of the check.
  std::string Differences(const Objects& expected) {
    const Objects now = Snapshot();
    if (now.size() != expected.size())
      return std::to_string(now.size()) + " objects where " + std::to_string(expected.size()) + " were expected";
    for (const auto& [key, properties] : expected) {
      if (!Exists(key)) return "missing: " + Describe(key);
      CQuvProperty found = Properties(key);
      found.RemoveProperty(g_cModified);
      if (!(found == properties)) return "differs: " + Describe(key);
    }
    return "";
  }
};

TEST_F(ImportAllocationTest, AFailedAllocationEndsTheImportAndLeavesTheDatabaseSound) {
  const CString path = Write("files/test.bib", kBib);
  const Outcome clean = Import(path, LONG_MAX);
  ASSERT_FALSE(clean.error.IsError()) << Message(clean.error);
  const Objects imported = Snapshot();
  ASSERT_GT(clean.made, 20);
  ASSERT_GT(imported.size(), 10u);
  for (long nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    OpenDatabase();
    const Outcome failed = Import(path, nth);
    // Past the last allocation the import is as it was without failures.
    if (!failed.failed) {
      ASSERT_FALSE(failed.error.IsError()) << Message(failed.error);
      ASSERT_EQ(Differences(imported), "");
      break;
    }
    ASSERT_TRUE(failed.error.IsError());
    // The step that failed may name what it was doing; the cause ends the message.
    EXPECT_THAT(Message(failed.error), testing::EndsWith("Out of memory.")) << Message(failed.error);
    // Imported again, the file leaves what it leaves in a database that never failed.
    const Outcome again = Import(path, LONG_MAX);
    ASSERT_FALSE(again.error.IsError()) << Message(again.error);
    ASSERT_EQ(Differences(imported), "");
  }
}

}  // namespace
