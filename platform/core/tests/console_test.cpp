#include "plat/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "plat/error.h"

namespace {

// Points standard output somewhere else for the length of one test and puts it back before the
// test reports anything.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    ASSERT_GE(saved_, 0);
  }
  void TearDown() override { restore(); }

  void redirect(int fd) {
    ASSERT_GE(::dup2(fd, STDOUT_FILENO), 0);
    ::close(fd);
  }
  void restore() {
    if (saved_ >= 0) {
      ::dup2(saved_, STDOUT_FILENO);
      ::close(saved_);
      saved_ = -1;
    }
    plat::setConsoleAvailable(true);
  }

 private:
  int saved_ = -1;
};

TEST_F(ConsoleTest, WritesEveryByte) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  redirect(fds[1]);
  std::string text(20000, 'x');  // more than one pipe write may take at once
  text += "\n";
  std::string got;
  std::thread reader([&] {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
  });
  bool ok = plat::consoleWrite(text);
  restore();  // closes the last write end, so the reader sees the end
  reader.join();
  ::close(fds[0]);
  EXPECT_TRUE(ok);
  EXPECT_EQ(got, text);
}

TEST_F(ConsoleTest, FailsWithoutAConsole) {
  plat::setConsoleAvailable(false);
  plat::setLastError(0);
  bool ok = plat::consoleWrite("lost\n");
  std::uint32_t err = plat::lastError();
  restore();
  EXPECT_FALSE(ok);
  EXPECT_EQ(err, plat::kErrorInvalidHandle);
  EXPECT_TRUE(plat::consoleAvailable());
}

struct WriteErrorCase {
  const char* name;
  std::uint32_t error;
};

class ConsoleWriteErrorTest : public ConsoleTest, public ::testing::WithParamInterface<WriteErrorCase> {};

TEST_P(ConsoleWriteErrorTest, ReportsARealWriteError) {
  std::string what = GetParam().name;
  if (what == "closed") {
    ::close(STDOUT_FILENO);
  } else if (what == "full disk") {
    int fd = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    redirect(fd);
  } else if (what == "reader gone") {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    redirect(fds[1]);  // a write now raises SIGPIPE unless the writer keeps it away
  } else if (what == "read-only") {
    int fd = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    redirect(fd);
  }
  bool ok = plat::consoleWrite("text\n");
  std::uint32_t err = plat::lastError();
  restore();
  EXPECT_FALSE(ok);
  EXPECT_EQ(err, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleWriteErrorTest,
                         ::testing::Values(WriteErrorCase{"closed", plat::kErrorInvalidHandle},
                                           WriteErrorCase{"full disk", plat::kErrorDiskFull},
                                           WriteErrorCase{"reader gone", plat::kErrorBrokenPipe},
                                           WriteErrorCase{"read-only", plat::kErrorInvalidHandle}),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& c : n)
                             if (c == ' ' || c == '-') c = '_';
                           return n;
                         });

}  // namespace
