// What a client sends an agent, through the agent running in this process: each input is one
// connection's stream of request lines, read by the framework's socket thread and executed by its
// workers with the agent's own command words and argument parsers. FUZZ_AGENT names the agent
// (one fuzz target each): 1 the message-queue agent over a private store with one plain and one
// transactional queue, 2 the print agent with a print server that cannot be reached and a spool
// folder of its own, 3 the file agent with a home folder of its own. The agent speaks only over
// sockets, so the client is a loopback connection.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "fuzz_support.h"
#include "loopback.h"
#include "plat/program.h"
#include "pw/KVStart.h"
#include "pw/NTSrvc.h"
#include "pw/dWinsock.h"

#if FUZZ_AGENT == 1
#include "plat/mq.h"
#include "pw/MqAgent.h"
#elif FUZZ_AGENT == 2
#include "pw/PrintAgent.h"
#elif FUZZ_AGENT == 3
#include "pw/FileAgent.h"
#else
#error "FUZZ_AGENT names the agent"
#endif

namespace {

std::uint16_t g_port = 0;

// Asks on a connection of its own: an agent whose workers are all held must still end what a
// closed connection left waiting, so this is answered in time.
bool Answers() {
  const int fd = fuzz::Connect(g_port);
  if (fd < 0) return false;
  fuzz::SendAll(fd, "98.name\r\n");
  std::string buffer;
  const bool answered = fuzz::ReadUntil(fd, buffer, "98 ", 30000);
  ::close(fd);
  return answered;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/pw-fuzz-agent-XXXXXX";
  if (!::mkdtemp(pattern)) std::abort();
  const std::filesystem::path folder = pattern;
  ::setenv("PW_SCM_DIR", (folder / "scm").c_str(), 1);
  ::unsetenv("PW_NET_TRANSPORTS");
  pw::ResetServiceHostForTests();
  pw::ListenTimings.PauseMs = 0;
  pw::WinsockCleanupPauseMs = 0;
  g_port = fuzz::FreePort();
  const std::string listen = "[Listen]\nTcpListenPort=" + std::to_string(g_port) + "\n";
  std::shared_ptr<pw::TSocketThread> agent;
#if FUZZ_AGENT == 1
  ::setenv("PW_MQ_STORE", (folder / "store").c_str(), 1);
  auto store = plat::MqStore::open(folder / "store");
  for (const auto& [queue, transactional] : {std::pair{".\\orders", false}, std::pair{".\\ledger", true}}) {
    plat::MqQueueInfo info(store);
    info.setPathName(queue);
    info.create(transactional, true);
  }
  std::ofstream(folder / "PwMq.INI") << listen
                                     << "[Aliases]\nOrders=Orders\nLedger=Ledger\n[Orders]\nComputerName=.\n"
                                        "QueueName=orders\n[Ledger]\nComputerName=.\nQueueName=ledger\nTransactional=1\n";
  plat::setProgramFile((folder / "PwMq").string());
  pw::AssignServiceName("PelliwenMqFuzz");
  pw::TMqTimings waits;
  waits.DefaultReceiveTimeoutMs = 10;
  agent = std::make_shared<pw::TMsgQueSocketThread>(pw::DefaultAgentTimings(), waits);
#elif FUZZ_AGENT == 2
  // A print server that is not there: every spooler call fails at once.
  ::setenv("CUPS_SERVER", (folder / "no-print-server").c_str(), 1);
  std::filesystem::create_directories(folder / "spool");
  std::ofstream(folder / "PwPrint.INI") << listen << "[General]\nSpoolDir=" << (folder / "spool").string() << "\n";
  plat::setProgramFile((folder / "PwPrint").string());
  pw::AssignServiceName("PelliwenPrintFuzz");
  agent = std::make_shared<pw::TPrinterSocketThread>();
#elif FUZZ_AGENT == 3
  std::filesystem::create_directories(folder / "Home");
  std::ofstream(folder / "Home" / "data.txt") << "some data\r\nof two lines\r\n";
  std::ofstream(folder / "PwFile.INI") << listen;
  plat::setProgramFile((folder / "PwFile").string());
  pw::AssignServiceName("PelliwenFileFuzz");
  agent = std::make_shared<pw::TFileSocketThread>();
#endif
  pw::AssignServiceDisplayName("Pelliwen agent under fuzzing");
  // The agent runs until the process ends.
  static auto* running = new std::shared_ptr<pw::TSocketThread>(agent);
  (*running)->Start();
  if (fuzz::WaitListening(g_port)) return 0;
  std::fprintf(stderr, "the agent does not listen\n");
  std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = fuzz::Connect(g_port);
  FUZZ_CHECK(fd >= 0);
  fuzz::SendAll(fd, std::string_view(reinterpret_cast<const char*>(data), size));
  fuzz::SendAll(fd, "\r\n99.name\r\n");
  // Requests run on several workers, so the answer to the last one tells little; it paces the
  // inputs. A request that waits (a receive) is ended by the close.
  std::string buffer;
  fuzz::ReadUntil(fd, buffer, "99 ", 2000);
  ::close(fd);
  // An agent that stops answering has hung or died: either is a finding.
  FUZZ_CHECK(Answers());
  return 0;
}
