// One connection from the server to an agent on behalf of a reader.
#include "ComInternal.h"
#include "pw/ComThread.h"
#include "pw/KvAgentOpen.h"
#include "pw/NTSrvc.h"
#include "pw/Strings.h"

namespace pw {

using namespace relay;

// ---- agent connections ---------------------------------------------------------------------------

TAgentSocket::TAgentSocket(TComThread& Thread, std::string Alias, std::string TransactionId)
    : FThread(Thread), FAlias(std::move(Alias)), FTransactionId(std::move(TransactionId)) {}

TAgentSocket::~TAgentSocket() {
  if (FOutstanding != 0) FThread.RepliesSettled(FOutstanding);
}

TLineSocket* TAgentSocket::LineSocket() const { return dynamic_cast<TLineSocket*>(Socket()); }

bool TAgentSocket::Gone() {
  TSocketBase* s = Socket();
  return !s || s->Handle == INVALID_SOCKET;
}

void TAgentSocket::CreateWithParent(TReaderSocket& Reader, const std::string& Alias, const std::string& TransactionId) {
  try {
    TComThread& thread = Reader.Thread();
    const TAgentAlias* record = thread.FindAlias(Alias);
    if (!record) return Reader.SendToReader(TransactionId, kReplyInvalidAlias);
    if (Reader.OpenAgents().Find(Alias)) return Reader.SendToReader(TransactionId, kReplyAlreadyOpen);
    auto agent = std::make_shared<TAgentSocket>(thread, Alias, TransactionId);
    // The handlers belong to the control itself, which lives while one of them runs.
    TAgentSocket* a = agent.get();
    agent->OnConnect = [a](TSockCtrl*, TSocketBase*) { a->Connect(); };
    agent->OnDisconnect = [a](TSockCtrl*, TSocketBase*) { a->Disconnect(); };
    Reader.OpenAgents().Add(agent);
    try {
      // A copy: looking up the address may handle other messages meanwhile.
      TAgentAlias alias = *record;
      pw::Open(alias, *agent);
      // Sized now rather than at the connect, so that a command sent before the connect completes
      // meets the same limits.
      TLineSocket* line = agent->LineSocket();
      line->SetRecvBufferSize(thread.MaxResultSize());
      line->SetSendBufferSize(thread.MaxCommandSize());
      // The lines are taken after each receive rather than by the socket, which would ask the
      // kernel for more after every receive: one receive serves one read notification.
      line->LineFlags &= static_cast<std::uint8_t>(~TLineSocketBase::lfDeliverLines);
      agent->OnRead = [a](TSockCtrl*, TSocketBase*) { a->ReadLines(); };
      line->OnRecvBufferFull = [a](TBufferedSocketBase*) { a->RecvBufferFull(); };
    } catch (...) {
      Reader.SendToReader(TransactionId, kReplyCannotOpen);
      agent->Free();
    }
  } catch (...) {
    LogCurrentException("AgentSocket.CreateWithParent");
  }
}

void TAgentSocket::Connect() {
  auto self = shared_from_this();
  try {
    bool sent = false;
    if (Connected()) {
      try {
        sent = SendCommand(FTransactionId + ".NewConnect");
      } catch (const ESockError&) {
        // Not sent: the reader is answered below as for a connection that failed.
      }
    }
    if (!sent) {
      if (TReaderSocket* reader = FOwner ? FOwner->Reader() : nullptr)
        reader->SendToReader(FTransactionId, kReplyCannotOpen);
      Free();
    }
  } catch (...) {
    LogCurrentException("AgentSocket.Connect");
  }
}

bool TAgentSocket::SendCommand(const std::string& Line) {
  TLineSocket* s = LineSocket();
  if (!s || s->Handle == INVALID_SOCKET) throw ESockError("The agent connection is closed");
  if (!s->WriteLine(Line)) {
    s->Flush();
    if (!s->WriteLine(Line)) return false;
  }
  s->Flush();
  ++FOutstanding;
  FThread.CommandSent();
  return true;
}

void TAgentSocket::ProcessLine(const std::string& Line) {
  try {
    if (FDiscarding) {
      FDiscarding = false;
      return;
    }
    if (IsBlankLine(Line)) return;
    if (FOutstanding > 0) {
      --FOutstanding;
      FThread.RepliesSettled(1);
    }
    // A lone CR at the end of what had arrived ended the line before; its LF came with this one.
    if (Line.front() == '\n') return SendToReader(Line.substr(1));
    SendToReader(Line);
  } catch (...) {
    LogCurrentException("AgentSocket.ProcessLine");
  }
}

void TAgentSocket::ReadLines() {
  TLineSocket* s = LineSocket();
  std::string line;
  // The lines of one receive go out to the reader with one send (or as few as its buffer allows).
  FReading = true;
  while (s && s->ReadLine(line)) ProcessLine(line);
  FReading = false;
  FlushReader();
  // The replies that came make room for the requests the bound held back.
  if (TReaderSocket* reader = FOwner ? FOwner->Reader() : nullptr) reader->GoOn();
}

// While more than the bound waits for the reader, what the agent sends stays with the kernel
// (and then with the agent, whose own bound holds it), not in the server's memory. A closing
// connection still hands on what it holds.
void TAgentSocket::SocketRead(TSocketBase* Socket) {
  TReaderSocket* reader = FOwner ? FOwner->Reader() : nullptr;
  if (Socket && Socket->State == ssConnected && reader && reader->Queued() > FThread.MaxUnsentResults()) {
    FReadHeld = true;
    return;
  }
  FReadHeld = false;
  TClientSocket::SocketRead(Socket);
}

void TAgentSocket::ReadHeldBack() {
  if (!FReadHeld) return;
  TReaderSocket* reader = FOwner ? FOwner->Reader() : nullptr;
  if (reader && reader->Queued() > FThread.MaxUnsentResults()) return;
  FReadHeld = false;
  if (Gone()) return;
  auto self = shared_from_this();
  try {
    SocketRead(Socket());
  } catch (...) {
    LogCurrentException("AgentSocket.ProcessLine");
  }
}

// A line longer than the receive buffer cannot be relayed: its start is dropped now, and the rest
// when its line end arrives.
void TAgentSocket::RecvBufferFull() {
  ReadLines();
  TLineSocket* s = LineSocket();
  if (!s || s->RecvBufferFree() != 0) return;
  if (!FDiscarding)
    LogException(EBufferedSocketException("Read buffer full, user did not flush"), "AgentSocket.RecvBuffer");
  s->PullUpRecvBuffer(s->RecvCount());
  FDiscarding = true;
}

void TAgentSocket::SendToReader(const std::string& Line) {
  try {
    TReaderSocket* reader = FOwner ? FOwner->Reader() : nullptr;
    // Straight out when nothing of this agent waits before it.
    if (reader && FResults.empty() && WriteLineToReader(*reader, Line)) {
      if (!FReading) FlushReader();
      return;
    }
    // The write may have closed the reader, and freed or parked this agent with it.
    if (!FOwner) return;
    FResultBytes += Line.size();
    FResults.push_back(Line);
    // A reader gets the rest once its socket takes more (see TReaderSocket::DoWrite).
    if (!FOwner->Reader()) FOwner->ResultQueued(*this);
  } catch (...) {
    LogCurrentException("AgentSocket.SendToReader");
  }
}

void TAgentSocket::FlushToReader() {
  TAgentOwner* owner = FOwner;
  TReaderSocket* reader = owner ? owner->Reader() : nullptr;
  if (!reader || FResults.empty()) return;
  // A failing write may close the reader, which parks or frees this agent: the owner is checked
  // before every line.
  while (!FResults.empty() && FOwner == owner && WriteLineToReader(*reader, FResults.front())) {
    FResultBytes -= FResults.front().size();
    FResults.pop_front();
  }
  if (FOwner == owner && !FReading) FlushReader();
}

bool TAgentSocket::WriteLineToReader(TReaderSocket& Reader, const std::string& Line) {
  try {
    if (!Reader.WriteToReader(Line)) return false;
  } catch (const ESockError&) {
    // The reader's connection failed; its close has dealt with this agent.
    return false;
  }
  if (DebugMode()) ThreadSafeWriteln("<" + Line);
  return true;
}

void TAgentSocket::FlushReader() {
  TReaderSocket* reader = FOwner ? FOwner->Reader() : nullptr;
  if (!reader || reader->Handle == INVALID_SOCKET) return;
  try {
    reader->Flush();
  } catch (const ESockError&) {
    // The reader's connection failed; its close has dealt with this agent.
  }
}

void TAgentSocket::Disconnect() {
  auto self = shared_from_this();
  try {
    // What the agent sent before it closed still goes to the reader.
    if (TSocketBase* s = Socket(); s && s->Handle != INVALID_SOCKET) s->Close();
    Free();
  } catch (...) {
    LogCurrentException("AgentSocket.Disconnect");
  }
}

void TAgentSocket::Free() {
  auto self = shared_from_this();
  if (FOwner) {
    FOwner->OpenAgents().Remove(*this);
  } else {
    Detach();
  }
}

void TAgentSocket::Detach() {
  FOwner = nullptr;
  FResults.clear();
  FResultBytes = 0;
  if (FOutstanding != 0) {
    FThread.RepliesSettled(FOutstanding);
    FOutstanding = 0;
  }
  // Also ends a receive of this connection that is under way (when one of its lines led here);
  // what is still on its way is not read any more.
  OnRead = nullptr;
  if (TSocketBase* s = Socket(); s && s->Handle != INVALID_SOCKET) s->Close();
}

}  // namespace pw
