/*
 * Runs the HTTP helpers against a local test server, from splitting a URL to saving a download.
 * Handles nest: a session opens connections, a connection opens requests, and a request feeds one
 * of the download calls. The tests close them in the reverse order and give downloaded buffers
 * back through QuvFreeDownloadBuffer. Login prompts and error messages go to a scripted user
 * interface, so the tests can supply answers and inspect what would have been shown.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "plat/fs/drives.h"
#include "plat/fs/file.h"
#include "pwtest/http_server.h"
#include "pwtest/support.h"
#include "quvutil/QuvHttp.h"
#include "quvutil/QuvUserInterface.h"

using pwtest::HttpRequest;
using pwtest::HttpResponse;
using pwtest::HttpServer;

TEST(QuvHttp, SplitURL) {
  struct Case {
    const char *url, *host, *object;
  };
  const Case cases[] = {
      {"http://server.example/dir/file", "server.example", "/dir/file"},
      {"server.example", "server.example", "/"},
      {"HTTP://server/x", "HTTP:", "//server/x"},  // the prefix is matched with its case
      {"http://host:8080/g/", "host:8080", "/g/"},
      {"https://secure.example/a", "https://secure.example", "/a"},
      {"https://secure.example", "https://secure.example", "/"},
      {"mirror/http://x", "mirror", "/http://x"},  // "http://" counts only at the start
      {"", "", "/"},
  };
  for (const Case& c : cases) {
    // Both outputs start as "x", so the empty URL also proves that they are overwritten: the host
    // becomes empty and the object becomes "/".
    CString host = "x", object = "x";
    QuvSplitURL(c.url, host, object);
    EXPECT_EQ(host, c.host) << c.url;
    EXPECT_EQ(object, c.object) << c.url;
  }
}

// Holds what the connection tests share. The library is pointed at ui in SetUp and must be
// released from it in TearDown, because ui is destroyed with the fixture right after.
class QuvHttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QuvSetUserInterface(&ui);
    session = QuvInternetSession();
    ASSERT_NE(session, nullptr);
  }
  void TearDown() override {
    QuvInternetCloseHandle(session);
    QuvSetUserInterface(nullptr);
  }
  // Passes the fixture's user and password, which also receive a login entered on the way. A test
  // that calls this twice therefore starts the second time with the login left by the first,
  // unless it clears them.
  CQuvError Connect(const CString& object, HINTERNET& connection) {
    return QuvOpenConnection(session, &connection, server.hostPort(), object, user, password);
  }

  CQuvNoUserInterface ui;
  HttpServer server;
  HINTERNET session = nullptr;
  CString user, password;
};

TEST_F(QuvHttpTest, OpenConnectionAndPages) {
  server.onBody("/gallery/", "<a href=\"x.zvc\">x</a>");
  HINTERNET connection = nullptr;
  ASSERT_FALSE(Connect("/gallery/", connection).IsError());
  ASSERT_NE(connection, nullptr);
  // Opening the connection has already fetched the object once, which is how a bad status or a
  // refused login shows up before any page is opened.
  EXPECT_EQ(server.requests().size(), 1u);

  HINTERNET request = nullptr;
  ASSERT_FALSE(QuvOpenWebPage(connection, &request, "/gallery/").IsError());
  char* page = QuvDownloadFileIntoBuffer(request);
  ASSERT_NE(page, nullptr);
  EXPECT_STREQ(page, "<a href=\"x.zvc\">x</a>");
  QuvFreeDownloadBuffer(page);
  QuvInternetCloseHandle(request);

  // Here the error code is the HTTP status itself, without a message, while the connection helper
  // below turns the same status into QUV_FAILURE.
  CQuvError missing = QuvOpenWebPage(connection, &request, "/none");
  EXPECT_EQ(missing.GetErrorCode(), 404u);
  EXPECT_FALSE(missing.HasErrorMsg());
  EXPECT_NE(request, nullptr);  // the request stays the caller's
  QuvInternetCloseHandle(request);
  QuvInternetCloseHandle(connection);

  // Through the connection helper another status fails with QUV_FAILURE and the reason phrase.
  CQuvError e = Connect("/none", connection);
  EXPECT_EQ(e.GetErrorCode(), QUV_FAILURE);
  EXPECT_EQ(CString(e), "Not Found");
  // The variable still held the handle closed above, so null shows that the failed call resets it
  // and leaves nothing to close.
  EXPECT_EQ(connection, nullptr);
  EXPECT_EQ(ui.LoginRequests(), 0);
}

TEST_F(QuvHttpTest, LoginOnRefusal) {
  server.onLogin("/private/", "gallery", "pw", [](const HttpRequest&) { return HttpResponse::text("welcome"); });
  // The answers are used in the order added. The first try has no login and is refused, "wrong" is
  // refused as well, and "pw" gets in, which makes two login requests.
  ui.AddLogin("gallery", "wrong");
  ui.AddLogin("gallery", "pw");
  HINTERNET connection = nullptr;
  CQuvError e = Connect("/private/", connection);
  ASSERT_FALSE(e.IsError()) << CString(e);
  EXPECT_EQ(ui.LoginRequests(), 2);
  EXPECT_EQ(user, "gallery");  // the entered login is handed back
  EXPECT_EQ(password, "pw");
  HINTERNET request = nullptr;
  // No login is passed here: the connection already carries the one that was accepted.
  ASSERT_FALSE(QuvOpenWebPage(connection, &request, "/private/").IsError());
  char* body = QuvDownloadFileIntoBuffer(request);
  EXPECT_STREQ(body, "welcome");
  QuvFreeDownloadBuffer(body);
  QuvInternetCloseHandle(request);
  QuvInternetCloseHandle(connection);

  // Cancel: QUV_FAILURE without message, the connection left open for the caller.
  user.clear();
  password.clear();
  e = Connect("/private/", connection);
  EXPECT_EQ(e.GetErrorCode(), QUV_FAILURE);
  EXPECT_FALSE(e.HasErrorMsg());
  EXPECT_NE(connection, nullptr);
  QuvInternetCloseHandle(connection);
}

TEST_F(QuvHttpTest, UnreachableServersFailWithAMessage) {
  HINTERNET connection = nullptr;
  uint16_t closed = pwtest::freePort();
  CQuvError e = QuvOpenConnection(session, &connection, "127.0.0.1:" + std::to_string(closed), "/", user, password);
  EXPECT_EQ(e.GetErrorCode(), QUV_FAILURE);
  EXPECT_EQ(CString(e), "A connection with the server could not be established.");
  EXPECT_EQ(connection, nullptr);

  // An https URL speaks TLS: a plain server cannot answer it.
  server.onBody("/", "plain");
  CString host, object;
  QuvSplitURL("https://" + server.hostPort() + "/", host, object);
  e = QuvOpenConnection(session, &connection, host, object, user, password);
  EXPECT_EQ(e.GetErrorCode(), QUV_FAILURE);
  EXPECT_TRUE(e.HasErrorMsg());

  // A malformed host and a null session give QUV_SYSTEM_ERROR, unlike the QUV_FAILURE of a server
  // that cannot be reached.
  e = QuvOpenConnection(session, &connection, "bad host", "/", user, password);
  EXPECT_EQ(e.GetErrorCode(), QUV_SYSTEM_ERROR);
  EXPECT_EQ(CString(e), "The URL is invalid.");
  e = QuvOpenConnection(nullptr, &connection, server.hostPort(), "/", user, password);
  EXPECT_EQ(e.GetErrorCode(), QUV_SYSTEM_ERROR);
}

TEST_F(QuvHttpTest, DownloadsIntoMemoryAndFiles) {
  // The odd byte at 100 makes a shifted or repeated piece visible, which a body of equal letters
  // would hide.
  std::string exact(4096, 'e');
  exact[100] = 'X';
  server.onBody("/exact", exact);
  server.onBody("/empty", "");
  std::string large(100000, 'l');
  server.onBody("/large", large);
  HINTERNET connection = nullptr;
  ASSERT_FALSE(Connect("/exact", connection).IsError());

  auto get = [&](const char* object) {
    HINTERNET request = nullptr;
    EXPECT_FALSE(QuvOpenWebPage(connection, &request, object).IsError());
    return request;
  };
  HINTERNET r = get("/exact");
  char* block = QuvDownloadFileIntoBuffer(r);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(block, 4096), exact);
  // The buffer holds one byte more than the body: 4096 bytes of data at 0 to 4095 and the
  // terminator at 4096.
  EXPECT_EQ(block[4096], 0);
  QuvFreeDownloadBuffer(block);
  QuvInternetCloseHandle(r);

  r = get("/empty");
  block = QuvDownloadFileIntoBuffer(r);
  // An empty body still yields a buffer with just the terminator, so null is left to mean failure.
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(block, "");
  QuvFreeDownloadBuffer(block);
  QuvInternetCloseHandle(r);

  pwtest::TempDir dir("quvhttp");
  plat::fs::File file;
  ASSERT_EQ(file.open("Z:" + (dir / "copy.zvc").string(), plat::fs::Access::Write, plat::fs::Disposition::CreateNew),
            plat::fs::kOk);
  r = get("/large");
  EXPECT_EQ(QuvDownloadFile(r, file), 1);
  file.close();
  QuvInternetCloseHandle(r);
  EXPECT_EQ(pwtest::readFile(dir / "copy.zvc"), large);

  // Past the session's limit both downloads fail; the file form says why.
  QuvSetInternetDownloadLimit(session, 50000);
  HINTERNET limited = nullptr;
  // This connection is opened after the limit is set. Its own first fetch of 4096 bytes stays
  // below 50000, so it is the 100000 bytes of "/large" that go past it.
  ASSERT_FALSE(Connect("/exact", limited).IsError());
  HINTERNET big = nullptr;
  QuvOpenWebPage(limited, &big, "/large");
  EXPECT_EQ(QuvDownloadFileIntoBuffer(big), nullptr);
  QuvInternetCloseHandle(big);
  ASSERT_EQ(file.open("Z:" + (dir / "big").string(), plat::fs::Access::Write, plat::fs::Disposition::CreateNew),
            plat::fs::kOk);
  QuvOpenWebPage(limited, &big, "/large");
  EXPECT_EQ(QuvDownloadFile(big, file), 0);
  QuvInternetCloseHandle(big);
  auto shown = ui.Messages();
  // One message for two failed downloads: the buffer form reports its failure through the null
  // result alone.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "InternetGetLastREsponseInfo");
  EXPECT_NE(shown[0].text.find("50000"), CString::npos) << shown[0].text;
  QuvInternetCloseHandle(limited);
  QuvInternetCloseHandle(connection);
}
