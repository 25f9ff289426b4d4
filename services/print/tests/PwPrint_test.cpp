// PwPrint as a process against a private print server: started in console mode from a folder of
// its own, talked to over the line protocol, byte for byte. The test itself reaches the same print
// server to pause queues and to print jobs that are not the agent's.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "plat/spool.h"
#include "pwtest/agent.h"
#include "pwtest/cups_server.h"
#include "pwtest/support.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using Exchange = std::pair<std::string, std::string>;

constexpr char kUnknownPrinter[] = "205 OpenPrinter() Failed: The printer or class does not exist";
constexpr char kNotOurs[] = "211 SetJob() failed: Access was denied, the job was not printed by this agent";
constexpr char kNotInQue[] = "214 Job not in print que";
constexpr char kNeedNumber[] = "050 Command syntax error - Need print job number";
constexpr char kNotPlain[] =
    "204 Error setting file name > Only a plain file name is allowed; output files go to the spool folder";

class PwPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    PWTEST_REQUIRE_CUPSD();
    pwtest::CupsServer::Options options;
    options.queues = {"capture", "other"};
    cups_ = std::make_unique<pwtest::CupsServer>(options);
    // libcups keeps its server per thread: the test's calls all run on this one.
    cupsSetServer(cups_->address().c_str());
  }
  void TearDown() override { cupsSetServer(nullptr); }

  // Starts the agent on the private print server, with its spool folder in the test's folder (not
  // made yet).
  void StartAgent(const std::string& MoreSettings = "") {
    pwtest::AgentProcess::Options o;
    o.env["CUPS_SERVER"] = cups_->address();
    o.settings = "[General]\nSpoolDir=" + SpoolDir().string() + "\n" + MoreSettings;
    agent_ = std::make_unique<pwtest::AgentProcess>("PwPrint", o);
    ASSERT_TRUE(agent_->start()) << agent_->output();
    ASSERT_TRUE(client_.connect(agent_->port()));
  }

  fs::path SpoolDir() const { return files_ / "spool"; }

  // Sends each request and expects its reply.
  void Expect(const std::vector<Exchange>& exchanges) {
    for (const auto& [request, reply] : exchanges) EXPECT_EQ(client_.request(request), reply) << request;
  }

  // Prints the connection's buffer; the job number of the "000 n" reply (0 when it failed).
  int Print(const std::string& request = "01.print") {
    std::string reply = client_.request(request);
    const std::string ok = request.substr(0, 2) + " 000 ";
    EXPECT_EQ(reply.rfind(ok, 0), 0u) << request << ": " << reply;
    if (reply.rfind(ok, 0) != 0) return 0;
    return std::stoi(reply.substr(ok.size()));
  }

  // The agent's job status reply for the job, without transaction ID.
  std::string JobStatus(int job) { return client_.request("01.jobstatus " + std::to_string(job)).substr(3); }
  bool WaitForStatus(int job, const std::string& status) {
    return pwtest::waitUntil([&] { return JobStatus(job) == status; });
  }

  // The test's own view of the print server.
  std::unique_ptr<plat::Printer> Open(const std::string& name = "capture") {
    plat::SpoolError error;
    auto printer = plat::Printer::open(name, error);
    EXPECT_TRUE(printer) << error.text;
    return printer;
  }
  void Control(const std::string& name, plat::PrinterControl command) {
    plat::SpoolError error;
    auto printer = Open(name);
    ASSERT_TRUE(printer && printer->control(command, error)) << error.text;
  }
  int PrintElsewhere(const std::string& data) {
    auto printer = Open();
    plat::SpoolError error;
    int job = printer ? printer->startDoc("not the agent's", "", error) : 0;
    EXPECT_GT(job, 0) << error.text;
    EXPECT_TRUE(printer && printer->write(data, error) && printer->endDoc(error)) << error.text;
    return job;
  }
  plat::JobInfo Job(int id) {
    plat::JobInfo info;
    plat::SpoolError error;
    auto printer = Open();
    EXPECT_TRUE(printer && printer->getJob(id, info, error)) << error.text;
    return info;
  }
  uint32_t JobCount(const std::string& name = "capture") {
    plat::PrinterInfo info;
    plat::SpoolError error;
    auto printer = Open(name);
    EXPECT_TRUE(printer && printer->getInfo(info, error)) << error.text;
    return info.jobCount;
  }

  std::string Captured(int job) {
    EXPECT_TRUE(cups_->waitForJobFile(job)) << job << "\n" << cups_->errorLog();
    return fs::exists(cups_->jobFile(job)) ? pwtest::readFile(cups_->jobFile(job)) : std::string("(none)");
  }

  std::unique_ptr<pwtest::CupsServer> cups_;
  pwtest::TempDir files_{"pwprint"};
  std::unique_ptr<pwtest::AgentProcess> agent_;
  pwtest::LineClient client_;
};

TEST_F(PwPrint, PrintsTheBufferByteForByte) {
  StartAgent();
  Expect({{"01.NAME", "01 000 Pelliwen PrintAgent"},
          {"01.setname capture", "01 000"},
          {"02.append 'ab'", "02 000"},
          {"03.append cd", "03 000"},
          {"04.a x[13][10]", "04 000"},
          {"05.Append [0][255][300][x][1", "05 000"},
          {"06.APPEND 3][12", "06 000"}});
  const std::string bytes = std::string("abcdx\r\n") + '\0' + "\xff[300][x]\r[12";
  int job = Print();
  ASSERT_GT(job, 0);
  EXPECT_EQ(Captured(job), bytes);
  // The buffer stays: a second print sends it again as a job of its own.
  int again = Print("02.P");
  ASSERT_GT(again, job);
  EXPECT_EQ(Captured(again), bytes);
  EXPECT_EQ(agent_->stop(), 0);
  std::string out = agent_->output();
  EXPECT_NE(out.find("Starting Pelliwen PrintAgent in console mode."), std::string::npos) << out;
  EXPECT_EQ(out.find("[WorkerThread."), std::string::npos) << out;
}

TEST_F(PwPrint, BufferRules) {
  StartAgent();
  // The appends of each row, in order, and the bytes their print sends; each row goes to an output
  // file, which is complete when print answers.
  const struct {
    std::vector<std::string> appends;
    std::string bytes;
  } rows[] = {
      {{"'ab'", "cd"}, "abcd"},
      {{"x[13][10]"}, "x\r\n"},
      {{"[300]", "[x]", "[12"}, "[300][x][12"},
      {{"[1", "3]"}, "\r"},
      {{"[[13]]"}, "[\r]"},
      {{"[0][255][256]"}, std::string("\0\xff[256]", 7)},
      // Arguments lose their outer blanks; quotes keep them.
      {{"' a '", "   b   "}, " a b"},
      {{"\"q\"", "'r'", "'", "'s\""}, "qr''s\""},
      {{"'[9]'", "[65]"}, "\tA"},
  };
  Expect({{"01.setname capture", "01 000"}});
  int n = 0;
  for (const auto& row : rows) {
    std::string file = "row" + std::to_string(++n) + ".prn";
    SCOPED_TRACE(file);
    Expect({{"01.clear", "01 000"}, {"02.setfile " + file, "02 000"}});
    for (const auto& text : row.appends) Expect({{"03.append " + text, "03 000"}});
    ASSERT_GT(Print(), 0);
    EXPECT_EQ(pwtest::readFile(SpoolDir() / file), row.bytes);
  }
  // clear empties the buffer: an empty document.
  Expect({{"04.c", "04 000"}, {"05.sf empty.prn", "05 000"}});
  ASSERT_GT(Print("06.p"), 0);
  EXPECT_EQ(pwtest::readFile(SpoolDir() / "empty.prn"), "");
}

TEST_F(PwPrint, TheBufferHoldsUpToItsBound) {
  StartAgent("[Buffers]\nMaxPrintBuffer=10000\n");
  const std::string full = "200 Error appending printer data > The print buffer holds at most 10000 bytes";
  const std::string piece(2000, 'x');
  Expect({{"01.setname capture", "01 000"}, {"02.setfile bound.prn", "02 000"}});
  for (int i = 0; i < 5; ++i) Expect({{"03.append " + piece, "03 000"}});
  // Past the bound nothing is added, however little.
  Expect({{"04.append " + piece, "04 " + full}, {"05.a y", "05 " + full}, {"06.append ''", "06 000"}});
  ASSERT_GT(Print(), 0);
  EXPECT_EQ(pwtest::readFile(SpoolDir() / "bound.prn"), std::string(10000, 'x'));
  Expect({{"07.clear", "07 000"}, {"08.append y", "08 000"}});
  ASSERT_GT(Print(), 0);
  EXPECT_EQ(pwtest::readFile(SpoolDir() / "bound.prn"), "y");
}

TEST_F(PwPrint, DocumentNames) {
  StartAgent();
  Control("capture", plat::PrinterControl::Pause);
  Expect({{"01.sn capture", "01 000"}, {"01.a data", "01 000"}});
  const Exchange cases[] = {
      {"01.PRINT", "Pelliwen PrintAgent"},
      {"01.print    ", "Pelliwen PrintAgent"},
      {"01.print ''", "Pelliwen PrintAgent"},
      {"01.print '  '", "Pelliwen PrintAgent"},
      {"01.print Monthly report", "Monthly report"},
      {"01.p ' quoted '", " quoted "},
  };
  for (const auto& [request, document] : cases) {
    int job = Print(request);
    ASSERT_GT(job, 0);
    EXPECT_EQ(Job(job).document, document) << request;
  }
}

TEST_F(PwPrint, JobStatusWhileHeldAndAfterCompletion) {
  StartAgent();
  Control("capture", plat::PrinterControl::Pause);
  Expect({{"01.setname capture", "01 000"}, {"01.append first", "01 000"}});
  int first = Print();
  Expect({{"01.clear", "01 000"}, {"01.append second", "01 000"}});
  int second = Print();
  ASSERT_GT(first, 0);
  ASSERT_GT(second, first);
  const std::string f = std::to_string(first), s = std::to_string(second);
  Expect({{"01.jobstatus " + f, "01 000 1/2|Printer que paused|Waiting"},
          {"02.js " + s, "02 000 2/2|Printer que paused|Waiting"},
          {"03.pausejob " + f, "03 000"},
          {"04.JobStatus " + f, "04 000 1/2|Printer que paused|Job paused"},
          {"05.pj " + f, "05 000"},
          {"06.js " + f, "06 000 1/2|Printer que paused|Job paused"}});

  // The held job stays while the one behind it prints and leaves the queue.
  Control("capture", plat::PrinterControl::Resume);
  EXPECT_EQ(Captured(second), "second");
  EXPECT_TRUE(WaitForStatus(second, "000 0/1||Not in que")) << JobStatus(second);
  EXPECT_EQ(JobStatus(first), "000 1/1||Job paused");

  Expect({{"07.resumejob " + f, "07 000"}});
  EXPECT_EQ(Captured(first), "first");
  EXPECT_TRUE(WaitForStatus(first, "000 0/0||Not in que")) << JobStatus(first);
  // A finished job is out of reach of every control.
  Expect({{"08.canceljob " + f, "08 " + std::string(kNotInQue)},
          {"09.pj " + f, "09 " + std::string(kNotInQue)},
          {"10.rj " + f, "10 " + std::string(kNotInQue)},
          {"11.restartjob " + f, "11 " + std::string(kNotInQue)}});
}

TEST_F(PwPrint, CancelAndRestart) {
  StartAgent();
  Control("capture", plat::PrinterControl::Pause);
  Expect({{"01.setname capture", "01 000"}, {"01.append never", "01 000"}});
  int cancelled = Print();
  ASSERT_GT(cancelled, 0);
  const std::string c = std::to_string(cancelled);
  Expect({{"02.cj " + c, "02 000"},
          {"03.jobstatus " + c, "03 000 0/0|Printer que paused|Not in que"},
          {"04.canceljob " + c, "04 " + std::string(kNotInQue)}});
  Control("capture", plat::PrinterControl::Resume);

  // Restart prints a job that is on the device again from its first byte.
  cups_->setBackendBlocked(true);
  Expect({{"05.clear", "05 000"}, {"06.append restart me", "06 000"}});
  int restarted = Print();
  ASSERT_GT(restarted, 0);
  const std::string r = std::to_string(restarted);
  ASSERT_TRUE(pwtest::waitUntil([&] { return cups_->backendStarts(restarted) == 1; })) << cups_->errorLog();
  Expect({{"07.js " + r, "07 000 1/1||Waiting"}, {"08.sj " + r, "08 000"}});
  EXPECT_TRUE(pwtest::waitUntil([&] { return cups_->backendStarts(restarted) == 2; })) << cups_->errorLog();
  cups_->setBackendBlocked(false);
  EXPECT_EQ(Captured(restarted), "restart me");
  EXPECT_TRUE(WaitForStatus(restarted, "000 0/0||Not in que")) << JobStatus(restarted);
  EXPECT_EQ(cups_->backendStarts(cancelled), 0);
  EXPECT_FALSE(fs::exists(cups_->jobFile(cancelled)));
}

TEST_F(PwPrint, UnknownPrintersUnknownJobsAndMissingJobNumbers) {
  StartAgent();
  const std::string unknown = std::string(" ") + kUnknownPrinter;
  Expect({// No printer chosen yet.
          {"01.print", "01" + unknown},
          {"02.setname nosuch", "02 000"},
          {"03.print doc", "03" + unknown},
          {"04.jobstatus 1", "04" + unknown},
          {"05.canceljob 1", "05" + unknown},
          {"06.rj 1", "06" + unknown},
          {"07.setname 'capture/../other'", "07 000"},
          {"08.js 1", "08" + unknown},
          // The job number is checked first.
          {"09.jobstatus", "09 " + std::string(kNeedNumber)},
          {"10.canceljob abc", "10 " + std::string(kNeedNumber)},
          {"11.pj 1x", "11 " + std::string(kNeedNumber)},
          {"12.sj", "12 " + std::string(kNeedNumber)},
          {"13.sn CAPTURE", "13 000"},
          {"14.jobstatus 99999", "14 000 0/0||Not in que"},
          {"15.js -3", "15 000 0/0||Not in que"},
          {"16.cj 99999", "16 " + std::string(kNotInQue)},
          {"17.restartjob 0", "17 " + std::string(kNotInQue)},
          {"18.nosuch 1", "18 051 Unknown command"},
          {"19.prints", "19 051 Unknown command"}});
  // Without its print server the agent answers with the failure and goes on.
  cups_.reset();
  for (const std::string request : {"20.print", "21.js 1", "22.cj 1"}) {
    std::string reply = client_.request(request);
    EXPECT_EQ(reply.rfind(request.substr(0, 2) + " 205 OpenPrinter() Failed: ", 0), 0u) << reply;
    EXPECT_GT(reply.size(), 30u) << reply;
  }
  EXPECT_EQ(client_.request("23.name"), "23 000 Pelliwen PrintAgent");
}

TEST_F(PwPrint, JobsThatAreNotOursAreLeftAlone) {
  StartAgent();
  Control("capture", plat::PrinterControl::Pause);
  Control("other", plat::PrinterControl::Pause);
  int foreign = PrintElsewhere("someone else's");
  ASSERT_GT(foreign, 0);
  const std::string f = std::to_string(foreign);
  Expect({{"01.setname capture", "01 000"},
          // Its status can be read ...
          {"02.jobstatus " + f, "02 000 1/1|Printer que paused|Waiting"},
          // ... but it cannot be controlled.
          {"03.canceljob " + f, "03 " + std::string(kNotOurs)},
          {"04.pausejob " + f, "04 " + std::string(kNotOurs)},
          {"05.resumejob " + f, "05 " + std::string(kNotOurs)},
          {"06.restartjob " + f, "06 " + std::string(kNotOurs)}});
  plat::JobInfo kept = Job(foreign);
  EXPECT_EQ(kept.status, 0u);
  EXPECT_EQ(kept.position, 1u);

  // The agent's own job on another queue is not in this one's.
  Expect({{"07.sn other", "07 000"}, {"08.append mine", "08 000"}});
  int own = Print();
  ASSERT_GT(own, 0);
  const std::string o = std::to_string(own);
  Expect({{"09.sn capture", "09 000"}, {"10.pj " + o, "10 " + std::string(kNotInQue)}});
  // Any connection of the agent controls the agent's jobs.
  pwtest::LineClient second;
  ASSERT_TRUE(second.connect(agent_->port()));
  EXPECT_EQ(second.request("11.sn other"), "11 000");
  EXPECT_EQ(second.request("12.cj " + o), "12 000");
  EXPECT_EQ(JobCount("other"), 0u);
  EXPECT_EQ(JobCount("capture"), 1u);
}

TEST_F(PwPrint, OutputFilesGoOnlyToTheSpoolFolder) {
  StartAgent();
  Expect({{"01.setname capture", "01 000"}, {"02.append to the file[13][10]", "02 000"}});
  const std::vector<std::string> refused = {"../out.prn",  "/tmp/out.prn", "sub/out.prn", "'C:\\out.prn'",
                                            "C:out.prn", "..",           ".",           "'\\\\host\\share\\x'"};
  for (const auto& name : refused) EXPECT_EQ(client_.request("03.setfile " + name), "03 " + std::string(kNotPlain)) << name;
  // A refused name leaves the file as it was: none, so this prints on the printer.
  int printed = Print();
  ASSERT_GT(printed, 0);
  EXPECT_EQ(Captured(printed), "to the file\r\n");

  Expect({{"04.sf out.prn", "04 000"}, {"05.setfile ../out.prn", "05 " + std::string(kNotPlain)}});
  pwtest::writeFile(files_ / "out.prn", "outside");
  int toFile = Print();
  ASSERT_GT(toFile, 0);
  EXPECT_EQ(pwtest::readFile(SpoolDir() / "out.prn"), "to the file\r\n");
  EXPECT_EQ(pwtest::readFile(files_ / "out.prn"), "outside");
  // The file took the bytes instead of the device, and no job is left.
  EXPECT_EQ(JobStatus(toFile), "000 0/0||Not in que");
  EXPECT_EQ(cups_->backendStarts(toFile), 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(SpoolDir()), fs::directory_iterator()), 1);

  // A paused queue takes no document for a file; the file stays as it was.
  Control("capture", plat::PrinterControl::Pause);
  Expect({{"06.clear", "06 000"}, {"07.append new", "07 000"}, {"08.print", "08 212 Can't print to file when que is paused"}});
  EXPECT_EQ(pwtest::readFile(SpoolDir() / "out.prn"), "to the file\r\n");
  Control("capture", plat::PrinterControl::Resume);
  int replaced = Print("09.print");
  ASSERT_GT(replaced, toFile);
  EXPECT_EQ(pwtest::readFile(SpoolDir() / "out.prn"), "new");

  // A folder in the way fails before a job exists.
  fs::create_directory(SpoolDir() / "folder.prn");
  Expect({{"10.sf folder.prn", "10 000"}, {"11.print", "11 207 StartDocPrinter() failed: Is a directory"}});
  EXPECT_EQ(JobCount(), 0u);

  // An empty name prints on the printer again.
  Expect({{"12.setfile ''", "12 000"}});
  int again = Print();
  ASSERT_GT(again, 0);
  EXPECT_EQ(Captured(again), "new");
}

TEST_F(PwPrint, ADocumentThatCannotBeWrittenWholeIsCancelled) {
  // The agent may write files of at most 16 KiB: a larger output file fails half way.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  small.rlim_cur = 16 * 1024;
  auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  StartAgent();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, oldHandler);

  Expect({{"01.setname capture", "01 000"}, {"02.setfile big.prn", "02 000"}});
  const std::string piece(2000, 'x');
  for (int i = 0; i < 10; ++i) Expect({{"03.append " + piece, "03 000"}});
  Expect({{"04.print", "04 209 WritePrinter() failed: File too large"}});
  // Neither the file nor a part of it is left, and no job.
  EXPECT_TRUE(fs::is_empty(SpoolDir()));
  EXPECT_EQ(JobCount(), 0u);
  // The agent goes on.
  Expect({{"05.clear", "05 000"}, {"06.append small", "06 000"}});
  ASSERT_GT(Print(), 0);
  EXPECT_EQ(pwtest::readFile(SpoolDir() / "big.prn"), "small");
}

}  // namespace
