// Buffered stream sockets and line sockets: a receive and a send buffer in front of a stream
// socket, and the cutting of received bytes into lines.
#pragma once

#include <climits>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pw/dWinsock.h"

namespace pw {

class EBufferedSocketException : public Exception {
 public:
  using Exception::Exception;
};

class TBufferedSocketBase;
using TBufferEvent = std::function<void(TBufferedSocketBase* Sender)>;

class TBufferedSocketBase : public TStreamSocket {
 public:
  explicit TBufferedSocketBase(TSockCtrl* AOwner);
  ~TBufferedSocketBase() override;

  TBufferEvent OnSendBufferEmpty;
  TBufferEvent OnSendBufferFull;
  TBufferEvent OnRecvBufferEmpty;
  TBufferEvent OnRecvBufferFull;
  TBufferEvent OnSendBufferChange;
  TBufferEvent OnRecvBufferChange;
  int BlockSize = 16;

  int RecvBufferSize() const { return static_cast<int>(FRecv.size()); }
  int SendBufferSize() const { return static_cast<int>(FSend.size()); }
  void SetRecvBufferSize(int Size);
  void SetSendBufferSize(int Size);
  int RecvCount() const { return FRecvCount; }
  int SendCount() const { return FSendCount; }
  int RecvBufferFree() const { return RecvBufferSize() - FRecvCount; }
  int SendBufferFree() const { return SendBufferSize() - FSendCount; }
  // The bytes held, from the start of each buffer.
  const char* RecvData() const { return FRecv.data(); }
  const char* SendData() const { return FSend.data(); }

  void DoRead() override;
  void DoWrite() override;
  // Closed to callers: the buffers stand in front of the socket.
  int Send(const void* Buffer, int Length) override;
  int Recv(void* Buffer, int Length) override;

  virtual void DoRecvBufferEmpty();
  virtual void DoRecvBufferFull();
  virtual void DoSendBufferEmpty();
  virtual void DoSendBufferFull();
  virtual void DoSendBufferChange();
  virtual void DoRecvBufferChange();
  virtual int Read(void* Buffer, int Length);
  virtual bool ReadBlock(void* Buffer, int Size);
  virtual bool ReadRecord(void* Buffer);
  virtual int Write(const void* Buffer, int Length);
  virtual bool WriteBlock(const void* Buffer, int Length);
  virtual bool WriteRecord(const void* Buffer);
  virtual void Flush();
  virtual void RecvBuffer();

  void PullUpRecvBuffer(int Count);
  void PullUpSendBuffer(int Count);

 protected:
  // True when the last RecvBuffer took all the room there was: only then can more be waiting.
  bool LastRecvFilledBuffer() const { return FLastRecvFilled; }
  // Counts the removals from the front of the receive buffer: what was learnt about the held bytes
  // holds while it stays the same (received bytes are only ever added behind them).
  std::uint64_t RecvPullUps() const { return FRecvPullUps; }

 private:
  static void Resize(std::vector<char>& Buffer, int Held, int Size, const std::function<void()>& Changed);
  std::vector<char> FRecv;
  std::vector<char> FSend;
  int FRecvCount = 0;
  int FSendCount = 0;
  bool FLastRecvFilled = false;
  std::uint64_t FRecvPullUps = 0;
};

class TLineSocketBase;
using TLineEvent = std::function<void(TLineSocketBase* Sender, const std::string& Line, bool Complete)>;

class TLineSocketBase : public TBufferedSocketBase {
 public:
  enum : std::uint8_t { lfAppendLineEnd = 1, lfFlushOnWrite = 2, lfKeepLineEnd = 4, lfDeliverLines = 8 };
  enum : std::uint8_t { leCr = 0, leLf = 1, leCrLf = 2 };
  static constexpr int kNoLine = INT_MAX;

  explicit TLineSocketBase(TSockCtrl* AOwner);

  std::uint8_t LineFlags = lfAppendLineEnd | lfDeliverLines;
  std::uint8_t LineEnd = leCrLf;
  TLineEvent OnLine;

  bool WriteLine(std::string_view Text);
  bool ReadLine(std::string& Text);
  int LineLength() const;
  std::string GetLineEnd() const;
  // The end (one past the line end) of the first complete line at or after Start, or kNoLine.
  int FindLineEnd(int Start) const;
  bool ProcessLine();

  void DoRecvBufferFull() override;
  void RecvBuffer() override;
  virtual void DoLine(const std::string& Line, bool Complete);

 private:
  // How far LineLength has looked without finding a line end, valid while no byte was taken from
  // the front (FScannedPullUps) and the line end stays the same: a long line that comes in many
  // pieces is looked through once, not once per piece.
  mutable int FScanned = 0;
  mutable std::uint64_t FScannedPullUps = 0;
  mutable std::uint8_t FScannedLineEnd = leCrLf;
};

class TLineSocket : public TLineSocketBase {
 public:
  using TLineSocketBase::TLineSocketBase;
};

}  // namespace pw
