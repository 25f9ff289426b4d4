/*
 * Drives line sockets and their send and receive buffers, mostly over real connections between a
 * client and a server control. A LinePair holds both ends on the test thread, and what arrives
 * does so through the message loop, so a test writes, flushes and then pumps until the other side
 * has reacted. The LineSockets tests run once per transport; the Buffers tests use a socket that
 * was not opened, or a single plain connection. The accepted socket is reached through the pointer
 * that OnAccept stores, so a test must wait for the accept before using it.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <thread>

#include "SocketTestSupport.h"
#include "pw/buffsock.h"

using namespace pw;
using sockettest::PumpFor;
using sockettest::PumpUntil;

namespace {

struct Transport {
  const char* Name;
  int Family, Type, Protocol;
};

// A line connection between two controls of the test thread over one transport.
class LinePair {
 public:
  // Both controls get an IP port, a NetBIOS name and an SPX socket alike, and the address family
  // decides which of them counts, so one setup serves all transports. The server already listens
  // when the constructor returns, so Connect can follow at once.
  explicit LinePair(const Transport& t) {
    server_ = std::make_shared<TServerSocket>();
    client_ = std::make_shared<TClientSocket>();
    for (TSockCtrl* c : {static_cast<TSockCtrl*>(server_.get()), static_cast<TSockCtrl*>(client_.get())}) {
      c->AddressFamily = t.Family;
      c->SocketType = t.Type;
      c->SocketProtocol = t.Protocol;
      c->NetbiosName = "PWLINETEST";
      c->SpxSocket = 25299;
    }
    std::uint16_t port = pwtest::freePort();
    server_->SetPort(std::to_string(port));
    client_->SetAddress("127.0.0.1");
    client_->SetPort(std::to_string(port));
    // The handlers are attached inside the accept, ahead of the first data event, so no line or
    // buffer change is missed. They capture this, so the pair has to stay where it was built.
    server_->OnAccept = [this](TSockCtrl*, TSocketBase* s) {
      conn_ = static_cast<TLineSocket*>(s);
      if (recvSize_) conn_->SetRecvBufferSize(recvSize_);
      conn_->OnLine = [this](TLineSocketBase*, const std::string& l, bool complete) {
        lines_.push_back(l);
        EXPECT_TRUE(complete);
      };
      conn_->OnRecvBufferChange = [this](TBufferedSocketBase*) { ++changes_; };
      conn_->OnRecvBufferFull = [this](TBufferedSocketBase*) { ++fulls_; };
    };
    server_->Listen(SocketClassOf<TLineSocket>());
  }
  void Connect(int RecvSize = 0) {
    // Stored before the pumping starts, because the accept handler reads it; 0 keeps the default
    // buffer size.
    recvSize_ = RecvSize;
    bool up = false;
    client_->OnConnect = [&](TSockCtrl*, TSocketBase* s) { up = s->Connected(); };
    client_->Open(SocketClassOf<TLineSocket>());
    // Connect and accept are separate events on two controls, so both are awaited.
    ASSERT_TRUE(PumpUntil([&] { return up && conn_; }));
  }
  // The cast holds because Connect opens the client with TLineSocket as its socket class.
  TLineSocket* Sender() { return static_cast<TLineSocket*>(client_->Socket()); }
  // Sends one piece and waits until the receiving side has taken it in.
  void SendPiece(const std::string& piece) {
    // Taken before the write, so a change seen later must come from this piece and not from an
    // earlier one.
    int before = changes_;
    ASSERT_TRUE(Sender()->WriteBlock(piece.data(), static_cast<int>(piece.size())));
    Sender()->Flush();
    // An empty send buffer shows that the piece left in one go; a tail sent later would blur the
    // piece boundary the tests depend on.
    ASSERT_EQ(Sender()->SendCount(), 0);
    // A change alone could mean that only half the piece was read, so the socket must also have
    // nothing left.
    ASSERT_TRUE(PumpUntil([&] { return changes_ > before && conn_->BytesAvailable() == 0; }));
  }

  std::shared_ptr<TServerSocket> server_;
  std::shared_ptr<TClientSocket> client_;
  // Not owned here, and null until the accept has been handled.
  TLineSocket* conn_ = nullptr;
  std::vector<std::string> lines_;
  int changes_ = 0;
  int fulls_ = 0;
  int recvSize_ = 0;
};

class LineSockets : public ::testing::TestWithParam<Transport> {
 protected:
  sockettest::TransportEnv env_;
};

// A line ends at CR LF, or at a CR that is the last byte received so far. The result therefore
// depends on how the bytes are split: "AB\r" gives the line "AB" at once, and the LF that opens
// the next piece "\nCD\r\n" becomes part of the line "\nCD". In "A\rB\r\n", sent as one piece, the
// first CR is plain text.
TEST_P(LineSockets, LinesAreCutAtTheChosenPieceBoundaries) {
  struct Case {
    const char* Name;
    std::vector<std::string> Pieces;
    std::vector<std::string> Lines;
    // Bytes left in the receive buffer because no line end was found: 2 for "AB", 3 for "A\nB".
    int Held;
  } cases[] = {
      {"two lines in one piece", {"AB\r\nCD\r\n"}, {"AB", "CD"}, 0},
      {"a CR that is the last byte ends the line", {"AB\r", "\nCD\r\n"}, {"AB", "\nCD"}, 0},
      {"a CR inside a line", {"A\rB\r\n"}, {"A\rB"}, 0},
      {"a lone CR then more", {"A\r", "B\r\n"}, {"A", "B"}, 0},
      {"a line over two pieces", {"AB\r\nC", "D\r\n"}, {"AB", "CD"}, 0},
      {"an empty line", {"\r\n"}, {""}, 0},
      {"no line end yet", {"AB"}, {}, 2},
      {"a LF alone is no line end", {"A\nB"}, {}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh pair for each case, so bytes held by one case cannot join the first line of the
    // next.
    LinePair pair(GetParam());
    pair.Connect();
    for (const std::string& piece : c.Pieces) pair.SendPiece(piece);
    EXPECT_EQ(pair.lines_, c.Lines);
    EXPECT_EQ(pair.conn_->RecvCount(), c.Held);
  }
}

TEST_P(LineSockets, RepliesFlowBack) {
  LinePair pair(GetParam());
  pair.Connect();
  std::vector<std::string> back;
  pair.Sender()->OnLine = [&](TLineSocketBase*, const std::string& l, bool) { back.push_back(l); };
  // Replaces the handler LinePair installed, so lines_ is not filled in this test.
  pair.conn_->OnLine = [&](TLineSocketBase* s, const std::string& l, bool) {
    static_cast<TLineSocket*>(s)->WriteLine("re " + l);
    // WriteLine only fills the send buffer; without the flush the reply would stay there and the
    // test would time out.
    s->Flush();
  };
  ASSERT_TRUE(pair.Sender()->WriteLine("ping"));
  pair.Sender()->Flush();
  ASSERT_TRUE(PumpUntil([&] { return !back.empty(); }));
  EXPECT_EQ(back, std::vector<std::string>{"re ping"});
}

// Twenty bytes without a line end meet a receive buffer of 16: 16 are held, 4 stay in the socket,
// and the receiving code throws. The exception comes out of an event served by the message loop
// and ends up in the application handler, which is where the test counts it.
TEST_P(LineSockets, AFullReceiveBufferRaisesOncePerNotificationWithoutLooping) {
  int raised = 0;
  std::string message;
  auto previous = SetApplicationExceptionHandler([&](const std::exception& e) {
    ++raised;
    message = e.what();
  });
  {
    LinePair pair(GetParam());
    pair.Connect(16);
    std::string bytes(20, 'x');
    ASSERT_TRUE(pair.Sender()->WriteBlock(bytes.data(), 20));
    pair.Sender()->Flush();
    ASSERT_TRUE(PumpUntil([&] { return raised > 0; }));
    // The first wait lets a repeated notification come in; the second shows that the count has
    // stopped rising.
    PumpFor(std::chrono::milliseconds(300));
    int settled = raised;
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(raised, settled);
    EXPECT_LE(raised, 2);
    EXPECT_EQ(pair.fulls_, raised);
    EXPECT_EQ(message, "Read buffer full, user did not flush");
    EXPECT_EQ(pair.conn_->RecvCount(), 16);
    EXPECT_EQ(pair.conn_->BytesAvailable(), 4u);
    EXPECT_TRUE(pair.conn_->Connected());
  }
  // Restored after the inner block has destroyed the pair, because the test's handler writes to
  // raised and message and may be called until then.
  SetApplicationExceptionHandler(previous);
}

// The Name of a transport becomes part of the test names, so it must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Transports, LineSockets,
                         ::testing::Values(Transport{"TcpIp", 2, 1, 0}, Transport{"SpxIpx", 6, 5, 1257},
                                           Transport{"NetbiosLana0", 17, 5, INT32_MIN},
                                           Transport{"NetbiosLana3", 17, 5, -3}),
                         [](const auto& info) { return std::string(info.param.Name); });

class Buffers : public ::testing::Test {
 protected:
  sockettest::TransportEnv env_;
};

TEST_F(Buffers, WritingLines) {
  auto owner = std::make_shared<TClientSocket>();
  // The socket gets its owner as a plain pointer, so the owner is declared first and thus
  // destroyed last.
  TLineSocket s(owner.get());
  int fulls = 0;
  s.OnSendBufferFull = [&](TBufferedSocketBase*) { ++fulls; };
  // The line end counts too: 1023 + 2 is 1025, one more than the default buffer of 1024, and
  // nothing is stored. With 1022 characters the total is exactly 1024 and fits.
  EXPECT_FALSE(s.WriteLine(std::string(1023, 'a')));
  EXPECT_EQ(s.SendCount(), 0);
  EXPECT_TRUE(s.WriteLine(std::string(1022, 'a')));
  EXPECT_EQ(s.SendCount(), 1024);
  EXPECT_EQ(fulls, 1);
  s.Flush();  // not connected: sends nothing and keeps the bytes
  EXPECT_EQ(s.SendCount(), 1024);
  EXPECT_EQ(std::string(s.SendData() + 1022, 2), "\r\n");
  s.LineFlags = TLineSocketBase::lfDeliverLines;
  EXPECT_EQ(s.GetLineEnd(), "");
  s.LineFlags = 9;
  s.LineEnd = TLineSocketBase::leLf;
  EXPECT_EQ(s.GetLineEnd(), "\n");
}

// The cases run with "abcd" already held, so the limits are 4 held bytes and 1024 in all:
// shrinking to 3 or pulling up 5 is refused. Afterwards the 4 bytes must be unchanged, which shows
// that a refusal leaves the buffer alone.
TEST_F(Buffers, BufferRulesRefuseWhatWouldLoseOrCorruptBytes) {
  auto owner = std::make_shared<TClientSocket>();
  TLineSocket s(owner.get());
  struct Case {
    const char* Name;
    std::function<void()> Do;
    const char* Message;
  } cases[] = {
      {"send", [&] { s.Send("x", 1); }, "Recv or Send cannot be called on a buffered socket."},
      {"recv", [&] { char c; s.Recv(&c, 1); }, "Recv or Send cannot be called on a buffered socket."},
      {"write beyond the buffer", [&] { std::string b(1025, 'b'); s.Write(b.data(), 1025); }, "Write buffer full, user did not flush"},
      {"block beyond the free part", [&] { std::string b(1025, 'b'); s.WriteBlock(b.data(), 1025); }, "Block size is larger than buffer size."},
      {"read block of 0", [&] { char c; s.ReadBlock(&c, 0); }, "Cannot read block/record - size is zero."},
      {"size 0", [&] { s.SetSendBufferSize(0); }, "Cannot change buffer size - data will be lost."},
      {"size below held", [&] { s.SetSendBufferSize(3); }, "Cannot change buffer size - data will be lost."},
      {"pull up more than held", [&] { s.PullUpSendBuffer(5); }, "Cannot pull up buffer - amount to pull up larger than total buffer."},
      {"pull up beyond the buffer", [&] { s.PullUpRecvBuffer(2000); }, "Cannot pull up buffer - amount to pull up larger than total buffer."},
  };
  ASSERT_TRUE(s.WriteBlock("abcd", 4));
  for (const Case& c : cases) {
    try {
      c.Do();
      ADD_FAILURE() << c.Name;
    } catch (const EBufferedSocketException& e) {
      EXPECT_EQ(e.Message(), c.Message) << c.Name;
    }
  }
  EXPECT_EQ(s.SendCount(), 4);
  EXPECT_EQ(std::string(s.SendData(), 4), "abcd");
  EXPECT_EQ(s.Write("efghij", 6), 6);
  s.SetSendBufferSize(12);
  // 4 + 6 bytes are held in a buffer of 12, so Write stores "kl" and returns 2.
  EXPECT_EQ(s.Write("klmnopq", 7), 2);  // what fits
  EXPECT_EQ(std::string(s.SendData(), 12), "abcdefghijkl");
  char buf[8];
  EXPECT_FALSE(s.ReadBlock(buf, 8));  // nothing received
  EXPECT_EQ(s.Read(buf, 8), 0);
}

// Reads take bytes from the front: 7 of 12 leave "789AB". ReadBlock is all or nothing, so asking
// for 8 with 5 held returns false and takes none. The buffer may then shrink to exactly 5, though
// 10 was refused while 12 were held.
TEST_F(Buffers, HeldBytesSurviveResizingAndPartialReads) {
  LinePair pair(Transport{"TcpIp", 2, 1, 0});
  pair.Connect();
  pair.conn_->LineFlags = TLineSocketBase::lfAppendLineEnd;  // keep received bytes in the buffer
  pair.SendPiece("0123456789AB");
  EXPECT_EQ(pair.conn_->RecvCount(), 12);
  try {
    pair.conn_->SetRecvBufferSize(10);
    ADD_FAILURE();
  } catch (const EBufferedSocketException& e) {
    EXPECT_EQ(e.Message(), "Cannot change buffer size - data will be lost.");
  }
  EXPECT_EQ(pair.conn_->RecvCount(), 12);
  char buf[16];
  EXPECT_TRUE(pair.conn_->ReadBlock(buf, 7));
  EXPECT_EQ(std::string(buf, 7), "0123456");
  EXPECT_FALSE(pair.conn_->ReadBlock(buf, 8));  // 5 held
  EXPECT_EQ(pair.conn_->RecvCount(), 5);
  pair.conn_->SetRecvBufferSize(5);
  EXPECT_EQ(std::string(pair.conn_->RecvData(), 5), "789AB");
}

// The peer reads nothing at first, so the connection takes only a part of the 32 MiB block and the
// rest stays in the send buffer. Once the reader thread drains the connection, pumping alone sends
// the remainder, without another call to Flush.
TEST_F(Buffers, FlushKeepsWhatTheSocketDidNotTakeAndSendsItWhenThereIsRoom) {
  std::uint16_t port = pwtest::freePort();
  auto server = std::make_shared<TServerSocket>();
  server->SetPort(std::to_string(port));
  server->Listen(SocketClassOf<TLineSocket>());
  TLineSocket* conn = nullptr;
  const int kSize = 32 << 20;
  server->OnAccept = [&](TSockCtrl*, TSocketBase* s) {
    conn = static_cast<TLineSocket*>(s);
    // The default buffer is far smaller than the block, and WriteBlock throws when a block does
    // not fit.
    conn->SetSendBufferSize(kSize);
  };
  pwtest::LineClient peer;
  ASSERT_TRUE(peer.connect(port));
  ASSERT_TRUE(PumpUntil([&] { return conn != nullptr; }));
  std::string block(kSize, 'z');
  ASSERT_TRUE(conn->WriteBlock(block.data(), kSize));
  conn->Flush();
  int left = conn->SendCount();
  EXPECT_GT(left, 0);
  EXPECT_EQ(conn->SendData()[0], 'z');
  // Changed by the reader thread alone and looked at here only after the join, so it needs no
  // lock.
  std::size_t got = 0;
  std::thread reader([&] {
    char buf[65536];
    while (got < static_cast<std::size_t>(kSize)) {
      ssize_t n = ::recv(peer.fd(), buf, sizeof buf, 0);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
  });
  EXPECT_TRUE(PumpUntil([&] { return conn->SendCount() == 0; }, std::chrono::seconds(30)));
  reader.join();
  EXPECT_EQ(got, static_cast<std::size_t>(kSize));
}

}  // namespace
