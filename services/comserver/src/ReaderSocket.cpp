// One client connection of the server ("reader"), and the parked agents of a reader that dropped.
#include <algorithm>

#include "ComInternal.h"
#include "pw/ComThread.h"
#include "pw/NTSrvc.h"
#include "pw/Strings.h"

namespace pw {

using namespace relay;

// ---- readers ------------------------------------------------------------------------------------

TReaderSocket::TReaderSocket(TSockCtrl* AOwner, TComThread& Thread) : TLineSocket(AOwner), FThread(Thread) {}

TReaderSocket::~TReaderSocket() { FOpenAgents.Clear(); }

std::size_t TReaderSocket::Queued() const {
  return FWaitingBytes + static_cast<std::size_t>(SendCount()) + FOpenAgents.ResultBytes();
}

bool TReaderSocket::OverBound() const {
  auto coming = static_cast<std::size_t>(std::max<std::int64_t>(FOpenAgents.Outstanding(), 0)) *
                static_cast<std::size_t>(std::max(FThread.MaxResultSize(), 0));
  return Queued() + coming > FThread.MaxUnsentResults();
}

void TReaderSocket::GoOn() {
  if (FPaused && !FReceiving && Handle != INVALID_SOCKET && !OverBound()) RecvBuffer();
}

bool TReaderSocket::WriteToReader(const std::string& Line) {
  if (Handle == INVALID_SOCKET || !Connected()) return false;
  // A line that could never fit (a lone CR ended it where CR LF now goes out) is cut to the buffer.
  int room = SendBufferSize() - static_cast<int>(GetLineEnd().size());
  std::string cut;
  const std::string* text = &Line;
  if (static_cast<int>(Line.size()) > room) {
    cut = Line.substr(0, static_cast<std::size_t>(std::max(room, 0)));
    text = &cut;
  }
  for (;;) {
    if (WriteLine(*text)) return true;
    int before = SendCount();
    Flush();
    // Nothing taken: the next write notification says when there is room.
    if (SendCount() == before) return false;
  }
}

void TReaderSocket::SendToReader(const std::string& TransactionId, const std::string& Text) {
  try {
    std::string line = TransactionId + " " + Text;
    if (FWaiting.empty() && WriteToReader(line)) {
      // The replies to the requests of one receive go out together, at its end.
      if (!FReceiving) Flush();
      if (DebugMode()) ThreadSafeWriteln("<" + line);
      return;
    }
    if (Handle == INVALID_SOCKET) return;
    FWaitingBytes += line.size();
    FWaiting.push_back(std::move(line));
  } catch (...) {
    LogCurrentException("ReaderSocket.SendToReader");
  }
}

void TReaderSocket::DeliverWaiting() {
  try {
    while (!FWaiting.empty() && WriteToReader(FWaiting.front())) {
      if (DebugMode()) ThreadSafeWriteln("<" + FWaiting.front());
      FWaitingBytes -= FWaiting.front().size();
      FWaiting.pop_front();
    }
    for (const auto& agent : FOpenAgents.Items())
      if (agent->Owner() == this && agent->HasResults()) agent->FlushToReader();
    if (Handle == INVALID_SOCKET) return;
    Flush();
    // Room again: the agents whose results were held back are read, then the reader.
    for (const auto& agent : FOpenAgents.Items())
      if (agent->Owner() == this) agent->ReadHeldBack();
    GoOn();
  } catch (...) {
    LogCurrentException("ReaderSocket.SendToReader");
  }
}

void TReaderSocket::DoWrite() {
  try {
    TLineSocket::DoWrite();
  } catch (...) {
    LogCurrentException("ReaderSocket.SendToReader");
    return;
  }
  DeliverWaiting();
}

void TReaderSocket::SendToAgent(const std::string& TransactionId, const std::string& Alias,
                                std::string_view Command) {
  try {
    if (!FThread.FindAlias(Alias)) return SendToReader(TransactionId, kReplyInvalidAlias);
    TAgentSocket* agent = FOpenAgents.Find(Alias);
    if (!agent) return SendToReader(TransactionId, kReplyNotOpen);
    bool sent = false;
    try {
      std::string line;
      line.reserve(TransactionId.size() + 1 + Command.size());
      line.append(TransactionId).append(1, '.').append(Command);
      sent = agent->SendCommand(line);
    } catch (...) {
      // Whatever kept the command from going, the reader is answered kReplySendError below.
    }
    if (sent) return;
    SendToReader(TransactionId, kReplySendError);
    // A connection that failed is given up, so that later requests hear that it is not open.
    if (agent->Gone()) agent->Free();
  } catch (...) {
    LogCurrentException("ReaderSocket.SendToAgent");
  }
}

void TReaderSocket::CloseAgent(const std::string& TransactionId, const std::string& Alias) {
  try {
    if (!FThread.FindAlias(Alias)) return SendToReader(TransactionId, kReplyInvalidAlias);
    TAgentSocket* agent = FOpenAgents.Find(Alias);
    if (!agent) return SendToReader(TransactionId, kReplyNotOpen);
    agent->Free();
    SendToReader(TransactionId, kReplyOk);
  } catch (...) {
    LogCurrentException("ReaderSocket.CloseAgent");
  }
}

void TReaderSocket::RestoreAgents(const std::string& TransactionId, const std::string& ConnectionId) {
  try {
    if (!FOpenAgents.Empty()) return SendToReader(TransactionId, kReplyCannotRestore);
    std::unique_ptr<TLostConnection> lost = FThread.TakeLostConnection(ConnectionId, PeerAddressText(SocketAddress));
    if (!lost) return SendToReader(TransactionId, kReplyCannotRestore);
    LogMessage(lkInformation, "Restoring lost connection " + lost->ConnectionId());
    lost->OpenAgents().MoveTo(FOpenAgents);
    lost.reset();
    bool waited = false;
    for (const auto& agent : FOpenAgents.Items()) {
      if (!agent->HasResults()) continue;
      waited = true;
      agent->FlushToReader();
    }
    if (!waited) SendToReader(TransactionId, kReplyOk);
  } catch (...) {
    LogCurrentException("ReaderSocket.RestoreAgents");
  }
}

void TReaderSocket::Close() {
  try {
    if (Handle != INVALID_SOCKET) {
      FThread.Park(*this);
      // Not parked: the agents go with their reader, at once.
      FOpenAgents.Clear();
    }
  } catch (...) {
    LogCurrentException("ReaderSocket.Close");
  }
  try {
    TLineSocket::Close();
  } catch (...) {
    LogCurrentException("ReaderSocket.Close");
  }
}

bool TReaderSocket::TakeLines() {
  for (;;) {
    if (Handle == INVALID_SOCKET) return true;
    if (OverBound()) return false;
    if (!ProcessLine()) return true;
  }
}

// A reader that does not take its replies is not read from while they could pass the bound: its
// requests wait, in its receive buffer and then in the kernel's, until enough has gone out. The
// receive that the read notification announced is made when the reader goes on (GoOn).
void TReaderSocket::RecvBuffer() {
  if (FReceiving) return;
  FReceiving = true;
  try {
    bool held = !TakeLines();
    if (!held && Handle != INVALID_SOCKET) {
      // Only the start of a line longer than the buffer can be left in a full one.
      if (RecvBufferFree() == 0) DoRecvBufferFull();
      TBufferedSocketBase::RecvBuffer();
      held = !TakeLines();
    }
    FPaused = held;
    FReceiving = false;
    if (Handle != INVALID_SOCKET) Flush();
  } catch (...) {
    FReceiving = false;
    LogCurrentException("ReaderSocket.RecvBuffer");
  }
}

// A request longer than the receive buffer cannot be taken whole: its start is logged and
// dropped, and so is the rest of it as it comes, up to its line end. A buffer full of lines the
// bound holds back is no such request.
void TReaderSocket::DoRecvBufferFull() {
  if (!TakeLines()) return;
  if (RecvBufferFree() != 0) return;
  if (!FDiscarding)
    LogException(EBufferedSocketException("Read buffer full, user did not flush"), "ReaderSocket.RecvBuffer");
  PullUpRecvBuffer(RecvCount());
  FDiscarding = true;
}

void TReaderSocket::DoLine(const std::string& Line, bool Complete) {
  if (FDiscarding) {
    FDiscarding = false;
    return;
  }
  TLineSocket::DoLine(Line, Complete);
}

// ---- parked connections ----------------------------------------------------------------------------

TLostConnection::TLostConnection(TComThread& Thread, std::string ConnectionId,
                                 std::chrono::steady_clock::time_point LostAt, std::string Peer)
    : FThread(Thread), FConnectionId(std::move(ConnectionId)), FLostAt(LostAt), FPeer(std::move(Peer)) {}

TLostConnection::~TLostConnection() { FOpenAgents.Clear(); }

void TLostConnection::ResultQueued(TAgentSocket&) { FThread.CheckParkedResults(*this); }

}  // namespace pw
