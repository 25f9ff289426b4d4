/*
 * Checks how queue names are read. Path names and format names go through their parsers, and the
 * parts, the lookup key and the local flag of the result are compared; names that must fail go
 * through one shared helper that expects a given error code. The last test uses MqQueueInfo, where
 * setting one form of the name changes the other.
 */
#include "names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <vector>

#include "plat/mq.h"

using namespace plat;
using namespace plat::mqdetail;

namespace {

std::string hostName() {
  // The array is zeroed and gethostname gets one byte less than its size, so the text ends in a
  // NUL even if the name is cut off.
  char h[HOST_NAME_MAX + 1] = {};
  gethostname(h, sizeof h - 1);
  return h;
}

std::string upper(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

void expectRefused(QueueName (*parse)(const std::string&), const std::string& name, MqErrc code) {
  SCOPED_TRACE(name);
  try {
    parse(name);
    ADD_FAILURE() << "accepted";
  } catch (const MqError& e) {
    EXPECT_EQ(e.errc(), code);
    // The error text must stay on one line even when the refused name holds a line break, as one
    // of the bad path names does.
    EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
  }
}

}  // namespace

TEST(MqNames, PathNames) {
  struct Case {
    std::string path;
    std::string computer, queue, key;
    bool local;
  } cases[] = {
      {".\\Orders", ".", "Orders", "orders", true},
      {"\\Orders", "", "Orders", "orders", true},
      {"localhost\\orders", "localhost", "orders", "orders", true},
      {"LOCALHOST\\private$\\Orders", "LOCALHOST", "Orders", "orders", true},
      {".\\PRIVATE$\\My Queue", ".", "My Queue", "my queue", true},
      {upper(hostName()) + "\\q", upper(hostName()), "q", "q", true},
      {"elsewhere\\q", "elsewhere", "q", "q", false},
      {".\\SYSTEM$;DEADLETTER", ".", "SYSTEM$;DEADLETTER", "system$;deadletter", true},
      {".\\Bestellungen-\xC3\xBC", ".", "Bestellungen-\xC3\xBC", "bestellungen-\xC3\xBC", true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.path);
    QueueName n = parsePathName(c.path);
    EXPECT_EQ(n.computer, c.computer);
    EXPECT_EQ(n.queue, c.queue);
    EXPECT_EQ(n.key(), c.key);
    EXPECT_EQ(n.local, c.local);
  }
}

TEST(MqNames, BadPathNamesAreRefused) {
  // The limit applies to the part after the prefix: 125 characters are refused, 124 pass at the
  // end of this test.
  const std::string tooLong = std::string(".\\") + std::string(125, 'q');
  for (const std::string& bad :
       std::vector<std::string>{"", "Orders", ".\\", ".\\private$\\", ".\\private$", ".\\a\\b", ".\\line\r\nbreak",
                                ".\\system$;journal", ".\\system$", tooLong}) {
    expectRefused(parsePathName, bad, MqErrc::IllegalQueuePathName);
  }
  EXPECT_NO_THROW(parsePathName(std::string(".\\") + std::string(124, 'q')));
}

TEST(MqNames, FormatNames) {
  QueueName n = parseFormatName("direct=os:.\\private$\\Orders");
  EXPECT_EQ(n.queue, "Orders");
  EXPECT_TRUE(n.local);
  // Another computer's name is no parse error; it only leaves local false.
  EXPECT_FALSE(parseFormatName("DIRECT=OS:server7\\Orders").local);
  for (std::string bad : {".\\Orders", "DIRECT=TCP:127.0.0.1\\Orders", "PUBLIC=1234", "DIRECT=OS:Orders"}) {
    expectRefused(parseFormatName, bad, MqErrc::IllegalFormatName);
  }
}

TEST(MqNames, QueueInfoConvertsBetweenPathAndFormatName) {
  MqQueueInfo info;
  info.setPathName("host\\Orders");
  EXPECT_EQ(info.formatName(), "DIRECT=OS:host\\Orders");
  // The private$ part is not kept, so the path name comes back shorter than what was set.
  info.setFormatName("DIRECT=OS:.\\private$\\Replies");
  EXPECT_EQ(info.pathName(), ".\\Replies");
}
