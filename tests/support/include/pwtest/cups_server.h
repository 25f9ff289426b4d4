// A private CUPS server for tests: cupsd in a temporary folder on a free loopback port, with raw
// queues whose "capture" backend writes every job's bytes to a file.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pwtest/require.h"
#include "pwtest/support.h"

namespace pwtest {

class CupsServer {
 public:
  struct Options {
    std::vector<std::string> queues{"capture"};  // raw queues, enabled and accepting
    std::chrono::milliseconds startTimeout{5000};
  };

  // True when this machine can run a private cupsd (the daemon is installed and we are root);
  // otherwise why says what is missing.
  static bool available(std::string* why = nullptr);

  // Starts cupsd and waits until it answers; throws std::runtime_error (with cupsd's log) when it
  // does not.
  CupsServer() : CupsServer(Options{}) {}
  explicit CupsServer(Options options);
  // Stops cupsd.
  ~CupsServer();
  CupsServer(const CupsServer&) = delete;
  CupsServer& operator=(const CupsServer&) = delete;

  // "127.0.0.1:port", for CUPS_SERVER or cupsSetServer.
  std::string address() const;
  uint16_t port() const { return port_; }
  // The server's local socket, also usable as CUPS_SERVER.
  std::filesystem::path socketPath() const;
  // The first queue of the options.
  const std::string& queue() const { return queues_.front(); }
  const std::vector<std::string>& queues() const { return queues_; }

  // Folder where every queue's jobs land, one file "job-<id>.prn" per job, complete once it exists.
  std::filesystem::path jobFolder() const;
  std::filesystem::path jobFile(int job) const;
  // Waits for the job's file; false on time-out.
  bool waitForJobFile(int job, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  // While blocked, the capture backend waits (at most 30 s) before it takes a job's bytes, so the
  // job stays on the device ("processing").
  void setBackendBlocked(bool blocked);
  // How many times the backend was started for the job.
  int backendStarts(int job) const;

  std::string errorLog() const;

 private:
  bool startOnce(std::chrono::milliseconds timeout, std::string& failure);
  TempDir dir_{"cupsd"};
  std::vector<std::string> queues_;
  uint16_t port_ = 0;
  std::unique_ptr<Process> daemon_;
};

}  // namespace pwtest

// Skips the test visibly when no private cupsd can run here; in CI that is a failure.
#define PWTEST_REQUIRE_CUPSD()                                                  \
  do {                                                                          \
    std::string pwtest_why_;                                                    \
    PWTEST_REQUIRE(::pwtest::CupsServer::available(&pwtest_why_), pwtest_why_); \
  } while (0)
