// The handheld's connection to the communications server: one TCP stream on which request lines
// go out and reply lines of the line protocol come back.
//
// How to use
// ----------
//   pw::CTcpLineClient client;
//   if (client.Connect("127.0.0.1", 25250) == 0) {            // the greeting is read and dropped
//     int tag = 0, code = 0;
//     std::string text;
//     if (client.Transact("01.OpenAgent ODBC\r", &tag, &code, &text) == 0 && code == 0) ...
//   }
//   client.Close();
//
// The client knows only the outer form of a reply (tag, code, text); what codes mean is the
// caller's. Every call returns only when it is done, but the waits in between go through a
// Waiter: by default the calling thread blocks in poll; a program with a window gives one that
// serves its event loop meanwhile and may end a wait early (the user's Escape). The connect is
// waited for 30 seconds, the greeting 5, a reply 30 (Timeouts, shorter in tests).
// Requests are sent as given (the handheld ends each with a single CR); replies end with CR LF.
// A request that starts with a transaction ID ("01." to "99.") takes only the reply that carries
// the same ID: lines with another ID answer nothing pending and are read and dropped.
#pragma once

#include <netinet/in.h>

#include <string>

namespace pw {

class CTcpLineClient {
 public:
  static constexpr int kReceiveBuffer = 8000;
  static constexpr int kGreetingBuffer = 64;
  static constexpr int kReplyBuffer = 2048;
  static constexpr int kGreetingSeconds = 5;
  static constexpr int kReplySeconds = 30;
  static constexpr int kConnectSeconds = 30;
  // ReadLine's answer for a line that did not fit the caller's buffer: it was read up to its
  // line end and dropped, so the next line read is the next reply.
  static constexpr int kLineTooLong = -1;

  // Results of Transact.
  enum TransactResult {
    kReplied = 0,
    kSendFailed = 1,
    kNoReply = 2,       // the time ran out before the reply came
    kReplyTooLong = 3,  // the reply did not fit the reply buffer; it was dropped
    kClosed = 4,        // the peer closed the connection (or it failed) before the reply came
    kCancelled = 5,     // the waiter ended the wait early
  };

  // How one wait ended.
  enum WaitResult { kReady = 0, kTimedOut = 1, kWaitCancelled = 2 };

  // Why the last Open or Connect failed: the system's error number (ECONNREFUSED, ETIMEDOUT,
  // EHOSTUNREACH, ECANCELED, ...) or one of these.
  static constexpr int kNotDotted = -1;       // the host is not a dotted IPv4 address
  static constexpr int kNoGreeting = -2;      // connected, but no greeting came in time
  static constexpr int kGreetingClosed = -3;  // connected, but the peer closed before greeting

  // Waits for the socket to become readable (or writable) for at most ms milliseconds.
  class Waiter {
   public:
    virtual ~Waiter() = default;
    virtual WaitResult Wait(int socket, bool forWriting, int ms) = 0;
  };

  struct Timeouts {
    int connectMs = kConnectSeconds * 1000;
    int greetingMs = kGreetingSeconds * 1000;
    int replyMs = kReplySeconds * 1000;
  };

  CTcpLineClient() = default;
  explicit CTcpLineClient(const Timeouts& timeouts) : m_timeouts(timeouts) {}
  virtual ~CTcpLineClient();
  CTcpLineClient(const CTcpLineClient&) = delete;
  CTcpLineClient& operator=(const CTcpLineClient&) = delete;

  void SetTimeouts(const Timeouts& timeouts) { m_timeouts = timeouts; }
  const Timeouts& GetTimeouts() const { return m_timeouts; }
  // Null: poll. The waiter stays the caller's.
  void SetWaiter(Waiter* waiter) { m_waiter = waiter; }

  // 0 connected; 1 a socket is already open (nothing done); 2 no socket; 3 the connect failed,
  // timed out or was cancelled, or the host is not a dotted IPv4 address (no names are
  // resolved); ConnectError says which. After 3 the socket stays open until Close.
  int Open(int port, const std::string& host, int family = AF_INET, int type = 1);
  // Bits: 1 the shutdown failed, 2 the close failed; 0 also when nothing was open. Bytes still
  // buffered are dropped, so that a later connection never reads what the old one left.
  int Close();
  bool IsOpen() const { return m_socket >= 0; }

  // The bytes sent, or -1. A length of 0 or less sends the text up to its NUL.
  int Send(const char* data, int length);
  int SendString(const std::string& text);
  // 0 when the socket became readable within the time, 1 on time-out, cancel or error.
  int WaitReadable(int seconds, int microseconds);
  // The next line, its CR LF included, into out (always NUL-terminated): the number of characters
  // placed, 0 when nothing came, kLineTooLong when the line did not fit. A line is found only where
  // it fits whole; a time-out or a closed connection gives what is buffered as a partial line.
  // Each wait is given the full time; seconds <= 0 waits in the receive without a time limit.
  int ReadLine(char* out, int size, int seconds);
  static void StripLineEnd(std::string& text);

  // 0 connected with the greeting read; 1 the open failed; 2 no greeting came.
  int Connect(const std::string& host, int port);
  // Sends the request and reads its reply, parsed by fixed positions: tag at 0-1, code at 3-5,
  // text from 7. The whole wait for the reply is bounded by the reply time-out. A request without
  // a transaction ID takes the next line, whatever it carries.
  int Transact(const std::string& request, int* tag, int* code, std::string* text);

  int Port() const { return m_port; }
  const std::string& Host() const { return m_host; }
  int ConnectError() const { return m_connectError; }
  // Reply lines read and dropped because they answered no request waiting (since the open).
  int DroppedReplies() const { return m_dropped; }
  // The transaction ID a request starts with, -1 when it has none.
  static int RequestTag(const std::string& request);

 private:
  // How long each wait of one read may take: the same time for every wait, or what is left
  // until a deadline.
  struct Budget;

  void Consume(int count);
  WaitResult WaitFor(bool forWriting, int ms);
  // A wait of the read under the budget; false when it ended without data (time, cancel, error).
  bool WaitForData(Budget& budget);
  int Receive(char* into, int want);
  int ReadLineWithin(char* out, int size, Budget& budget);
  int DiscardLine(bool lastWasCr, Budget& budget);

  Timeouts m_timeouts;
  Waiter* m_waiter = nullptr;
  int m_port = 0;
  std::string m_host;
  int m_family = AF_INET;
  int m_type = 1;
  int m_socket = -1;
  sockaddr_in m_peer{};
  char m_buffer[kReceiveBuffer] = {};
  int m_fill = 0;
  int m_connectError = 0;
  // What ended the last read without a line: the wait, or the peer.
  WaitResult m_lastWait = kReady;
  bool m_peerGone = false;
  // The transaction ID of the last line dropped as too long, -1 when it had none.
  int m_droppedTag = -1;
  int m_dropped = 0;
};

}  // namespace pw
