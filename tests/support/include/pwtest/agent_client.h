// A line client built on the suite's own socket library, so that tests reach an agent over any
// transport an agent alias can name (TCP/IP, and the emulated SPX/IPX and NetBIOS). It lives on the
// calling thread and pumps that thread's message loop while it waits. Header-only: it needs the
// framework, which the support library itself does not link.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "plat/msg.h"
#include "pw/KvAgentOpen.h"
#include "pw/buffsock.h"

namespace pwtest {

class AgentClient {
 public:
  ~AgentClient() { Close(); }

  bool Connect(const pw::TAgentAlias& Alias, std::chrono::milliseconds Timeout = std::chrono::seconds(10)) {
    socket_ = std::make_shared<pw::TClientSocket>();
    bool done = false;
    socket_->OnConnect = [&](pw::TSockCtrl*, pw::TSocketBase*) { done = true; };
    socket_->OnDisconnect = [this](pw::TSockCtrl*, pw::TSocketBase*) { closed_ = true; };
    pw::Open(Alias, *socket_);
    auto* line = static_cast<pw::TLineSocket*>(socket_->Socket());
    line->SetRecvBufferSize(0x8000);
    line->SetSendBufferSize(0x8000);
    line->OnLine = [this](pw::TLineSocketBase*, const std::string& l, bool) { lines_.push_back(l); };
    return PumpUntil([&] { return done; }, Timeout) && socket_->Connected();
  }

  void SendRaw(const std::string& Bytes) {
    auto* s = static_cast<pw::TLineSocket*>(socket_->Socket());
    s->WriteBlock(Bytes.data(), static_cast<int>(Bytes.size()));
    s->Flush();
  }
  void SendLine(const std::string& Line) { SendRaw(Line + "\r\n"); }

  std::optional<std::string> ReadLine(std::chrono::milliseconds Timeout = std::chrono::seconds(10)) {
    if (!PumpUntil([&] { return !lines_.empty(); }, Timeout)) return std::nullopt;
    std::string l = lines_.front();
    lines_.pop_front();
    return l;
  }
  std::string Request(const std::string& Line) {
    SendLine(Line);
    return ReadLine().value_or("");
  }
  bool Closed() const { return closed_; }

  void Close() {
    if (socket_ && socket_->Connected()) socket_->Close();
    socket_.reset();
  }

 private:
  template <class Cond>
  static bool PumpUntil(Cond cond, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!cond()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      plat::MessageLoop::current().processPending(10);
    }
    return true;
  }

  std::shared_ptr<pw::TClientSocket> socket_;
  std::deque<std::string> lines_;
  bool closed_ = false;
};

}  // namespace pwtest
