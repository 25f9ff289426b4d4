/*
 * Checks what consoleWrite delivers and which error it leaves when it fails. Standard output is
 * either captured or redirected to a descriptor that fails in a chosen way. The failure tests copy
 * the last error into a local straight after the write, before later calls can change it.
 */
#include "plat/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "plat/error.h"
#include "pwtest/stdout.h"

namespace {

TEST(Console, WritesEveryByte) {
  std::string text(200000, 'x');  // more than a pipe takes in one write
  text += "\n";
  pwtest::StdoutCapture capture;
  bool ok = plat::consoleWrite(text);
  std::string got = capture.finish();
  EXPECT_TRUE(ok);
  EXPECT_EQ(got, text);
}

TEST(Console, FailsWithoutAConsole) {
  pwtest::StdoutCapture capture;
  plat::setConsoleAvailable(false);
  // Cleared first, so that an invalid-handle error left by an earlier call cannot pass for this
  // one.
  plat::setLastError(0);
  bool ok = plat::consoleWrite("lost\n");
  std::uint32_t err = plat::lastError();
  plat::setConsoleAvailable(true);
  EXPECT_FALSE(ok);
  EXPECT_EQ(err, plat::kErrorInvalidHandle);
  EXPECT_TRUE(plat::consoleWrite("back\n"));
  // Only the second text is there, so the refused write put nothing out.
  EXPECT_EQ(capture.finish(), "back\n");
}

struct WriteErrorCase {
  const char* name;
  std::uint32_t error;
};

class ConsoleWriteError : public ::testing::TestWithParam<WriteErrorCase> {};

TEST_P(ConsoleWriteError, IsReported) {
  std::string what = GetParam().name;
  int fd = -1;
  if (what == "full_disk") {
    fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  } else if (what == "reader_gone") {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::close(fds[0]);
    fd = fds[1];  // a write now raises SIGPIPE unless the writer keeps it away
  } else if (what == "read_only") {
    fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  }
  // The closed case keeps -1 on purpose; every other case must have opened its descriptor.
  ASSERT_TRUE(fd >= 0 || what == "closed");
  pwtest::StdoutRedirect redirect(fd);
  bool ok = plat::consoleWrite("text\n");
  std::uint32_t err = plat::lastError();
  // Standard output comes back before the expectations, because gtest prints failures there.
  redirect.restore();
  EXPECT_FALSE(ok);
  EXPECT_EQ(err, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleWriteError,
                         ::testing::Values(WriteErrorCase{"closed", plat::kErrorInvalidHandle},
                                           WriteErrorCase{"full_disk", plat::kErrorDiskFull},
                                           WriteErrorCase{"reader_gone", plat::kErrorBrokenPipe},
                                           WriteErrorCase{"read_only", plat::kErrorInvalidHandle}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
