#include "palmsift/TcpLineClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace pw {

namespace {

using Clock = std::chrono::steady_clock;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits at positions [from, to) of the line; what is missing or not a digit ends it.
int NumberAt(const std::string& line, std::size_t from, std::size_t to) {
  int value = 0;
  for (std::size_t i = from; i < to && i < line.size(); ++i) {
    const char c = line[i];
    if (!IsDigit(c)) break;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The transaction ID of two digits at the start of the bytes, -1 when they do not start so.
int TagAt(const char* bytes, std::size_t size) {
  if (size < 2 || !IsDigit(bytes[0]) || !IsDigit(bytes[1])) return -1;
  return (bytes[0] - '0') * 10 + (bytes[1] - '0');
}

}  // namespace

struct CTcpLineClient::Budget {
  bool perWait = true;
  int waitMs = 0;  // per wait; 0 or less: block in the receive
  Clock::time_point deadline{};

  static Budget EachWait(int seconds) { return {true, seconds > 0 ? seconds * 1000 : 0, {}}; }
  static Budget Until(int ms) { return {false, 0, Clock::now() + std::chrono::milliseconds(std::max(ms, 0))}; }
  bool Waits() const { return !perWait || waitMs > 0; }
  int Next() const {
    if (perWait) return waitMs;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(left, 0));
  }
};

CTcpLineClient::~CTcpLineClient() { Close(); }

int CTcpLineClient::RequestTag(const std::string& request) {
  if (request.size() < 3 || request[2] != '.') return -1;
  return TagAt(request.data(), request.size());
}

CTcpLineClient::WaitResult CTcpLineClient::WaitFor(bool forWriting, int ms) {
  if (m_socket == -1) return kTimedOut;
  if (m_waiter) return m_waiter->Wait(m_socket, forWriting, std::max(ms, 0));
  pollfd p{m_socket, static_cast<short>(forWriting ? POLLOUT : POLLIN), 0};
  int rc;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(std::max(ms, 0));
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    rc = ::poll(&p, 1, static_cast<int>(std::max<long long>(left, 0)));
    if (rc == -1 && errno == EINTR) continue;
    break;
  }
  // A socket in error or closed by the peer is "ready": the receive or connect says what happened.
  return rc > 0 ? kReady : kTimedOut;
}

int CTcpLineClient::Open(int port, const std::string& host, int family, int type) {
  if (m_socket != -1) return 1;
  m_connectError = 0;
  m_dropped = 0;
  m_port = port;
  m_host = host;
  m_family = family;
  m_type = type;
  m_peer = {};
  m_peer.sin_family = static_cast<sa_family_t>(family);
  m_peer.sin_port = htons(static_cast<uint16_t>(port));
  const bool dotted = inet_pton(AF_INET, host.c_str(), &m_peer.sin_addr) == 1;
  m_socket = ::socket(family, (type == 1 ? SOCK_STREAM : type) | SOCK_CLOEXEC, 0);
  if (m_socket == -1) {
    m_connectError = errno;
    return 2;
  }
  if (!dotted) {
    m_connectError = kNotDotted;
    return 3;
  }
  // The connect goes on while the waiter waits for it, so that a window can keep painting.
  const int flags = ::fcntl(m_socket, F_GETFL);
  ::fcntl(m_socket, F_SETFL, flags | O_NONBLOCK);
  const int rc = ::connect(m_socket, reinterpret_cast<const sockaddr*>(&m_peer), sizeof m_peer);
  if (rc == -1 && (errno == EINPROGRESS || errno == EINTR)) {
    const WaitResult w = WaitFor(true, m_timeouts.connectMs);
    if (w != kReady) {
      m_connectError = w == kWaitCancelled ? ECANCELED : ETIMEDOUT;
      return 3;
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error != 0) {
      m_connectError = error;
      return 3;
    }
  } else if (rc == -1) {
    m_connectError = errno;
    return 3;
  }
  ::fcntl(m_socket, F_SETFL, flags);
  return 0;
}

int CTcpLineClient::Close() {
  int result = 0;
  if (m_socket != -1) {
    if (m_type == 1 && ::shutdown(m_socket, SHUT_RDWR) == -1) result |= 1;
    if (::close(m_socket) == -1) result |= 2;
  }
  m_socket = -1;
  m_fill = 0;
  return result;
}

int CTcpLineClient::Send(const char* data, int length) {
  if (m_socket == -1 || !data) return -1;
  const std::size_t total = length > 0 ? static_cast<std::size_t>(length) : std::strlen(data);
  std::size_t sent = 0;
  // A peer that has gone must not end the program with SIGPIPE: the caller hears of it as -1.
  while (sent < total) {
    const ssize_t n = ::send(m_socket, data + sent, total - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    sent += static_cast<std::size_t>(n);
  }
  return static_cast<int>(sent);
}

int CTcpLineClient::SendString(const std::string& text) {
  return Send(text.c_str(), static_cast<int>(text.size()));
}

int CTcpLineClient::WaitReadable(int seconds, int microseconds) {
  return WaitFor(false, seconds * 1000 + microseconds / 1000) == kReady ? 0 : 1;
}

void CTcpLineClient::Consume(int count) {
  std::memmove(m_buffer, m_buffer + count, static_cast<std::size_t>(m_fill - count));
  m_fill -= count;
}

bool CTcpLineClient::WaitForData(Budget& budget) {
  if (!budget.Waits()) return true;
  m_lastWait = WaitFor(false, budget.Next());
  return m_lastWait == kReady;
}

int CTcpLineClient::Receive(char* into, int want) {
  ssize_t n;
  do {
    n = ::recv(m_socket, into, static_cast<std::size_t>(want), 0);
  } while (n < 0 && errno == EINTR);
  if (n < 1) m_peerGone = true;
  return n < 1 ? 0 : static_cast<int>(n);
}

int CTcpLineClient::DiscardLine(bool lastWasCr, Budget& budget) {
  // The buffer holds only the start of an overlong line: drop bytes until its CR LF, keeping
  // what follows it for the next read.
  for (;;) {
    for (int i = 0; i < m_fill; ++i) {
      if (m_buffer[i] == '\n' && (i > 0 ? m_buffer[i - 1] == '\r' : lastWasCr)) {
        Consume(i + 1);
        return kLineTooLong;
      }
    }
    if (m_fill > 0) lastWasCr = m_buffer[m_fill - 1] == '\r';
    m_fill = 0;
    if (m_socket == -1 || !WaitForData(budget)) return kLineTooLong;
    const int n = Receive(m_buffer, sizeof m_buffer);
    if (n == 0) return kLineTooLong;
    m_fill = n;
  }
}

int CTcpLineClient::ReadLine(char* out, int size, int seconds) {
  Budget budget = Budget::EachWait(seconds);
  return ReadLineWithin(out, size, budget);
}

int CTcpLineClient::ReadLineWithin(char* out, int size, Budget& budget) {
  m_lastWait = kReady;
  m_peerGone = false;
  if (!out || size < 1) return 0;
  out[0] = '\0';
  const int limit = size - 1;
  // The longest line this call can return, line end included.
  const int room = std::min(limit, kReceiveBuffer);
  for (;;) {
    const int searched = std::min(room, m_fill);
    for (int p = 1; p < searched; ++p) {
      if (m_buffer[p - 1] == '\r' && m_buffer[p] == '\n') {
        std::memcpy(out, m_buffer, static_cast<std::size_t>(p + 1));
        out[p + 1] = '\0';
        Consume(p + 1);
        return p + 1;
      }
    }
    if (m_fill >= room) {
      // No line end where the line would still fit: the line is too long for the caller.
      if (room < 1) return 0;
      m_droppedTag = TagAt(m_buffer, static_cast<std::size_t>(m_fill));
      const bool lastWasCr = m_buffer[room - 1] == '\r';
      Consume(room);
      // The remainder of the buffer belongs to the same line until its CR LF.
      if (m_fill > 0 && m_buffer[0] == '\n' && lastWasCr) {
        Consume(1);
        return kLineTooLong;
      }
      return DiscardLine(lastWasCr, budget);
    }
    if (m_socket == -1) break;
    if (!WaitForData(budget)) break;
    const int want = std::min(limit, kReceiveBuffer - m_fill);
    const int n = Receive(m_buffer + m_fill, want);
    if (n == 0) break;
    m_fill += n;
  }
  const int n = std::min(limit, m_fill);
  std::memcpy(out, m_buffer, static_cast<std::size_t>(n));
  out[n] = '\0';
  Consume(n);
  return n;
}

void CTcpLineClient::StripLineEnd(std::string& text) {
  auto isEnd = [](char c) { return c == '\r' || c == '\n'; };
  if (text.empty()) return;
  if (text.size() == 1) {
    if (isEnd(text[0])) text.clear();
    return;
  }
  if (isEnd(text[text.size() - 2])) {
    text.resize(text.size() - 2);
  } else if (isEnd(text.back())) {
    text.pop_back();
  }
}

int CTcpLineClient::Connect(const std::string& host, int port) {
  if (Open(port, host, AF_INET, 1) != 0) return 1;
  char greeting[kGreetingBuffer];
  // The greeting says which connection this is; nothing depends on it.
  Budget budget = Budget::Until(m_timeouts.greetingMs);
  if (ReadLineWithin(greeting, sizeof greeting, budget) != 0) return 0;
  m_connectError = m_peerGone ? kGreetingClosed : m_lastWait == kWaitCancelled ? ECANCELED : kNoGreeting;
  return 2;
}

int CTcpLineClient::Transact(const std::string& request, int* tag, int* code, std::string* text) {
  if (tag) *tag = 0;
  if (code) *code = 0;
  if (text) text->clear();
  if (SendString(request) == -1) return kSendFailed;
  const int expected = RequestTag(request);
  Budget budget = Budget::Until(m_timeouts.replyMs);
  char reply[kReplyBuffer];
  for (;;) {
    const int n = ReadLineWithin(reply, sizeof reply, budget);
    if (n == kLineTooLong) {
      if (expected < 0 || m_droppedTag == expected) return kReplyTooLong;
      ++m_dropped;
      continue;
    }
    // Nothing, or a line the wait or the peer cut short: no reply.
    if (n < 2 || reply[n - 2] != '\r' || reply[n - 1] != '\n') {
      if (m_peerGone) return kClosed;
      return m_lastWait == kWaitCancelled ? kCancelled : kNoReply;
    }
    if (expected >= 0 && TagAt(reply, static_cast<std::size_t>(n)) != expected) {
      ++m_dropped;
      continue;
    }
    std::string line(reply, static_cast<std::size_t>(n));
    StripLineEnd(line);
    if (tag) *tag = NumberAt(line, 0, 2);
    if (code) *code = NumberAt(line, 3, 6);
    if (text && line.size() > 6) *text = line.substr(7);
    return kReplied;
  }
}

}  // namespace pw
