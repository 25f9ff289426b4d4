// Printers and jobs against a private cupsd with capture queues.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "plat/spool.h"
#include "pwtest/cups_server.h"

namespace {

using namespace plat;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class SpoolTest : public ::testing::Test {
 protected:
  // The server has to be running before its address can be handed to libcups. Two queues are set
  // up so that a test can tell jobs of one printer from those of another.
  void SetUp() override {
    PWTEST_REQUIRE_CUPSD();
    pwtest::CupsServer::Options options;
    options.queues = {"capture", "other"};
    server_ = std::make_unique<pwtest::CupsServer>(options);
    // libcups keeps the server per thread; every call of these tests runs on this one.
    cupsSetServer(server_->address().c_str());
  }
  // A null server puts libcups back on its default. This also undoes the address a test set for
  // itself, so no setting outlives the server it points to.
  void TearDown() override { cupsSetServer(nullptr); }

  // EXPECT does not stop a test, so a failed open still returns a null pointer; the
  // ASSERT_TRUE(printer) after a call is what keeps the test from dereferencing it.
  std::unique_ptr<Printer> open(const std::string& name = "capture") {
    SpoolError error;
    auto printer = Printer::open(name, error);
    EXPECT_TRUE(printer) << error.code << " " << error.text;
    // Success must also leave the error object unset, not just return a printer.
    EXPECT_FALSE(error);
    return printer;
  }

  // Prints data as one document; its job number.
  int print(Printer& printer, const std::string& data, const std::string& document = "doc",
            const std::string& outputFile = "") {
    // Runs the whole sequence startDoc, write, endDoc and returns without waiting for the device.
    // Tests that need the printed bytes wait for the job file afterwards.
    SpoolError error;
    int job = printer.startDoc(document, outputFile, error);
    EXPECT_GT(job, 0) << error.text;
    EXPECT_TRUE(printer.write(data, error)) << error.text;
    EXPECT_TRUE(printer.endDoc(error)) << error.text;
    return job;
  }

  // Prints data and waits until the job is on the device, whose backend waits for unblocking; 0
  // when it does not get there.
  int printOntoBlockedDevice(Printer& printer, const std::string& data) {
    // The block has to be in place before the document is sent; otherwise the backend could finish
    // the job before the test looks at it.
    server_->setBackendBlocked(true);
    int id = print(printer, data);
    // Exactly one start is expected here, so tests that restart or resume the job can wait for, or
    // compare with, a count of 2.
    bool started = pwtest::waitUntil([&] { return server_->backendStarts(id) == 1; });
    EXPECT_TRUE(started) << server_->errorLog();
    // The 0 makes the caller's ASSERT_GT(id, 0) end the test instead of letting it work on a job
    // that never reached the device.
    return started ? id : 0;
  }

  JobInfo job(Printer& printer, int id) {
    JobInfo info;
    SpoolError error;
    EXPECT_TRUE(printer.getJob(id, info, error)) << error.text;
    return info;
  }

  PrinterInfo info(Printer& printer) {
    PrinterInfo info;
    SpoolError error;
    EXPECT_TRUE(printer.getInfo(info, error)) << error.text;
    return info;
  }

  // True once the job has left the queue (getJob fails with the not-queued code).
  bool waitGone(Printer& printer, int id) {
    // Both conditions matter: a getJob that fails with another code, such as an unavailable
    // server, does not count as the job having left.
    return pwtest::waitUntil([&] {
      JobInfo info;
      SpoolError error;
      return !printer.getJob(id, info, error) && error.code == kErrorInvalidParameter;
    });
  }

  // ASSERT_TRUE needs a function returning void and leaves only this helper. After a failed
  // command the calling test is marked as failed but runs on.
  void control(Printer& printer, PrinterControl command) {
    SpoolError error;
    ASSERT_TRUE(printer.control(command, error)) << error.text;
  }

  void setJob(Printer& printer, int id, JobControl command) {
    SpoolError error;
    ASSERT_TRUE(printer.setJob(id, command, error)) << error.text;
  }

  std::unique_ptr<pwtest::CupsServer> server_;
};

TEST_F(SpoolTest, UnknownPrinterFailsWithCupsText) {
  // Besides an unknown name, the list has an empty one, names with path parts, "#" or a space, and
  // one of 2000 characters. All of them must end in the same error code as a printer that does not
  // exist.
  const std::vector<std::string> names = {"nosuch",    "",          "../capture", "capture/../other",
                                          "capture#x", "capture x", std::string(2000, 'p')};
  for (auto& name : names) {
    SCOPED_TRACE(name.substr(0, 40));
    SpoolError error;
    EXPECT_FALSE(Printer::open(name, error));
    EXPECT_EQ(error.code, kErrorInvalidPrinterName);
    // The exact text is required only of the short names; the 2000-character one just has to come
    // with some text.
    if (name.size() < 100) {
      EXPECT_EQ(error.text, "The printer or class does not exist.");
    }
    EXPECT_FALSE(error.text.empty());
  }
}

TEST_F(SpoolTest, PrinterNamesIgnoreCase) {
  auto printer = open("CAPTURE");
  ASSERT_TRUE(printer);
  // The printer reports the queue's own spelling, not the "CAPTURE" it was opened with.
  EXPECT_EQ(printer->name(), "capture");
  EXPECT_EQ(info(*printer).name, "capture");
}

TEST_F(SpoolTest, UnreachableServerFails) {
  // Replaces the address from SetUp for this thread, so the open goes to a port other than that of
  // the running server.
  cupsSetServer(("127.0.0.1:" + std::to_string(pwtest::freePort())).c_str());
  SpoolError error;
  EXPECT_FALSE(Printer::open("capture", error));
  EXPECT_EQ(error.code, kErrorServerUnavailable);
  EXPECT_FALSE(error.text.empty());
}

TEST_F(SpoolTest, RawBytesReachTheDeviceUnchanged) {
  auto printer = open();
  ASSERT_TRUE(printer);
  std::string data;
  // Covers each byte value once, NUL included, so a conversion of text or line ends on the way
  // would show up.
  for (int i = 0; i < 256; ++i) data += static_cast<char>(i);
  // The literal is split after \x1b because a hex escape takes in all hex digits that follow, and
  // "E" is one.
  data += std::string(100000, 'x') + "\r\n\x1b" "E\f";
  SpoolError error;
  int job = printer->startDoc("raw bytes", "", error);
  ASSERT_GT(job, 0) << error.text;
  // Pieces follow each other with nothing in between.
  ASSERT_TRUE(printer->write(std::string_view(data).substr(0, 300), error)) << error.text;
  // An empty write in the middle of a document must succeed and add nothing. The pieces around it
  // meet at offset 300, which is after the 256 binary bytes and 44 of the "x" characters.
  ASSERT_TRUE(printer->write("", error)) << error.text;
  ASSERT_TRUE(printer->write(std::string_view(data).substr(300), error)) << error.text;
  ASSERT_TRUE(printer->endDoc(error)) << error.text;
  // endDoc returns before the device has the data, so the file may be read only after this wait.
  ASSERT_TRUE(server_->waitForJobFile(job)) << server_->errorLog();
  EXPECT_EQ(pwtest::readFile(server_->jobFile(job)), data);
  // Job numbers are CUPS's job ids, one per document.
  int next = print(*printer, "second");
  // Only growth is checked; the numbers need not be consecutive.
  EXPECT_GT(next, job);
  ASSERT_TRUE(server_->waitForJobFile(next));
  EXPECT_EQ(pwtest::readFile(server_->jobFile(next)), "second");
}

TEST_F(SpoolTest, JobStatusWhileQueuedHeldAndAfterCompletion) {
  auto printer = open();
  ASSERT_TRUE(printer);
  // A paused queue still takes jobs but starts none, which keeps positions, counts and states
  // steady while they are checked.
  control(*printer, PrinterControl::Pause);
  PrinterInfo paused = info(*printer);
  EXPECT_EQ(paused.status, kPrinterPaused);
  EXPECT_EQ(printerStatusText(paused.status), "Printer que paused");
  EXPECT_EQ(paused.jobCount, 0u);

  // Bytes that are not UTF-8 and control characters still make a title CUPS takes.
  int first = print(*printer, "first", "caf\xe9\tbar");
  int second = print(*printer, "second");
  EXPECT_EQ(info(*printer).jobCount, 2u);
  JobInfo a = job(*printer, first), b = job(*printer, second);
  EXPECT_EQ(a.id, first);
  EXPECT_EQ(a.position, 1u);
  // The byte 0xE9 is read as Latin-1 "é" and becomes the UTF-8 pair C3 A9, while the tab becomes a
  // space.
  EXPECT_EQ(a.document, "caf\xc3\xa9 bar");
  EXPECT_EQ(a.printerName, "capture");
  EXPECT_FALSE(a.userName.empty());
  EXPECT_EQ(b.position, 2u);
  // The job is neither held nor printing, so no listed bit is set and the fallback text is used.
  EXPECT_EQ(jobStatusText(b.status), "Waiting");

  setJob(*printer, first, JobControl::Pause);
  a = job(*printer, first);
  EXPECT_EQ(a.status, kJobPaused);
  EXPECT_EQ(jobStatusText(a.status), "Job paused");
  // Holding a job does not cost it its place: it stays ahead of the second one.
  EXPECT_EQ(a.position, 1u);
  // Pausing a held job again changes nothing.
  setJob(*printer, first, JobControl::Pause);
  EXPECT_EQ(job(*printer, first).status, kJobPaused);

  // The held job stays while the one behind it prints and leaves the queue.
  control(*printer, PrinterControl::Resume);
  // Only the paused bit is tested, because the second job may already be printing and set other
  // bits.
  EXPECT_EQ(info(*printer).status & kPrinterPaused, 0u);
  ASSERT_TRUE(server_->waitForJobFile(second)) << server_->errorLog();
  // The job file can be there while CUPS still lists the job, so leaving the queue needs a wait of
  // its own.
  EXPECT_TRUE(waitGone(*printer, second));
  SpoolError error;
  JobInfo gone;
  EXPECT_FALSE(printer->getJob(second, gone, error));
  EXPECT_EQ(error.code, kErrorInvalidParameter);
  a = job(*printer, first);
  EXPECT_EQ(a.status, kJobPaused);
  // With the second job gone, the held one is still counted and still first.
  EXPECT_EQ(a.position, 1u);
  EXPECT_EQ(info(*printer).jobCount, 1u);

  setJob(*printer, first, JobControl::Resume);
  ASSERT_TRUE(server_->waitForJobFile(first)) << server_->errorLog();
  EXPECT_EQ(pwtest::readFile(server_->jobFile(first)), "first");
  EXPECT_TRUE(waitGone(*printer, first));
  // A finished job is out of reach of every control.
  for (auto command : {JobControl::Pause, JobControl::Resume, JobControl::Cancel, JobControl::Restart}) {
    EXPECT_FALSE(printer->setJob(first, command, error));
    EXPECT_EQ(error.code, kErrorInvalidParameter);
  }
  EXPECT_EQ(info(*printer).jobCount, 0u);
}

TEST_F(SpoolTest, ResumeOfAJobThatIsNotHeldChangesNothing) {
  auto printer = open();
  ASSERT_TRUE(printer);
  // Pausing the printer keeps the job pending, so Resume and Restart meet a job that is neither
  // held nor started.
  control(*printer, PrinterControl::Pause);
  int id = print(*printer, "data");
  setJob(*printer, id, JobControl::Resume);
  setJob(*printer, id, JobControl::Restart);  // not started: nothing to restart
  JobInfo info = job(*printer, id);
  EXPECT_EQ(info.status, 0u);
  EXPECT_EQ(info.position, 1u);
  control(*printer, PrinterControl::Resume);
  ASSERT_TRUE(server_->waitForJobFile(id));
  EXPECT_EQ(pwtest::readFile(server_->jobFile(id)), "data");
  // A single start shows that the earlier Restart was not remembered and carried out once the
  // printer was resumed.
  EXPECT_EQ(server_->backendStarts(id), 1);
}

TEST_F(SpoolTest, CancelledJobLeavesTheQueueUnprinted) {
  auto printer = open();
  ASSERT_TRUE(printer);
  control(*printer, PrinterControl::Pause);
  int id = print(*printer, "never");
  // The job behind the cancelled one shows two things: it moves up to position 1, and its arrival
  // on the device proves that the queue ran again.
  int kept = print(*printer, "kept");
  setJob(*printer, id, JobControl::Cancel);
  SpoolError error;
  JobInfo gone;
  // Checked without a wait, since the job must be out of reach as soon as setJob returns.
  EXPECT_FALSE(printer->getJob(id, gone, error));
  EXPECT_EQ(error.code, kErrorInvalidParameter);
  EXPECT_FALSE(printer->setJob(id, JobControl::Cancel, error));
  EXPECT_EQ(error.code, kErrorInvalidParameter);
  EXPECT_EQ(job(*printer, kept).position, 1u);
  control(*printer, PrinterControl::Resume);
  ASSERT_TRUE(server_->waitForJobFile(kept));
  // Only meaningful after the wait for the kept job: before that, a count of 0 could just mean
  // that the queue had not started yet.
  EXPECT_EQ(server_->backendStarts(id), 0);
  EXPECT_FALSE(fs::exists(server_->jobFile(id)));
}

TEST_F(SpoolTest, RestartPrintsAJobOnTheDeviceAgainFromItsStart) {
  auto printer = open();
  ASSERT_TRUE(printer);
  int id = printOntoBlockedDevice(*printer, "restarted data");
  ASSERT_GT(id, 0);
  JobInfo printing = job(*printer, id);
  // The blocked backend holds the job in this state, so it can be compared exactly. Printing has
  // no text of its own, hence "Waiting".
  EXPECT_EQ(printing.status, kJobPrinting);
  EXPECT_EQ(jobStatusText(printing.status), "Waiting");
  EXPECT_EQ(printing.position, 1u);
  EXPECT_NE(info(*printer).status & kPrinterPrinting, 0u);

  setJob(*printer, id, JobControl::Restart);
  // The device may be unblocked only after the second start. Otherwise the first run could finish
  // the job and there would be nothing left to restart.
  ASSERT_TRUE(pwtest::waitUntil([&] { return server_->backendStarts(id) == 2; })) << server_->errorLog();
  server_->setBackendBlocked(false);
  ASSERT_TRUE(server_->waitForJobFile(id)) << server_->errorLog();
  // The data must be there once, with nothing left over from the interrupted first run.
  EXPECT_EQ(pwtest::readFile(server_->jobFile(id)), "restarted data");
  EXPECT_TRUE(waitGone(*printer, id));
}

TEST_F(SpoolTest, PausingAJobOnTheDeviceTakesItOffUntilResumed) {
  auto printer = open();
  ASSERT_TRUE(printer);
  int id = printOntoBlockedDevice(*printer, "paused on the device");
  ASSERT_GT(id, 0);
  setJob(*printer, id, JobControl::Pause);
  // Looked up directly, since the job must already be held when setJob returns.
  EXPECT_EQ(job(*printer, id).status, kJobPaused);
  // The device is free again while the job is held, so from here only the hold keeps it from
  // printing. The count of 2 at the end is the interrupted start plus the one after Resume.
  server_->setBackendBlocked(false);
  setJob(*printer, id, JobControl::Resume);
  ASSERT_TRUE(server_->waitForJobFile(id)) << server_->errorLog();
  EXPECT_EQ(pwtest::readFile(server_->jobFile(id)), "paused on the device");
  EXPECT_EQ(server_->backendStarts(id), 2);
}

TEST_F(SpoolTest, JobsOfOtherPrintersAndUnknownJobsAreNotInTheQueue) {
  auto printer = open();
  auto other = open("other");
  ASSERT_TRUE(printer && other);
  // Keeps the foreign job queued, so that the last check can find it still at position 1.
  control(*other, PrinterControl::Pause);
  int foreign = print(*other, "other's");
  // An empty text means that only the error code is checked. The cases are a job of the other
  // queue, a number well above any handed out here, and 0 and -5, which are not job numbers at
  // all.
  struct Case {
    int id;
    std::string text;
  } cases[] = {
      {foreign, "Job #" + std::to_string(foreign) + " is not in the queue of printer \"capture\"."},
      {foreign + 1000, "Job #" + std::to_string(foreign + 1000) + " does not exist."},
      {0, ""},
      {-5, ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.id);
    SpoolError error;
    JobInfo info;
    EXPECT_FALSE(printer->getJob(c.id, info, error));
    EXPECT_EQ(error.code, kErrorInvalidParameter);
    if (!c.text.empty()) {
      EXPECT_EQ(error.text, c.text);
    }
    // Cancelling through the wrong printer must fail without touching the job, although its number
    // exists on the server.
    EXPECT_FALSE(printer->setJob(c.id, JobControl::Cancel, error));
    EXPECT_EQ(error.code, kErrorInvalidParameter);
  }
  EXPECT_EQ(job(*other, foreign).position, 1u);
}

TEST_F(SpoolTest, OutputFileTakesTheBytesInsteadOfTheDevice) {
  auto printer = open();
  ASSERT_TRUE(printer);
  pwtest::TempDir dir;
  fs::path file = dir / "out.prn";
  pwtest::writeFile(file, "old content that is longer");
  // The length 5 is given because the NUL after "A" would otherwise end the string. The data comes
  // to 5005 bytes.
  std::string data = std::string("A\0B\r\n", 5) + std::string(5000, 'z');
  int id = print(*printer, data, "to file", file.string());
  EXPECT_GT(id, 0);
  // Needs no wait: the file has its full content once endDoc has returned, and nothing of the old
  // content remains.
  EXPECT_EQ(pwtest::readFile(file), data);
  // Only the file is left in the folder, and the job is gone from the queue.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  SpoolError error;
  JobInfo gone;
  EXPECT_FALSE(printer->getJob(id, gone, error));
  EXPECT_EQ(error.code, kErrorInvalidParameter);
  EXPECT_EQ(info(*printer).jobCount, 0u);
  // The number is still one the queue handed out.
  EXPECT_GT(print(*printer, "next"), id);
}

TEST_F(SpoolTest, BadOutputFileFailsBeforeAJobExists) {
  auto printer = open();
  ASSERT_TRUE(printer);
  pwtest::TempDir dir;
  // The first path lies in a folder that does not exist, the second is itself a folder; each has
  // its own error code.
  struct Case {
    std::string file;
    uint32_t code;
  } cases[] = {
      {(dir / "missing/out.prn").string(), kErrorPathNotFound},
      {dir.path().string(), kErrorAccessDenied},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.file);
    SpoolError error;
    EXPECT_EQ(printer->startDoc("doc", c.file, error), 0);
    EXPECT_EQ(error.code, c.code);
    EXPECT_FALSE(error.text.empty());
  }
  // A failed startDoc must not leave a job behind in the queue.
  EXPECT_EQ(info(*printer).jobCount, 0u);
  // The printer is still usable.
  int id = print(*printer, "after");
  ASSERT_TRUE(server_->waitForJobFile(id));
}

TEST_F(SpoolTest, AbandonedDocumentsAreCancelledNotPrinted) {
  auto printer = open();
  ASSERT_TRUE(printer);
  pwtest::TempDir dir;
  SpoolError error;
  // The numbers of all abandoned documents are kept to the end, where their backend starts are
  // counted together.
  int aborted = printer->startDoc("aborted", "", error);
  ASSERT_GT(aborted, 0);
  ASSERT_TRUE(printer->write("half", error));
  ASSERT_TRUE(printer->abortDoc(error)) << error.text;
  EXPECT_TRUE(waitGone(*printer, aborted));

  int toFile = printer->startDoc("aborted file", (dir / "never.prn").string(), error);
  ASSERT_GT(toFile, 0) << error.text;
  ASSERT_TRUE(printer->write("half", error));
  ASSERT_TRUE(printer->abortDoc(error)) << error.text;
  // The folder must be empty: neither the target file nor a temporary one may survive the abort.
  EXPECT_TRUE(fs::is_empty(dir.path()));

  int closed = printer->startDoc("closed", "", error);
  ASSERT_GT(closed, 0);
  ASSERT_TRUE(printer->write("half", error));
  printer.reset();  // closing the printer abandons the document
  // The job outlives the closed printer object only as a number, so a newly opened printer is used
  // to see it leave the queue.
  printer = open();
  EXPECT_TRUE(waitGone(*printer, closed));

  // An empty document has nothing to print; its job ends at once.
  int empty = printer->startDoc("empty", "", error);
  ASSERT_GT(empty, 0);
  EXPECT_TRUE(printer->endDoc(error)) << error.text;
  EXPECT_TRUE(waitGone(*printer, empty));

  int printed = print(*printer, "whole");
  ASSERT_TRUE(server_->waitForJobFile(printed));
  // Checked after a complete document has printed on the same queue, so the abandoned ones had
  // their chance to start if they were still waiting.
  for (int id : {aborted, toFile, closed, empty}) EXPECT_EQ(server_->backendStarts(id), 0) << id;
}

TEST_F(SpoolTest, DocumentCallsOutOfSequenceFail) {
  auto printer = open();
  ASSERT_TRUE(printer);
  SpoolError error;
  // With no document open, write, endDoc and abortDoc all fail with the same code.
  EXPECT_FALSE(printer->write("x", error));
  EXPECT_EQ(error.code, kErrorInvalidHandle);
  EXPECT_FALSE(printer->endDoc(error));
  EXPECT_EQ(error.code, kErrorInvalidHandle);
  EXPECT_FALSE(printer->abortDoc(error));
  EXPECT_EQ(error.code, kErrorInvalidHandle);
  int id = printer->startDoc("one", "", error);
  ASSERT_GT(id, 0);
  // A printer has one open document at a time: the second startDoc returns 0 and leaves the first
  // open for further writes.
  EXPECT_EQ(printer->startDoc("two", "", error), 0);
  EXPECT_EQ(error.code, kErrorInvalidHandle);
  // The first document is unharmed.
  ASSERT_TRUE(printer->write("one", error));
  ASSERT_TRUE(printer->endDoc(error));
  ASSERT_TRUE(server_->waitForJobFile(id));
  EXPECT_EQ(pwtest::readFile(server_->jobFile(id)), "one");
}

TEST_F(SpoolTest, RefusingQueueIsNotAvailableAndDocumentsFail) {
  auto printer = open();
  ASSERT_TRUE(printer);
  // Reject-Jobs is what cupsreject sends.
  ipp_t* request = ippNewRequest(IPP_OP_CUPS_REJECT_JOBS);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/printers/capture");
  // cupsDoRequest frees the request itself, so only the response is deleted here. The connection
  // goes to the server set in SetUp; the host in the URI does not choose it.
  ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/admin/"));
  ASSERT_EQ(cupsLastError(), IPP_STATUS_OK) << cupsLastErrorString();
  uint32_t status = info(*printer).status;
  // Compared exactly: an idle queue that refuses jobs has this bit and no other.
  EXPECT_EQ(status, kPrinterNotAvailable);
  EXPECT_EQ(printerStatusText(status), "Not available");
  SpoolError error;
  EXPECT_EQ(printer->startDoc("refused", "", error), 0);
  // Only the presence of an error is required here, not a particular code.
  EXPECT_TRUE(error);
  EXPECT_FALSE(error.text.empty());
}

}  // namespace
