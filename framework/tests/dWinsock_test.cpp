/*
 * Runs client and server controls over loopback connections and checks the order of their events,
 * their limits, and what happens while a control waits for a lookup. The message loop of the test
 * thread drives nearly everything: events arrive while a test pumps, or inside a lookup, which
 * serves messages until its answer comes. Work that has to go on meanwhile, such as a peer waiting
 * for a reply, sits on a second thread. In the waiting tests that thread also sets the order: it
 * waits until the lookup is held, posts messages to a helper window, and releases the lookup once
 * they were handled.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "SocketTestSupport.h"
#include "plat/sync.h"
#include "pw/buffsock.h"
#include "pw/dWinsock.h"

using namespace pw;
using sockettest::PumpFor;
using sockettest::PumpUntil;

namespace {

// Lookups of names that begin with "hold-" wait until released.
class HeldLookups {
 public:
  // The hook stops a lookup without stopping the loop thread, which goes on serving messages
  // meanwhile. It signals entered_ before it waits, so WaitEntered returns only once a lookup is
  // under way. The wait has a limit, so a test that fails early does not hang for good.
  HeldLookups() {
    plat::net::setLookupHook([this](const std::string& name) {
      // A match at position 0 means the name starts with the prefix; other names pass at once.
      if (name.rfind("hold-", 0) == 0) {
        entered_.set();
        release_.wait(20000);
      }
    });
  }
  ~HeldLookups() {
    // Released before the hook is taken away, so a lookup still stopped in it can go on. The hook
    // uses this object's events.
    release_.set();
    plat::net::setLookupHook(nullptr);
  }
  void Release() { release_.set(); }
  bool WaitEntered() { return entered_.wait(10000) == plat::WaitResult::Signaled; }

 private:
  plat::Event release_{true, false};
  plat::Event entered_{true, false};
};

class Sockets : public ::testing::Test {
 protected:
  // The interval is one static value for all controls, and some tests shorten it to 10 or 30; it
  // is put back so later tests run with the usual one.
  void TearDown() override { TSockCtrl::TimerIntervalMs = 1000; }

  // The server already listens on return and makes a TLineSocket for each connection, which is
  // what the casts in the accept handlers rely on.
  std::shared_ptr<TServerSocket> Listening(std::uint16_t Port) {
    auto s = std::make_shared<TServerSocket>();
    s->SetPort(std::to_string(Port));
    s->Listen(SocketClassOf<TLineSocket>());
    return s;
  }
  // Only sets up the control; the tests call Open themselves, after attaching their handlers.
  std::shared_ptr<TClientSocket> Client(std::uint16_t Port, const std::string& Address = "127.0.0.1") {
    auto c = std::make_shared<TClientSocket>();
    c->SetAddress(Address);
    c->SetPort(std::to_string(Port));
    return c;
  }

  sockettest::TransportEnv env_;
};

TEST_F(Sockets, ListenAcceptExchangeAndDisconnect) {
  std::uint16_t port = pwtest::freePort();
  auto server = Listening(port);
  std::vector<std::string> events;
  server->OnInfo = [&](TSockCtrl*, int code, TSocketBase*) { events.push_back("info " + std::to_string(code)); };
  server->OnAccept = [&](TSockCtrl*, TSocketBase* s) {
    events.push_back("accept");
    // The line handler is set during the accept, before the first receive, so the peer's request
    // cannot slip past it.
    static_cast<TLineSocket*>(s)->OnLine = [&](TLineSocketBase* l, const std::string& line, bool complete) {
      events.push_back("line " + line + (complete ? "" : " partial"));
      l->WriteLine("echo " + line);
      l->Flush();
    };
  };
  server->OnRead = [&](TSockCtrl*, TSocketBase*) { events.push_back("read"); };
  server->OnDisconnect = [&](TSockCtrl*, TSocketBase* s) {
    events.push_back("disconnect");
    // The server side has to close its end here: the final "info 7" follows this call, and the
    // test waits for it.
    s->Close();
  };
  pwtest::LineClient peer;
  ASSERT_TRUE(peer.connect(port));
  std::string reply;
  // The request blocks until the echo arrives, and the echo is only sent while this thread pumps,
  // so the peer needs a thread of its own.
  std::thread t([&] { reply = peer.request("hello"); peer.close(); });
  ASSERT_TRUE(PumpUntil([&] { return !events.empty() && events.back() == "info 7"; }));
  t.join();
  EXPECT_EQ(reply, "echo hello");
  // The connection leaves the list a little later than "info 7", when its close message is
  // handled, so the count is awaited separately.
  ASSERT_TRUE(PumpUntil([&] { return server->ClientCount() == 0; }));
  // How many receiving passes ("info 5") there are depends on how the bytes arrive.
  std::vector<std::string> want = {"info 9", "accept", "line hello", "info 6", "read", "disconnect", "info 7"};
  std::vector<std::string> got;
  // The receiving passes are dropped from the comparison; the check on events[2] below still
  // demands that one comes straight after the accept.
  for (const auto& e : events)
    if (e != "info 5") got.push_back(e);
  EXPECT_EQ(got, want);
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[2], "info 5");
}

// With MaxConnections at 2 the third connection goes to OnReject instead of OnAccept. Its socket
// still works inside that handler, so the server can send "busy" before the connection is closed.
// Until then it counts as a client, which is why the count reaches 3.
TEST_F(Sockets, ConnectionsBeyondTheLimitAreRejected) {
  std::uint16_t port = pwtest::freePort();
  auto server = Listening(port);
  server->MaxConnections = 2;
  int accepted = 0, rejected = 0, info11 = 0;
  server->OnAccept = [&](TSockCtrl*, TSocketBase*) { ++accepted; };
  server->OnReject = [&](TSockCtrl*, TSocketBase* s) {
    ++rejected;
    static_cast<TLineSocket*>(s)->WriteLine("busy");
    static_cast<TLineSocket*>(s)->Flush();
  };
  int countWhileClosing = 0;
  server->OnInfo = [&](TSockCtrl*, int code, TSocketBase*) {
    info11 += code == siRejected;
    if (code == siClosed) countWhileClosing = server->ClientCount();
  };
  pwtest::LineClient a, b, c;
  ASSERT_TRUE(a.connect(port));
  ASSERT_TRUE(b.connect(port));
  // The first two must be accepted before the third connects, so that it is c that gets rejected.
  ASSERT_TRUE(PumpUntil([&] { return accepted == 2; }));
  ASSERT_TRUE(c.connect(port));
  ASSERT_TRUE(PumpUntil([&] { return rejected == 1; }));
  EXPECT_EQ(info11, 1);
  EXPECT_EQ(countWhileClosing, 3);  // until its close message is handled
  ASSERT_TRUE(PumpUntil([&] { return server->ClientCount() == 2; }));
  std::optional<std::string> line;
  std::thread t([&] { line = c.readLine(); });
  t.join();
  EXPECT_EQ(line, "busy");
  EXPECT_TRUE(c.waitClosed());
}

// A burst of connections is taken by one accept notification, up to its bound; the notification
// comes again for the rest.
TEST_F(Sockets, OneAcceptNotificationTakesTheWaitingConnections) {
  std::uint16_t port = pwtest::freePort();
  auto server = std::make_shared<TServerSocket>();
  server->SetPort(std::to_string(port));
  // The queue is made long enough for the whole burst, since no connection is accepted until the
  // test handles a notification.
  server->QueueLength = plat::net::kSomaxconn;
  server->MaxConnections = 1000;
  server->Listen(SocketClassOf<TLineSocket>());
  // Ten more than one notification may take, so the bound shows and something is left for the next
  // one.
  const int waiting = TServerSocket::kAcceptsPerNotification + 10;
  std::vector<pwtest::LineClient> peers(waiting);
  for (auto& p : peers) ASSERT_TRUE(p.connect(port));
  // The notification is built by hand and handed straight to the control. No loop runs in between,
  // so the count checked next is the work of this one message.
  plat::Message accept{server->WindowHandle(), WM_SOCKET_EVENT, server->Socket()->Handle,
                       plat::net::makeSelectReply(plat::net::kFdAccept, 0)};
  server->HandleSocketEvent(accept);
  EXPECT_EQ(server->ClientCount(), TServerSocket::kAcceptsPerNotification);
  EXPECT_TRUE(PumpUntil([&] { return server->ClientCount() == waiting; })) << server->ClientCount();
}

TEST_F(Sockets, ClientConnectsAndARefusedConnectIsNoException) {
  std::uint16_t port = pwtest::freePort();
  auto server = Listening(port);
  auto client = Client(port);
  bool connected = false;
  int connects = 0;
  client->OnConnect = [&](TSockCtrl*, TSocketBase* s) {
    ++connects;
    connected = s->Connected();
  };
  client->Open(SocketClassOf<TLineSocket>());
  EXPECT_FALSE(client->Connected());
  try {
    client->Close();  // still pending
    ADD_FAILURE();
  } catch (const ESockError& e) {
    EXPECT_EQ(e.Message(), "Socket not open");
  }
  ASSERT_TRUE(PumpUntil([&] { return connects == 1; }));
  EXPECT_TRUE(connected);
  try {
    client->Open(SocketClassOf<TLineSocket>());
    ADD_FAILURE();
  } catch (const ESockError& e) {
    EXPECT_EQ(e.Message(), "Socket Already opened");
  }
  client->Close();
  server.reset();

  // Nothing listens on a free port, so the connect is refused.
  auto refused = Client(pwtest::freePort());
  // -1 stands for no event yet, because 0 means connected.
  int error = -1;
  refused->OnConnect = [&](TSockCtrl*, TSocketBase* s) { error = s->Connected() ? 0 : s->LastError; };
  refused->Open(SocketClassOf<TLineSocket>());
  ASSERT_TRUE(PumpUntil([&] { return error != -1; }));
  EXPECT_EQ(error, 10061);

  auto any = Client(25250, "0.0.0.0");
  try {
    any->Open(SocketClassOf<TLineSocket>());
    ADD_FAILURE();
  } catch (const ESockError& e) {
    EXPECT_EQ(e.Message(), "Error 10049 (Can't assign requested address) connecting");
  }
}

TEST_F(Sockets, StaleNotificationsNameOldHandlesAndAreNotApplied) {
  std::uint16_t port = pwtest::freePort();
  auto server = Listening(port);
  TSocket firstServerSide = INVALID_SOCKET;
  server->OnAccept = [&](TSockCtrl*, TSocketBase* s) {
    // Only the first accepted handle is kept; the second accept must not overwrite it, as the
    // later message has to name the old connection.
    if (firstServerSide == INVALID_SOCKET) firstServerSide = s->Handle;
  };
  server->OnDisconnect = [&](TSockCtrl*, TSocketBase* s) { s->Close(); };
  auto client = Client(port);
  int disconnects = 0, infos10 = 0;
  client->OnDisconnect = [&](TSockCtrl*, TSocketBase*) { ++disconnects; };
  bool up = false;
  client->OnConnect = [&](TSockCtrl*, TSocketBase* s) { up = s->Connected(); };
  client->Open(SocketClassOf<TLineSocket>());
  ASSERT_TRUE(PumpUntil([&] { return up && firstServerSide != INVALID_SOCKET; }));
  // Saved before Close, since the control's socket gets a new handle when it is opened again.
  TSocket oldClient = client->Socket()->Handle;
  client->Close();
  up = false;
  client->Open(SocketClassOf<TLineSocket>());
  ASSERT_TRUE(PumpUntil([&] { return up; }));
  // A close notification of the first connection reaches the control late: it is not this one's.
  plat::post(client->WindowHandle(), WM_SOCKET_EVENT, oldClient, plat::net::makeSelectReply(plat::net::kFdClose, 0));
  PumpFor(std::chrono::milliseconds(100));
  EXPECT_EQ(disconnects, 0);
  EXPECT_TRUE(client->Connected());
  // The server: a notification for a connection it has closed finds no socket.
  ASSERT_TRUE(PumpUntil([&] {
    // The list must hold the new connection alone, so that the old handle no longer matches an
    // entry.
    return server->ClientCount() == 1 && server->Clients()[0]->Handle != firstServerSide;
  }));
  // Counts only calls with siNoSuchSocket and a null socket, so an ordinary event of the new
  // connection does not add to the result.
  server->OnInfo = [&](TSockCtrl*, int code, TSocketBase* s) { infos10 += code == siNoSuchSocket && !s; };
  plat::post(server->WindowHandle(), WM_SOCKET_EVENT, firstServerSide, plat::net::makeSelectReply(plat::net::kFdRead, 0));
  PumpFor(std::chrono::milliseconds(100));
  EXPECT_EQ(infos10, 1);
}

TEST_F(Sockets, ControlsLiveOnOneThreadAtATime) {
  std::uint16_t port = pwtest::freePort();
  auto server = Listening(port);
  auto client = Client(port);
  // Runs the work on a new thread, waits for it to end and returns the message of its ESockError,
  // or "no exception". The calling thread is blocked meanwhile, so the two do not touch the
  // controls at the same time.
  auto elsewhere = [](const std::function<void()>& Work) {
    std::string message = "no exception";
    std::thread([&] {
      try {
        Work();
      } catch (const ESockError& e) {
        message = e.Message();
      }
    }).join();
    return message;
  };
  EXPECT_EQ(elsewhere([] { TClientSocket other; }), kOtherThreadText);
  EXPECT_EQ(elsewhere([&] { client->Open(SocketClassOf<TLineSocket>()); }), kOtherThreadText);
  EXPECT_EQ(elsewhere([&] { client->LookupServicePort("no-such-service"); }), kOtherThreadText);
  EXPECT_EQ(elsewhere([&] { Listening(pwtest::freePort()); }), kOtherThreadText);
  EXPECT_FALSE(client->Connected());
  // The refused constructors must not have changed the count: server and client are still the two.
  EXPECT_EQ(TSockCtrl::LiveControls(), 2);
  // Once the last control has gone, another thread may have them, the shared timer included
  // (made here on this thread's loop first).
  TSockCtrl::TimerIntervalMs = 10;
  client->SetTimeOut(1);
  client->OnTimeOut = [](TSockCtrl*, TSocketBase*) {};
  client->StartTimeOut();
  client->StopTimeOut();
  client.reset();
  server.reset();
  // This thread pumps its own loop, so the timeout can only fire if the timer was made anew for it
  // rather than left on the first thread.
  EXPECT_EQ(elsewhere([] {
              auto c = std::make_shared<TClientSocket>();
              bool timedOut = false;
              c->SetTimeOut(1);
              c->OnTimeOut = [&](TSockCtrl*, TSocketBase*) { timedOut = true; };
              c->StartTimeOut();
              EXPECT_TRUE(PumpUntil([&] { return timedOut; }));
            }),
            "no exception");
  EXPECT_NO_THROW(Listening(port));
}

TEST_F(Sockets, LookupsAndTheirLimits) {
  auto c = std::make_shared<TClientSocket>();
  EXPECT_EQ(c->LookupHostAddressText("localhost"), "127.0.0.1");
  EXPECT_EQ(c->LookupServicePort("no-such-service"), 0);
  EXPECT_EQ(c->LookupServiceName(1), c->LookupServiceName(1));  // whatever the services database says
  try {
    // A name of 256 characters is refused with 10022 when the lookup is started, so the message
    // names the call and not the finding of an address.
    c->LookupHostAddress(std::string(256, 'h'));
    ADD_FAILURE();
  } catch (const ESockError& e) {
    EXPECT_EQ(e.Message(), "Error 10022 (Invalid argument) calling WSAAsyncGetHostByName");
  }
  EXPECT_FALSE(TSockCtrl::GetLocalHostName().empty());
}

// A lookup waits by serving messages, so other controls on the thread could get events in the
// middle of it. Read notifications are held back until the lookup has returned, but close messages
// go through. The test provokes both inside the wait and notes which of them took effect there.
TEST_F(Sockets, WaitingLookupHoldsBackNotificationsOfOtherControls) {
  HeldLookups held;
  std::uint16_t port = pwtest::freePort();
  auto server = Listening(port);
  std::vector<std::string> order;
  bool lookupDone = false;
  server->OnRead = [&](TSockCtrl*, TSocketBase*) { order.push_back(lookupDone ? "read after" : "read during"); };
  pwtest::LineClient reader, closer;
  ASSERT_TRUE(reader.connect(port));
  ASSERT_TRUE(PumpUntil([&] { return server->ClientCount() == 1; }));
  ASSERT_TRUE(closer.connect(port));
  ASSERT_TRUE(PumpUntil([&] { return server->ClientCount() == 2; }));
  // During the wait, on this thread: the closer's connection is closed, then a probe looks at the
  // server once its close message (posted by the close, so ahead of the probe) has had its turn
  // and the reader's line has arrived.
  constexpr std::uint32_t kClose = 0x400, kProbe = 0x401;
  // -1 means the probe has not looked yet.
  int clientsAtProbe = -1;
  plat::Event probed(true, false);
  plat::WindowHandle helper = 0;
  helper = plat::MessageLoop::current().createWindow([&](const plat::Message& m) {
    if (m.message == kClose) {
      // Entry 1 is the closer, because it connected second; entry 0 is the reader.
      server->Clients()[1]->Close();
      plat::post(helper, kProbe);
    } else if (m.message == kProbe) {
      // The bytes arrive while the read event is held back, so they stay unread in the socket and
      // can be seen here. As long as there are none, the probe posts itself again, which lets the
      // loop serve other messages in between.
      if (server->Clients()[0]->BytesAvailable() == 0) {
        plat::post(helper, kProbe);
        return;
      }
      clientsAtProbe = server->ClientCount();
      probed.set();
    }
  });
  // The steps depend on each other: the lookup must be held before anything is sent, and it may be
  // released only after the probe has looked, or the events would fall outside the wait.
  std::thread t([&] {
    held.WaitEntered();
    reader.sendLine("during the wait");
    plat::post(helper, kClose);
    probed.wait(10000);
    held.Release();
  });
  auto looker = std::make_shared<TClientSocket>();
  looker->LookupServicePort("hold-service");
  // Set once the lookup has returned, so OnRead can tell whether it was called during the wait.
  lookupDone = true;
  t.join();
  plat::destroyWindow(helper);
  // Closing messages are not held back: the closed connection had left the list during the wait.
  EXPECT_EQ(clientsAtProbe, 1);
  ASSERT_TRUE(PumpUntil([&] { return !order.empty(); }));
  EXPECT_EQ(order.front(), "read after");
}

// What a wait held back still goes out when the control that waited is let go before it has all
// been delivered: the listener's accept notification among it, or no connection would ever be
// accepted again (the next one comes only after an accept).
TEST_F(Sockets, HeldNotificationsOutliveTheControlThatWaited) {
  struct Case {
    const char* Name;
    // When true, the line handler drops the waiting control while its held notifications are still
    // being delivered; when false, the test drops it after the lookup has returned.
    bool LetGoByTheReadItDelivers;
  };
  for (const Case& c : {Case{"let go once its wait returned", false}, Case{"let go by a read it delivers", true}}) {
    SCOPED_TRACE(c.Name);
    HeldLookups held;
    std::uint16_t port = pwtest::freePort();
    auto server = Listening(port);
    auto looker = std::make_shared<TClientSocket>();
    std::vector<std::string> lines;
    server->OnAccept = [&](TSockCtrl*, TSocketBase* s) {
      static_cast<TLineSocket*>(s)->OnLine = [&](TLineSocketBase*, const std::string& l, bool) {
        lines.push_back(l);
        if (c.LetGoByTheReadItDelivers) looker.reset();
      };
    };
    server->OnRead = [](TSockCtrl*, TSocketBase*) {};
    pwtest::LineClient reader, late, later;
    ASSERT_TRUE(reader.connect(port));
    ASSERT_TRUE(PumpUntil([&] { return server->ClientCount() == 1; }));
    // During the wait the reader's line arrives, then a new connection; a probe on this thread
    // gives each of them a few passes of the loop to be noticed (and held back) before the lookup
    // is released.
    constexpr std::uint32_t kProbe = 0x401;
    plat::Event seen(true, false);
    int passes = 0;
    plat::WindowHandle helper = plat::MessageLoop::current().createWindow([&](const plat::Message& m) {
      if (m.message != kProbe) return;
      // The first test short-circuits, so passes are counted only once the reader's bytes are
      // there: four passes post the probe again and the fifth goes on.
      if (server->Clients()[0]->BytesAvailable() == 0 || ++passes < 5) {
        plat::post(helper, kProbe);
        return;
      }
      // The same probe is used twice, so the count starts again for the second round.
      passes = 0;
      seen.set();
    });
    std::thread t([&] {
      held.WaitEntered();
      reader.sendLine("during the wait");
      plat::post(helper, kProbe);
      seen.wait(10000);
      // Reset before the second probe is posted; otherwise the next wait would return at once on
      // the old signal.
      seen.reset();
      // Connects after the reader's line was seen, so the read is held back first and the accept
      // after it.
      late.connect(port);
      plat::post(helper, kProbe);
      seen.wait(10000);
      held.Release();
    });
    looker->LookupServicePort("hold-service");
    t.join();
    if (!c.LetGoByTheReadItDelivers) looker.reset();
    // Both held notifications must arrive: the read brings one line, the accept brings the second
    // client.
    EXPECT_TRUE(PumpUntil([&] { return lines.size() == 1 && server->ClientCount() == 2; }, std::chrono::seconds(3)))
        << lines.size() << " lines, " << server->ClientCount() << " clients";
    // A further connection shows that the listener still gets accept notifications afterwards.
    ASSERT_TRUE(later.connect(port));
    EXPECT_TRUE(PumpUntil([&] { return server->ClientCount() == 3; }, std::chrono::seconds(3)));
    EXPECT_FALSE(looker);
    plat::destroyWindow(helper);
  }
}

// The message is served inside the outer wait, and its handler starts a second lookup that ends
// there. The nesting must then be back to 1, not 0, because the outer wait is still running; it
// reaches 0 when that returns too.
TEST_F(Sockets, NestedWaitsReleaseOneLevelAtATime) {
  HeldLookups held;
  auto outer = std::make_shared<TClientSocket>();
  auto inner = std::make_shared<TClientSocket>();
  int nestingAfterInner = -1;
  plat::Event handled{true, false};
  plat::WindowHandle w = plat::MessageLoop::current().createWindow([&](const plat::Message&) {
    // The name lacks the "hold-" prefix, so this lookup is answered while the outer one is held.
    inner->LookupServicePort("no-such-service");
    nestingAfterInner = TSockCtrl::WaitNesting();
    handled.set();
  });
  std::thread t([&] {
    held.WaitEntered();
    plat::post(w, 0x400);
    // The outer wait goes on only once the message was served inside it.
    handled.wait(10000);
    held.Release();
  });
  outer->LookupServicePort("hold-outer");
  t.join();
  EXPECT_EQ(nestingAfterInner, 1);
  EXPECT_EQ(TSockCtrl::WaitNesting(), 0);
  plat::destroyWindow(w);
}

// The handler drops the test's only shared pointer in the middle of the wait, so the control must
// be kept alive by the wait itself until the call has returned. The weak pointer shows both: alive
// in the handler, gone afterwards.
TEST_F(Sockets, AControlLetGoDuringItsWaitLivesUntilTheWaitReturns) {
  HeldLookups held;
  auto holder = std::make_shared<TClientSocket>();
  std::weak_ptr<TSockCtrl> weak = holder;
  bool aliveInHandler = false;
  plat::Event handled{true, false};
  plat::WindowHandle w = plat::MessageLoop::current().createWindow([&](const plat::Message&) {
    holder.reset();
    aliveInHandler = !weak.expired();
    handled.set();
  });
  std::thread t([&] {
    held.WaitEntered();
    plat::post(w, 0x400);
    handled.wait(10000);
    held.Release();
  });
  // Called through a plain pointer, because holder becomes null during the call and a shared copy
  // would keep the control alive by itself.
  TSockCtrl* raw = holder.get();
  raw->LookupServicePort("hold-me");
  t.join();
  EXPECT_TRUE(aliveInHandler);
  EXPECT_TRUE(weak.expired());
  plat::destroyWindow(w);
}

TEST_F(Sockets, TimeOutEndsALookupThatGetsNoAnswer) {
  HeldLookups held;
  // Shortened from 1000 so that the timeout comes quickly.
  TSockCtrl::TimerIntervalMs = 30;
  auto c = std::make_shared<TClientSocket>();
  c->SetTimeOut(3);
  int timeouts = 0, info8 = 0;
  c->OnTimeOut = [&](TSockCtrl*, TSocketBase*) { ++timeouts; };
  c->OnInfo = [&](TSockCtrl*, int code, TSocketBase*) { info8 += code == siTimedOut; };
  try {
    c->LookupHostAddress("hold-host");
    ADD_FAILURE();
  } catch (const ESockError& e) {
    // The timeout ends the wait with an exception, after OnTimeOut and the siTimedOut report have
    // each come once.
    EXPECT_EQ(e.Message(), "Error 10060 (Connection timed out) finding address for host");
  }
  EXPECT_EQ(timeouts, 1);
  EXPECT_EQ(info8, 1);
  EXPECT_TRUE(c->TimedOut);
  // A finished wait must take the control out of the timer chain, or the timeout could fire again.
  EXPECT_FALSE(c->InTimerChain());
  held.Release();
  // Without a handler nothing times out: the lookup waits for its answer.
  auto patient = std::make_shared<TClientSocket>();
  patient->SetTimeOut(1);
  EXPECT_EQ(patient->LookupHostAddressText("localhost"), "127.0.0.1");
  EXPECT_FALSE(patient->InTimerChain());
}

TEST_F(Sockets, ClosingHandsOnWhatWasStillWaiting) {
  std::uint16_t port = pwtest::freePort();
  auto server = Listening(port);
  std::vector<std::string> lines;
  TSocketBase* conn = nullptr;
  server->OnAccept = [&](TSockCtrl*, TSocketBase* s) {
    conn = s;
    static_cast<TLineSocket*>(s)->OnLine = [&](TLineSocketBase*, const std::string& l, bool) { lines.push_back(l); };
  };
  server->OnRead = [](TSockCtrl*, TSocketBase*) {};
  server->ClientOptions = csoWrite;  // no read notifications: the data waits
  pwtest::LineClient peer;
  ASSERT_TRUE(peer.connect(port));
  ASSERT_TRUE(PumpUntil([&] { return conn != nullptr; }));
  peer.sendLine("one");
  peer.sendLine("two");
  // "one" and "two" with CR LF are 5 bytes each, so 10 bytes mean that both lines have arrived and
  // none was read.
  ASSERT_TRUE(PumpUntil([&] { return conn->BytesAvailable() == 10; }));
  // Close reads what is left and delivers the lines before it returns; the test does not pump
  // between this call and the check.
  conn->Close();
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));
}

}  // namespace
