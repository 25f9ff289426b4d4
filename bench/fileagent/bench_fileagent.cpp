// Throughput of binary reads and writes through the file agent (bread and bwrite of the largest
// pieces one request carries, one request outstanding, over loopback) next to their floor: what the
// same pieces cost at least through an agent on this machine. The floor adds up the echo round
// trips of lines as long as the pieces' lines through the echo agent (the same framework, a
// command that does nothing), the codec's own time over the same bytes, and reading or writing the
// file directly in pieces of the same size. For reference, the same lines' round trips through a
// bare server (one thread, no hand-off to a worker) are shown beside.
//
// Usage: bench_fileagent [MEBIBYTES] (default 16: the size of the file, read or written whole per
// round). Each figure is the best of five rounds, the floor's the best of its rounds' sums; a round
// takes the file agent, the echo agent (the agents of a process live on one thread, so each round
// starts them one after the other), the bare server, the codec and the file by turns.
#include "plat/fs/path.h"
#include "pw/EchoAgent.h"
#include "pw/Encode.h"
#include "pw/FileAgent.h"
#include "pwbench/bare.h"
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

// Buffers large enough for the largest binary pieces.
constexpr char kBuffers[] = "[Buffers]\nMaxCommandSize=65536\nMaxResultSize=65536\n";

// The file agent of PwFile in this process, with its home folder.
class FileAgent {
 public:
  explicit FileAgent(const fs::path& Home)
      : agent_("PwFile", "FileAgent",
               std::string(kBuffers) + "[General]\nHomeDir=" + plat::fs::toWindows(Home.string()) + "\n") {}
  std::uint16_t port() const { return agent_.port(); }

 private:
  pwbench::InProcessAgent<pw::TFileSocketThread> agent_;
};

// The floor's wire: every request line is answered at once, a bread with the reply the agent gives
// for that piece (prepared beforehand) and a bwrite with "01 000".
class BareFileServer : public pwbench::BareServer {
 public:
  explicit BareFileServer(std::string ReadReply) : readReply_(std::move(ReadReply)) { start(); }
  ~BareFileServer() override { stop(); }

 private:
  void readable(int fd) override {
    std::string* received = receive(fd, 65536);
    if (!received) return;
    std::string& in = *received;
    std::string out;
    pwbench::forEachLine(in, [&](std::string_view line) {
      out.append(line.find(".bread ") != std::string_view::npos ? std::string_view(readReply_) : "01 000");
      out.append("\r\n");
    });
    if (!out.empty()) pwbench::sendAll(fd, out);
  }
  std::string readReply_;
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

// The floor's echo lines: the text of a bread's reply or of a bwrite's request after the echo word,
// answered with a line of the same length.
std::size_t echoAll(pwbench::LineClient& c, const std::vector<std::string>& texts, std::size_t piece) {
  for (const std::string& text : texts) expect(c.request("01.echo " + text), "01 000 ");
  return texts.size() * piece;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t mib = argc > 1 ? static_cast<std::size_t>(std::max(1, std::atoi(argv[1]))) : 16;
  try {
    TempFolder home;
    std::size_t size = mib << 20;
    size -= size % kWritePiece;
    std::string data(size, '\0');
    std::mt19937 random(1);
    for (char& ch : data) ch = static_cast<char>(random());
    std::ofstream(home.path() / "data.bin", std::ios::binary).write(data.data(), static_cast<std::streamsize>(size));
    std::vector<std::string> lines, readTexts, writeTexts;
    for (std::size_t off = 0; off < size; off += kWritePiece) {
      std::string text = std::to_string(off) + " " + pw::UUEncode(data.data() + off, kWritePiece);
      lines.push_back("01.w.bwrite " + text);
      writeTexts.push_back(std::move(text));
    }
    for (std::size_t off = 0; off < size; off += kReadPiece)
      readTexts.push_back(pw::UUEncode(data.data() + off, kReadPiece));

    BareFileServer bare("01 000 " + pw::UUEncode(data.data(), kReadPiece));
    pwbench::LineClient direct(bare.port());
    std::string a, b, f;
    // The floor is a whole too: the best of its rounds' sums, as the agent's figure is the best of
    // its rounds. (The sum of each part's best would meet every part at its luckiest moment, which
    // no single round of the agent, doing all three kinds of work, can.)
    struct Best {
      double agent = 1e9, echo = 1e9, bare = 1e9, codec = 1e9, file = 1e9, floor = 1e9;
    } read, write;
    struct Round {
      double echo = 0, codec = 0, file = 0;
    } readRound, writeRound;
    auto timed = [](double& best, auto&& work) {
      auto t0 = Clock::now();
      work();
      double took = seconds(Clock::now() - t0);
      best = std::min(best, took);
      return took;
    };
    std::string encoded;
    std::string decoded;
    for (int round = 0; round < kRounds; ++round) {
      {
        FileAgent agent(home.path());
        pwbench::LineClient c(agent.port());
        expect(c.request("01.open f data.bin"), "01 000 ReadOnly/Shared");
        expect(c.request("01.open w out.bin readwrite"), "01 000 ReadWrite/Shared");
        timed(read.agent, [&] {
          if (agentRead(c, size, a) != size) throw std::runtime_error("short read through the agent");
        });
        timed(write.agent, [&] { agentWrite(c, lines); });
      }
      {
        pwbench::InProcessAgent<pw::TEchoSocketThread> echo("PwEcho", "EchoAgent", kBuffers);
        pwbench::LineClient c(echo.port());
        readRound.echo = timed(read.echo, [&] { echoAll(c, readTexts, kReadPiece); });
        writeRound.echo = timed(write.echo, [&] { echoAll(c, writeTexts, kWritePiece); });
      }
      timed(read.bare, [&] { agentRead(direct, size, f); });
      timed(write.bare, [&] { agentWrite(direct, lines); });
      readRound.codec = timed(read.codec, [&] {
        for (std::size_t off = 0; off < size; off += kReadPiece) encoded = pw::UUEncode(data.data() + off, kReadPiece);
      });
      writeRound.codec = timed(write.codec, [&] {
        for (const std::string& line : lines)
          if (pw::UUDecode(std::string_view(line).substr(line.find('<')), decoded, kWritePiece) < 0)
            throw std::runtime_error("bad bwrite line");
      });
      readRound.file = timed(read.file, [&] {
        if (directRead(home.path() / "data.bin", b) != size || a != b) throw std::runtime_error("the reads differ");
      });
      writeRound.file = timed(write.file, [&] { directWrite(home.path() / "direct.bin", data); });
      read.floor = std::min(read.floor, readRound.echo + readRound.codec + readRound.file);
      write.floor = std::min(write.floor, writeRound.echo + writeRound.codec + writeRound.file);
    }
    std::ifstream written(home.path() / "out.bin", std::ios::binary);
    std::string back((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    if (back != data) throw std::runtime_error("bwrite wrote other bytes");

    double mb = static_cast<double>(size) / (1 << 20);
    std::printf("binary transfer of a %zu MiB file in pieces of %zu bytes, one request outstanding, best of %d\n", mib,
                kReadPiece, kRounds);
    bool met = true;
    auto report = [&](const char* what, const Best& t, const char* codec, const char* file) {
      double floorSeconds = t.floor;
      std::printf("%-8s through the file agent %7.1f MiB/s   floor %7.1f MiB/s   ratio %.2f\n", what, mb / t.agent,
                  mb / floorSeconds, floorSeconds / t.agent);
      std::printf("         (the floor's parts at their best: echo round trips of the same lines %.1f MiB/s, %s %.1f MiB/s, %s the file "
                  "directly %.1f MiB/s; the same lines through a bare server %.1f MiB/s)\n",
                  mb / t.echo, codec, mb / t.codec, file, mb / t.file, mb / t.bare);
      met = met && floorSeconds / t.agent >= 0.8;
    };
    report("bread", read, "encoding", "reading");
    report("bwrite", write, "decoding", "writing");
    std::printf("goal: ratio at least 0.80 for bread and bwrite: %s\n", met ? "met" : "not met");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_fileagent: %s\n", e.what());
    return 1;
  }
  return 0;
}
