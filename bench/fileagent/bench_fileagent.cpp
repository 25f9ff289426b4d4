// Throughput of binary reads and writes through the file agent (bread and bwrite of the largest
// pieces one request carries, one request outstanding, over loopback) next to reading and writing
// the same file directly in pieces of the same size, by turns in the same run.
//
// Usage: bench_fileagent [MEBIBYTES] (default 16: the size of the file, read or written whole per
// round). Each figure is the best of five rounds.
#include "plat/fs/path.h"
#include "pw/Encode.h"
#include "pw/FileAgent.h"
#include "pwbench/inprocess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kReadPiece = pw::kMaxBinaryReadLength;  // 22500 bytes per bread
constexpr std::size_t kWritePiece = 22500;                    // per bwrite, within its limit
constexpr int kRounds = 5;

void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// A folder of its own, removed with its content.
class TempFolder {
 public:
  TempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = (fs::path(tmp && *tmp ? tmp : "/tmp") / "bench_fileagent.XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) fail("mkdtemp");
    path_ = tmpl;
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The file agent of PwFile in this process, with its home folder and buffers large enough for the
// largest binary pieces.
class FileAgent {
 public:
  FileAgent()
      : agent_("PwFile", "FileAgent",
               "[Buffers]\nMaxCommandSize=65536\nMaxResultSize=65536\n[General]\nHomeDir=" +
                   plat::fs::toWindows(home_.path().string()) + "\n") {}
  std::uint16_t port() const { return agent_.port(); }
  const fs::path& home() const { return home_.path(); }

 private:
  TempFolder home_;  // made before the agent starts, removed after it has ended
  pwbench::InProcessAgent<pw::TFileSocketThread> agent_;
};

void expect(const std::string& reply, const std::string& wanted) {
  if (reply.compare(0, wanted.size(), wanted) != 0)
    throw std::runtime_error("unexpected reply: " + reply.substr(0, 200));
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Reads the whole file through the agent; the bytes read.
std::size_t agentRead(pwbench::LineClient& c, std::size_t size, std::string& check) {
  std::size_t total = 0;
  std::string bytes;
  for (std::size_t off = 0; off < size; off += kReadPiece) {
    std::string reply = c.request("01.f.bread " + std::to_string(off) + " " + std::to_string(kReadPiece));
    expect(reply, "01 000 <UUE><");
    if (pw::UUDecode(std::string_view(reply).substr(7), bytes, kReadPiece) < 0) throw std::runtime_error("bad bread");
    total += bytes.size();
    check.assign(bytes, 0, 16);
  }
  return total;
}

std::size_t directRead(const fs::path& file, std::string& check) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("open");
  std::string buf(kReadPiece, '\0');
  std::size_t total = 0;
  for (;;) {
    ssize_t n = ::pread(fd, buf.data(), buf.size(), static_cast<off_t>(total));
    if (n < 0) fail("read");
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
    check.assign(buf, 0, 16);
  }
  ::close(fd);
  return total;
}

// Writes the whole file through the agent from pieces already in the text form.
std::size_t agentWrite(pwbench::LineClient& c, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) expect(c.request(line), "01 000");
  return lines.size() * kWritePiece;
}

std::size_t directWrite(const fs::path& file, const std::string& data) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) fail("open");
  for (std::size_t off = 0; off < data.size(); off += kWritePiece) {
    std::size_t n = std::min(kWritePiece, data.size() - off);
    if (::pwrite(fd, data.data() + off, n, static_cast<off_t>(off)) != static_cast<ssize_t>(n)) fail("write");
  }
  ::close(fd);
  return data.size();
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t mib = argc > 1 ? static_cast<std::size_t>(std::max(1, std::atoi(argv[1]))) : 16;
  try {
    FileAgent agent;
    std::size_t size = mib << 20;
    size -= size % kWritePiece;
    std::string data(size, '\0');
    std::mt19937 random(1);
    for (char& ch : data) ch = static_cast<char>(random());
    std::ofstream(agent.home() / "data.bin", std::ios::binary).write(data.data(), static_cast<std::streamsize>(size));
    std::vector<std::string> lines;
    for (std::size_t off = 0; off < size; off += kWritePiece)
      lines.push_back("01.w.bwrite " + std::to_string(off) + " " + pw::UUEncode(data.data() + off, kWritePiece));

    pwbench::LineClient c(agent.port());
    expect(c.request("01.open f data.bin"), "01 000 ReadOnly/Shared");
    expect(c.request("01.open w out.bin readwrite"), "01 000 ReadWrite/Shared");
    std::string a, b;
    double readAgent = 1e9, readDirect = 1e9, writeAgent = 1e9, writeDirect = 1e9;
    for (int round = 0; round < kRounds; ++round) {
      auto t0 = Clock::now();
      if (agentRead(c, size, a) != size) throw std::runtime_error("short read through the agent");
      auto t1 = Clock::now();
      if (directRead(agent.home() / "data.bin", b) != size || a != b) throw std::runtime_error("the reads differ");
      auto t2 = Clock::now();
      agentWrite(c, lines);
      auto t3 = Clock::now();
      directWrite(agent.home() / "direct.bin", data);
      auto t4 = Clock::now();
      readAgent = std::min(readAgent, seconds(t1 - t0));
      readDirect = std::min(readDirect, seconds(t2 - t1));
      writeAgent = std::min(writeAgent, seconds(t3 - t2));
      writeDirect = std::min(writeDirect, seconds(t4 - t3));
    }
    std::ifstream written(agent.home() / "out.bin", std::ios::binary);
    std::string back((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    if (back != data) throw std::runtime_error("bwrite wrote other bytes");

    double mb = static_cast<double>(size) / (1 << 20);
    std::printf("binary transfer of a %zu MiB file in pieces of %zu bytes, one request outstanding, best of %d\n", mib,
                kReadPiece, kRounds);
    std::printf("bread    through the file agent %8.1f MiB/s   reading the file directly %8.1f MiB/s   ratio %.3f\n",
                mb / readAgent, mb / readDirect, readDirect / readAgent);
    std::printf("bwrite   through the file agent %8.1f MiB/s   writing the file directly %8.1f MiB/s   ratio %.3f\n",
                mb / writeAgent, mb / writeDirect, writeDirect / writeAgent);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_fileagent: %s\n", e.what());
    return 1;
  }
  return 0;
}
