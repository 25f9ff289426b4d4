// The handheld's connection to the communications server: one blocking TCP stream on which
// request lines go out and reply lines of the line protocol come back.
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
// caller's. Every call blocks the calling thread: the greeting is waited for 5 seconds, a reply 30.
// Requests are sent as given (the handheld ends each with a single CR); replies end with CR LF.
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
  // ReadLine's answer for a line that did not fit the caller's buffer: it was read up to its
  // line end and dropped, so the next line read is the next reply.
  static constexpr int kLineTooLong = -1;

  // Results of Transact.
  enum TransactResult { kReplied = 0, kSendFailed = 1, kNoReply = 2, kReplyTooLong = 3 };

  CTcpLineClient() = default;
  virtual ~CTcpLineClient();
  CTcpLineClient(const CTcpLineClient&) = delete;
  CTcpLineClient& operator=(const CTcpLineClient&) = delete;

  // 0 connected; 1 a socket is already open (nothing done); 2 no socket; 3 the connect failed or
  // the host is not a dotted IPv4 address (no names are resolved). After 3 the socket stays
  // open until Close.
  int Open(int port, const std::string& host, int family = AF_INET, int type = 1);
  // Bits: 1 the shutdown failed, 2 the close failed; 0 also when nothing was open. Bytes still
  // buffered are dropped, so that a later connection never reads what the old one left.
  int Close();
  bool IsOpen() const { return m_socket >= 0; }

  // The bytes sent, or -1. A length of 0 or less sends the text up to its NUL.
  int Send(const char* data, int length);
  int SendString(const std::string& text);
  // 0 when the socket became readable within the time, 1 on time-out or error.
  int WaitReadable(int seconds, int microseconds);
  // The next line, its CR LF included, into out (always NUL-terminated): the number of characters
  // placed, 0 when nothing came, kLineTooLong when the line did not fit. A line is found only where
  // it fits whole; a time-out or a closed connection gives what is buffered as a partial line.
  // seconds <= 0 waits in the receive without a time limit.
  int ReadLine(char* out, int size, int seconds);
  static void StripLineEnd(std::string& text);

  // 0 connected with the greeting read; 1 the open failed; 2 no greeting came.
  int Connect(const std::string& host, int port);
  // Sends the request and reads one reply, parsed by fixed positions: tag at 0-1, code at 3-5,
  // text from 7. The reply's tag is not compared with the request's.
  int Transact(const std::string& request, int* tag, int* code, std::string* text);

  int Port() const { return m_port; }
  const std::string& Host() const { return m_host; }

 private:
  void Consume(int count);
  int DiscardLine(bool lastWasCr, int seconds);

  int m_port = 0;
  std::string m_host;
  int m_family = AF_INET;
  int m_type = 1;
  int m_socket = -1;
  sockaddr_in m_peer{};
  char m_buffer[kReceiveBuffer] = {};
  int m_fill = 0;
};

}  // namespace pw
