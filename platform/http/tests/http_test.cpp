/*
 * Tests the HTTP layer against small servers on loopback addresses, one per test that needs one,
 * and against an openssl server for https. Most tests go through Fetch, which runs the usual order
 * of parseHost, Connection, Request, send and read and gathers what each step gave. The tests then
 * compare this with what the caller should see, and often with the requests the server recorded.
 * The cancel test drives a Request by hand, because it must count bytes while they arrive.
 */
#include "plat/http/http.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <clocale>
#include <future>
#include <filesystem>

#include "pwtest/http_server.h"
#include "pwtest/locale.h"
#include "pwtest/require.h"
#include "pwtest/support.h"

using namespace plat::http;
using pwtest::HttpRequest;
using pwtest::HttpResponse;
using pwtest::HttpServer;
using namespace std::chrono_literals;

namespace {

// readError keeps kOk when send fails, as no read is tried then; a test must look at sent as well.
struct Fetched {
  Error sent = kOk;
  int status = 0;
  std::string reason, body;
  Error readError = kOk;
  std::string errorText;
};

Fetched Fetch(const Session& session, const std::string& host, const std::string& object, const std::string& user = "",
              const std::string& password = "") {
  Fetched f;
  Endpoint e;
  EXPECT_EQ(parseHost(host, e), kOk) << host;
  Connection c(session, e, user, password);
  Request r(c, object);
  f.sent = r.send();
  f.status = r.status();
  f.reason = r.statusText();
  if (f.sent == kOk) {
    char buf[1000];
    // Reads until got is 0 or an error comes. What arrived before an error stays in body, which
    // the tests on limits rely on.
    for (;;) {
      size_t got = 0;
      f.readError = r.read(buf, sizeof buf, got);
      if (f.readError != kOk || got == 0) break;
      f.body.append(buf, got);
    }
  }
  // Taken after the reads, since a failure in the middle of the body sets the text only then.
  f.errorText = r.errorText();
  return f;
}

// The default limit is 1 MiB (1 << 20 = 1048576 bytes), well above the bodies of the tests that
// are not about limits.
std::unique_ptr<Session> Open(std::uint64_t limit = 1 << 20) {
  SessionOptions o;
  o.maxBodyBytes = limit;
  o.connectTimeoutMs = 5000;
  return Session::open(o);
}

}  // namespace

TEST(PlatHttp, ParseHost) {
  struct Case {
    const char* text;
    Error error;
    bool secure;
    const char* host;
    int port;
  };
  const Case cases[] = {
      {"example.org", kOk, false, "example.org", 80},
      {"example.org:8080", kOk, false, "example.org", 8080},
      {"https://example.org", kOk, true, "example.org", 443},
      {"HTTPS://example.org:8443", kOk, true, "example.org", 8443},
      {"http://127.0.0.1:1", kOk, false, "127.0.0.1", 1},
      {"[::1]:81", kOk, false, "::1", 81},
      {"", kInvalidUrl, false, "", 80},
      {"host:0", kInvalidUrl, false, "host", 80},
      {"host:65536", kInvalidUrl, false, "host", 80},
      {"host:8x", kInvalidUrl, false, "host", 80},
      {"bad host", kInvalidUrl, false, "bad host", 80},
      {"a/b", kInvalidUrl, false, "a/b", 80},
  };
  for (const Case& c : cases) {
    Endpoint e;
    EXPECT_EQ(parseHost(c.text, e), c.error) << c.text;
    // A refused text may leave the endpoint partly filled, so only the error counts there and the
    // other columns of such rows go unchecked.
    if (c.error == kOk) {
      EXPECT_EQ(e.secure, c.secure) << c.text;
      EXPECT_EQ(e.host, c.host) << c.text;
      EXPECT_EQ(e.port, c.port) << c.text;
    }
  }
  Endpoint v6;
  ASSERT_EQ(parseHost("[::1]:81", v6), kOk);
  // The host is stored as "::1"; without its brackets restored, the URL's port could not be told
  // from the address.
  EXPECT_EQ(v6.baseUrl(), "http://[::1]:81");
}

// A host name is made of ASCII letters, digits and the punctuation of names and addresses, in the
// user's locale as in the C locale: in a Latin-1 one, whose C library calls e-acute a letter, a
// name with one is refused all the same.
TEST(PlatHttp, HostNamesAreAsciiInEveryLocale) {
  pwtest::UserLocale latin1(LC_CTYPE, "de_DE", "ISO-8859-1");
  PWTEST_REQUIRE(latin1.failure().empty(), latin1.failure());
  // Shows that the locale took effect: the C library does call 0xE9 a letter here, so the refusal
  // below cannot be owed to isalnum.
  ASSERT_NE(std::isalnum(0xE9), 0);
  Endpoint e;
  // The dot also ends the hex escape; a letter from a to f there would be read as part of it.
  EXPECT_EQ(parseHost("caf\xe9.example", e), kInvalidUrl);
  EXPECT_EQ(parseHost("cafe.example", e), kOk);
}

TEST(PlatHttp, StatusReasonAndBody) {
  HttpServer server;
  // Ten times the size of Fetch's buffer, so the body must be put together from at least ten reads
  // in the right order.
  std::string big(10000, 'b');
  server.onBody("/page", big);
  // A reason with a space and an apostrophe checks that the status line is cut at the second space
  // only.
  server.on("/teapot", [](const HttpRequest&) { return HttpResponse::text("no", 418, "I'm a teapot"); });
  auto session = Open();
  ASSERT_TRUE(session);

  Fetched ok = Fetch(*session, server.hostPort(), "/page?x=1");
  EXPECT_EQ(ok.sent, kOk);
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.reason, "OK");
  EXPECT_EQ(ok.body, big);
  EXPECT_EQ(server.requests().back().target, "/page?x=1");
  EXPECT_EQ(server.requests().back().version, "HTTP/1.0");
  EXPECT_EQ(server.requests().back().headers.at("user-agent"), "Pelliwen");

  Fetched missing = Fetch(*session, server.hostPort(), "/nothing here");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.reason, "Not Found");
  // The space is escaped as %20, while the "?" and "=" of the request above reach the server as
  // they were.
  EXPECT_EQ(server.requests().back().target, "/nothing%20here");
  EXPECT_EQ(Fetch(*session, server.hostPort(), "/teapot").reason, "I'm a teapot");
}

TEST(PlatHttp, LoginOnlyAfterAChallengeAndNeverToAnotherHost) {
  HttpServer server;
  // The second server has another address, so a redirect to it leaves the host the login was given
  // for.
  HttpServer other("127.0.0.2");
  other.onBody("/landing", "landed");
  server.onLogin("/private", "user", "secret", [](const HttpRequest&) { return HttpResponse::text("inside"); });
  server.onLogin("/away", "user", "secret",
                 [&](const HttpRequest&) { return HttpResponse::redirect("http://" + other.hostPort() + "/landing"); });
  server.onLogin("/near", "user", "secret", [](const HttpRequest&) { return HttpResponse::redirect("/private"); });
  auto session = Open();

  EXPECT_EQ(Fetch(*session, server.hostPort(), "/private").status, 401);
  // A wrong login must end as a plain 401 and not as a transport error.
  EXPECT_EQ(Fetch(*session, server.hostPort(), "/private", "user", "wrong").status, 401);
  size_t before = server.requests().size();
  Fetched in = Fetch(*session, server.hostPort(), "/private", "user", "secret");
  EXPECT_EQ(in.status, 200);
  EXPECT_EQ(in.body, "inside");
  // The login is sent only in answer to the server's challenge.
  std::vector<HttpRequest> seen = server.requests();
  // Two requests for one fetch: the first without a login draws the challenge, the second carries
  // it. The count is taken just before, so earlier fetches do not matter.
  ASSERT_EQ(seen.size(), before + 2);
  EXPECT_EQ(seen[before].headers.count("authorization"), 0u);
  EXPECT_EQ(seen[before + 1].headers.at("authorization"), HttpServer::basicCredentials("user", "secret"));

  Fetched near = Fetch(*session, server.hostPort(), "/near", "user", "secret");
  EXPECT_EQ(near.body, "inside");  // a redirect on the same server keeps the login

  Fetched away = Fetch(*session, server.hostPort(), "/away", "user", "secret");
  EXPECT_EQ(away.status, 200);
  EXPECT_EQ(away.body, "landed");
  // Without this check the loop below would pass on an empty list and prove nothing.
  ASSERT_FALSE(other.requests().empty());
  for (const HttpRequest& r : other.requests()) EXPECT_EQ(r.headers.count("authorization"), 0u);
}

TEST(PlatHttp, BodiesAreBounded) {
  HttpServer server;
  server.onBody("/big", std::string(5000, 'x'));
  server.on("/unsized", [](const HttpRequest&) {
    HttpResponse r = HttpResponse::text(std::string(200000, 'y'));
    // With no length announced, the limit cannot be applied from the head and has to be found by
    // counting bytes.
    r.sendLength = false;
    return r;
  });
  // Exactly the limit: only a body above 4096 bytes is refused, so this one must come whole.
  server.onBody("/fits", std::string(4096, 'z'));
  auto session = Open(4096);

  Fetched big = Fetch(*session, server.hostPort(), "/big");
  // The announced 5000 bytes may be refused before any body arrives, so the failure is accepted
  // from either call.
  EXPECT_TRUE(big.readError == kTooLarge || big.sent == kTooLarge);
  EXPECT_NE(big.errorText.find("limit of 4096 bytes"), std::string::npos) << big.errorText;
  Fetched unsized = Fetch(*session, server.hostPort(), "/unsized");
  EXPECT_EQ(unsized.readError, kTooLarge);
  // The piece that passes the limit is dropped, so the caller holds at most 4096 bytes.
  EXPECT_LE(unsized.body.size(), 4096u);
  Fetched fits = Fetch(*session, server.hostPort(), "/fits");
  EXPECT_EQ(fits.readError, kOk);
  EXPECT_EQ(fits.body.size(), 4096u);
}

TEST(PlatHttp, AServerThatSendsAByteNowAndThenIsHeldToTheWholeRequestLimit) {
  // One byte every 20 ms never trips the idle limit; the whole-request limit ends it.
  HttpServer server;
  server.on("/slow", [](const HttpRequest&) {
    HttpResponse r = HttpResponse::text(std::string(100000, 's'));
    // About 50 bytes a second, far above the idle limit of 1 byte a second. The whole body would
    // take 100000 x 20 ms = 2000 s, so the 1500 ms limit is sure to cut it.
    r.byteEveryMs = 20;
    return r;
  });
  server.on("/quick", [](const HttpRequest&) {
    HttpResponse r = HttpResponse::text("abc");
    r.byteEveryMs = 20;
    return r;
  });
  SessionOptions o;
  o.connectTimeoutMs = 5000;
  o.requestTimeoutMs = 1500;
  auto session = Session::open(o);
  Fetched slow = Fetch(*session, server.hostPort(), "/slow");
  // The head and a first byte arrive in time, so send succeeds and the timeout shows up in read.
  EXPECT_EQ(slow.sent, kOk);
  EXPECT_EQ(slow.readError, kTimeout);
  // Bytes that came before the timeout are still delivered, though not all of them.
  EXPECT_GT(slow.body.size(), 0u);
  EXPECT_LT(slow.body.size(), 100000u);
  EXPECT_NE(slow.errorText.find("within 1500 ms"), std::string::npos) << slow.errorText;
  // An answer that comes whole within the limit, however slowly, is read whole.
  Fetched quick = Fetch(*session, server.hostPort(), "/quick");
  EXPECT_EQ(quick.readError, kOk);
  EXPECT_EQ(quick.body, "abc");
  EXPECT_EQ(SessionOptions().requestTimeoutMs, 60000) << "a limit by default";
}

TEST(PlatHttp, TheCancelCheckEndsARequestThatWaits) {
  HttpServer server;
  server.on("/slow", [](const HttpRequest&) {
    HttpResponse r = HttpResponse::text(std::string(100000, 's'));
    r.byteEveryMs = 20;
    return r;
  });
  // No head until the request is over.
  std::promise<void> over;
  // Holds the handler back until the end of the test, so that "/silent" gives no head while the
  // request runs.
  std::shared_future<void> released = over.get_future().share();
  server.on("/silent", [released](const HttpRequest&) {
    released.wait();
    return HttpResponse::text("late");
  });
  // Cancelled once some of the body has come, and before the head has come.
  std::atomic<std::size_t> received{0};
  for (const char* path : {"/slow", "/silent"}) {
    SCOPED_TRACE(path);
    SessionOptions o;
    o.connectTimeoutMs = 5000;
    // With no time limit, a request that ends here was ended by the cancel check and not by a
    // timeout.
    o.requestTimeoutMs = 0;
    const bool afterBody = std::string(path) == "/slow";
    // Declared inside the loop, so counting starts at 0 for each path.
    std::atomic<int> asked{0};
    // For "/slow" it says yes once more than 3 bytes were read, for "/silent" at the third time of
    // asking. The captured locals must outlive the request, which calls its own copy of this
    // function.
    o.cancelled = [&] { return afterBody ? received > 3 : ++asked > 2; };
    auto session = Session::open(o);
    Endpoint e;
    ASSERT_EQ(parseHost(server.hostPort(), e), kOk);
    Connection c(*session, e, "", "");
    Request r(c, path);
    Error sent = r.send();
    Error read = kOk;
    if (sent == kOk) {
      char buf[100];
      // got starts at 1 only to enter the loop; each read sets it anew.
      for (std::size_t got = 1; read == kOk && got > 0;) {
        read = r.read(buf, sizeof buf, got);
        received += got;
      }
    }
    // The same cancel surfaces in different calls: after the first body byte send has already
    // returned kOk and read fails, while without a head send itself fails.
    EXPECT_EQ(afterBody ? read : sent, kCancelled);
    EXPECT_EQ(r.errorText(), "The request was cancelled");
  }
  // Lets the waiting handler return, so that the server is not left with a request still in
  // progress.
  over.set_value();
}

TEST(PlatHttp, TransportFailuresAndRefusedRedirects) {
  auto session = Open();
  // The test counts on nobody listening on this port, so that the connection is refused and no
  // status is ever known.
  uint16_t closed = pwtest::freePort();
  Fetched f = Fetch(*session, "127.0.0.1:" + std::to_string(closed), "/");
  EXPECT_EQ(f.sent, kCannotConnect);
  EXPECT_EQ(f.status, 0);
  EXPECT_FALSE(f.errorText.empty());

  HttpServer server;
  server.on("/local", [](const HttpRequest&) { return HttpResponse::redirect("file:///etc/passwd"); });
  Fetched local = Fetch(*session, server.hostPort(), "/local");
  // The redirect is not followed. Since a known status makes send return kOk, this normally shows
  // as 302, but a failure naming the scheme is accepted too.
  EXPECT_TRUE(local.status == 302 || local.sent == kUnrecognizedScheme);
  EXPECT_EQ(local.body.find("root:"), std::string::npos);
}

TEST(PlatHttp, HttpsWithATrustedCertificate) {
  pwtest::TempDir dir("plathttps");
  std::string openssl = "/usr/bin/openssl";
  PWTEST_REQUIRE(std::filesystem::exists(openssl), "openssl is missing");
  std::string key = (dir / "key.pem").string(), cert = (dir / "cert.pem").string();
  pwtest::Process gen({openssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days",
                       "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
  ASSERT_EQ(gen.wait(60s), 0) << gen.output();
  pwtest::writeFile(dir / "file.txt", "secure content");
  uint16_t port = pwtest::freePort();
  pwtest::Process::Options o;
  // The server hands out files relative to its working directory, so "/file.txt" is the one
  // written above.
  o.cwd = dir.path();
  pwtest::Process server({openssl, "s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-cert", cert, "-key",
                          key, "-WWW", "-quiet"},
                         o);
  // The process needs a moment before it listens; without this wait the first fetch could fail
  // with a refused connection.
  ASSERT_TRUE(pwtest::waitUntil([&] {
    pwtest::LineClient c;
    return c.connect(port, "127.0.0.1", 100ms);
  }));

  SessionOptions so;
  // The certificate is its own issuer, so trusting it as an authority is enough for the check to
  // pass.
  so.caFile = cert;
  auto trusting = Session::open(so);
  Fetched f = Fetch(*trusting, "https://127.0.0.1:" + std::to_string(port), "/file.txt");
  EXPECT_EQ(f.sent, kOk) << f.errorText;
  EXPECT_EQ(f.status, 200);
  EXPECT_EQ(f.body, "secure content");

  // Without the certificate the server is not trusted.
  auto plain = Session::open(SessionOptions{});
  Fetched refused = Fetch(*plain, "https://127.0.0.1:" + std::to_string(port), "/file.txt");
  // The handshake fails before any answer, so no status is known and send reports the error
  // itself.
  EXPECT_EQ(refused.sent, kInvalidCa) << refused.errorText;
}
