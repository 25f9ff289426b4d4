#include "palmsift/TcpLineClient.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pw {

namespace {

// Decimal digits at positions [from, to) of the line; what is missing or not a digit ends it.
int NumberAt(const std::string& line, std::size_t from, std::size_t to) {
  int value = 0;
  for (std::size_t i = from; i < to && i < line.size(); ++i) {
    const char c = line[i];
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

CTcpLineClient::~CTcpLineClient() { Close(); }

int CTcpLineClient::Open(int port, const std::string& host, int family, int type) {
  if (m_socket != -1) return 1;
  m_port = port;
  m_host = host;
  m_family = family;
  m_type = type;
  m_peer = {};
  m_peer.sin_family = static_cast<sa_family_t>(family);
  m_peer.sin_port = htons(static_cast<uint16_t>(port));
  const bool dotted = inet_pton(AF_INET, host.c_str(), &m_peer.sin_addr) == 1;
  m_socket = ::socket(family, type == 1 ? SOCK_STREAM : type, 0);
  if (m_socket == -1) return 2;
  if (!dotted) return 3;
  int rc;
  do {
    rc = ::connect(m_socket, reinterpret_cast<const sockaddr*>(&m_peer), sizeof m_peer);
  } while (rc == -1 && errno == EINTR);
  return rc == -1 ? 3 : 0;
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
  if (m_socket == -1) return 1;
  pollfd p{m_socket, POLLIN, 0};
  const int ms = seconds * 1000 + microseconds / 1000;
  int rc;
  do {
    rc = ::poll(&p, 1, ms);
  } while (rc == -1 && errno == EINTR);
  return rc > 0 ? 0 : 1;
}

void CTcpLineClient::Consume(int count) {
  std::memmove(m_buffer, m_buffer + count, static_cast<std::size_t>(m_fill - count));
  m_fill -= count;
}

int CTcpLineClient::DiscardLine(bool lastWasCr, int seconds) {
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
    if (seconds > 0 && WaitReadable(seconds, 0) != 0) return kLineTooLong;
    ssize_t n;
    do {
      n = ::recv(m_socket, m_buffer, sizeof m_buffer, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 1) return kLineTooLong;
    m_fill = static_cast<int>(n);
  }
}

int CTcpLineClient::ReadLine(char* out, int size, int seconds) {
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
      const bool lastWasCr = m_buffer[room - 1] == '\r';
      Consume(room);
      // The remainder of the buffer belongs to the same line until its CR LF.
      if (m_fill > 0 && m_buffer[0] == '\n' && lastWasCr) {
        Consume(1);
        return kLineTooLong;
      }
      return DiscardLine(lastWasCr, seconds);
    }
    if (m_socket == -1) break;
    if (seconds > 0 && WaitReadable(seconds, 0) != 0) break;
    const int want = std::min(limit, kReceiveBuffer - m_fill);
    ssize_t n;
    do {
      n = ::recv(m_socket, m_buffer + m_fill, static_cast<std::size_t>(want), 0);
    } while (n < 0 && errno == EINTR);
    if (n < 1) break;
    m_fill += static_cast<int>(n);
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
  return ReadLine(greeting, sizeof greeting, kGreetingSeconds) == 0 ? 2 : 0;
}

int CTcpLineClient::Transact(const std::string& request, int* tag, int* code, std::string* text) {
  if (tag) *tag = 0;
  if (code) *code = 0;
  if (text) text->clear();
  if (SendString(request) == -1) return kSendFailed;
  char reply[kReplyBuffer];
  const int n = ReadLine(reply, sizeof reply, kReplySeconds);
  if (n == kLineTooLong) return kReplyTooLong;
  if (n == 0) return kNoReply;
  std::string line(reply, static_cast<std::size_t>(n));
  StripLineEnd(line);
  if (tag) *tag = NumberAt(line, 0, 2);
  if (code) *code = NumberAt(line, 3, 6);
  if (text && line.size() > 6) *text = line.substr(7);
  return kReplied;
}

}  // namespace pw
