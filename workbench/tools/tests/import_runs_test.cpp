// The importers as tools: run inline in a parent tool they report through the parent's listener
// and stop at its abort; run on their own thread the file importers ask the user for files.
#include <memory>

#include "tools_test_support.h"
#include "zarvtools/ZarvFileImports.h"

namespace {

// One importer, a small file it reads and a long one, and how a parent runs it on a path.
struct ImporterKind {
  // The name the importer reports under. The tests put it before " inline start" and " inline
  // completion" to build the events they expect.
  const char* className;
  std::function<std::unique_ptr<CZarvFileImportBase>()> make;
  std::function<CQuvError(CZarvFileImportBase&, const CString&)> process;
  const char* file;   // where it reads from, under the test's folder
  std::string text;   // a good file
  std::string large;  // a file long enough to be aborted in
};

// Hides the importer's own type behind two lambdas, so that one loop can run importers that share
// only a base class. Both come from the same Importer, which makes the downcast in the second one
// valid: process must be given an importer that the same kind's make returned.
template <class Importer>
ImporterKind Kind(const char* className, const char* file, std::string text, std::string large) {
  return {className,
          [] { return std::make_unique<Importer>(); },
          [](CZarvFileImportBase& importer, const CString& path) {
            auto& typed = static_cast<Importer&>(importer);
            // The condition depends on the template argument, so the call is compiled for the
            // makefile importer alone and the other importers need no SetPauses.
            if constexpr (std::is_same_v<Importer, CZarvCesysgenMakefileImport>)
              typed.SetPauses(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
            return typed.ProcessFile(path);
          },
          file,
          std::move(text),
          std::move(large)};
}

std::string Repeat(const std::string& line, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += QuvFormat(line.c_str(), i);
  return out;
}

// The abort test needs each long text to report a percentage between its start and its end; the
// short texts are read through.
std::vector<ImporterKind> Kinds() {
  return {
      Kind<CZarvBibFileImport>("CZarvBibFileImport", "COMMON.BIB", "FILES\n a a NK\n",
                               "FILES\n" + Repeat(" t%d s%d NK\n", 400)),
      Kind<CZarvRegFileImport>("CZarvRegFileImport", "COMMON.REG", "[K]\n\"A\"=dword:1\n",
                               "[K]\n" + Repeat("\"V%d\"=dword:1\n", 400)),
      Kind<CZarvDefFileImport>("CZarvDefFileImport", "COREDLL.def", "EXPORTS\n f\n",
                               "EXPORTS\n" + Repeat(" F%d\n", 400)),
      Kind<CZarvCesysgenMakefileImport>("CZarvCesysgenMakefileImport", "MAKEFILE", "gwes::\nwmbase:\n",
                                        "gwes::\n" + Repeat("c%d:\n", 400)),
      Kind<CZarvComptxtFileImport>("CZarvComptxtFileImport", "program/ZARVCOMP.TXT",
                                   "Component: a\nDesc: x\nRequires: b\n\n",
                                   Repeat("Component: c%d\nDesc: x\nRequires: b\n\n", 400)),
  };
}

class ImportRunsTest : public ToolsTest {
 protected:
  // Runs the importer inline in a parent tool on the parent's own thread; answers the step's result.
  CQuvError RunInline(const ImporterKind& kind, const std::string& text, RecordingToolListener& listener,
                      std::unique_ptr<CZarvFileImportBase>& importer) {
    CString path = Write(kind.file, text);
    // The caller's pointer owns the importer, so it outlives the parent's thread, which uses it
    // through a reference.
    importer = kind.make();
    CQuvError stepResult;
    // The parent's thread writes stepResult and this thread reads it only after Join, so it needs
    // no lock.
    InlineParentTool parent([&](CQuvTool& self) {
      stepResult = static_cast<InlineParentTool&>(self).RunInline(*importer, [&] { return kind.process(*importer, path); });
      return stepResult;
    });
    // Set once parent exists, because it captures it, and before Create, so that no event is
    // missed. It keeps a reference to parent, a local here, so a listener serves for one run only.
    listener.onEvent = [&](CQuvTool*, const std::string& what) {
      // Position 8 is the first character after "percent ". "percent 7" has no further blank and
      // aborts; "percent W:\COMMON.BIB 0" has one and is passed over, as is "percent 0". The abort
      // therefore comes once the import has moved on from its first report.
      if (abortAtProgress && what.rfind("percent ", 0) == 0 && what.find(' ', 8) == std::string::npos &&
          what != "percent 0")
        parent.Abort();
    };
    DWORD threadId = 0;
    EXPECT_FALSE(parent.Create(threadId, &listener).IsError());
    EXPECT_FALSE(parent.Start().IsError());
    EXPECT_TRUE(listener.WaitForCompletion());
    parent.Join();
    return stepResult;
  }

  // Base classes are constructed first, so tmp is ready here. One importer reads
  // program/ZARVCOMP.TXT, which lies in this folder.
  ProgramFolder program{tmp / "program"};
  bool abortAtProgress = false;
};

TEST_F(ImportRunsTest, AnInlineImportReportsThroughItsParent) {
  for (const ImporterKind& kind : Kinds()) {
    SCOPED_TRACE(kind.className);
    OpenDatabase();
    RecordingToolListener listener;
    std::unique_ptr<CZarvFileImportBase> importer;
    CQuvError error = RunInline(kind, kind.text, listener, importer);
    ASSERT_FALSE(error.IsError()) << Message(error);
    std::vector<std::string> events = listener.Take();
    // The checks below index from both ends; with fewer than two events the unsigned size() - 2
    // would wrap around.
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events.front(), std::string(kind.className) + " inline start");
    EXPECT_EQ(events[events.size() - 2], std::string(kind.className) + " inline completion");
    EXPECT_EQ(events.back(), "ParentTool completion");
    // Progress is the parent's, from the file's path at 0 to 100.
    std::vector<std::string> percents;
    // The blank before the word skips the class name, so a report under the importer's own name
    // would be collected too and fail the last check.
    for (const std::string& event : events)
      if (event.find(" percent ") != std::string::npos) percents.push_back(event);
    ASSERT_GE(percents.size(), 2u);
    EXPECT_EQ(percents.front().rfind("ParentTool percent W:\\", 0), 0u) << percents.front();
    EXPECT_EQ(percents.front().substr(percents.front().size() - 2), " 0");
    EXPECT_EQ(percents.back(), "ParentTool percent 100");
    for (const std::string& percent : percents) EXPECT_EQ(percent.rfind("ParentTool ", 0), 0u) << percent;
  }
}

TEST_F(ImportRunsTest, AFailedInlineImportReportsNoCompletion) {
  for (const ImporterKind& kind : Kinds()) {
    SCOPED_TRACE(kind.className);
    OpenDatabase();
    RecordingToolListener listener;
    std::unique_ptr<CZarvFileImportBase> importer;
    CQuvError error = RunInline(kind, "", listener, importer);  // an empty file cannot be read
    EXPECT_TRUE(error.IsError());
    std::vector<std::string> events = listener.Take();
    // A failed step leaves out its completion event, but the parent still sends its own, which
    // ends the wait in RunInline.
    EXPECT_EQ(std::count(events.begin(), events.end(), std::string(kind.className) + " inline completion"), 0);
    EXPECT_EQ(events.back(), "ParentTool completion");
  }
}

TEST_F(ImportRunsTest, TheParentsAbortStopsTheImportAtTheNextToken) {
  abortAtProgress = true;
  for (const ImporterKind& kind : Kinds()) {
    SCOPED_TRACE(kind.className);
    OpenDatabase();
    RecordingToolListener listener;
    std::unique_ptr<CZarvFileImportBase> importer;
    CQuvError error = RunInline(kind, kind.large, listener, importer);
    EXPECT_EQ(error.GetErrorCode(), QUV_ABORTED);
    EXPECT_EQ(Message(error), "The user aborted the import.");
    // A percentage sets off the abort, so the list is not empty once the checks above hold.
    std::vector<std::string> percents = listener.Only("percent");
    EXPECT_NE(percents.back(), "ParentTool percent 100");
  }
}

// ----------------------------------------------------------------- the job of a file importer

struct ChoosingKind {
  // Compared whole, the number at its end included, with the single entry the fake interface
  // records for the dialog.
  const char* filter;
  std::function<std::unique_ptr<CQuvTool>()> make;
  const char* extension;
  const char* good;
};

class ChosenFilesTest : public ToolsTest {
 protected:
  // The listener is a local that the tool's thread reports to, so Join must come before it goes
  // out of scope. The exit error is read only after that.
  CQuvError RunJob(CQuvTool& tool) {
    RecordingToolListener listener;
    DWORD threadId = 0;
    EXPECT_FALSE(tool.Create(threadId, &listener).IsError());
    EXPECT_FALSE(tool.Start().IsError());
    EXPECT_TRUE(listener.WaitForCompletion());
    tool.Join();
    return tool.GetThreadExitError();
  }
  FakeToolsUserInterface ui;
};

TEST_F(ChosenFilesTest, TheChosenFilesAreImportedInOrderUntilOneFails) {
  const ChoosingKind kinds[] = {
      {"BIB Files (*.bib)|*.bib|All Files (*.*)|*.*|| 0x4a01", [] { return std::make_unique<CZarvBibFileImport>(); },
       ".bib", "FILES\n a a NK\n"},
      {"REG Files (*.reg)|*.reg|All Files (*.*)|*.*|| 0x4a01", [] { return std::make_unique<CZarvRegFileImport>(); },
       ".reg", "[K]\n"},
      {"DEF Files (*.def)|*.def|All Files (*.*)|*.*|| 0x4a01", [] { return std::make_unique<CZarvDefFileImport>(); },
       ".def", "EXPORTS\n f\n"},
  };
  for (const ChoosingKind& kind : kinds) {
    SCOPED_TRACE(kind.filter);
    OpenDatabase();
    const std::string ext = kind.extension;
    // One ui serves all the kinds, so what the previous kind left in it, cancel included, is
    // cleared first.
    ui.dialogs.clear();
    ui.waitCursors = 0;
    ui.cancel = false;
    // An empty file cannot be read, so the run fails at the second of three; the good third file
    // is there to be left alone.
    ui.chosen = {Write("one" + ext, kind.good), Write("two" + ext, ""), Write("three" + ext, kind.good)};
    std::unique_ptr<CQuvTool> tool = kind.make();
    CQuvError error = RunJob(*tool);
    EXPECT_EQ(error.GetErrorCode(), QUV_SYSTEM_ERROR);
    const std::string start = "Failed to import file W:\\two" + ext + ". The error was: Failed to ";
    EXPECT_EQ(Message(error).substr(0, start.size()), start);
    EXPECT_EQ(ui.dialogs, std::vector<std::string>{kind.filter});
    EXPECT_EQ(ui.waitCursors, 1);
    EXPECT_FALSE(ui.showing);
    // The first file was read, the third was not.
    std::size_t files = All(g_cCZarvBibFile).GetCount() + All(g_cCZarvRegFile).GetCount() +
                        All(g_cCZarvFunction).GetCount();
    // A kind adds to just one of the three classes: BIB and REG count by their file objects, DEF
    // by the one function f of its text.
    EXPECT_EQ(files, 1u);

    // ui.chosen still names the three files, so the cancel alone keeps them from being read.
    ui.cancel = true;
    OpenDatabase();
    std::unique_ptr<CQuvTool> cancelled = kind.make();
    EXPECT_FALSE(RunJob(*cancelled).IsError());
    // Not reset since the first run, so 1 means that the cancelled run added no wait cursor.
    EXPECT_EQ(ui.waitCursors, 1);
    EXPECT_EQ(All(g_cCZarvBibFile).GetCount() + All(g_cCZarvRegFile).GetCount() + All(g_cCZarvFunction).GetCount(), 0u);
  }
}

TEST_F(ChosenFilesTest, WithoutAUserInterfaceTheDialogIsCancelled) {
  // With no interface set, the job ends without an error, as it does after a cancel, and the
  // fixture's fake hears of no dialog.
  ZarvSetToolsUserInterface(nullptr);
  CZarvBibFileImport importer;
  EXPECT_FALSE(RunJob(importer).IsError());
  EXPECT_TRUE(ui.dialogs.empty());
}

}  // namespace
