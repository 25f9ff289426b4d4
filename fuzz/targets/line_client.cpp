// Replies as any server may send them to the handheld's line client: bytes of any kind and length,
// split at any point, with or without line ends, the connection left open or closed after them.
// Each input is one connection. The client reads lines (ReadLine with a buffer of any size), or
// transacts requests with or without transaction IDs, or connects and reads a greeting first; what
// it gives must be what a reader of the whole stream at once gives, however the stream was cut,
// and it never writes beyond the buffer it was given.
//
// Input: a mode byte (bits 0-1: 0 ReadLine, 1 Transact, 2 Connect then Transact; bit 2: the
// server closes after its last piece), a byte for the ReadLine buffer's size, a byte for the first
// request's transaction ID (100 and more: none), then the pieces: a length byte (1 to 255) and
// that many bytes, or 0 and a count: the last piece again that many times.
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "loopback.h"
#include "palmsift/TcpLineClient.h"

namespace {

using pw::CTcpLineClient;

constexpr std::size_t kMostBytes = 24000;  // past the receive buffer, several times
constexpr int kCanary = 0x5A;

struct Piece {
  std::string bytes;
};

// The server side of one connection: each wait of the client is answered with the next piece,
// so the client sees the stream cut exactly where the input cuts it.
class Feeder : public CTcpLineClient::Waiter {
 public:
  Feeder(int listener, std::vector<Piece> pieces, bool closeAfter)
      : m_listener(listener), m_pieces(std::move(pieces)), m_closeAfter(closeAfter) {}
  ~Feeder() override {
    if (m_server >= 0) {
      // Closed at once: no connection waits in the kernel for the next input.
      linger hard{1, 0};
      ::setsockopt(m_server, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
      ::close(m_server);
    }
  }

  CTcpLineClient::WaitResult Wait(int socket, bool forWriting, int) override {
    if (m_server < 0) {
      do {
        m_server = ::accept(m_listener, nullptr, nullptr);
      } while (m_server < 0 && errno == EINTR);
      if (m_server < 0) std::abort();
    }
    if (forWriting) return CTcpLineClient::kReady;
    if (Readable(socket, 0)) return CTcpLineClient::kReady;
    if (m_next < m_pieces.size()) {
      fuzz::SendAll(m_server, m_pieces[m_next++].bytes);
      return Readable(socket, 5000) ? CTcpLineClient::kReady : CTcpLineClient::kTimedOut;
    }
    if (m_closeAfter && !m_closed) {
      m_closed = true;
      ::shutdown(m_server, SHUT_WR);
      return Readable(socket, 5000) ? CTcpLineClient::kReady : CTcpLineClient::kTimedOut;
    }
    return CTcpLineClient::kTimedOut;
  }

 private:
  static bool Readable(int socket, int ms) {
    pollfd p{socket, POLLIN, 0};
    int rc;
    do {
      rc = ::poll(&p, 1, ms);
    } while (rc < 0 && errno == EINTR);
    return rc > 0;
  }

  int m_listener;
  int m_server = -1;
  std::vector<Piece> m_pieces;
  std::size_t m_next = 0;
  bool m_closeAfter;
  bool m_closed = false;
};

// The reader of the whole stream at once: what the next ReadLine with this buffer size gives.
struct Model {
  std::string stream;
  std::size_t at = 0;
  bool closed = false;

  std::size_t Left() const { return stream.size() - at; }
  // The result ReadLine must give, and the line; the stream moves on past what it takes.
  int ReadLine(int size, std::string* line, int* droppedTag) {
    line->clear();
    const int limit = size - 1;
    const std::size_t room = static_cast<std::size_t>(std::min(limit, CTcpLineClient::kReceiveBuffer));
    if (room < 1) return 0;
    const std::string_view rest(stream.data() + at, Left());
    for (std::size_t p = 1; p < std::min(room, rest.size()); ++p) {
      if (rest[p - 1] == '\r' && rest[p] == '\n') {
        *line = std::string(rest.substr(0, p + 1));
        at += p + 1;
        return static_cast<int>(p + 1);
      }
    }
    if (rest.size() >= room) {
      *droppedTag = rest.size() >= 2 && IsDigit(rest[0]) && IsDigit(rest[1]) ? (rest[0] - '0') * 10 + (rest[1] - '0') : -1;
      std::size_t end = rest.size();
      for (std::size_t i = room; i < rest.size(); ++i) {
        if (rest[i] == '\n' && rest[i - 1] == '\r') {
          end = i + 1;
          break;
        }
      }
      at += end;
      return CTcpLineClient::kLineTooLong;
    }
    *line = std::string(rest);
    at = stream.size();
    return static_cast<int>(line->size());
  }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  static int Number(const std::string& s, std::size_t from, std::size_t to) {
    int v = 0;
    for (std::size_t i = from; i < to && i < s.size() && IsDigit(s[i]); ++i) v = v * 10 + (s[i] - '0');
    return v;
  }
  // What Transact must give for a request with this transaction ID (-1: none).
  int Transact(int expected, int* code, std::string* text, int* dropped) {
    for (;;) {
      std::string line;
      int droppedTag = -1;
      const int n = ReadLine(CTcpLineClient::kReplyBuffer, &line, &droppedTag);
      if (n == CTcpLineClient::kLineTooLong) {
        if (expected < 0 || droppedTag == expected) return CTcpLineClient::kReplyTooLong;
        ++*dropped;
        continue;
      }
      if (n < 2 || line[line.size() - 2] != '\r' || line.back() != '\n')
        return closed ? CTcpLineClient::kClosed : CTcpLineClient::kNoReply;
      const int tag = IsDigit(line[0]) && IsDigit(line[1]) ? Number(line, 0, 2) : -1;
      if (expected >= 0 && tag != expected) {
        ++*dropped;
        continue;
      }
      CTcpLineClient::StripLineEnd(line);
      *code = Number(line, 3, 6);
      *text = line.size() > 6 ? line.substr(7) : std::string();
      return CTcpLineClient::kReplied;
    }
  }
};

int Listener(std::uint16_t& port) {
  static std::uint16_t listening = 0;
  static const int fd = fuzz::Listen(listening);
  port = listening;
  return fd;
}

int BufferSize(std::uint8_t b) { return b < 128 ? b + 1 : (b - 127) * 64; }

std::string Request(int tag) {
  if (tag >= 100) return "Odbc.Pubs.Query1.FetchAbsolute 1\r";
  const char t[] = {static_cast<char>('0' + tag / 10), static_cast<char>('0' + tag % 10), 0};
  return std::string(t) + ".Odbc.Pubs.Query1.FetchAbsolute 1\r";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::uint8_t mode = input.byte();
  const int bufferSize = BufferSize(input.byte());
  int tag = input.byte();
  const bool closeAfter = (mode & 4) != 0;
  std::vector<Piece> pieces;
  Model model;
  while (input.left() > 0 && model.stream.size() < kMostBytes) {
    const std::uint8_t length = input.byte();
    if (length == 0) {
      const int again = input.byte();
      for (int i = 0; i < again && !pieces.empty() && model.stream.size() < kMostBytes; ++i) {
        pieces.push_back(pieces.back());
        model.stream += pieces.back().bytes;
      }
      continue;
    }
    std::string bytes;
    for (int i = 0; i < length && input.left() > 0; ++i) bytes += static_cast<char>(input.byte());
    if (bytes.empty()) break;
    model.stream += bytes;
    pieces.push_back({std::move(bytes)});
  }
  model.closed = closeAfter;

  std::uint16_t port = 0;
  const int listener = Listener(port);
  Feeder feeder(listener, std::move(pieces), closeAfter);
  CTcpLineClient client({1000, 1000, 1000});
  client.SetWaiter(&feeder);

  const int kind = mode & 3;
  if (kind == 2) {
    // The greeting: whatever line comes first, read into its own small buffer.
    std::string line;
    int ignored = -1;
    const int greeting = model.ReadLine(CTcpLineClient::kGreetingBuffer, &line, &ignored);
    FUZZ_CHECK(client.Connect("127.0.0.1", port) == (greeting == 0 ? 2 : 0));
    if (greeting == 0) return 0;
  } else {
    FUZZ_CHECK(client.Open(port, "127.0.0.1") == 0);
  }

  if (kind == 0) {
    std::vector<char> out(static_cast<std::size_t>(bufferSize) + 16);
    for (int round = 0; round < 64; ++round) {
      std::memset(out.data(), kCanary, out.size());
      std::string expected;
      int droppedTag = -1;
      const std::size_t before = model.Left();
      const int want = model.ReadLine(bufferSize, &expected, &droppedTag);
      const int got = client.ReadLine(out.data(), bufferSize, 1);
      FUZZ_CHECK(got == want);
      for (std::size_t i = static_cast<std::size_t>(bufferSize); i < out.size(); ++i) FUZZ_CHECK(out[i] == kCanary);
      if (got >= 0) {
        FUZZ_CHECK(out[static_cast<std::size_t>(got)] == '\0');
        FUZZ_CHECK(std::string(out.data(), static_cast<std::size_t>(got)) == expected);
      }
      if (model.Left() == before || model.Left() == 0) break;
    }
    return 0;
  }

  int dropped = 0;
  for (int round = 0; round < 64; ++round) {
    int code = -7, wantCode = -7;
    std::string text = "unset", wantText = "unset";
    const int want = model.Transact(tag >= 100 ? -1 : tag, &wantCode, &wantText, &dropped);
    const int got = client.Transact(Request(tag), nullptr, &code, &text);
    FUZZ_CHECK(got == want);
    if (got == CTcpLineClient::kReplied) {
      FUZZ_CHECK(code == wantCode);
      FUZZ_CHECK(text == wantText);
    }
    FUZZ_CHECK(client.DroppedReplies() == dropped);
    if (got == CTcpLineClient::kNoReply || got == CTcpLineClient::kClosed) break;
    tag = tag >= 100 ? tag : tag % 99 + 1;
  }
  return 0;
}
